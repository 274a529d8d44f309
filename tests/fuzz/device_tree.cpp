// A boot loader's tree, in memory of exactly the size that its header states.

#include "tests/common/device_tree.h"

#include <libfdt.h>

#include "boot/ram_base.h"
#include "tests/fuzz/fuzzer.h"

// The second tree uses two cells for each address and size, so its last property lists one byte at
// 4 GiB and one at 0x1001.
std::vector<Bytes> seeds() {
  return {tree_with_ram(0x80000000, 0x1000),
          make_tree({{"/", "#address-cells", cells({2})},
                     {"/", "#size-cells", cells({2})},
                     {"/chosen", "bootargs", text("quiet")},
                     {"/bus/ram", "device_type", text("memory")},
                     {"/bus/ram", "reg", cells({0, 0x90000000, 0, 1})},
                     {"/bus/ram", "orvex,usable-memory", cells({1, 0, 0, 1, 0, 0x1001, 0, 1})}})};
}

void try_input(Bytes input) {
  if (input.size() < sizeof(fdt_header)) {
    return;
  }
  // This writes into the header, which is why shorter inputs were turned away.
  fdt_set_totalsize(input.data(), input.size());
  constexpr uint32_t candidate = 0x90001000;
  const uint32_t base = dt_choose_ram_base(candidate, input.data());
  // The candidate is 0x1000 past a 2 MiB boundary, so it cannot pass as an aligned base by chance.
  check(base == candidate || base % 0x200000 == 0, "a base is the candidate or aligned");
}
