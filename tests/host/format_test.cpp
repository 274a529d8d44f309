/*
 * Checks format_text against fixed strings and, for 64-bit decimals, against std::to_string. The
 * tables go through expect_outputs to formatted, which gives format_text a 64-byte buffer and
 * hands back what it wrote. The last test calls format_text itself, because it needs buffers too
 * small for the text.
 */
#include "efi/format.h"

#include <gmock/gmock.h>

#include <random>

namespace {

using namespace std::string_literals;

template <typename... Arguments>
std::string formatted(const char* format, Arguments... arguments) {
  // The '?' filling makes a missing terminator show. A reported length of 64 or more makes at()
  // throw, and cutting by the length instead of at the first NUL keeps a NUL that %c wrote.
  std::string text(64, '?');
  const int32_t length = format_text(text.data(), text.size(), format, arguments...);
  EXPECT_EQ(text.at(length), '\0') << format;
  return text.substr(0, length);
}

template <typename Argument>
struct Case {
  const char* format;
  Argument argument;
  std::string output;
};

// Callers name the type, as it decides what is passed through the variable arguments: 8 bytes for
// %lld, 4 for %d.
template <typename Argument>
void expect_outputs(std::initializer_list<Case<Argument>> cases) {
  for (const auto& [format, argument, output] : cases) {
    EXPECT_EQ(formatted(format, argument), output) << format;
  }
}

TEST(Formatter, Numbers) {
  // Length modifiers cut the value before it is printed: 0x18000 leaves 0x8000 for %hd, which is
  // -32768, and 256 leaves 0 for %hhu, which a precision of 0 then prints as nothing.
  expect_outputs<int32_t>({
      {"%5d", 42, "   42"},
      {"%-5x", 255, "ff   "},
      {"%#o", 8, "010"},
      {"%#o", 0, "0"},
      {"%#.0o", 0, "0"},
      {"%#x", 0, "0x0"},
      {"%#X", 255, "0XFF"},
      {"%#.0x", 0, ""},
      {"%.d", 0, ""},
      {"%+.0d", 0, "+"},
      {"% .0d", 0, " "},
      {"%05d", -42, "-0042"},
      {"%-05d", -42, "-42  "},
      {"% +05d", 42, "+0042"},
      {"%05.2d", 7, "   07"},
      {"%#08x", 31, "0x00001f"},
      {"%#-8x", 31, "0x1f    "},
      {"%#08o", 8, "00000010"},
      {"%8.5x", 0xab, "   000ab"},
      {"%+#u", 5, "5"},
      {"%hd", 0x18000, "-32768"},
      {"%hu", 0x18000, "32768"},
      {"%hhd", 200, "-56"},
      {"%hhx", 0x1234, "34"},
      {"%ld", -5, "-5"},
      {"%lu", -1, "4294967295"},
      {"%.0hhu", 256, ""},
      {"%i", INT32_MIN, "-2147483648"},
  });
  expect_outputs<int64_t>({{"%lld", INT64_MIN, "-9223372036854775808"},
                           {"%llu", -1, "18446744073709551615"},
                           {"%llo", -1, "1777777777777777777777"},
                           {"%llX", 0x0123456789abcdef, "123456789ABCDEF"}});
  expect_outputs<uintptr_t>({{"%p", 0, "00000000"},
                             {"%#p", 0xab, "0x000000ab"},
                             {"%.3p", 0x12345, "12345"},
                             {"%016p", 0xfe, "00000000000000fe"}});
  // A negative width from an argument means left-aligned, which also cancels the zero flag; a
  // negative precision counts as none given.
  EXPECT_EQ(formatted("%*d|%0*d|%.*d|%.*d", 3, 1, -3, 2, -3, 3, 3, 4), "  1|2  |3|004");
}

TEST(Formatter, DecimalsAreExactAtEveryMagnitude) {
  std::mt19937_64 random;
  for (int i = 0; i < 20'000; ++i) {
    // The shift runs through 0 to 63, as % binds tighter than >>, so short numbers turn up as
    // often as long ones. The generator has its default seed, so each run tests the same values.
    const uint64_t value = random() >> i % 64;
    ASSERT_EQ(formatted("%llu", value), std::to_string(value));
  }
}

TEST(Formatter, Texts) {
  // %c keeps the low byte, so 0x142 prints B. An unknown or unfinished conversion ends the output
  // there.
  expect_outputs<int>({{"%05c", 0x142, "    B"},
                       {"a%cb", 0, "a\0b"s},
                       {"%lc", 0xd800, "\ufffd"},
                       {"%lc", 0, ""},
                       {"%5.1lc", 0xe9, "   é"},
                       {"100%% %5%d", 1, "100% "},
                       {"a%qb", 1, "a"},
                       {"a%", 1, "a"}});
  expect_outputs<const char*>({{"%-5.3lls|", "hello", "hel  |"},
                               {"%8s", nullptr, "  (null)"},
                               {"%.6ls", nullptr, "(null)"},
                               {"%.5s", nullptr, ""}});
  const char16_t* const good = u"Aé€😀B";
  const char16_t bad[] = {0xd800, 'A', 0xdc00, 'B', 0xd83d, 0};
  // Width and precision count UTF-8 bytes, and no character is split: the good text takes 1 + 2 +
  // 3 + 4 + 1 = 11 bytes, so a precision of 9 stops after the first 6. A lone surrogate becomes
  // U+FFFD, which takes 3.
  expect_outputs<const char16_t*>({{"%12ls", good, " Aé€😀B"},
                                   {"%.2ls", good, "A"},
                                   {"%.9ls", good, "Aé€"},
                                   {"%.10ls", good, "Aé€😀"},
                                   {"%ls", bad, "\ufffdA\ufffdB\ufffd"},
                                   {"%.3ls", bad, ""},
                                   {"%.4ls", bad, "\ufffdA"}});
}

TEST(Formatter, ShortBufferCutsBetweenCharactersAndKeepsTheCount) {
  const char* const texts[] = {"", "", "", "€", "€", "€", "€€", "€€A", "€€A1", "€€A12"};
  EXPECT_EQ(format_text(nullptr, 0, "%ls%d", u"€€A", 12), 9);
  // One byte of the buffer goes to the terminator: size 7 leaves 6, enough for both euro signs,
  // while size 6 leaves 5 and holds one. The result stays 3 + 3 + 1 + 2 = 9 throughout.
  for (uint32_t size = 1; size <= std::size(texts); ++size) {
    std::vector<char> buffer(size, '?');
    EXPECT_EQ(format_text(buffer.data(), size, "%ls%d", u"€€A", 12), 9);
    EXPECT_STREQ(buffer.data(), texts[size - 1]) << size;
  }
}

}  // namespace
