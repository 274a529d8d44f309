// The .xz container: a header, blocks, an index that lists the blocks again, and a footer.

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "boot/heap.h"
#include "boot/xz/branch_filter.h"
#include "boot/xz/crc32.h"
#include "boot/xz/lzma2.h"
#include "boot/xz/reader.h"
#include "boot/xz/xz.h"

// The decoder carries an array of 14134 probabilities, so it comes from the boot heap and not from
// the small stack.
struct xz_dec {
  Lzma2Decoder lzma2;
};

namespace {

constexpr std::array<uint8_t, 6> header_magic{0xfd, '7', 'z', 'X', 'Z', 0};
constexpr std::array<uint8_t, 2> footer_magic{'Y', 'Z'};

constexpr uint16_t flags_no_check = 0;
constexpr uint16_t flags_crc32 = 1;
constexpr uint8_t index_indicator = 0;

constexpr uint8_t block_two_filters = 0x01;
constexpr uint8_t block_has_packed_size = 0x40;
constexpr uint8_t block_has_size = 0x80;
constexpr uint8_t block_known_flags = block_two_filters | block_has_packed_size | block_has_size;

constexpr uint8_t filter_arm = 0x07;
constexpr uint8_t filter_lzma2 = 0x21;
constexpr uint8_t largest_dictionary_code = 40;

// Everything is padded to, and some sizes are counted in, four bytes.
constexpr size_t unit = 4;
constexpr size_t crc_size = 4;

// The two sizes are optional in the file. Where present, they must match what decoding measures.
struct BlockHeader {
  std::optional<uint64_t> packed_size;
  std::optional<uint64_t> size;
  bool has_branch_filter = false;
  uint32_t dictionary_size = 0;
};

// Stands for a list of block sizes, so that blocks and index can be compared without storing one.
struct BlockTally {
  uint64_t count = 0;
  uint64_t unpadded_total = 0;
  uint64_t total = 0;
  uint32_t crc = 0;

  void add(uint64_t unpadded_size, uint64_t size) {
    ++count;
    unpadded_total += unpadded_size;
    total += size;
    const std::array record{unpadded_size, size};
    // Chaining the records makes their order and pairing count: sizes 8 and 12 swapped would give
    // the same totals but, in general, another CRC.
    crc = xz_crc32({reinterpret_cast<const uint8_t*>(record.data()), sizeof record}, crc);
  }

