// The classes of the 256 Latin-1 characters.
#pragma once

#include <array>
#include <cstdint>

namespace ctype {
constexpr uint8_t upper = 0x01;
constexpr uint8_t lower = 0x02;
constexpr uint8_t digit = 0x04;
constexpr uint8_t control = 0x08;
constexpr uint8_t punctuation = 0x10;
constexpr uint8_t white_space = 0x20;
constexpr uint8_t hex_letter = 0x40;
constexpr uint8_t hard_space = 0x80;
}  // namespace ctype

extern const std::array<uint8_t, 256> ctype_table;

inline bool has_class(char byte, uint8_t classes) {
  return (ctype_table[static_cast<uint8_t>(byte)] & classes) != 0;
}

inline bool is_white_space(char byte) { return has_class(byte, ctype::white_space); }
inline bool is_digit(char byte) { return has_class(byte, ctype::digit); }
inline bool is_hex_digit(char byte) { return has_class(byte, ctype::digit | ctype::hex_letter); }

// For letters only.
constexpr char lower_case(char letter) { return static_cast<char>(letter | ('a' - 'A')); }
