// What the stub leaves for the kernel: configuration tables, and properties of /chosen.
#pragma once

#include "efi/uefi/base.h"

// Big-endian, as all of a device tree. Addresses take eight bytes, the rest four.
namespace chosen {
constexpr const char* bootargs = "bootargs";
constexpr const char* initrd_start = "orvex,initrd-start";
constexpr const char* initrd_end = "orvex,initrd-end";
constexpr const char* system_table = "orvex,uefi-system-table";
constexpr const char* mmap_start = "orvex,uefi-mmap-start";
constexpr const char* mmap_size = "orvex,uefi-mmap-size";
constexpr const char* mmap_desc_size = "orvex,uefi-mmap-desc-size";
constexpr const char* mmap_desc_ver = "orvex,uefi-mmap-desc-ver";
}  // namespace chosen

struct cpu_entry_state {
  uint32_t entry_cpsr;
  uint32_t entry_sctlr;  // HSCTLR in HYP mode
  uint32_t exit_cpsr;    // after ExitBootServices
  uint32_t exit_sctlr;
};
static_assert(sizeof(cpu_entry_state) == 16);

extern Guid cpu_state_table_guid;

// All zero: an empty list, for the kernel to extend.
struct memory_reservation_list {
  uint32_t first;
  uint32_t second;
  uint64_t third;
};
static_assert(sizeof(memory_reservation_list) == 16);

constexpr Guid memory_reservation_table_guid{
    0x888eb0c6, 0x8ede, 0x4ff5, {0xa8, 0xf0, 0x9a, 0xee, 0x5c, 0xb9, 0x77, 0xc2}};

struct [[gnu::packed]] framebuffer_info {
  static constexpr uint8_t type_uefi = 0x70;
  static constexpr uint32_t flag_always = 1;
  static constexpr uint32_t flag_has_base_high = 2;

  std::array<uint8_t, 15> zero_at_0x00;
  uint8_t video_type;
  uint16_t zero_at_0x10;
  uint16_t width;
  uint16_t height;
  uint16_t depth;
  uint32_t base_low;
  uint32_t size;
  uint32_t zero_at_0x20;
  uint16_t line_length;
  uint8_t red_size, red_position;
  uint8_t green_size, green_position;
  uint8_t blue_size, blue_position;
  uint8_t reserved_size, reserved_position;
  uint32_t zero_at_0x2e;
  uint16_t fixed_one;
  uint16_t zero_at_0x34;
  uint32_t flags;
  uint32_t base_high;
  uint16_t zero_at_0x3e;
};
static_assert(sizeof(framebuffer_info) == 64 && offsetof(framebuffer_info, width) == 0x12 &&
              offsetof(framebuffer_info, line_length) == 0x24 &&
              offsetof(framebuffer_info, flags) == 0x36);

extern Guid framebuffer_info_table_guid;

// `size` bytes of seed follow.
struct random_seed_table {
  uint32_t size;

  uint8_t* seed() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(random_seed_table) == 4);

constexpr Guid random_seed_table_guid{
    0x1ce1e5bc, 0x7ceb, 0x42f2, {0x81, 0xe5, 0x8a, 0xad, 0xf1, 0x80, 0xf5, 0x7b}};

// `size` bytes of log follow directly on `version`, and three zero bytes on them.
struct tpm_event_log_table {
  uint32_t size;
  uint32_t final_events_size;  // how much of the firmware's final-events table the log holds too
  uint8_t version;

  uint8_t* log() { return reinterpret_cast<uint8_t*>(this) + 9; }
};
static_assert(sizeof(tpm_event_log_table) == 12 && offsetof(tpm_event_log_table, version) == 8);

constexpr Guid tpm_event_log_table_guid{
    0xb7799cb0, 0xeca2, 0x4943, {0x96, 0x67, 0x1f, 0xae, 0x07, 0xb7, 0x47, 0xfa}};
