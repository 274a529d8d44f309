#include "bytes.h"
#include "efi/placement.h"
#include "image_layout.h"

uint64_t kernel_memory_size() {
  return uint64_t{load_le32(kernel_size_word)} + size_table.kernel_bss_size;
}
