#include "efi/firmware.h"

SystemTable* firmware_system_table = nullptr;

void withdraw(const Guid& guid, void* table) {
  boot_services().install_configuration_table(&guid, nullptr);
  boot_services().free_pool(table);
}

Status locate_handles(const Guid& protocol, uint32_t& size, Handle* buffer) {
  return boot_services().locate_handle(LocateSearchType::by_protocol, &protocol, nullptr, &size,
                                       buffer);
}
