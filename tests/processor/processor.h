// The real assembled code under Unicorn. The system side of the processor is modelled here:
// coprocessor registers, modes, and caches that forgive nothing.
#pragma once

#include <gmock/gmock.h>
#include <unicorn/unicorn.h>

#include <functional>
#include <set>
#include <unordered_set>

#include "tests/common/image.h"

inline constexpr uint32_t svc_mode = 0x13;
inline constexpr uint32_t hyp_mode = 0x1a;
inline constexpr int sp = 13;
inline constexpr int lr = 14;
inline constexpr int pc = 15;

struct Range {
  uint64_t start;
  uint64_t size;

  [[nodiscard]] bool holds(uint64_t address) const { return address - start < size; }
};

class Cpu {
 public:
  // A Cortex-A15 in SVC mode with everything off, and the image at `load` in 256 MiB of RAM.
  Cpu(const Image& image, uint32_t load);
  Cpu(const Cpu&) = delete;
  ~Cpu();

  // A symbol's address in the loaded image.
  [[nodiscard]] uint32_t at(const std::string& symbol) const { return load_ + image_[symbol]; }

  [[nodiscard]] uint32_t reg(int number) const;
  void set_reg(int number, uint32_t value);
  [[nodiscard]] uint32_t mode() const { return status & 0x1f; }

  [[nodiscard]] Bytes read(uint32_t address, size_t size) const;
  [[nodiscard]] uint32_t word(uint32_t address) const;
  void write(uint32_t address, const Bytes& bytes);
  // Into RAM that the image does not use.
  uint32_t store(const Bytes& bytes);

  // False if the code ends in a loop on itself instead of at `goal`.
  bool run(uint32_t start, uint32_t goal);
  bool try_call(const std::string& symbol, std::initializer_list<uint32_t> arguments = {});
  uint32_t call(const std::string& symbol, std::initializer_list<uint32_t> arguments = {});

  void watch(uint32_t address, std::function<void()> action) { watches_[address] = action; }
  // The address of a routine that runs `body` and returns its result.
  uint32_t routine(const std::function<uint32_t()>& body);

  // As firmware leaves what it has loaded: fit to run, but not yet in memory.
  void leave_in_outer_cache(Range range);
  [[nodiscard]] bool is_in_memory(Range range) const;

  std::map<std::string, uint32_t> cp15;  // by name; one that is never set reads as 0
  std::map<std::string, uint32_t> stuck_at_zero;
  uint32_t status = svc_mode;                 // CPSR without the condition flags
  std::map<uint32_t, uint32_t> saved_status;  // by mode
  std::vector<Range> writable{{0, 1ULL << 32}};

  Words trace;                        // coprocessor writes, barriers and exceptions
  std::set<uint32_t> stack_pointers;  // at every store
  std::function<void(uint32_t)> on_load = [](uint32_t) {};

 private:
  void step(uint32_t address);
  void check_fetch(uint32_t address);
  void access(bool is_store, uint32_t address, uint32_t size);
  [[nodiscard]] bool condition_holds(uint32_t instruction) const;
  std::optional<uint32_t> serve(uint32_t instruction, uint32_t address);
  void serve_coprocessor(uint32_t instruction, uint32_t address);
  void serve_status_write(uint32_t instruction);
  void maintain_caches(const std::string& operation, uint32_t operand);
  [[nodiscard]] uint32_t control() { return cp15[mode() == hyp_mode ? "HSCTLR" : "SCTLR"]; }
  void fault(const std::string& what);

  const Image& image_;
  uint32_t load_;
  Range ram_;
  uint8_t* memory_;
  uint32_t spare_;
  uc_engine* engine_ = nullptr;
  std::map<uint32_t, std::function<void()>> watches_;
  uint32_t goal_ = 0;
  uint64_t steps_left_ = 0;
  uint32_t elr_hyp_ = 0;
  uint32_t last_control_write_ = 0;
  unsigned test_cleans_ = 0;

  // Cache lines, by address.
  std::unordered_set<uint32_t> dirty_;  // not visible to instruction fetches
  std::unordered_set<uint32_t> not_in_memory_;
  std::unordered_set<uint32_t> stale_;  // the instruction cache may hold something older
};

class Processor : public testing::Test {
 protected:
  static constexpr uint32_t ram = 0x80000000;

  const Image image{code_like_bytes(0x3001)};
  Cpu cpu{image, ram + 0x4000000};
};
