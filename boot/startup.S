@ From a boot loader's jump to the kernel's first instruction. handover.h gives the register roles.
@ Until runtime_fixup has run there is no global data: addresses come from the program counter.

#include "assembly.inc"
#include "handover.h"
#include "image_layout.h"

@ The size word may lie at any address.
.macro read_kernel_size size, address, byte
        follow      \address, size_word_distance, \byte
        ldrb        \size, [\address]
        .irp        index, 1, 2, 3
        ldrb        \byte, [\address, #\index]
        orr         \size, \size, \byte, lsl #(8 * \index)
        .endr
.endm

        .section    .startup, "ax"

@ Entered in any mode, with the machine number in r1 and a device tree, a tag list or 0 in r2.
routine raw_entry
        mrs         r9, cpsr
        bl          hyp_trap_install
        mov         r7, r1
        mov         r8, r2

        tst         r9, #PSR_MODE_PRIVILEGE
        moveq       r0, #SEMIHOSTING_ENTER_SVC
        svceq       #SEMIHOSTING_CALL

        @ FIQ mode has an r8 and an r9 of its own, which would stay behind.
        mov         r5, r8
        mov         r6, r9
        enter_svc_mode
        mov         r8, r5
        msr         spsr_cxsf, r6
        .balignl    32, 0                   @ zero words execute as no-ops

        mov         r4, pc
        set_stack   stack_top_distance, r0
        bl          bind_stack_guard
        and         r0, r4, #RAM_BASE_GUESS_MASK
        mov         r1, r8
        bl          dt_choose_ram_base
        add         r4, r0, #KERNEL_OFFSET

        @ The translation table goes just below the kernel. If that may be inside the image, the
        @ caches have to wait until the image has moved.
        follow      r1, deferral_limit_distance, r0
        adr         r0, .
        cmp         r0, r4
        cmplo       r4, r1
        orrlo       r4, r4, #caches_off_flag
        blhs        caches_enable

@ Moves the image above the kernel's end if the kernel would overwrite anything that is still
@ needed, and then runs again in the copy.
routine overlap_check
        set_stack   stack_top_distance, r0
        read_kernel_size r9, r0, r1
        bic         r10, r4, #caches_off_flag
        add         r0, sp, #(BOOT_HEAP_SIZE + HEAP_MARGIN)
        cmp         r10, r0
        bhs         runtime_fixup
        add         r10, r10, r9                        @ the kernel's end
        adr         r0, runtime_fixup
        cmp         r10, r0
        bls         runtime_fixup

        add         r10, r10, #MOVE_GAP
        bic         r10, r10, #(MOVE_ALIGNMENT - 1)
        adr         r5, overlap_check
        bic         r5, r5, #(MOVE_STEP - 1)            @ the first byte to copy
        sub         r10, r10, r5                        @ the copy's offset

        @ The old trap vectors are about to be overwritten.
        address_of  r0, hyp_trap_vectors
        add         r0, r0, r10
        test_hyp_mode spsr, r1
        bleq        hyp_call_set_vectors

        @ Downwards, because the copy may overlap its source.
        follow      r6, data_end_distance, r0
        add         r6, r6, #(MOVE_STEP - 1)
        bic         r6, r6, #(MOVE_STEP - 1)
        add         lr, r6, r10
1:      ldmdb       r6!, {r0-r3, r9-r12}
        stmdb       lr!, {r0-r3, r9-r12}
        cmp         r6, r5
        bhi         1b

        sub         r6, lr, r5                          @ the copy's offset again
        mov         r0, lr
        add         r1, sp, r6
        bl          caches_clean_range
        adr         r0, overlap_check
        add         pc, r0, r6

@ The tail that both roads share: makes the global data usable, decompresses the kernel and enters
@ it. Takes r4, r7, r8, sp and SPSR in their roles.
routine runtime_fixup
        address_of  r0, startup_literals
        ldm         r0, {r1, r5, r6, r9, r10}
        subs        r0, r0, r1                          @ the load offset
        beq         .Lclear_bss
        .irp        bound, r5, r6, r9, r10
        add         \bound, \bound, r0
        .endr
1:      ldr         r1, [r9]
        add         r1, r1, r0
        str         r1, [r9], #4
        cmp         r9, r10
        blo         1b
        bl          bind_stack_guard                    @ its word had an offset in it already

        @ The last step may reach into the bottom of the stack, which is empty.
.Lclear_bss:
        .irp        register, r0, r1, r2, r3
        mov         \register, #0
        .endr
2:      stm         r5!, {r0-r3}
        cmp         r5, r6
        blo         2b

        tst         r4, #caches_off_flag
        bic         r4, r4, #caches_off_flag
        blne        caches_enable

        mov         r0, r4
        mov         r1, sp
        add         r2, sp, #BOOT_HEAP_SIZE
        mov         r3, r7
        bl          unpack_kernel

        read_kernel_size r1, r0, r2
        mov         r0, r4
        add         r1, r4, r1
        bl          caches_clean_range

        @ Straight on to jump_to_kernel, without coming back: under UEFI only the code that
        @ uefi_handover_entry has cleaned is sure to be in memory once the caches are off.
        address_of  lr, jump_to_kernel
        test_hyp_mode spsr, r0
        bne         caches_disable

        @ From HYP mode the first call already ends in the kernel; from SVC mode the second does.
        bl          caches_disable
        address_of  r0, hyp_return_vectors
        bl          hyp_call_set_vectors
        armv7       hvc 0

@ Apart from the headers and the global offset table, the image's only link-time addresses.
        .section    .startup_literals, "a"
        .balign     4

label startup_literals
        .word       startup_literals
        .word       bss_start, bss_end
        .word       got_start, got_end
label stack_top_distance
        distance_to stack_top
label data_end_distance
        distance_to data_end
label deferral_limit_distance
        distance_to (bss_end + DEFERRAL_DISTANCE)
label size_word_distance
        distance_to kernel_size_word

        .section    .kernel_entry, "ax"

hyp_vector_table hyp_return_vectors, call_from_hyp=jump_to_kernel_hyp_mmu_off, \
                                     call_from_below=jump_to_kernel

routine jump_to_kernel
        mov         r0, #0
        mov         r1, r7
        mov         r2, r8
        mov         pc, r4

@ For firmware that left its own HYP mapping on.
routine jump_to_kernel_hyp_mmu_off
        read_cp15   r0, HSCTLR
        bic         r0, r0, #(SCTLR_M | SCTLR_C)
        write_cp15  r0, HSCTLR
        armv7       isb
        b           jump_to_kernel
label kernel_entry_end
