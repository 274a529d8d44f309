// The freestanding routines, against the host's own.

#include <cstring>

#include "tests/common/device_tree.h"
#include "tests/processor/processor.h"

namespace {

// The C standard fixes only the sign of a comparison's result, so the values themselves may
// differ.
int sign(int value) { return (value > 0) - (value < 0); }

TEST_F(Processor, MemoryRoutinesHoldAtEveryAlignmentAndOverlap) {
  const Bytes original = random_bytes(64);
  const uint32_t buffer = cpu.store(original);
  for (uint32_t to = 0; to < 9; ++to) {
    for (uint32_t from = 0; from < 9; ++from) {
      for (const uint32_t size : {0, 3, 14}) {
        // The three areas never meet: the moves end by byte 8 + 14 = 22, the copies stay within 24
        // to 46 and the fills within 48 to 63. The copy reads what the move has left, so both
        // sides must work in the same order. Comparing all 64 bytes also finds stray writes.
        Bytes expected = original;
        memmove(&expected[to], &expected[from], size);
        memcpy(&expected[24 + to], &expected[from], size);
        // Only the low byte of the value counts, so 0x1ee has to fill with 0xee.
        memset(&expected[48 + to], 0x1ee, size / 2);
        cpu.write(buffer, original);
        EXPECT_EQ(cpu.call("memmove", {buffer + to, buffer + from, size}), buffer + to);
        EXPECT_EQ(cpu.call("memcpy", {buffer + 24 + to, buffer + from, size}), buffer + 24 + to);
        EXPECT_EQ(cpu.call("memset", {buffer + 48 + to, 0x1ee, size / 2}), buffer + 48 + to);
        ASSERT_EQ(cpu.read(buffer, 64), expected) << to << " from " << from << ", " << size;
      }
    }
  }
}

TEST_F(Processor, StringRoutinesAgreeWithTheHosts) {
  // The arrays are padded with zeros, so comparing four bytes stays in bounds. 0xe9 tells signed
  // from unsigned comparison of characters.
  const std::array<char, 8> texts[] = {{""}, {"a"}, {"ab"}, {"aabab"}, {"aab\xe9"}, {"\xe9"}};
  for (const auto& left : texts) {
    for (const auto& right : texts) {
      const char* a = left.data();
      const char* b = right.data();
      SCOPED_TRACE(std::string(a) + " and " + b);
      const uint32_t x = cpu.store(Bytes(a, a + 8));
      const uint32_t y = cpu.store(Bytes(b, b + 8));
      // An empty `b` gives 0, a search for the terminator. Where the host's char is signed, 0xe9
      // becomes 0xffffffe9, and the routines must use its low byte alone.
      const uint32_t c = b[0];
      // Turns the host's result into the matching address in the processor's copy, and null into
      // 0.
      const auto place = [&](const void* found) {
        return found != nullptr ? x + (static_cast<const char*>(found) - a) : 0;
      };
      EXPECT_EQ(cpu.call("strlen", {x}), strlen(a));
      EXPECT_EQ(cpu.call("strnlen", {x, 2}), strnlen(a, 2));
      EXPECT_EQ(sign(cpu.call("strcmp", {x, y})), sign(strcmp(a, b)));
      EXPECT_EQ(sign(cpu.call("strncmp", {x, y, 3})), sign(strncmp(a, b, 3)));
      EXPECT_EQ(sign(cpu.call("memcmp", {x, y, 4})), sign(memcmp(a, b, 4)));
      EXPECT_EQ(cpu.call("memchr", {x, c, 3}), place(memchr(a, c, 3)));
      EXPECT_EQ(cpu.call("strchr", {x, c}), place(strchr(a, c)));
      EXPECT_EQ(cpu.call("strrchr", {x, c}), place(strrchr(a, c)));
      EXPECT_EQ(cpu.call("strstr", {x, y}), place(strstr(a, b)));
    }
  }
}

TEST_F(Processor, DivisionAgreesWithTheHosts) {
  const uint32_t values[] = {1, 7, 48, 1000003, 0x7fffffff, 0x80000000, 0xfffffff9, 0xffffffff};
  for (const uint32_t a : values) {
    for (const uint32_t b : values) {
      SCOPED_TRACE(hex(a) + " / " + hex(b));
      // In 32 bits, 0x80000000 / -1 would overflow on the host. In 64 bits it is 2147483648, which
      // the cast turns back into 0x80000000.
      const int64_t signed_a = static_cast<int32_t>(a);
      const int64_t signed_b = static_cast<int32_t>(b);
      EXPECT_EQ(cpu.call("__aeabi_uidiv", {a, b}), a / b);
      EXPECT_EQ(cpu.call("__aeabi_uidivmod", {a, b}), a / b);
      EXPECT_EQ(cpu.reg(1), a % b);
      EXPECT_EQ(cpu.call("__aeabi_idiv", {a, b}), static_cast<uint32_t>(signed_a / signed_b));
      EXPECT_EQ(cpu.call("__aeabi_idivmod", {a, b}), static_cast<uint32_t>(signed_a / signed_b));
      EXPECT_EQ(cpu.reg(1), static_cast<uint32_t>(signed_a % signed_b));
    }
  }
}

TEST_F(Processor, SupportCodeHaltsBeforeAnythingIsFixedUp) {
  for (const auto& [routine, message] : {std::pair{"__aeabi_uidiv", "Attempting division by 0!"},
                                         {"__stack_chk_fail", "stack-protector"}}) {
    uint32_t text = 0;
    // Runs on entry to the halt routine, while r0 still points to the message. The next round's
    // watch replaces this one, so the reference to `text` is not used after its scope.
    cpu.watch(cpu.at("boot_halt"), [&] { text = cpu.reg(0); });
    EXPECT_FALSE(cpu.try_call(routine, {1, 0}));
    // Nothing has relocated the image yet, so the message is found only if the code computes its
    // address relative to where it runs.
    EXPECT_EQ(cpu.read(text, strlen(message)), bytes_of(message));
    EXPECT_THAT(cpu.trace, testing::IsEmpty());
  }
}

}  // namespace
