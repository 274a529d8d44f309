#include "efi/placement.h"

#include <algorithm>

#include "bytes.h"
#include "efi/console.h"
#include "efi/memory.h"
#include "image_layout.h"

namespace {

// The first pages above kernel_base are never used, so the firmware may keep them.
constexpr uint32_t slack = 0x3000;
static_assert(slack + TRANSLATION_TABLE_SIZE <= KERNEL_OFFSET);

constexpr uint64_t least_reservation = 0x2000000;

uint32_t choose_kernel_base(uint32_t block) {
  if (block % RAM_BASE_ALIGNMENT <= slack) {
    return align_down(block, RAM_BASE_ALIGNMENT);
  }
  const uint32_t kernel_base = align_up(block, RAM_BASE_ALIGNMENT);
  log_printf(LEVEL_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n", block,
             kernel_base);
  return kernel_base;
}

}  // namespace

Status place_kernel_image(uint32_t& image_addr, uint32_t& reserve_addr, uint32_t& reserve_size) {
  const uint64_t reservation = std::max(
      least_reservation, align_up(KERNEL_OFFSET - slack + kernel_memory_size(), page_size));
  // With this much to spare, a block holds an aligned reservation wherever it starts.
  const uint64_t request = reservation + RAM_BASE_ALIGNMENT;

  uint32_t block = 0;
  const Status status = request > UINT32_MAX
                            ? Status::not_found
                            : alloc_lowest_fit(static_cast<uint32_t>(request), page_size, block, 0);
  if (failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Unable to allocate memory for uncompressed kernel.\n");
    return status;
  }

  const uint32_t kernel_base = choose_kernel_base(block);
  image_addr = kernel_base + KERNEL_OFFSET;
  reserve_addr = kernel_base + slack;
  reserve_size = static_cast<uint32_t>(reservation);

  const uint32_t spare_below = reserve_addr - block;
  release_pages(spare_below, block);
  release_pages(RAM_BASE_ALIGNMENT - spare_below, reserve_addr + reserve_size);

  log_printf(LEVEL_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n", image_addr,
             reserve_addr);
  return Status::success;
}
