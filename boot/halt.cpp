#include "boot/halt.h"

#include "freestanding.h"

void boot_console(const char* text) {
  for (; *text != '\0'; ++text) {
    boot_console_put(*text);
  }
}

void boot_halt(const char* message) {
  boot_console("\n\n");
  boot_console(message);
  boot_console("\n\n -- System halted");
  for (;;) {
    // Keeps the loop from being optimised away, and the message where a debugger can read it.
    asm volatile("" : : "r"(message));
  }
}

void report_div_by_zero() { boot_halt("Attempting division by 0!"); }

void report_stack_smash() { boot_halt("stack-protector: Kernel stack is corrupted\n"); }

void report_buffer_overflow(const char* /*routine*/) { boot_halt("detected buffer overflow"); }
