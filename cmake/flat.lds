/* A flat binary that is entered at its first byte. */

SECTIONS {
  .header 0 : { *(.header) }
  .got : { *(.got) }
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .got.plt .bss .bss.*) }
  /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .comment .note.*) }
}
