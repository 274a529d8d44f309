#include "bytes.h"
#include "cpu.h"
#include "demo/crc32.h"
#include "demo/demo.h"

namespace {

const char* mode_name(uint32_t cpsr) {
  if (is_hyp_mode(cpsr)) {
    return "HYP";
  }
  return (cpsr & PSR_MODE_MASK) == PSR_MODE_SVC ? "SVC" : "other";
}

void report_processor(const Arrival& arrival) {
  const uint32_t cpsr = read_cpsr();
  const uint32_t control = read_system_control(cpsr);
  const auto masked = [cpsr](uint32_t bit) { return (cpsr & bit) != 0 ? "masked" : "open"; };
  const auto on = [control](uint32_t bit) { return (control & bit) != 0 ? "on" : "off"; };

  report("registers", "r0 %#010x, r1 %#010x, r2 %#010x", arrival.r0, arrival.r1, arrival.r2);
  report("mode", "%s, IRQ %s, FIQ %s", mode_name(cpsr), masked(PSR_I), masked(PSR_F));
  report(is_hyp_mode(cpsr) ? "HSCTLR" : "SCTLR",
         "%#010x: MMU %s, data cache %s, instruction cache %s", control, on(SCTLR_M), on(SCTLR_C),
         on(SCTLR_I));
  if (arrival.timer_ticks != 0) {
    report("timer", "%u ticks", arrival.timer_ticks);
  }
}

bool check_own_bytes() {
  const uint8_t* body = pointer_to(address_of(&demo_header) + sizeof demo_header);
  const bool intact = crc32({body, demo_header.body_size}) == demo_header.body_crc;
  report("own bytes", "%u, %s", sizeof demo_header + demo_header.body_size,
         intact ? "intact" : "DAMAGED");
  return intact;
}

}  // namespace

void demo_main(const Arrival* arrival) {
  report("demo kernel", "running at %#010x", address_of(&demo_header));
  report_processor(*arrival);
  const bool intact = check_own_bytes();
  report_device_tree(pointer_to(arrival->r2));
  power_off(intact);
}
