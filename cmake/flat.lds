/* A flat binary that is entered at its first byte: the demo kernel and the tests' loader. */

SECTIONS {
  .header 0 : { *(.header) }
  .got : { *(.got) }
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .got.plt) }
  .bss : { *(.bss .bss.*) }
  /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .comment .note.*) }
}

ASSERT(SIZEOF(.bss) == 0, "nothing clears zero-initialised data")
