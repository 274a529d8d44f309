/*
 * Turns the items of the option text into one request, kept in a global. Each item is parsed into
 * a copy of the current request, and only an item that parses to its end replaces the global, so a
 * bad item leaves the one before it in force.
 */
#include "efi/video_option.h"

#include "efi/characters.h"
#include "efi/item_list.h"
#include "efi/numbers.h"
#include "efi/uefi/protocols.h"

VideoRequest video_request{};

namespace {

template <typename Number>
bool take_decimal(const char*& text, Number& number) {
  // The digit is looked for first because parse_number moves `text` on.
  const bool found = is_digit(*text);
  number = static_cast<Number>(parse_number(text, &text, 10));
  return found;
}

bool take_pixel_kind(const char*& text, VideoRequest& request) {
  if (skip_prefix(text, "rgb")) {
    request.pixel_format = static_cast<int32_t>(PixelFormat::rgb);
    return true;
  }
  if (skip_prefix(text, "bgr")) {
    request.pixel_format = static_cast<int32_t>(PixelFormat::bgr);
    return true;
  }
  return take_decimal(text, request.depth);
}

bool take_resolution(const char*& text, VideoRequest& request) {
  request.kind = video_resolution;
  // The copy may carry these over from an earlier item: without the reset, 800x600 after
  // 1024x768-32 would still ask for a depth of 32.
  request.pixel_format = VideoRequest::any_pixel_format;
  request.depth = VideoRequest::any_depth;
  return take_decimal(text, request.mode_or_width) && skip_prefix(text, "x") &&
         take_decimal(text, request.height) &&
         (!skip_prefix(text, "-") || take_pixel_kind(text, request));
}

// May spoil `request` when the item is not valid.
bool parse_item(const char* item, VideoRequest& request) {
  if (skip_prefix(item, "mode=")) {
    request.kind = video_mode_number;
    request.mode_or_width = static_cast<uint32_t>(parse_number(item, &item, 0));
  } else if (skip_prefix(item, "auto")) {
    request.kind = video_auto;
  } else if (skip_prefix(item, "list")) {
    request.kind = video_list;
  } else if (!take_resolution(item, request)) {
    return false;
  }
  // Left-over characters spoil the item, as in 800x600-rgbx.
  return is_item_end(item);
}

}  // namespace

void parse_video_option(const char* text) {
  for (; *text != '\0'; text = next_item(text)) {
    if (VideoRequest request = video_request; parse_item(text, request)) {
      video_request = request;
    }
  }
}
