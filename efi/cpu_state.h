// Tells the kernel in which state the firmware started us, and in which it left us.
#pragma once

#include "efi/kernel_tables.h"

extern cpu_entry_state* cpu_entry_state_record;

// Publishes the record's first half, and refuses a processor without the large physical address
// extension. A failure leaves nothing behind.
[[nodiscard]] Status check_cpu_and_record_state();

// Needs no firmware.
void record_post_exit_cpu_state();
