/*
 * Runs a guest in QEMU and lets a test watch it from outside. Guest RAM is a memory file mapped
 * into both processes, so read and write work directly on it, before or during the run. The
 * console arrives through the child's standard streams, and the monitor is a socket pair that
 * serves register dumps. start has to come before the waiting and register calls, which use the
 * process it creates.
 */
#include "tests/machine/emulator.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

Emulator::Emulator(Board board) : board_(std::move(board)), memory_file_(memfd_create("ram", 0)) {
  if (ftruncate(memory_file_, ram_size) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM, 0, monitor_) != 0) {
    throw std::runtime_error("no memory or monitor for the emulator");
  }
  memory_ = static_cast<uint8_t*>(
      mmap(nullptr, ram_size, PROT_READ | PROT_WRITE, MAP_SHARED, memory_file_, 0));
}

Emulator::~Emulator() {
  // The process object goes first, while the memory and the monitor that it was given still exist.
  qemu_.reset();
  munmap(memory_, ram_size);
  close(memory_file_);
  close(monitor_[0]);
}

std::span<uint8_t> Emulator::ram(uint32_t address, size_t size) {
  // An address below the RAM becomes a huge offset, so the one comparison covers both ends.
  const size_t offset = address - board_.ram_base;
  if (offset + size > ram_size) {
    throw std::out_of_range(hex(address) + " is not in RAM");
  }
  return {memory_ + offset, size};
}

Bytes Emulator::read(uint32_t address, size_t size) {
  const auto bytes = ram(address, size);
  return {bytes.begin(), bytes.end()};
}

void Emulator::write(uint32_t address, const Bytes& bytes) {
  std::ranges::copy(bytes, ram(address, bytes.size()).begin());
}

void Emulator::start(const Words& options) {
  // The B suffix matters, as QEMU takes a bare -m number for MiB.
  const std::string size = std::to_string(ram_size) + "B";
  const Words processor = {"-M", board_.machine + ",memory-backend=ram", "-cpu", board_.cpu};
  // QEMU opens this path itself, so the descriptor has to survive the exec; memfd_create got no
  // close-on-exec flag. share=on makes writes visible on both sides.
  const Words memory = {"-m", size, "-object",
                        "memory-backend-file,id=ram,share=on,size=" + size +
                            ",mem-path=/proc/self/fd/" + std::to_string(memory_file_)};
  const Words console = {"-chardev",        "stdio,id=console,mux=on", "-serial",
                         "chardev:console", "-semihosting-config",     "enable=on,chardev=console"};
  const Words monitor = {"-chardev", "socket,id=monitor,fd=" + std::to_string(monitor_[1]), "-mon",
                         "monitor"};
  qemu_.emplace(Words{"qemu-system-arm", "-nodefaults", "-display", "none"} + processor + memory +
                console + monitor + options);
  // With our copy of the guest's end closed, recv reports the end of the stream once QEMU is gone,
  // and registers does not hang.
  close(monitor_[1]);
}

void Emulator::start_loader(const LoaderOrders& orders, const Words& options) {
  const uint32_t address = board_.ram_base + ram_size - 0x1000;
  const auto* record = reinterpret_cast<const uint8_t*>(&orders);
  write(address, read_file(ARM_BUILD_DIRECTORY "/test_loader.bin"));
  // The orders overwrite bytes 0x20 and on of the loader, so they are written after it. Both have
  // to be in place before the processor starts at this address, in the last page of RAM.
  write(address + 0x20, Bytes(record, record + sizeof orders));
  start(options + Words{"-device", "loader,cpu-num=0,addr=" + hex(address)});
}

// Gives false both when the emulator ends and when two minutes pass; the condition is not tried
// again after the end.
bool Emulator::wait_for(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 2min;
  while (!qemu_->status() && std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

bool Emulator::powers_off() {
  // A condition that never holds turns this into a wait for the end. After a timeout there is
  // still no status, which does not equal 0.
  wait_for([] { return false; });
  return qemu_->status() == 0;
}

bool Emulator::comes_to_rest_in(uint32_t start, uint32_t end) {
  uint32_t last = 0;
  return wait_for([&] {
    const std::string text = registers();
    const size_t field = text.find("R15=");
    const uint32_t pc = field != text.npos ? std::stoul(text.substr(field + 4), nullptr, 16) : 0;
    // At rest means the same program counter in two polls running, at least 5 ms apart. The
    // exchange stands first so that `last` is updated even when the address is out of range.
    return std::exchange(last, pc) == pc && pc >= start && pc < end;
  });
}

std::string Emulator::registers() {
  const std::string_view command = "info registers\n";
  // MSG_NOSIGNAL turns a write to a dead emulator into an error instead of a fatal signal; the
  // loop below then notices the end.
  send(monitor_[0], command.data(), command.size(), MSG_NOSIGNAL);
  std::string text;
  // Reads single bytes and stops at the end of the line that holds PSR=, so what follows stays in
  // the socket. The echoed command before R00= is cut off at the end.
  for (char next = 0; !(text.ends_with("\n") && text.find("PSR=") != text.npos); text += next) {
    if (recv(monitor_[0], &next, 1, 0) != 1) {
      return "(the emulator has ended)\n";
    }
  }
  return text.substr(text.find("R00="));
}

std::string Emulator::report(const std::string& subject) const {
  // The added newline lets the first console line match like the others. Two spaces have to follow
  // the subject, so a longer subject that begins the same is not taken for it.
  const std::string text = "\n" + console();
  const size_t line = text.find("\n" + subject + "  ");
  if (line == text.npos) {
    return "";
  }
  const size_t start = text.find_first_not_of(' ', line + 1 + subject.size());
  return text.substr(start, text.find('\n', start) - start);
}

uint32_t Emulator::reported_number(const std::string& subject, const std::string& after) const {
  const std::string line = report(subject);
  const size_t place = line.find(after);
  if (line.empty() || place == line.npos) {
    throw std::runtime_error("the kernel has not reported '" + subject + "':\n" + console());
  }
  // Base 0 accepts decimal and 0x numbers alike, and parsing stops at the first character that
  // does not belong.
  return std::stoul(line.substr(place + after.size()), nullptr, 0);
}

std::string Emulator::diagnosis() {
  return "console:\n" + console() + "\nregisters:\n" + registers();
}
