// Where the kernel goes.
#pragma once

#include "efi/uefi/base.h"

// What the image's own kernel occupies: its decompressed and its zero-initialised bytes.
uint64_t kernel_memory_size();

// Reserves low memory for the kernel and for the translation table below it. `image_addr` is a
// 2 MiB boundary plus KERNEL_OFFSET. A failure writes nothing and holds nothing.
[[nodiscard]] Status place_kernel_image(uint32_t& image_addr, uint32_t& reserve_addr,
                                        uint32_t& reserve_size);
