#include <span>

#include "bytes.h"
#include "demo/demo.h"
#include "efi/kernel_tables.h"
#include "efi/memory_map.h"
#include "efi/tpm_event.h"
#include "efi/uefi/system_table.h"
#include "efi/uefi/tcg.h"

namespace {

// SetVirtualAddressMap has converted the system table's pointers, but the MMU is off.
uint32_t physical_address(const MemoryMap& map, uint32_t address) {
  for (const MemoryDescriptor& region : map) {
    const uint64_t offset = address - region.virtual_start;
    if (is_runtime(region) && region.virtual_start != 0 &&
        offset < region.number_of_pages * page_size) {
      return static_cast<uint32_t>(region.physical_start + offset);
    }
  }
  return address;
}

void report_tpm_log(tpm_event_log_table& table) {
  const bool is_agile = table.version == static_cast<uint8_t>(EventLogFormat::crypto_agile);
  uint32_t events = 0;
  uint32_t offset = 0;
  for (uint32_t length = 1; offset < table.size && length != 0; offset += length, ++events) {
    const uint8_t* event = table.log() + offset;
    length =
        is_agile && offset != 0 ? tcg2_event_length(event, table.log()) : sha1_event_length(event);
  }
  report("TPM log", "version %u, %u bytes at %#010x, %u events, %s", table.version, table.size,
         address_of(table.log()), events, offset == table.size ? "parsed to its end" : "DAMAGED");
}

void report_table(const Guid& guid, void* table) {
  if (guid == cpu_state_table_guid) {
    const auto& state = *static_cast<cpu_entry_state*>(table);
    report("CPU state", "CPSR %#x, SCTLR %#x at entry; CPSR %#x, SCTLR %#x at exit",
           state.entry_cpsr, state.entry_sctlr, state.exit_cpsr, state.exit_sctlr);
  } else if (guid == framebuffer_info_table_guid) {
    const auto& screen = *static_cast<framebuffer_info*>(table);
    report("framebuffer", "%ux%u, %u bits, %u bytes at %#010x", screen.width, screen.height,
           screen.depth, screen.size, screen.base_low);
  } else if (guid == random_seed_table_guid) {
    report("random seed", "%u bytes", static_cast<random_seed_table*>(table)->size);
  } else if (guid == tpm_event_log_table_guid) {
    report_tpm_log(*static_cast<tpm_event_log_table*>(table));
  } else if (guid == memory_reservation_table_guid) {
    const auto& list = *static_cast<memory_reservation_list*>(table);
    report("reservations", (list.first | list.second | list.third) == 0 ? "none" : "some");
  }
}

}  // namespace

void report_firmware(const void* tree) {
  const uint32_t start = chosen_value(tree, chosen::mmap_start);
  const uint32_t size = chosen_value(tree, chosen::mmap_size);
  const uint32_t descriptor_size = chosen_value(tree, chosen::mmap_desc_size);
  report("memory map", "%u descriptors of %u bytes at %#010x, version %u", size / descriptor_size,
         descriptor_size, start, chosen_value(tree, chosen::mmap_desc_ver));
  const MemoryMap map(pointer_to<MemoryDescriptor>(start), size, descriptor_size);

  const auto& system = *pointer_to<SystemTable>(chosen_value(tree, chosen::system_table));
  report("system table", "at %#010x, runtime services at %#010x", address_of(&system),
         address_of(system.runtime_services));
  const uint32_t tables = physical_address(map, address_of(system.configuration_table));
  for (const ConfigurationTable& entry :
       std::span(pointer_to<ConfigurationTable>(tables), system.number_of_table_entries)) {
    report_table(entry.vendor_guid, entry.vendor_table);
  }
}
