// The system table, its services and the configuration tables that firmware publishes.
#pragma once

#include "efi/uefi/base.h"

struct TableHeader {
  uint64_t signature;
  uint32_t revision;
  uint32_t header_size;
  uint32_t crc32;
  uint32_t reserved;
};

enum class AllocateType : uint32_t { max_address = 1, address = 2 };
enum class TimerDelay : uint32_t { relative = 2 };
enum class LocateSearchType : uint32_t { by_protocol = 2 };

constexpr uint32_t event_type_timer = 0x80000000;

struct BootServices {
  TableHeader header;
  Unused raise_tpl, restore_tpl;
  Status (*allocate_pages)(AllocateType, MemoryType, uint32_t pages, uint64_t* address);
  Status (*free_pages)(uint64_t address, uint32_t pages);
  Status (*get_memory_map)(uint32_t* map_size, MemoryDescriptor* map, uint32_t* key,
                           uint32_t* descriptor_size, uint32_t* descriptor_version);
  Status (*allocate_pool)(MemoryType, uint32_t size, void** buffer);
  Status (*free_pool)(void* buffer);
  Status (*create_event)(uint32_t type, uint32_t priority, void* notify, void* context, Event*);
  Status (*set_timer)(Event, TimerDelay, uint64_t hundreds_of_nanoseconds);
  Status (*wait_for_event)(uint32_t count, Event* events, uint32_t* index);
  Unused signal_event;
  Status (*close_event)(Event);
  Unused check_event, install_protocol, reinstall_protocol, uninstall_protocol;
  Status (*handle_protocol)(Handle, const Guid* protocol, void** interface);
  Unused reserved, register_protocol_notify;
  Status (*locate_handle)(LocateSearchType, const Guid* protocol, void* key, uint32_t* size,
                          Handle* buffer);
  Status (*locate_device_path)(const Guid* protocol, const DevicePath** path, Handle* device);
  Status (*install_configuration_table)(const Guid*, void* table);
  Unused load_image, start_image, exit, unload_image;
  Status (*exit_boot_services)(Handle image, uint32_t map_key);
  Unused get_next_monotonic_count;
  Status (*stall)(uint32_t microseconds);
  Unused set_watchdog_timer, connect_controller;
  Status (*disconnect_controller)(Handle controller, Handle driver, Handle child);
  Unused open_protocol, close_protocol, open_protocol_information, protocols_per_handle;
  Unused locate_handle_buffer;
  Status (*locate_protocol)(const Guid* protocol, void* registration, void** interface);
};
FIRMWARE_OFFSET(BootServices, allocate_pages, 0x20);
FIRMWARE_OFFSET(BootServices, handle_protocol, 0x58);
FIRMWARE_OFFSET(BootServices, exit_boot_services, 0x80);
FIRMWARE_OFFSET(BootServices, locate_protocol, 0xac);

constexpr uint32_t variable_non_volatile = 1;
constexpr Guid global_variable_guid{
    0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};

struct RuntimeServices {
  TableHeader header;
  Unused get_time, set_time, get_wakeup_time, set_wakeup_time;
  Status (*set_virtual_address_map)(uint32_t map_size, uint32_t descriptor_size,
                                    uint32_t descriptor_version, MemoryDescriptor* map);
  Unused convert_pointer;
  Status (*get_variable)(const char16_t* name, const Guid* vendor, uint32_t* attributes,
                         uint32_t* size, void* data);
};
FIRMWARE_OFFSET(RuntimeServices, set_virtual_address_map, 0x28);
FIRMWARE_OFFSET(RuntimeServices, get_variable, 0x30);

struct InputKey {
  uint16_t scan_code;
  char16_t character;
};

struct SimpleTextInput {
  Unused reset;
  Status (*read_key_stroke)(SimpleTextInput*, InputKey*);
  Event wait_for_key;
};

struct SimpleTextOutput {
  Unused reset;
  Status (*output_string)(SimpleTextOutput*, const char16_t* text);
};

struct ConfigurationTable {
  Guid vendor_guid;
  void* vendor_table;
};
static_assert(sizeof(void*) != 4 || sizeof(ConfigurationTable) == 20);

constexpr uint64_t system_table_signature = 0x5453595320494249;  // "IBI SYST"

struct SystemTable {
  TableHeader header;
  Unused firmware_vendor;
  uint32_t firmware_revision;
  Handle console_in_handle;
  SimpleTextInput* con_in;
  Handle console_out_handle;
  SimpleTextOutput* con_out;
  Unused standard_error_handle, std_err;
  RuntimeServices* runtime_services;
  BootServices* boot_services;
  uint32_t number_of_table_entries;
  ConfigurationTable* configuration_table;
};
FIRMWARE_OFFSET(SystemTable, con_in, 0x24);
FIRMWARE_OFFSET(SystemTable, configuration_table, 0x44);

constexpr Guid dtb_table_guid{
    0xb1b621d5, 0xf19c, 0x41a5, {0x83, 0x0b, 0xd9, 0x15, 0x2c, 0x69, 0xaa, 0xe0}};

struct PropertiesTable {
  static constexpr Guid guid() {
    return {0x880aaca3, 0x4adc, 0x4a04, {0x90, 0x79, 0xb7, 0x47, 0x34, 0x08, 0x25, 0xe5}};
  }
  static constexpr uint64_t non_executable_pe_data = 1;

  uint32_t version;
  uint32_t length;
  uint64_t memory_protection_attribute;
};
static_assert(offsetof(PropertiesTable, memory_protection_attribute) == 8);

struct RuntimePropertiesTable {
  static constexpr Guid guid() {
    return {0xeb66918a, 0x7eef, 0x402a, {0x84, 0x2e, 0x93, 0x1d, 0x21, 0xc3, 0x8a, 0xe9}};
  }
  static constexpr uint32_t set_virtual_address_map = 0x80;

  uint16_t version;
  uint16_t length;
  uint32_t runtime_services_supported;
};
static_assert(offsetof(RuntimePropertiesTable, runtime_services_supported) == 4);
