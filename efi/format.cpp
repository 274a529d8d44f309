#include "efi/format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "bytes.h"
#include "efi/unicode.h"
#include "freestanding.h"

namespace {

// Counts every byte and stores those that fit.
class Output {
 public:
  Output(char* buffer, uint32_t size) : buffer_(buffer), size_(size) {}

  void put(char byte) {
    if (position_ < size_) {
      buffer_[position_] = byte;
    }
    ++position_;
  }

  void put(std::string_view bytes) {
    for (const char byte : bytes) {
      put(byte);
    }
  }

  void repeat(char byte, uint32_t count) {
    while (count-- != 0) {
      put(byte);
    }
  }

  void put_utf8(char32_t character) {
    const uint32_t length = utf8_length(character);
    if (length == 1) {
      put(static_cast<char>(character));
    } else if (position_ + length >= size_) {
      // The final NUL would cut it in two, so the text ends before it.
      put('\0');
      position_ += length - 1;
    } else {
      const uint32_t lead = 0xff00U >> length;
      unsigned shift = (length - 1) * utf8_continuation_bits;
      put(static_cast<char>(lead | character >> shift));
      while (shift != 0) {
        shift -= utf8_continuation_bits;
        put(static_cast<char>(utf8_continuation | (character >> shift & utf8_continuation_mask)));
      }
    }
  }

  int32_t finish() {
    if (size_ != 0) {
      buffer_[std::min(position_, size_ - 1)] = '\0';
    }
    return static_cast<int32_t>(position_);
  }

