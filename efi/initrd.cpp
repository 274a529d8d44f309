#include "efi/initrd.h"

#include "bytes.h"
#include "efi/console.h"
#include "efi/memory.h"

namespace {

struct VendorMediaPath {
  DevicePath vendor;
  Guid vendor_guid;
  DevicePath end;
};
static_assert(sizeof(VendorMediaPath) == 24 && offsetof(VendorMediaPath, end) == 20);

constexpr VendorMediaPath initrd_media_device_path{
    .vendor = {device_path_media, device_path_media_vendor, offsetof(VendorMediaPath, end)},
    .vendor_guid = ORVEX_EFI_INITRD_MEDIA_GUID,
    .end = {device_path_end, device_path_end_entire, sizeof(DevicePath)}};

// Moves `path` on to what the provider's own path does not cover.
Status find_provider(const DevicePath*& path, LoadFile2*& provider) {
  const Guid protocol = LoadFile2::guid();
  Handle handle = nullptr;
  const Status status = boot_services().locate_device_path(&protocol, &path, &handle);
  return failed(status) ? status : handle_protocol(handle, provider);
}

}  // namespace

Status load_initrd_from_media_path(const LoadedImage& /*image*/, uint32_t* addr_out,
                                   uint32_t* size_out, uint32_t /*soft_limit*/,
                                   uint32_t hard_limit) {
  if (addr_out == nullptr || size_out == nullptr) {
    return Status::invalid_parameter;
  }
  const DevicePath* path = &initrd_media_device_path.vendor;
  LoadFile2* provider = nullptr;
  const Status search = find_provider(path, provider);
  if (search == Status::not_found) {
    *addr_out = 0;
    *size_out = 0;
    return Status::success;
  }
  if (failed(search)) {
    return search;
  }

  uint32_t size = 0;
  if (provider->load_file(provider, path, false, &size, nullptr) != Status::buffer_too_small) {
    return Status::load_error;
  }
  Pages pages;
  if (const Status status = pages.allocate_below(size, hard_limit); failed(status)) {
    return status;
  }
  if (failed(provider->load_file(provider, path, false, &size, pointer_to(pages.address)))) {
    return Status::load_error;
  }

  *addr_out = pages.release();
  *size_out = size;
  log_printf(LEVEL_INFO "Loaded initrd from ORVEX_EFI_INITRD_MEDIA_GUID device path\n");
  return Status::success;
}
