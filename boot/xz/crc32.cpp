/*
 * Computes CRC32 a byte at a time, lowest bit first, from a table that xz_crc32_init must have
 * filled.
 */
#include "boot/xz/crc32.h"

#include "boot/xz/xz.h"

std::array<uint32_t, 256> crc32_table;

void xz_crc32_init() {
  constexpr uint32_t polynomial = 0xedb88320;
  for (uint32_t byte = 0; byte < crc32_table.size(); ++byte) {
    uint32_t remainder = byte;
    for (int bit = 0; bit < 8; ++bit) {
      remainder = remainder >> 1 ^ ((remainder & 1) != 0 ? polynomial : 0);
    }
    crc32_table[byte] = remainder;
  }
}

uint32_t xz_crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  // Undoes the final inversion of the previous call, so a checksum can continue across separate
  // pieces.
  uint32_t remainder = ~crc;
  for (const uint8_t byte : bytes) {
    remainder = crc32_step(remainder ^ byte);
  }
  return ~remainder;
}
