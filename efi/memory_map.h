#pragma once

#include "efi/uefi/base.h"

// A memory map's descriptors, which lie as far apart as the firmware says.
class MemoryMap {
 public:
  struct Iterator {
    uint8_t* position;
    uint32_t step;

    MemoryDescriptor& operator*() const { return *reinterpret_cast<MemoryDescriptor*>(position); }
    void operator++() { position += step; }
    bool operator==(const Iterator&) const = default;
  };

  MemoryMap(MemoryDescriptor* first, uint32_t size, uint32_t descriptor_size)
      : first_(reinterpret_cast<uint8_t*>(first)),
        size_(size - size % descriptor_size),
        step_(descriptor_size) {}

  [[nodiscard]] Iterator begin() const { return {first_, step_}; }
  [[nodiscard]] Iterator end() const { return {first_ + size_, step_}; }

 private:
  uint8_t* first_;
  uint32_t size_;
  uint32_t step_;
};

constexpr bool is_runtime(const MemoryDescriptor& region) {
  return (region.attribute & memory_runtime) != 0;
}
