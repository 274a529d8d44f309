#pragma once

#include <array>
#include <cstdint>
#include <span>

extern std::array<uint32_t, 256> crc32_table;

// `crc` is that of the bytes before these.
uint32_t xz_crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// Shifts eight bits out of a running remainder, into which the data has been XORed.
inline uint32_t crc32_step(uint32_t remainder) {
  return crc32_table[remainder & 0xff] ^ remainder >> 8;
}
