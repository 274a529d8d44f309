// Usage: bench ARM_LIBRARY
// Counts the instructions of whole boots round that library's code. Fails if a figure misses its
// mark.

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "bench/places.h"
#include "tests/common/device_tree.h"
#include "tests/machine/emulator.h"

namespace {

// sample_of divides both by its 40 slices, and each division comes out whole: 100,000 bytes taken
// at every 850,000.
constexpr size_t small_size = 4'000'000;
constexpr size_t large_size = 34'000'000;

// An instruction then takes a nanosecond, and the timer ticks every 16.
const Words count_instructions = {"-icount", "shift=0,sleep=off"};
constexpr double instructions_per_tick = 16;

// Has objcopy write the library's .text into a temporary directory and reads it back. Less than
// large_size is refused and more is cut off, so sample_of can slice at fixed offsets and runs with
// different libraries boot kernels from the same amount of code.
Bytes code_of(const std::string& library) {
  const TemporaryDirectory directory;
  output_of(
      {"arm-none-eabi-objcopy", "-O", "binary", "-j", ".text", library, directory.path("code")});
  Bytes code = read_file(directory.path("code"));
  if (code.size() < large_size) {
    throw std::runtime_error(library + " has too little code");
  }
  code.resize(large_size);
  return code;
}

// Slices from all over the code, so that both kernels hold the same kind of data.
Bytes sample_of(const Bytes& code) {
  constexpr size_t slices = 40;
  Bytes sample;
  for (size_t i = 0; i < slices; ++i) {
    const auto slice = code.begin() + i * (large_size / slices);
    // The last slice starts at 39 * 850,000 = 33,150,000 and ends 100,000 bytes later, still
    // within the code.
    sample.insert(sample.end(), slice, slice + small_size / slices);
  }
  return sample;
}

// Stops before the size word, so the decoders get the bare stream and its length can count as the
// payload.
Bytes stream_of(const Image& image) {
  return {&image.file[image["kernel_payload"]], &image.file[image["kernel_size_word"]]};
}

// Callers read RAM and reports only after this, because a run that did not power off has no
// figures worth using.
void finish(Emulator& qemu) {
  if (!qemu.powers_off()) {
    throw std::runtime_error(qemu.diagnosis());
  }
}

double instructions(const Emulator& qemu, const std::string& subject) {
  return qemu.reported_number(subject, "") * instructions_per_tick;
}

struct Boot {
  double instructions;
  size_t stack_peak;
};

// The image is loaded at the kernel's own place, so it has to move.
Boot boot(const Image& image) {
  constexpr uint32_t load = 0x8000;
  constexpr uint32_t tree = 0x10000000;
  constexpr uint8_t paint = 0xa5;
  Emulator qemu(bare("cortex-a15"));
  // The paint goes down first, from address 0 to 0x20000 past the room for kernel and file;
  // written later, it would wipe out the file.
  qemu.write(0, Bytes(load + image.kernel.size() + image.file.size() + 0x20000, paint));
  qemu.write(load, image.file);
  qemu.write(tree, tree_with_ram(0, Emulator::ram_size));
  qemu.start_loader({.r2 = tree, .entry = load}, count_instructions);
  finish(qemu);

  // Clearing the zero-initialised data may run 12 bytes into the stack.
  const uint32_t base = load + image.move_offset(load, load);
  // The stack lies above bss_end and grows downwards, so the lowest byte without paint marks its
  // peak. If that byte is 0xc00 above bss_end, the peak is 0x1000 - 0xc00 = 0x400 bytes.
  const auto stack = qemu.ram(base + image["bss_end"], 0x1000).subspan(12);
  const auto deepest = std::ranges::find_if(stack, [](uint8_t byte) { return byte != paint; });
  return {instructions(qemu, "timer"), static_cast<size_t>(stack.end() - deepest)};
}

// Both counts come from one run over the same stream. heap_peak is what the own decoder had
// allocated when it finished.
struct Decoders {
  double liblzma;
  double own;
  uint32_t heap_peak;
};

Decoders decode(const Image& image) {
  const Bytes stream = stream_of(image);
  Emulator qemu(bare("cortex-a15"));
  qemu.write(0, bytes_of(output_of(
                    {SOURCE_DIRECTORY "/demo/seal", ARM_BUILD_DIRECTORY "/bench_decoders.bin"})));
  qemu.write(bench_stream, stream);
  // demo_main takes the stream's address from r0 and its size from r1.
  qemu.start_loader({.r0 = bench_stream, .r1 = static_cast<uint32_t>(stream.size()), .entry = 0},
                    count_instructions);
  finish(qemu);
  // The counts are accepted only if both decoders have reproduced the kernel that went into the
  // image.
  for (const uint32_t output : {liblzma_output, own_output}) {
    if (qemu.read(output, image.kernel.size()) != image.kernel) {
      throw std::runtime_error("a decoder has not given the kernel back");
    }
  }
  return {instructions(qemu, "liblzma"), instructions(qemu, "own decoder"),
          qemu.reported_number("heap", "")};
}

// One thread keeps xz from cutting the kernel into separately compressed blocks, which could make
// the yardstick larger.
size_t size_by_plain_xz(const Bytes& kernel) {
  const TemporaryDirectory directory;
  return output_of({"xz", "--threads=1", "--check=crc32", "--arm", "--lzma2=preset=6", "--stdout",
                    directory.write("kernel", kernel)})
      .size();
}

// A value equal to its limit passes. The verdict goes back to main, which derives the exit status
// from it.
bool row(const char* figure, double value, double most, int decimals) {
  printf("| %-58s | %8.*f | %8.*f |%s\n", figure, decimals, value, decimals, most,
         value <= most ? "" : " MISSED");
  return value <= most;
}

}  // namespace

