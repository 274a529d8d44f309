/*
 * The image, in the order of the file. It is linked at 0 and runs at any address.
 * tools/pack-image supplies the payload and kernel_bss_size.
 */

#include "cpu.h"
#include "image_layout.h"

ENTRY(boot_header)

SECTIONS {
  .text 0 : {
    *(.header)
    *(.startup)           /* the kernel may overwrite what lies below runtime_fixup */
    *(.startup_literals)
    *(.caches)
    *(.kernel_entry)
    *(.uefi_handover)
    *(.text .text.*)
  } = 0x00f020e3          /* gaps hold ARM_NOP; a fill value is written byte by byte */

  .size_table : { *(.size_table) }
  .rodata : { *(.rodata .rodata.*) }

  .payload : {
    kernel_payload = .;
    *(.payload)
    kernel_payload_end = .;
  }
  kernel_size_word = kernel_payload_end - KERNEL_SIZE_WORD_SIZE;

  .got ALIGN(PE_SECTION_ALIGNMENT) : {
    data_start = .;
    got_start = .;
    *(.got)
    got_end = .;
  }

  .data : {
    *(.data .data.*)
    *(.got.plt)           /* the linker insists on these three words; nothing reads them */
    . = ALIGN(PE_FILE_ALIGNMENT);
    data_end = .;
  }

  /* The file ends here. */

  .bss : {
    bss_start = .;
    *(.bss .bss.*)
    . = ALIGN(8);
    bss_end = .;
  }
  stack_top = bss_end + BOOT_STACK_SIZE;
  boot_heap_end = stack_top + BOOT_HEAP_SIZE;

  .constructors : { *(.preinit_array .init_array .init_array.*) }
  /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .comment .note.*) }
}

pe_text_size = ABSOLUTE(data_start) - PE_HEADERS_SIZE;
pe_data_file_size = ABSOLUTE(data_end) - ABSOLUTE(data_start);
pe_data_memory_size = ALIGN(ABSOLUTE(boot_heap_end) - ABSOLUTE(data_start), PE_FILE_ALIGNMENT);
pe_image_size = ABSOLUTE(data_start) + pe_data_memory_size;

ASSERT(pe_header == BOOT_HEADER_SIZE, "loaders read the boot header at fixed offsets")
ASSERT(raw_entry == PE_HEADERS_SIZE, "the entry block must open the PE text section")
ASSERT(size_table == ADDR(.text) + SIZEOF(.text), "the size table must mark the end of the code")
ASSERT(kernel_payload == ADDR(.rodata) + SIZEOF(.rodata),
       "a section that this script does not know lies before the payload")
ASSERT(bss_start == data_end && ADDR(.data) == ALIGN(got_end, ALIGNOF(.data)),
       "a data section that this script does not know would be left out of a move")
ASSERT(got_end > got_start && bss_end > bss_start, "runtime_fixup's loops run at least once")
ASSERT(SIZEOF(.constructors) == 0, "nothing runs constructors at start-up")

ASSERT(raw_entry < overlap_check && overlap_check < runtime_fixup &&
       runtime_fixup < startup_literals && startup_literals < caches_enable,
       "the kernel may overwrite what lies below runtime_fixup")
ASSERT(caches_end - runtime_fixup <= MOVE_GAP - MOVE_ALIGNMENT,
       "a move could overwrite the cache code that cleans the copy")
ASSERT(MOVE_STEP % VECTOR_TABLE_ALIGNMENT == 0, "a move would misalign the HYP vectors")

ASSERT(mmu_switch_on < cpu_cache_dispatch && cpu_cache_dispatch < cpu_cache_table &&
       cpu_cache_table < caches_disable && caches_disable < caches_clean_range &&
       hyp_return_vectors == ALIGN(caches_end, VECTOR_TABLE_ALIGNMENT) &&
       uefi_handover_entry == kernel_entry_end,
       "uefi_handover_entry cleans from the dispatcher to its own end, and nothing else")

ASSERT(hyp_return_vectors % VECTOR_TABLE_ALIGNMENT == 0 &&
       hyp_trap_vectors % VECTOR_TABLE_ALIGNMENT == 0,
       "HVBAR holds 32-byte-aligned addresses only")
ASSERT(mmu_switch_on % 32 == 0, "the MMU must come on within one cache line")
ASSERT(stack_top % 8 == 0, "compiled code needs its stack 8-byte aligned")
