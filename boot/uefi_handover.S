@ Where the EFI stub joins the raw road.

#include "assembly.inc"
#include "handover.h"

        .section    .uefi_handover, "ax"

@ Takes the kernel's address in r0, the device tree in r1 and the tree's size in r2, in whatever
@ mode and MMU state the firmware left. Goes on at runtime_fixup.
routine uefi_handover_entry
        mov         r4, r0
        mov         r8, r1
        add         r5, r1, r2                          @ the tree's end

        @ The firmware loaded us through its caches, and this code runs on after they are off.
        address_of  r0, cpu_cache_dispatch
        adr         r1, uefi_handover_end
        bl          caches_clean_range

        mrs         r0, cpsr
        msr         spsr_cxsf, r0
        test_hyp_mode cpsr, r0
        bne         .Lbelow_hyp
        read_cp15   r0, HSCTLR
        tst         r0, #SCTLR_M
        beq         .Lhyp_mmu_off

        @ The firmware's mapping exists in HYP mode only, so stay there. Our vectors are ARM code.
        bic         r0, r0, #SCTLR_TE
        write_cp15  r0, HSCTLR
        address_of  r0, hyp_return_vectors
        write_cp15  r0, HVBAR
        armv7       isb
        b           .Ljoin

.Lhyp_mmu_off:
        orr         r6, r4, #caches_off_flag
        bl          hyp_trap_install
        enter_svc_mode
        msr         spsr_cxsf, #PSR_MODE_HYP
        mov         r4, r6
        b           .Ljoin

.Lbelow_hyp:
        read_cp15   r0, SCTLR
        tst         r0, #SCTLR_M
        orreq       r4, r4, #caches_off_flag

.Ljoin:
        mov         r0, r8
        mov         r1, r5
        bl          caches_clean_range
        set_stack   uefi_stack_top_distance, r0
        mov         r7, #NO_MACHINE_NUMBER
        b           runtime_fixup
label uefi_handover_end

label uefi_stack_top_distance
        distance_to stack_top