int main(int count, char** arguments) try {
  if (count != 2) {
    throw std::runtime_error("usage: bench ARM_LIBRARY");
  }
  const Bytes code = code_of(arguments[1]);
  const Image small(demo_kernel(sample_of(code)));
  const Image large(demo_kernel(code));
  const Boot small_boot = boot(small);
  const Boot large_boot = boot(large);
  const Decoders decoders = decode(small);
  const double payload = stream_of(small).size();

  printf("Instructions in an emulated Cortex-A15, not cycles on a board.\n");
  printf("A kernel of %zu bytes: the whole boot takes %.0f, liblzma alone %.0f.\n\n",
         small.kernel.size(), small_boot.instructions, decoders.liblzma);
  printf("| %-58s | measured |  at most |\n|-%s-|---------:|---------:|\n", "figure",
         std::string(58, '-').c_str());
  // Initialisers run in order and none is skipped, so a miss does not hide the rows after it. In
  // the second row, 995 instructions of decoding in a boot of 1000 would give 0.5 %. The third has
  // no fixed limit: the small kernel's own figure is the most that the large one may reach.
  const bool rows[] = {
      row("whole raw boot with a move, over liblzma's decode alone",
          small_boot.instructions / decoders.liblzma, 0.9, 3),
      row("all that is not decoding, filter or CRC, in % of the boot",
          100 * (1 - decoders.own / small_boot.instructions), 1, 2),
      row("instructions a byte at 34 MB, against those at 4 MB",
          large_boot.instructions / large.kernel.size(),
          small_boot.instructions / small.kernel.size(), 1),
      row("the payload, over `xz -6` with the same filters",
          payload / size_by_plain_xz(small.kernel), 1, 3),
      row("the file without its payload, in bytes", small.file.size() - payload, 72 * 1024, 0),
      row("the boot heap's peak, in bytes", decoders.heap_peak, 0x10000, 0),
      row("the stack's peak, in bytes", small_boot.stack_peak, 0x1000, 0),
  };
  return std::ranges::count(rows, false) == 0 ? 0 : 1;
} catch (const std::exception& error) {
  // Status 1 stands for a missed mark as well as for a run that broke off; only the latter prints
  // here.
  fprintf(stderr, "error: %s\n", error.what());
  return 1;
}
