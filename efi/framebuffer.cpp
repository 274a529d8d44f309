#include "efi/framebuffer.h"

#include "efi/firmware.h"
#include "efi/video_mode.h"

namespace {

// The device that shows the console, or else the first that is usable.
GraphicsOutput* choose_device(std::span<const Handle> handles, const Guid& protocol) {
  GraphicsOutput* first = nullptr;
  for (Handle handle : handles) {
    GraphicsOutput* device = nullptr;
    if (failed(handle_protocol(handle, device, protocol)) || !is_usable(*device->mode->info)) {
      continue;
    }
    if (ConsoleOutDevice* marker = nullptr; !failed(handle_protocol(handle, marker))) {
      return device;
    }
    first = first != nullptr ? first : device;
  }
  return first;
}

PixelMasks masks_of(const GraphicsModeInfo& mode) {
  switch (mode.pixel_format) {
    case PixelFormat::bit_mask:
      return mode.pixel_information;
    case PixelFormat::rgb:
      return {.red = 0xff, .green = 0xff00, .blue = 0xff0000, .reserved = 0xff000000};
    default:
      return {.red = 0xff0000, .green = 0xff00, .blue = 0xff, .reserved = 0xff000000};
  }
}

void describe_pixels(framebuffer_info& record, const PixelMasks& masks) {
  mask_to_field(masks.red, record.red_position, record.red_size);
  mask_to_field(masks.green, record.green_position, record.green_size);
  mask_to_field(masks.blue, record.blue_position, record.blue_size);
  mask_to_field(masks.reserved, record.reserved_position, record.reserved_size);
  record.depth = static_cast<uint16_t>(record.red_size + record.green_size + record.blue_size +
                                       record.reserved_size);
}

void describe(framebuffer_info& record, const GraphicsMode& mode) {
  const GraphicsModeInfo& info = *mode.info;
  describe_pixels(record, masks_of(info));
  record.video_type = framebuffer_info::type_uefi;
  record.fixed_one = 1;
  record.width = static_cast<uint16_t>(info.horizontal_resolution);
  record.height = static_cast<uint16_t>(info.vertical_resolution);
  record.line_length = static_cast<uint16_t>(info.pixels_per_scan_line * record.depth / 8);
  record.size = uint32_t{record.line_length} * record.height;
  record.base_low = static_cast<uint32_t>(mode.frame_buffer_base);
  record.base_high = static_cast<uint32_t>(mode.frame_buffer_base >> 32);
  record.flags = framebuffer_info::flag_always |
                 (record.base_high != 0 ? framebuffer_info::flag_has_base_high : 0);
}

}  // namespace

framebuffer_info* create_framebuffer_info() {
  Pool<framebuffer_info> block;
  if (failed(allocate_pool(block, sizeof(framebuffer_info), MemoryType::runtime_services_data))) {
    return nullptr;
  }
  framebuffer_info* record = block.get();
  *record = {};
  return failed(publish(framebuffer_info_table_guid, block)) ? nullptr : record;
}

void drop_framebuffer_info(framebuffer_info* record) {
  if (record != nullptr) {
    withdraw(framebuffer_info_table_guid, record);
  }
}

Status configure_framebuffer(framebuffer_info& record, const Guid& protocol, uint32_t size) {
  Pool<Handle> buffer;
  if (const Status status = allocate_pool(buffer, size); failed(status)) {
    return status;
  }
  if (const Status status = locate_handles(protocol, size, buffer.get()); failed(status)) {
    return status;
  }
  GraphicsOutput* device = choose_device(handles_in(buffer, size), protocol);
  if (device == nullptr) {
    return Status::not_found;
  }
  set_requested_mode(*device);
  describe(record, *device->mode);
  return Status::success;
}
