#include <libfdt.h>

#include "bytes.h"
#include "demo/crc32.h"
#include "demo/demo.h"
#include "efi/kernel_tables.h"
#include "freestanding.h"

namespace {

void report_chosen(const void* tree) {
  if (const void* text =
          fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), chosen::bootargs, nullptr)) {
    report("bootargs", "%s", text);
  }
  if (const uint32_t start = chosen_value(tree, chosen::initrd_start); start != 0) {
    const uint32_t size = chosen_value(tree, chosen::initrd_end) - start;
    report("RAM disk", "%u bytes at %#010x, CRC32 %#010x", size, start,
           crc32({pointer_to(start), size}));
  }
}

// On bus 0 of a host bridge whose configuration space is plain memory below 4 GiB.
void report_pci_bridges(const void* tree) {
  constexpr uint32_t devices = 32;
  constexpr uint32_t device_shift = 15;
  constexpr uint32_t command_word = 2;
  constexpr uint32_t class_word = 5;
  constexpr uint16_t class_bridge = 0x0604;

  const int host = fdt_node_offset_by_compatible(tree, -1, "pci-host-ecam-generic");
  const auto* reg = static_cast<const uint8_t*>(fdt_getprop(tree, host, "reg", nullptr));
  if (reg == nullptr || load_be64(reg) > UINT32_MAX) {
    return;
  }
  for (uint32_t device = 0; device < devices; ++device) {
    const auto* config = pointer_to<volatile uint16_t>(static_cast<uint32_t>(load_be64(reg)) +
                                                       (device << device_shift));
    if (config[class_word] == class_bridge) {
      report("PCI bridge", "00:%02x.0, command %#06x", device, config[command_word]);
    }
  }
}

}  // namespace

uint32_t chosen_value(const void* tree, const char* name) {
  int size = 0;
  const auto* value =
      static_cast<const uint8_t*>(fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), name, &size));
  return value != nullptr && size >= 4 ? load_be32(value + size - 4) : 0;
}

void report_device_tree(const void* tree) {
  if (tree == nullptr || load_be32(static_cast<const uint8_t*>(tree)) != FDT_MAGIC) {
    report("device tree", "none");
    return;
  }
  bind_stack_guard();
  report("device tree", "%u bytes", fdt_totalsize(tree));
  report_chosen(tree);
  if (chosen_value(tree, chosen::system_table) != 0) {
    report_firmware(tree);
    report_pci_bridges(tree);
  }
}
