// TPM events, for logs with two algorithms.
#pragma once

#include "tests/common/system.h"

inline constexpr auto tpm_table_guid = "B7799CB0-ECA2-4943-9667-1FAE07B747FA";
inline constexpr auto final_events_guid = "1E2ED096-30E2-4254-BD89-863BBEF82325";

// The data starts at byte 32, after a register number of 0, the type, an empty digest and the
// size.
inline Bytes make_sha1_event(uint32_t type, const Bytes& data) {
  return Bytes(4) + little_endian(type) + Bytes(20) + little_endian(data.size()) + data;
}

// Declares 33 bytes for the digest of algorithm 11, as make_agile_event writes, so a reader has to
// take digest sizes from here.
inline Bytes make_spec_id_event() {
  return make_sha1_event(3, bytes_of("Spec ID Event03") + Bytes(9) + little_endian(2) +
                                Bytes{4, 0, 20, 0, 11, 0, 33, 0, 0});
}

// 73 bytes and the data; the data's size is at byte 69.
inline Bytes make_agile_event(uint32_t type, const Bytes& data, uint8_t algorithm = 11) {
  return little_endian(7) + little_endian(type) + little_endian(2) + Bytes{algorithm, 0} +
         Bytes(33, 0x33) + Bytes{4, 0} + Bytes(20, 0x20) + little_endian(data.size()) + data;
}

// The count is given apart from the events, so the two can disagree.
inline Bytes make_final_events(uint64_t count, const Bytes& events) {
  return little_endian(1, 8) + little_endian(count, 8) + events;
}
