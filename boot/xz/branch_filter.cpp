/*
 * Turns absolute `bl` targets back into relative ones, in place, and computes the CRC32 of the
 * result in the same loop.
 */
#include "boot/xz/branch_filter.h"

#include <memory>

#include "boot/xz/crc32.h"
#include "bytes.h"

namespace {

constexpr uint32_t word_size = 4;
constexpr uint32_t bl_opcode = 0xeb000000;
constexpr uint32_t bl_offset_mask = 0x00ffffff;
constexpr uint32_t pc_lead = 8;

// Where the alignment allows it, the compiler turns the four byte loads into one.
template <size_t alignment>
uint32_t convert_words(std::span<uint8_t> words) {
  uint32_t remainder = UINT32_MAX;
  for (size_t position = 0; position != words.size(); position += word_size) {
    uint8_t* place = std::assume_aligned<alignment>(&words[position]);
    uint32_t word = load_le32(place);
    if ((word & ~bl_offset_mask) == bl_opcode) {
      const auto pc_in_words = static_cast<uint32_t>((position + pc_lead) / word_size);
      // For a `bl` at position 16, pc_in_words is (16 + 8) / 4 = 6, so a stored 0x000100 becomes
      // 0x0000fa. The mask lets backward calls wrap within 24 bits.
      word = bl_opcode | ((word - pc_in_words) & bl_offset_mask);
      store_le32(place, word);
    }
    // The word is little-endian, so four steps consume its bytes in memory order.
    remainder = crc32_step(crc32_step(crc32_step(crc32_step(remainder ^ word))));
  }
  return ~remainder;
}

}  // namespace

uint32_t undo_branch_filter(std::span<uint8_t> block) {
  const auto words = block.first(align_down(block.size(), word_size));
  const uint32_t crc = address_of(words.data()) % word_size == 0 ? convert_words<word_size>(words)
                                                                 : convert_words<1>(words);
  // Up to three bytes after the last whole word are never filtered but still belong to the
  // checksum.
  return xz_crc32(block.subspan(words.size()), crc);
}
