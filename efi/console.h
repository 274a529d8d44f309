// The stub's one way to report: the firmware's text console.
#pragma once

#include <cstdint>

#include "efi/uefi/base.h"

// A message with a level begins with the byte 0x01 and the level's digit.
#define LEVEL_ERROR "\0013"
#define LEVEL_WARNING "\0014"
#define LEVEL_INFO "\0016"
#define LEVEL_DEBUG "\0017"

constexpr int32_t message_level_quiet = 4;
constexpr int32_t message_level_default = 7;
constexpr int32_t message_level_debug = 10;

// Only messages of a lower level are printed.
extern int32_t message_level;

Status print_utf16(const char16_t* text);

// A byte that is not part of valid UTF-8 is taken as Latin-1.
void print_text(const char* text);

// Returns the text's length, 0 if its level suppressed it, or -1 if it had to be cut.
int32_t log_printf(const char* format, ...);
