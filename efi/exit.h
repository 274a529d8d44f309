// Leaving boot services.
#pragma once

#include "efi/memory.h"

struct exit_boot_context {
  MemoryDescriptor* runtime_map;
  uint32_t* runtime_count;
  void* new_fdt;
  uint32_t runtime_map_capacity;  // in bytes
};

// Runs between a read of the map and the ExitBootServices that uses its key, so it must not
// allocate, free or print.
using exit_boot_callback = Status (*)(const memory_map_request& map,
                                      const exit_boot_context& context);

// Tries once more if the firmware finds the map's key stale.
[[nodiscard]] Status exit_boot_services_with_retry(Handle image_handle,
                                                   const memory_map_request& map,
                                                   const exit_boot_context& context,
                                                   exit_boot_callback callback);

// Builds the kernel's tree from `given_fdt` (or from nothing), leaves boot services and installs
// the runtime services' virtual map. After a failure `fdt_out` means nothing.
[[nodiscard]] Status finish_tree_and_exit_boot_services(Handle image_handle, uint32_t& fdt_out,
                                                        uint64_t initrd_addr, uint64_t initrd_size,
                                                        const char* cmdline, const void* given_fdt,
                                                        uint32_t given_size);
