@ Caches and MMU, for every family of cpu_cache_table.
@
@ This runs before there is a stack or global data, and again in a moved copy. Every entry may
@ change r0-r3, r9-r12 and the flags, caches_enable also r6 and lr. r4 is only read.

#include "assembly.inc"
#include "handover.h"
#include "image_layout.h"

#define ENABLE_SLOT         8
#define DISABLE_SLOT        12
#define CLEAN_SLOT          16
#define ROW_SIZE            20

@ Only this much from the translation table upwards is taken for RAM, and cached.
#define WINDOW_SIZE         0x10000000
#define WINDOW_ALIGNMENT    0x40000

#define UNCACHED            (SECTION_TYPE | SECTION_XN)
#define CACHED_V4           (SECTION_TYPE | SECTION_XN | SECTION_C | SECTION_B)
#define CACHED_V7           (SECTION_TYPE | SECTION_C | SECTION_B)

#define MPU_ALL_MEMORY      0x3f            /* enabled, 4 GiB from address 0 */
#define MPU_REGION_7_BIT    (1 << 7)
#define MPU_REGION_7_OPEN   (3 << 14)

#define INDEX_LINE          (1 << 26)
#define INDEX_LAST_LINE     (63 << 26)
#define INDEX_SEGMENT       (1 << 5)
#define INDEX_LAST_SEGMENT  (7 << 5)

#define EVICTION_SIZE       0x10000         /* where no cache type register tells better */
#define EVICTION_STRIDE     32
#define EVICTION_ALIGNMENT  64

@ An operation without an operand. Older processors want a zero for it: the dispatcher's r10.
.macro maintain operation:vararg
        write_cp15  r10, \operation
.endm

.macro return_if_caches_off
        tst         r4, #caches_off_flag
        return      ne
.endm

@ The later ARM11s share the ARMv7 row. They always allow these barriers, and have no isb.
.macro allow_cp15_barriers scratch
        and         \scratch, r9, #MIDR_FAMILY
        cmp         \scratch, #MIDR_FAMILY_ARM11
        beq         .Lallowed\@
        read_cp15   \scratch, SCTLR
        tst         \scratch, #SCTLR_CP15BEN
        bne         .Lallowed\@
        orr         \scratch, \scratch, #SCTLR_CP15BEN
        write_cp15  \scratch, SCTLR
        armv7       isb
.Lallowed\@:
.endm

@ Changes r0.
.macro clear_control bits
        read_cp15   r0, SCTLR
        bic         r0, r0, #(\bits)
        write_cp15  r0, SCTLR
.endm

        .section    .caches, "ax"

@ Turns the caches on, over an identity map whose table goes below the destination in r4.
routine caches_enable
        mov         r3, #ENABLE_SLOT
        b           cpu_cache_dispatch

routine mpu_on_v4
        mov         r0, #MPU_ALL_MEMORY
        write_cp15  r0, MPU_D_REGION_7
        write_cp15  r0, MPU_I_REGION_7
        mov         r0, #MPU_REGION_7_BIT
        write_cp15  r0, MPU_D_CACHEABLE
        write_cp15  r0, MPU_I_CACHEABLE
        write_cp15  r0, MPU_D_BUFFERABLE
        mov         r0, #MPU_REGION_7_OPEN
        write_cp15  r0, MPU_I_ACCESS
        write_cp15  r0, MPU_D_ACCESS
        maintain    DRAIN_WRITE_BUFFER
        maintain    ICIALLU
        maintain    INVALIDATE_DCACHE
        read_cp15   r0, SCTLR
        orr         r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D)
        orr         r0, r0, #SCTLR_I
        write_cp15  r0, SCTLR
        maintain    ICIALLU
        maintain    INVALIDATE_DCACHE
        return

routine mpu_on_v3
        mov         r0, #MPU_ALL_MEMORY
        write_cp15  r0, MPU_D_REGION_7
        mov         r0, #MPU_REGION_7_BIT
        write_cp15  r0, MPU_D_CACHEABLE
        write_cp15  r0, MPU_D_BUFFERABLE
        mov         r0, #MPU_REGION_7_OPEN
        write_cp15  r0, MPU_D_ACCESS
        maintain    INVALIDATE_CACHE_V3
        read_cp15   r0, SCTLR
        orr         r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
        write_cp15  r0, SCTLR
        maintain    INVALIDATE_CACHE_V3
        return

