// Where RAM starts, by the boot loader's device tree. Runs before any global data is usable.
#pragma once

#include <cstdint>

// Keeps `candidate` if the tree shows RAM there or is of no use; otherwise gives the lowest start
// of RAM, rounded up to 2 MiB. `tree` may also be a tag list or null.
extern "C" uint32_t dt_choose_ram_base(uint32_t candidate, const void* tree);

// A cell count of the root node, or 1 if it states none.
uint32_t dt_root_cells(const void* tree, const char* name);
