#include "efi/command_line.h"

#include "efi/characters.h"
#include "efi/console.h"
#include "efi/format.h"
#include "efi/unicode.h"

namespace {

uint32_t measure_command_line(std::span<const char16_t> units) {
  const char16_t* next = units.data();
  const char16_t* const end = next + units.size();
  uint32_t length = 0;
  uint32_t cut_point = 0;
  bool in_quotes = false;

  while (next != end && *next != 0 && *next != '\n' &&
         !(next + 1 == end && is_high_surrogate(*next))) {
    const char32_t character = take_utf16(next);
    if (character == '"') {
      in_quotes = !in_quotes;
    }
    if (!in_quotes && utf8_length(character) == 1 && is_white_space(static_cast<char>(character))) {
      cut_point = length;
    }
    length += utf8_length(character);
    if (length > longest_command_line) {
      log_printf(LEVEL_ERROR "ERROR: Command line is too long: truncated to %d bytes\n", cut_point);
      return cut_point;
    }
  }
  return length;
}

}  // namespace

Pool<char> convert_load_options(const LoadedImage& image, uint32_t& size) {
  const uint32_t length =
      measure_command_line(utf16_units(image.load_options, image.load_options_size));
  Pool<char> cmdline;
  if (!failed(allocate_pool(cmdline, length + 1))) {
    size = length + 1;
    format_text(cmdline.get(), size, "%.*ls", length, image.load_options);
  }
  return cmdline;
}

void load_options_hook(const char16_t*& /*options*/, uint32_t& /*size*/) {}
