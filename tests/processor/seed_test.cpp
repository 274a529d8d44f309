#include "tests/processor/processor.h"

namespace {

// A table of `size` bytes with the given words in it.
uint32_t record(Cpu& cpu, size_t size, std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
  const uint32_t address = cpu.store(Bytes(size));
  for (const auto& [offset, value] : words) {
    cpu.write(address + offset, little_endian(value));
  }
  return address;
}

// The host's tests cannot tell what the ARM compiler has made of the wiping.
TEST_F(Processor, OptimisedCodeWipesSeedsBeforeFreeingThem) {
  for (const uint32_t install_status : {0U, 0x80000007U}) {
    const uint32_t earlier = cpu.store(little_endian(8) + Bytes(8, 'e'));
    const uint32_t block = cpu.store(Bytes(44, 'j'));
    const auto giving = [&](uint32_t value) {
      return cpu.routine([&, value] {
        cpu.write(cpu.reg(2), little_endian(value));
        return 0;
      });
    };
    const uint32_t get_rng = cpu.routine([&] {
      cpu.write(cpu.reg(3), Bytes(cpu.reg(2), 'r'));
      return 0;
    });
    std::vector<Bytes> freed;
    const uint32_t free_pool = cpu.routine([&] {
      freed.push_back(cpu.read(cpu.reg(0), cpu.reg(0) == block ? 44 : 12));
      return 0;
    });
    const uint32_t install = cpu.routine([=] { return install_status; });

    const uint32_t services = record(cpu, 0xb0,
                                     {{0x2c, giving(block)},
                                      {0x30, free_pool},
                                      {0x6c, install},
                                      {0xac, giving(record(cpu, 8, {{4, get_rng}}))}});
    const uint32_t console = record(cpu, 8, {{4, cpu.routine([] { return 0; })}});
    const uint32_t seed_entry = record(
        cpu, 20,
        {{0, 0x1ce1e5bc}, {4, 0x42f27ceb}, {8, 0xad8ae581}, {12, 0x7bf580f1}, {16, earlier}});
    cpu.write(cpu.at("firmware_system_table"),
              little_endian(record(
                  cpu, 0x48, {{0x2c, console}, {0x3c, services}, {0x40, 1}, {0x44, seed_entry}})));

    EXPECT_EQ(cpu.call("install_random_seed"), install_status);
    EXPECT_THAT(
        freed, testing::ElementsAre(install_status == 0 ? little_endian(8) + Bytes(8) : Bytes(44)));
  }
}

}  // namespace