@ Maps all 4 GiB to themselves. Takes the destination in r4 and the cached sections' attributes in
@ r6, and returns the table in r3.
@ Changes r0-r2 and r9.
routine build_identity_sections
        sub         r3, r4, #TRANSLATION_TABLE_SIZE
        mov         r0, #TRANSLATION_TABLE_SIZE
        rsb         r0, r0, #0
        and         r3, r3, r0
        mov         r0, #WINDOW_ALIGNMENT
        rsb         r0, r0, #0
        and         r9, r3, r0                          @ the window's start

        @ The window's end may lie past 4 GiB, so go by the distance from its start.
        mov         r1, #0
1:      subs        r0, r1, r9
        movlo       r0, #WINDOW_SIZE
        cmp         r0, #WINDOW_SIZE
        orr         r2, r1, #SECTION_READ_WRITE
        orrlo       r2, r2, r6
        orrhs       r2, r2, #UNCACHED
        str         r2, [r3, r1, lsr #(SECTION_SHIFT - 2)]
        adds        r1, r1, #SECTION_SIZE
        bcc         1b

        @ The running code must stay executable wherever it is, and may reach into the next section.
        mov         r1, pc, lsr #SECTION_SHIFT
        orr         r2, r6, r1, lsl #SECTION_SHIFT
        orr         r2, r2, #SECTION_READ_WRITE
        add         r1, r3, r1, lsl #2
        str         r2, [r1]
        adds        r2, r2, #SECTION_SIZE
        strcc       r2, [r1, #4]
        return

routine mmu_on_v6
        read_cp15   r0, SCTLR
        bic         r0, r0, #SCTLR_A
        orr         r0, r0, #SCTLR_U
        write_cp15  r0, SCTLR
        @ Goes on into mmu_on_v4.

routine mmu_on_v4
        mov         r12, lr
        mov         r6, #CACHED_V4
        bl          build_identity_sections
        maintain    DRAIN_WRITE_BUFFER
        maintain    TLBIALL
        read_cp15   r0, SCTLR
        orr         r0, r0, #(SCTLR_I | SCTLR_RR)
        orr         r0, r0, #(SCTLR_P | SCTLR_D)
        bl          mmu_enable_common
        maintain    TLBIALL
        mov         pc, r12

@ A processor without VMSA gets its caches alone.
routine mmu_on_v7
        mov         r12, lr
        allow_cp15_barriers r0
        read_cp15   r11, ID_MMFR0
        ands        r11, r11, #ID_MMFR0_VMSA
        movne       r6, #CACHED_V7
        blne        build_identity_sections
        maintain    CP15DSB
        cmp         r11, #0
        beq         1f
        maintain    TLBIALL

1:      read_cp15   r0, SCTLR
        bic         r0, r0, #(SCTLR_TRE | SCTLR_A)
        orr         r0, r0, #(SCTLR_I | SCTLR_RR)
        orr         r0, r0, #(SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN)
        orr         r0, r0, #SCTLR_U
        beq         2f

        orr         r0, r0, #SCTLR_M
        read_cp15   r2, TTBCR
        bic         r2, r2, #(TTBCR_EAE | TTBCR_PD0 | TTBCR_N)
        write_cp15  r3, TTBR0
        mov         r1, #DACR_FIRST_CLIENT
        write_cp15  r1, DACR
        write_cp15  r2, TTBCR

2:      maintain    CP15ISB
        write_cp15  r0, SCTLR
        read_cp15   r0, SCTLR
        maintain    CP15ISB
        mov         pc, r12

routine mmu_on_fa526
        mov         r12, lr
        mov         r6, #CACHED_V4
        bl          build_identity_sections
        maintain    INVALIDATE_BOTH_CACHES
        maintain    DRAIN_WRITE_BUFFER
        maintain    TLBIALL
        read_cp15   r0, SCTLR
        orr         r0, r0, #SCTLR_I
        bl          mmu_enable_common
        maintain    TLBIALL
        mov         pc, r12

@ Takes the control value so far in r0 and the table in r3.
routine mmu_enable_common
        orr         r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
        write_cp15  r3, TTBR0
        mov         r1, #DACR_ALL_MANAGER
        write_cp15  r1, DACR
        b           mmu_switch_on

        @ One cache line, so that nothing is fetched while the MMU comes on. The return subtracts
        @ zero, but has to wait for the read.
        .balignl    32, ARM_NOP
label mmu_switch_on
        write_cp15  r0, SCTLR
        read_cp15   r0, SCTLR
        sub         pc, lr, r0, lsr #32

@ Jumps into slot r3 of the first row that matches this processor. The routine there finds MIDR in
@ r9, zero in r10, the row's mask in r2 and the row in r12.
routine cpu_cache_dispatch
        read_cp15   r9, MIDR
        mov         r10, #0
        adr         r12, cpu_cache_table
1:      ldm         r12, {r1, r2}
        eor         r1, r1, r9
        tst         r1, r2
        addeq       pc, r12, r3
        add         r12, r12, #ROW_SIZE
        b           1b

@ Slots are instructions and not addresses, so the table needs no fix-up.
.macro cpu_cache_entry match, mask, enable=none, disable=none, clean=none
        .word       \match, \mask
        .irp        slot, \enable, \disable, \clean
        .ifc        \slot, none
        return
        .else
        b           \slot
        .endif
        .endr
.endm

label cpu_cache_table
        @ ARM, before ARM7
        cpu_cache_entry 0x41000000, 0xff00f000
        @ ARM700, ARM710
        cpu_cache_entry 0x41007000, 0xfff8fe00
        @ ARM720T, whose cache writes through
        cpu_cache_entry 0x41807200, 0xffffff00, mmu_on_v4,    mmu_off_v4
        @ ARM740T
        cpu_cache_entry 0x41007400, 0xff00ff00, mpu_on_v3,    mpu_off_v3, dcache_flush_v3_mpu
        @ ARM940T, ARM946E-S
        cpu_cache_entry 0x41009400, 0xff00ff00, mpu_on_v4,    mpu_off_v4, dcache_flush_v4_mpu
        @ ARM926EJ-S
        cpu_cache_entry 0x41069260, 0xff0ffff0, mmu_on_v4,    mmu_off_v4, dcache_flush_v5tej
        @ any other ARM7
        cpu_cache_entry 0x00007000, 0x0000f000
        @ StrongARM SA-110, SA-1100
        cpu_cache_entry 0x4401a100, 0xffffffe0, mmu_on_v4,    mmu_off_v4, dcache_flush_v4
        @ StrongARM SA-1110
        cpu_cache_entry 0x6901b110, 0xfffffff0, mmu_on_v4,    mmu_off_v4, dcache_flush_v4
        @ Marvell's ARMv5TE: two kinds by their part numbers, then the rest
        cpu_cache_entry 0x56056900, 0xffffff00, mmu_on_v4,    mmu_off_v4, dcache_flush_v4
        cpu_cache_entry 0x56158000, 0xfffff000, mmu_on_v4,    mmu_off_v4, dcache_flush_v5tej
        cpu_cache_entry 0x56050000, 0xff0f0000, mmu_on_v4,    mmu_off_v4, dcache_flush_v5tej
        @ Faraday FA526
        cpu_cache_entry 0x66015261, 0xff01fff1, mmu_on_fa526, mmu_off_v4, dcache_flush_fa526
        @ any other ARMv4T, ARMv5TE, ARMv5TEJ
        cpu_cache_entry 0x00020000, 0x000f0000, mmu_on_v4,    mmu_off_v4, dcache_flush_v4
        cpu_cache_entry 0x00050000, 0x000f0000, mmu_on_v4,    mmu_off_v4, dcache_flush_v4
        cpu_cache_entry 0x00060000, 0x000f0000, mmu_on_v4,    mmu_off_v4, dcache_flush_v5tej
        @ ARM11
        cpu_cache_entry 0x0007b000, 0x000ff000, mmu_on_v6,    mmu_off_v4, dcache_flush_v6
        @ ARMv7, and whatever else has the feature registers
        cpu_cache_entry 0x000f0000, 0x000f0000, mmu_on_v7,    mmu_off_v7, dcache_flush_v7
        @ anything else
        cpu_cache_entry 0x00000000, 0x00000000

@ Turns the MMU and the data cache off; the instruction cache stays as it is.
routine caches_disable
        mov         r3, #DISABLE_SLOT
        b           cpu_cache_dispatch

routine mpu_off_v4
        clear_control (SCTLR_M | SCTLR_C | SCTLR_W)
        maintain    DRAIN_WRITE_BUFFER
        maintain    INVALIDATE_DCACHE
        maintain    ICIALLU
        return

routine mpu_off_v3
        clear_control (SCTLR_M | SCTLR_C | SCTLR_W)
        maintain    INVALIDATE_CACHE_V3
        return

routine mmu_off_v4
        clear_control (SCTLR_M | SCTLR_C | SCTLR_W)
        maintain    INVALIDATE_BOTH_CACHES
        maintain    TLBIALL
        return

routine mmu_off_v7
        clear_control (SCTLR_M | SCTLR_C)
        maintain    TLBIALL
        maintain    BPIALL
        maintain    CP15DSB
        maintain    CP15ISB
        return

@ Writes at least the bytes from r0 up to r1 back to memory, and invalidates the instruction cache.
@ The routines below find the end in r11.
routine caches_clean_range
        mov         r11, r1
        mov         r3, #CLEAN_SLOT
        b           cpu_cache_dispatch

routine dcache_flush_v4_mpu
        return_if_caches_off
        mov         r1, #INDEX_LAST_SEGMENT
1:      orr         r3, r1, #INDEX_LAST_LINE
2:      write_cp15  r3, CLEAN_INVALIDATE_BY_INDEX
        subs        r3, r3, #INDEX_LINE
        bhs         2b
        subs        r1, r1, #INDEX_SEGMENT
        bhs         1b
        maintain    ICIALLU
        maintain    DRAIN_WRITE_BUFFER
        return

routine dcache_flush_fa526
        return_if_caches_off
        maintain    CLEAN_INVALIDATE_DCACHE
        maintain    ICIALLU
        maintain    DRAIN_WRITE_BUFFER
        return

routine dcache_flush_v6
        tst         r4, #caches_off_flag
        bne         1f
        maintain    CLEAN_INVALIDATE_DCACHE
1:      maintain    ICIALLU
        bne         2f
        maintain    CLEAN_INVALIDATE_UNIFIED
2:      maintain    DRAIN_WRITE_BUFFER
        return

routine dcache_flush_v7
        allow_cp15_barriers r1
        tst         r4, #caches_off_flag
        bne         .Ldata_clean
        read_cp15   r1, ID_MMFR1
        tst         r1, #ID_MMFR1_WHOLE_CACHE
        beq         .Lby_line
        maintain    CLEAN_INVALIDATE_DCACHE
        b           .Ldata_clean

.Lby_line:
        read_cp15   r3, CTR
        and         r3, r3, #CTR_DMINLINE
        mov         r3, r3, lsr #CTR_DMINLINE_SHIFT
        mov         r1, #4
        mov         r1, r1, lsl r3                      @ the smallest line of any level
        sub         r2, r1, #1
        bic         r0, r0, r2                          @ the first line
        sub         r11, r11, #1
        bic         r11, r11, r2                        @ the last line
        cmp         r0, r11
        bhi         .Ldata_clean
1:      write_cp15  r0, DCCIMVAC
        cmp         r0, r11
        add         r0, r0, r1
        bne         1b

.Ldata_clean:
        maintain    CP15DSB
        maintain    ICIALLU
        maintain    CP15DSB
        maintain    CP15ISB
        return

routine dcache_flush_v5tej
        return_if_caches_off
1:      read_cp15   APSR_nzcv, TEST_CLEAN_INVALIDATE
        bne         1b
        maintain    ICIALLU
        maintain    DRAIN_WRITE_BUFFER
        return

@ There is no clean operation that all of these processors share: reading twice the cache's size
@ pushes every dirty line out.
routine dcache_flush_v4
        return_if_caches_off
        mov         r2, #EVICTION_SIZE
        mov         r11, #EVICTION_STRIDE
        read_cp15   r3, CTR
        cmp         r3, r9                              @ an absent register reads as MIDR
        beq         1f

        and         r1, r3, #CTR_V4_DSIZE
        mov         r1, r1, lsr #CTR_V4_DSIZE_SHIFT
        mov         r2, #(2 * 512)
        mov         r2, r2, lsl r1
        tst         r3, #CTR_V4_DMULTIPLIER
        addne       r2, r2, r2, lsr #1
        and         r1, r3, #CTR_V4_DLINE
        mov         r1, r1, lsr #CTR_V4_DLINE_SHIFT
        mov         r11, #8
        mov         r11, r11, lsl r1

1:      adr         r1, dcache_flush_v4
        bic         r1, r1, #(EVICTION_ALIGNMENT - 1)
2:      ldr         r3, [r1], r11
        subs        r2, r2, r11
        bhi         2b
        maintain    ICIALLU
        maintain    INVALIDATE_DCACHE
        maintain    DRAIN_WRITE_BUFFER
        return

routine dcache_flush_v3_mpu
        return_if_caches_off
        maintain    INVALIDATE_CACHE_V3
        return
label caches_end
