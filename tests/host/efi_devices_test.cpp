// The random seed, the TPM log and PCI.

#include "efi/pci.h"
#include "efi/random_seed.h"
#include "efi/tpm_log.h"
#include "tests/host/efi_fixture.h"
#include "tests/host/tpm_events.h"

namespace {

Bytes seed_table(const Bytes& seed) { return little_endian(seed.size()) + seed; }

// Of the three sizes only 512 is carried over: an empty seed adds nothing and 513 is a byte too
// long. The table then holds 32 fresh bytes plus the earlier 512, 544 in all.
TEST_F(EfiStub, SeedCarriesASmallEarlierOneAndWipesIt) {
  for (const size_t size : {0, 512, 513}) {
    restart();
    firmware.has_rng = true;
    const Bytes earlier = random_bytes(size);
    firmware.install(seed_guid, firmware.place_in_pool(seed_table(earlier)));
    EXPECT_EQ(install_random_seed(), Status::success);
    const bool is_carried = size == 512;
    EXPECT_EQ(firmware.table_block(seed_guid, MemoryType::acpi_reclaim),
              seed_table(Bytes(32, 'r') + (is_carried ? earlier : Bytes())));
    // One freed block or none, by count. Its length field stays as it was; only the seed bytes are
    // zeroed.
    EXPECT_EQ(firmware.freed_pools, std::vector(is_carried, seed_table(Bytes(size))));
  }
}

TEST_F(EfiStub, SeedFallsBackOnTheDefaultAlgorithm) {
  Bytes bytes(3);
  EXPECT_EQ(install_random_seed(), Status::not_found);
  EXPECT_EQ(read_rng_bytes(2, bytes.data()), Status::not_found);

  firmware.has_rng = true;
  // Only the first request fails, so the retry with the default algorithm succeeds, which the fake
  // answers with 'd' instead of 'r'.
  firmware.fail(Service::get_rng, Status::unsupported);
  EXPECT_EQ(install_random_seed(), Status::success);
  EXPECT_EQ(firmware.table_block(seed_guid, MemoryType::acpi_reclaim), seed_table(Bytes(32, 'd')));
  EXPECT_EQ(read_rng_bytes(2, bytes.data()), Status::success);
  EXPECT_THAT(bytes, ElementsAre('d', 'd', 0));
  EXPECT_EQ(firmware.console, "");
}

TEST_F(EfiStub, SeedFailureWipesTheNewBlockAndKeepsTheEarlierSeed) {
  const Bytes earlier = seed_table(bytes_of("secret"));
  for (const Service service :
       {Service::allocate_pool, Service::get_rng, Service::install_configuration_table}) {
    restart();
    firmware.has_rng = true;
    firmware.install(seed_guid, firmware.place_in_pool(earlier));
    firmware.fail(service, Status::device_error);
    EXPECT_EQ(install_random_seed(), Status::device_error);
    const bool had_block = service != Service::allocate_pool;
    EXPECT_EQ(complaints(),
              std::string(had_block ? "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n"
                                    : "WARNING: Failed to allocate memory for RNG seed.\n") +
                  "WARNING: Retaining bootloader-supplied seed only");
    // The new block is wiped whole, length field included: 4 bytes of length, 32 fresh and 6
    // carried. When the pool allocation itself fails there is nothing to free.
    EXPECT_EQ(firmware.freed_pools, std::vector(had_block, Bytes(4 + 32 + 6)));
    EXPECT_EQ(firmware.table_block(seed_guid, MemoryType::acpi_reclaim), earlier);
  }
}

// Works on its own copy, so the event passed in stays intact for other rows. The four bytes from
// offset on must lie inside it.
Bytes patched(Bytes bytes, size_t offset, uint32_t value) {
  store_le32(&bytes[offset], value);
  return bytes;
}

// The firmware gives the addresses of the first and last events, so the copy's length needs the
// last one's size. If that cannot be worked out, the copy stops where the last event starts. A
// data size of -60 after 73 bytes, for instance, would wrap round to 13.
TEST_F(EfiStub, TpmLogIsCopiedToTheEndOfItsLastEvent) {
  const Bytes header = make_spec_id_event();
  const Bytes event = make_agile_event(1, bytes_of("five."));
  const Bytes old_event = make_sha1_event(1, bytes_of("odd"));
  const Bytes end_mark = make_agile_event(0, {});
  const struct {
    const char* what;
    uint8_t version;
    Bytes before, last;
    bool last_counts;
    uint32_t final_size;
  } cases[] = {
      {"TCG 1.2", 1, old_event, old_event, true, 0},
      {"TCG 1.2, past 32 bits", 1, old_event, patched(old_event, 28, ~0U), false, 0},
      {"crypto-agile", 2, header + event, event, true, 2 * 78},
      {"the header alone", 2, {}, header, false, 2 * 78},
      {"unknown algorithm", 2, header, make_agile_event(1, {}, 12), false, 2 * 78},
      {"too few digests", 2, header, patched(event, 8, 1), false, 2 * 78},
      {"past 32 bits", 2, header, patched(event, 69, -60), false, 2 * 78},
      {"header on a PCR", 2, patched(header, 0, 1), event, false, 0},
      {"header of another type", 2, patched(header, 4, 1), event, false, 0},
      {"header with a digest", 2, patched(header, 24, 1), event, false, 0},
      {"header of another name", 2, patched(header, 44, 0x01333074), event, false, 0},
  };
  for (const auto& [what, version, before, last, last_counts, final_size] : cases) {
    restart();
    const uint32_t log = firmware.place(before + last);
    // An agile log at address 0 sends the stub on to the older format. Rows of version 2 overwrite
    // this entry on the next line.
    firmware.event_logs = {{EventLogFormat::crypto_agile, {0, 0}}};
    firmware.event_logs[EventLogFormat{version}] = {log, log + before.size()};
    // The end mark stops the reading despite the count of four, so two events of 78 bytes count,
    // 156 in all, and the one after the mark does not.
    firmware.install(guid_of(final_events_guid),
                     make_final_events(4, event + event + end_mark + event));
    install_tpm_event_log();
    const Bytes copy = last_counts ? before + last : before;
    // The fields before the log take 9 bytes and three zeros trail it, so the block is 12 bytes
    // longer than the copy.
    EXPECT_EQ(
        firmware.table_block(guid_of(tpm_table_guid), MemoryType::acpi_reclaim),
        little_endian(copy.size()) + little_endian(final_size) + Bytes{version} + copy + Bytes(3))
        << what;
  }
}

TEST_F(EfiStub, FinalEventsEndBeforeOneThatWouldPass4GiB) {
  const Bytes event = make_agile_event(1, {});
  firmware.event_logs[EventLogFormat::crypto_agile] = {firmware.place(make_spec_id_event()), 0};
  // Without data an event takes 73 bytes. The second one's size, 73 + 0xf0000000 = 0xf0000049,
  // still fits 32 bits; it is its end address that would not, so only the first is counted.
  firmware.install(guid_of(final_events_guid),
                   make_final_events(2, event + patched(event, 69, 0xf0000000)));
  install_tpm_event_log();
  EXPECT_EQ(firmware.table_block(guid_of(tpm_table_guid), MemoryType::acpi_reclaim),
            Bytes(4) + little_endian(event.size()) + little_endian(2));
}

TEST_F(EfiStub, TpmLogWithoutASoundSizeIsNotPublished) {
  const Bytes event = make_sha1_event(1, {});
  // The log's size is last - start + 32 + data_size, and the block needs 12 more. In turn: the
  // start lies past the last event; 0xfffffff4 + 12 passes 32 bits; so does 16 + 0xfffffff0;
  // 0xfffffff3 + 12 = 0xffffffff just fits, so this row alone gets as far as the allocation and
  // its message.
  const struct {
    uint32_t data_size;
    int32_t start_offset;
    const char* message;
  } cases[] = {
      {0, 1, ""},
      {0xffffffd4, 0, ""},
      {0xffffffd0, -16, ""},
      {0xffffffd3, 0, "ERROR: Unable to allocate memory for event log\n"},
  };
  for (const auto& [data_size, start_offset, message] : cases) {
    restart();
    const uint32_t last = firmware.place(patched(event, 28, data_size));
    firmware.event_logs[EventLogFormat::tcg_1_2] = {last + start_offset, last};
    install_tpm_event_log();
    EXPECT_EQ(firmware.table(guid_of(tpm_table_guid)), nullptr);
    EXPECT_EQ(complaints(), message);
  }

  firmware.event_logs[EventLogFormat::tcg_1_2] = {firmware.place({}), 0};
  install_tpm_event_log();
  EXPECT_EQ(firmware.table_block(guid_of(tpm_table_guid), MemoryType::acpi_reclaim),
            Bytes(8) + Bytes({1, 0, 0, 0}))
      << "but an empty log is";
}

TEST_F(EfiStub, PciDevicesBehindBridgesAreDisconnectedAndThenTheBridgesStopped) {
  // Devices are numbered by position. Number 2, a VGA display, stays connected though it is behind
  // a bridge; 3, of another display class, does not. Stopping a bridge clears bit 2 of its
  // command, bus mastering: 0x547 becomes 0x543. Bridge 4 starts at 3, with the bit already clear,
  // so it is not written.
  for (const PciDevice& device : {PciDevice{0, 0x0604, 0x0547},
                                  {0, 0x0200},
                                  {1, 0x0300},
                                  {1, 0x0380},
                                  {1, 0x0604, 3},
                                  {2, 0x0604},
                                  {2, 0x0604}}) {
    firmware.add(device);
  }
  // Lets the first write pass and fails the second, bridge 5's. Bridge 6 must be stopped all the
  // same.
  firmware.fail(Service::pci_write, Status::device_error, 1);
  quiesce_pci_devices();
  EXPECT_THAT(firmware.journal,
              ElementsAre("disconnect 3", "disconnect 4", "disconnect 5", "disconnect 6",
                          "command 0 = 0x00000543", "command 6 = 0x00000003", "free 56 bytes"));
  EXPECT_EQ(complaints(), "ERROR: Failed to disable PCI busmastering\n");
}

TEST_F(EfiStub, PciHandlesThatCannotBeListedAreReported) {
  constexpr auto not_located = "ERROR: Failed to locate PCI I/O handles'\n";
  // Listing takes two calls, one for the size and one for the handles. Not found is an ordinary
  // answer to the first, as there may be no PCI devices, but an error from the second.
  for (const auto& [service, status, skip, message] :
       {std::tuple{Service::locate_handle, Status::not_found, 0, ""},
        {Service::locate_handle, Status::device_error, 0, not_located},
        {Service::locate_handle, Status::not_found, 1, not_located},
        {Service::allocate_pool, Status::device_error, 0,
         "ERROR: Failed to allocate memory for 'pci_handle'\n"}}) {
    restart();
    firmware.add(PciDevice{1, 0x0604});
    firmware.fail(service, status, skip);
    quiesce_pci_devices();
    EXPECT_EQ(complaints(), message);
    EXPECT_EQ(firmware.count(Service::pci_write), 0U);
    expect_nothing_held();
  }
}

}  // namespace
