// What the raw road's C++ needs round it on the host.
#pragma once

#include "tests/common/system.h"

// Gives the boot heap `size` bytes, as the start-up code leaves it.
void reset_boot_heap(size_t size = 0x10000);

// What has gone to the boot console. Its sink throws Halted instead of letting boot_halt loop.
extern std::string boot_console_text;
struct Halted {};

struct Unpacked {
  Bytes output;
  std::string error;  // empty on success
};

// unpack_xz_stream into exactly `room` bytes.
Unpacked unpack(std::span<const uint8_t> input, size_t room);
