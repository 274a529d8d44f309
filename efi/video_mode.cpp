#include "efi/video_mode.h"

#include <bit>
#include <optional>
#include <utility>

#include "efi/console.h"
#include "efi/firmware.h"
#include "efi/key_wait.h"
#include "efi/video_option.h"

namespace {

constexpr uint32_t listing_microseconds = 10'000'000;

uint8_t depth_of(const GraphicsModeInfo& mode) {
  return pixel_depth(mode.pixel_format, mode.pixel_information);
}

std::optional<GraphicsModeInfo> query_mode(GraphicsOutput& device, uint32_t number) {
  uint32_t size = 0;
  GraphicsModeInfo* info = nullptr;
  if (failed(device.query_mode(&device, number, &size, &info))) {
    return std::nullopt;
  }
  return *Pool<GraphicsModeInfo>(info);
}

// A mode to switch to: usable, and not the current one.
std::optional<GraphicsModeInfo> alternative_mode(GraphicsOutput& device, uint32_t number) {
  if (number == device.mode->mode) {
    return std::nullopt;
  }
  const auto mode = query_mode(device, number);
  return mode && is_usable(*mode) ? mode : std::nullopt;
}

uint32_t choose_by_number(GraphicsOutput& device, uint32_t number) {
  const uint32_t current = device.mode->mode;
  if (number == current) {
    return current;
  }
  if (number >= device.mode->max_mode) {
    log_printf(LEVEL_ERROR "ERROR: Requested mode is invalid\n");
    return current;
  }
  const auto mode = query_mode(device, number);
  if (!mode) {
    log_printf(LEVEL_ERROR "ERROR: Couldn't get mode information\n");
    return current;
  }
  if (!is_usable(*mode)) {
    log_printf(LEVEL_ERROR "ERROR: Invalid PixelFormat\n");
    return current;
  }
  return number;
}

bool matches(const GraphicsModeInfo& mode, const VideoRequest& request) {
  return mode.horizontal_resolution == request.mode_or_width &&
         mode.vertical_resolution == request.height &&
         (request.pixel_format < 0 ||
          request.pixel_format == static_cast<int32_t>(mode.pixel_format)) &&
         (request.depth == VideoRequest::any_depth || request.depth == depth_of(mode));
}

uint32_t choose_by_resolution(GraphicsOutput& device, const VideoRequest& request) {
  if (matches(*device.mode->info, request)) {
    return device.mode->mode;
  }
  for (uint32_t number = 0; number < device.mode->max_mode; ++number) {
    if (const auto mode = alternative_mode(device, number); mode && matches(*mode, request)) {
      return number;
    }
  }
  log_printf(LEVEL_ERROR "ERROR: Couldn't find requested mode\n");
  return device.mode->mode;
}

std::pair<uint32_t, uint8_t> area_and_depth(const GraphicsModeInfo& mode) {
  return {mode.horizontal_resolution * mode.vertical_resolution, depth_of(mode)};
}

uint32_t choose_largest(GraphicsOutput& device) {
  uint32_t chosen = device.mode->mode;
  auto largest = area_and_depth(*device.mode->info);
  for (uint32_t number = 0; number < device.mode->max_mode; ++number) {
    if (const auto mode = alternative_mode(device, number);
        mode && area_and_depth(*mode) > largest) {
      chosen = number;
      largest = area_and_depth(*mode);
    }
  }
  return chosen;
}

const char* format_name(PixelFormat format) {
  switch (format) {
    case PixelFormat::rgb:
      return "rgb";
    case PixelFormat::bgr:
      return "bgr";
    case PixelFormat::bit_mask:
      return "";
    case PixelFormat::blt_only:
      return "blt";
    default:
      return "xxx";
  }
}

void list_modes(GraphicsOutput& device) {
  log_printf("Available graphics modes are 0-%u\n", device.mode->max_mode - 1);
  print_text("  * = current mode\n  - = unusable mode\n");
  for (uint32_t number = 0; number < device.mode->max_mode; ++number) {
    if (const auto mode = query_mode(device, number)) {
      log_printf("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", number,
                 number == device.mode->mode ? '*' : ' ', is_usable(*mode) ? ' ' : '-',
                 mode->horizontal_resolution, mode->vertical_resolution,
                 format_name(mode->pixel_format),
                 mode->pixel_format == PixelFormat::bit_mask ? depth_of(*mode) : 0);
    }
  }

  print_text("\nPress any key to continue (or wait 10 seconds)\n");
  InputKey key{};
  const Status status = wait_key_or_timeout(listing_microseconds, key);
  if (failed(status) && status != Status::timeout) {
    log_printf(LEVEL_ERROR "ERROR: Unable to read key, continuing in 10 seconds\n");
    boot_services().stall(listing_microseconds);
  }
}

uint32_t choose_mode(GraphicsOutput& device) {
  switch (video_request.kind) {
    case video_mode_number:
      return choose_by_number(device, video_request.mode_or_width);
    case video_resolution:
      return choose_by_resolution(device, video_request);
    case video_auto:
      return choose_largest(device);
    case video_list:
      list_modes(device);
      return device.mode->mode;
    default:
      return device.mode->mode;
  }
}

}  // namespace

void mask_to_field(uint32_t mask, uint8_t& position, uint8_t& size) {
  position = static_cast<uint8_t>(mask != 0 ? std::countr_zero(mask) : 0);
  size = static_cast<uint8_t>(std::bit_width(mask >> position));
}

uint8_t pixel_depth(PixelFormat format, const PixelMasks& masks) {
  if (format != PixelFormat::bit_mask) {
    return 32;
  }
  uint8_t position = 0;
  uint8_t size = 0;
  mask_to_field(masks.red | masks.green | masks.blue | masks.reserved, position, size);
  return size;
}

void set_requested_mode(GraphicsOutput& device) {
  const uint32_t number = choose_mode(device);
  if (number != device.mode->mode && failed(device.set_mode(&device, number))) {
    log_printf(LEVEL_ERROR "ERROR: Failed to set requested mode\n");
  }
}
