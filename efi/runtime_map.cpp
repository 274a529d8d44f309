#include "efi/runtime_map.h"

#include "bytes.h"
#include "efi/device_tree.h"
#include "efi/options.h"
#include "freestanding.h"

uint64_t runtime_virtual_base = 0x20000000;
bool keep_identity_runtime_map = false;

namespace {

// A region keeps its offset within these, so that the kernel can map it with large pages.
constexpr uint64_t granule = 0x10000;
constexpr uint64_t large_granule = 0x200000;

uint64_t take_virtual_range(uint64_t& base, const MemoryDescriptor& region) {
  const uint64_t offset = region.physical_start % granule;
  const uint64_t span = region.number_of_pages * page_size + offset;
  const bool is_large = region.physical_start % large_granule == 0 && span >= large_granule;
  const uint64_t start = align_up(base, is_large ? large_granule : granule);
  base = start + span;
  return start + offset;
}

uint32_t runtime_list_size(const memory_map_request& map) {
  uint32_t size = 0;
  for (const MemoryDescriptor& region : map.descriptors()) {
    size += is_runtime(region) && !no_virtual_map_flag ? *map.desc_size : 0;
  }
  return size;
}

}  // namespace

void build_runtime_map(MemoryDescriptor* map, uint32_t map_size, uint32_t desc_size,
                       MemoryDescriptor* list, uint32_t& count) {
  count = 0;
  uint64_t base = runtime_virtual_base;
  for (MemoryDescriptor& region : MemoryMap(map, map_size, desc_size)) {
    if (!is_runtime(region)) {
      continue;
    }
    region.virtual_start = region.physical_start;
    if (no_virtual_map_flag) {
      continue;
    }
    if (!keep_identity_runtime_map) {
      region.virtual_start = take_virtual_range(base, region);
    }
    memcpy(reinterpret_cast<uint8_t*>(list) + size_t{count} * desc_size, &region, desc_size);
    ++count;
  }
}

Status on_final_memory_map(const memory_map_request& map, const exit_boot_context& context) {
  if (runtime_list_size(map) > context.runtime_map_capacity) {
    return Status::load_error;
  }
  build_runtime_map(*map.map, *map.map_size, *map.desc_size, context.runtime_map,
                    *context.runtime_count);
  return record_memory_map(context.new_fdt, map) ? Status::success : Status::load_error;
}
