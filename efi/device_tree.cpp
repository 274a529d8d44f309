#include "efi/device_tree.h"

#include <libfdt.h>

#include "bytes.h"
#include "efi/console.h"
#include "efi/kernel_tables.h"
#include "freestanding.h"
#include "tree_check.h"

namespace {

bool create_empty_tree(void* tree) {
  if (fdt_create_empty_tree(tree, new_tree_buffer_size) != 0) {
    return false;
  }
  const int root = fdt_path_offset(tree, "/");
  fdt_setprop_u32(tree, root, "#address-cells", 2);
  fdt_setprop_u32(tree, root, "#size-cells", 2);
  return true;
}

bool copy_tree(void* tree, const void* given_fdt, uint32_t given_size) {
  if (fdt_check_header(given_fdt) != 0) {
    log_printf(LEVEL_ERROR "ERROR: Device Tree header not valid!\n");
    return false;
  }
  if (given_size != 0 && given_size < fdt_totalsize(given_fdt)) {
    log_printf(LEVEL_ERROR "ERROR: Truncated device tree! foo!\n");
    return false;
  }
  return is_safe_to_walk(given_fdt) && fdt_open_into(given_fdt, tree, new_tree_buffer_size) == 0;
}

// The UEFI memory map tells the kernel what is reserved.
void remove_reservations(void* tree) {
  for (int count = fdt_num_mem_rsv(tree); count > 0; --count) {
    fdt_del_mem_rsv(tree, count - 1);
  }
}

int find_or_add_chosen(void* tree) {
  const int node = fdt_subnode_offset(tree, 0, "chosen");
  return node >= 0 ? node : fdt_add_subnode(tree, 0, "chosen");
}

bool set_command_line(void* tree, int node, const char* cmdline) {
  return cmdline == nullptr || *cmdline == '\0' ||
         fdt_setprop(tree, node, chosen::bootargs, cmdline,
                     static_cast<int>(strlen(cmdline)) + 1) == 0;
}

bool set_initrd(void* tree, int node, uint64_t address, uint64_t size) {
  return size == 0 || (fdt_setprop_u64(tree, node, chosen::initrd_start, address) == 0 &&
                       fdt_setprop_u64(tree, node, chosen::initrd_end, address + size) == 0);
}

bool set_firmware_properties(void* tree, int node) {
  return fdt_setprop_u64(tree, node, chosen::system_table, address_of(firmware_system_table)) ==
             0 &&
         fdt_setprop_u64(tree, node, chosen::mmap_start, UINT64_MAX) == 0 &&
         fdt_setprop_u32(tree, node, chosen::mmap_size, UINT32_MAX) == 0 &&
         fdt_setprop_u32(tree, node, chosen::mmap_desc_size, UINT32_MAX) == 0 &&
         fdt_setprop_u32(tree, node, chosen::mmap_desc_ver, UINT32_MAX) == 0;
}

}  // namespace

const void* find_firmware_fdt(uint32_t& size_out) {
  const void* tree = find_config_table(dtb_table_guid);
  if (tree == nullptr) {
    return nullptr;
  }
  if (fdt_check_header(tree) != 0) {
    log_printf(LEVEL_ERROR "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
    return nullptr;
  }
  size_out = fdt_totalsize(tree);
  return tree;
}

bool start_tree(void* tree, const void* given_fdt, uint32_t given_size) {
  return given_fdt != nullptr ? copy_tree(tree, given_fdt, given_size) : create_empty_tree(tree);
}

bool complete_tree(void* tree, const char* cmdline, uint64_t initrd_addr, uint64_t initrd_size) {
  remove_reservations(tree);
  const int node = find_or_add_chosen(tree);
  if (node < 0 || !set_command_line(tree, node, cmdline) ||
      !set_initrd(tree, node, initrd_addr, initrd_size) || !set_firmware_properties(tree, node)) {
    return false;
  }
  fdt_pack(tree);
  return true;
}

bool record_memory_map(void* tree, const memory_map_request& map) {
  const int node = fdt_path_offset(tree, "/chosen");
  return node >= 0 &&
         fdt_setprop_inplace_u64(tree, node, chosen::mmap_start, address_of(*map.map)) == 0 &&
         fdt_setprop_inplace_u32(tree, node, chosen::mmap_size, *map.map_size) == 0 &&
         fdt_setprop_inplace_u32(tree, node, chosen::mmap_desc_size, *map.desc_size) == 0 &&
         fdt_setprop_inplace_u32(tree, node, chosen::mmap_desc_ver, *map.desc_ver) == 0;
}
