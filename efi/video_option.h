// What "video=efifb:" asks for.
#pragma once

#include <cstdint>

enum VideoKind : uint32_t {
  video_none,
  video_mode_number,
  video_resolution,
  video_auto,
  video_list
};

struct VideoRequest {
  static constexpr int32_t any_pixel_format = -1;
  static constexpr uint8_t any_depth = 0;

  VideoKind kind;
  uint32_t mode_or_width;
  uint32_t height;
  int32_t pixel_format;
  uint8_t depth;
};

extern VideoRequest video_request;

// Takes the comma-separated items behind "efifb:". The last valid one wins.
void parse_video_option(const char* text);
