// Files and processes. What goes wrong here is thrown.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using Words = std::vector<std::string>;

Bytes operator+(Bytes left, const Bytes& right);
Words operator+(Words left, const Words& right);
Bytes bytes_of(std::string_view text);
Bytes little_endian(uint64_t value, size_t size = 4);

// "0x" and eight digits.
std::string hex(uint64_t value);

Bytes read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

class TemporaryDirectory {
 public:
  TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();

  [[nodiscard]] std::string path(const std::string& name = "") const { return root_ / name; }

  // Makes the file and the directories above it, and returns its path.
  std::string write(const std::string& name, std::span<const uint8_t> contents) const;

 private:
  std::filesystem::path root_;
};

// A running program. It ends with this object at the latest, and with this process.
class Child {
 public:
  explicit Child(const Words& command);
  Child(const Child&) = delete;
  ~Child();

  // The exit status, once there is one.
  std::optional<int> status(bool wait = false);

  // Standard output and standard error so far.
  [[nodiscard]] std::string output() const { return read_text(directory_.path("output")); }

 private:
  TemporaryDirectory directory_;
  pid_t pid_;
  std::optional<int> status_;
};

struct Outcome {
  int status;
  std::string output;
};

Outcome run(const Words& command);

// The output of a command that has to succeed.
std::string output_of(const Words& command);
