/*
 * Builds xz streams, decodes them through liblzma and renews their checksums after damage.
 * xz_encode lets liblzma write the whole container, whereas xz_stream_of puts one together by hand
 * around raw chunks, such as those that lzma2_chunk cuts out of an xz_encode stream. The small
 * helpers at the top supply the field forms which the hand-built container needs.
 */
#include "tests/common/xz_oracle.h"

#include <sys/mman.h>

#include <stdexcept>

#include "bytes.h"

namespace {

Bytes with_crc(const Bytes& bytes) {
  return bytes + little_endian(lzma_crc32(bytes.data(), bytes.size(), 0));
}

// Fills up with zeros to a multiple of four: 18 bytes become 20, and 20 stay 20.
Bytes padded(Bytes bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4);
  return bytes;
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 602 gives 0xda, 0x04.
Bytes varint(uint64_t value) {
  return value < 0x80 ? little_endian(value, 1)
                      : little_endian(value | 0x80, 1) + varint(value >> 7);
}

// A damaged header may ask for a dictionary of 4 GiB, of which little is ever touched.
constexpr size_t size_field = 16;
// Each mapping begins with its own length, because munmap needs it and the free callback gets only
// the pointer. A field of 16 bytes keeps the memory behind it aligned.
const lzma_allocator lazy_allocator{
    .alloc = [](void*, size_t count, size_t each) -> void* {
      const size_t size = size_field + count * each;
      void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      *static_cast<size_t*>(block) = size;
      return static_cast<uint8_t*>(block) + size_field;
    },
    .free =
        [](void*, void* memory) {
          if (memory != nullptr) {
            void* block = static_cast<uint8_t*>(memory) - size_field;
            munmap(block, *static_cast<size_t*>(block));
          }
        },
    .opaque = nullptr};

}  // namespace

Bytes xz_stream_of(const Bytes& chunks, size_t size) {
  // The first 2 states a header of (2 + 1) * 4 = 12 bytes, CRC included. The last zero ends the
  // chunks.
  const Bytes block = with_crc({2, 0, 0x21, 1, 0, 0, 0, 0}) + chunks + Bytes{0};
  // The index wants the block's size before padding: five bytes of chunks count as 12 + 5 + 1 =
  // 18, though 20 are stored.
  const Bytes index = with_crc(padded(Bytes{0, 1} + varint(block.size()) + varint(size)));
  // The footer's CRC precedes what it covers, so the last four bytes are moved to the front below.
  const Bytes footer = with_crc(little_endian(index.size() / 4 - 1) + Bytes{0, 0});
  return Bytes{0xfd, '7', 'z', 'X', 'Z', 0} + with_crc({0, 0}) + padded(block) + index +
         Bytes(footer.end() - 4, footer.end()) + Bytes(footer.begin(), footer.end() - 4) +
         bytes_of("YZ");
}

Bytes lzma2_chunk(uint8_t control, const Bytes& data) {
  const Bytes stream = xz_encode(data, {.branch_filter = 0, .lc = 0, .lp = 0, .pb = 0});
  // Past 12 bytes of stream header and 12 of block header. The data has to be short and
  // compressible enough to become a single LZMA chunk.
  const auto chunk = stream.begin() + 24;
  const size_t packed_size = (chunk[3] << 8 | chunk[4]) + 1;
  // Only control bytes from 0xc0 up are followed by a properties byte; for lower ones the
  // encoder's is left out.
  return Bytes{control} + Bytes(chunk + 1, chunk + (control >= 0xc0 ? 6 : 5)) +
         Bytes(chunk + 6, chunk + 6 + packed_size);
}

Bytes xz_encode(const Bytes& data, const XzSettings& settings) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = settings.dictionary_size;
  options.lc = settings.lc;
  options.lp = settings.lp;
  options.pb = settings.pb;
  const lzma_filter chain[] = {{settings.branch_filter, nullptr},
                               {LZMA_FILTER_LZMA2, &options},
                               {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_mt blocks{};
  blocks.threads = 1;
  blocks.block_size = settings.block_size;
  blocks.filters = settings.branch_filter != 0 ? chain : chain + 1;
  blocks.check = settings.check;

  Bytes output(2 * data.size() + 4096);
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret result = settings.block_size != 0
                        ? lzma_stream_encoder_mt(&stream, &blocks)
                        : lzma_stream_encoder(&stream, blocks.filters, blocks.check);
  stream.next_in = data.data();
  stream.avail_in = data.size();
  stream.next_out = output.data();
  stream.avail_out = output.size();
  // A failed set-up skips the loop, and a full output ends it with an error, so both reach the
  // throw below.
  while (result == LZMA_OK) {
    result = lzma_code(&stream, LZMA_FINISH);
  }
  output.resize(stream.total_out);
  lzma_end(&stream);
  if (result != LZMA_STREAM_END) {
    throw std::runtime_error("liblzma cannot encode this");
  }
  return output;
}

std::optional<Bytes> xz_decode(std::span<const uint8_t> input, size_t room) {
  // The spare byte keeps the buffer non-empty for a room of 0; the decoder is told of `room`
  // alone.
  Bytes output(room + 1);
  uint64_t memory_limit = UINT64_MAX;
  size_t read = 0;
  size_t written = 0;
  if (lzma_stream_buffer_decode(&memory_limit, 0, &lazy_allocator, input.data(), &read,
                                input.size(), output.data(), &written, room) != LZMA_OK) {
    return std::nullopt;
  }
  output.resize(written);
  return output;
}

void repair_xz_crcs(std::span<uint8_t> stream) {
  // Offsets may come from damaged fields. One that wrapped below zero is huge and fails the first
  // comparison, so nothing outside the stream is touched.
  const auto repair = [stream](size_t crc, size_t start, size_t size) {
    if (start <= stream.size() && size <= stream.size() - start && crc + 4 <= stream.size()) {
      store_le32(&stream[crc], lzma_crc32(stream.data() + start, size, 0));
    }
  };
  if (stream.size() < 32) {
    return;
  }
  repair(8, 6, 2);
  // The size byte times four leaves out the CRC: 2 puts it at 12 + 8 = 20. Zero marks an index,
  // hence no block.
  if (const size_t header_size = stream[12] * 4; header_size != 0) {
    repair(12 + header_size, 12, header_size);
  }
  const size_t footer = stream.size() - 12;
  // The stored value is one less than the index's length in words, which here again leaves out
  // exactly the CRC.
  const size_t index_size = size_t{load_le32(&stream[footer + 4])} * 4;
  repair(footer - 4, footer - 4 - index_size, index_size);
  repair(footer, footer + 4, 6);
}
