// The boot console and the one failure exit. Both work before any global data is usable.
#pragma once

// The console's character sink; the build chooses it.
void boot_console_put(char character);

void boot_console(const char* text);

// Leaves the processor's state as it is, for a debugger to find.
extern "C" [[noreturn]] void boot_halt(const char* message);
