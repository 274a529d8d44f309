// The device tree that the kernel receives.
#pragma once

#include "efi/memory.h"

constexpr uint32_t new_tree_buffer_size = 0x200000;

// Null if the firmware offers no sound tree; `size_out` is then left alone.
const void* find_firmware_fdt(uint32_t& size_out);

// Fills the buffer with a copy of `given_fdt`, or with an empty tree. A `given_size` of 0 means
// that it is not known.
[[nodiscard]] bool start_tree(void* tree, const void* given_fdt, uint32_t given_size);

// Writes /chosen, with placeholders for the memory map, and packs the tree.
[[nodiscard]] bool complete_tree(void* tree, const char* cmdline, uint64_t initrd_addr,
                                 uint64_t initrd_size);

// Overwrites the placeholders, and calls no firmware.
[[nodiscard]] bool record_memory_map(void* tree, const memory_map_request& map);