  bool operator==(const BlockTally&) const = default;
};

struct Stream {
  Reader input;
  std::span<uint8_t> output;  // what is left of it
  uint16_t flags = 0;
  BlockTally blocks{};
};

// Takes the CRC32 that follows what has been read from `start` on.
bool crc_follows(Reader& input, size_t start) {
  // Computed before le32 moves the position, or the stored CRC would be included in its own
  // checksum.
  const uint32_t crc = xz_crc32(input.since(start));
  return input.le32() == crc && !input.failed();
}

bool padding_follows(Reader& input) {
  // At position 13 this takes three bytes, at 16 none.
  return input.zeros(align_up(input.position(), unit) - input.position());
}

xz_ret read_stream_header(Stream& stream) {
  if (!std::ranges::equal(stream.input.take(header_magic.size()), header_magic)) {
    return XZ_FORMAT_ERROR;
  }
  stream.flags = stream.input.be16();
  // Covers the two flag bytes alone. Checking it before the flags' value tells damage apart from
  // an option that is not supported.
  if (!crc_follows(stream.input, header_magic.size())) {
    return XZ_DATA_ERROR;
  }
  return stream.flags == flags_no_check || stream.flags == flags_crc32 ? XZ_OK : XZ_OPTIONS_ERROR;
}

bool filter_follows(Reader& fields, uint8_t id, uint8_t properties_size) {
  return fields.byte() == id && fields.byte() == properties_size;
}

constexpr uint32_t dictionary_size(uint8_t code) {
  // Code 22 gives 2 << 22, or 8 MiB, and code 23 gives 3 << 22, or 12 MiB. Code 40 would shift to
  // 2 << 31, which does not fit in 32 bits, hence its own case.
  return code == largest_dictionary_code ? UINT32_MAX : (2U | (code & 1U)) << (code / 2 + 11);
}

xz_ret parse_block_fields(Reader fields, BlockHeader& header) {
  const uint8_t flags = fields.byte();
  if ((flags & ~block_known_flags) != 0) {
    return XZ_OPTIONS_ERROR;
  }
  if ((flags & block_has_packed_size) != 0) {
    header.packed_size = fields.varint();
  }
  if ((flags & block_has_size) != 0) {
    header.size = fields.varint();
  }
  header.has_branch_filter = (flags & block_two_filters) != 0;
  const bool known_filters = (!header.has_branch_filter || filter_follows(fields, filter_arm, 0)) &&
                             filter_follows(fields, filter_lzma2, 1);
  const uint8_t dictionary_code = fields.byte();
  // Comes before the option checks, so that a header too short for its fields is reported as
  // corrupt and not as unsupported.
  if (fields.failed()) {
    return XZ_DATA_ERROR;
  }
  if (!known_filters || dictionary_code > largest_dictionary_code || !fields.zeros(fields.left())) {
    return XZ_OPTIONS_ERROR;
  }
  header.dictionary_size = dictionary_size(dictionary_code);
  return XZ_OK;
}

xz_ret read_block_header(Reader& input, BlockHeader& header) {
  const size_t start = input.position();
  // The size byte counts units without the CRC. A 2 means 1 + 7 bytes here and 4 of CRC, 12 in
  // all. A 0 does not get this far, because decode_stream takes it for the start of the index.
  const auto fields = input.take(input.byte() * unit - 1);
  return crc_follows(input, start) ? parse_block_fields(Reader(fields), header) : XZ_DATA_ERROR;
}

xz_ret decode_block(Stream& stream, Lzma2Decoder& lzma2) {
  Reader& input = stream.input;
  const size_t start = input.position();
  BlockHeader header;
  if (const xz_ret result = read_block_header(input, header); result != XZ_OK) {
    return result;
  }

  const size_t data_start = input.position();
  if (const xz_ret result = lzma2.decode(input, stream.output, header.dictionary_size);
      result != XZ_OK) {
    return result;
  }
  const size_t packed_size = input.position() - data_start;
  const auto block = stream.output.first(lzma2.decoded_size());
  // A size that the header leaves out is compared with itself and so passes.
  if (header.packed_size.value_or(packed_size) != packed_size ||
      header.size.value_or(block.size()) != block.size()) {
    return XZ_DATA_ERROR;
  }

  const bool has_crc = stream.flags == flags_crc32;
  // The index counts header, data and CRC but no padding, so this comes before padding_follows. A
  // 12-byte header, 101 bytes of data and a CRC make 117; the three bytes of padding are left out.
  stream.blocks.add(input.position() - start + (has_crc ? crc_size : 0), block.size());
  stream.output = stream.output.subspan(block.size());
  // The filter may be undone only now that the block is complete, because LZMA2 matches copy the
  // filtered bytes. Later blocks are not affected, as each must begin with a new dictionary. It
  // has to run even if the stream carries no CRC.
  const uint32_t crc = header.has_branch_filter ? undo_branch_filter(block) : xz_crc32(block);
  return padding_follows(input) && (!has_crc || input.le32() == crc) ? XZ_OK : XZ_DATA_ERROR;
}

bool index_follows(Reader& input, const BlockTally& blocks) {
  const size_t start = input.position();
  if (input.byte() != index_indicator || input.varint() != blocks.count) {
    return false;
  }
  BlockTally records;
  // The limit is the number of blocks really decoded, which the index has just matched.
  while (records.count < blocks.count) {
    // Read into a variable first, because C++ does not fix the order in which arguments are
    // evaluated.
    const uint64_t unpadded_size = input.varint();
    records.add(unpadded_size, input.varint());
  }
  // The index's CRC covers its padding too, so the padding has to be consumed first.
  return records == blocks && padding_follows(input) && crc_follows(input, start);
}

bool footer_follows(Reader& input, size_t index_size, uint16_t flags) {
  const uint32_t crc = input.le32();
  const size_t start = input.position();
  // The footer's CRC stands before the fields it covers. The size is stored in units less one, so
  // an index of 16 bytes, its own CRC included, appears as 3. The flags must repeat the header's.
  return input.le32() == index_size / unit - 1 && input.be16() == flags &&
         crc == xz_crc32(input.since(start)) &&
         std::ranges::equal(input.take(footer_magic.size()), footer_magic);
}

xz_ret decode_stream(Stream& stream, Lzma2Decoder& lzma2) {
  Reader& input = stream.input;
  xz_ret result = read_stream_header(stream);
  // A block starts with its nonzero header size, so a zero byte can only open the index. A stream
  // without blocks is accepted.
  while (result == XZ_OK && input.peek() != index_indicator) {
    result = decode_block(stream, lzma2);
  }
  if (result != XZ_OK) {
    return result;
  }
  const size_t index_start = input.position();
  // && guarantees that the index has been read before its size is taken from the position.
  return index_follows(input, stream.blocks) &&
                 footer_follows(input, input.position() - index_start, stream.flags)
             ? XZ_STREAM_END
             : XZ_DATA_ERROR;
}

}  // namespace

xz_dec* xz_dec_init(xz_mode /*mode*/, uint32_t /*dictionary_limit*/) {
  void* memory = boot_heap_alloc(sizeof(xz_dec));
  // Default initialisation leaves the members unset; Lzma2Decoder::decode prepares them for each
  // block.
  return memory != nullptr ? new (memory) xz_dec : nullptr;
}

xz_ret xz_dec_run(xz_dec* decoder, xz_buf* buffers) {
  Stream stream{.input = Reader(std::span(buffers->in, buffers->in_size).subspan(buffers->in_pos)),
                .output = std::span(buffers->out, buffers->out_size).subspan(buffers->out_pos)};
  const xz_ret result = decode_stream(stream, decoder->lzma2);
  // After a failure both positions stay as they were, although part of the output may have been
  // written.
  if (result == XZ_STREAM_END) {
    buffers->in_pos += stream.input.position();
    buffers->out_pos = buffers->out_size - stream.output.size();
  }
  return result;
}

// If this was the last live block, the whole boot heap becomes free again.
void xz_dec_end(xz_dec* decoder) { boot_heap_release(decoder); }
