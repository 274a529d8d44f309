// The initial RAM disk, from whoever offers Load File 2 on one fixed device path.
#pragma once

#include "efi/uefi/protocols.h"

constexpr Guid ORVEX_EFI_INITRD_MEDIA_GUID{
    0x5568e427, 0x68fc, 0x4f3d, {0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68}};

// Loads it into pages at or below `hard_limit`. Address and size are 0 if none is on offer. A
// failure writes nothing and holds nothing. The image and the soft limit play no part.
[[nodiscard]] Status load_initrd_from_media_path(const LoadedImage& image, uint32_t* addr_out,
                                                 uint32_t* size_out, uint32_t soft_limit,
                                                 uint32_t hard_limit);
