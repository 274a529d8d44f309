// Pages, the memory map and the kernel's place.

#include "efi/files.h"
#include "efi/memory.h"
#include "efi/placement.h"
#include "efi/runtime_map.h"
#include "tests/host/efi_fixture.h"

namespace {

// Not page-aligned, so no allocation can return it; finding it afterwards proves the output was
// not written.
constexpr uint32_t untouched = 0x1234;

struct Map {
  MemoryDescriptor* buffer = nullptr;
  uint32_t size = 0, descriptor_size = 0, version = 0, key = 0, buffer_size = 0;
  // Points at this object's own members, so a copied Map would still fill in the original.
  memory_map_request request{&buffer, &size, &descriptor_size, &version, &key, &buffer_size};
};

// The first buffer has room for 32 descriptors of 40 bytes, 1280 in all. With 24 in the map eight
// are spare and one read is enough. With 25 the map fits but only seven are spare, so the buffer
// is replaced by one of 33 * 40 = 1320 and the map read again.
TEST_F(EfiStub, MapComesWithRoomForEightMoreDescriptors) {
  // The fake's map has a descriptor for the buffer itself too.
  for (const auto [descriptors, buffer_size, reads] :
       {std::array<uint32_t, 3>{24, 1280, 1}, {25, 1320, 2}, {40, 1920, 2}}) {
    restart();
    firmware.descriptor_size = 40;
    firmware.regions.resize(descriptors - 1, runtime_memory(0, page_size));
    Map map;
    ASSERT_EQ(fetch_memory_map(map.request), Status::success);
    EXPECT_EQ(map.size, descriptors * 40);
    EXPECT_EQ(map.buffer_size, buffer_size);
    EXPECT_EQ(firmware.count(Service::get_memory_map), reads);
    EXPECT_THAT(firmware.loose_pools(), ElementsAre(buffer_size));
  }
}

TEST_F(EfiStub, RuntimeListIsNeverWrittenPastItsEnd) {
  firmware.regions.resize(4, runtime_memory(0, page_size));
  Map map;
  ASSERT_EQ(fetch_memory_map(map.request), Status::success);
  Bytes tree = make_tree({{"/chosen", "orvex,uefi-mmap-start", Bytes(8)},
                          {"/chosen", "orvex,uefi-mmap-size", Bytes(4)},
                          {"/chosen", "orvex,uefi-mmap-desc-size", Bytes(4)},
                          {"/chosen", "orvex,uefi-mmap-desc-ver", Bytes(4)}});
  // Three entries of 48 bytes fill 144 bytes exactly. One byte less and the call must fail instead
  // of writing the third entry.
  for (const uint32_t capacity : {3 * 48, 3 * 48 - 1}) {
    uint32_t count = 0;
    auto* list = pointer_to<MemoryDescriptor>(firmware.place(Bytes(capacity)));
    EXPECT_EQ(on_final_memory_map(map.request, {list, &count, tree.data(), capacity}),
              capacity == 3 * 48 ? Status::success : Status::load_error);
  }
}

TEST_F(EfiStub, PagesLieBelowTheirLimitAndTheirCountDoesNotWrap) {
  // max is the last byte allowed, not the first one beyond: with 0xa0000fff two pages may start at
  // 0x9ffff000, with 0xa0000000 only one. Address 0 is a valid result, so failure shows in the
  // status alone. Rounding 0xfffff001 up to pages gives 4 GiB, which would wrap to 0 in 32 bits.
  const struct {
    uint32_t size, max, address;
  } cases[] = {
      {1, 0xa0000000, 0x9ffff000}, {0x1001, 0xa0000fff, 0x9ffff000},
      {0x200000, ~0U, 0xffe00000}, {1, 0xfff, 0},
      {1, 0xffe, untouched},       {0xfffff001, ~0U, 0},
  };
  for (const auto& [size, max, expected] : cases) {
    restart();
    firmware.regions = {free_memory(0, 1ULL << 33)};
    uint32_t address = untouched;
    EXPECT_EQ(failed(allocate_pages_below(size, address, max)), expected == untouched);
    EXPECT_EQ(hex(address), hex(expected));
    release_pages(expected == untouched ? 0 : size, address);
    expect_nothing_held();
  }
}

TEST_F(EfiStub, LowestFitTakesTheFirstRegionThatServes) {
  MemoryDescriptor pluggable = free_memory(0x1000, 0x10000);
  pluggable.attribute |= 1 << 20;
  const MemoryDescriptor last = free_memory(0x900000, 0x10000);
  // The 0x1001 bytes need two pages. A min of 0x4001 aligned to 0x4000 gives 0x8000, so the region
  // must reach 0xa000. Lowest means lowest within a region, as the first row shows by taking
  // 0xa00000 before 0x900000. An end at exactly 4 GiB is allowed. In the last row a min of
  // 0x90f000 leaves one page.
  const struct {
    const char* what;
    MemoryDescriptor first;
    uint32_t align, min, address;
  } cases[] = {
      {"the map's order counts", free_memory(0xa00000, 0x2000), 1, 0, 0xa00000},
      {"min, aligned", free_memory(0, 0xa000), 0x4000, 0x4001, 0x8000},
      {"a page short", free_memory(0, 0x9000), 0x4000, 0x4001, 0x900000},
      {"not conventional", runtime_memory(0, 0x10000), 1, 0, 0x900000},
      {"hot-pluggable", pluggable, 1, 0, 0x900000},
      {"ends at 4 GiB", free_memory(0xffffe000, 0x10000), 1, 0, 0xffffe000},
      {"ends above it", free_memory(0xfffff000, 0x10000), 1, 0, 0x900000},
      {"none", free_memory(1ULL << 32, 0x10000), 1, 0x90f000, untouched},
  };
  for (const auto& [what, first, align, min, expected] : cases) {
    restart();
    firmware.regions = {first, last};
    uint32_t address = untouched;
    EXPECT_EQ(alloc_lowest_fit(0x1001, align, address, min),
              expected == untouched ? Status::not_found : Status::success);
    EXPECT_EQ(hex(address), hex(expected)) << what;
    EXPECT_THAT(firmware.loose_pools(), IsEmpty());
  }

  restart();
  firmware.regions = {free_memory(0, 0x10000), last};
  firmware.fail(Service::allocate_pages, Status::not_found);
  uint32_t address = 0;
  EXPECT_EQ(alloc_lowest_fit(1, 1, address, 0), Status::success);
  EXPECT_EQ(address, 0x900000U) << "a region that refuses is passed over";
}

TEST_F(EfiStub, ImageMovesToItsPreferredPlaceOrTheLowestFit) {
  const Bytes image = random_bytes(100);
  uint32_t place = firmware.place(image);
  // The first round takes the preferred place. The second finds it held by the first copy and
  // falls back on the lowest fit: ram + 1 aligned up to 0x4000.
  for (const uint32_t expected : {ram + 0x100000, ram + 0x4000}) {
    EXPECT_EQ(relocate_image(&place, 100, 0x2000, ram + 0x100000, 0x4000, ram + 1),
              Status::success);
    EXPECT_EQ(place, expected);
    EXPECT_EQ(bytes_at(place, 100), image);
    EXPECT_THAT(firmware.pages_held, testing::Contains(Pair(place, 0x2000)));
  }
  // An image larger than its allocation is refused before any message; the one complaint below
  // comes from the next call.
  EXPECT_EQ(relocate_image(&place, 2, 1, ram, 1, 0), Status::invalid_parameter);
  EXPECT_EQ(relocate_image(&place, 1, 0x10000000, ram, 1, 0), Status::not_found);
  EXPECT_EQ(complaints(), "ERROR: Failed to allocate usable memory for kernel.\n");
}

TEST_F(EfiStub, KernelsReservationIsAllThatStaysHeld) {
  // The base is a multiple of 2 MiB, the reservation starts 0x3000 above it and the kernel 0x8000.
  // A block starting at base + 0x3000 therefore still serves, and one at 0x4000 moves the base up.
  // The reservation is at least 32 MiB: 0x1ffb000 + 0x5000 fills it exactly, and one byte more
  // adds a page. The last base is the highest whose reservation ends below 4 GiB.
  const struct {
    uint32_t block;
    uint64_t kernel_size;
    uint32_t base, reservation;
  } cases[] = {
      {0x80000000, 0x1ffb000, 0x80000000, 0x2000000},
      {0x80003000, 1, 0x80000000, 0x2000000},
      {0x80004000, 1, 0x80200000, 0x2000000},
      {0x80000000, 0x1ffb001, 0x80000000, 0x2001000},
      {0x80004000, 34'495'228 + 0x3aafc, 0x80200000, 0x2126000},
      {0xfde00000, 1, 0xfde00000, 0x2000000},
  };
  for (const auto& [block, kernel_size, base, reservation] : cases) {
    restart();
    firmware.regions = {free_memory(block, reservation + 0x200000)};
    firmware.kernel_size = kernel_size;
    uint32_t kernel = 0, start = 0, size = 0;
    ASSERT_EQ(place_kernel_image(kernel, start, size), Status::success);
    EXPECT_THAT((std::array{kernel, start, size}),
                ElementsAre(base + 0x8000, base + 0x3000, reservation));
    EXPECT_THAT(firmware.pages_held, ElementsAre(Pair(start, size)));
    EXPECT_EQ(
        firmware.console,
        base > block
            ? "EFI stub: Free memory starts at 0x80004000, setting kernel_base to 0x80200000\n"
            : "");
  }
}

Status load_files(Firmware& firmware, std::u16string_view options, Pages& pages,
                  uint32_t soft_limit = ~0U) {
  // The 8 passed below is the option's length in bytes: four UTF-16 units.
  firmware.set_load_options(options);
  return load_files_from_option(firmware.image, u"dtb=", 8, soft_limit, ~0U, &pages.address,
                                &pages.size);
}

TEST_F(EfiStub, FileNamesAreFoundAnywhereInTheLoadOptions) {
  using namespace std::string_literals;
  const std::u16string longest(255, 'n');
  // An option at the very end without a name is ignored. Leading slashes are dropped and the
  // others become backslashes. Spaces, newlines and NULs end a name; tabs and quotes do not. A
  // name is cut at 255 characters and the search resumes right there, so the last row finds a
  // second option.
  const std::pair<std::u16string, std::vector<std::u16string>> cases[] = {
      {u"quiet dtb=", {}},
      {u"dtb= dtb=/", {u"", u""}},
      {u"xdtb=/\\a/b\\c\td \"dtb=e\"", {u"a\\b\\c\td", u"e\""}},
      {u"-- dtb=a\ndtb=b\0dtb=c"s, {u"a", u"b", u"c"}},
      {u"dtb=adtb=b", {u"adtb=b"}},
      {u"dtb=" + longest + u"dtb=a", {longest, u"a"}},
  };
  for (const auto& [options, names] : cases) {
    restart();
    for (const std::u16string& name : names) {
      firmware.files[name] = {};
    }
    Pages pages;
    pages.address = untouched;
    EXPECT_EQ(load_files(firmware, options, pages), Status::success);
    EXPECT_EQ(firmware.names_opened, names);
    EXPECT_EQ(firmware.count(Service::open_volume), names.empty() ? 0U : 1U);
    EXPECT_EQ(pages.address, 0U);
    expect_nothing_held();
  }
}

TEST_F(EfiStub, FilesAreJoinedInPagesThatGrowOnlyWhenTheyMust) {
  firmware.files = {
      {u"a", random_bytes(0xf00)}, {u"b", Bytes(0x100, 'b')}, {u"c", random_bytes(0x3000)}};
  Pages pages;
  // The first two files fill one page exactly, so the second needs no allocation. The third brings
  // the total to 0x4000, twice what lies below the soft limit, so the hard limit is used and the
  // old page is released.
  ASSERT_EQ(load_files(firmware, u"dtb=a dtb=b dtb=c", pages, ram + 0x1fff), Status::success);
  EXPECT_EQ(bytes_at(pages.address, pages.size),
            firmware.files[u"a"] + firmware.files[u"b"] + firmware.files[u"c"]);
  EXPECT_THAT(firmware.pages_held, ElementsAre(Pair(ram + Firmware::ram_size - 0x4000, 0x4000)));
  EXPECT_EQ(firmware.count(Service::allocate_pages), 3U) << "soft; soft in vain; hard";
}

TEST_F(EfiStub, FileFailuresSayWhyAndHoldNothing) {
  // Callers arm the failure first, so restart() comes last, clearing it for the next caller.
  const auto expect_failure = [&](Status status, const std::string& message) {
    firmware.files = {{u"a", Bytes(0x1000)}, {u"b", Bytes(0x1000)}};
    Pages pages;
    EXPECT_EQ(load_files(firmware, u"dtb=a dtb=b", pages), status);
    EXPECT_EQ(complaints(), "ERROR: Failed to " + message + "\n");
    EXPECT_EQ(pages.address, 0U);
    expect_nothing_held();
    restart();
  };
  // A skip of 1 lets the first file through, so its pages must be released when the second fails.
  for (const auto& [service, skip, message] :
       {std::tuple{Service::handle_protocol, 0, "handle fs_proto"},
        {Service::open_volume, 0, "open volume"},
        {Service::open, 1, "open file: b"},
        {Service::get_info, 1, "get file info"},
        {Service::allocate_pages, 1, "allocate memory for files"},
        {Service::read, 1, "read file"}}) {
    firmware.fail(service, Status::device_error, skip);
    expect_failure(Status::device_error, message);
  }

  firmware.claimed_file_size = 0x1001;
  expect_failure(Status::load_error, "read file");
  // Cut to 32 bits the first size would pass for 0x1000; the second would wrap to 0 when rounded
  // up to pages.
  for (const uint64_t size : {0x100001000ULL, 0xfffff001ULL, ~0ULL}) {
    firmware.claimed_file_size = size;
    expect_failure(Status::out_of_resources, "allocate memory for files");
  }
}

}  // namespace
