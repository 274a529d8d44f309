// Kernels, and images packed round them by the project's own tool.
#pragma once

#include <map>

#include "tests/common/system.h"

// Repeatable bytes that compress somewhat like ARM code, with plenty of `bl` among them.
Bytes code_like_bytes(size_t size, uint32_t seed = 1);

// Repeatable bytes that do not compress.
Bytes random_bytes(size_t size, uint32_t seed = 1);

// The demo kernel, with ballast behind it that its self-check covers.
Bytes demo_kernel(const Bytes& ballast = {});

Words pack_command(const std::string& kernel, const std::string& bss_size, const std::string& out);

struct Image {
  explicit Image(const Bytes& kernel, uint32_t bss_size = 0);

  // A symbol's link-time address.
  uint32_t operator[](const std::string& name) const;

  // How far a move takes the image from `load` when the kernel goes to `destination`.
  [[nodiscard]] uint32_t move_offset(uint32_t load, uint32_t destination) const;

  Bytes kernel;
  Bytes file;
  std::map<std::string, uint32_t> symbols;
};
