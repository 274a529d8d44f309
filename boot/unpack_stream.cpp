/*
 * Unpacks one XZ stream in a single call and turns the decoder's result into 0 or a message for
 * the callback. The decoder lives on the boot heap just for the duration of decode, so the heap's
 * bounds must be set beforehand.
 */
#include "boot/unpack.h"
#include "boot/xz/xz.h"

namespace {

xz_ret decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  // Each checksum needs the table, so it is filled before the decoder runs.
  xz_crc32_init();
  xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
  if (decoder == nullptr) {
    return XZ_MEM_ERROR;
  }
  xz_buf buffers{.in = input.data(),
                 .in_pos = 0,
                 .in_size = input.size(),
                 .out = output.data(),
                 .out_pos = 0,
                 .out_size = output.size()};
  const xz_ret result = xz_dec_run(decoder, &buffers);
  xz_dec_end(decoder);
  return result;
}

const char* failure_message(xz_ret result) {
  switch (result) {
    case XZ_MEM_ERROR:
      return "XZ decompressor ran out of memory";
    case XZ_FORMAT_ERROR:
      return "Input is not in the XZ format (wrong magic bytes)";
    case XZ_OPTIONS_ERROR:
      return "Input was encoded with settings that are not supported by this XZ decoder";
    case XZ_DATA_ERROR:
    // Running out of output room counts as corruption, since the caller states the expected size.
    case XZ_BUF_ERROR:
      return "XZ-compressed data is corrupt";
    default:
      return "Bug in the XZ decompressor";
  }
}

}  // namespace

int unpack_xz_stream(std::span<const uint8_t> input, std::span<uint8_t> output,
                     ErrorCallback on_error) {
  const xz_ret result = decode(input, output);
  if (result == XZ_STREAM_END) {
    return 0;
  }
  on_error(failure_message(result));
  return -1;
}
