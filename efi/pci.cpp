#include "efi/pci.h"

#include <optional>

#include "efi/console.h"
#include "efi/firmware.h"

namespace {

constexpr uint32_t command_offset = 0x04;
constexpr uint16_t command_bus_master = 0x0004;

constexpr uint32_t class_offset = 0x0a;
constexpr uint16_t class_vga = 0x0300;
constexpr uint16_t class_bridge = 0x0604;

PciIo* pci_device(Handle handle) {
  PciIo* device = nullptr;
  return failed(handle_protocol(handle, device)) ? nullptr : device;
}

std::optional<uint16_t> read_config(PciIo* device, uint32_t offset) {
  uint16_t value = 0;
  if (failed(device->pci_read(device, PciIo::Width::uint16, offset, 1, &value))) {
    return std::nullopt;
  }
  return value;
}

bool is_behind_bridge(PciIo* device) {
  uint32_t segment = 0;
  uint32_t bus = 0;
  uint32_t number = 0;
  uint32_t function = 0;
  return !failed(device->get_location(device, &segment, &bus, &number, &function)) && bus != 0;
}

// A display keeps its driver: the framebuffer would go with it.
void disconnect_if_behind_bridge(Handle handle) {
  PciIo* device = pci_device(handle);
  if (device == nullptr || !is_behind_bridge(device)) {
    return;
  }
  if (const auto kind = read_config(device, class_offset); kind && kind != class_vga) {
    boot_services().disconnect_controller(handle, nullptr, nullptr);
  }
}

void stop_bus_mastering_if_bridge(Handle handle) {
  PciIo* device = pci_device(handle);
  if (device == nullptr || read_config(device, class_offset) != class_bridge) {
    return;
  }
  uint16_t command = read_config(device, command_offset).value_or(0);
  if ((command & command_bus_master) == 0) {
    return;
  }
  command ^= command_bus_master;
  if (failed(device->pci_write(device, PciIo::Width::uint16, command_offset, 1, &command))) {
    log_printf(LEVEL_ERROR "ERROR: Failed to disable PCI busmastering\n");
  }
}

void report_unlisted_handles() {
  log_printf(LEVEL_ERROR "ERROR: Failed to locate PCI I/O handles'\n");
}

}  // namespace

void quiesce_pci_devices() {
  uint32_t size = 0;
  const Status probe = locate_handles(PciIo::guid(), size);
  if (probe == Status::success || probe == Status::not_found) {
    return;
  }
  if (probe != Status::buffer_too_small) {
    report_unlisted_handles();
    return;
  }
  Pool<Handle> buffer;
  if (failed(allocate_pool(buffer, size))) {
    log_printf(LEVEL_ERROR "ERROR: Failed to allocate memory for 'pci_handle'\n");
    return;
  }
  if (failed(locate_handles(PciIo::guid(), size, buffer.get()))) {
    report_unlisted_handles();
    return;
  }

  // A driver may need DMA to shut its device down, so the bridges come last.
  for (Handle handle : handles_in(buffer, size)) {
    disconnect_if_behind_bridge(handle);
  }
  for (Handle handle : handles_in(buffer, size)) {
    stop_bus_mastering_if_bridge(handle);
  }
}
