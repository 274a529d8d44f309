// The TCG2 protocol and its event logs. Events lie at any alignment, so they are given as offsets.
#pragma once

#include "efi/uefi/base.h"

enum class EventLogFormat : uint32_t { tcg_1_2 = 1, crypto_agile = 2 };

struct Tcg2 {
  static constexpr Guid guid() {
    return {0x607f766c, 0x7455, 0x42be, {0x93, 0x0b, 0xe4, 0xd7, 0x6d, 0xb2, 0x72, 0x0f}};
  }

  Unused get_capability;
  Status (*get_event_log)(Tcg2*, EventLogFormat, uint64_t* location, uint64_t* last_entry,
                          uint8_t* truncated);
};

// Every event of a TCG 1.2 log, and the first of a crypto-agile one.
namespace sha1_event {
constexpr size_t pcr_index = 0;
constexpr size_t type = 4;
constexpr size_t digest = 8;
constexpr size_t data_size = 28;
constexpr size_t data = 32;
}  // namespace sha1_event

// That first event, which lists an ID and a digest size, of 16 bits each, for every algorithm.
namespace spec_id_event {
constexpr uint32_t type_no_action = 3;
constexpr std::array<char, 16> signature{"Spec ID Event03"};
constexpr size_t algorithm_count = 56;
constexpr size_t algorithms = 60;
constexpr size_t algorithm_entry_size = 4;
}  // namespace spec_id_event

// Each digest follows its algorithm's ID; then come the data's size and the data.
namespace agile_event {
constexpr size_t type = 4;
constexpr size_t digest_count = 8;
constexpr size_t digests = 12;
}  // namespace agile_event

// What has been logged since the log was first asked for.
namespace final_events_table {
constexpr Guid guid{0x1e2ed096, 0x30e2, 0x4254, {0xbd, 0x89, 0x86, 0x3b, 0xbe, 0xf8, 0x23, 0x25}};
constexpr size_t event_count = 8;
constexpr size_t events = 16;
}  // namespace final_events_table
