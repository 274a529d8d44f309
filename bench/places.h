// The board's memory while the decoders are timed.
#pragma once

#include <cstdint>

constexpr uint32_t bench_stream = 0x01000000;
constexpr uint32_t bench_heap = 0x04000000;
constexpr uint32_t liblzma_output = 0x08000000;
constexpr uint32_t own_output = 0x0c000000;
constexpr uint32_t bench_output_size = 0x04000000;
