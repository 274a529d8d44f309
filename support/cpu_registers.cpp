// Every read is volatile, or the compiler could lift one above the mode test that permits it.

#include "cpu.h"

#define MRC_TEXT(opc1, crn, crm, opc2) "mrc p15, " #opc1 ", %0, " #crn ", " #crm ", " #opc2
#define MRC(name) MRC_TEXT(name)

#define DEFINE_READER(function, instruction)    \
  uint32_t function() {                         \
    uint32_t value = 0;                         \
    asm volatile("" instruction : "=r"(value)); \
    return value;                               \
  }

DEFINE_READER(read_cpsr, "mrs %0, cpsr")
DEFINE_READER(read_sctlr, MRC(SCTLR))
DEFINE_READER(read_hsctlr, MRC(HSCTLR))
DEFINE_READER(read_id_mmfr0, MRC(ID_MMFR0))
