@ What libfdt needs because it comes built with the stack protector.

#include "assembly.inc"

        .text

@ libfdt finds the guard through a word of the global offset table, and is called before that table
@ is fixed up. Gives that one word its run-time value, whatever it held.
@ Changes r0-r2.
routine bind_stack_guard
        follow      r0, stack_guard_distance, r2
        follow      r1, stack_guard_slot_distance, r2
        str         r0, [r1]
        return

label stack_guard_distance
        distance_to __stack_chk_guard
label stack_guard_slot_distance
        .word       __stack_chk_guard(GOT_PREL)

routine __stack_chk_fail
        b           report_stack_smash

@ There is no source of randomness this early; these are the bytes that end a string copy.
        .section    .rodata
        .balign     4
label __stack_chk_guard
        .byte       0, '\r', '\n', 0xff
