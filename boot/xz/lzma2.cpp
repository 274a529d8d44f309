#include "boot/xz/lzma2.h"

#include "freestanding.h"

// The library exports this for LZMA2's sake, but its header does not declare it.
extern "C" void LzmaDec_InitDicAndState(CLzmaDec* decoder, Bool dictionary, Bool state);

namespace {

// A chunk's first byte. From `lzma` upwards, each resets what those before it reset, and more.
namespace chunk {
constexpr uint8_t end = 0x00;
constexpr uint8_t stored_new_dictionary = 0x01;
constexpr uint8_t stored = 0x02;
constexpr uint8_t lzma = 0x80;
constexpr uint8_t lzma_new_state = 0xa0;
constexpr uint8_t lzma_new_properties = 0xc0;
constexpr uint8_t lzma_new_dictionary = 0xe0;
constexpr uint32_t size_high_bits = 0x1f;
}  // namespace chunk

}  // namespace

xz_ret Lzma2Decoder::decode(Reader& input, std::span<uint8_t> output, uint32_t dictionary_size) {
  lzma_ = {};
  lzma_.probs = probabilities_.data();
  lzma_.dic = output.data();
  lzma_.dicBufSize = output.size();
  lzma_.prop.dicSize = dictionary_size;
  has_dictionary_ = false;
  has_properties_ = false;

  for (uint8_t control = input.byte(); control != chunk::end; control = input.byte()) {
    if (const xz_ret result = decode_chunk(input, control); result != XZ_OK) {
      return result;
    }
  }
  return input.failed() ? XZ_DATA_ERROR : XZ_OK;
}

xz_ret Lzma2Decoder::decode_chunk(Reader& input, uint8_t control) {
  if (control == chunk::stored_new_dictionary || control >= chunk::lzma_new_dictionary) {
    LzmaDec_InitDicAndState(&lzma_, True, True);
    has_dictionary_ = true;
    has_properties_ = false;
  }
  if (!has_dictionary_) {
    return XZ_DATA_ERROR;
  }
  if (control >= chunk::lzma) {
    return decode_lzma_chunk(input, control);
  }
  return control <= chunk::stored ? copy_stored_chunk(input) : XZ_DATA_ERROR;
}

xz_ret Lzma2Decoder::copy_stored_chunk(Reader& input) {
  const uint32_t size = input.be16() + 1U;
  const auto bytes = input.take(size);
  if (input.failed()) {
    return XZ_DATA_ERROR;
  }
  if (size > room()) {
    return XZ_BUF_ERROR;
  }
  memcpy(lzma_.dic + lzma_.dicPos, bytes.data(), size);

  // Later matches may refer to these bytes, so the library has to count them as its own.
  if (lzma_.checkDicSize == 0 && size >= lzma_.prop.dicSize - lzma_.processedPos) {
    lzma_.checkDicSize = lzma_.prop.dicSize;
  }
  lzma_.processedPos += size;
  lzma_.dicPos += size;
  return XZ_OK;
}

xz_ret Lzma2Decoder::decode_lzma_chunk(Reader& input, uint8_t control) {
  const uint32_t size = ((control & chunk::size_high_bits) << 16 | input.be16()) + 1;
  const uint32_t packed_size = input.be16() + 1U;
  if (control >= chunk::lzma_new_properties) {
    has_properties_ = set_properties(input.byte());
  }
  const auto packed = input.take(packed_size);
  if (input.failed() || !has_properties_) {
    return XZ_DATA_ERROR;
  }
  if (size > room()) {
    return XZ_BUF_ERROR;
  }

  LzmaDec_InitDicAndState(&lzma_, False, control >= chunk::lzma_new_state ? True : False);
  SizeT used = packed.size();
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  const SRes result = LzmaDec_DecodeToDic(&lzma_, lzma_.dicPos + size, packed.data(), &used,
                                          LZMA_FINISH_ANY, &status);
  // This status means that the output is complete, with no match left over and the coder at rest.
  const bool ended_exactly =
      status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK && used == packed.size();
  return result == SZ_OK && ended_exactly ? XZ_OK : XZ_DATA_ERROR;
}

bool Lzma2Decoder::set_properties(uint8_t properties) {
  std::array<uint8_t, LZMA_PROPS_SIZE> encoded{properties};
  store_le32(&encoded[1], lzma_.prop.dicSize);
  return LzmaProps_Decode(&lzma_.prop, encoded.data(), encoded.size()) == SZ_OK &&
         lzma_.prop.lc + lzma_.prop.lp <= max_literal_context_bits;
}
