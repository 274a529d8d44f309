#include "efi/numbers.h"

#include <algorithm>
#include <string_view>

#include "efi/characters.h"

namespace {

bool has_hex_prefix(const char* text) { return text[0] == '0' && lower_case(text[1]) == 'x'; }

uint32_t base_from_prefix(const char* text) {
  if (has_hex_prefix(text) && is_hex_digit(text[2])) {
    return 16;
  }
  return text[0] == '0' ? 8 : 10;
}

uint32_t digit_value(char digit) {
  return static_cast<uint32_t>(is_digit(digit) ? digit - '0' : lower_case(digit) - 'a' + 10);
}

}  // namespace

uint64_t parse_number(const char* text, const char** end, uint32_t base) {
  if (base == 0) {
    base = base_from_prefix(text);
  }
  if (base == 16 && has_hex_prefix(text)) {
    text += 2;
  }
  uint64_t value = 0;
  for (; is_hex_digit(*text) && digit_value(*text) < base; ++text) {
    value = value * base + digit_value(*text);
  }
  if (end != nullptr) {
    *end = text;
  }
  return value;
}

int32_t parse_signed_number(const char* text, const char** end, uint32_t base) {
  return static_cast<int32_t>(*text == '-' ? 0 - parse_number(text + 1, end, base)
                                           : parse_number(text, end, base));
}

uint64_t parse_size_suffix(const char* text, const char** end) {
  uint64_t value = parse_number(text, &text, 0);
  const size_t suffix = std::string_view("kmgtpe").find(lower_case(*text));
  if (suffix != std::string_view::npos) {
    value <<= 10 * (suffix + 1);
    ++text;
  }
  if (end != nullptr) {
    *end = text;
  }
  return value;
}

OptionInteger parse_option_integer(const char*& position, int32_t* value) {
  if (position == nullptr || *position == '\0') {
    return OptionInteger::none;
  }
  const char* digits = *position == '-' ? position + 1 : position;
  const int32_t number = parse_signed_number(position, &position, 0);
  if (value != nullptr) {
    *value = number;
  }
  if (position == digits) {
    return OptionInteger::none;
  }
  if (*position == ',') {
    ++position;
    return OptionInteger::before_comma;
  }
  return *position == '-' ? OptionInteger::range_start : OptionInteger::last;
}

const char* parse_option_integer_list(const char* text, int32_t capacity, int32_t* values) {
  const bool only_counts = capacity == 0;
  const int64_t most = only_counts ? INT32_MAX : int64_t{capacity} - 1;
  int32_t count = 0;
  while (count < most) {
    int32_t* slot = only_counts ? values : values + 1 + count;
    const OptionInteger kind = parse_option_integer(text, slot);
    if (kind == OptionInteger::range_start) {
      // The upper bound stays in the text, to be read again as the next value.
      const int64_t length = int64_t{parse_signed_number(++text, nullptr, 0)} - *slot;
      if (length < 0) {
        break;
      }
      const auto taken = static_cast<int32_t>(std::min(length, most - count));
      for (int32_t i = 1; i < taken && !only_counts; ++i) {
        slot[i] = *slot + i;
      }
      count += taken;
      continue;
    }
    count += kind != OptionInteger::none ? 1 : 0;
    if (kind != OptionInteger::before_comma) {
      break;
    }
  }
  values[0] = count;
  return text;
}
