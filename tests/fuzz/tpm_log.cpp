// A TPM log and its final-events table, against a reading of them that knows where they end.
//
// The firmware gives no such bound, so the stub has to believe a length that points outside the
// log. Inputs on which it would then read there are passed over; all others must give the same
// table, and the sanitizer watches every byte beyond.

#include "efi/tpm_log.h"

#include "bytes.h"
#include "tests/fuzz/fuzzer.h"
#include "tests/host/firmware.h"
#include "tests/host/tpm_events.h"

namespace {

struct OutOfBounds {};

// The input starts with the format and the offsets of the last entry and of the final events.
constexpr size_t prefix_size = 5;

struct Memory {
  Bytes bytes;

  [[nodiscard]] Bytes slice(uint64_t offset, uint64_t size) const {
    if (offset + size > bytes.size()) {
      throw OutOfBounds{};
    }
    return {bytes.begin() + offset, bytes.begin() + offset + size};
  }
  [[nodiscard]] uint64_t half(uint64_t offset) const { return load_le16(slice(offset, 2).data()); }
  [[nodiscard]] uint64_t word(uint64_t offset) const { return load_le32(slice(offset, 4).data()); }
};

uint64_t agile_length(const Memory& log, uint64_t event) {
  const uint64_t count = log.word(event + 8);
  Bytes header = log.slice(0, 48);
  store_le32(&header[28], 16);
  if (header != make_sha1_event(3, bytes_of("Spec ID Event03") + Bytes(1)) ||
      count != log.word(56) || count == 0) {
    return 0;
  }
  uint64_t next = event + 12;
  for (uint64_t digest = 0; digest < count; ++digest) {
    uint64_t entry = 0;
    while (log.half(60 + 4 * entry) != log.half(next)) {
      if (++entry == count) {
        return 0;
      }
    }
    next += 2 + log.half(62 + 4 * entry);
  }
  const uint64_t length = next + 4 + log.word(next) - event;
  return (log.word(next) == 0 && log.word(event + 4) == 0) || length >> 32 != 0 ? 0 : length;
}

// Empty for no table.
Bytes expected_table(const Memory& log, uint32_t address, bool is_agile, int last, uint64_t table) {
  if (last < 0) {
    return {};
  }
  const uint64_t length = is_agile ? agile_length(log, last) : 32 + log.word(last + 28);
  const uint64_t size = last + (length >> 32 != 0 ? 0 : length);
  if (size + 12 > Firmware::largest_pool_block) {
    return {};
  }
  uint64_t end = table + 16;
  for (uint64_t left = is_agile ? load_le64(log.slice(table + 8, 8).data()) : 0; left != 0;
       --left) {
    const uint64_t step = agile_length(log, end);
    if (step == 0 || (address + end + step) >> 32 != 0) {
      break;
    }
    end += step;
  }
  return little_endian(size) + little_endian(end - table - 16) + little_endian(1 + is_agile, 1) +
         log.slice(0, size) + Bytes(3);
}

}  // namespace

std::vector<Bytes> seeds() {
  const Bytes header = make_spec_id_event();
  const Bytes event = make_agile_event(1, bytes_of("data"));
  const Bytes rest = little_endian(header.size(), 2) +
                     little_endian(header.size() + event.size(), 2) + header + event +
                     make_final_events(2, event + event) + Bytes(100);
  return {Bytes{0} + rest, Bytes{1} + rest};
}

void try_input(Bytes input) {
  if (input.size() < prefix_size) {
    return;
  }
  const bool is_agile = input[0] % 2 != 0;
  const int last = static_cast<int16_t>(load_le16(&input[1]));
  const uint32_t final_events = load_le16(&input[3]);
  const Memory log{{input.begin() + prefix_size, input.end()}};

  Firmware firmware;
  const uint32_t address = firmware.place(log.bytes);
  firmware.event_logs[is_agile ? EventLogFormat::crypto_agile : EventLogFormat::tcg_1_2] = {
      address, address + last};
  firmware.install(guid_of(final_events_guid), pointer_to<void>(address + final_events));

  Bytes expected;
  try {
    expected = expected_table(log, address, is_agile, last, final_events);
  } catch (const OutOfBounds&) {
    return;
  }
  install_tpm_event_log();
  check(firmware.table_block(guid_of(tpm_table_guid), MemoryType::acpi_reclaim) == expected,
        "the table is the log up to the end of its last event");
}
