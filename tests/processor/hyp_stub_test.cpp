/*
 * Runs the HYP stub's installer and its vectors on the modelled processor. The first test replaces
 * mode and coprocessor registers for each case and compares the full trace of writes; the second
 * enters the vectors through HVC and looks at registers, mode and HVBAR afterwards.
 */
#include "tests/processor/processor.h"

namespace {

// All but r4 and r7.
std::vector<uint32_t> kept_registers(const Cpu& cpu) {
  std::vector<uint32_t> values;
  for (const int number : {0, 1, 2, 3, 5, 6, 8, 9, 10, 11, 12, sp}) {
    values.push_back(cpu.reg(number));
  }
  return values;
}

TEST_F(Processor, HypStubInstallsOnlyInHypModeAndTouchesTheGicOnlyIfItMay) {
  const Words basics = {"HVBAR=" + hex(cpu.at("hyp_trap_vectors")),
                        "HCR=0x00000000",
                        "HCPTR=0x00000000",
                        "HSTR=0x00000000",
                        "HSCTLR=0x00000000",
                        "HDCR=0x0000001f",
                        "SCTLR=0xffe7fe7a",
                        "VPIDR=0x412fc0f1",
                        "VMPIDR=0x80000102"};
  const Words enable_gic = {"ICC_HSRE=0x0000000f", "isb"};
  const struct {
    uint32_t mode, id_pfr1, stuck;
    Words trace;
  } cases[] = {
      {svc_mode, 0x10000000, 0, {}},
      {hyp_mode, 0x0fffffff, 0, basics},
      {hyp_mode, 0x10000000, 1, basics + enable_gic},
      {hyp_mode, 0x10000000, 0, basics + enable_gic + Words{"ICH_HCR=0x00000000"}},
  };
  for (const auto& [mode, id_pfr1, stuck, trace] : cases) {
    cpu.trace.clear();
    cpu.status = mode;
    // Assigning the whole map drops what the case before has written. HDCR starts with all bits
    // set, so the expected 0x1f shows that only the low five survive.
    cpu.cp15 = {{"MIDR", 0x412fc0f1},  {"MPIDR", 0x80000102}, {"ID_PFR1", id_pfr1},
                {"SCTLR", 0xffffffda}, {"HDCR", ~0U},         {"ICC_HSRE", 6}};
    // With bit 0 stuck, the 0xf written to ICC_HSRE reads back as 0xe, and ICH_HCR must then be
    // left alone.
    cpu.stuck_at_zero["ICC_HSRE"] = stuck;
    // With no writable range any store is a fault, so the installer has to manage without a stack.
    cpu.writable = {};
    const auto before = kept_registers(cpu);
    cpu.call("hyp_trap_install");
    EXPECT_EQ(cpu.trace, trace);
    EXPECT_EQ(kept_registers(cpu), before);
  }
}

TEST_F(Processor, HypStubServesItsThreeAnswers) {
  const uint32_t vectors = cpu.at("hyp_trap_vectors");
  // An `hvc #0` and one spare word, whose address serves as the goal and is never executed.
  const uint32_t hvc = cpu.store(little_endian(0xe1400070) + Bytes(4));
  cpu.cp15["HVBAR"] = vectors;

  cpu.set_reg(0, 2);
  cpu.set_reg(1, 0x1234);
  ASSERT_TRUE(cpu.run(hvc, hvc + 4));
  EXPECT_EQ(cpu.reg(0), 0x0badca11U);
  EXPECT_EQ(cpu.reg(1), 0x1234U);
  EXPECT_EQ(cpu.cp15["HVBAR"], vectors);

  EXPECT_EQ(cpu.call("hyp_call_set_vectors", {0x4000}), 0U);
  EXPECT_EQ(cpu.cp15["HVBAR"], 0x4000U);
  EXPECT_EQ(cpu.mode(), svc_mode);

  cpu.cp15["HVBAR"] = vectors;
  cpu.set_reg(0, hvc);
  EXPECT_TRUE(cpu.run(cpu.at("hyp_call_restart"), hvc));
  EXPECT_EQ(cpu.mode(), hyp_mode);

  // The restart above has left the processor in HYP mode, so this HVC enters at offset 0x08 and
  // not at 0x14.
  EXPECT_FALSE(cpu.try_call("hyp_call_set_vectors", {0x4000}));
  EXPECT_EQ(cpu.reg(pc), vectors + 0x08) << "a call from HYP mode itself loops in its vector";
}

}  // namespace
