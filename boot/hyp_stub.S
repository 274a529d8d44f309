@ Keeps a way back into HYP mode open while the image works in SVC mode.
@
@ A hypervisor call takes a function in r0 and an address in r1, and changes only r0.

#include "assembly.inc"

#define HVC_SET_VECTORS     0           /* points HVBAR at the address and returns 0 */
#define HVC_RESTART         1           /* goes on at the address in HYP mode */
#define HVC_UNKNOWN         0x0badca11  /* the answer to any other function */

        .text

@ In HYP mode, turns every trap off and installs hyp_trap_vectors; in any other, does nothing.
@ Changes r4 and r7.
routine hyp_trap_install
        test_hyp_mode cpsr, r4
        return      ne

        address_of  r7, hyp_trap_vectors
        write_cp15  r7, HVBAR
        mov         r7, #0
        write_cp15  r7, HCR
        write_cp15  r7, HCPTR
        write_cp15  r7, HSTR
        write_cp15  r7, HSCTLR

        read_cp15   r7, HDCR
        and         r7, r7, #HDCR_HPMN
        write_cp15  r7, HDCR

        read_cp15   r7, SCTLR
        orr         r7, r7, #SCTLR_CP15BEN
        bic         r7, r7, #(SCTLR_ITD | SCTLR_SED)
        bic         r7, r7, #(SCTLR_WXN | SCTLR_UWXN)
        write_cp15  r7, SCTLR

        @ The lower modes read these in place of the real ID registers.
        read_cp15   r7, MIDR
        write_cp15  r7, VPIDR
        read_cp15   r7, MPIDR
        write_cp15  r7, VMPIDR

        read_cp15   r7, ID_PFR1
        tst         r7, #ID_PFR1_GIC
        return      eq

        @ The secure side may keep the GIC's system registers from us; SRE does not stick then.
        read_cp15   r7, ICC_HSRE
        orr         r7, r7, #(ICC_HSRE_SRE | ICC_HSRE_ENABLE)
        write_cp15  r7, ICC_HSRE
        armv7       isb
        read_cp15   r7, ICC_HSRE
        tst         r7, #ICC_HSRE_SRE
        return      eq
        mov         r7, #0
        write_cp15  r7, ICH_HCR
        return

@ Makes the table at r0 the HYP vectors.
@ Changes r0 and r1.
routine hyp_call_set_vectors
        mov         r1, r0
        mov         r0, #HVC_SET_VECTORS
        armv7       hvc 0
        return

@ Goes on at r0 in HYP mode.
routine hyp_call_restart
        mov         r1, r0
        mov         r0, #HVC_RESTART
        armv7       hvc 0

routine hyp_trap_handler
        cmp         r0, #HVC_SET_VECTORS
        bne         1f
        write_cp15  r1, HVBAR
        armv7       eret                    @ r0 is 0 already
1:      cmp         r0, #HVC_RESTART
        armv7       bxeq r1
        ldr         r0, =HVC_UNKNOWN
        armv7       eret
        .ltorg

hyp_vector_table hyp_trap_vectors, call_from_below=hyp_trap_handler
