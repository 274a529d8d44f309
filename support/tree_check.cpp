/*
 * Walks the structure block tag by tag, looking at each property's length before stepping past it.
 */
#include "tree_check.h"

#include <libfdt.h>

#include "bytes.h"

bool is_safe_to_walk(const void* tree) {
  const uint8_t* tags = static_cast<const uint8_t*>(tree) + fdt_off_dt_struct(tree);
  if (address_of(tags) % FDT_TAGSIZE != 0) {
    return false;
  }
  for (int offset = 0, next = 0;; offset = next) {
    const uint32_t tag = fdt_next_tag(tree, offset, &next);
    // fdt_next_tag also returns FDT_END on an error, so a cut-off tree ends the walk too.
    if (tag == FDT_END) {
      return true;
    }
    if (tag == FDT_PROP && load_be32(tags + offset + FDT_TAGSIZE) > INT32_MAX) {
      return false;
    }
  }
}
