/*
 * Builds flattened device trees in memory with libfdt and reads properties back from them.
 * make_tree starts from an empty tree with room to spare, sets the properties one by one, adding
 * missing nodes on the way, and packs the result; the other builders rest on it. While building,
 * an error from libfdt becomes an exception.
 */
#include "tests/common/device_tree.h"

#include <libfdt.h>

#include <stdexcept>

namespace {

int checked(int result) {
  // libfdt returns errors as negative numbers; zero and above are offsets or success.
  if (result < 0) {
    throw std::runtime_error(fdt_strerror(result));
  }
  return result;
}

int find_or_add_node(void* tree, const std::string& path) {
  if (const int node = fdt_path_offset(tree, path.empty() ? "/" : path.c_str()); node >= 0) {
    return node;
  }
  // Parents are made first. For /soc/uart this asks for /soc, which asks for the empty path, and
  // that is the root, where the recursion ends.
  const size_t slash = path.rfind('/');
  const int parent = find_or_add_node(tree, path.substr(0, slash));
  return checked(fdt_add_subnode(tree, parent, &path[slash + 1]));
}

}  // namespace

Bytes cells(std::initializer_list<uint32_t> values) {
  Bytes bytes;
  for (const uint32_t value : values) {
    // Swapped and then written low byte first, a cell comes out big-endian as the format wants:
    // 0x1000 gives 00 00 10 00.
    bytes = bytes + little_endian(__builtin_bswap32(value));
  }
  return bytes;
}

Bytes text(const std::string& value) { return bytes_of(value) + Bytes{0}; }

Bytes make_tree(const std::vector<Property>& properties) {
  size_t room = 256;
  for (const Property& property : properties) {
    room += 256 + property.value.size();
  }
  Bytes tree(room);
  checked(fdt_create_empty_tree(tree.data(), tree.size()));
  for (const auto& [node, name, value] : properties) {
    checked(fdt_setprop(tree.data(), find_or_add_node(tree.data(), node), name.c_str(),
                        value.data(), value.size()));
  }
  // Packing shrinks the total size to what is in use, so the copy below leaves the spare room
  // behind.
  checked(fdt_pack(tree.data()));
  return {tree.begin(), tree.begin() + fdt_totalsize(tree.data())};
}

Bytes tree_with_ram(uint32_t start, uint32_t size) {
  return make_tree(
      {{"/memory", "device_type", text("memory")}, {"/memory", "reg", cells({start, size})}});
}

Bytes tree_with_property_length(uint32_t length) {
  Bytes tree = tree_with_ram(0, 0x1000);
  const int property =
      fdt_first_property_offset(tree.data(), fdt_path_offset(tree.data(), "/memory"));
  // Property offsets count from the structure block, and the length is the word right behind the
  // property's tag.
  fdt32_st(&tree[fdt_off_dt_struct(tree.data()) + property + FDT_TAGSIZE], length);
  return tree;
}

std::optional<Bytes> property_of(const void* tree, const std::string& node,
                                 const std::string& name) {
  int size = 0;
  const auto* value = static_cast<const uint8_t*>(
      fdt_getprop(tree, fdt_path_offset(tree, node.c_str()), name.c_str(), &size));
  // A property without a value gives empty Bytes; only a missing property or node gives nullopt.
  return value != nullptr ? std::optional(Bytes(value, value + size)) : std::nullopt;
}

uint64_t chosen_number(const void* tree, const std::string& name) {
  // Throws if the property is missing.
  const Bytes value = property_of(tree, "/chosen", name).value();
  uint64_t number = 0;
  for (const uint8_t byte : value) {
    number = number << 8 | byte;
  }
  return number;
}
