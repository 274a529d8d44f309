/*
 * Runs caches_enable, caches_clean_range and caches_disable on the modelled processor and compares
 * the operations they record with written-out lists. operations() makes each call, checks the
 * registers that have to survive it and returns the trace as one line of text. The first test goes
 * through processor IDs, and the later ones vary the feature registers, the range, the cache type
 * and the place of the translation table. State stays in the Cpu between calls, so the order of
 * calls within a test matters.
 */
#include <sstream>

#include "tests/processor/processor.h"

namespace {

using testing::ElementsAreArray;

// Passed in r4. The table goes 0x4000 below it, and bit 0 is a flag that is no part of the
// address: when set, caches_clean_range does the work meant for caches that are off.
constexpr uint32_t destination = 0x80008000;

// Shortens every value, so that the expectations below stay readable.
std::string joined(const Words& trace) {
  // Turns "SCTLR=0x0000503f" into "SCTLR=503f" and puts single spaces between events. An event
  // without a value stays as it is.
  std::ostringstream text;
  for (const std::string& event : trace) {
    const size_t sign = event.find('=');
    text << (text.tellp() > 0 ? " " : "") << event.substr(0, sign);
    if (sign != std::string::npos) {
      text << '=' << std::hex << std::stoul(event.substr(sign + 1), nullptr, 16);
    }
  }
  return text.str();
}

// Calls an entry, holds it to its register contract and gives its operations.
std::string operations(Cpu& cpu, const std::string& entry, uint32_t r4 = destination,
                       uint32_t start = 0x1000, uint32_t end = 0x1040) {
  cpu.trace.clear();
  cpu.set_reg(4, r4);
  // caches_enable may change r6 and lr; the other two have to keep r6 and return with lr intact.
  const bool is_enable = entry == "caches_enable";
  const auto kept = [&] {
    return std::array{cpu.reg(4), cpu.reg(5), is_enable ? 0 : cpu.reg(6),
                      cpu.reg(7), cpu.reg(8), cpu.reg(sp)};
  };
  const auto before = kept();
  // Enabling may write the 16 KiB table and nothing else. For the others the range is empty, so
  // they may not store at all.
  cpu.writable = {{(r4 & ~1U) - 0x4000, is_enable ? 0x4000U : 0}};
  cpu.call(entry, {start, end});
  EXPECT_EQ(kept(), before) << entry;
  EXPECT_TRUE(is_enable || cpu.reg(lr) == cpu.reg(pc)) << entry;
  return joined(cpu.trace);
}

std::string clean_by_index() {
  Words trace;
  for (uint32_t segment = 8; segment-- != 0;) {
    for (uint32_t line = 64; line-- != 0;) {
      trace.push_back("clean-index=" + hex(line << 26 | segment << 5));
    }
  }
  return joined(trace);
}

TEST_F(Processor, EveryRowRunsItsOperationsInOrder) {
  // SCTLR starts with only the alignment check on. TTBR0 and DACR stand for the protection unit's
  // cacheable and bufferable bits too.
  const std::string common = "TTBR0=80004000 DACR=ffffffff ";
  // Enabling turns the initial 2 into 0x503f. Disabling clears bits 0, 2 and 3 of that, which
  // leaves 0x5032 with the instruction cache (bit 12) still on.
  const std::string on_v4 = "drain inv-TLB " + common + "SCTLR=503f read-back inv-TLB";
  const std::string off_v4 = "SCTLR=5032 inv-ID inv-TLB";
  // Processors in one row share the same four traces. Empty text means that the call has to do
  // nothing.
  const struct {
    std::vector<uint32_t> midrs;
    std::string enable, clean, clean_while_off, disable;
  } rows[] = {
      {{0x41560610, 0x41020000, 0x41007100, 0x41027100, 0x44027000, 0x41018100}, "", "", "", ""},
      {{0x41807204}, on_v4, "", "", off_v4},
      {{0x41807400},
       "D-region=3f TTBR0=80 DACR=80 D-access=c000 inv-all SCTLR=f inv-all",
       "inv-all",
       "",
       "SCTLR=2 inv-all"},
      {{0x41029400, 0x41059461},
       "D-region=3f I-region=3f TTBR0=80 I-cacheable=80 DACR=80 I-access=c000 D-access=c000 "
       "drain inv-I inv-D SCTLR=102f inv-I inv-D",
       clean_by_index() + " inv-I drain",
       "",
       "SCTLR=1022 drain inv-D inv-I"},
      {{0x41069265, 0x56158400, 0x56251311, 0x4106a262},
       on_v4,
       "test-clean test-clean test-clean inv-I drain",
       "",
       off_v4},
      {{0x4401a11b, 0x6901b119, 0x56056931, 0x54029252, 0x69054117},
       on_v4,
       "inv-I inv-D drain",
       "",
       off_v4},
      {{0x66015261},
       "inv-ID drain inv-TLB " + common + "SCTLR=100f read-back inv-TLB",
       "clean-D inv-I drain",
       "",
       "SCTLR=1002 inv-ID inv-TLB"},
      {{0x4117b363},
       "SCTLR=400000 drain inv-TLB " + common + "SCTLR=40503d read-back inv-TLB",
       "clean-D inv-I clean-unified drain",
       "inv-I drain",
       "SCTLR=405030 inv-ID inv-TLB"},
      {{0x412fc0f1},
       "SCTLR=22 isb drain inv-TLB TTBR0=80004000 DACR=fffffffd TTBCR=7fffffe8 ISB "
       "SCTLR=40503d read-back ISB",
       "clean-line=1000 drain inv-I drain ISB",
       "drain inv-I drain ISB",
       "SCTLR=405038 inv-TLB BPIALL drain ISB"},
  };
  for (const auto& row : rows) {
    for (const uint32_t midr : row.midrs) {
      SCOPED_TRACE(hex(midr));
      Cpu cpu(image, ram + 0x4000000);
      cpu.cp15["MIDR"] = midr;
      cpu.cp15["SCTLR"] = 2;
      // All ones, so that the value written back shows which bits are cleared: 7fffffe8 lacks bits
      // 31, 4, 2, 1 and 0.
      cpu.cp15["TTBCR"] = ~0U;
      // The calls build on each other: caches_disable starts from the SCTLR that caches_enable
      // left.
      EXPECT_EQ(operations(cpu, "caches_enable"), row.enable);
      EXPECT_EQ(operations(cpu, "caches_clean_range"), row.clean);
      EXPECT_EQ(operations(cpu, "caches_clean_range", destination | 1), row.clean_while_off);
      EXPECT_EQ(operations(cpu, "caches_disable"), row.disable);
    }
  }
}

TEST_F(Processor, Armv7FollowsItsFeatureRegisters) {
  cpu.cp15["SCTLR"] = 0x10000000;
  // The lowest digit is 0, which means no VMSA, so enabling may set up no table and leaves the MMU
  // bit clear in 40503c.
  cpu.cp15["ID_MMFR0"] = 0x00210030;
  cpu.cp15["ID_MMFR1"] = 0x00030000;
  // Bit 5 of SCTLR enables the CP15 barriers, so it is set before the first of them. It stays set,
  // which is why the enable below starts without that write.
  EXPECT_EQ(operations(cpu, "caches_clean_range"),
            "SCTLR=10000020 isb clean-D drain inv-I drain ISB");
  EXPECT_EQ(operations(cpu, "caches_enable"), "drain ISB SCTLR=40503c read-back ISB");
  EXPECT_THAT(cpu.stack_pointers, testing::IsEmpty()) << "no table without VMSA";
}

TEST_F(Processor, Armv7CleansEveryLineOfTheRangeOnce) {
  // Bits 16 to 19 of CTR give the line as a power of two in words: 4 means 64 bytes and 3 means
  // 32. The start is rounded down, so 0x101f to 0x1041 takes in three lines, and an empty range at
  // 0x1010 still cleans one. The last two rows cross 0x80000000, where a signed comparison would
  // go wrong, and end at 2^32, written as 0.
  const struct {
    uint32_t ctr, start, end;
    std::vector<uint32_t> lines;
  } cases[] = {
      {0x40000, 0x1000, 0x1000, {}},
      {0x40000, 0x1010, 0x1010, {0x1000}},
      {0x30000, 0x101f, 0x1041, {0x1000, 0x1020, 0x1040}},
      {0x40000, 0x7fffffc0, 0x80000040, {0x7fffffc0, 0x80000000}},
      {0x40000, 0xffffff80, 0, {0xffffff80, 0xffffffc0}},
  };
  for (const auto& [ctr, start, end, lines] : cases) {
    Words expected;
    for (const uint32_t line : lines) {
      expected.push_back("clean-line=" + hex(line));
    }
    cpu.cp15["CTR"] = ctr;
    EXPECT_EQ(operations(cpu, "caches_clean_range", destination, start, end),
              joined(expected + Words{"drain inv-I drain ISB"}));
  }
}

TEST_F(Processor, Armv4EvictsByReadingTwiceItsCache) {
  constexpr uint32_t strongarm = 0x4401a11b;
  const uint32_t area = cpu.at("dcache_flush_v4") & ~63U;
  cpu.cp15["MIDR"] = strongarm;
  // A CTR equal to the MIDR means that there is no cache type register, and 64 KiB are read.
  // Otherwise the size is 512 bytes shifted left by bits 18 to 20, half as much again with bit 14:
  // 6 gives 32 KiB, then 48 KiB, read as 0x18000 bytes. Bits 12 and 13 give the line, 8 bytes
  // shifted left by them.
  for (const auto [ctr, size, stride] : {std::array<uint32_t, 3>{strongarm, 0x10000, 32},
                                         {5 << 18 | 2 << 12, 0x8000, 32},
                                         {6 << 18 | 1 << 14 | 1 << 12, 0x18000, 16}}) {
    std::vector<uint32_t> expected, loads;
    for (uint32_t offset = 0; offset < size; offset += stride) {
      expected.push_back(area + offset);
    }
    cpu.cp15["CTR"] = ctr;
    // Drops the loads made before the flush, such as those of the lookup.
    cpu.watch(cpu.at("dcache_flush_v4"), [&] { loads.clear(); });
    cpu.on_load = [&](uint32_t address) { loads.push_back(address); };
    operations(cpu, "caches_clean_range");
    EXPECT_THAT(loads, ElementsAreArray(expected));
  }
}

TEST_F(Processor, TableCachesTheWindowAndTheRunningCode) {
  // In the second row the destination's own section, 0x801, lies below the window and is cached
  // just because the running code gets two sections from 0x800. In the last rows the window is cut
  // off at section 4096, and the code's second section would lie beyond the table.
  const struct {
    uint32_t midr, cached, load, destination, table;
    Range window;  // in sections
  } cases[] = {
      {0x412fc0f1, 0xc0e, 0x84000000, 0x80008001, 0x80004000, {0x800, 256}},
      {0x41069265, 0xc1e, 0x80080000, 0x80148000, 0x80144000, {0x802, 256}},
      {0x412fc0f1, 0xc0e, 0xf4000000, 0xf0008000, 0xf0004000, {0xf00, 256}},
      {0x412fc0f1, 0xc0e, 0xf1000000, 0xf8008000, 0xf8004000, {0xf80, 128}},
      {0x412fc0f1, 0xc0e, 0xfff00000, 0xf8008000, 0xf8004000, {0xf80, 128}},
  };
  for (const auto& [midr, cached, load, r4, table, window] : cases) {
    SCOPED_TRACE(hex(load));
    Cpu cpu(image, load);
    cpu.cp15["MIDR"] = midr;
    operations(cpu, "caches_enable", r4);
    for (uint32_t section = 0; section < 4096; ++section) {
      const bool is_cached = window.holds(section) || Range{load >> 20, 2}.holds(section);
      // Section 0x800 in the first row has to read 0x80000c0e, and an uncached section such as 0
      // reads 0x00000c12.
      ASSERT_EQ(hex(cpu.word(table + 4 * section)),
                hex(section << 20 | (is_cached ? cached : 0xc12)));
    }
  }
}

}  // namespace
