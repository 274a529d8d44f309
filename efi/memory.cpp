#include "efi/memory.h"

#include <algorithm>
#include <optional>

#include "bytes.h"
#include "efi/console.h"
#include "freestanding.h"

namespace {

constexpr uint32_t guessed_descriptors = 32;
constexpr uint32_t spare_descriptors = 8;
constexpr uint64_t address_space = uint64_t{1} << 32;

Status get_memory_map(uint32_t& size, MemoryDescriptor* buffer, uint32_t& key, uint32_t& desc_size,
                      uint32_t& version) {
  const Status status = boot_services().get_memory_map(&size, buffer, &key, &desc_size, &version);
  return !failed(status) && desc_size < sizeof(MemoryDescriptor) ? Status::load_error : status;
}

Status allocate_pages(AllocateType type, uint32_t size, uint64_t address, uint32_t& addr_out) {
  const Status status =
      boot_services().allocate_pages(type, MemoryType::loader_data, pages_for(size), &address);
  if (!failed(status)) {
    addr_out = static_cast<uint32_t>(address);
  }
  return status;
}

std::optional<uint64_t> lowest_place(const MemoryDescriptor& region, uint32_t size, uint32_t align,
                                     uint32_t min) {
  if (region.type != MemoryType::conventional || (region.attribute & memory_hot_pluggable) != 0 ||
      region.physical_start >= address_space) {
    return std::nullopt;
  }
  const uint64_t place = align_up(std::max<uint64_t>(region.physical_start, min), align);
  const uint64_t end =
      std::min(region.physical_start + region.number_of_pages * page_size, address_space);
  return place + align_up<uint64_t>(size, page_size) <= end ? std::optional(place) : std::nullopt;
}

}  // namespace

Status fetch_memory_map(const memory_map_request& request) {
  uint32_t& map_size = *request.map_size;
  uint32_t& desc_size = *request.desc_size;
  uint32_t& buff_size = *request.buff_size;

  // The firmware may grow the map while we allocate the buffer for it.
  for (buff_size = guessed_descriptors * sizeof(MemoryDescriptor);;
       buff_size = map_size + spare_descriptors * desc_size) {
    Pool<MemoryDescriptor> buffer;
    if (const Status status = allocate_pool(buffer, buff_size); failed(status)) {
      return status;
    }
    map_size = buff_size;
    desc_size = 0;
    uint32_t key = 0;
    uint32_t version = 0;
    const Status status = get_memory_map(map_size, buffer.get(), key, desc_size, version);
    if (failed(status) && status != Status::buffer_too_small) {
      return status;
    }
    if (!failed(status) && (buff_size - map_size) / desc_size >= spare_descriptors) {
      if (request.key != nullptr) {
        *request.key = key;
      }
      if (request.desc_ver != nullptr) {
        *request.desc_ver = version;
      }
      *request.map = buffer.release();
      return Status::success;
    }
  }
}

Status reread_memory_map(const memory_map_request& request) {
  *request.map_size = *request.buff_size;
  return get_memory_map(*request.map_size, *request.map, *request.key, *request.desc_size,
                        *request.desc_ver);
}

Status allocate_pages_below(uint32_t size, uint32_t& addr_out, uint32_t max) {
  const uint64_t end = align_down(uint64_t{max} + 1, page_size);
  if (end == 0) {
    return Status::out_of_resources;
  }
  return allocate_pages(AllocateType::max_address, size, end - 1, addr_out);
}

Status alloc_lowest_fit(uint32_t size, uint32_t align, uint32_t& addr_out, uint32_t min) {
  MemoryDescriptor* map = nullptr;
  uint32_t map_size = 0;
  uint32_t desc_size = 0;
  uint32_t buff_size = 0;
  const memory_map_request request{&map, &map_size, &desc_size, nullptr, nullptr, &buff_size};
  if (const Status status = fetch_memory_map(request); failed(status)) {
    return status;
  }
  const Pool<MemoryDescriptor> buffer(map);

  for (const MemoryDescriptor& region : request.descriptors()) {
    const auto place = lowest_place(region, size, std::max(align, page_size), min);
    if (place && !failed(allocate_pages(AllocateType::address, size, *place, addr_out))) {
      return Status::success;
    }
  }
  return Status::not_found;
}

void release_pages(uint32_t size, uint32_t addr) {
  if (size != 0) {
    boot_services().free_pages(addr, pages_for(size));
  }
}

Status relocate_image(uint32_t* image_place, uint32_t image_size, uint32_t alloc_size,
                      uint32_t preferred, uint32_t align, uint32_t min) {
  if (image_place == nullptr || image_size == 0 || image_size > alloc_size) {
    return Status::invalid_parameter;
  }
  uint32_t place = 0;
  if (failed(allocate_pages(AllocateType::address, alloc_size, preferred, place))) {
    if (const Status status = alloc_lowest_fit(alloc_size, align, place, min); failed(status)) {
      log_printf(LEVEL_ERROR "ERROR: Failed to allocate usable memory for kernel.\n");
      return status;
    }
  }
  memcpy(pointer_to(place), pointer_to(*image_place), image_size);
  *image_place = place;
  return Status::success;
}

void* find_config_table(Guid guid) {
  for (const ConfigurationTable& entry :
       std::span(firmware_system_table->configuration_table,
                 firmware_system_table->number_of_table_entries)) {
    if (entry.vendor_guid == guid) {
      return entry.vendor_table;
    }
  }
  return nullptr;
}
