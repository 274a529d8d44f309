#pragma once

#include <gmock/gmock.h>

#include "bytes.h"
#include "tests/machine/emulator.h"

class Machine : public testing::Test {
 protected:
  static constexpr auto u_boot = "/usr/lib/u-boot/qemu_arm/u-boot.bin";

  // Waits for the demo kernel's report, and holds it and the RAM to the hand-over contract.
  static void expect_arrival(Emulator& qemu, const Image& packed, const std::string& mode) {
    ASSERT_TRUE(qemu.powers_off()) << qemu.diagnosis();
    SCOPED_TRACE(qemu.console());
    EXPECT_THAT(qemu.report("mode"), testing::StartsWith(mode));
    EXPECT_THAT(qemu.report(mode.starts_with("HYP") ? "HSCTLR" : "SCTLR"),
                testing::HasSubstr("MMU off, data cache off"));
    EXPECT_THAT(qemu.report("registers"), testing::StartsWith("r0 0x00000000"));

    // The one word that the kernel itself writes, after its own check, is libfdt's guard word.
    Bytes arrived = qemu.read(kernel_address(qemu), packed.kernel.size());
    std::copy_n(&packed.kernel[12], 4, &arrived[12]);
    EXPECT_TRUE(arrived == packed.kernel);
  }

  static uint32_t kernel_address(const Emulator& qemu) {
    return qemu.reported_number("demo kernel", "running at ");
  }

  const TemporaryDirectory files;
  const Image image{demo_kernel(code_like_bytes(0x30000)), 0x2000};
};
