// The way to the firmware, and owners for what is borrowed from it.
#pragma once

#include <memory>
#include <span>

#include "efi/uefi/protocols.h"
#include "efi/uefi/system_table.h"

extern SystemTable* firmware_system_table;

inline BootServices& boot_services() { return *firmware_system_table->boot_services; }
inline RuntimeServices& runtime_services() { return *firmware_system_table->runtime_services; }

struct FreePool {
  void operator()(void* block) const { boot_services().free_pool(block); }
};

template <typename T>
using Pool = std::unique_ptr<T, FreePool>;

// The memory is not cleared.
template <typename T>
[[nodiscard]] Status allocate_pool(Pool<T>& block, uint32_t size = sizeof(T),
                                   MemoryType type = MemoryType::loader_data) {
  void* memory = nullptr;
  const Status status = boot_services().allocate_pool(type, size, &memory);
  block.reset(failed(status) ? nullptr : static_cast<T*>(memory));
  return status;
}

// Lets go of what now belongs to the kernel.
template <typename Owner>
void leave_to_kernel(Owner& owner) {
  static_cast<void>(owner.release());
}

// Installs a configuration table. If that succeeds, `table` is the kernel's.
template <typename T>
Status publish(const Guid& guid, Pool<T>& table) {
  const Status status = boot_services().install_configuration_table(&guid, table.get());
  if (!failed(status)) {
    leave_to_kernel(table);
  }
  return status;
}

// Takes a published table back and frees it.
void withdraw(const Guid& guid, void* table);

template <typename Protocol>
[[nodiscard]] Status handle_protocol(Handle handle, Protocol*& interface,
                                     const Guid& guid = Protocol::guid()) {
  void* found = nullptr;
  const Status status = boot_services().handle_protocol(handle, &guid, &found);
  interface = static_cast<Protocol*>(found);
  return status;
}

template <typename Protocol>
[[nodiscard]] Status locate_protocol(Protocol*& interface) {
  void* found = nullptr;
  const Guid guid = Protocol::guid();
  const Status status = boot_services().locate_protocol(&guid, nullptr, &found);
  interface = static_cast<Protocol*>(found);
  return status;
}

// Lists the handles that carry a protocol into `size` bytes, and updates `size`. Without a buffer
// it only asks: the answer is buffer_too_small if there are any.
[[nodiscard]] Status locate_handles(const Guid& protocol, uint32_t& size, Handle* buffer = nullptr);

inline std::span<const Handle> handles_in(const Pool<Handle>& buffer, uint32_t size) {
  return {buffer.get(), size / sizeof(Handle)};
}
