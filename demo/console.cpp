#include <array>
#include <cstdarg>

#include "bytes.h"
#include "demo/demo.h"
#include "efi/format.h"
#include "freestanding.h"

namespace {

constexpr uint32_t sys_write0 = 0x04;
constexpr uint32_t sys_exit = 0x18;
constexpr uint32_t reason_application_exit = 0x20026;
constexpr uint32_t reason_run_time_error = 0x20023;

[[noreturn]] void give_up(const char* why) {
  report("fault", "%s", why);
  power_off(false);
}

}  // namespace

void report(const char* subject, const char* format, ...) {
  // Room for the longest command line.
  std::array<char, 1100> line;
  va_list arguments;
  va_start(arguments, format);
  const auto indent =
      static_cast<uint32_t>(format_text(line.data(), line.size(), "%-14s", subject));
  format_into(&line[indent], line.size() - indent, format, arguments);
  va_end(arguments);
  semihosting_call(sys_write0, address_of(line.data()));
  semihosting_call(sys_write0, address_of("\n"));
}

void power_off(bool success) {
  for (;;) {
    semihosting_call(sys_exit, success ? reason_application_exit : reason_run_time_error);
  }
}

void report_div_by_zero() { give_up("division by zero"); }

void report_stack_smash() { give_up("stack smashed"); }
