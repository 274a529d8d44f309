#include "boot/heap.h"

#include <algorithm>

#include "bytes.h"

uintptr_t heap_start;
uintptr_t heap_end;
uintptr_t heap_next;
int32_t heap_live_blocks;

void* boot_heap_alloc(int32_t size) {
  if (size < 0) {
    return nullptr;
  }
  // In 64 bits, because a heap high in memory must not wrap round to "fits".
  const auto block = align_up<uint64_t>(heap_next != 0 ? heap_next : heap_start, 4);
  heap_next =
      static_cast<uintptr_t>(std::min<uint64_t>(block + static_cast<uint32_t>(size), UINTPTR_MAX));
  if (heap_next >= heap_end) {
    return nullptr;
  }
  ++heap_live_blocks;
  return pointer_to(static_cast<uintptr_t>(block));
}

void boot_heap_release(void* /*block*/) {
  if (--heap_live_blocks == 0) {
    heap_next = heap_start;
  }
}
