// The way into the kernel.
//
// From either entry to the kernel's first instruction these registers keep their roles:
//   r4    the kernel's destination, with caches_off_flag in bit 0
//   r7    the machine number
//   r8    the device tree, the tag list or 0
//   sp    the top of the image's own stack
//   SPSR  the status register as it was at entry; only its mode is looked at
//
// The kernel starts in ARM state with r0 = 0, r1 = r7 and r2 = r8, cleaned out of the data cache,
// with the MMU and the data cache off, and in HYP mode if the image was entered in HYP mode.
#pragma once

// Set while the caches are still to be turned on; the clean routines then spare the data cache.
#define caches_off_flag 1

#define NO_MACHINE_NUMBER 0xffffffff

#ifdef __cplusplus

#include <cstdint>

// Decompresses the kernel to `kernel` and enters it; boot services must be gone. The caller owns
// that memory and the 16 KiB below it, and the tree lies outside both.
extern "C" [[noreturn]] void uefi_handover_entry(uint32_t kernel, uint32_t tree,
                                                 uint32_t tree_size);

#endif
