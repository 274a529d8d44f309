/*
 * Compares the XZ decoder with liblzma, which both makes the streams and judges them. unpack runs
 * the decoder and gives its output and an error text, empty on success. The tests go from valid
 * streams through hand-made LZMA2 chunks to streams damaged bit by bit, and end with the failures
 * that have texts of their own.
 */
#include "boot/xz/xz.h"

#include "tests/common/image.h"
#include "tests/common/xz_oracle.h"
#include "tests/host/boot_fixture.h"

namespace {

constexpr auto corrupt = "XZ-compressed data is corrupt";
constexpr auto unsupported =
    "Input was encoded with settings that are not supported by this XZ decoder";

TEST_F(Boot, XzDecodesWhatLiblzmaEncodes) {
  const Bytes code = code_like_bytes(400'003);
  // Random bytes do not compress, so the encoder stores them, and the decoder has to change
  // between stored and compressed chunks within one stream.
  const Bytes mixed = random_bytes(70'001) + code + random_bytes(150'000, 2) + code;
  // A chunk unpacks to at most 2 MiB, so 5'000'000 zeros need at least three. Blocks of 50'001
  // bytes are no multiple of 4, so the ARM filter meets ends in the middle of an instruction.
  const struct {
    const char* what;
    Bytes data;
    XzSettings settings;
  } cases[] = {
      {"no block", {}, {}},
      {"less than a word", {1, 2, 0xeb}, {}},
      {"many chunks", code, {}},
      {"stored chunks between them", mixed, {}},
      {"chunks of 2 MiB", Bytes(5'000'000), {}},
      {"dictionary smaller than the data", mixed, {.dictionary_size = 4096}},
      {"no filter, no check", code, {.branch_filter = 0, .check = LZMA_CHECK_NONE}},
      {"most contexts", code, {.lc = 4, .lp = 0, .pb = 4}},
      {"unaligned blocks with sizes", code, {.block_size = 50'001}},
  };
  for (const auto& [what, data, settings] : cases) {
    const Unpacked unpacked = unpack(xz_encode(data, settings), data.size());
    EXPECT_EQ(unpacked.error, "") << what;
    // A plain comparison, as a mismatch would otherwise print up to a megabyte of bytes.
    EXPECT_TRUE(unpacked.output == data) << what;
  }
}

TEST_F(Boot, XzLeavesWhatFollowsTheStreamUnread) {
  const Bytes stream = xz_encode(bytes_of("kernel"));
  const Bytes input = Bytes{9} + stream + little_endian(6);
  Bytes output(16, '.');
  // Both positions start past 0, to show that the decoder counts from them: input ends at 1 plus
  // the stream, before the four bytes that follow, and output at 2 + 6 = 8. The dots around the
  // text show that nothing else was written.
  xz_buf buffers{input.data(), 1, input.size(), output.data(), 2, output.size()};
  xz_crc32_init();
  EXPECT_EQ(xz_dec_run(xz_dec_init(XZ_SINGLE, 0), &buffers), XZ_STREAM_END);
  EXPECT_EQ(buffers.in_pos, 1 + stream.size());
  EXPECT_EQ(buffers.out_pos, 8U);
  EXPECT_EQ(output, bytes_of("..kernel........"));
}

TEST_F(Boot, XzChunkResetsFollowTheirRules) {
  const Bytes data(200, 'a');
  const Bytes stored_first{1, 0, 0, 'x'};
  const Bytes stored{2, 0, 0, 'x'};
  // 0xe0 resets the dictionary, properties and state, 0xc0 the properties and state, and 0xa0 the
  // state alone. Stored chunks start with 1 if they reset the dictionary and with 2 if not.
  const Bytes first = lzma2_chunk(0xe0, data);
  Bytes one_byte_spare = first + Bytes{0};
  // Byte 4 is the low byte of the packed size, which now covers the extra zero. Byte 2, lowered
  // below, is the low byte of the unpacked size less one: 199 becomes 198, so the chunk claims 199
  // bytes while its data still makes 200.
  ++one_byte_spare[4];
  Bytes match_left_over = first;
  --match_left_over[2];
  const struct {
    const char* what;
    Bytes chunks;
    size_t size;
    bool valid;
  } cases[] = {
      {"every reset", first + lzma2_chunk(0xa0, data) + lzma2_chunk(0xc0, data) + first, 800, true},
      {"stored, then properties", stored_first + stored + lzma2_chunk(0xc0, data), 202, true},
      {"stored without a dictionary", stored, 1, false},
      {"LZMA without a dictionary", lzma2_chunk(0xc0, data), 200, false},
      {"old properties, new dictionary", first + stored_first + lzma2_chunk(0xa0, data), 401,
       false},
      {"unknown control byte", stored_first + Bytes{3, 0, 0, 'x'}, 2, false},
      {"packed size too large", one_byte_spare, 200, false},
      {"size too small", match_left_over, 199, false},
  };
  for (const auto& [what, chunks, size, valid] : cases) {
    const Bytes stream = xz_stream_of(chunks, size);
    const std::optional<Bytes> expected = xz_decode(stream, size);
    // Checks the table against liblzma first, so that a wrong entry is not blamed on the decoder.
    ASSERT_EQ(expected.has_value(), valid) << what;
    const Unpacked unpacked = unpack(stream, size);
    EXPECT_EQ(unpacked.error, valid ? "" : corrupt) << what;
    // After a failure there is no expected output, and the decoder's own stands in for it, so the
    // line then passes.
    EXPECT_EQ(unpacked.output, expected.value_or(unpacked.output)) << what;
  }
}

TEST_F(Boot, XzAgreesWithLiblzmaOnEveryFlippedBitAndEveryCut) {
  const Bytes data = code_like_bytes(300);
  for (const XzSettings& settings :
       {XzSettings{}, XzSettings{.check = LZMA_CHECK_NONE, .block_size = 200}}) {
    const Bytes stream = xz_encode(data, settings);
    for (size_t bit = 0; bit < 8 * stream.size(); ++bit) {
      Bytes damaged = stream;
      // Bit 13, for example, is mask 1 << 5 in byte 1.
      damaged[bit / 8] ^= 1 << bit % 8;
      // A flipped bit mostly fails at a CRC. The second round runs after the CRCs are repaired, so
      // the damage reaches the code behind those checks.
      for (const char* crcs : {"as they fell", "repaired"}) {
        const Unpacked unpacked = unpack(damaged, data.size());
        // liblzma knows filters and checks that this decoder turns down, so the two may differ
        // here.
        if (unpacked.error != unsupported) {
          const auto ours = unpacked.error.empty() ? std::optional(unpacked.output) : std::nullopt;
          EXPECT_EQ(ours, xz_decode(damaged, data.size())) << "bit " << bit << ", CRCs " << crcs;
        }
        repair_xz_crcs(damaged);
      }
    }
    for (auto end = stream.begin(); end != stream.end(); ++end) {
      EXPECT_NE(unpack(Bytes(stream.begin(), end), data.size()).error, "");
    }
  }
}

TEST_F(Boot, XzFailuresHaveTheirTexts) {
  const Bytes data = code_like_bytes(1000);
  EXPECT_EQ(unpack(data, 1000).error, "Input is not in the XZ format (wrong magic bytes)");
  EXPECT_EQ(unpack(xz_encode(data, {.check = LZMA_CHECK_CRC64}), 1000).error, unsupported);
  EXPECT_EQ(unpack(xz_encode(data, {.branch_filter = LZMA_FILTER_X86}), 1000).error, unsupported);

  // A byte past the room would be the sanitizer's to report.
  EXPECT_EQ(unpack(xz_encode(data), 999).error, corrupt);
  // Random data is stored, so this tries the limit on output in a stored chunk, and the line above
  // in a compressed one.
  EXPECT_EQ(unpack(xz_encode(random_bytes(1000)), 999).error, corrupt);

  // Leaves the decoder a heap of 16 KiB, too little for its state; the same stream unpacks with
  // the usual heap.
  reset_boot_heap(0x4000);
  EXPECT_EQ(unpack(xz_encode(data), 1000).error, "XZ decompressor ran out of memory");
}

}  // namespace
