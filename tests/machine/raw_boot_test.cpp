/*
 * Boots a packed image through its raw entry in QEMU, started by the test loader, by QEMU's own
 * -kernel option or by U-Boot. With the test loader, the image and any tree or tag list go into
 * the shared RAM first, and then the processor starts with chosen registers. expect_arrival waits
 * for the power-off before it reads the kernel's report and the RAM, so further checks on the
 * report come after it. The last test damages the image and expects a halt instead.
 */
#include "tests/common/device_tree.h"
#include "tests/machine/machine.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;

constexpr auto svc_masked = "SVC, IRQ masked, FIQ masked";
constexpr uint32_t machine_number = 0x8e0;

// The virt board puts a tree of its own at the start of RAM, so these tests use the next 128 MiB.
constexpr uint32_t bank = 0x48000000;

// Puts the image in place, with junk where its memory beyond the file will be.
void load(Emulator& qemu, const Image& image, uint32_t address) {
  // The 0x20000 bytes of 0xa5 after the file expose code that takes this memory to be zero.
  qemu.write(address, image.file + Bytes(0x20000, 0xa5));
}

std::string registers(uint32_t r2) { return "r1 " + hex(machine_number) + ", r2 " + hex(r2); }

TEST_F(Machine, KernelArrivesFromAnyPlaceAndMode) {
  // The first address past the unpacked kernel. Loaded at kernel_end - runtime_fixup - 4, the
  // image has runtime_fixup 4 bytes below that end, so unpacking without a move would overwrite
  // it.
  const uint32_t kernel_end = bank + 0x8000 + image.kernel.size();
  const Board hyp = virt(",virtualization=on");
  const struct {
    const char* what;
    Board board;
    uint32_t load;
    uint32_t ram_in_tree;
    uint32_t entry_mode = 0;
  } cases[] = {
      {"no move", virt(), bank + 0x4000000, bank},
      {"a move", virt(), bank + 0x8000, bank},
      {"the shortest move", virt(), kernel_end - image["runtime_fixup"] - 4, bank},
      {"deferred caches, a move", virt(), bank + 4, bank},
      {"deferred caches, no move", virt(), bank + 0x180000, bank + 0x200000},
      {"a base from the tree", virt(), bank + 0x4000000, 0x50000000},
      {"load offset 0", bare("cortex-a8"), 0, 0x2000000},
      {"HYP mode", hyp, bank + 0x4000000, bank},
      {"HYP mode, a move", hyp, bank + 0x8000, bank},
      {"user mode", virt(), bank + 0x8000, bank, 0x10},
      {"FIQ mode", virt(), bank + 0x8000, bank, 0x11},
      {"system mode", virt(), bank + 0x8000, bank, 0x1f},
  };
  for (const auto& [what, board, address, ram_in_tree, entry_mode] : cases) {
    SCOPED_TRACE(what);
    Emulator qemu(board);
    // 0x58000000 on the virt board. In each case this is at or past the end of the 128 MiB that
    // the tree describes.
    const uint32_t tree = board.ram_base + 0x18000000;
    qemu.write(tree, tree_with_ram(ram_in_tree, 0x8000000));
    load(qemu, image, address);
    qemu.start_loader({.r1 = machine_number, .r2 = tree, .entry = address, .mode = entry_mode});
    // Entry in user, FIQ or system mode still has to end in SVC with both interrupts masked.
    expect_arrival(qemu, image, board.machine == hyp.machine ? "HYP" : svc_masked);
    EXPECT_EQ(hex(kernel_address(qemu)), hex(ram_in_tree + 0x8000));
    EXPECT_THAT(qemu.report("registers"), EndsWith(registers(tree)));
  }
}

TEST_F(Machine, KernelArrivesOnEveryProcessor) {
  constexpr uint32_t r2 = 0x100;
  const Bytes tag_list = little_endian(2) + little_endian(0x54410001) + Bytes(8);
  const Bytes tree = tree_with_ram(0, Emulator::ram_size);
  const std::pair<Words, Bytes> families[] = {
      {{"sa1100", "sa1110", "ti925t"}, tag_list},
      {{"arm926", "arm946", "arm1026", "pxa250", "pxa270", "arm1136", "arm1136-r2", "arm1176",
        "arm11mpcore", "cortex-r5", "cortex-a7", "cortex-a8", "cortex-a9", "max"},
       tree},
  };
  for (const auto& [cpus, parameters] : families) {
    for (const std::string& cpu : cpus) {
      SCOPED_TRACE(cpu);
      Emulator qemu(bare(cpu));
      qemu.write(r2, parameters);
      // The tree puts RAM at 0, so the kernel goes to 0x8000 and, with at least 0x30000 bytes,
      // runs over this load address.
      load(qemu, image, 0x10000);
      qemu.start_loader({.r1 = machine_number, .r2 = r2, .entry = 0x10000});
      expect_arrival(qemu, image, svc_masked);
      EXPECT_THAT(qemu.report("registers"), EndsWith(registers(r2)));
      EXPECT_THAT(qemu.report("SCTLR"), HasSubstr("instruction cache on"));
    }
  }
}

// Nothing answers at the link-time addresses here, so libfdt's guard word has to be right.
TEST_F(Machine, KernelArrivesFromQemusOwnLoaderOnASecureBoard) {
  Emulator qemu(virt(",secure=on"));
  qemu.start({"-kernel", files.write("image", image.file)});
  expect_arrival(qemu, image, svc_masked);
}

TEST_F(Machine, KernelArrivesFromUBoot) {
  Emulator qemu(virt());
  qemu.start({"-bios", u_boot, "-kernel", files.write("image", image.file), "-append", "a b=c"});
  expect_arrival(qemu, image, svc_masked);
  // RAM starts at 0x40000000 on this board, and the kernel goes 0x8000 above that.
  EXPECT_EQ(kernel_address(qemu), 0x40008000U);
  EXPECT_EQ(qemu.report("bootargs"), "a b=c");
}

TEST_F(Machine, DamagedPayloadHalts) {
  constexpr uint32_t address = bank + 0x4000000;
  Emulator qemu(virt());
  load(qemu, image, address);
  // Flips one bit of the image in the RAM shared with QEMU, so this has to follow load() and
  // precede the start.
  qemu.ram(address + image["kernel_size_word"] - 1000, 1)[0] ^= 1;
  qemu.start_loader({.entry = address});
  EXPECT_TRUE(
      qemu.comes_to_rest_in(address + image["boot_halt"], address + image["report_div_by_zero"]))
      << qemu.diagnosis();
  EXPECT_EQ(qemu.console(), "");
}

}  // namespace
