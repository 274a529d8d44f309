// The load options, through the command line and its options to the video and file-name scans.

#include "bytes.h"
#include "efi/command_line.h"
#include "efi/files.h"
#include "efi/framebuffer.h"
#include "efi/memory.h"
#include "efi/options.h"
#include "tests/fuzz/fuzzer.h"
#include "tests/host/firmware.h"

std::vector<Bytes> seeds() {
  std::vector<Bytes> inputs;
  // The last text is made to fill the limit exactly: 6 bytes, 338 euro signs of 3 bytes each in
  // UTF-8, then 3 more are 1023, and the terminator makes 1024.
  for (const std::u16string& text : std::initializer_list<std::u16string>{
           u"quiet noinitrd efi=novamap,debug,disable_early_pci_dma a=\"b c\" -- é€😀",
           u"video=efifb:mode=0x1,auto,8x6-rgb,8x6-bgr,8x6-16 \"video=efifb:list\"",
           u"dtb=/a dtb=b\ndtb=" + std::u16string(255, 'n'),
           u"\"a b\" " + std::u16string(338, u'€') + u" é"}) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // Two bytes for each UTF-16 unit, without a terminator, since the firmware passes a size
    // instead.
    inputs.emplace_back(bytes, bytes + 2 * text.size());
  }
  return inputs;
}

void try_input(Bytes input) {
  Firmware firmware;
  firmware.image.load_options = pointer_to<char16_t>(firmware.place(input));
  // The size is in bytes and may be odd, which leaves half a character at the end.
  firmware.image.load_options_size = input.size();
  firmware.files = {{u"", {}}, {u"a", Bytes(3)}, {u"b", Bytes(0x1000)}};
  firmware.add(Display{.modes = {{0, 4, 3, PixelFormat::bgr, {}, 4},
                                 {0, 8, 6, PixelFormat::bit_mask, {0xf800, 0x7e0, 0x1f, 0}, 8}}});
  {
    uint32_t size = 0;
    const Pool<char> cmdline = convert_load_options(firmware.image, size);
    const std::string text = cmdline.get();
    // `size` counts the terminator, so the text has to be strictly shorter.
    check(text.size() < size && size <= 1024, "the command line fits its size and its limit");
    check(text.find('\n') == text.npos, "a line feed ends the command line");
    // `text` was copied before the options were parsed, so a parser that cuts up the buffer in
    // place is caught here.
    check(apply_command_line_options(cmdline.get()) == Status::success && cmdline.get() == text,
          "options leave the command line as it is");

    framebuffer_info record{};
    // A video option that cannot be met must fall back to the mode as it is.
    check(configure_framebuffer(record, GraphicsOutput::guid(), sizeof(Handle)) == Status::success,
          "no request costs the framebuffer");

    Pages files;
    const Status status =
        load_files_from_option(firmware.image, u"dtb=", 8, ~0U, ~0U, &files.address, &files.size);
    check(status == Status::success || status == Status::not_found, "only a name can be wrong");
  }
  // This has to follow the inner scope, at whose end the command line and the files are released.
  check(firmware.pages_held.empty() && firmware.loose_pools().empty() && firmware.things_open == 0,
        "everything is given back");
}
