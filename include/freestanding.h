// What support/ gives in place of a run-time library, and what it asks of the program in return.
#pragma once

// The toolchain's header declares the string routines; support/string.cpp defines them.
#include <string.h>  // NOLINT(modernize-deprecated-headers): <cstring> need not have strnlen

extern "C" {

// Must come before the first call into libfdt; see support/stack_guard.S.
void bind_stack_guard();

// Ways into the program's failure exit, for support code and libraries.
[[noreturn]] void report_div_by_zero();
[[noreturn]] void report_stack_smash();
[[noreturn]] void report_buffer_overflow(const char* routine);
}
