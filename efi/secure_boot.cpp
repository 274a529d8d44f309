#include "efi/secure_boot.h"

#include "efi/console.h"
#include "efi/firmware.h"

namespace {

constexpr Guid first_stage_loader_guid{
    0x605dab50, 0xe046, 0x4300, {0xab, 0xb6, 0x3d, 0xd8, 0x10, 0xdd, 0x8b, 0x23}};

Status read_byte_variable(const char16_t* name, const Guid& vendor, uint8_t& value,
                          uint32_t* attributes = nullptr) {
  uint32_t size = sizeof value;
  return runtime_services().get_variable(name, &vendor, attributes, &size, &value);
}

// A non-volatile variable is not believed: an operating system could have left it behind.
bool loader_skips_validation() {
  uint8_t state = 0;
  uint32_t attributes = 0;
  return !failed(
             read_byte_variable(u"MokSBStateRT", first_stage_loader_guid, state, &attributes)) &&
         (attributes & variable_non_volatile) == 0 && state == 1;
}

}  // namespace

SecureBoot get_secure_boot_state() {
  uint8_t secure_boot = 0;
  const Status status = read_byte_variable(u"SecureBoot", global_variable_guid, secure_boot);
  if (status == Status::not_found) {
    return SecureBoot::disabled;
  }
  if (failed(status)) {
    log_printf(LEVEL_ERROR "ERROR: Could not determine UEFI Secure Boot status.\n");
    return SecureBoot::unknown;
  }

  uint8_t setup_mode = 0;
  read_byte_variable(u"SetupMode", global_variable_guid, setup_mode);
  if (secure_boot == 0 || setup_mode == 1 || loader_skips_validation()) {
    return SecureBoot::disabled;
  }
  log_printf(LEVEL_INFO "UEFI Secure Boot is enabled.\n");
  return SecureBoot::enabled;
}
