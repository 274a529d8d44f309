// The 32-bit integer division of the ARM run-time ABI.

#include <cstdint>

#include "freestanding.h"

namespace {

struct Division {
  uint32_t quotient;
  uint32_t remainder;

  // The ABI wants the quotient in r0 and the remainder in r1, which is how a 64-bit value returns.
  [[nodiscard]] uint64_t in_registers() const { return uint64_t{remainder} << 32 | quotient; }
};

Division divide(uint32_t dividend, uint32_t divisor) {
  if (divisor == 0) {
    report_div_by_zero();
  }
  Division result{.quotient = 0, .remainder = dividend};
  for (int bit = 31; bit >= 0; --bit) {
    if (result.remainder >> bit >= divisor) {
      result.remainder -= divisor << bit;
      result.quotient |= 1U << bit;
    }
  }
  return result;
}

uint32_t negated_if(bool condition, uint32_t value) { return condition ? 0 - value : value; }

uint32_t magnitude(int32_t value) { return negated_if(value < 0, static_cast<uint32_t>(value)); }

Division divide_signed(int32_t dividend, int32_t divisor) {
  const Division result = divide(magnitude(dividend), magnitude(divisor));
  return {.quotient = negated_if((dividend < 0) != (divisor < 0), result.quotient),
          .remainder = negated_if(dividend < 0, result.remainder)};
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the ABI fixes these names
extern "C" {

uint32_t __aeabi_uidiv(uint32_t dividend, uint32_t divisor) {
  return divide(dividend, divisor).quotient;
}

uint64_t __aeabi_uidivmod(uint32_t dividend, uint32_t divisor) {
  return divide(dividend, divisor).in_registers();
}

int32_t __aeabi_idiv(int32_t dividend, int32_t divisor) {
  return static_cast<int32_t>(divide_signed(dividend, divisor).quotient);
}

uint64_t __aeabi_idivmod(int32_t dividend, int32_t divisor) {
  return divide_signed(dividend, divisor).in_registers();
}
}
// NOLINTEND(bugprone-reserved-identifier)
