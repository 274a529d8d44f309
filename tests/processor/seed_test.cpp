/*
 * Boots the image from its PE entry point against a handful of simulated firmware services and
 * looks at the pool blocks it gives back. Each service is a Cpu::routine() that takes its
 * arguments from r0 to r3 and answers through the pointers among them; record() builds the tables
 * that lead to them. The content of a block is copied at the moment it is freed, which is what the
 * test then searches.
 */
#include "tests/processor/processor.h"

namespace {

// `size` bytes with the given words at the given offsets.
uint32_t record(Cpu& cpu, size_t size, std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
  const uint32_t address = cpu.store(Bytes(size));
  for (const auto& [offset, value] : words) {
    cpu.write(address + offset, little_endian(value));
  }
  return address;
}

// Boots from the PE entry point on just enough firmware, and gives the blocks that were freed.
std::vector<Bytes> blocks_freed_by_a_boot(const Image& image, uint32_t seed_install_status) {
  constexpr uint32_t ram = 0x80000000;
  constexpr uint32_t not_found = 0x8000000e;
  constexpr uint32_t seed_guid = 0x1ce1e5bc;
  constexpr uint32_t rng_guid = 0x3152bca5;
  Cpu cpu(image, ram + 0x4000000);

  // Freeing passes only an address, so the sizes are kept here. The first entry is the earlier
  // seed: a length of 8 and eight bytes of 'e', 12 in all.
  std::map<uint32_t, uint32_t> pools{{cpu.store(little_endian(8) + Bytes(8, 'e')), 12}};
  std::vector<Bytes> freed;
  const auto answer = [&](uint32_t place, const Bytes& bytes) {
    cpu.write(place, bytes);
    return 0U;
  };
  const uint32_t succeed = cpu.routine([] { return 0; });
  const uint32_t refuse = cpu.routine([] { return not_found; });
  const uint32_t get_rng = cpu.routine([&] { return answer(cpu.reg(3), Bytes(cpu.reg(2), 'r')); });

  const uint32_t allocate_pages = cpu.routine([&] {
    // Type 2 asks for a fixed address, which the caller has already filled in; otherwise the
    // answer is a place of our choice.
    const bool at_address = cpu.reg(0) == 2;
    return at_address ? 0 : answer(cpu.reg(3), little_endian(ram + 0x3000000));
  });
  const uint32_t get_memory_map = cpu.routine([&] {
    cpu.write(cpu.reg(0), little_endian(40));
    cpu.write(cpu.reg(3), little_endian(40));
    // One descriptor of 40 bytes: type 7 (free memory), start `ram`, and 0x3000 pages of 4 KiB,
    // which is 48 MiB. The 16-byte values fill the field behind them with zeros too.
    return answer(cpu.reg(1),
                  little_endian(7, 8) + little_endian(ram, 16) + little_endian(0x3000, 16));
  });
  const uint32_t allocate_pool = cpu.routine([&] {
    // Filled with 'j' and not with zeros, so that zeros found later were written by the stub.
    const uint32_t block = cpu.store(Bytes(cpu.reg(1), 'j'));
    pools[block] = cpu.reg(1);
    return answer(cpu.reg(2), little_endian(block));
  });
  const uint32_t free_pool = cpu.routine([&] {
    freed.push_back(cpu.read(cpu.reg(0), pools.at(cpu.reg(0))));
    return 0;
  });
  const uint32_t handle_protocol =
      cpu.routine([&] { return answer(cpu.reg(2), little_endian(record(cpu, 0x20, {}))); });
  const uint32_t install_table =
      cpu.routine([&] { return cpu.word(cpu.reg(0)) == seed_guid ? seed_install_status : 0; });
  const uint32_t locate_protocol = cpu.routine([&] {
    return cpu.word(cpu.reg(0)) == rng_guid
               ? answer(cpu.reg(2), little_endian(record(cpu, 8, {{4, get_rng}})))
               : not_found;
  });

  const uint32_t boot_services = record(cpu, 0xb0,
                                        {{0x20, allocate_pages},
                                         {0x24, succeed},
                                         {0x28, get_memory_map},
                                         {0x2c, allocate_pool},
                                         {0x30, free_pool},
                                         {0x58, handle_protocol},
                                         {0x64, refuse},
                                         {0x68, refuse},
                                         {0x6c, install_table},
                                         {0x80, succeed},
                                         {0xac, locate_protocol}});
  // A GUID of 4 + 8 + 4 bytes and the pointer to the earlier seed, the only entry in the
  // configuration table.
  const uint32_t earlier_seed_entry =
      cpu.store(little_endian(seed_guid) + little_endian(0xad8ae58142f27ceb, 8) +
                little_endian(0x7bf580f1) + little_endian(pools.begin()->first));
  const uint32_t system_table =
      record(cpu, 0x48,
             {{0x2c, record(cpu, 8, {{4, succeed}})},
              {0x38, record(cpu, 0x34, {{0x28, succeed}, {0x30, refuse}})},
              {0x3c, boot_services},
              {0x40, 1},
              {0x44, earlier_seed_entry}});
  cpu.write(system_table, bytes_of("IBI SYST"));

  cpu.set_reg(1, system_table);
  EXPECT_TRUE(cpu.run(cpu.at("uefi_stub_entry"), ram + 0x8000));
  return freed;
}

// The host's tests cannot tell what the ARM compiler has made of the wiping.
TEST_F(Processor, OptimisedStubWipesSeedsBeforeFreeingThem) {
  // Once the new table is installed, the earlier block is freed with its length of 8 intact and
  // its seed zeroed.
  EXPECT_THAT(blocks_freed_by_a_boot(image, 0), testing::Contains(little_endian(8) + Bytes(8)));
  // If installing fails, the new block is freed instead, all 44 bytes of it zero, the length
  // included.
  EXPECT_THAT(blocks_freed_by_a_boot(image, 0x80000007), testing::Contains(Bytes(4 + 32 + 8)));
}

}  // namespace
