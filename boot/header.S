@ What others read: the boot header and the size table for boot loaders, the PE/COFF headers for
@ UEFI firmware. The image is linked at 0, so an address is also a file offset and an RVA.

#include "assembly.inc"
#include "image_layout.h"

#define BOOT_MAGIC                      0x016f2818
#define ENDIANNESS_MARKER               0x04030201
#define SIZE_TABLE_MARKER               0x45454545

#define PE_MACHINE_ARM                  0x01c2
#define PE_EXECUTABLE_IMAGE             0x0002
#define PE_LINE_NUMS_STRIPPED           0x0004
#define PE_32BIT_MACHINE                0x0100
#define PE_DEBUG_STRIPPED               0x0200
#define PE32_MAGIC                      0x010b
#define PE_SUBSYSTEM_EFI_APPLICATION    10
#define PE_DATA_DIRECTORIES             6

#define PE_SECTION_CODE                 0x00000020
#define PE_SECTION_INITIALISED_DATA     0x00000040
#define PE_SECTION_EXECUTE              0x20000000
#define PE_SECTION_READ                 0x40000000
#define PE_SECTION_WRITE                0x80000000

.macro pe_section name, start, memory_size, file_size, flags
0:      .ascii      "\name"
        .org        0b + 8
        .word       \memory_size, \start
        .word       \file_size, \start
        .word       0, 0, 0                 @ no relocations, no line numbers
        .word       \flags
.endm

        .section    .header, "ax"

label boot_header
        @ This instruction's first two bytes are "MZ". The second one undoes the first.
        eor         r5, r5, #0x4d000
        eor         r5, r5, #0x4d000
        .rept       6
        mov         r0, r0
        .endr
        b           raw_entry
        .word       BOOT_MAGIC
        .word       0                       @ start address: any
        .word       data_end
        .word       ENDIANNESS_MARKER
        .word       SIZE_TABLE_MARKER
        .word       size_table
        .word       pe_header

label pe_header
        .ascii      "PE\0\0"
        .short      PE_MACHINE_ARM
        .short      2                       @ NumberOfSections
        .word       0, 0, 0                 @ no time stamp, no symbols
        .short      .Lsection_table - .Loptional_header
        .short      PE_EXECUTABLE_IMAGE | PE_LINE_NUMS_STRIPPED | PE_32BIT_MACHINE | \
                    PE_DEBUG_STRIPPED

.Loptional_header:
        .short      PE32_MAGIC
        .byte       2, 20                   @ linker version
        .word       pe_text_size            @ SizeOfCode
        .word       pe_data_memory_size     @ SizeOfInitializedData
        .word       0                       @ SizeOfUninitializedData
        .word       uefi_stub_entry         @ AddressOfEntryPoint
        .word       PE_HEADERS_SIZE         @ BaseOfCode
        .word       data_start              @ BaseOfData
        .word       0                       @ ImageBase
        .word       PE_SECTION_ALIGNMENT
        .word       PE_FILE_ALIGNMENT
        .short      0, 0                    @ operating-system version
        .short      1, 0                    @ image version
        .short      0, 0                    @ subsystem version
        .word       0                       @ Win32VersionValue
        .word       pe_image_size
        .word       PE_HEADERS_SIZE
        .word       0                       @ CheckSum
        .short      PE_SUBSYSTEM_EFI_APPLICATION
        .short      0                       @ DllCharacteristics
        .word       0, 0, 0, 0              @ stack and heap to reserve and to commit
        .word       0                       @ LoaderFlags
        .word       PE_DATA_DIRECTORIES
        .zero       PE_DATA_DIRECTORIES * 8 @ all empty; signing fills in the fifth

.Lsection_table:
        pe_section  .text, PE_HEADERS_SIZE, pe_text_size, pe_text_size, \
                    (PE_SECTION_CODE | PE_SECTION_EXECUTE | PE_SECTION_READ)
        pe_section  .data, data_start, pe_data_memory_size, pe_data_file_size, \
                    (PE_SECTION_INITIALISED_DATA | PE_SECTION_READ | PE_SECTION_WRITE)
        .word       ARM_NOP, ARM_NOP
        .org        PE_HEADERS_SIZE

        .section    .size_table, "a"
        .balign     4

label size_table
        .word       (.Lentry_end - size_table) / 4
        .ascii      "KLSZ"
        .word       kernel_size_word
        .word       kernel_bss_size
        .word       KERNEL_OFFSET
        .word       BOOT_HEAP_SIZE
.Lentry_end:
        .word       0
