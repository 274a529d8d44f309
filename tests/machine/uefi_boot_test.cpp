/*
 * Boots the image as an EFI program under edk2 and U-Boot, and once enters its UEFI hand-over
 * directly through the test loader. The kernel's report gives the address of the final device
 * tree, and that tree gives the address of the final memory map; both are then read from the RAM
 * shared with QEMU. expect_arrival has to come first, because it waits for the power-off that ends
 * the report. It stands in ASSERT_NO_FATAL_FAILURE where later lines need its result, since a
 * fatal failure inside a helper leaves just the helper.
 */
#include <libfdt.h>
#include <sys/socket.h>
#include <unistd.h>

#include "efi/memory_map.h"
#include "tests/common/device_tree.h"
#include "tests/machine/machine.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// The firmware's code is opened read-only. Its variable store has to be writable, so snapshot=on
// sends the writes to a temporary file and leaves the installed one as it is.
const Words edk2 = {
    "-drive", "if=pflash,format=raw,readonly=on,file=/usr/share/AAVMF/AAVMF32_CODE.fd", "-drive",
    "if=pflash,format=raw,snapshot=on,file=/usr/share/AAVMF/AAVMF32_VARS.fd"};

Words fat_drive(const std::string& directory) {
  return {"-drive", "if=none,id=disk,format=raw,readonly=on,file=fat:" + directory, "-device",
          "virtio-blk-device,drive=disk"};
}

// Points into the shared RAM and is no copy. The address is the number after "r2 " in the kernel's
// line on its registers.
const void* final_tree(Emulator& qemu) {
  return qemu.ram(qemu.reported_number("registers", "r2 "), 0x200000).data();
}

// Lays the map over the guest's RAM in place. The distance between descriptors comes from the
// tree, because UEFI lets firmware use descriptors longer than the structure known here.
MemoryMap final_map(Emulator& qemu) {
  const void* tree = final_tree(qemu);
  const uint32_t size = chosen_number(tree, "orvex,uefi-mmap-size");
  const auto bytes = qemu.ram(chosen_number(tree, "orvex,uefi-mmap-start"), size);
  return MemoryMap(reinterpret_cast<MemoryDescriptor*>(bytes.data()), size,
                   chosen_number(tree, "orvex,uefi-mmap-desc-size"));
}

// A software TPM for one emulator.
class Tpm {
 public:
  // One end of the socket pair goes to swtpm and the other to QEMU, both by descriptor number, so
  // the child processes have to inherit them. This process closes its copy of swtpm's end once
  // swtpm has been started.
  Tpm() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, channel_);
    process_.emplace(Words{"swtpm", "socket", "--tpm2", "--terminate", "--tpmstate",
                           "dir=" + state_.path(), "--ctrl",
                           "type=unixio,clientfd=" + std::to_string(channel_[0])});
    close(channel_[0]);
  }
  // With --terminate, swtpm exits when its connection closes, which takes the closing of QEMU's
  // copy too. Tests therefore declare the Tpm before the Emulator, so that the Emulator is
  // destroyed first.
  ~Tpm() { close(channel_[1]); }

  [[nodiscard]] Words options() const {
    return {"-chardev", "socket,id=tpm_channel,fd=" + std::to_string(channel_[1]),
            "-tpmdev",  "emulator,id=tpm,chardev=tpm_channel",
            "-device",  "tpm-tis-device,tpmdev=tpm"};
  }

 private:
  // Declared before process_, so the directory is destroyed after it.
  TemporaryDirectory state_;
  int channel_[2];
  std::optional<Child> process_;
};

// Needs a machine with both a random number device and a Tpm.
void expect_seed_and_tpm_log(Emulator& qemu) {
  EXPECT_EQ(qemu.report("random seed"), "32 bytes");
  EXPECT_THAT(qemu.report("TPM log"), StartsWith("version 2"));
  EXPECT_THAT(qemu.report("TPM log"), EndsWith("parsed to its end"));
  EXPECT_GT(qemu.reported_number("TPM log", ", "), 1000U);
}

