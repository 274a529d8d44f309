// A bounded printf without floating point. It differs from the usual one in that:
//   - an unknown conversion ends the formatting;
//   - `l` means 32 bits, and %ls and %lc take UTF-16 and write UTF-8, never half a character;
//   - %#x gives 0 a prefix too, and %p is at least eight digits without one;
//   - a null string is "(null)", whole or not at all.
#pragma once

#include <cstdarg>
#include <cstdint>

// Both return the length of the whole output, however little of it fits, and end the text with a
// NUL unless `size` is 0.
int32_t format_into(char* buffer, uint32_t size, const char* format, va_list arguments);
int32_t format_text(char* buffer, uint32_t size, const char* format, ...);

// A width or a precision: digits, or '*' for the next argument; 0 if there is neither.
int32_t read_format_number(const char*& cursor, va_list& arguments);

// Writes value % 10000 into the four bytes before `end` and returns value / 10000.
// Exact below 1,128,869,999.
uint32_t split_four_digits(char* end, uint32_t value);

// Writes a value below 10000 into the four bytes before `end` and returns `end`.
char* emit_four_digits(char* end, uint32_t value);
