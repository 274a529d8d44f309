/*
 * Finds the start of RAM by walking a flattened device tree. The root's cell counts fix how wide
 * each address and size is, and every memory node's regions are then cut into such pairs. A region
 * that holds the candidate ends the search at once; otherwise the lowest start seen is rounded up.
 * Property values are views into the tree, not copies.
 */
#include "boot/ram_base.h"

#include <libfdt.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "bytes.h"
#include "freestanding.h"
#include "image_layout.h"
#include "tree_check.h"

namespace {

using Value = std::span<const uint8_t>;

constexpr uint32_t cell_size = 4;
// With 2 MiB this is 0xffe00000. Rounding up anything higher would wrap to 0, and the "nothing
// found" value UINT32_MAX is ruled out by the same comparison.
constexpr uint32_t highest_ram_base = 0U - RAM_BASE_ALIGNMENT;

std::optional<Value> find_property(const void* tree, int node, const char* name) {
  int length = 0;
  const void* value = fdt_getprop(tree, node, name, &length);
  if (value == nullptr) {
    return std::nullopt;
  }
  return Value(static_cast<const uint8_t*>(value), static_cast<size_t>(length));
}

bool is_memory_node(const void* tree, int node) {
  const Value type = find_property(tree, node, "device_type").value_or(Value());
  const auto* text = reinterpret_cast<const char*>(type.data());
  return !type.empty() && std::string_view(text, strnlen(text, type.size())) == "memory";
}

// Empty for any but a memory node.
Value memory_regions(const void* tree, int node) {
  if (!is_memory_node(tree, node)) {
    return {};
  }
  // Takes the place of `reg` even when it is empty, in which case the node offers no regions.
  if (const auto usable = find_property(tree, node, "orvex,usable-memory")) {
    return *usable;
  }
  return find_property(tree, node, "reg").value_or(Value());
}

// take_number can read no other width, and a zero-sized entry would keep the region loop from
// ending.
constexpr bool is_usable_cell_count(uint32_t cells) { return cells == 1 || cells == 2; }

uint64_t take_number(Value& value, uint32_t cells) {
  const uint64_t number = cells == 1 ? load_be32(value.data()) : load_be64(value.data());
  value = value.subspan(size_t{cells} * cell_size);
  return number;
}

}  // namespace

uint32_t dt_root_cells(const void* tree, const char* name) {
  const int root = fdt_path_offset(tree, "/");
  if (root < 0) {
    return 1;
  }
  const Value value = find_property(tree, root, name).value_or(Value());
  return value.size() < cell_size ? 1 : load_be32(value.data());
}

uint32_t dt_choose_ram_base(uint32_t candidate, const void* tree) {
  // The order matters: null must not be read, and a tag list drops out at the magic number before
  // anything treats it as a tree.
  if (tree == nullptr || load_be32(static_cast<const uint8_t*>(tree)) != FDT_MAGIC ||
      !is_safe_to_walk(tree)) {
    return candidate;
  }
  const uint32_t address_cells = dt_root_cells(tree, "#address-cells");
  const uint32_t size_cells = dt_root_cells(tree, "#size-cells");
  if (!is_usable_cell_count(address_cells) || !is_usable_cell_count(size_cells)) {
    return candidate;
  }
  const uint32_t entry_size = (address_cells + size_cells) * cell_size;

  uint32_t lowest = UINT32_MAX;
  for (int node = fdt_next_node(tree, -1, nullptr); node >= 0;
       node = fdt_next_node(tree, node, nullptr)) {
    // A trailing part of an entry is ignored: of 28 bytes in 12-byte entries, two are read.
    for (Value regions = memory_regions(tree, node); regions.size() >= entry_size;) {
      const uint64_t start = take_number(regions, address_cells);
      const uint64_t size = take_number(regions, size_cells);
      if (size == 0 || start > UINT32_MAX) {
        continue;
      }
      // Subtracting avoids the overflow that start + size could suffer.
      if (start <= candidate && candidate - start < size) {
        return candidate;
      }
      lowest = std::min(lowest, static_cast<uint32_t>(start));
    }
  }
  return lowest <= highest_ram_base ? align_up(lowest, RAM_BASE_ALIGNMENT) : candidate;
}
