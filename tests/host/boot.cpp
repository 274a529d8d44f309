/*
 * Gives the boot code a console and a heap on the host, and runs the unpacker under a check of its
 * contract.
 */
#include "tests/host/boot.h"

#include <stdexcept>

#include "boot/halt.h"
#include "boot/heap.h"
#include "boot/unpack.h"

std::string boot_console_text;

void boot_console_put(char character) {
  boot_console_text += character;
  if (boot_console_text.ends_with("System halted")) {
    throw Halted{};
  }
}

void reset_boot_heap(size_t size) {
  static Bytes memory;
  // The buffer is static because the heap uses it after the return. Filling it with 0xa5 exposes
  // code that expects zeroed memory.
  memory = Bytes(size, 0xa5);
  heap_start = reinterpret_cast<uintptr_t>(memory.data());
  heap_end = heap_start + size;
  heap_next = 0;
  heap_live_blocks = 0;
}

Unpacked unpack(std::span<const uint8_t> input, size_t room) {
  // The callback captures nothing, so the list it appends to has to be static, and is cleared for
  // each run.
  static Words errors;
  errors.clear();
  Bytes output(room);
  const int result =
      unpack_xz_stream(input, output, [](const char* message) { errors.push_back(message); });
  // Success is 0 without a message, failure is -1 with exactly one, and both leave no heap block
  // live.
  if (result != (errors.empty() ? 0 : -1) || errors.size() > 1 || heap_live_blocks != 0) {
    throw std::logic_error("unpack_xz_stream broke its contract");
  }
  return {std::move(output), errors.empty() ? "" : errors[0]};
}
