#pragma once

// Copies the firmware's TPM event log, which goes with boot services, into a table for the kernel.
void install_tpm_event_log();
