#pragma once

#include <array>
#include <cstdint>
#include <span>

// Not the decoder's CRC32: a check of the decoder's work should not share its code.
inline uint32_t crc32(std::span<const uint8_t> bytes) {
  std::array<uint32_t, 16> nibbles{};
  for (uint32_t bit = 8, term = 0xedb88320; bit != 0; bit >>= 1, term >>= 1) {
    for (uint32_t nibble = 0; nibble < nibbles.size(); ++nibble) {
      nibbles[nibble] ^= (nibble & bit) != 0 ? term : 0;
    }
  }
  uint32_t crc = UINT32_MAX;
  for (const uint8_t byte : bytes) {
    crc ^= byte;
    crc = crc >> 4 ^ nibbles[crc & 0xf];
    crc = crc >> 4 ^ nibbles[crc & 0xf];
  }
  return ~crc;
}
