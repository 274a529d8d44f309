// The protocols that the stub uses, each as far as its last member in use.
#pragma once

#include "efi/uefi/base.h"

struct LoadedImage {
  static constexpr Guid guid() {
    return {0x5b1b31a1, 0x9562, 0x11d2, {0x8e, 0x3f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
  }

  uint32_t revision;
  Unused parent_handle, system_table;
  Handle device_handle;
  Unused file_path, reserved;
  uint32_t load_options_size;
  const char16_t* load_options;
};
FIRMWARE_OFFSET(LoadedImage, device_handle, 0x0c);
FIRMWARE_OFFSET(LoadedImage, load_options, 0x1c);

struct FileInfo {
  static constexpr Guid guid() {
    return {0x09576e92, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
  }

  uint64_t size;
  uint64_t file_size;
  uint64_t physical_size;
  std::array<uint8_t, 16> create_time, last_access_time, modification_time;
  uint64_t attribute;
  std::array<char16_t, 256> file_name;  // as long as its reader makes it
};
static_assert(sizeof(FileInfo) == 592 && offsetof(FileInfo, file_name) == 80);

struct File {
  static constexpr uint64_t mode_read = 1;

  uint64_t revision;
  Status (*open)(File*, File** file, const char16_t* name, uint64_t mode, uint64_t attributes);
  Status (*close)(File*);
  Unused remove;
  Status (*read)(File*, uint32_t* size, void* buffer);
  Unused write, get_position, set_position;
  Status (*get_info)(File*, const Guid* type, uint32_t* size, void* buffer);
};
FIRMWARE_OFFSET(File, get_info, 0x24);

struct SimpleFileSystem {
  static constexpr Guid guid() {
    return {0x964e5b22, 0x6459, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
  }

  uint64_t revision;
  Status (*open_volume)(SimpleFileSystem*, File** root);
};

struct LoadFile2 {
  static constexpr Guid guid() {
    return {0x4006c0c1, 0xfcb3, 0x403e, {0x99, 0x6d, 0x4a, 0x6c, 0x87, 0x24, 0xe0, 0x6d}};
  }

  Status (*load_file)(LoadFile2*, const DevicePath*, bool boot_policy, uint32_t* size,
                      void* buffer);
};

struct Rng {
  static constexpr Guid guid() {
    return {0x3152bca5, 0xeade, 0x433d, {0x86, 0x2e, 0xc0, 0x1c, 0xdc, 0x29, 0x1f, 0x44}};
  }
  static constexpr Guid algorithm_raw() {
    return {0xe43176d7, 0xb6e8, 0x4827, {0xb7, 0x84, 0x7f, 0xfd, 0xc4, 0xb6, 0x85, 0x61}};
  }

  Unused get_info;
  Status (*get_rng)(Rng*, const Guid* algorithm, uint32_t size, uint8_t* buffer);
};

struct PciIo {
  static constexpr Guid guid() {
    return {0x4cf5b200, 0x68b8, 0x4ca5, {0x9e, 0xec, 0xb2, 0x3e, 0x3f, 0x50, 0x02, 0x9a}};
  }
  enum class Width : uint32_t { uint16 = 1 };

  Unused poll_mem, poll_io, mem_read, mem_write, io_read, io_write;
  Status (*pci_read)(PciIo*, Width, uint32_t offset, uint32_t count, void* buffer);
  Status (*pci_write)(PciIo*, Width, uint32_t offset, uint32_t count, void* buffer);
  Unused copy_mem, map, unmap, allocate_buffer, free_buffer, flush;
  Status (*get_location)(PciIo*, uint32_t* segment, uint32_t* bus, uint32_t* device,
                         uint32_t* function);
};
FIRMWARE_OFFSET(PciIo, pci_read, 0x18);
FIRMWARE_OFFSET(PciIo, get_location, 0x38);

enum class PixelFormat : uint32_t { rgb, bgr, bit_mask, blt_only };

struct PixelMasks {
  uint32_t red;
  uint32_t green;
  uint32_t blue;
  uint32_t reserved;
};

struct GraphicsModeInfo {
  uint32_t version;
  uint32_t horizontal_resolution;
  uint32_t vertical_resolution;
  PixelFormat pixel_format;
  PixelMasks pixel_information;
  uint32_t pixels_per_scan_line;
};
static_assert(sizeof(GraphicsModeInfo) == 36);

struct GraphicsMode {
  uint32_t max_mode;
  uint32_t mode;
  GraphicsModeInfo* info;
  uint32_t size_of_info;
  uint64_t frame_buffer_base;
};
FIRMWARE_OFFSET(GraphicsMode, frame_buffer_base, 0x10);

struct GraphicsOutput {
  static constexpr Guid guid() {
    return {0x9042a9de, 0x23dc, 0x4a38, {0x96, 0xfb, 0x7a, 0xde, 0xd0, 0x80, 0x51, 0x6a}};
  }

  Status (*query_mode)(GraphicsOutput*, uint32_t mode, uint32_t* size, GraphicsModeInfo** info);
  Status (*set_mode)(GraphicsOutput*, uint32_t mode);
  Unused blt;
  GraphicsMode* mode;
};

// Only marks the devices that the console writes to.
struct ConsoleOutDevice {
  static constexpr Guid guid() {
    return {0xd3b36f2c, 0xd551, 0x11d4, {0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
  }
};
