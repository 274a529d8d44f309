// A single-call .xz decoder: LZMA2, alone or behind the ARM branch filter, with a CRC32 or no
// check. The output doubles as the dictionary, and the state comes from the boot heap.
#pragma once

#include <cstddef>
#include <cstdint>

enum xz_mode { XZ_SINGLE };

enum xz_ret {
  XZ_OK,  // so far so good; never the result of a whole run
  XZ_STREAM_END,
  XZ_UNSUPPORTED_CHECK,
  XZ_MEM_ERROR,
  XZ_MEMLIMIT_ERROR,
  XZ_FORMAT_ERROR,   // not .xz
  XZ_OPTIONS_ERROR,  // .xz, but with a check, a filter or a flag that this decoder lacks
  XZ_DATA_ERROR,     // damaged or cut short
  XZ_BUF_ERROR,      // needs more output than there is room for
};

struct xz_buf {
  const uint8_t* in;
  size_t in_pos;
  size_t in_size;
  uint8_t* out;
  size_t out_pos;
  size_t out_size;
};

struct xz_dec;

// Must come before xz_dec_run.
void xz_crc32_init();

// Null if the heap has no room.
[[nodiscard]] xz_dec* xz_dec_init(xz_mode mode, uint32_t dictionary_limit);

// Decodes one whole stream and leaves what follows it unread. The positions advance only with
// XZ_STREAM_END.
[[nodiscard]] xz_ret xz_dec_run(xz_dec* decoder, xz_buf* buffers);

void xz_dec_end(xz_dec* decoder);
