#pragma once

#include <cstdint>
#include <span>

// The encoder made the target of every ARM `bl` absolute, so that calls of one routine look alike.
// Makes them relative again and returns the CRC32 of the result: one pass over the kernel, not two.
uint32_t undo_branch_filter(std::span<uint8_t> block);
