#include "assembly.inc"
#include "demo/demo.h"

        .section    .header, "ax"

label demo_header
        b           _start
        .word       0                       @ the body's CRC32
.Lbody_size:
        .word       0
label demo_body

        .text

@ Builds the Arrival record on the stack and calls demo_main with it.
routine _start
        mov         r3, #0
        read_cp15   r4, MIDR
        and         r4, r4, #MIDR_ARCHITECTURE
        cmp         r4, #MIDR_ARCHITECTURE
        bne         1f
        read_cp15   r4, ID_PFR1
        tst         r4, #ID_PFR1_GENERIC_TIMER
        beq         1f
        read_virtual_count r3, r4

1:      address_of  r4, demo_body
        ldr         r5, [r4, #(.Lbody_size - demo_body)]
        add         r4, r4, r5
        add         r4, r4, #DEMO_STACK_SIZE
        bic         sp, r4, #7
        push        {r0-r3}
        mov         r0, sp
        b           demo_main

@ Takes the operation in r0 and its argument in r1.
routine semihosting_call
        mov         r2, lr                  @ a debugger serves it as an exception, which takes lr
        svc         #SEMIHOSTING_CALL
        mov         pc, r2
