// The console, the command line and the numbers in it.

#include "efi/characters.h"
#include "efi/command_line.h"
#include "efi/console.h"
#include "efi/numbers.h"
#include "efi/options.h"
#include "efi/video_option.h"
#include "tests/host/efi_fixture.h"

namespace {

using namespace std::string_literals;
using Calls = std::vector<std::u16string>;

TEST_F(EfiStub, TextGoesOutAsUtf16InWholeCharacters) {
  const auto ascii = [](size_t count) { return std::u16string(count, 'a'); };
  // A call goes out once 126 units have gathered, so 300 letters leave as 126, 126 and 48. A
  // character of two units is not torn: after 125 letters the surrogate pair still joins the same
  // call, which is then 127 units long. Bytes that are not valid UTF-8 each come out as the unit
  // of the same value.
  const std::pair<std::string, Calls> cases[] = {
      {"", {}},
      {"é€😀\n", {u"é€😀\r\n"}},
      {std::string(300, 'a'), {ascii(126), ascii(126), ascii(48)}},
      {std::string(125, 'a') + "😀a", {ascii(125) + u"😀", u"a"}},
      {"\xc3(\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xf8\xe2\x82",
       {u"\xc3(\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xf8\xe2\x82"}},
  };
  for (const auto& [text, calls] : cases) {
    firmware.console_calls.clear();
    print_text(text.c_str());
    EXPECT_EQ(firmware.console_calls, calls);
  }
}

// A numbered message shows only if its level is below message_level: 6 passes at 7, while 7 at 7
// and 4 at 4 stay silent. Text without a numbered level shows even at 0 and gets no "EFI stub: ".
// The result leaves out that prefix, so "5\n" gives 2. At most 255 characters fit; 256 give -1 and
// a notice after the first 255.
TEST_F(EfiStub, MessagesFollowTheirLevel) {
  const struct {
    int32_t level;
    const char* format;
    std::string console;
    int32_t result;
  } cases[] = {
      {7, "\0016%d\n", "EFI stub: 5\n", 2},
      {7, "\0017%d", "", 0},
      {10, "\0017", "EFI stub: ", 0},
      {4, "\0014%d", "", 0},
      {0, "%d", "5", 1},
      {0, "\001c%d", "5", 1},
      {0, "\0018", "\0018", 2},
      {0, "\001", "\001", 1},
      {7, "%255d", std::string(254, ' ') + "5", 255},
      {7, "%256d", std::string(255, ' ') + "[Message truncated]\n", -1},
  };
  for (const auto& [level, format, console, result] : cases) {
    firmware.console.clear();
    message_level = level;
    EXPECT_EQ(log_printf(format, 5), result) << format;
    EXPECT_EQ(firmware.console, console);
  }
}

// The text ends at a line feed or a zero and may take 1023 bytes of UTF-8. A longer one is cut at
// the last blank outside quotes: 2 + 1020 + 2 bytes are one too many, so only "a" remains. Without
// such a blank nothing remains, and a no-break space does not count as one. Lone surrogates become
// U+FFFD, but one in last place is dropped.
TEST_F(EfiStub, LoadOptionsBecomeTheCommandLine) {
  const auto wide = [](size_t count) { return std::u16string(count, 'a'); };
  const auto narrow = [](size_t count) { return std::string(count, 'a'); };
  const struct {
    std::u16string options;
    std::string cmdline;
    bool is_cut = false;
    uint32_t unused_bytes = 0;
  } cases[] = {
      {u"", ""},
      {u"a\nb", "a"},
      {u"a\0b"s, "a"},
      {u"é€😀", "é€😀"},
      {{0xdc00, 0xd800, 'a', 0xd800}, "\ufffd\ufffda"},
      {{'a', 0xd800, 0}, "a", false, 3},
      {u"a " + wide(1019) + u"é", "a " + narrow(1019) + "é"},
      {u"a " + wide(1020) + u"é", "a", true},
      {wide(1023) + u"\t", narrow(1023), true},
      {u"a \"b c\" d\"e f" + wide(1100), "a \"b c\"", true},
      {u"a\u00a0" + wide(1100), "", true},
  };
  for (const auto& [options, cmdline, is_cut, unused_bytes] : cases) {
    restart();
    firmware.set_load_options(options);
    // An odd byte count leaves half a unit at the end, which must not change the text.
    ++firmware.image.load_options_size;
    uint32_t size = 0;
    EXPECT_EQ(convert_load_options(firmware.image, size).get(), cmdline);
    // The size includes the closing zero. A high surrogate right before a zero unit still counts 3
    // bytes, though it is not written.
    EXPECT_EQ(size, cmdline.size() + 1 + unused_bytes);
    EXPECT_EQ(complaints(), is_cut ? "ERROR: Command line is too long: truncated to " +
                                         std::to_string(cmdline.size()) + " bytes\n"
                                   : "");
  }
}

// Quotes hide blanks, but are removed only where one opens the argument or the value, so b"c d"
// keeps its own. The last case splits inside a letter: the second UTF-8 byte of à is 0xa0, which
// ctype_table classes as a space.
TEST_F(EfiStub, ArgumentsSplitIntoNameAndValue) {
  const std::array<std::string, 4> cases[] = {
      {"a \t b", "a", "(none)", "b"},
      {"a=b=c", "a", "b=c", ""},
      {"=a=", "=a", "", ""},
      {"a=\"b c\" d", "a", "b c", "d"},
      {"\"a b\" c", "a b", "(none)", "c"},
      {"\"a=b c\"", "a", "b c", ""},
      {"\"a\"=b", "a\"", "b", ""},
      {"a=b\"c d\"", "a", "b\"c d\"", ""},
      {"a=\"", "a", "", ""},
      {"à=b", "\xc3", "(none)", "=b"},
  };
  // Copied, because the splitter takes a writable pointer.
  for (auto [text, name, value, rest] : cases) {
    char* found_name = nullptr;
    char* found_value = nullptr;
    EXPECT_EQ(split_next_argument(text.data(), found_name, found_value), rest);
    EXPECT_EQ(found_name, name);
    // Null stands for an argument without a value, as distinct from the empty value in "=a=".
    EXPECT_EQ(found_value != nullptr ? found_value : "(none)", value);
  }
}

// The last option decides: quiet sets the level to 4, efi=debug to 10. Names must match exactly, a
// value after quiet or noinitrd is ignored, and a bare -- ends the options while --= does not.
TEST_F(EfiStub, OptionsActInTheirOrder) {
  const std::pair<const char*, std::string> cases[] = {
      {nullptr, "7"},
      {" nokaslr quietly efi Quiet", "7"},
      {"quiet=0 noinitrd=0", "4 noinitrd"},
      {"quiet efi=debug", "10"},
      {"efi=debug quiet efi=", "4"},
      {"efi=,nochunk,novamap efi", "7 novamap"},
      {"efi=novamap,disable_early_pci_dma efi=debug", "10 pci"},
      {"efi=novamapx,xdebug,Debug", "7"},
      {"efi=no_disable_early_pci_dma,disable_early_pci_dma", "7"},
      {"noinitrd -- quiet", "7 noinitrd"},
      {"--= quiet", "4"},
      {"video video=auto video=efifb:", "7"},
      {"video=\"efifb:auto\"", "7 video"},
  };
  for (const auto& [cmdline, effects] : cases) {
    restart();
    EXPECT_EQ(apply_command_line_options(cmdline), Status::success);
    EXPECT_EQ(std::to_string(message_level) + (skip_initrd_flag ? " noinitrd" : "") +
                  (no_virtual_map_flag ? " novamap" : "") + (disable_pci_dma_flag ? " pci" : "") +
                  (video_request.kind != video_none ? " video" : ""),
              effects);
    expect_nothing_held();
  }

  // With the flag set by hand the query answers false until an "efi=" has been applied.
  spare_efi_flag = true;
  EXPECT_FALSE(spare_efi_flag_query());
  EXPECT_EQ(apply_command_line_options("efi="), Status::success);
  EXPECT_TRUE(spare_efi_flag_query());
}

// A mode number sits in the place of the width. An invalid item leaves the earlier result alone,
// and auto after a resolution changes only the kind, which gives {3, 1024, 768, -1, 0}. The depth
// keeps eight bits: 280 becomes 24.
TEST_F(EfiStub, LastValidVideoItemWins) {
  const std::pair<const char*, std::array<int64_t, 5>> cases[] = {
      {",,mode=5x,1024x,x768,1x2-,1x2-rgb24,1x2-RGB,autox,listing", {}},
      {"mode=", {1, 0, 0, 0, 0}},
      {"mode=0x10,junk", {1, 16, 0, 0, 0}},
      {"0x010", {2, 0, 10, -1, 0}},
      {"mode=3,1024x768-bgr", {2, 1024, 768, 1, 0}},
      {"1x2-8,3x4-rgb", {2, 3, 4, 0, 0}},
      {"1x2-rgb,3x4-280,5x6-", {2, 3, 4, -1, 24}},
      {"list,1024x768,auto", {3, 1024, 768, -1, 0}},
      {"auto,list,", {4, 0, 0, 0, 0}},
  };
  for (const auto& [items, fields] : cases) {
    video_request = {};
    parse_video_option(items);
    const auto [kind, width, height, format, depth] = video_request;
    EXPECT_EQ((std::array<int64_t, 5>{kind, width, height, format, depth}), fields) << items;
  }
}

TEST_F(EfiStub, CharacterClassesFollowLatin1) {
  for (int c = 0; c < 0x80; ++c) {
    // Hex letters carry bit 6 but digits do not, so F is 0x41 and 5 is 0x04.
    EXPECT_EQ(ctype_table[c], !!isupper(c) | !!islower(c) << 1 | !!isdigit(c) << 2 |
                                  !!iscntrl(c) << 3 | !!ispunct(c) << 4 | !!isspace(c) << 5 |
                                  (isxdigit(c) && isalpha(c)) << 6 | (c == ' ') << 7);
  }
  EXPECT_EQ(Bytes(ctype_table.begin() + 0x80, ctype_table.end()),
            Bytes(32) + Bytes{0xa0} + Bytes(31, 0x10) + Bytes(23, 1) + Bytes{0x10} + Bytes(7, 1) +
                Bytes(24, 2) + Bytes{0x10} + Bytes(8, 2));
}

TEST_F(EfiStub, NumbersEndAtTheFirstByteTheyCannotTake) {
  const char* end = nullptr;
  // Base 0 goes by the prefix. There "0xz" reads as 0 and stops at the x, whereas base 16 skips 0x
  // and stops at the z. Values wrap at 64 bits, so 2^64 + 5 gives 5.
  const std::tuple<const char*, uint32_t, uint64_t, std::string> numbers[] = {
      {"0X1fg", 0, 31, "g"}, {"0xz", 0, 0, "xz"},    {"0178", 0, 15, "8"},
      {"0xz", 16, 0, "z"},   {"12ab", 10, 12, "ab"}, {"-5", 10, 0, "-5"},
      {" 5", 0, 0, " 5"},    {"Fg", 36, 15, "g"},    {"18446744073709551621", 0, 5, ""},
  };
  for (const auto& [text, base, value, rest] : numbers) {
    EXPECT_EQ(parse_number(text, &end, base), value) << text;
    EXPECT_EQ(end, rest);
  }
  // One suffix letter is taken, in either case; 16e is 2^64 and wraps to 0.
  const std::tuple<const char*, uint64_t, std::string> sizes[] = {
      {"4Kb", 4096, "b"}, {"0x1g", 1 << 30, ""}, {"1E", 1ULL << 60, ""},
      {"16e", 0, ""},     {"3X", 3, "X"},        {"3", 3, ""},
  };
  for (const auto& [text, value, rest] : sizes) {
    EXPECT_EQ(parse_size_suffix(text, &end), value) << text;
    EXPECT_EQ(end, rest);
  }
  EXPECT_EQ(parse_signed_number("-0x80000000", nullptr, 0), INT32_MIN);
}

// The capacity includes the slot for the count, so 4 slots hold three values and parsing stops at
// the next. Capacity 0 only counts. A backward range such as 5-3 ends the list and adds nothing to
// the count.
TEST_F(EfiStub, IntegerListsCountWhatTheyStore) {
  const struct {
    const char* text;
    int32_t capacity;
    std::vector<int32_t> values;  // the count first
    std::string rest;
  } cases[] = {
      {"1-3,7,-2--1 x", 9, {6, 1, 2, 3, 7, -2, -1}, " x"},
      {"1,2,3,4,5", 4, {3, 1, 2, 3}, "4,5"},
      {"1,5-9", 4, {3, 1, 5, 6}, "9"},
      {"1,5-3", 4, {1, 1}, "3"},
      {"1,-x", 4, {1, 1}, "x"},
      {"1-1000,7", 0, {1001}, ""},
      {"-2147483648-2147483647", 0, {INT32_MAX}, "2147483647"},
  };
  for (const auto& [text, capacity, expected, rest] : cases) {
    // The count needs a slot even at capacity 0.
    std::vector<int32_t> values(std::max(capacity, 1));
    EXPECT_EQ(parse_option_integer_list(text, capacity, values.data()), rest);
    values.resize(expected.size());
    EXPECT_EQ(values, expected) << text;
  }
}

}  // namespace
