// liblzma, as the maker of streams and as the judge of what they hold.
#pragma once

#include <lzma.h>

#include "tests/common/system.h"

struct XzSettings {
  lzma_vli branch_filter = LZMA_FILTER_ARM;  // 0 for none
  lzma_check check = LZMA_CHECK_CRC32;
  uint32_t dictionary_size = 1 << 20;
  uint32_t lc = 1;
  uint32_t lp = 2;
  uint32_t pb = 2;
  uint64_t block_size = 0;  // not 0: many blocks, whose headers state their sizes
};

Bytes xz_encode(const Bytes& data, const XzSettings& settings = {});

// One block of the given LZMA2 chunks, without a check and with a dictionary of 4 KiB.
Bytes xz_stream_of(const Bytes& chunks, size_t size);

// `data` as one LZMA chunk, but with the given control byte.
Bytes lzma2_chunk(uint8_t control, const Bytes& data);

// Empty if liblzma refuses the stream that `input` begins with, or needs more than `room`.
std::optional<Bytes> xz_decode(std::span<const uint8_t> input, size_t room);

// Makes the CRCs of the stream header, the first block header, the index and the footer right
// again, as far as they can be found.
void repair_xz_crcs(std::span<uint8_t> stream);
