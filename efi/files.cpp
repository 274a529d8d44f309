#include "efi/files.h"

#include <algorithm>
#include <utility>

#include "bytes.h"
#include "efi/command_line.h"
#include "efi/console.h"
#include "efi/memory.h"
#include "efi/unicode.h"
#include "freestanding.h"

namespace {

using Units = std::span<const char16_t>;

constexpr uint32_t largest_total = 0U - page_size;

struct CloseFile {
  void operator()(File* file) const { file->close(file); }
};
using OpenFile = std::unique_ptr<File, CloseFile>;

struct Limits {
  uint32_t soft;
  uint32_t hard;
};

// Steps behind the next prefix that anything follows.
bool find_prefix(Units& options, Units prefix) {
  for (; options.size() > prefix.size(); options = options.subspan(1)) {
    if (memcmp(options.data(), prefix.data(), prefix.size_bytes()) == 0) {
      options = options.subspan(prefix.size());
      return true;
    }
  }
  return false;
}

void take_name(Units& options, std::span<char16_t> name) {
  auto next = std::find_if(options.begin(), options.end(),
                           [](char16_t unit) { return unit != '\\' && unit != '/'; });
  size_t length = 0;
  while (next != options.end() && length < name.size() - 1) {
    const char16_t unit = *next++;
    if (unit == 0 || unit == ' ' || unit == '\n') {
      break;
    }
    name[length++] = unit == '/' ? u'\\' : unit;
  }
  name[length] = 0;
  options = {next, options.end()};
}

Status open_volume(const LoadedImage& image, OpenFile& volume) {
  SimpleFileSystem* file_system = nullptr;
  if (const Status status = handle_protocol(image.device_handle, file_system); failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to handle fs_proto\n");
    return status;
  }
  File* root = nullptr;
  if (const Status status = file_system->open_volume(file_system, &root); failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to open volume\n");
    return status;
  }
  volume.reset(root);
  return Status::success;
}

Status allocate_within(Pages& pages, uint32_t size, Limits limits) {
  if (limits.soft < limits.hard) {
    if (const Status status = pages.allocate_below(size, limits.soft);
        status != Status::out_of_resources) {
      return status;
    }
  }
  return pages.allocate_below(size, limits.hard);
}

// Keeps the contents; a failure leaves the buffer as it was.
Status grow(Pages& buffer, uint64_t extra, Limits limits) {
  if (extra > largest_total - buffer.size) {
    return Status::out_of_resources;
  }
  const auto total = static_cast<uint32_t>(buffer.size + extra);
  if (pages_for(total) == pages_for(buffer.size)) {
    buffer.size = total;
    return Status::success;
  }
  Pages larger;
  if (const Status status = allocate_within(larger, total, limits); failed(status)) {
    return status;
  }
  std::copy_n(pointer_to(buffer.address), buffer.size, pointer_to(larger.address));
  std::swap(buffer.address, larger.address);
  std::swap(buffer.size, larger.size);
  return Status::success;
}

Status read_fully(File& file, uint32_t address, uint32_t size) {
  while (size != 0) {
    uint32_t delivered = size;
    if (const Status status = file.read(&file, &delivered, pointer_to(address)); failed(status)) {
      return status;
    }
    if (delivered == 0) {
      return Status::load_error;
    }
    address += delivered;
    size -= delivered;
  }
  return Status::success;
}

// `info` comes with the file's name in it.
Status append_file(Pages& buffer, File& volume, FileInfo& info, Limits limits) {
  File* opened = nullptr;
  if (const Status status =
          volume.open(&volume, &opened, info.file_name.data(), File::mode_read, 0);
      failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to open file: %ls\n", info.file_name.data());
    return status;
  }
  const OpenFile file(opened);

  const Guid info_type = FileInfo::guid();
  uint32_t info_size = sizeof info;
  if (const Status status = file->get_info(file.get(), &info_type, &info_size, &info);
      failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to get file info\n");
    return status;
  }

  const uint32_t offset = buffer.size;
  if (const Status status = grow(buffer, info.file_size, limits); failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to allocate memory for files\n");
    return status;
  }

  const Status status = read_fully(*file, buffer.address + offset, buffer.size - offset);
  if (failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Failed to read file\n");
  }
  return status;
}

}  // namespace

Status load_files_from_option(const LoadedImage& image, const char16_t* prefix,
                              uint32_t prefix_size, uint32_t soft_limit, uint32_t hard_limit,
                              uint32_t* addr_out, uint32_t* size_out) {
  if (addr_out == nullptr || size_out == nullptr) {
    return Status::invalid_parameter;
  }
  const char16_t* load_options = image.load_options;
  uint32_t load_options_size = image.load_options_size;
  load_options_hook(load_options, load_options_size);
  Units options = utf16_units(load_options, load_options_size);

  Pages buffer;
  OpenFile volume;
  while (find_prefix(options, utf16_units(prefix, prefix_size))) {
    FileInfo info;
    take_name(options, info.file_name);
    if (const Status status = volume ? Status::success : open_volume(image, volume);
        failed(status)) {
      return status;
    }
    if (const Status status = append_file(buffer, *volume, info, {soft_limit, hard_limit});
        failed(status)) {
      return status;
    }
  }
  *size_out = buffer.size;
  *addr_out = buffer.release();
  return Status::success;
}
