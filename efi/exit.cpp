#include "efi/exit.h"

#include "bytes.h"
#include "efi/console.h"
#include "efi/device_tree.h"
#include "efi/options.h"
#include "efi/pci.h"
#include "efi/runtime_map.h"

namespace {

void install_virtual_map(const memory_map_request& map, const exit_boot_context& context) {
  if (no_virtual_map_flag || !failed(runtime_services().set_virtual_address_map(
                                 *context.runtime_count * *map.desc_size, *map.desc_size,
                                 *map.desc_ver, context.runtime_map))) {
    return;
  }
  // There is no console left; this tells the kernel that the addresses did not take effect.
  for (MemoryDescriptor& region : map.descriptors()) {
    if (is_runtime(region)) {
      region.virtual_start = 0;
    }
  }
}

}  // namespace

Status exit_boot_services_with_retry(Handle image_handle, const memory_map_request& map,
                                     const exit_boot_context& context,
                                     exit_boot_callback callback) {
  if (disable_pci_dma_flag) {
    quiesce_pci_devices();
  }

  if (const Status status = fetch_memory_map(map); failed(status)) {
    return status;
  }
  Pool<MemoryDescriptor> buffer(*map.map);
  if (const Status status = callback(map, context); failed(status)) {
    return status;
  }

  // Even a refused exit may have shut part of the firmware down, so the buffer is never freed.
  leave_to_kernel(buffer);
  if (const Status status = boot_services().exit_boot_services(image_handle, *map.key);
      status != Status::invalid_parameter) {
    return status;
  }

  if (const Status status = reread_memory_map(map); failed(status)) {
    return status;
  }
  if (const Status status = callback(map, context); failed(status)) {
    return status;
  }
  return boot_services().exit_boot_services(image_handle, *map.key);
}

Status finish_tree_and_exit_boot_services(Handle image_handle, uint32_t& fdt_out,
                                          uint64_t initrd_addr, uint64_t initrd_size,
                                          const char* cmdline, const void* given_fdt,
                                          uint32_t given_size) {
  MemoryDescriptor* buffer = nullptr;
  uint32_t map_size = 0;
  uint32_t desc_size = 0;
  uint32_t desc_ver = 0;
  uint32_t key = 0;
  uint32_t buff_size = 0;
  const memory_map_request map{&buffer, &map_size, &desc_size, &desc_ver, &key, &buff_size};

  // This first map is read only for a buffer of the right size: the runtime list goes into it.
  if (const Status status = fetch_memory_map(map); failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
    return status;
  }
  Pool<MemoryDescriptor> runtime_list(buffer);
  log_printf(LEVEL_INFO "Exiting boot services...\n");

  Pages tree_pages;
  if (failed(tree_pages.allocate_below(new_tree_buffer_size, no_address_limit))) {
    log_printf(LEVEL_ERROR "ERROR: Unable to allocate memory for new device tree.\n");
    return Status::load_error;
  }
  fdt_out = tree_pages.address;
  void* tree = pointer_to(fdt_out);
  if (!start_tree(tree, given_fdt, given_size) ||
      !complete_tree(tree, cmdline, initrd_addr, initrd_size)) {
    log_printf(LEVEL_ERROR "ERROR: Unable to construct new device tree.\n");
    return Status::load_error;
  }

  uint32_t runtime_count = 0;
  const exit_boot_context context{runtime_list.get(), &runtime_count, tree, buff_size};
  if (failed(exit_boot_services_with_retry(image_handle, map, context, on_final_memory_map))) {
    log_printf(LEVEL_ERROR "ERROR: Exit boot services failed.\n");
    return Status::load_error;
  }
  leave_to_kernel(tree_pages);
  leave_to_kernel(runtime_list);

  install_virtual_map(map, context);
  return Status::success;
}
