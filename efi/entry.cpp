// From the firmware's call to uefi_handover_entry.
//
// The stub runs before anything of the image is fixed up or cleared: it reaches its globals from
// the program counter, and keeps even those that start as zero in the initialised data.

#include "efi/entry.h"

#include <libfdt.h>

#include <algorithm>

#include "bytes.h"
#include "efi/command_line.h"
#include "efi/console.h"
#include "efi/cpu_state.h"
#include "efi/device_tree.h"
#include "efi/exit.h"
#include "efi/files.h"
#include "efi/framebuffer.h"
#include "efi/initrd.h"
#include "efi/options.h"
#include "efi/placement.h"
#include "efi/random_seed.h"
#include "efi/runtime_map.h"
#include "efi/secure_boot.h"
#include "efi/tpm_log.h"
#include "freestanding.h"
#include "handover.h"

namespace {

// What a boot holds, in the order in which it gets it. A boot that fails gives it all back in the
// reverse order; one that succeeds never leaves this record's scope.
struct Boot {
  LoadedImage* image = nullptr;
  Pool<char> cmdline;
  Framebuffer framebuffer;
  Pages reservation;
  Pages tree_files;
  Pages initrd;

  uint32_t image_addr = 0;
  const void* given_fdt = nullptr;
  uint32_t given_fdt_size = 0;
};

Status read_command_line(Boot& boot, Handle image_handle) {
  if (const Status status = handle_protocol(image_handle, boot.image); failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to get loaded image protocol\n");
    return status;
  }
  uint32_t cmdline_size = 0;
  boot.cmdline = convert_load_options(*boot.image, cmdline_size);
  if (!boot.cmdline) {
    log_printf(LEVEL_ERROR "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
    return Status::out_of_resources;
  }
  const Status status = apply_command_line_options(boot.cmdline.get());
  if (failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to parse options\n");
  }
  return status;
}

void set_up_graphics(Boot& boot) {
  uint32_t size = 0;
  if (locate_handles(GraphicsOutput::guid(), size) != Status::buffer_too_small) {
    return;
  }
  boot.framebuffer.reset(create_framebuffer_info());
  if (boot.framebuffer &&
      failed(configure_framebuffer(*boot.framebuffer, GraphicsOutput::guid(), size))) {
    boot.framebuffer.reset();
  }
}

Status place_kernel(Boot& boot) {
  const Status status =
      place_kernel_image(boot.image_addr, boot.reservation.address, boot.reservation.size);
  if (failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to relocate kernel\n");
  }
  return status;
}

// No signature covers a file, so none is opened unless Secure Boot is known to be off.
Status load_tree_files(Boot& boot) {
  if (get_secure_boot_state() != SecureBoot::disabled) {
    if (strstr(boot.cmdline.get(), "dtb=") != nullptr) {
      log_printf(LEVEL_ERROR "ERROR: Ignoring DTB from command line.\n");
    }
    return Status::success;
  }
  const Status status =
      load_files_from_option(*boot.image, u"dtb=", sizeof u"dtb=" - sizeof u'\0', no_address_limit,
                             no_address_limit, &boot.tree_files.address, &boot.tree_files.size);
  if (failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to load device tree!\n");
  }
  return status;
}

void choose_tree(Boot& boot) {
  if (boot.tree_files.address != 0) {
    boot.given_fdt = pointer_to(boot.tree_files.address);
    boot.given_fdt_size = boot.tree_files.size;
    log_printf(LEVEL_INFO "Using DTB from command line\n");
    return;
  }
  boot.given_fdt = find_firmware_fdt(boot.given_fdt_size);
  log_printf(boot.given_fdt != nullptr ? LEVEL_INFO "Using DTB from configuration table\n"
                                       : LEVEL_INFO "Generating empty DTB\n");
}

// The kernel can reach its RAM disk only in the memory that it maps at start-up.
uint32_t highest_initrd_address(uint32_t image_addr) {
  constexpr uint32_t alignment = 0x400000;
  constexpr uint64_t reach = 0x20000000;
  return static_cast<uint32_t>(
      std::min<uint64_t>(align_down(image_addr, alignment) + reach, no_address_limit));
}

void load_initrd(Boot& boot) {
  if (skip_initrd_flag) {
    return;
  }
  if (failed(load_initrd_from_media_path(*boot.image, &boot.initrd.address, &boot.initrd.size,
                                         no_address_limit,
                                         highest_initrd_address(boot.image_addr)))) {
    log_printf(LEVEL_ERROR "ERROR: Failed to load initrd!\n");
  }
}

void decide_runtime_mapping() {
  // Such firmware reports a driver's code and data as separate regions, which must keep their
  // distance.
  const auto* properties = find_config_table<PropertiesTable>();
  keep_identity_runtime_map =
      properties != nullptr &&
      (properties->memory_protection_attribute & PropertiesTable::non_executable_pe_data) != 0;

  const auto* runtime = find_config_table<RuntimePropertiesTable>();
  if (runtime != nullptr && (runtime->runtime_services_supported &
                             RuntimePropertiesTable::set_virtual_address_map) == 0) {
    no_virtual_map_flag = true;
  }
}

void install_memory_reservation_table() {
  Pool<memory_reservation_list> list;
  if (failed(allocate_pool(list))) {
    log_printf(LEVEL_ERROR "ERROR: Failed to allocate memreserve entry!\n");
    return;
  }
  *list = {};
  // Unlike the other tables, this one stays allocated even if it cannot be installed.
  if (failed(boot_services().install_configuration_table(&memory_reservation_table_guid,
                                                         list.release()))) {
    log_printf(LEVEL_ERROR "ERROR: Failed to install memreserve config table!\n");
  }
}

Status exit_and_hand_over(const Boot& boot, Handle image_handle) {
  uint32_t fdt_addr = 0;
  if (const Status status = finish_tree_and_exit_boot_services(
          image_handle, fdt_addr, boot.initrd.address, boot.initrd.size, boot.cmdline.get(),
          boot.given_fdt, boot.given_fdt_size);
      failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to update FDT and exit boot services\n");
    return status;
  }
  record_post_exit_cpu_state();
  uefi_handover_entry(boot.image_addr, fdt_addr, fdt_totalsize(pointer_to(fdt_addr)));
}

}  // namespace

Status uefi_stub_entry(Handle image_handle, SystemTable* system_table) {
  firmware_system_table = system_table;
  if (system_table->header.signature != system_table_signature) {
    return Status::invalid_parameter;
  }
  bind_stack_guard();
  if (const Status status = check_cpu_and_record_state(); failed(status)) {
    return status;
  }

  Boot boot;
  if (const Status status = read_command_line(boot, image_handle); failed(status)) {
    return status;
  }
  log_printf(LEVEL_INFO "Booting Orvex Kernel...\n");
  set_up_graphics(boot);
  if (const Status status = place_kernel(boot); failed(status)) {
    return status;
  }
  install_tpm_event_log();
  if (const Status status = load_tree_files(boot); failed(status)) {
    return status;
  }
  choose_tree(boot);
  load_initrd(boot);
  install_random_seed();
  decide_runtime_mapping();
  install_memory_reservation_table();
  return exit_and_hand_over(boot, image_handle);
}
