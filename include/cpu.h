// The processor's registers and their bits, by the names of the ARM architecture.
#pragma once

// The status register.
#define PSR_MODE_MASK 0x1f
#define PSR_MODE_PRIVILEGE 0x03  // both clear in user mode only
#define PSR_MODE_SVC 0x13
#define PSR_MODE_HYP 0x1a
#define PSR_F (1 << 6)
#define PSR_I (1 << 7)
#define PSR_A (1 << 8)

// The system control coprocessor's registers, as opc1, CRn, CRm, opc2.
#define MIDR 0, c0, c0, 0
#define CTR 0, c0, c0, 1
#define MPIDR 0, c0, c0, 5
#define ID_PFR1 0, c0, c1, 1
#define ID_MMFR0 0, c0, c1, 4
#define ID_MMFR1 0, c0, c1, 5
#define SCTLR 0, c1, c0, 0
#define TTBR0 0, c2, c0, 0
#define TTBCR 0, c2, c0, 2
#define DACR 0, c3, c0, 0
#define VBAR 0, c12, c0, 0

// Processors with a protection unit. Where the cache is unified, the data side serves both.
#define MPU_D_CACHEABLE 0, c2, c0, 0
#define MPU_I_CACHEABLE 0, c2, c0, 1
#define MPU_D_BUFFERABLE 0, c3, c0, 0
#define MPU_D_ACCESS 0, c5, c0, 0
#define MPU_I_ACCESS 0, c5, c0, 1
#define MPU_D_REGION_7 0, c6, c7, 0
#define MPU_I_REGION_7 0, c6, c7, 1

// HYP mode.
#define VPIDR 4, c0, c0, 0
#define VMPIDR 4, c0, c0, 5
#define HSCTLR 4, c1, c0, 0
#define HCR 4, c1, c1, 0
#define HDCR 4, c1, c1, 1
#define HCPTR 4, c1, c1, 2
#define HSTR 4, c1, c1, 3
#define HVBAR 4, c12, c0, 0
#define ICC_HSRE 4, c12, c9, 5
#define ICH_HCR 4, c12, c11, 0

// Maintenance operations.
#define INVALIDATE_CACHE_V3 0, c7, c0, 0
#define ICIALLU 0, c7, c5, 0
#define CP15ISB 0, c7, c5, 4
#define BPIALL 0, c7, c5, 6
#define INVALIDATE_DCACHE 0, c7, c6, 0
#define INVALIDATE_BOTH_CACHES 0, c7, c7, 0
#define CP15DSB 0, c7, c10, 4
#define DRAIN_WRITE_BUFFER CP15DSB
#define CLEAN_INVALIDATE_DCACHE 0, c7, c14, 0
#define DCCIMVAC 0, c7, c14, 1
#define CLEAN_INVALIDATE_BY_INDEX 0, c7, c14, 2
#define TEST_CLEAN_INVALIDATE 0, c7, c14, 3
#define CLEAN_INVALIDATE_UNIFIED 0, c7, c15, 0
#define TLBIALL 0, c8, c7, 0

// SCTLR; M, C, I and TE stand at the same places in HSCTLR.
#define SCTLR_M (1 << 0)
#define SCTLR_A (1 << 1)
#define SCTLR_C (1 << 2)
#define SCTLR_W (1 << 3)
#define SCTLR_P (1 << 4)  // before ARMv6: 32-bit exception handlers
#define SCTLR_D (1 << 5)  // before ARMv6: 32-bit data addresses
#define SCTLR_CP15BEN (1 << 5)
#define SCTLR_ITD (1 << 7)
#define SCTLR_SED (1 << 8)
#define SCTLR_I (1 << 12)
#define SCTLR_RR (1 << 14)
#define SCTLR_WXN (1 << 19)
#define SCTLR_UWXN (1 << 20)
#define SCTLR_U (1 << 22)
#define SCTLR_TRE (1 << 28)
#define SCTLR_TE (1 << 30)

#define MIDR_FAMILY (0xf << 12)
#define MIDR_FAMILY_ARM11 (0xb << 12)
#define MIDR_ARCHITECTURE (0xf << 16)  // all ones where the ID registers describe the features

#define CTR_DMINLINE_SHIFT 16
#define CTR_DMINLINE (0xf << CTR_DMINLINE_SHIFT)
#define CTR_V4_DLINE_SHIFT 12
#define CTR_V4_DLINE (3 << CTR_V4_DLINE_SHIFT)
#define CTR_V4_DMULTIPLIER (1 << 14)
#define CTR_V4_DSIZE_SHIFT 18
#define CTR_V4_DSIZE (7 << CTR_V4_DSIZE_SHIFT)

#define ID_PFR1_GENERIC_TIMER (0xf << 16)
#define ID_PFR1_GIC 0xf0000000
#define ID_MMFR0_VMSA 0xf
#define ID_MMFR1_WHOLE_CACHE (0xf << 16)

#define TTBCR_N 0x7
#define TTBCR_PD0 (1 << 4)
#define TTBCR_EAE 0x80000000

#define DACR_ALL_MANAGER 0xffffffff
#define DACR_FIRST_CLIENT 0xfffffffd  // a manager would ignore the execute-never bit

#define HDCR_HPMN 0x1f
#define ICC_HSRE_SRE (1 << 0)
#define ICC_HSRE_ENABLE (1 << 3)

// Short-descriptor section entries.
#define SECTION_SHIFT 20
#define SECTION_SIZE (1 << SECTION_SHIFT)
#define SECTION_TYPE 0x2
#define SECTION_B (1 << 2)
#define SECTION_C (1 << 3)
#define SECTION_XN (1 << 4)  // before ARMv6: to be written as one
#define SECTION_READ_WRITE (3 << 10)

#define VECTOR_TABLE_ALIGNMENT 32
#define ARM_NOP 0xe320f000

#define SEMIHOSTING_CALL 0x123456
#define SEMIHOSTING_ENTER_SVC 0x17

#ifdef __cplusplus

#include <cstdint>

uint32_t read_cpsr();
uint32_t read_sctlr();
uint32_t read_hsctlr();  // undefined outside HYP mode
uint32_t read_id_mmfr0();

constexpr bool is_hyp_mode(uint32_t cpsr) { return (cpsr & PSR_MODE_MASK) == PSR_MODE_HYP; }

// The control register that governs the mode which `cpsr` names.
inline uint32_t read_system_control(uint32_t cpsr) {
  return is_hyp_mode(cpsr) ? read_hsctlr() : read_sctlr();
}

#endif
