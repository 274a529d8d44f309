// A seed for the kernel's random numbers.
#pragma once

#include "efi/uefi/base.h"

// Publishes fresh bytes, followed by the seed that an earlier boot stage may have left. After a
// failure that seed stays published.
Status install_random_seed();

// By the firmware's default algorithm.
[[nodiscard]] Status read_rng_bytes(uint32_t size, uint8_t* buffer);
