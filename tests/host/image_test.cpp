// The file format, and the tools that make and check it.

#include "tests/common/image.h"

#include "bytes.h"
#include "tests/common/xz_oracle.h"
#include "tests/host/boot_fixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Reads consecutive little-endian words from a byte offset; at() throws if a word would start past
// the end of the file.
std::vector<uint32_t> words_at(const Bytes& file, size_t offset, size_t count) {
  std::vector<uint32_t> words;
  while (words.size() < count) {
    words.push_back(load_le32(&file.at(offset + 4 * words.size())));
  }
  return words;
}

TEST_F(Boot, FileServesABootLoader) {
  const Image image(code_like_bytes(10'001), 0x3aafc);
  const Bytes& file = image.file;
  constexpr uint32_t nop = 0xe1a00000;
  // The ninth word, at 0x20, is an ARM branch. Its target is 0x20 + 8 + 4 * 0x3f6 = 0x1000, just
  // past the header page. The last word, at 0x3c, gives the offset of the PE header that the next
  // test reads.
  EXPECT_THAT(
      words_at(file, 0, 16),
      ElementsAre(0xe2255a4d, 0xe2255a4d, nop, nop, nop, nop, nop, nop, 0xea0003f6, 0x016f2818, 0,
                  file.size(), 0x04030201, 0x45454545, image["size_table"], 0x40));

  // The last four bytes of the payload hold the unpacked size. The size table gives their place in
  // the file and not the size, so a loader has to follow it to get 10'001.
  const uint32_t size_word = image["kernel_payload_end"] - 4;
  EXPECT_THAT(words_at(file, image["size_table"], 7),
              ElementsAre(6, 0x5a534c4b, size_word, 0x3aafc, 0x8000, 0x10000, 0));
  EXPECT_EQ(load_le32(&file[size_word]), 10'001U);

  // The stream ends where the size word begins. Its flags follow six magic bytes, and the first
  // block header starts after the 12 bytes of the stream header.
  const Bytes stream(&file[image["kernel_payload"]], &file[size_word]);
  EXPECT_EQ(xz_decode(stream, image.kernel.size()), image.kernel);
  EXPECT_THAT(Bytes(&stream[6], &stream[8]), ElementsAre(0, 1)) << "a CRC32 check";
  EXPECT_THAT(Bytes(&stream[12], &stream[20]), ElementsAre(2, 1, 7, 0, 0x21, 1, 0x1a, 0))
      << "no sizes, the ARM filter, LZMA2 with 32 MiB";
}

TEST_F(Boot, FileServesUefiFirmware) {
  const Image image(code_like_bytes(10'001));
  const Bytes& file = image.file;
  // The sections are worked out from the symbols: text runs from 0x1000 to the end of the payload,
  // rounded up to a page, and data follows. The size of data in memory reaches 0x11000 bytes past
  // bss_end, so it is larger than the part in the file, file.size() - data.
  const uint32_t data = align_up(image["kernel_payload_end"], 0x1000);
  const uint32_t text_size = data - 0x1000;
  const uint32_t data_size = align_up(image["bss_end"] + 0x1000 + 0x10000 - data, 0x200);

  EXPECT_THAT(words_at(file, 0x40, 6), ElementsAre(0x4550, 0x000201c2, 0, 0, 0, 0x03060090));
  EXPECT_THAT(
      words_at(file, 0x58, 24),
      ElementsAre(0x1402010b, text_size, data_size, 0, image["uefi_stub_entry"], 0x1000, data, 0,
                  0x1000, 0x200, 0, 1, 0, 0, data + data_size, 0x1000, 0, 10, 0, 0, 0, 0, 0, 6));
  // Six empty directory entries of 8 bytes fill 0xb8 to 0xe8, where the section table starts. Its
  // two entries of 40 bytes and two more words end at 0x140, and the rest of the page has to be
  // zero.
  EXPECT_THAT(words_at(file, 0xb8, 12), testing::Each(0));
  EXPECT_THAT(words_at(file, 0xe8, 22),
              ElementsAre(0x7865742e, 't', text_size, 0x1000, text_size, 0x1000, 0, 0, 0,
                          0x60000020, 0x7461642e, 'a', data_size, data, file.size() - data, data, 0,
                          0, 0, 0xc0000040, 0xe320f000, 0xe320f000));
  EXPECT_THAT(Bytes(&file[0x140], &file[0x1000]), testing::Each(0));
  EXPECT_EQ(file.size() % 0x200, 0U);

  // The global offset table opens the data section. The linker may choose the order of its entries
  // but not their number: a new global reached through the table fails here until it is listed.
  EXPECT_THAT(words_at(file, data, (image["got_end"] - data) / 4),
              testing::UnorderedElementsAre(
                  image["kernel_payload"], image["kernel_payload_end"], image["heap_start"],
                  image["heap_end"], image["heap_next"], image["heap_live_blocks"],
                  image["crc32_table"], image["boot_halt"], image["__stack_chk_guard"]));
}

TEST_F(Boot, FileStaysWithin72KiBBesideAnyPayload) {
  const Image image({1});
  // Works out the worst case instead of packing many kernels. What surrounds the payload is the
  // code before it, the 4-byte size word, up to 0xfff bytes of fill to the next page, and the
  // data. None of these terms includes the length of the payload, so a one-byte kernel is enough
  // to measure them.
  const uint32_t longest_fill = 0xfff;
  const uint32_t data_size = image.file.size() - image["data_start"];
  EXPECT_LE(image["kernel_payload"] + 4 + longest_fill + data_size, 72U * 1024);
}

TEST_F(Boot, FileHoldsTheRoutinesThatNothingCalls) {
  const Image image({1});
  for (const char* routine :
       {"relocate_image", "read_rng_bytes", "parse_signed_number", "parse_option_integer",
        "parse_option_integer_list", "parse_size_suffix", "spare_efi_flag_query"}) {
    // Looks in the symbol table, since a linker that discards unreferenced sections would drop
    // these without an error.
    EXPECT_TRUE(image.symbols.contains(routine)) << routine;
  }
}

TEST_F(Boot, PackingDependsOnItsInputAlone) {
  const TemporaryDirectory directory;
  const std::string out = directory.path("new directory/an image");
  // Varies what must not leak into the image: the kernel's modification time, and an XZ_OPT that
  // would split the stream into small blocks. The output path has a space and a directory that
  // does not exist yet, and the second call replaces the file of the first.
  const auto pack = [&](const Bytes& kernel, const std::string& bss_size) {
    const std::string path = directory.write("a kernel", kernel);
    std::filesystem::last_write_time(path, {});
    output_of(Words{"env", "XZ_OPT=--block-size=100"} + pack_command(path, bss_size, out));
    return read_file(out);
  };
  // Either case of the 0x prefix is accepted, so 0X1f is 31. A leading zero does not mean octal:
  // 010 is 10, not 8.
  EXPECT_EQ(pack(code_like_bytes(500, 1), "0X1f"), Image(code_like_bytes(500, 1), 31).file);
  EXPECT_EQ(pack(code_like_bytes(500, 2), "010"), Image(code_like_bytes(500, 2), 10).file);
}

TEST_F(Boot, PackingRefusesBadInputInOneLineAndKeepsTheOldImage) {
  const TemporaryDirectory directory;
  const std::string out = directory.write("image", bytes_of("old"));
  const std::string kernel = directory.write("kernel", Bytes(16));
  // 0xffff7ff0 fits in 32 bits by itself, but with the 16 bytes of kernel and 0x8000 it comes to
  // exactly 2^32. The number after it is 2^64, which would wrap to 0 in a 64-bit parser. The last
  // case names the output as the kernel too.
  const std::array<std::string, 3> cases[] = {
      {"", "0", "no kernel given"},
      {directory.path("absent"), "0", "missing"},
      {directory.path(), "0", "missing"},
      {directory.write("empty", {}), "0", "empty"},
      {kernel, "4K", "not a decimal or 0x number"},
      {kernel, "-1", "not a decimal or 0x number"},
      {kernel, "0x", "not a decimal or 0x number"},
      {kernel, "0xffff7ff0", "does not fit in 32 bits"},
      {kernel, "18446744073709551616", "does not fit in 32 bits"},
      {out, "0", "would overwrite the kernel"},
  };
  for (const auto& [path, bss_size, complaint] : cases) {
    const Outcome outcome = run(pack_command(path, bss_size, out));
    EXPECT_NE(outcome.status, 0) << complaint;
    // MatchesRegex has to match the whole output, so a second line, such as a message from a tool
    // that was run, fails the case. The complaint is itself part of the pattern.
    EXPECT_THAT(outcome.output, testing::MatchesRegex("error: [^\n]*" + complaint + "[^\n]*\n"));
    EXPECT_EQ(read_text(out), "old");
  }
}

TEST_F(Boot, PackingWarnsOfAnElfFileAndPacksItAsItIs) {
  const TemporaryDirectory directory;
  const std::string out = directory.path("image");
  // Drops standard output, so that only warnings are left to compare. The final "sh" becomes $0 of
  // the inner shell; without it the first word of the pack command would be lost from "$@".
  const Words errors_only = {"sh", "-c", "\"$@\" >/dev/null", "sh"};
  const std::string elf = ARM_BUILD_DIRECTORY "/demo_kernel.elf";
  EXPECT_THAT(output_of(errors_only + pack_command(elf, "0", out)),
              testing::MatchesRegex("warning: [^\n]*an ELF file[^\n]*objcopy -O binary[^\n]*\n"));
  EXPECT_EQ(read_file(out), Image(read_file(elf)).file);

  // Agrees with the ELF magic in its first three bytes and holds the whole of it at offset 3, so
  // neither a shorter comparison nor a search through the file would pass.
  const std::string near_miss = directory.write("kernel", bytes_of("\177EL\177ELF"));
  EXPECT_EQ(output_of(errors_only + pack_command(near_miss, "0", out)), "");
}

TEST_F(Boot, PackingTakesALeadingTildeForTheHomeDirectory) {
  const TemporaryDirectory home;
  const TemporaryDirectory checkout;
  // The working directory differs from the home directory, so a tilde that is left unexpanded
  // creates something in the checkout, which the last line finds. The tilde at the end of the
  // kernel's name has to stay as it is.
  const Words in_checkout = {"env", "--chdir=" + checkout.path(), "HOME=" + home.path()};
  const Bytes kernel = code_like_bytes(500);
  home.write("a kernel~", kernel);

  output_of(in_checkout + pack_command("~/a kernel~", "0", "~/new/image"));
  EXPECT_EQ(read_file(home.path("new/image")), Image(kernel).file);
  EXPECT_THAT(run(in_checkout + pack_command("~/a kernel~", "0", "~")).output,
              HasSubstr("is not a plain file"));
  EXPECT_TRUE(std::filesystem::is_empty(checkout.path()));
}

TEST_F(Boot, BuildRefusesAddressesThatNothingFixesUp) {
  const TemporaryDirectory directory;
  const std::string object = directory.path("object");
  // Each source is the least that gives one kind of trouble: a pointer in initialised data, an
  // external variable that -fPIC reaches through the table, and a counter that lands in .bss. The
  // last two are complaints under --early.
  const struct {
    const char* source;
    Words options;
    const char* complaint;
  } cases[] = {
      {"const char* names[] = {\"a\"};", {}, "holds the absolute address"},
      {"extern int x; int f() { return x; }", {"--early"}, "through the global offset table"},
      {"static int x; int f() { return ++x; }", {"--early"}, "has zero-initialised data"},
  };
  for (const auto& [source, options, complaint] : cases) {
    // output_of compiles the source for ARM first, and the checker then runs on the object file
    // alone, so nothing has to be linked.
    output_of({"arm-none-eabi-g++", "-fPIC", "-c", "-o", object,
               directory.write("source.cpp", bytes_of(source))});
    const Outcome outcome =
        run(Words{SOURCE_DIRECTORY "/tools/check-addressing"} + options + Words{object});
    EXPECT_NE(outcome.status, 0) << source;
    EXPECT_THAT(outcome.output, HasSubstr(complaint));
  }
}

}  // namespace
