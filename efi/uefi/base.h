// UEFI's basic types on 32-bit ARM. UINTN is written as uint32_t throughout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Records that hold pointers have their firmware layout on the board only, not in the host's tests.
#define FIRMWARE_OFFSET(record, member, offset) \
  static_assert(sizeof(void*) != 4 || offsetof(record, member) == (offset))

enum class Status : uint32_t {
  success = 0,
  load_error = 0x80000001,
  invalid_parameter = 0x80000002,
  unsupported = 0x80000003,
  buffer_too_small = 0x80000005,
  device_error = 0x80000007,
  out_of_resources = 0x80000009,
  not_found = 0x8000000e,
  timeout = 0x80000012,
};

constexpr bool failed(Status status) { return status != Status::success; }

using Handle = struct OpaqueHandle*;
using Event = struct OpaqueEvent*;

// A slot of a table that the stub never looks at.
using Unused = void*;

// A record gives its GUID by a function: the compiler would reach a static member, as any inline
// variable, through the global offset table.
struct Guid {
  uint32_t first;
  uint16_t second;
  uint16_t third;
  std::array<uint8_t, 8> rest;

  bool operator==(const Guid&) const = default;
};
static_assert(sizeof(Guid) == 16 && alignof(Guid) == 4);

constexpr uint32_t page_size = 0x1000;

enum class MemoryType : uint32_t {
  loader_data = 2,
  runtime_services_data = 6,
  conventional = 7,
  acpi_reclaim = 9,
};

constexpr uint64_t memory_hot_pluggable = uint64_t{1} << 20;
constexpr uint64_t memory_runtime = uint64_t{1} << 63;

// The firmware's own descriptors may be longer than this.
struct MemoryDescriptor {
  MemoryType type;
  uint64_t physical_start;
  uint64_t virtual_start;
  uint64_t number_of_pages;
  uint64_t attribute;
};
static_assert(sizeof(MemoryDescriptor) == 40 && offsetof(MemoryDescriptor, physical_start) == 8);

struct DevicePath {
  uint8_t type;
  uint8_t sub_type;
  uint16_t length;
};
static_assert(sizeof(DevicePath) == 4);

constexpr uint8_t device_path_media = 0x04;
constexpr uint8_t device_path_media_vendor = 0x03;
constexpr uint8_t device_path_end = 0x7f;
constexpr uint8_t device_path_end_entire = 0xff;
