// What UTF-8 and UTF-16 have to say to each other.
#pragma once

#include <cstdint>
#include <span>

constexpr char32_t replacement_character = 0xfffd;
constexpr char32_t first_paired_character = 0x10000;
constexpr char32_t last_character = 0x10ffff;

constexpr char16_t first_high_surrogate = 0xd800;
constexpr char16_t first_low_surrogate = 0xdc00;
constexpr unsigned surrogate_bits = 10;
constexpr char32_t surrogate_mask = (1 << surrogate_bits) - 1;

constexpr uint8_t utf8_continuation = 0x80;
constexpr unsigned utf8_continuation_bits = 6;
constexpr char32_t utf8_continuation_mask = (1 << utf8_continuation_bits) - 1;

constexpr bool is_high_surrogate(char32_t c) {
  return (c & ~surrogate_mask) == first_high_surrogate;
}
constexpr bool is_low_surrogate(char32_t c) { return (c & ~surrogate_mask) == first_low_surrogate; }
constexpr bool is_surrogate(char32_t c) { return is_high_surrogate(c) || is_low_surrogate(c); }

constexpr uint32_t utf8_length(char32_t c) {
  if (c < 0x80) {
    return 1;
  }
  if (c < 0x800) {
    return 2;
  }
  return c < first_paired_character ? 3 : 4;
}

// Steps over one character; a surrogate without its partner is the replacement character. The unit
// after a high surrogate must be readable.
constexpr char32_t take_utf16(const char16_t*& text) {
  const char32_t unit = *text++;
  if (is_high_surrogate(unit) && is_low_surrogate(*text)) {
    return first_paired_character +
           ((unit & surrogate_mask) << surrogate_bits | (*text++ & surrogate_mask));
  }
  return is_surrogate(unit) ? replacement_character : unit;
}

// The whole units in `size` bytes; none if `text` is null.
constexpr std::span<const char16_t> utf16_units(const char16_t* text, uint32_t size) {
  return {text, text != nullptr ? size / sizeof(char16_t) : 0};
}
