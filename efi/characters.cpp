#include "efi/characters.h"

constexpr std::array<uint8_t, 256> ctype_table = [] {
  std::array<uint8_t, 256> table{};
  // A later range overrides an earlier one.
  const auto set = [&table](unsigned first, unsigned last, uint8_t classes) {
    for (unsigned byte = first; byte <= last; ++byte) {
      table[byte] = classes;
    }
  };
  set(0x00, 0x7f, ctype::control);
  set('\t', '\r', ctype::control | ctype::white_space);
  set(' ', ' ', ctype::white_space | ctype::hard_space);
  set('!', '~', ctype::punctuation);
  set('0', '9', ctype::digit);
  set('A', 'F', ctype::upper | ctype::hex_letter);
  set('G', 'Z', ctype::upper);
  set('a', 'f', ctype::lower | ctype::hex_letter);
  set('g', 'z', ctype::lower);
  set(0xa0, 0xa0, ctype::white_space | ctype::hard_space);
  set(0xa1, 0xbf, ctype::punctuation);
  set(0xc0, 0xde, ctype::upper);
  set(0xdf, 0xff, ctype::lower);
  set(0xd7, 0xd7, ctype::punctuation);
  set(0xf7, 0xf7, ctype::punctuation);
  return table;
}();
