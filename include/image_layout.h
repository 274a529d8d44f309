// The numbers that the assembly, the C++ and the linker script (boot/image.lds) share.
#pragma once

// The file.
#define BOOT_HEADER_SIZE 0x40
#define PE_HEADERS_SIZE 0x1000
#define PE_SECTION_ALIGNMENT 0x1000
#define PE_FILE_ALIGNMENT 0x200
#define KERNEL_SIZE_WORD_SIZE 4

// The memory behind the zero-initialised data, in this order.
#define BOOT_STACK_SIZE 0x1000
#define BOOT_HEAP_SIZE 0x10000
// Keeps the translation table, which lies just below the kernel, out of the heap.
#define HEAP_MARGIN TRANSLATION_TABLE_SIZE

// The kernel's place.
#define RAM_BASE_GUESS_MASK 0xf8000000
#define RAM_BASE_ALIGNMENT 0x200000
#define KERNEL_OFFSET 0x8000
#define TRANSLATION_TABLE_SIZE 0x4000
// A kernel closer than this above the zero-initialised data may have its table inside the image.
#define DEFERRAL_DISTANCE 0x103ff8

// The move out of the kernel's way.
#define MOVE_GAP 0x900
#define MOVE_ALIGNMENT 0x100
#define MOVE_STEP 32

#ifdef __cplusplus

#include <array>
#include <cstddef>
#include <cstdint>

// Tells a boot loader how much room the kernel needs.
struct SizeTable {
  uint32_t entry_words;
  uint32_t tag;
  uint32_t size_word_offset;
  uint32_t kernel_bss_size;
  uint32_t kernel_offset;
  uint32_t heap_size;
  uint32_t end;
};
static_assert(sizeof(SizeTable) == 28 && offsetof(SizeTable, kernel_bss_size) == 12);

extern "C" {
extern const SizeTable size_table;

// The XZ stream and, as the last four bytes, the kernel's size: little-endian, at any alignment.
extern const uint8_t kernel_payload[];
extern const uint8_t kernel_size_word[KERNEL_SIZE_WORD_SIZE];
extern const uint8_t kernel_payload_end[];
}

#endif
