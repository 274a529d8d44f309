// A graphics device's modes.
#pragma once

#include "efi/uefi/protocols.h"

// Whether the mode has a linear framebuffer of a known kind.
constexpr bool is_usable(const GraphicsModeInfo& mode) {
  return mode.pixel_format <= PixelFormat::bit_mask;
}

// The span from the mask's lowest to its highest set bit; 0 and 0 for an empty mask.
void mask_to_field(uint32_t mask, uint8_t& position, uint8_t& size);

// Bits per pixel, gaps between the masks included.
uint8_t pixel_depth(PixelFormat format, const PixelMasks& masks);

// Does what video_request asks for. Where it cannot, it says so and the mode stays.
void set_requested_mode(GraphicsOutput& device);
