// The boot heap: a bump allocator that is reclaimed as a whole when its last block comes back.
#pragma once

#include <cstdint>

extern uintptr_t heap_start;
extern uintptr_t heap_end;
extern uintptr_t heap_next;  // 0 until the first request
extern int32_t heap_live_blocks;

// A 4-byte aligned block, or null. After a block that did not fit, none is granted until the heap
// has been reclaimed.
[[nodiscard]] void* boot_heap_alloc(int32_t size);

void boot_heap_release(void* block);