 private:
  char* buffer_;
  uint32_t size_;
  uint32_t position_ = 0;
};

enum class Length { none, h, hh, l, ll };

struct Directive {
  bool left_adjust = false;
  bool zero_fill = false;
  bool plus_sign = false;
  bool space_sign = false;
  bool alternate = false;
  uint32_t width = 0;
  std::optional<uint32_t> precision;
  Length length = Length::none;
  char conversion = '\0';
};

bool skip(const char*& cursor, char wanted) {
  const bool found = *cursor == wanted;
  cursor += found ? 1 : 0;
  return found;
}

void parse_flags(const char*& cursor, Directive& directive) {
  for (;; ++cursor) {
    switch (*cursor) {
      case '-':
        directive.left_adjust = true;
        break;
      case '0':
        directive.zero_fill = true;
        break;
      case '+':
        directive.plus_sign = true;
        break;
      case ' ':
        directive.space_sign = true;
        break;
      case '#':
        directive.alternate = true;
        break;
      default:
        return;
    }
  }
}

Length parse_length(const char*& cursor) {
  if (skip(cursor, 'h')) {
    return skip(cursor, 'h') ? Length::hh : Length::h;
  }
  if (skip(cursor, 'l')) {
    return skip(cursor, 'l') ? Length::ll : Length::l;
  }
  return Length::none;
}

uint64_t magnitude(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Leaves the cursor on the conversion character.
Directive parse_directive(const char*& cursor, va_list& arguments) {
  Directive directive;
  parse_flags(cursor, directive);
  const int32_t width = read_format_number(cursor, arguments);
  directive.width = static_cast<uint32_t>(magnitude(width));
  directive.left_adjust |= width < 0;
  if (skip(cursor, '.')) {
    if (const int32_t precision = read_format_number(cursor, arguments); precision >= 0) {
      directive.precision = static_cast<uint32_t>(precision);
    }
  }
  directive.zero_fill &= !directive.left_adjust && !directive.precision;
  directive.length = parse_length(cursor);
  directive.conversion = *cursor;
  return directive;
}

// Pads to the directive's width round a body of `length` bytes.
template <typename PutBody>
void put_field(Output& output, const Directive& directive, size_t length, PutBody put_body) {
  const auto padding = static_cast<uint32_t>(std::max<size_t>(directive.width, length) - length);
  output.repeat(' ', directive.left_adjust ? 0 : padding);
  put_body();
  output.repeat(' ', directive.left_adjust ? padding : 0);
}

void put_bytes(Output& output, const Directive& directive, std::string_view bytes) {
  put_field(output, directive, bytes.size(), [&] { output.put(bytes); });
}

void put_string(Output& output, const Directive& directive, const char* text) {
  const uint32_t limit = directive.precision.value_or(INT32_MAX);
  if (text == nullptr) {
    text = limit >= sizeof "(null)" - 1 ? "(null)" : "";
  }
  put_bytes(output, directive, {text, strnlen(text, limit)});
}

// Reads no unit that the limit has no room for, so the text need not end in a NUL.
uint32_t measure_utf16(const char16_t* text, uint32_t limit) {
  uint32_t count = 0;
  while (count < limit && *text != 0) {
    const uint32_t most = utf8_length(is_high_surrogate(*text) ? first_paired_character : *text);
    if (most > limit - count) {
      break;
    }
    count += utf8_length(take_utf16(text));
  }
  return count;
}

void put_utf16(Output& output, const Directive& directive, const char16_t* text, uint32_t limit) {
  if (text == nullptr) {
    put_string(output, directive, nullptr);
    return;
  }
  const uint32_t length = measure_utf16(text, limit);
  put_field(output, directive, length, [&] {
    for (uint32_t done = 0; done < length;) {
      const char32_t character = take_utf16(text);
      output.put_utf8(character);
      done += utf8_length(character);
    }
  });
}

void put_character(Output& output, const Directive& directive, int argument) {
  if (directive.length == Length::l) {
    const std::array<char16_t, 2> text{static_cast<char16_t>(argument), 0};
    put_utf16(output, directive, text.data(), INT32_MAX);
  } else {
    const auto byte = static_cast<char>(argument);
    put_bytes(output, directive, {&byte, 1});
  }
}

// Enough for 64 bits in octal. Digits fill it from the end, and the value 0 has none.
using DigitBuffer = std::array<char, 22>;

// There is no 64-bit division. Each 16-bit piece's weight is written in base 10000 instead:
// 2^16 is 6,5536, 2^32 is 42,9496,7296 and 2^48 is 281,4749,7671,0656.
std::string_view decimal_digits(DigitBuffer& buffer, uint64_t value) {
  const auto piece = [value](int i) { return uint32_t{static_cast<uint16_t>(value >> (16 * i))}; };
  const std::array columns{piece(0) + 5536 * piece(1) + 7296 * piece(2) + 656 * piece(3),
                           6 * piece(1) + 9496 * piece(2) + 7671 * piece(3),
                           42 * piece(2) + 4749 * piece(3), 281 * piece(3)};
  char* first = buffer.end();
  uint32_t carry = 0;
  for (const uint32_t column : columns) {
    carry = split_four_digits(first, column + carry);
    first -= 4;
  }
  first = emit_four_digits(first, carry) - 4;
  return {std::find_if(first, buffer.end(), [](char digit) { return digit != '0'; }), buffer.end()};
}

std::string_view binary_digits(DigitBuffer& buffer, uint64_t value, unsigned bits, char case_bit) {
  char* first = buffer.end();
  for (; value != 0; value >>= bits) {
    *--first = static_cast<char>("0123456789ABCDEF"[value & ((1U << bits) - 1)] | case_bit);
  }
  return {first, buffer.end()};
}

std::string_view digits_of(DigitBuffer& buffer, uint64_t value, char conversion) {
  switch (conversion) {
    case 'o':
      return binary_digits(buffer, value, 3, 0);
    case 'X':
      return binary_digits(buffer, value, 4, 0);
    case 'x':
      return binary_digits(buffer, value, 4, 'a' - 'A');
    default:
      return decimal_digits(buffer, value);
  }
}

// `prefix` is the sign, if there is one.
void put_number(Output& output, const Directive& directive, uint64_t value,
                std::string_view prefix = "") {
  DigitBuffer buffer;
  const std::string_view digits = digits_of(buffer, value, directive.conversion);
  size_t places = std::max<size_t>(directive.precision.value_or(1), digits.size());
  if (directive.alternate) {
    if (directive.conversion == 'o' && places == digits.size()) {
      ++places;
    } else if (directive.conversion == 'x' && places != 0) {
      prefix = "0x";
    } else if (directive.conversion == 'X' && places != 0) {
      prefix = "0X";
    }
  }
  if (directive.zero_fill && directive.width > prefix.size() + places) {
    places = directive.width - prefix.size();
  }
  put_field(output, directive, prefix.size() + places, [&] {
    output.put(prefix);
    output.repeat('0', static_cast<uint32_t>(places - digits.size()));
    output.put(digits);
  });
}

void put_signed(Output& output, const Directive& directive, int64_t value) {
  const char* sign = "";
  if (value < 0) {
    sign = "-";
  } else if (directive.plus_sign) {
    sign = "+";
  } else if (directive.space_sign) {
    sign = " ";
  }
  put_number(output, directive, magnitude(value), sign);
}

void put_pointer(Output& output, Directive directive, const void* pointer) {
  directive.conversion = 'x';
  directive.precision = directive.precision.value_or(8);
  put_number(output, directive, address_of(pointer));
}

template <typename Byte, typename Half, typename Word, typename Wide>
Wide take_integer(Length length, va_list& arguments) {
  switch (length) {
    case Length::ll:
      return va_arg(arguments, Wide);
    case Length::h:
      return static_cast<Half>(va_arg(arguments, Word));
    case Length::hh:
      return static_cast<Byte>(va_arg(arguments, Word));
    default:
      return va_arg(arguments, Word);
  }
}

// False for a conversion that does not exist.
bool put_conversion(Output& output, const Directive& directive, va_list& arguments) {
  switch (directive.conversion) {
    case 'd':
    case 'i':
      put_signed(output, directive,
                 take_integer<int8_t, int16_t, int32_t, int64_t>(directive.length, arguments));
      return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      put_number(output, directive,
                 take_integer<uint8_t, uint16_t, uint32_t, uint64_t>(directive.length, arguments));
      return true;
    case 'p':
      put_pointer(output, directive, va_arg(arguments, const void*));
      return true;
    case 'c':
      put_character(output, directive, va_arg(arguments, int));
      return true;
    case 's':
      if (directive.length == Length::l) {
        put_utf16(output, directive, va_arg(arguments, const char16_t*),
                  directive.precision.value_or(INT32_MAX));
      } else {
        put_string(output, directive, va_arg(arguments, const char*));
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t read_format_number(const char*& cursor, va_list& arguments) {
  if (skip(cursor, '*')) {
    return va_arg(arguments, int32_t);
  }
  uint32_t value = 0;
  for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
    value = value * 10 + static_cast<uint32_t>(*cursor - '0');
  }
  return static_cast<int32_t>(value & INT32_MAX);
}

uint32_t split_four_digits(char* end, uint32_t value) {
  constexpr uint64_t two_to_43_over_10000 = 0x346dc5d7;
  const auto quotient = static_cast<uint32_t>(value * two_to_43_over_10000 >> 43);
  emit_four_digits(end, value - 10000 * quotient);
  return quotient;
}

char* emit_four_digits(char* end, uint32_t value) {
  constexpr uint32_t two_to_15_over_10 = 0xccd;
  for (char* digit = end - 1; digit != end - 4; --digit) {
    const uint32_t quotient = value * two_to_15_over_10 >> 15;
    *digit = static_cast<char>('0' + value - 10 * quotient);
    value = quotient;
  }
  end[-4] = static_cast<char>('0' + value);
  return end;
}

int32_t format_into(char* buffer, uint32_t size, const char* format, va_list arguments) {
  Output output(buffer, size);
  // A va_list parameter cannot portably be passed on by reference; a copy can.
  va_list rest;
  va_copy(rest, arguments);
  for (; *format != '\0'; ++format) {
    if (!skip(format, '%') || *format == '%') {
      output.put(*format);
    } else if (!put_conversion(output, parse_directive(format, rest), rest)) {
      break;
    }
  }
  va_end(rest);
  return output.finish();
}

int32_t format_text(char* buffer, uint32_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = format_into(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}
