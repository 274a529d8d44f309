// Whole boots on the fake firmware.

#include <libfdt.h>

#include <functional>

#include "efi/memory_map.h"
#include "tests/host/efi_fixture.h"
#include "tests/host/tpm_events.h"

namespace {

using Preparation = std::function<void(Firmware&)>;

const Guid cpu_state_guid = guid_of("EF79E4AA-3C3D-4989-B902-07A943E550D2");
const Guid reservation_guid = guid_of("888EB0C6-8EDE-4FF5-A8F0-9AEE5CB977C2");
// Two modes of different sizes, the first of them 640 by 480, leave the video options something to
// choose from.
const Display plain_display{
    .modes = {{0, 640, 480, PixelFormat::bgr, {}, 640}, {0, 800, 600, PixelFormat::bgr, {}, 800}}};

// The zero-filled ballast property brings the tree close to, or beyond, the size of the buffer
// that the stub copies it into.
Bytes board_tree(const std::string& model, size_t ballast = 0) {
  return make_tree({{"/", "model", text(model)}, {"/", "ballast", Bytes(ballast)}});
}

// Follows the address and the two sizes that the stub wrote into /chosen, so a wrong number there
// spoils the regions read from it.
MemoryMap final_map(const void* tree) {
  return MemoryMap(pointer_to<MemoryDescriptor>(chosen_number(tree, "orvex,uefi-mmap-start")),
                   chosen_number(tree, "orvex,uefi-mmap-size"),
                   chosen_number(tree, "orvex,uefi-mmap-desc-size"));
}

// Takes the regions with attribute bit 63, which marks runtime memory, and also others that have a
// virtual address. A runtime region left at zero therefore still counts, and an address given to
// ordinary memory shows up as an extra element.
template <typename Descriptors>
std::vector<uint64_t> runtime_addresses(const Descriptors& descriptors) {
  std::vector<uint64_t> addresses;
  for (const MemoryDescriptor& region : descriptors) {
    if (region.attribute >> 63 != 0 || region.virtual_start != 0) {
      addresses.push_back(region.virtual_start);
    }
  }
  return addresses;
}

// The tree is whole, and its map is the firmware's last.
void expect_sound_hand_over(const Firmware& firmware) {
  // value() throws if nothing was handed over, so this belongs after a boot that succeeded.
  const auto [kernel, address, size] = firmware.hand_over.value();
  const void* tree = pointer_to(address);
  // A failed ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(fdt_check_full(tree, size), 0);
  // The strings block is the last part of the tree, so without slack its end is the total size.
  EXPECT_EQ(size, fdt_off_dt_strings(tree) + fdt_size_dt_strings(tree)) << "packed";
  EXPECT_EQ(chosen_number(tree, "orvex,uefi-system-table"), address_of(firmware.system_table));
  EXPECT_EQ(chosen_number(tree, "orvex,uefi-mmap-desc-ver"), 1U);

  std::vector<uint64_t> starts, expected;
  for (const MemoryDescriptor& region : final_map(tree)) {
    starts.push_back(region.physical_start);
  }
  for (const MemoryDescriptor& region : firmware.memory_map()) {
    expected.push_back(region.physical_start);
  }
  // Both number and order have to agree. A map fetched before a later change to memory would
  // differ here.
  EXPECT_EQ(starts, expected);
  // The kernel's 32 MiB begin 0x5000 below its entry point: for 0x40008000 that is 0x40003000. The
  // tree has 2 MiB of its own. A superset is enough because a RAM disk may be held as well.
  EXPECT_THAT(firmware.pages_held,
              testing::IsSupersetOf({Pair(kernel - 0x5000, 0x2000000), Pair(address, 0x200000)}));
  EXPECT_EQ(firmware.things_open, 0U);
}

TEST_F(EfiStub, HandsOverTheCommandLineTheRamDiskAndTheMap) {
  // 5000 is no multiple of a page, so the end address below shows that the exact length is passed
  // on and not a rounded one.
  firmware.initrd = random_bytes(5000);
  ASSERT_EQ(boot(u"root=/dev/é efi=debug"), Status::success);
  expect_sound_hand_over(firmware);
  EXPECT_EQ(firmware.console,
            "EFI stub: Entering in SVC mode with MMU enabled\n"
            "EFI stub: Booting Orvex Kernel...\n"
            "EFI stub: DEBUG: image addr == 0x40008000, reserve_addr == 0x40003000\n"
            "EFI stub: Generating empty DTB\n"
            "EFI stub: Loaded initrd from ORVEX_EFI_INITRD_MEDIA_GUID device path\n"
            "EFI stub: Exiting boot services...\n");
  EXPECT_EQ(firmware.hand_over->kernel, ram + 0x8000);
  EXPECT_EQ(property_of(tree(), "/", "#address-cells"), cells({2}));
  EXPECT_EQ(property_of(tree(), "/", "#size-cells"), cells({2}));
  EXPECT_EQ(property_of(tree(), "/chosen", "bootargs"), text("root=/dev/é efi=debug"));
  const uint32_t initrd = chosen_number(tree(), "orvex,initrd-start");
  // The end is exclusive and takes two cells, of which the upper is zero.
  EXPECT_EQ(property_of(tree(), "/chosen", "orvex,initrd-end"), cells({0, initrd + 5000}));
  EXPECT_EQ(bytes_at(initrd, 5000), firmware.initrd);
  EXPECT_EQ(firmware.table_block(reservation_guid, MemoryType::loader_data), Bytes(16));
}

TEST_F(EfiStub, WrongSignatureIsRefusedInSilence) {
  // Bit 40 lies in the upper half of the signature, where a comparison of 32 bits would not see
  // it.
  firmware.system_table->header.signature ^= 1ULL << 40;
  EXPECT_EQ(boot(), Status::invalid_parameter);
  // A table with a wrong signature offers nothing to call, not even a console to complain on.
  EXPECT_THAT(firmware.calls, IsEmpty());
}

TEST_F(EfiStub, RecordsTheProcessorStateOfItsMode) {
  // The low five bits of cpsr are the mode. 0x1a is HYP, and 0x1f, though not SVC's own 0x13, is
  // announced as SVC too. Bit 0 of the control register is the MMU: clear in 0x30c51804, set in
  // 0x1005.
  for (const auto& [cpsr, control, words] :
       {std::tuple{0x1aU, 0x30c51804U, "HYP mode with MMU dis"},
        {0x1fU, 0x1005U, "SVC mode with MMU en"}}) {
    restart();
    firmware.cpsr = cpsr;
    // The option silences what comes after the entry message, so the console can be compared as a
    // whole.
    ASSERT_EQ(boot(u"quiet"), Status::success);
    EXPECT_EQ(firmware.console, std::string("EFI stub: Entering in ") + words + "abled\n");
    // The state is recorded twice, the second time with the IRQ mask bit 0x80 set: 0x1a becomes
    // 0x9a.
    EXPECT_EQ(firmware.table_block(cpu_state_guid, MemoryType::loader_data),
              little_endian(cpsr) + little_endian(control) + little_endian(cpsr | 0x80) +
                  little_endian(control));
  }
}

TEST_F(EfiStub, NeedsLargePhysicalAddresses) {
  // The lowest four bits of the register tell the page table format. Since 5 and 7 pass but 8 and
  // 15 do not, a test for "at least 5" would be wrong.
  for (const uint32_t vmsa : {4, 5, 7, 8, 15}) {
    restart();
    firmware.id_mmfr0 = 0x10201100 | vmsa;
    if (vmsa == 5 || vmsa == 7) {
      EXPECT_EQ(boot(), Status::success);
      continue;
    }
    EXPECT_EQ(boot(), Status::unsupported);
    EXPECT_EQ(complaints(), "ERROR: This LPAE kernel is not supported by your CPU\n");
    // The 16 bytes are the four words of the processor state. The table has to be withdrawn before
    // its memory is freed, or the firmware would list a dangling pointer.
    EXPECT_THAT(firmware.journal, ElementsAre("withdraw", "free 16 bytes"));
  }
}

TEST_F(EfiStub, CopiesTheFirmwaresTreeWithoutItsReservations) {
  Bytes given = make_tree(
      {{"/chosen", "bootargs", text("its own")}, {"/chosen", "orvex,initrd-start", cells({7})}});
  given.resize(0x1000);
  // Makes the tree take up all 4 KiB, because fdt_add_mem_rsv needs free space inside it.
  fdt_open_into(given.data(), given.data(), given.size());
  fdt_add_mem_rsv(given.data(), 0x1000, 0x1000);
  fdt_add_mem_rsv(given.data(), 0x8000, 0x1000);
  firmware.install(firmware_tree_guid, given);
  firmware.initrd = Bytes(10);

  ASSERT_EQ(boot(u"noinitrd"), Status::success);
  EXPECT_THAT(firmware.console, HasSubstr("Using DTB from configuration table\n"));
  EXPECT_EQ(fdt_num_mem_rsv(tree()), 0);
  // The 7 is the given tree's own value, which noinitrd leaves alone although a RAM disk is on
  // offer.
  EXPECT_EQ(chosen_number(tree(), "orvex,initrd-start"), 7U);
  // The stub edits its copy, so the firmware's tree still has its reservations and every other
  // byte.
  EXPECT_EQ(bytes_at(address_of(firmware.table(firmware_tree_guid)), given.size()), given);

  restart();
  firmware.install(firmware_tree_guid, given);
  // Without load options there is nothing to replace the tree's bootargs with.
  ASSERT_EQ(firmware.boot(), Status::success);
  EXPECT_EQ(property_of(tree(), "/chosen", "bootargs"), text("its own"));

  restart();
  // 64 zero bytes lack the magic number. Such a tree is passed over with a complaint, and the boot
  // goes on with an empty one.
  firmware.install(firmware_tree_guid, Bytes(64));
  ASSERT_EQ(boot(), Status::success);
  EXPECT_THAT(firmware.console,
              HasSubstr("ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n"
                        "EFI stub: Generating empty DTB\n"));
}

TEST_F(EfiStub, OpensATreeFileOnlyIfSecureBootReadsAsDisabled) {
  const std::string ignoring = "EFI stub: ERROR: Ignoring DTB from command line.\n";
  const std::string enabled = "UEFI Secure Boot is enabled.\n" + ignoring;
  // Starting with the tail of the booting message proves that no complaint stands between the two
  // lines.
  const std::string disabled = "Kernel...\nEFI stub: Using DTB from command line\n";
  const std::pair<std::u16string, Variable> on{u"SecureBoot", {{1}}};
  // No SecureBoot variable, or a zero in it, counts as disabled, and so does a 1 in SetupMode or
  // in a plain MokSBStateRT. A 2 in either of those does not, nor does a MokSBStateRT whose second
  // field is 7. A SecureBoot of two bytes cannot be read as a state and is treated as strictly as
  // enabled.
  const std::pair<std::map<std::u16string, Variable>, std::string> cases[] = {
      {{}, disabled},
      {{{u"SecureBoot", {{0}}}}, disabled},
      {{on, {u"SetupMode", {{1}}}}, disabled},
      {{on, {u"MokSBStateRT", {{1}}}}, disabled},
      {{on}, enabled},
      {{{u"SecureBoot", {{2}}}, {u"SetupMode", {{2}}}}, enabled},
      {{on, {u"MokSBStateRT", {{1}, 7}}}, enabled},
      {{on, {u"MokSBStateRT", {{2}}}}, enabled},
      {{{u"SecureBoot", {{0, 0}}}},
       "ERROR: Could not determine UEFI Secure Boot status.\n" + ignoring},
  };
  for (const auto& [variables, messages] : cases) {
    restart();
    firmware.variables = variables;
    firmware.files[u"board.dtb"] = board_tree("file");
    firmware.install(firmware_tree_guid, board_tree("firmware"));
    ASSERT_EQ(boot(u"dtb=board.dtb"), Status::success);
    EXPECT_THAT(firmware.console, HasSubstr(messages));
    // When the option is ignored, the volume is not even opened.
    EXPECT_EQ(firmware.count(Service::open_volume), messages == disabled ? 1U : 0U);
    // The model tells which tree was used: a refused file falls back to the firmware's tree
    // instead of ending the boot.
    EXPECT_EQ(property_of(tree(), "/", "model"), text(messages == disabled ? "file" : "firmware"));
  }
}

TEST_F(EfiStub, FatalFailuresSayWhyAndGiveEverythingBack) {
  const auto failing = [](Service service, size_t skip) -> Preparation {
    // Lets `skip` calls of the service through and fails the next one. The capture is by value
    // because the lambda runs after its maker has returned.
    return [=](Firmware& firmware) { firmware.fail(service, Status::device_error, skip); };
  };
  const auto tree_file = [](const Bytes& contents) -> Preparation {
    return [=](Firmware& firmware) { firmware.files[u"t"] = contents; };
  };
  const Bytes whole = board_tree("t");
  const std::string no_exit = "ERROR: Failed to update FDT and exit boot services\n";
  const std::string no_tree = "ERROR: Unable to construct new device tree.\n" + no_exit;
  const std::string no_place =
      "ERROR: Unable to allocate memory for uncompressed kernel.\n"
      "ERROR: Failed to relocate kernel\n";
  // The skip numbers follow the order of the stub's own calls, so one more allocate_pool or
  // allocate_pages early in the boot shifts the cases behind it. The ballast of 0x200000 alone
  // exceeds the tree's 2 MiB buffer, while 200 bytes less can be copied but leaves too little for
  // the additions. Dropping the last byte of the file makes it shorter than its header states.
  const std::tuple<Preparation, Status, std::string> cases[] = {
      {failing(Service::allocate_pool, 0), Status::device_error, "ERROR: allocate_pool() failed\n"},
      {failing(Service::install_configuration_table, 0), Status::device_error,
       "ERROR: install_configuration_table() failed\n"},
      {failing(Service::handle_protocol, 0), Status::device_error,
       "ERROR: Failed to get loaded image protocol\n"},
      {failing(Service::allocate_pool, 1), Status::out_of_resources,
       "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n"},
      {failing(Service::allocate_pool, 2), Status::device_error,
       "ERROR: Failed to parse options\n"},
      {failing(Service::allocate_pages, 0), Status::not_found, no_place},
      {[](Firmware& firmware) { firmware.kernel_size = 0xffe00000; }, Status::not_found, no_place},
      {[](Firmware& firmware) { firmware.descriptor_size = 0; }, Status::load_error, no_place},
      {[](Firmware& firmware) { firmware.descriptor_size = 32; }, Status::load_error, no_place},
      {failing(Service::open, 0), Status::device_error,
       "ERROR: Failed to open file: t\nERROR: Failed to load device tree!\n"},
      {failing(Service::get_memory_map, 1), Status::device_error,
       "ERROR: Unable to retrieve UEFI memory map.\n" + no_exit},
      {failing(Service::allocate_pages, 3), Status::load_error,
       "ERROR: Unable to allocate memory for new device tree.\n" + no_exit},
      {tree_file(Bytes(100)), Status::load_error,
       "ERROR: Device Tree header not valid!\n" + no_tree},
      {tree_file({whole.begin(), whole.end() - 1}), Status::load_error,
       "ERROR: Truncated device tree! foo!\n" + no_tree},
      {tree_file(tree_with_property_length(-12)), Status::load_error, no_tree},
      {tree_file(board_tree("too large to copy", 0x200000)), Status::load_error, no_tree},
      {tree_file(board_tree("too large to add to", 0x200000 - 200)), Status::load_error, no_tree},
      {failing(Service::get_memory_map, 2), Status::load_error,
       "ERROR: Exit boot services failed.\n" + no_exit},
  };
  for (const auto& [prepare, status, messages] : cases) {
    SCOPED_TRACE(messages);
    restart();
    firmware.add(plain_display);
    firmware.files[u"t"] = whole;
    firmware.initrd = Bytes(10);
    // Runs last so that a case can replace the sound file or settings made above.
    prepare(firmware);
    EXPECT_EQ(boot(u"dtb=t"), status);
    // The complaints are compared in full, so each layer has to report once and in this order,
    // from the cause outwards.
    EXPECT_EQ(complaints(), messages);
    EXPECT_EQ(firmware.table(framebuffer_guid), nullptr);
    expect_nothing_held();
  }
}

TEST_F(EfiStub, SecondStaleKeyGivesEverythingBackInReverseOrder) {
  firmware.add(plain_display);
  firmware.files[u"t"] = board_tree("t");
  firmware.initrd = Bytes(0x2001);
  // Fails two calls in a row: the first stale key earns another try, the second ends the boot.
  firmware.fail(Service::exit_boot_services, Status::invalid_parameter, 0, 2);
  EXPECT_EQ(boot(u"dtb=t"), Status::load_error);
  EXPECT_EQ(firmware.count(Service::exit_boot_services), 2U);
  // Sizes identify the owners: 512 pages are the tree's 2 MiB, 3 pages the RAM disk of 0x2001
  // bytes, 1 page the tree file, 8192 pages the kernel's 32 MiB, and 6 bytes "dtb=t" with its
  // terminator. The kernel's memory goes after what was allocated later.
  EXPECT_THAT(Words(firmware.journal.end() - 8, firmware.journal.end()),
              ElementsAre("free 512 pages", "free 1280 bytes", "free 3 pages", "free 1 pages",
                          "free 8192 pages", "withdraw", "free 64 bytes", "free 6 bytes"));
  EXPECT_THAT(firmware.loose_pools(), ElementsAre(1280)) << "the final map's buffer stays";
  // The processor state stays published here, unlike after a refusal for lack of LPAE.
  EXPECT_NE(firmware.table(cpu_state_guid), nullptr);
}

TEST_F(EfiStub, StaleKeyIsAnsweredWithTheNewMapAndNoOtherCall) {
  firmware.regions.push_back(runtime_memory(0x3f000000, 0x1000));
  // A region that appears during the exit makes the map key stale, so the first attempt fails.
  firmware.regions_added_at_exit = {runtime_memory(0x3e000000, 0x1000)};
  ASSERT_EQ(boot(), Status::success);
  expect_sound_hand_over(firmware);
  // After a failed exit the firmware may already be partly shut down, so only a new map and
  // another attempt are allowed before the virtual map.
  EXPECT_THAT(
      std::vector(firmware.calls.end() - 5, firmware.calls.end()),
      ElementsAre(Service::get_memory_map, Service::exit_boot_services, Service::get_memory_map,
                  Service::exit_boot_services, Service::set_virtual_address_map));
  // Two addresses show that the added region made it into the map. Each has 4 KiB, but they lie 64
  // KiB apart because that is the step for small regions.
  EXPECT_THAT(runtime_addresses(*firmware.virtual_map), ElementsAre(0x20000000, 0x20010000));
}

TEST_F(EfiStub, RuntimeRegionsGetVirtualAddressesUnlessSomethingForbidsIt) {
  using Addresses = std::vector<uint64_t>;
  const Addresses physical{0x3f000000, 0x3fe01000, 0x3ff00000, 0x3e200000, 0x3d010000, 0x3c000000};
  const Addresses sizes{0x200000, 0x3000, 0x10000, 0x1ff000, 0x200000, 0x200000};
  // Addresses start at 0x20000000 and keep the offset within 64 KiB: 0x3fe01000 becomes
  // 0x20201000. The next region begins at the following 64 KiB boundary. A region that is aligned
  // to 2 MiB and at least as large starts on such a boundary, so the last moves from 0x20620000 up
  // to 0x20800000. The fourth is one page too small for that and the fifth is not aligned.
  const Addresses packed{0x20000000, 0x20201000, 0x20210000, 0x20220000, 0x20420000, 0x20800000};
  const auto table = [](const char* guid, const Bytes& contents) -> Preparation {
    return [=](Firmware& firmware) { firmware.install(guid_of(guid), contents); };
  };
  constexpr auto properties = "880AACA3-4ADC-4A04-9079-B747340825E5";
  constexpr auto runtime_properties = "EB66918A-7EEF-402A-842E-931D21C38AE9";
  // Bit 0 of the first table's number decides alone: set, the regions keep their physical
  // addresses, but the map is still installed. In the second table only 0x80 matters, as 0x3f7f
  // has the other low 14 bits and prevents the call. If the firmware refuses the map, the six
  // addresses are cleared to zero.
  const struct {
    Preparation prepare;
    Addresses in_final_map;
    bool is_installed;
  } cases[] = {
      {table(properties, Bytes(8) + little_endian(~1, 8)), packed, true},
      {table(properties, Bytes(8) + little_endian(1, 8)), physical, true},
      {table(runtime_properties, Bytes(4) + little_endian(0x80)), packed, true},
      {table(runtime_properties, Bytes(4) + little_endian(0x3f7f)), physical, false},
      {[](Firmware& firmware) { firmware.set_load_options(u"efi=novamap"); }, physical, false},
      {[](Firmware& firmware) {
         firmware.fail(Service::set_virtual_address_map, Status::unsupported);
       },
       Addresses(6), false},
  };
  for (const auto& [prepare, in_final_map, is_installed] : cases) {
    restart();
    for (size_t i = 0; i < physical.size(); ++i) {
      firmware.regions.push_back(runtime_memory(physical[i], sizes[i]));
    }
    prepare(firmware);
    ASSERT_EQ(firmware.boot(), Status::success);
    // The kernel learns the addresses from the map it is handed, so that has to agree with what
    // the firmware was told.
    EXPECT_EQ(runtime_addresses(final_map(tree())), in_final_map);
    ASSERT_EQ(firmware.virtual_map.has_value(), is_installed);
    if (is_installed) {
      EXPECT_EQ(runtime_addresses(*firmware.virtual_map), in_final_map);
    }
  }
}

TEST_F(EfiStub, RamDiskFailuresAreReportedAndTheBootGoesOn) {
  // Finding no device path, or no protocol on it, means that there is no RAM disk and is no error.
  // The same not_found from load_file is reported, so the status alone does not decide. load_file
  // fails once when asked for the size and once for the contents. The skipped allocate_pages is
  // the kernel's.
  const struct {
    Service service;
    Status status;
    size_t skip;
    bool is_reported;
  } cases[] = {
      {Service::locate_device_path, Status::not_found, 0, false},
      {Service::handle_protocol, Status::not_found, 1, false},
      {Service::locate_device_path, Status::device_error, 0, true},
      {Service::load_file, Status::not_found, 0, true},
      {Service::allocate_pages, Status::not_found, 1, true},
      {Service::load_file, Status::not_found, 1, true},
  };
  for (const auto& [service, status, skip, is_reported] : cases) {
    restart();
    firmware.initrd = Bytes(5000);
    firmware.fail(service, status, skip);
    ASSERT_EQ(boot(), Status::success);
    EXPECT_EQ(complaints(), is_reported ? "ERROR: Failed to load initrd!\n" : "");
    EXPECT_EQ(property_of(tree(), "/chosen", "orvex,initrd-start"), std::nullopt);
    // Just the kernel and the tree: what was allocated for the RAM disk has been given back.
    EXPECT_EQ(firmware.pages_held.size(), 2U);
  }
}

TEST_F(EfiStub, RamDiskLiesWithinTheKernelsReach) {
  constexpr uint32_t initrd_end = ram + 0x1000000;
  // The limit is 512 MiB less 2 MiB above the kernel's base: 0x21200000 + 0x1fe00000 = 0x41000000,
  // the middle of the second region. From 0xf0000000 the sum passes 32 bits, so the region's top
  // at 0x42000000 is the end. Wrapped to 0x0fe00000, the limit would lie below that memory and
  // leave no place.
  for (const auto& [kernel_base, end] :
       {std::pair{initrd_end - 0x20000000 + 0x200000, initrd_end}, {0xf0000000, ram + 0x2000000}}) {
    restart();
    // The tree's buffer has to come from memory that exists, so the kernel's region is used up.
    firmware.regions = {free_memory(kernel_base, 0x2200000), free_memory(ram, 0x2000000)};
    firmware.initrd = Bytes(0x1000);
    ASSERT_EQ(boot(), Status::success);
    EXPECT_EQ(chosen_number(tree(), "orvex,initrd-end"), end);
  }
}

TEST_F(EfiStub, AnySingleFailureEndsInASoundBootOrASoundReturn) {
  // Sets up as much as the stub can make use of, so that many different services are called, then
  // makes the call with the given index fail.
  const auto boot_with_everything = [&](const std::u16string& video, size_t failing_call,
                                        Status status) {
    restart();
    firmware.regions.push_back(runtime_memory(0x3f000000, 0x1000));
    firmware.regions_added_at_exit = {runtime_memory(0x3e000000, 0x1000)};
    // MokSBStateRT overrides the enabled SecureBoot, so more variables are read and the dtb=
    // options still count.
    firmware.variables = {{u"SecureBoot", {{1}}}, {u"MokSBStateRT", {{1}}}};
    firmware.install(firmware_tree_guid, board_tree("firmware"));
    firmware.files = {{u"a", board_tree("file")}, {u"b", Bytes(0x2000)}};
    firmware.initrd = Bytes(5000);
    firmware.has_rng = true;
    firmware.install(seed_guid, firmware.place_in_pool(little_endian(8) + Bytes(8, 's')));
    const uint32_t log = firmware.place(make_spec_id_event() + make_agile_event(1, {}));
    // The second address is that of the last entry, which follows the header event directly.
    firmware.event_logs[EventLogFormat::crypto_agile] = {log, log + make_spec_id_event().size()};
    firmware.install(guid_of(final_events_guid), make_final_events(1, make_agile_event(1, {})));
    firmware.add(plain_display);
    firmware.key_is_pressed = true;
    firmware.add(PciDevice{0, 0x0604});
    firmware.add(PciDevice{1, 0x0200});
    firmware.fail_call(failing_call, status);
    return boot(video + u" dtb=a dtb=b efi=disable_early_pci_dma,debug");
  };

  for (const std::u16string video : {u"video=efifb:list", u"video=efifb:auto"}) {
    // No call has the index SIZE_MAX, so this run succeeds and supplies the counts to compare
    // with.
    ASSERT_EQ(boot_with_everything(video, SIZE_MAX, Status::success), Status::success);
    ASSERT_EQ(complaints(), "");
    // Kept in variables because each further run starts with a new firmware.
    const size_t calls = firmware.calls.size();
    const size_t pools_at_hand_over = firmware.loose_pools().size();
    std::cout << "Failing each of " << calls << " calls\n";

    for (const Status injected : {Status::device_error, Status::not_found, Status::unsupported,
                                  Status::invalid_parameter, Status::buffer_too_small}) {
      // Runs are alike up to the failing call, so each index below the count is reached.
      for (size_t call = 0; call < calls; ++call) {
        SCOPED_TRACE("call " + std::to_string(call) + ", " + testing::PrintToString(injected));
        const Status status = boot_with_everything(video, call, injected);
        // A reservation list that could not be published stays allocated.
        const size_t stray = complaints().find("memreserve config table") != std::string::npos;
        // The stub may get over a failure, but then the hand-over must be as sound as without it
        // and leave no additional pool block.
        if (status == Status::success) {
          expect_sound_hand_over(firmware);
          EXPECT_EQ(firmware.loose_pools().size(), pools_at_hand_over + stray);
          continue;
        }
        // So does the final map, once the exit has been tried.
        const size_t final_maps = firmware.count(Service::exit_boot_services) != 0;
        EXPECT_EQ(firmware.loose_pools().size(), final_maps);
        EXPECT_THAT(firmware.pages_held, IsEmpty());
        EXPECT_EQ(firmware.things_open, 0U);
        EXPECT_EQ(firmware.table(framebuffer_guid), nullptr);
        // A boot that returns has to say why.
        EXPECT_NE(complaints(), "");
      }
    }
  }
}

}  // namespace
