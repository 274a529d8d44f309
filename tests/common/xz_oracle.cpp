#include "tests/common/xz_oracle.h"

#include <stdexcept>

#include "bytes.h"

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
  Bytes output(room + 1);
  uint64_t memory_limit = UINT64_MAX;
  size_t read = 0;
  size_t written = 0;
  if (lzma_stream_buffer_decode(&memory_limit, 0, nullptr, input.data(), &read, input.size(),
                                output.data(), &written, room) != LZMA_OK) {
    return std::nullopt;
  }
  output.resize(written);
  return output;
}

void repair_xz_crcs(std::span<uint8_t> stream) {
  const auto repair = [stream](size_t crc, size_t start, size_t size) {
    if (start <= stream.size() && size <= stream.size() - start && crc + 4 <= stream.size()) {
      store_le32(&stream[crc], lzma_crc32(stream.data() + start, size, 0));
    }
  };
  if (stream.size() < 32) {
    return;
  }
  repair(8, 6, 2);
  if (const size_t header_size = stream[12] * 4; header_size != 0) {
    repair(12 + header_size, 12, header_size);
  }
  const size_t footer = stream.size() - 12;
  const size_t index_size = size_t{load_le32(&stream[footer + 4])} * 4;
  repair(footer - 4, footer - 4 - index_size, index_size);
  repair(footer, footer + 4, 6);
}
