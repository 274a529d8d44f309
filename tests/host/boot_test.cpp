/*
 * Pins down how the boot heap places, refuses and reclaims blocks, and what text each fatal report
 * leaves on the console. Offsets from the heap's start stand for addresses.
 */
#include <functional>

#include "boot/halt.h"
#include "boot/heap.h"
#include "freestanding.h"
#include "tests/host/boot_fixture.h"

namespace {

constexpr intptr_t refused = -1;

// Where in the heap the block lies.
intptr_t allocate(int32_t size) {
  const void* block = boot_heap_alloc(size);
  return block != nullptr ? reinterpret_cast<uintptr_t>(block) - heap_start : refused;
}

TEST_F(Boot, HeapBumpsInWordsAndIsReclaimedWithItsLastBlock) {
  // An odd start shows that addresses are aligned, not offsets: the first multiple of four is at
  // offset 3. Five bytes end at 8, and the next multiple is at 11.
  ++heap_start;
  EXPECT_EQ(allocate(5), 3);
  EXPECT_EQ(allocate(-1), refused);
  EXPECT_EQ(allocate(0), 11);
  boot_heap_release(nullptr);
  // The empty block took no room, and releasing it changed nothing while the first was live.
  EXPECT_EQ(allocate(4), 11);
  boot_heap_release(nullptr);
  boot_heap_release(nullptr);
  EXPECT_EQ(allocate(4), 3);
}

TEST_F(Boot, HeapRefusesItsLastByteAndThenEverythingUntilReclaimed) {
  reset_boot_heap(64);
  EXPECT_EQ(allocate(8), 0);
  // 8 + 56 = 64 reaches the very end and is refused, and from then on even one byte is. Starting
  // afresh, 63 fit.
  EXPECT_EQ(allocate(56), refused);
  EXPECT_EQ(allocate(1), refused);
  boot_heap_release(nullptr);
  EXPECT_EQ(allocate(63), 0);
}

TEST_F(Boot, EveryFailureEndsInTheHaltWithItsText) {
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { boot_halt(""); }, ""},
      {report_div_by_zero, "Attempting division by 0!"},
      {report_stack_smash, "stack-protector: Kernel stack is corrupted\n"},
      {[] { report_buffer_overflow("strnlen"); }, "detected buffer overflow"},
  };
  for (const auto& [fail, message] : cases) {
    // The console text accumulates, so each case has to start with none.
    boot_console_text.clear();
    EXPECT_THROW(fail(), Halted);
    EXPECT_EQ(boot_console_text, "\n\n" + message + "\n\n -- System halted");
  }
}

}  // namespace
