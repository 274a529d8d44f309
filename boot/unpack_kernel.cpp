#include "boot/halt.h"
#include "boot/heap.h"
#include "boot/unpack.h"
#include "bytes.h"
#include "image_layout.h"

int unpack_kernel(uint8_t* output, uintptr_t heap_first, uintptr_t heap_limit,
                  uint32_t /*machine_number*/) {
  heap_start = heap_first;
  heap_end = heap_limit;

  boot_console("Uncompressing Orvex...");
  const std::span<const uint8_t> payload(kernel_payload, kernel_payload_end);
  // Only this much was made room for: the running image may begin just above it.
  const uint32_t kernel_size = load_le32(payload.last<KERNEL_SIZE_WORD_SIZE>().data());
  if (unpack_xz_stream(payload, {output, kernel_size}, boot_halt) != 0) {
    boot_halt("decompressor returned an error");
  }
  boot_console(" done, booting the kernel.\n");
  return 0;
}
