#pragma once

#include <LzmaDec.h>

#include <array>
#include <cstdint>
#include <span>

#include "boot/xz/reader.h"
#include "boot/xz/xz.h"

// LZMA2 cuts LZMA into chunks, each stored or compressed, which may reset the coder between them.
class Lzma2Decoder {
 public:
  // Decodes chunks up to the end marker into the start of `output`.
  [[nodiscard]] xz_ret decode(Reader& input, std::span<uint8_t> output, uint32_t dictionary_size);

  [[nodiscard]] size_t decoded_size() const { return lzma_.dicPos; }

 private:
  static constexpr unsigned max_literal_context_bits = 4;
  static constexpr size_t max_probabilities = 1846 + (768 << max_literal_context_bits);

  xz_ret decode_chunk(Reader& input, uint8_t control);
  xz_ret copy_stored_chunk(Reader& input);
  xz_ret decode_lzma_chunk(Reader& input, uint8_t control);
  bool set_properties(uint8_t properties);

  [[nodiscard]] size_t room() const { return lzma_.dicBufSize - lzma_.dicPos; }

  CLzmaDec lzma_;
  bool has_dictionary_;
  bool has_properties_;
  std::array<CLzmaProb, max_probabilities> probabilities_;
};
