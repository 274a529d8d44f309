#include "efi/random_seed.h"

#include <algorithm>

#include "efi/console.h"
#include "efi/kernel_tables.h"
#include "efi/memory.h"
#include "freestanding.h"

namespace {

constexpr uint32_t fresh_size = 32;
constexpr uint32_t largest_carried_size = 512;

// The stores stay even though nothing reads the memory again.
void wipe(void* secret, uint32_t size) {
  memset(secret, 0, size);
  asm volatile("" : : "r"(secret) : "memory");
}

Status read_fresh_seed(Rng& rng, uint8_t* seed) {
  const Guid raw = Rng::algorithm_raw();
  const Status status = rng.get_rng(&rng, &raw, fresh_size, seed);
  return status == Status::unsupported ? rng.get_rng(&rng, nullptr, fresh_size, seed) : status;
}

Status publish_seed(Rng& rng, std::span<const uint8_t> carried) {
  const auto seed_size = static_cast<uint32_t>(fresh_size + carried.size());
  const uint32_t table_size = sizeof(random_seed_table) + seed_size;
  Pool<random_seed_table> table;
  Status status = allocate_pool(table, table_size, MemoryType::acpi_reclaim);
  if (failed(status)) {
    log_printf(LEVEL_WARNING "WARNING: Failed to allocate memory for RNG seed.\n");
    return status;
  }

  status = read_fresh_seed(rng, table->seed());
  if (!failed(status)) {
    table->size = seed_size;
    std::copy(carried.begin(), carried.end(), table->seed() + fresh_size);
    status = publish(random_seed_table_guid, table);
  }
  if (failed(status)) {
    wipe(table.get(), table_size);
    table.reset();
    log_printf(LEVEL_WARNING "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n");
  }
  return status;
}

}  // namespace

Status install_random_seed() {
  Rng* rng = nullptr;
  if (const Status status = locate_protocol(rng); failed(status)) {
    return status;
  }
  auto* previous = find_config_table<random_seed_table>(random_seed_table_guid);
  std::span<uint8_t> carried;
  if (previous != nullptr && previous->size <= largest_carried_size) {
    carried = {previous->seed(), previous->size};
  }

  const Status status = publish_seed(*rng, carried);
  if (failed(status) && previous != nullptr) {
    log_printf(LEVEL_WARNING "WARNING: Retaining bootloader-supplied seed only");
  }
  if (!failed(status) && !carried.empty()) {
    wipe(carried.data(), previous->size);
    boot_services().free_pool(previous);
  }
  return status;
}

Status read_rng_bytes(uint32_t size, uint8_t* buffer) {
  Rng* rng = nullptr;
  const Status status = locate_protocol(rng);
  return failed(status) ? status : rng->get_rng(rng, nullptr, size, buffer);
}
