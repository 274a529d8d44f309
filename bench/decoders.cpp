// Runs on the board, at its link-time address, in the demo kernel's frame: times liblzma and our
// own decoder on the stream at r0, of r1 bytes.

#include <lzma.h>

#include <cstdlib>

#include "bench/places.h"
#include "boot/heap.h"
#include "boot/xz/xz.h"
#include "bytes.h"
#include "demo/demo.h"
#include "image_layout.h"

namespace {

uintptr_t next_block = bench_heap;

uint32_t timer_ticks() {
  uint32_t low = 0;
  uint32_t high = 0;
  asm volatile("mrrc p15, 1, %0, %1, c14" : "=r"(low), "=r"(high) : : "memory");
  return low;
}

bool time_liblzma(const uint8_t* stream, size_t size) {
  uint64_t memory_limit = UINT64_MAX;
  size_t read = 0;
  size_t written = 0;
  const uint32_t start = timer_ticks();
  const lzma_ret result =
      lzma_stream_buffer_decode(&memory_limit, 0, nullptr, stream, &read, size,
                                pointer_to(liblzma_output), &written, bench_output_size);
  report("liblzma", "%u ticks", timer_ticks() - start);
  return result == LZMA_OK;
}

bool time_own_decoder(const uint8_t* stream, size_t size) {
  heap_start = address_of(malloc(BOOT_HEAP_SIZE));
  heap_end = heap_start + BOOT_HEAP_SIZE;
  xz_crc32_init();
  xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
  xz_buf buffers{stream, 0, size, pointer_to(own_output), 0, bench_output_size};
  const uint32_t start = timer_ticks();
  const xz_ret result = xz_dec_run(decoder, &buffers);
  report("own decoder", "%u ticks", timer_ticks() - start);
  report("heap", "%u bytes", heap_next - heap_start);
  return result == XZ_STREAM_END;
}

}  // namespace

// Nothing is used twice, and the emulator's RAM starts as zeros.
void* malloc(size_t size) {
  void* block = pointer_to(next_block);
  next_block += align_up(size, 8);
  return block;
}
void* calloc(size_t count, size_t size) { return malloc(count * size); }
void free(void* /*block*/) {}

void demo_main(const Arrival* arrival) {
  const uint8_t* stream = pointer_to(arrival->r0);
  power_off(time_liblzma(stream, arrival->r1) && time_own_decoder(stream, arrival->r1));
}
