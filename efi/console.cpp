#include "efi/console.h"

#include <bit>
#include <cstdarg>

#include "efi/firmware.h"
#include "efi/format.h"
#include "efi/unicode.h"

int32_t message_level = message_level_default;

namespace {

constexpr char level_marker = 1;
constexpr char continuation_marker = 'c';
constexpr int32_t no_level = -1;

char32_t take_utf8(const char*& text) {
  const auto lead = static_cast<uint8_t>(*text++);
  const auto length = static_cast<uint32_t>(std::countl_one(lead));
  if (length < 2 || length > 4) {
    return lead;
  }
  char32_t character = lead & (0x7fU >> length);
  for (uint32_t i = 0; i < length - 1; ++i) {
    const auto next = static_cast<uint8_t>(text[i]);
    if ((next & ~utf8_continuation_mask) != utf8_continuation) {
      return lead;
    }
    character = character << utf8_continuation_bits | (next & utf8_continuation_mask);
  }
  if (character > last_character || is_surrogate(character) || utf8_length(character) != length) {
    return lead;
  }
  text += length - 1;
  return character;
}

// Steps over the marker, if there is one.
int32_t take_level(const char*& format) {
  if (format[0] != level_marker) {
    return no_level;
  }
  const char digit = format[1];
  const bool is_level = digit >= '0' && digit <= '7';
  if (is_level || digit == continuation_marker) {
    format += 2;
  }
  return is_level ? digit - '0' : no_level;
}

}  // namespace

Status print_utf16(const char16_t* text) {
  SimpleTextOutput* console = firmware_system_table->con_out;
  return console->output_string(console, text);
}

void print_text(const char* text) {
  constexpr size_t full = 126;
  std::array<char16_t, 130> chunk;
  size_t length = 0;
  while (*text != '\0') {
    const char32_t character = take_utf8(text);
    if (character == '\n') {
      chunk[length++] = '\r';
    }
    if (character < first_paired_character) {
      chunk[length++] = static_cast<char16_t>(character);
    } else {
      const char32_t bits = character - first_paired_character;
      chunk[length++] = static_cast<char16_t>(first_high_surrogate + (bits >> surrogate_bits));
      chunk[length++] = static_cast<char16_t>(first_low_surrogate + (bits & surrogate_mask));
    }
    if (length >= full || *text == '\0') {
      chunk[length] = 0;
      print_utf16(chunk.data());
      length = 0;
    }
  }
}

int32_t log_printf(const char* format, ...) {
  const int32_t level = take_level(format);
  if (level >= message_level) {
    return 0;
  }
  if (level != no_level) {
    print_text("EFI stub: ");
  }

  std::array<char, 256> text;
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = format_into(text.data(), text.size(), format, arguments);
  va_end(arguments);

  print_text(text.data());
  if (length >= std::ssize(text)) {
    print_text("[Message truncated]\n");
    return -1;
  }
  return length;
}
