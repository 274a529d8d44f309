#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "bytes.h"

// Reads a stream's fields in order. A read that cannot be served gives zeros and marks the reader
// as failed for good, so that a run of fields needs only one test.
class Reader {
 public:
  using Bytes = std::span<const uint8_t>;

  explicit Reader(Bytes bytes) : bytes_(bytes) {}

  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] size_t position() const { return position_; }
  [[nodiscard]] size_t left() const { return bytes_.size() - position_; }

  // What has been read from `start` on.
  [[nodiscard]] Bytes since(size_t start) const { return bytes_.subspan(start, position_ - start); }

  // Empty if there are fewer.
  Bytes take(size_t count) {
    if (count > left()) {
      failed_ = true;
      return {};
    }
    position_ += count;
    return since(position_ - count);
  }

  [[nodiscard]] uint8_t peek() const { return left() != 0 ? bytes_[position_] : 0; }
  uint8_t byte() { return take(1).empty() ? 0 : bytes_[position_ - 1]; }
  uint16_t be16() { return take(2).empty() ? 0 : load_be16(&bytes_[position_ - 2]); }
  uint32_t le32() { return take(4).empty() ? 0 : load_le32(&bytes_[position_ - 4]); }

  // Up to 63 bits, seven to a byte; only the shortest form is valid.
  uint64_t varint() {
    uint64_t value = 0;
    for (unsigned shift = 0; shift < 63; shift += 7) {
      const uint8_t next = byte();
      value |= uint64_t{next & 0x7fU} << shift;
      if (next < 0x80) {
        failed_ |= next == 0 && shift != 0;
        return value;
      }
    }
    failed_ = true;
    return 0;
  }

  // Takes `count` bytes and tells whether all are zero.
  bool zeros(size_t count) {
    return std::ranges::all_of(take(count), [](uint8_t value) { return value == 0; }) && !failed_;
  }

 private:
  Bytes bytes_;
  size_t position_ = 0;
  bool failed_ = false;
};
