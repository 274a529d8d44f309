// The demo kernel reports what it was handed and powers off. It does both through semihosting, so
// it needs no driver and runs on any emulated machine.
#pragma once

// The stack follows the kernel's last byte; it is all the zero-initialised memory there is.
#define DEMO_STACK_SIZE 0x2000

#ifdef __cplusplus

#include <cstdint>

// The kernel's first bytes, filled in by demo/seal.
struct DemoHeader {
  uint32_t branch;
  uint32_t body_crc;
  uint32_t body_size;
};
static_assert(sizeof(DemoHeader) == 12);

// What start.S found at the first instruction.
struct Arrival {
  uint32_t r0;
  uint32_t r1;
  uint32_t r2;
  uint32_t timer_ticks;  // since reset; 0 without a generic timer
};

extern "C" {
extern const DemoHeader demo_header;
uint32_t semihosting_call(uint32_t operation, uintptr_t argument);
[[noreturn]] void demo_main(const Arrival* arrival);
}

// One line of the report.
void report(const char* subject, const char* format, ...);
[[noreturn]] void power_off(bool success);

void report_device_tree(const void* tree);
void report_firmware(const void* tree);

// The low 32 bits of a number in /chosen, or 0.
uint32_t chosen_value(const void* tree, const char* name);

#endif
