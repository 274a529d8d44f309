// Numbers in memory at any alignment, and addresses as numbers.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr uint16_t load_le16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr uint32_t load_le32(const uint8_t* bytes) {
  // Widened first: a uint16_t promotes to a signed int, where a set bit 15 would be shifted into
  // the sign.
  return load_le16(bytes) | uint32_t{load_le16(bytes + 2)} << 16;
}

constexpr uint64_t load_le64(const uint8_t* bytes) {
  return load_le32(bytes) | uint64_t{load_le32(bytes + 4)} << 32;
}

constexpr uint16_t load_be16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

constexpr uint32_t load_be32(const uint8_t* bytes) {
  return uint32_t{load_be16(bytes)} << 16 | load_be16(bytes + 2);
}

constexpr uint64_t load_be64(const uint8_t* bytes) {
  return uint64_t{load_be32(bytes)} << 32 | load_be32(bytes + 4);
}

constexpr void store_le32(uint8_t* bytes, uint32_t value) {
  for (size_t i = 0; i < sizeof value; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Alignments are powers of two.
template <std::unsigned_integral T>
constexpr T align_down(T value, std::type_identity_t<T> alignment) {
  // For an alignment of 0x1000 the mask clears the low 12 bits, so 0x1234 becomes 0x1000.
  return value & ~(alignment - 1);
}

template <std::unsigned_integral T>
constexpr T align_up(T value, std::type_identity_t<T> alignment) {
  // An aligned value stays as it is, while 0x1001 goes up to 0x2000 for 0x1000. Above the last
  // multiple that T can hold, the result wraps to 0.
  return align_down<T>(value + (alignment - 1), alignment);
}

template <typename T = uint8_t>
T* pointer_to(uintptr_t address) {
  return reinterpret_cast<T*>(address);  // NOLINT(performance-no-int-to-ptr)
}

// Keeps the low 32 bits, which is the whole address on 32-bit ARM but not on a 64-bit host.
inline uint32_t address_of(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
