// From the payload to the kernel.
#pragma once

#include <cstdint>
#include <span>

using ErrorCallback = void (*)(const char* message);

// Decodes the XZ stream that `input` begins with. Returns 0, or -1 after one call of `on_error`.
[[nodiscard]] int unpack_xz_stream(std::span<const uint8_t> input, std::span<uint8_t> output,
                                   ErrorCallback on_error);

// Decompresses the image's own kernel to `output`. Returns 0, or halts.
extern "C" int unpack_kernel(uint8_t* output, uintptr_t heap_first, uintptr_t heap_limit,
                             uint32_t machine_number);
