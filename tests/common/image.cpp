/*
 * Makes test kernels and packs them into images by running the project's tools. The byte
 * generators are seeded, so a test sees the same kernel each time. An Image keeps the kernel, the
 * packed file and the symbol addresses that nm reads from the ELF file beside it, and move_offset
 * works from those.
 */
#include "tests/common/image.h"

#include <random>
#include <sstream>
#include <stdexcept>

Bytes code_like_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    const uint32_t bits = random();
    if (bits % 4 == 0 && bytes.size() >= 64) {
      // At 64 bytes `from` is at most (16 - 8 - 1) * 4 = 28, and the longest copy is 32 bytes, so
      // it stays within what is already there.
      const size_t from = random() % (bytes.size() / 4 - 8) * 4;
      for (size_t i = 0; i < 4 + (bits >> 8) % 8 * 4; ++i) {
        bytes.push_back(bytes[from + i]);
      }
    } else {
      // Either a `bl` with 24 random offset bits or a register move with a few varying operand
      // bits.
      const uint32_t word = bits % 4 == 1 ? 0xeb000000 | bits >> 8 : 0xe1a00000 | (bits & 0x3033);
      bytes = std::move(bytes) + little_endian(word);
    }
  }
  // The last step may have gone past the size.
  bytes.resize(size);
  return bytes;
}

Bytes random_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(random());
  }
  return bytes;
}

Bytes demo_kernel(const Bytes& ballast) {
  const TemporaryDirectory directory;
  return bytes_of(output_of({SOURCE_DIRECTORY "/demo/seal", ARM_BUILD_DIRECTORY "/demo_kernel.bin",
                             directory.write("ballast", ballast)}));
}

Words pack_command(const std::string& kernel, const std::string& bss_size, const std::string& out) {
  return {SOURCE_DIRECTORY "/tools/pack-image", ARM_BUILD_DIRECTORY, kernel, bss_size, out};
}

Image::Image(const Bytes& kernel, uint32_t bss_size) : kernel(kernel) {
  const TemporaryDirectory directory;
  const std::string out = directory.path("image");
  output_of(pack_command(directory.write("kernel", kernel), hex(bss_size), out));
  // Read now, since the directory goes away with the constructor.
  file = read_file(out);

  std::istringstream lines(output_of({"arm-none-eabi-nm", "--demangle", out + ".elf"}));
  std::string address, type, name;
  while (lines >> address >> type && std::getline(lines >> std::ws, name)) {
    // Demangled functions carry their parameters, so the name is cut at the bracket. Overloads
    // share one entry, and the last one listed stays.
    symbols[name.substr(0, name.find('('))] = std::stoul(address, nullptr, 16);
  }
}

uint32_t Image::operator[](const std::string& name) const {
  if (!symbols.contains(name)) {
    throw std::runtime_error("the image has no symbol " + name);
  }
  return symbols.at(name);
}

uint32_t Image::move_offset(uint32_t load, uint32_t destination) const {
  // Mirrors MOVE_GAP, MOVE_ALIGNMENT and, below, MOVE_STEP. A kernel of 0x1234 bytes for 0x8000
  // gives 0x9b34, rounded down to 0x9b00.
  const uint32_t copy = (destination + kernel.size() + 0x900) & ~0xffU;
  return copy - ((load + (*this)["overlap_check"]) & ~31U);
}
