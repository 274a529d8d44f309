/*
 * Runs dt_choose_ram_base on small device trees, with one candidate address throughout. The
 * expected results show the rule: the candidate stays if a memory region contains it or if the
 * tree offers no usable base; otherwise the lowest region start wins, rounded up to 2 MiB. The
 * helpers build property lists, which make_tree turns into a blob.
 */
#include "boot/ram_base.h"

#include "tests/common/device_tree.h"
#include "tests/host/boot_fixture.h"

namespace {

using Properties = std::vector<Property>;

constexpr uint32_t candidate = 0x90000000;

// Adds a node's two properties to those in `more`, so calls can be nested to describe several
// nodes, or given cell counts to start from.
Properties memory(const Bytes& reg, Properties more = {}, const std::string& node = "/memory") {
  more.push_back({node, "device_type", text("memory")});
  more.push_back({node, "reg", reg});
  return more;
}

// Sets how many words of reg make up an address and a size. The cases without it expect one of
// each.
Properties cell_counts(uint32_t address, uint32_t size) {
  return {{"/", "#address-cells", cells({address})}, {"/", "#size-cells", cells({size})}};
}

TEST_F(Boot, RamBaseFollowsTheMemoryNodes) {
  const Bytes low_bank = cells({0x80000000, 0x1000});
  // A region's end is exclusive: 0x80000000 + 0x10000000 is the candidate itself, which is
  // therefore outside, and one byte more takes it in. Ends need more than 32 bits, since
  // 0x80000000 + 0xc0000000 would wrap to 0x40000000 and seem to miss the candidate. A start of
  // 0xffe00001 would round up to 2^32, which is no 32-bit address, so the candidate stays.
  const struct {
    const char* what;
    Properties tree;
    uint32_t base;
  } cases[] = {
      {"no memory node", {}, candidate},
      {"inside", memory(cells({0x80000000, 0x10000001})), candidate},
      {"at the region's end", memory(cells({0x80000000, 0x10000000})), 0x80000000},
      {"inside a later entry", memory(low_bank + cells({candidate, 1})), candidate},
      {"region passes 4 GiB", memory(cells({0x80000000, 0xc0000000})), candidate},
      {"region passes 2^64", memory(cells({0x1000, ~0U, ~0U}), cell_counts(1, 2)), candidate},
      {"4 GiB from 0", memory(cells({0, 1, 0}), cell_counts(1, 2)), candidate},
      {"rounded up", memory(cells({0x80000001, 0x1000})), 0x80200000},
      {"zero stays", memory(cells({0, 0x1000})), 0},
      {"highest base", memory(cells({0xffe00000, 0x1000})), 0xffe00000},
      {"no base above the start", memory(cells({0xffe00001, 0x1000})), candidate},
      {"lowest of all nodes, at any depth",
       memory(low_bank, memory(cells({0xa0000000, 1, 0x40000000, 1}), {}, "/bus/ram")), 0x40000000},
      {"empty region", memory(cells({0x1000, 0}) + low_bank), 0x80000000},
      {"start above 4 GiB", memory(cells({1, 0, 1, 0, 0xa0000000, 1}), cell_counts(2, 1)),
       0xa0000000},
      {"partial entry", memory(low_bank + cells({0}) + Bytes{1, 1, 1}), 0x80000000},
      {"three address cells", memory(cells({0, 0, 0, 1}), cell_counts(3, 1)), candidate},
      {"no size cells", memory(low_bank, cell_counts(1, 0)), candidate},
      {"short cell count", memory(low_bank, {{"/", "#size-cells", {0, 2}}}), 0x80000000},
      {"usable memory wins",
       memory(cells({candidate, 1}), {{"/memory", "orvex,usable-memory", low_bank}}), 0x80000000},
      {"even when empty", memory(low_bank, {{"/memory", "orvex,usable-memory", {}}}), candidate},
      {"no device_type", {{"/memory", "reg", low_bank}}, candidate},
      {"another device_type",
       {{"/a", "reg", low_bank},
        {"/a", "device_type", text("Memory")},
        {"/b", "reg", low_bank},
        {"/b", "device_type", text("memory-controller")}},
       candidate},
  };
  for (const auto& [what, tree, base] : cases) {
    EXPECT_EQ(hex(dt_choose_ram_base(candidate, make_tree(tree).data())), hex(base)) << what;
  }
}

TEST_F(Boot, RamBaseKeepsTheCandidateWithoutASoundTree) {
  // Not a device tree, and passed a second time one byte further on, so the pointer is also
  // misaligned.
  const Bytes tag_list = little_endian(5) + little_endian(0x54410001);
  Bytes bad_version = tree_with_ram(0, 0x1000);
  // Byte 23 is the low byte of the header's big-endian version field.
  bad_version[23] = 1;
  EXPECT_EQ(dt_choose_ram_base(candidate, nullptr), candidate);
  EXPECT_EQ(dt_choose_ram_base(candidate, tag_list.data()), candidate);
  EXPECT_EQ(dt_choose_ram_base(candidate, tag_list.data() + 1), candidate);
  EXPECT_EQ(dt_choose_ram_base(candidate, bad_version.data()), candidate);

  // libfdt would stay on the first for ever, and hand out the second with a negative length.
  EXPECT_EQ(dt_choose_ram_base(candidate, tree_with_property_length(-12).data()), candidate);
  // A length of -1 rounds up to 0 when the next tag is looked for, so the walk itself would go on
  // as if the property were empty.
  EXPECT_EQ(dt_choose_ram_base(candidate, tree_with_property_length(-1).data()), candidate);
}

}  // namespace
