// The firmware's memory map and pages. All that is allocated here is loader data below 4 GiB.
#pragma once

#include "efi/firmware.h"
#include "efi/memory_map.h"

constexpr uint32_t no_address_limit = UINT32_MAX;

// Where a read of the memory map puts its results.
struct memory_map_request {
  MemoryDescriptor** map;
  uint32_t* map_size;
  uint32_t* desc_size;
  uint32_t* desc_ver;  // may be null
  uint32_t* key;       // may be null
  uint32_t* buff_size;

  [[nodiscard]] MemoryMap descriptors() const { return {*map, *map_size, *desc_size}; }
};

// Reads the map into a new pool buffer with room for eight more descriptors; the caller frees it.
[[nodiscard]] Status fetch_memory_map(const memory_map_request& request);

// Reads it again into the same buffer, allocating nothing. No slot of the request may be null.
[[nodiscard]] Status reread_memory_map(const memory_map_request& request);

// The pages' last byte is at or below `max`.
[[nodiscard]] Status allocate_pages_below(uint32_t size, uint32_t& addr_out, uint32_t max);

// The lowest aligned place at or above `min`, in the first region of the map that has one.
[[nodiscard]] Status alloc_lowest_fit(uint32_t size, uint32_t align, uint32_t& addr_out,
                                      uint32_t min);

// Gives back the pages that cover `size` bytes, if any.
void release_pages(uint32_t size, uint32_t addr);

// Copies an image into `alloc_size` bytes of new pages, at `preferred` or else at the lowest fit.
// The old copy stays.
[[nodiscard]] Status relocate_image(uint32_t* image_place, uint32_t image_size, uint32_t alloc_size,
                                    uint32_t preferred, uint32_t align, uint32_t min);

void* find_config_table(Guid guid);

template <typename Table>
Table* find_config_table(const Guid& guid = Table::guid()) {
  return static_cast<Table*>(find_config_table(guid));
}

constexpr uint32_t pages_for(uint32_t size) { return size == 0 ? 0 : (size - 1) / page_size + 1; }

// Owns the pages that cover `size` bytes at `address`; with a size of 0, nothing.
struct Pages {
  uint32_t address = 0;
  uint32_t size = 0;

  Pages() = default;
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  ~Pages() { release_pages(size, address); }

  // For an owner that holds nothing yet.
  [[nodiscard]] Status allocate_below(uint32_t wanted, uint32_t max) {
    const Status status = allocate_pages_below(wanted, address, max);
    size = failed(status) ? 0 : wanted;
    return status;
  }

  uint32_t release() {
    size = 0;
    return address;
  }
};
