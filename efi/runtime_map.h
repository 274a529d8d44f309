// Virtual addresses for the firmware's runtime services.
#pragma once

#include "efi/exit.h"

extern uint64_t runtime_virtual_base;
extern bool keep_identity_runtime_map;

// Gives every runtime region of `map` its virtual address, and lists copies of their descriptors.
void build_runtime_map(MemoryDescriptor* map, uint32_t map_size, uint32_t desc_size,
                       MemoryDescriptor* list, uint32_t& count);

// The exit_boot_callback: builds the list and tells the new tree where the final map is.
Status on_final_memory_map(const memory_map_request& map, const exit_boot_context& context);
