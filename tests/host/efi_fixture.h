/*
 * Gives the tests of the EFI stub a common fixture around one fake firmware. A test prepares the
 * firmware, runs boot() or a single stub function, then reads back tables, console, journal and
 * whatever is still held. Table-driven tests call restart() between rows, since injected failures
 * and recorded calls would otherwise carry over.
 */
#pragma once

#include <gmock/gmock.h>

#include "bytes.h"
#include "tests/common/device_tree.h"
#include "tests/common/image.h"
#include "tests/host/firmware.h"

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;

inline void PrintTo(Status status, std::ostream* out) {
  *out << hex(static_cast<uint32_t>(status));
}

class EfiStub : public testing::Test {
 protected:
  static constexpr uint32_t ram = Firmware::ram;

  // For the next row of a table.
  void restart() {
    // Rebuilding in place keeps the member's address. Whatever a row installed is gone, so set-up
    // has to follow restart(), not precede it.
    firmware.~Firmware();
    new (&firmware) Firmware;
  }

  Status boot(std::u16string_view load_options = u"") {
    firmware.set_load_options(load_options);
    return firmware.boot();
  }

  [[nodiscard]] const void* tree() const { return pointer_to(firmware.hand_over.value().tree); }

  // The console's error and warning lines, without the prefix.
  [[nodiscard]] std::string complaints() const {
    std::string text;
    for (const std::u16string& call : firmware.console_calls) {
      // Tested per console call, so a prefix counts only at the start of a call.
      if (call.starts_with(u"ERROR: ") || call.starts_with(u"WARNING: ")) {
        std::remove_copy(call.begin(), call.end(), std::back_inserter(text), '\r');
      }
    }
    return text;
  }

  void expect_nothing_held() {
    EXPECT_THAT(firmware.pages_held, IsEmpty());
    EXPECT_THAT(firmware.loose_pools(), IsEmpty());
    EXPECT_EQ(firmware.things_open, 0U);
  }

  static Bytes bytes_at(uint32_t address, uint32_t size) {
    return {pointer_to(address), pointer_to(address + size)};
  }

  const Guid firmware_tree_guid = guid_of("B1B621D5-F19C-41A5-830B-D9152C69AAE0");
  const Guid framebuffer_guid = guid_of("E03FC20A-85DC-406E-B90E-4AB502371D95");
  const Guid seed_guid = guid_of("1CE1E5BC-7CEB-42F2-81E5-8AADF180F57B");
  Firmware firmware;
};
