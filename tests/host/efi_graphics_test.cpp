/*
 * Checks which graphics mode the stub picks and how it describes it, and how it waits for a key.
 * Most tests add fake displays, boot, and compare the record published under framebuffer_guid with
 * an expected one. The mode numbers in requests and listings are positions in many_modes, so its
 * order matters to several tests at once.
 */
#include "efi/key_wait.h"
#include "tests/host/efi_fixture.h"

namespace {

// The last field is the line length in pixels; equal to the width, it means no padding.
GraphicsModeInfo mode(uint32_t width, uint32_t height, PixelFormat format, PixelMasks masks = {}) {
  return {0, width, height, format, masks, width};
}

constexpr PixelMasks rgb565{0xf800, 0x07e0, 0x001f, 0};
// Bits 24 to 27 belong to no mask: 28 bits are in use, but they span 32. The record's depth is the
// first number, while mode requests and the listing go by the second.
constexpr PixelMasks with_gap{0xff0000, 0xff00, 0xff, 0xf0000000};

// Modes 5 and 6 can never be chosen: one has no linear framebuffer, the other no known pixel
// format.
const Display many_modes{
    .modes = {mode(800, 600, PixelFormat::rgb), mode(800, 600, PixelFormat::bgr),
              mode(1024, 768, PixelFormat::bit_mask, rgb565),
              mode(1024, 768, PixelFormat::bit_mask, with_gap), mode(1024, 768, PixelFormat::bgr),
              mode(2048, 1024, PixelFormat::blt_only),
              mode(4096, 1024, static_cast<PixelFormat>(-1))},
    .current = 1};

TEST_F(EfiStub, FramebufferRecordDescribesTheModeByteForByte) {
  // The line length is pixels times depth over 8, rounded down: 648 * 32 / 8 = 2592 and 641 * 28 /
  // 8 = 2243.5, so 2243. The fields are size and position pairs for red, green, blue and reserved.
  // Masks count only for bit_mask, so the first row's rgb565 is ignored. Flag 2 joins in when the
  // base needs more than 32 bits.
  const struct {
    GraphicsModeInfo mode;
    uint64_t base;
    uint16_t depth, line_length;
    Bytes fields;
    uint32_t flags;
  } cases[] = {
      {{0, 640, 480, PixelFormat::rgb, rgb565, 648},
       0x90000000,
       32,
       2592,
       {8, 0, 8, 8, 8, 16, 8, 24},
       1},
      {{0, 640, 480, PixelFormat::bgr, {}, 640},
       0x1234567800000100,
       32,
       2560,
       {8, 16, 8, 8, 8, 0, 8, 24},
       3},
      {{0, 640, 480, PixelFormat::bit_mask, rgb565, 640},
       0,
       16,
       1280,
       {5, 11, 6, 5, 5, 0, 0, 0},
       1},
      {{0, 640, 480, PixelFormat::bit_mask, with_gap, 641},
       0,
       28,
       2243,
       {8, 16, 8, 8, 8, 0, 4, 28},
       1},
  };
  for (const auto& [info, base, depth, line_length, fields, flags] : cases) {
    restart();
    firmware.add(Display{.modes = {info}, .base = base});
    ASSERT_EQ(boot(), Status::success);
    // The record is 64 bytes, with the base split in two: its low half at offset 0x18, its high
    // half near the end.
    EXPECT_EQ(firmware.table_block(framebuffer_guid, MemoryType::runtime_services_data),
              Bytes(15) + little_endian(0x70, 3) + little_endian(640, 2) + little_endian(480, 2) +
                  little_endian(depth, 2) + little_endian(base) + little_endian(line_length * 480) +
                  Bytes(4) + little_endian(line_length, 2) + fields + Bytes(4) + little_endian(1) +
                  little_endian(flags) + little_endian(base >> 32) + Bytes(2));
  }
}

TEST_F(EfiStub, ConsolesDisplayIsPreferredAmongTheUsable) {
  const auto display = [](uint64_t base, bool is_console, uint32_t current = 1) {
    return Display{many_modes.modes, current, is_console, base};
  };
  // First, two displays are consoles and the earlier one wins. Next, the console's current mode is
  // unusable, so the first usable display is taken. Last, nothing is usable: there is no record,
  // and no complaint either.
  const std::pair<std::vector<Display>, uint32_t> cases[] = {
      {{display(1, false), display(2, true), display(3, true)}, 2},
      {{display(1, true, 5), display(2, false), display(3, false)}, 2},
      {{display(1, true, 6)}, 0},
  };
  for (const auto& [displays, chosen] : cases) {
    restart();
    for (const Display& each : displays) {
      firmware.add(each);
    }
    ASSERT_EQ(boot(), Status::success);
    const auto* record = static_cast<const uint8_t*>(firmware.table(framebuffer_guid));
    EXPECT_EQ(record != nullptr ? load_le32(record + 0x18) : 0, chosen);
    EXPECT_EQ(complaints(), "");
  }
}

TEST_F(EfiStub, RequestedModeIsSetOrItsAbsenceReported) {
  constexpr uint32_t stays = 1;
  // A request that the current mode already meets needs no query, so the failure armed for mode=1
  // goes unnoticed. In a search by resolution a failed query only skips that mode. Mode 3 answers
  // to a depth of 32, not 28. For auto the largest usable area wins, then the greatest depth, then
  // the lower number: 3 before 4.
  const struct {
    std::u16string request;
    uint32_t mode;
    std::string error = "";
    std::optional<Service> failing = {};
  } cases[] = {
      {u"mode=1", stays, "", Service::query_mode},
      {u"mode=2", 2},
      {u"mode=7", stays, "Requested mode is invalid"},
      {u"mode=2", stays, "Couldn't get mode information", Service::query_mode},
      {u"mode=5", stays, "Invalid PixelFormat"},
      {u"mode=6", stays, "Invalid PixelFormat"},
      {u"mode=2", stays, "Failed to set requested mode", Service::set_mode},
      {u"800x600", stays},
      {u"800x600-rgb", 0},
      {u"1024x768", 2, "", Service::query_mode},
      {u"1024x768-32", 3},
      {u"1024x768-bgr", 4},
      {u"1024x768-28", stays, "Couldn't find requested mode"},
      {u"2048x1024", stays, "Couldn't find requested mode"},
      {u"auto", 3},
  };
  for (const auto& [request, number, error, failing] : cases) {
    SCOPED_TRACE(std::string(request.begin(), request.end()));
    restart();
    // A display with nothing but the expected mode yields the record to compare with.
    firmware.add(Display{.modes = {many_modes.modes[number]}});
    ASSERT_EQ(boot(), Status::success);
    const Bytes expected =
        firmware.table_block(framebuffer_guid, MemoryType::runtime_services_data);

    restart();
    firmware.add(many_modes);
    if (failing) {
      firmware.fail(*failing, Status::device_error);
    }
    ASSERT_EQ(boot(u"video=efifb:" + request), Status::success);
    EXPECT_EQ(firmware.table_block(framebuffer_guid, MemoryType::runtime_services_data), expected);
    EXPECT_EQ(complaints(), error.empty() ? "" : "ERROR: " + error + "\n");
    // The mode is set once at most, and not at all when it would stay the same.
    EXPECT_EQ(firmware.count(Service::set_mode), number != stays || failing == Service::set_mode);
  }
}

TEST_F(EfiStub, ListingShowsEveryModeEvenWhenQuiet) {
  firmware.add(many_modes);
  // Four queries pass and the fifth fails, so mode 4 is missing from the listing.
  firmware.fail(Service::query_mode, Status::device_error, 4);
  ASSERT_EQ(boot(u"quiet video=efifb:list"), Status::success);
  EXPECT_THAT(firmware.console, EndsWith("\nAvailable graphics modes are 0-6\n"
                                         "  * = current mode\n"
                                         "  - = unusable mode\n"
                                         "Mode   0   : Resolution 800x600-rgb\n"
                                         "Mode   1 * : Resolution 800x600-bgr\n"
                                         "Mode   2   : Resolution 1024x768-16\n"
                                         "Mode   3   : Resolution 1024x768-32\n"
                                         "Mode   5  -: Resolution 2048x1024-blt\n"
                                         "Mode   6  -: Resolution 4096x1024-xxx\n"
                                         "\nPress any key to continue (or wait 10 seconds)\n"));
  // Ten seconds in the timer's units of 100 ns. The stall further down is in microseconds, hence
  // 10000000.
  EXPECT_EQ(firmware.timer_setting, 100'000'000U);
  EXPECT_EQ(firmware.count(Service::stall), 0U);

  restart();
  firmware.add(many_modes);
  firmware.system_table->con_in = nullptr;
  ASSERT_EQ(boot(u"video=efifb:list"), Status::success);
  EXPECT_EQ(complaints(), "ERROR: Unable to read key, continuing in 10 seconds\n");
  EXPECT_THAT(firmware.journal, testing::Contains("stall 10000000"));
}

TEST_F(EfiStub, KeyWaitEndsWithAKeyATimeOutOrTheFirmwaresStatus) {
  InputKey key{};
  EXPECT_EQ(wait_key_or_timeout(UINT32_MAX, key), Status::timeout);
  // UINT32_MAX microseconds times 10, which must be worked out in 64 bits.
  EXPECT_EQ(firmware.timer_setting, 42'949'672'950U);

  firmware.key_is_pressed = true;
  EXPECT_EQ(wait_key_or_timeout(1, key), Status::success);
  EXPECT_EQ(key.character, 'k');

  // Each failure strikes at a later step of the wait; the event must be closed whichever it is.
  for (const Service service : {Service::create_event, Service::set_timer, Service::wait_for_event,
                                Service::read_key_stroke}) {
    firmware.fail(service, Status::device_error);
    EXPECT_EQ(wait_key_or_timeout(1, key), Status::device_error);
  }
  expect_nothing_held();
}

}  // namespace
