// Whole boots, under the eyes of the cache model.

#include "tests/common/device_tree.h"
#include "tests/processor/processor.h"

namespace {

using testing::ElementsAre;

// Goes into r1 before a raw boot and has to be there at the hand-over. The UEFI hand-over is held
// to 0xffffffff instead.
constexpr uint32_t machine_number = 0x8e0;

// All that a boot may write in an image at `base`.
Range data_of(const Image& image, uint32_t base) {
  // The second member is a size, not an end.
  return {base + image["data_start"], image["boot_heap_end"] - image["data_start"]};
}

// To be called when the run has stopped at the kernel's first instruction, since pc is taken as
// the kernel's address. Mask 5 covers the MMU (bit 0) and the data cache (bit 2). The kernel is
// compared twice: as the processor reads it, and in memory itself, which is what a kernel sees
// once the data cache is off.
void expect_handed_over(Cpu& cpu, const Image& image, uint32_t r1, uint32_t r2, uint32_t mode) {
  const uint32_t kernel = cpu.reg(pc);
  EXPECT_THAT((std::array{cpu.reg(0), cpu.reg(1), cpu.reg(2)}), ElementsAre(0, r1, r2));
  EXPECT_EQ(cpu.mode(), mode);
  EXPECT_EQ(cpu.cp15[mode == hyp_mode ? "HSCTLR" : "SCTLR"] & 5, 0U);
  EXPECT_TRUE(cpu.read(kernel, image.kernel.size()) == image.kernel);
  EXPECT_TRUE(cpu.is_in_memory({kernel, image.kernel.size()}));
}

// One raw boot and what it should do: `moves` says whether the image has to copy itself first,
// `defers` whether the caches are still off at overlap_check.
struct RawBoot {
  const char* what;
  uint32_t load;
  bool moves;
  bool defers;
  uint32_t mode = svc_mode;
  uint32_t ram_base = 0x80000000;
  uint32_t midr = 0x412fc0f1;
};

void expect_raw_boot(const Image& image, const RawBoot& boot) {
  SCOPED_TRACE(boot.what);
  const uint32_t destination = boot.ram_base + 0x8000;
  // Where the image runs after a move, or the load address without one.
  const uint32_t base = boot.load + (boot.moves ? image.move_offset(boot.load, destination) : 0);
  Cpu cpu(image, boot.load);
  const uint32_t tree = cpu.store(tree_with_ram(boot.ram_base, 0x8000000));
  cpu.status = boot.mode;
  cpu.cp15["MIDR"] = boot.midr;
  cpu.set_reg(1, machine_number);
  cpu.set_reg(2, tree);

  // The kernel with the 16 KiB for the table below it, and the image's data both where it was
  // loaded and where it ends up.
  cpu.writable = {{destination - 0x4000, 0x4000 + image.kernel.size()},
                  data_of(image, boot.load),
                  data_of(image, base)};
  if (boot.moves) {
    // A move also writes the code from overlap_check on, starting at the 32-byte boundary at or
    // below it: an address ending in 0x34 gives 0x20.
    const uint32_t copy = (base + image["overlap_check"]) & ~31U;
    cpu.writable.push_back({copy, base + image["data_end"] - copy});
  }

  // Stays empty if overlap_check is not reached, and an empty value equals neither true nor false
  // in the comparison below.
  std::optional<bool> deferred;
  cpu.watch(cpu.at("overlap_check"), [&] { deferred = (cpu.cp15["SCTLR"] & 5) == 0; });
  cpu.watch(cpu.at("dt_choose_ram_base"), [&] { EXPECT_EQ(cpu.reg(sp) % 8, 0U); });
  bool unpacked = false;
  // Watched at `base` and not through cpu.at(), which gives addresses in the loaded copy, so after
  // a move this fires in the new copy.
  cpu.watch(base + image["unpack_kernel"], [&] {
    unpacked = true;
    EXPECT_EQ(cpu.reg(sp) % 8, 0U);
    EXPECT_EQ(cpu.cp15["SCTLR"] & 0x1005, 0x1005U);
    // SVC mode with IRQ and FIQ masked; a boot from HYP mode unpacks in SVC too, with asynchronous
    // aborts masked as well (0x100).
    EXPECT_EQ(cpu.status, boot.mode == hyp_mode ? 0x1d3U : 0xd3U);
    // Each slot has to be relocated exactly once: a slot of 0x1200 in the file reads 0x84001200
    // with the image at 0x84000000.
    for (uint32_t slot = image["got_start"]; slot < image["got_end"]; slot += 4) {
      EXPECT_EQ(little_endian(cpu.word(base + slot) - base),
                Bytes(&image.file[slot], &image.file[slot + 4]));
    }
  });

  ASSERT_TRUE(cpu.run(boot.load, destination)) << "stopped at " << hex(cpu.reg(pc));
  expect_handed_over(cpu, image, machine_number, tree, boot.mode);
  EXPECT_EQ(deferred, boot.defers);
  EXPECT_TRUE(unpacked) << "not from where the image should be";
  if (boot.mode == hyp_mode) {
    EXPECT_EQ(cpu.cp15["HVBAR"], base + image["hyp_return_vectors"]);
  }
  // The subtraction is unsigned, so a pointer just below bss_end wraps to a huge number and fails
  // as surely as one more than 4096 bytes above.
  for (const uint32_t pointer : cpu.stack_pointers) {
    const auto within_stack = [&](uint32_t at) {
      return pointer - (at + image["bss_end"]) <= 4096;
    };
    EXPECT_TRUE(within_stack(boot.load) || within_stack(base)) << hex(pointer);
  }
}

TEST_F(Processor, RawBootMovesAndDefersExactlyWhenItMust) {
  constexpr uint32_t base = ram + 0x200000;
  constexpr uint32_t destination = base + 0x8000;
  const Image aligned(code_like_bytes(0x3000));
  // Each of these load addresses sits exactly on a limit, and its neighbour in the table, 4 or 8
  // bytes away, has to behave differently. Here runtime_fixup falls on the end of the 0x3000-byte
  // kernel.
  const uint32_t tail_at_end = destination + 0x3000 - aligned["runtime_fixup"];
  // The boot heap ends where the table starts, 0x4000 below the kernel.
  const uint32_t margin_at_start = destination - (aligned["boot_heap_end"] + 0x4000);
  const uint32_t deferral_edge = destination - (aligned["bss_end"] + 0x103ff8);
  const RawBoot boots[] = {
      {"kernel ends at runtime_fixup", tail_at_end, false, false, svc_mode, base},
      {"kernel ends just above it", tail_at_end - 4, true, false, svc_mode, base},
      {"kernel starts at the margin's end", margin_at_start, false, true, svc_mode, base},
      {"kernel starts in the margin", margin_at_start + 8, true, true, svc_mode, base},
      {"kernel at the deferral limit", deferral_edge, false, false, svc_mode, base},
      {"kernel just below it", deferral_edge + 4, false, true, svc_mode, base},
  };
  for (const RawBoot& boot : boots) {
    expect_raw_boot(aligned, boot);
  }
}

TEST_F(Processor, RawBootCleansWhatItRuns) {
  const RawBoot boots[] = {
      {"no move", ram + 0x4000000, false, false},
      {"loaded at the destination", ram + 0x8000, true, false},
      {"loaded where the table goes", ram + 0x3004, true, true},
      {"HYP mode", ram + 0x4000000, false, false, hyp_mode},
      {"HYP mode with a move", ram + 0x8020, true, false, hyp_mode},
      {"load offset 0", 0, false, false, svc_mode, 0x2000000},
      {"ARM926", ram + 0x8000, true, false, svc_mode, ram, 0x41069265},
      {"ARM1136", ram + 0x8000, true, false, svc_mode, ram, 0x4117b363},
  };
  for (const RawBoot& boot : boots) {
    expect_raw_boot(image, boot);
  }
  // 256 MiB from 0xf0000000 end exactly at 2^32, which is 0 in 32 bits.
  expect_raw_boot(Image(code_like_bytes(0x1000) + Bytes(0x200000)),
                  {"copy in the last 256 MiB", 0xf0008000, true, false, svc_mode, 0xf0000000});
}

TEST_F(Processor, ShortSizeWordHaltsWithoutAStorePastIt) {
  // One byte short, and the writable range ends there too, so a store of the kernel's last byte
  // would be caught.
  const uint32_t size = image.kernel.size() - 1;
  cpu.write(cpu.at("kernel_size_word"), little_endian(size));
  cpu.set_reg(2, 0);
  cpu.writable = {{ram + 0x4000, 0x4000 + size}, data_of(image, cpu.at("boot_header"))};
  uint32_t message = 0;
  cpu.watch(cpu.at("boot_halt"), [&] { message = cpu.reg(0); });
  EXPECT_FALSE(cpu.run(cpu.at("boot_header"), ram + 0x8000));
  // 29 characters and the terminating zero.
  EXPECT_EQ(cpu.read(message, 30), text("XZ-compressed data is corrupt"));
}

TEST_F(Processor, SizeWordAndTreeMayLieAtAnyByte) {
  const Bytes tree = tree_with_ram(ram, 0x8000000);
  for (uint32_t misalignment = 0; misalignment < 4; ++misalignment) {
    Cpu cpu(image, ram + 0x8000);
    // Into the padding at the end of the data, which a move takes along.
    const uint32_t word = cpu.at("data_end") - 8 + misalignment;
    cpu.write(word, little_endian(image.kernel.size()));
    // The distance counts from its own address, so it still holds after the image has moved.
    cpu.write(cpu.at("size_word_distance"), little_endian(word - cpu.at("size_word_distance")));
    const uint32_t r2 = cpu.store(Bytes(misalignment) + tree) + misalignment;
    cpu.set_reg(1, machine_number);
    cpu.set_reg(2, r2);
    ASSERT_TRUE(cpu.run(cpu.at("boot_header"), ram + 0x8000));
    expect_handed_over(cpu, image, machine_number, r2, svc_mode);
  }
}

TEST_F(Processor, HeapHighInMemoryDoesNotWrap) {
  const uint32_t load = cpu.at("boot_header");
  // The routine is called without the startup code, so the slots are relocated by hand.
  for (uint32_t slot = cpu.at("got_start"); slot < cpu.at("got_end"); slot += 4) {
    cpu.write(slot, little_endian(cpu.word(slot) + load));
  }
  cpu.write(cpu.at("heap_start"), little_endian(0xfff00000));
  cpu.write(cpu.at("heap_end"), little_endian(0xfff10000));
  cpu.write(cpu.at("heap_next"), little_endian(0));
  EXPECT_EQ(cpu.call("boot_heap_alloc", {4}), 0xfff00000);
  // The end of this block would wrap past 2^32 to about 0x100000, which is below heap_end. The
  // request has to fail, and after it even 4 bytes are refused, although most of the heap is free.
  EXPECT_EQ(cpu.call("boot_heap_alloc", {0x200000}), 0U);
  EXPECT_EQ(cpu.call("boot_heap_alloc", {4}), 0U);
}

TEST_F(Processor, ConsoleHearsTheProgress) {
  std::string console;
  cpu.watch(cpu.at("boot_console_put"), [&] { console += static_cast<char>(cpu.reg(0)); });
  cpu.set_reg(2, 0);
  EXPECT_TRUE(cpu.run(cpu.at("boot_header"), ram + 0x8000));
  EXPECT_EQ(console, "Uncompressing Orvex... done, booting the kernel.\n");
}

TEST_F(Processor, UefiHandoverCleansItselfAndTheTreeBeforeTheCachesGoOff) {
  constexpr uint32_t kernel = ram + 0x208000;
  constexpr uint32_t firmware_on = 0x1005;
  constexpr uint32_t thumb_exceptions = 1 << 30;
  for (const uint32_t mode : {svc_mode, hyp_mode}) {
    for (const bool mmu_on : {true, false}) {
      SCOPED_TRACE(hex(mode) + (mmu_on ? ", MMU on" : ", MMU off"));
      Cpu cpu(image, ram + 0x4000000);
      // One byte more than 4 KiB, so the last byte lies in a cache line of its own. The contents
      // are zeros, as the tree is just passed on.
      const Range tree{cpu.store(Bytes(0x1001)), 0x1001};
      cpu.status = mode | 0x80;
      cpu.writable = {{kernel, image.kernel.size()}, data_of(image, cpu.at("boot_header"))};
      // With the MMU on, the image and the tree are left in the outer cache, and the firmware's
      // table stays in use. With it off, the boot builds its own table, so the 16 KiB below the
      // kernel become writable.
      if (mmu_on) {
        cpu.cp15[mode == hyp_mode ? "HSCTLR" : "SCTLR"] |= firmware_on | thumb_exceptions;
        cpu.leave_in_outer_cache({cpu.at("boot_header"), image.file.size()});
        cpu.leave_in_outer_cache(tree);
      } else {
        cpu.writable.push_back({kernel - 0x4000, 0x4000});
      }
      cpu.watch(cpu.at("unpack_kernel"), [&] {
        EXPECT_EQ(cpu.reg(sp), cpu.at("stack_top"));
        // HYP mode is left for SVC just when the MMU was off; otherwise the mode and masks of the
        // entry stay.
        EXPECT_EQ(cpu.status, mode == hyp_mode && !mmu_on ? 0x1d3 : mode | 0x80);
        EXPECT_EQ(cpu.cp15["TTBR0"], mmu_on ? 0 : kernel - 0x4000);
      });

      cpu.set_reg(0, kernel);
      cpu.set_reg(1, tree.start);
      cpu.set_reg(2, tree.size);
      ASSERT_TRUE(cpu.run(cpu.at("uefi_handover_entry"), kernel));
      expect_handed_over(cpu, image, 0xffffffff, tree.start, mode);
      EXPECT_TRUE(cpu.is_in_memory(tree));
      // Thumb exceptions (bit 30) were switched on above and have to be off for the kernel.
      EXPECT_EQ(cpu.cp15["HSCTLR"] & thumb_exceptions, 0U);
    }
  }
}

}  // namespace