TEST_F(Machine, Edk2StartsTheSignedImageWithACommandLineAndARamDisk) {
  const std::string key = files.path("key.pem");
  const std::string certificate = files.path("certificate.pem");
  const std::string signed_image = files.path("signed");
  output_of({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-noenc", "-subj", "/CN=test",
             "-keyout", key, "-out", certificate});
  output_of({"sbsign", "--key", key, "--cert", certificate, "--output", signed_image,
             files.write("image", image.file)});
  EXPECT_EQ(output_of({"sbverify", "--cert", certificate, signed_image}),
            "Signature verification OK\n");

  // An odd length, so that a size rounded to words or pages would show.
  const Bytes initrd = random_bytes(300'001);
  Emulator qemu(virt());
  qemu.start(edk2 + Words{"-kernel", signed_image, "-append", "root=\"a b\" efi=debug", "-initrd",
                          files.write("initrd", initrd)});
  ASSERT_NO_FATAL_FAILURE(expect_arrival(qemu, image, "SVC"));
  EXPECT_THAT(qemu.console(), HasSubstr("EFI stub: Entering in SVC mode with MMU enabled\r\n"));
  EXPECT_THAT(qemu.report("registers"), HasSubstr("r1 0xffffffff"));
  EXPECT_THAT(qemu.report("bootargs"), StartsWith("root=\"a b\" efi=debug"));
  EXPECT_THAT(qemu.report("RAM disk"), StartsWith("300001 bytes"));
  EXPECT_TRUE(qemu.read(qemu.reported_number("RAM disk", "at "), initrd.size()) == initrd);
  // The address has to lie in 0x20000000 to 0x2fffffff. RAM starts at 0x40000000 here, so this is
  // a virtual address and not the place in RAM.
  EXPECT_EQ(qemu.reported_number("system table", "runtime services at ") >> 28, 2U);
  EXPECT_EQ(qemu.report("reservations"), "none");
}

TEST_F(Machine, Edk2LetsTheStubReadATreeFile) {
  files.write("disk/orvex.efi", image.file);
  files.write("disk/trees/board.dtb", make_tree({{"/", "model", text("from a file")}}));
  // The UEFI shell runs startup.nsh by itself, which starts the stub with its dtb= option.
  files.write("disk/startup.nsh", bytes_of("fs0:\\orvex.efi dtb=/trees/board.dtb\r\n"));
  Emulator qemu(virt());
  qemu.start(edk2 + fat_drive(files.path("disk")));
  ASSERT_NO_FATAL_FAILURE(expect_arrival(qemu, image, "SVC"));
  EXPECT_EQ(property_of(final_tree(qemu), "/", "model"), text("from a file"));
}

TEST_F(Machine, Edk2sDevicesReachTheKernel) {
  const Words devices = {"-device", "ramfb",
                         "-device", "pci-bridge,id=bridge,chassis_nr=1",
                         "-device", "virtio-rng-pci,bus=bridge,addr=1"};
  // Each row holds the options, the expected framebuffer and the bridge's command register. Bit 2
  // of that register is bus mastering: efi=disable_early_pci_dma clears it, which turns 7 into 3.
  const std::array<std::string, 3> cases[] = {
      {"video=efifb:1024x768", "1024x768, 32 bits", "0x0007"},
      {"video=efifb:mode=0 efi=disable_early_pci_dma", "640x480, 32 bits", "0x0003"},
  };
  for (const auto& [options, framebuffer, bridge_command] : cases) {
    const Tpm tpm;
    Emulator qemu(virt());
    qemu.start(edk2 + devices + tpm.options() +
               Words{"-kernel", files.write("image", image.file), "-append", options});
    ASSERT_NO_FATAL_FAILURE(expect_arrival(qemu, image, "SVC"));
    SCOPED_TRACE(qemu.console());
    EXPECT_THAT(qemu.report("framebuffer"), StartsWith(framebuffer));
    EXPECT_THAT(qemu.report("PCI bridge"), EndsWith(bridge_command));
    expect_seed_and_tpm_log(qemu);
  }
}

TEST_F(Machine, UBootStartsTheImageInSvcAndInHypMode) {
  // The default path for 32-bit ARM on removable media, so U-Boot finds the program without being
  // given a name.
  files.write("disk/efi/boot/bootarm.efi", image.file);
  for (const std::string mode : {"SVC", "HYP"}) {
    const Tpm tpm;
    Emulator qemu(virt(mode == "HYP" ? ",virtualization=on" : ""));
    qemu.start(fat_drive(files.path("disk")) + tpm.options() +
               Words{"-bios", u_boot, "-device", "virtio-rng-pci"});
    ASSERT_NO_FATAL_FAILURE(expect_arrival(qemu, image, mode));
    SCOPED_TRACE(qemu.console());
    EXPECT_THAT(qemu.console(), HasSubstr("Entering in " + mode + " mode with MMU enabled"));
    expect_seed_and_tpm_log(qemu);
  }
}

TEST_F(Machine, HandOverWorksWithTheMmuOff) {
  constexpr uint32_t kernel = 0x48208000;
  constexpr uint32_t address = 0x50000000;
  constexpr uint32_t tree_address = 0x58000000;
  // The tree claims a single byte of RAM at 0, so a kernel at 0x48208000 shows that the address
  // came from r0 and not from the tree.
  const Bytes tree = tree_with_ram(0, 1);
  for (const std::string mode : {"SVC", "HYP"}) {
    Emulator qemu(virt(mode == "HYP" ? ",virtualization=on" : ""));
    qemu.write(address, image.file);
    qemu.write(tree_address, tree);
    qemu.start_loader({.r0 = kernel,
                       .r1 = tree_address,
                       .r2 = static_cast<uint32_t>(tree.size()),
                       .entry = address + image["uefi_handover_entry"]});
    ASSERT_NO_FATAL_FAILURE(expect_arrival(qemu, image, mode));
    EXPECT_EQ(kernel_address(qemu), kernel);
    EXPECT_THAT(qemu.report("registers"), EndsWith("r1 0xffffffff, r2 " + hex(tree_address)));
  }
}

TEST_F(Machine, KernelBeyond32MiBBootsOnBothRoads) {
  constexpr uint32_t size = 34'495'228;
  constexpr uint32_t bss_size = 0x3aafc;
  const Bytes end = code_like_bytes(0x10000);
  // The demo kernel, then zeros, then 64 KiB of code-like bytes, so that the size comes out
  // exactly and the far end holds more than zeros.
  const Image large(demo_kernel(Bytes(size - demo_kernel().size() - end.size()) + end), bss_size);
  ASSERT_EQ(large.kernel.size(), size);
  const Words kernel = {"-kernel", files.write("image", large.file)};

  Emulator raw(virt());
  raw.start(kernel);
  expect_arrival(raw, large, "SVC");

  Emulator qemu(virt());
  qemu.start(edk2 + kernel);
  ASSERT_NO_FATAL_FAILURE(expect_arrival(qemu, large, "SVC"));
  // Starts 16 KiB below the kernel and grows through loader_data regions that begin at or below
  // the end reached so far. A gap stops it, and the walk counts on a map in ascending order. It
  // has to reach 34,495,228 + 240,380 = 34,735,608 bytes past the kernel's start.
  uint64_t covered = kernel_address(qemu) - 0x4000;
  for (const MemoryDescriptor& region : final_map(qemu)) {
    if (region.type == MemoryType::loader_data && region.physical_start <= covered) {
      covered = std::max(covered, region.physical_start + region.number_of_pages * page_size);
    }
  }
  EXPECT_GE(covered, kernel_address(qemu) + size + bss_size);
}

}  // namespace
