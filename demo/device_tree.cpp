#include <libfdt.h>

#include "bytes.h"
#include "demo/demo.h"
#include "freestanding.h"

void report_device_tree(const void* tree) {
  if (tree == nullptr || load_be32(static_cast<const uint8_t*>(tree)) != FDT_MAGIC) {
    report("device tree", "none");
    return;
  }
  bind_stack_guard();
  report("device tree", "%u bytes", fdt_totalsize(tree));
  const int chosen = fdt_path_offset(tree, "/chosen");
  if (const void* text = fdt_getprop(tree, chosen, "bootargs", nullptr)) {
    report("bootargs", "%s", text);
  }
}
