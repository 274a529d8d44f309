#include "efi/cpu_state.h"

#include "cpu.h"
#include "efi/console.h"
#include "efi/firmware.h"

cpu_entry_state* cpu_entry_state_record = nullptr;

namespace {

// The field is signed: 8 and above count as less than 0.
bool has_large_physical_addresses() {
  const uint32_t vmsa = read_id_mmfr0() & ID_MMFR0_VMSA;
  return vmsa >= 5 && vmsa <= 7;
}

}  // namespace

Status check_cpu_and_record_state() {
  const uint32_t cpsr = read_cpsr();
  const uint32_t control = read_system_control(cpsr);
  log_printf(LEVEL_INFO "Entering in %s mode with MMU %sabled\n", is_hyp_mode(cpsr) ? "HYP" : "SVC",
             (control & SCTLR_M) != 0 ? "en" : "dis");

  Pool<cpu_entry_state> record;
  if (const Status status = allocate_pool(record); failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: allocate_pool() failed\n");
    return status;
  }
  record->entry_cpsr = cpsr;
  record->entry_sctlr = control;
  cpu_entry_state_record = record.get();
  if (const Status status = publish(cpu_state_table_guid, record); failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: install_configuration_table() failed\n");
    return status;
  }

  if (!has_large_physical_addresses()) {
    log_printf(LEVEL_ERROR "ERROR: This LPAE kernel is not supported by your CPU\n");
    withdraw(cpu_state_table_guid, cpu_entry_state_record);
    return Status::unsupported;
  }
  return Status::success;
}

void record_post_exit_cpu_state() {
  const uint32_t cpsr = read_cpsr();
  cpu_entry_state_record->exit_cpsr = cpsr;
  cpu_entry_state_record->exit_sctlr = read_system_control(cpsr);
}
