// Numbers in option values. None takes leading white space, and all wrap instead of saturating.
// `end` may be null; otherwise it receives the first byte that was not taken.
#pragma once

#include <cstdint>

// In base 0 the prefix decides: "0x" is hexadecimal, "0" octal.
uint64_t parse_number(const char* text, const char** end, uint32_t base);
int32_t parse_signed_number(const char* text, const char** end, uint32_t base);

// A number in base 0 and perhaps one of K, M, G, T, P and E, in either case.
uint64_t parse_size_suffix(const char* text, const char** end);

enum class OptionInteger {
  none = 0,
  last = 1,
  before_comma = 2,  // which has been taken too
  range_start = 3,   // the '-' has not been taken
};

// `value` may be null.
OptionInteger parse_option_integer(const char*& position, int32_t* value);

// Reads a list such as "1-3,7" into values[1] to values[capacity - 1], and into values[0] how many
// it stored. With a capacity of 0 it only counts. Returns where it stopped.
const char* parse_option_integer_list(const char* text, int32_t capacity, int32_t* values);
