@ The smallest boot loader: enters an address with the registers and in the mode that the test has
@ written behind the vectors (LoaderOrders in machine.h).

#include "assembly.inc"

        .section    .header, "ax"

routine _start
        b           .Lload
        b           .                       @ undefined instruction
        b           .Lserve_supervisor_call
        .rept       5
        b           .
        .endr
.Lorders:
        .zero       20

.Lload:
        adr         r0, .Lorders
        ldm         r0, {r0-r4}             @ r0-r2 as they are to be, the entry, the mode or 0
        cmp         r4, #0
        moveq       pc, r3
        adr         r5, _start
        write_cp15  r5, VBAR
        msr         cpsr_c, r4              @ which also opens IRQ and FIQ
        mov         pc, r3

@ As a semihosting host would, but only for the right call: comes back in SVC mode.
.Lserve_supervisor_call:
        ldr         r1, [lr, #-4]
        bic         r1, r1, #0xff000000
        ldr         r2, =SEMIHOSTING_CALL
        cmp         r1, r2
        cmpeq       r0, #SEMIHOSTING_ENTER_SVC
        bne         .
        return
