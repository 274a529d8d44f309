/*
 * Gives the tests byte strings, files and child processes. A Child runs a command with its input
 * from /dev/null and both output streams in a file in its own temporary directory. It can be
 * polled or waited for, and is killed if still running when it is destroyed. run waits for the
 * end, and output_of also turns a non-zero status into an exception that carries the output.
 */
#include "tests/common/system.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Words operator+(Words left, const Words& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

Bytes little_endian(uint64_t value, size_t size) {
  Bytes bytes;
  // The size governs the loop, not the value, so 0 still gives `size` bytes.
  for (; bytes.size() < size; value >>= 8) {
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

std::string hex(uint64_t value) {
  // Room for the prefix, 16 digits and the terminator.
  char text[19];
  snprintf(text, sizeof text, "0x%08lx", value);
  return text;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

Bytes read_file(const std::filesystem::path& path) { return bytes_of(read_text(path)); }

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp replaces the X's in place, so `name` then holds the real path.
  std::string name = std::filesystem::temp_directory_path() / "orvex-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make " + name);
  }
  root_ = name;
}

TemporaryDirectory::~TemporaryDirectory() { std::filesystem::remove_all(root_); }

std::string TemporaryDirectory::write(const std::string& name,
                                      std::span<const uint8_t> contents) const {
  const auto file = root_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary);
  // Without the flush, a failure to write buffered bytes would show only in the destructor, where
  // nobody looks.
  if (!stream.write(reinterpret_cast<const char*>(contents.data()), contents.size()).flush()) {
    throw std::runtime_error("cannot write " + file.string());
  }
  return file;
}

Child::Child(const Words& command) {
  std::vector<const char*> arguments;
  for (const std::string& word : command) {
    arguments.push_back(word.c_str());
  }
  arguments.push_back(nullptr);
  // Made before the fork, because the child opens the file without O_CREAT.
  const std::string output = directory_.write("output", {});

  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("cannot start " + command[0]);
  }
  if (pid_ == 0) {
    // Has the kernel kill the child if the test dies first, so that no process is left behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(open(output.c_str(), O_WRONLY | O_APPEND), STDOUT_FILENO);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    execvp(arguments[0], const_cast<char**>(arguments.data()));
    perror(arguments[0]);
    // Reached only if execvp fails. _exit skips the destructors and exit handlers copied from the
    // parent, and 127 is the shell's status for a command not found.
    _exit(127);
  }
}

Child::~Child() {
  // Once a status is known the process has been reaped, and its number may belong to another one.
  // Otherwise the wait after the kill reaps it.
  if (!status_) {
    kill(pid_, SIGKILL);
    status(true);
  }
}

std::optional<int> Child::status(bool wait) {
  int raw = 0;
  // With WNOHANG waitpid returns 0 while the child runs, and the status stays empty. A child is
  // reaped only once, so the result is kept for later calls.
  if (!status_ && waitpid(pid_, &raw, wait ? 0 : WNOHANG) == pid_) {
    // Death by a signal is told as shells do: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  return status_;
}

Outcome run(const Words& command) {
  Child child(command);
  // Braces evaluate from left to right, so the output is read after the child has ended.
  return {child.status(true).value(), child.output()};
}

std::string output_of(const Words& command) {
  const Outcome outcome = run(command);
  if (outcome.status != 0) {
    throw std::runtime_error(command[0] + " failed: " + outcome.output);
  }
  return outcome.output;
}
