#include "efi/tpm_log.h"

#include <optional>

#include "bytes.h"
#include "efi/console.h"
#include "efi/kernel_tables.h"
#include "efi/memory.h"
#include "efi/tpm_event.h"
#include "efi/uefi/tcg.h"
#include "freestanding.h"

namespace {

struct EventLog {
  EventLogFormat format;
  uint32_t start;
  std::optional<uint32_t> last_entry;
};

std::optional<EventLog> get_event_log(Tcg2& tpm, EventLogFormat format) {
  uint64_t start = 0;
  uint64_t last_entry = 0;
  uint8_t truncated = 0;
  if (failed(tpm.get_event_log(&tpm, format, &start, &last_entry, &truncated)) || start == 0) {
    return std::nullopt;
  }
  return EventLog{
      format, static_cast<uint32_t>(start),
      last_entry != 0 ? std::optional(static_cast<uint32_t>(last_entry)) : std::nullopt};
}

std::optional<EventLog> find_event_log() {
  Tcg2* tpm = nullptr;
  if (failed(locate_protocol(tpm))) {
    return std::nullopt;
  }
  const auto log = get_event_log(*tpm, EventLogFormat::crypto_agile);
  return log ? log : get_event_log(*tpm, EventLogFormat::tcg_1_2);
}

// Nothing for a log so damaged that no table could hold it.
std::optional<uint32_t> log_size(const EventLog& log) {
  if (!log.last_entry) {
    return 0;
  }
  if (*log.last_entry < log.start) {
    return std::nullopt;
  }
  const uint8_t* last = pointer_to(*log.last_entry);
  const uint32_t last_length = log.format == EventLogFormat::crypto_agile
                                   ? tcg2_event_length(last, pointer_to(log.start))
                                   : sha1_event_length(last);
  const uint64_t size = uint64_t{*log.last_entry - log.start} + last_length;
  if (size + sizeof(tpm_event_log_table) > UINT32_MAX) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(size);
}

uint32_t final_events_size(const EventLog& log) {
  const auto* table = find_config_table<const uint8_t>(final_events_table::guid);
  if (log.format != EventLogFormat::crypto_agile || table == nullptr) {
    return 0;
  }
  const uint32_t first = address_of(table + final_events_table::events);
  uint32_t next = first;
  for (uint64_t left = load_le64(table + final_events_table::event_count); left != 0; --left) {
    const uint32_t length = tcg2_event_length(pointer_to(next), pointer_to(log.start));
    if (length == 0 || length > UINT32_MAX - next) {
      break;
    }
    next += length;
  }
  return next - first;
}

}  // namespace

void install_tpm_event_log() {
  const auto log = find_event_log();
  const auto size = log ? log_size(*log) : std::nullopt;
  if (!size) {
    return;
  }

  const uint32_t table_size = sizeof(tpm_event_log_table) + *size;
  Pool<tpm_event_log_table> table;
  if (failed(allocate_pool(table, table_size, MemoryType::acpi_reclaim))) {
    log_printf(LEVEL_ERROR "ERROR: Unable to allocate memory for event log\n");
    return;
  }
  memset(table.get(), 0, table_size);
  table->size = *size;
  table->final_events_size = final_events_size(*log);
  table->version = static_cast<uint8_t>(log->format);
  memcpy(table->log(), pointer_to(log->start), *size);
  publish(tpm_event_log_table_guid, table);
}
