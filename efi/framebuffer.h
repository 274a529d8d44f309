// Hands the firmware's framebuffer over to the kernel.
#pragma once

#include <memory>

#include "efi/kernel_tables.h"

// A cleared and published record, or null.
[[nodiscard]] framebuffer_info* create_framebuffer_info();

// Withdraws and frees it; null is ignored.
void drop_framebuffer_info(framebuffer_info* record);

// Chooses a device, sets the requested mode and describes the outcome in `record`. `size` is that
// of the list of handles with the protocol. Fails only if no device can be chosen.
[[nodiscard]] Status configure_framebuffer(framebuffer_info& record, const Guid& protocol,
                                           uint32_t size);

struct DropFramebuffer {
  void operator()(framebuffer_info* record) const { drop_framebuffer_info(record); }
};
using Framebuffer = std::unique_ptr<framebuffer_info, DropFramebuffer>;
