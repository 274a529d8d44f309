// Files that the load options name, from the volume that the image itself came from.
#pragma once

#include "efi/uefi/protocols.h"

// Loads every file that is named behind `prefix` (of `prefix_size` bytes), one after the other,
// into one run of pages: below `soft_limit` if there is room, else below `hard_limit`. Address and
// size are 0 if there is nothing to load. A failure writes nothing and holds nothing.
[[nodiscard]] Status load_files_from_option(const LoadedImage& image, const char16_t* prefix,
                                            uint32_t prefix_size, uint32_t soft_limit,
                                            uint32_t hard_limit, uint32_t* addr_out,
                                            uint32_t* size_out);
