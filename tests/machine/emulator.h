// One run of qemu-system-arm, whose RAM this process shares.
#pragma once

#include <functional>

#include "tests/common/image.h"

struct Board {
  std::string machine;
  std::string cpu;
  uint32_t ram_base;
};

inline Board virt(const std::string& options = "") {
  return {"virt,highmem=off" + options, "cortex-a15", 0x40000000};
}

// Nothing but a processor and RAM at 0.
inline Board bare(const std::string& cpu) { return {"none", cpu, 0}; }

// For loader/loader.S.
struct LoaderOrders {
  uint32_t r0 = 0xdeadbeef;
  uint32_t r1 = 0;
  uint32_t r2 = 0;
  uint32_t entry;
  uint32_t mode = 0;  // 0: as the processor comes out of reset
};

class Emulator {
 public:
  static constexpr uint32_t ram_size = 0x20000000;

  explicit Emulator(Board board);
  Emulator(const Emulator&) = delete;
  ~Emulator();

  std::span<uint8_t> ram(uint32_t address, size_t size);
  Bytes read(uint32_t address, size_t size);
  void write(uint32_t address, const Bytes& bytes);

  void start(const Words& options);
  void start_loader(const LoaderOrders& orders, const Words& options = {});

  // Both give up after two minutes.
  bool powers_off();
  bool comes_to_rest_in(uint32_t start, uint32_t end);

  [[nodiscard]] std::string console() const { return qemu_->output(); }
  // The rest of the demo kernel's line on a subject; empty without one.
  [[nodiscard]] std::string report(const std::string& subject) const;
  [[nodiscard]] uint32_t reported_number(const std::string& subject,
                                         const std::string& after) const;
  // The console and the registers.
  std::string diagnosis();

 private:
  bool wait_for(const std::function<bool()>& condition);
  std::string registers();

  Board board_;
  int memory_file_;
  uint8_t* memory_;
  int monitor_[2];
  std::optional<Child> qemu_;
};
