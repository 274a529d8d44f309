// From the firmware's UTF-16 load options to the kernel's UTF-8 command line.
#pragma once

#include "efi/firmware.h"

constexpr uint32_t longest_command_line = 1023;

// Ends at a NUL or a line feed; a text that is too long is cut between two arguments. Null if there
// is no memory. `size` counts the NUL.
[[nodiscard]] Pool<char> convert_load_options(const LoadedImage& image, uint32_t& size);

// The place to adjust the load options before file names are looked for. It leaves them as they
// are.
void load_options_hook(const char16_t*& options, uint32_t& size);
