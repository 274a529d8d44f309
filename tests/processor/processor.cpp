/*
 * Runs ARM code in Unicorn and plays the system-level instructions itself. A hook before each
 * instruction runs any watch, checks that the fetch would see current code, and then stops the
 * run, serves the instruction and moves pc on, or leaves it to Unicorn. A second hook checks loads
 * and stores and notes the cache lines that stores touch. Both work on the same three sets of
 * lines, which the cache operations empty again. A fault is reported as a test failure and uses up
 * the steps, which ends the run.
 */
#include "tests/processor/processor.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

#include "bytes.h"

namespace {

constexpr uint32_t ram_size = 0x10000000;
constexpr uint64_t step_limit = 100'000'000;
constexpr uint32_t line_size = 32;
constexpr uint32_t mmu_on = 1 << 0;
constexpr uint32_t data_cache_on = 1 << 2;
constexpr uint32_t zero_flag = 1 << 30;
constexpr uint32_t condition_flags = 0xf0000000;
constexpr uint32_t branch_to_self = 0xeafffffe;
constexpr uint32_t plain_return = 0xe1a0f00e;

// By the hexadecimal digits opc1, CRn, CRm, opc2; on purpose not taken from the product's header.
// The protection unit's registers go by the names of the MMU registers at their places.
const std::map<uint32_t, std::string> cp15_names = {
    {0x0000, "MIDR"},        {0x0001, "CTR"},        {0x0005, "MPIDR"},
    {0x0011, "ID_PFR1"},     {0x0014, "ID_MMFR0"},   {0x0015, "ID_MMFR1"},
    {0x0100, "SCTLR"},       {0x0200, "TTBR0"},      {0x0201, "I-cacheable"},
    {0x0202, "TTBCR"},       {0x0300, "DACR"},       {0x0500, "D-access"},
    {0x0501, "I-access"},    {0x0670, "D-region"},   {0x0671, "I-region"},
    {0x0700, "inv-all"},     {0x0750, "inv-I"},      {0x0754, "ISB"},
    {0x0756, "BPIALL"},      {0x0760, "inv-D"},      {0x0770, "inv-ID"},
    {0x07a4, "drain"},       {0x07e0, "clean-D"},    {0x07e1, "clean-line"},
    {0x07e2, "clean-index"}, {0x07e3, "test-clean"}, {0x07f0, "clean-unified"},
    {0x0870, "inv-TLB"},     {0x4000, "VPIDR"},      {0x4005, "VMPIDR"},
    {0x4100, "HSCTLR"},      {0x4110, "HCR"},        {0x4111, "HDCR"},
    {0x4112, "HCPTR"},       {0x4113, "HSTR"},       {0x4c00, "HVBAR"},
    {0x4c95, "ICC_HSRE"},    {0x4cb0, "ICH_HCR"},
};

// Unicorn's numbers for sp, lr, pc and the flags do not follow on from r0 to r12, so they come
// from a table: 13 gives entry 0, and 16, the flags, entry 3.
int unicorn_register(int number) {
  constexpr int special[] = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_APSR_NZCV};
  return number < sp ? UC_ARM_REG_R0 + number : special[number - sp];
}
constexpr int flags = 16;

// `width` bits from bit `low` upwards: field(0xe1a0f00e, 12) is 0xf. The width must stay below 32,
// or the shift is undefined.
uint32_t field(uint32_t instruction, int low, int width = 4) {
  return instruction >> low & ((1U << width) - 1);
}

std::vector<uint32_t> lines_of(Range range) {
  std::vector<uint32_t> lines;
  for (uint64_t line = align_down(range.start, line_size); line < range.start + range.size;
       line += line_size) {
    lines.push_back(line);
  }
  return lines;
}

void check(uc_err error) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error(uc_strerror(error));
  }
}

}  // namespace

// RAM is the 256 MiB block around the load address: an image at 0x84000000 gets RAM from
// 0x80000000 and spare space from 0x87000000. The initialisers rely on the order of the members,
// as `spare_` is derived from `ram_`.
Cpu::Cpu(const Image& image, uint32_t load)
    : cp15{{"MIDR", 0x412fc0f1}, {"CTR", 0x8444c004}, {"ID_MMFR0", 0x10201105}, {"SCTLR", 0x78}},
      image_(image),
      load_(load),
      ram_{align_down(load, ram_size), ram_size},
      memory_(static_cast<uint8_t*>(
          mmap(nullptr, ram_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))),
      spare_(ram_.start + 0x7000000) {
  check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &engine_));
  check(uc_mem_map_ptr(engine_, ram_.start, ram_size, UC_PROT_ALL, memory_));
  // Unicorn takes plain C function pointers, so the lambdas capture nothing and get the object
  // back through the user data pointer.
  const uc_cb_hookcode_t on_code = [](uc_engine*, uint64_t address, uint32_t, void* self) {
    static_cast<Cpu*>(self)->step(address);
  };
  const uc_cb_hookmem_t on_access = [](uc_engine*, uc_mem_type type, uint64_t address, int size,
                                       int64_t, void* self) {
    static_cast<Cpu*>(self)->access(type == UC_MEM_WRITE, address, size);
  };
  uc_hook hook = 0;
  // A range whose begin lies above its end, here 1 and 0, makes a Unicorn hook apply to all
  // addresses.
  check(uc_hook_add(engine_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0));
  check(uc_hook_add(engine_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(on_access), this, 1, 0));

  // The space behind the file, up to the end of the boot heap, is filled with 0xa5, so code that
  // expects zeros there without clearing it reads 0xa5a5a5a5.
  write(load, image.file + Bytes(image["boot_heap_end"] - image.file.size(), 0xa5));
  for (int number = 0; number < sp; ++number) {
    set_reg(number, 0xbad00000 + 2 * number);
  }
  set_reg(sp, store(Bytes(0x2000)) + 0x2000);
}

Cpu::~Cpu() {
  // The engine works directly on this mapping, so it has to be closed before the memory goes.
  uc_close(engine_);
  munmap(memory_, ram_size);
}

uint32_t Cpu::reg(int number) const {
  uint32_t value = 0;
  uc_reg_read(engine_, unicorn_register(number), &value);
  return value;
}

void Cpu::set_reg(int number, uint32_t value) {
  uc_reg_write(engine_, unicorn_register(number), &value);
}

Bytes Cpu::read(uint32_t address, size_t size) const {
  Bytes bytes(size);
  check(uc_mem_read(engine_, address, bytes.data(), size));
  return bytes;
}

uint32_t Cpu::word(uint32_t address) const {
  // Reads the shared mapping without the engine. An address outside RAM gives 0, whereas read()
  // throws there.
  return ram_.holds(address) ? load_le32(memory_ + (address - ram_.start)) : 0;
}

void Cpu::write(uint32_t address, const Bytes& bytes) {
  check(uc_mem_write(engine_, address, bytes.data(), bytes.size()));
}

uint32_t Cpu::store(const Bytes& bytes) {
  write(spare_, bytes);
  // Gives the old position and moves on to a multiple of 64. The extra byte guarantees a gap:
  // after 64 bytes at 0x87000000 the next block starts at 0x87000080. No two blocks share a cache
  // line.
  return std::exchange(spare_, align_up<uint32_t>(spare_ + bytes.size() + 1, 64));
}

bool Cpu::run(uint32_t start, uint32_t goal) {
  goal_ = goal;
  steps_left_ = step_limit;
  // No ARM instruction can start at address 1, so this end is never reached and it is step() that
  // stops the run.
  const uc_err error = uc_emu_start(engine_, start, 1, 0, 0);
  EXPECT_EQ(error, UC_ERR_OK) << uc_strerror(error) << " at " << hex(reg(pc));
  return reg(pc) == goal;
}

bool Cpu::try_call(const std::string& symbol, std::initializer_list<uint32_t> arguments) {
  int number = 0;
  for (const uint32_t argument : arguments) {
    set_reg(number++, argument);
  }
  // The return address is the image's own header. Arrival is noticed before the instruction there
  // is executed, so its content does not matter.
  const uint32_t caller = at("pe_header");
  set_reg(lr, caller);
  return run(at(symbol), caller);
}

uint32_t Cpu::call(const std::string& symbol, std::initializer_list<uint32_t> arguments) {
  EXPECT_TRUE(try_call(symbol, arguments)) << symbol << " stopped at " << hex(reg(pc));
  return reg(0);
}

uint32_t Cpu::routine(const std::function<uint32_t()>& body) {
  // The code is a single `mov pc, lr`. The watch fires before it is executed, so `body` still sees
  // the caller's arguments in r0 to r3, and its result is in r0 when the return happens. Whatever
  // `body` refers to must outlive the runs that call it.
  const uint32_t address = store(little_endian(plain_return));
  watch(address, [this, body] { set_reg(0, body()); });
  return address;
}

void Cpu::leave_in_outer_cache(Range range) {
  // These lines are neither dirty nor stale, so they may run while the data cache is on;
  // check_fetch() objects once it is off.
  for (const uint32_t line : lines_of(range)) {
    not_in_memory_.insert(line);
  }
}

bool Cpu::is_in_memory(Range range) const {
  return std::ranges::none_of(lines_of(range),
                              [this](uint32_t line) { return not_in_memory_.contains(line); });
}

void Cpu::fault(const std::string& what) {
  ADD_FAILURE() << what << " at " << hex(reg(pc)) << " (the image is at " << hex(load_) << ")";
  // With no steps left, step() stops at its next test of the count, whether the fault came from a
  // fetch, an access or a served instruction.
  steps_left_ = 0;
}

void Cpu::step(uint32_t address) {
  if (const auto watch = watches_.find(address); watch != watches_.end()) {
    watch->second();
  }
  check_fetch(address);
  // Tested at 1 because 0 means that a fault has been reported already; the run then ends with one
  // message.
  if (steps_left_ == 1) {
    fault("no end in sight");
  }
  const uint32_t instruction = word(address);
  // An image may start at the very address at which its kernel will.
  const bool arrived = address == goal_ && steps_left_ != step_limit;
  // On the first step the count still equals the limit, so a start that is also the goal does not
  // count as arrival.
  if (arrived || instruction == branch_to_self || steps_left_-- == 0) {
    uc_emu_stop(engine_);
  } else if (const auto next = serve(instruction, address)) {
    set_reg(pc, *next);
  }
}

void Cpu::check_fetch(uint32_t address) {
  const uint32_t line = align_down(address, line_size);
  if (stale_.contains(line)) {
    fault("code runs that was written and not cleaned");
  }
  if ((control() & data_cache_on) == 0 && not_in_memory_.contains(line)) {
    fault("code runs uncached that is not in memory");
  }
  // Execute-never is enforced only for a client domain, value 1 in DACR; a manager domain ignores
  // it. Only domain 0 is looked at.
  const bool domain_checked = (control() & mmu_on) != 0 && (cp15["DACR"] & 3) == 1;
  // Finds the section's entry by megabyte: code at 0x84000000 has index 0x840, so its entry lies
  // 0x2100 bytes into the table. Bit 4 is the execute-never bit.
  if (domain_checked && (word(cp15["TTBR0"] + (address >> 20) * 4) & 0x10) != 0) {
    fault("code runs in an execute-never section");
  }
}

void Cpu::access(bool is_store, uint32_t address, uint32_t size) {
  if (address % size != 0) {
    fault("unaligned access to " + hex(address));
  }
  if (!is_store) {
    on_load(address);
    return;
  }
  if (std::ranges::none_of(writable, [address](Range range) { return range.holds(address); })) {
    fault("forbidden store to " + hex(address));
  }
  stack_pointers.insert(reg(sp));
  const uint32_t line = align_down(address, line_size);
  // Any store makes the line stale, as the instruction cache may hold the old code. Only with the
  // data cache on is the line dirty and missing from memory too; with it off, "inv-I" alone is
  // enough.
  stale_.insert(line);
  if ((control() & data_cache_on) != 0) {
    dirty_.insert(line);
    not_in_memory_.insert(line);
  }
}

bool Cpu::condition_holds(uint32_t instruction) const {
  const uint32_t nzcv = reg(flags) >> 28;
  const bool n = nzcv & 8, z = nzcv & 4, c = nzcv & 2, v = nzcv & 1;
  // Conditions come in pairs whose odd member is the opposite: 0 (eq) and 1 (ne) both use `z`. 14
  // and 15 always hold.
  const bool holds[] = {z, c, n, v, c && !z, n == v, !z && n == v};
  const uint32_t condition = instruction >> 28;
  return condition >= 14 || holds[condition / 2] != (condition % 2 != 0);
}

// Where to go on, if the instruction is one of the system side's.
std::optional<uint32_t> Cpu::serve(uint32_t instruction, uint32_t address) {
  // An instruction whose condition fails matches nothing here and goes to Unicorn, which passes
  // over it as well.
  const auto is = [&](uint32_t mask, uint32_t value) {
    return (instruction & mask) == value && condition_holds(instruction);
  };
  if (is(0x0f000f10, 0x0e000f10)) {
    serve_coprocessor(instruction, address);
  } else if (is(0xffffffff, 0xf57ff06f)) {
    trace.push_back("isb");
  } else if (is(0x0fbf0fff, 0x010f0000)) {  // mrs
    const bool saved = field(instruction, 22, 1) != 0;
    // `status` lacks the condition flags, which live in Unicorn's register, so a read of CPSR has
    // to join the two.
    set_reg(field(instruction, 12), saved ? saved_status[mode()] : status | reg(flags));
  } else if (is(0x0ffffff0, 0x012ef300)) {  // msr elr_hyp
    elr_hyp_ = reg(field(instruction, 0));
  } else if (is(0x0fb0fff0, 0x0120f000) || is(0x0fb0ff00, 0x0320f000)) {  // msr
    serve_status_write(instruction);
  } else if (is(0x0fffffff, 0x0160006e)) {  // eret
    status = saved_status[hyp_mode] & ~condition_flags;
    return elr_hyp_;
  } else if (is(0x0fffffff, 0x01400070)) {  // hvc #0
    trace.push_back("hvc");
    // An HVC from HYP mode itself takes the vector at 0x08, one from another mode that at 0x14.
    // The mode must be read before `status` changes in the next statement, which also masks
    // aborts, IRQ and FIQ (0x1c0).
    const uint32_t vector = mode() == hyp_mode ? 0x08 : 0x14;
    saved_status[hyp_mode] = std::exchange(status, hyp_mode | 0x1c0);
    elr_hyp_ = address + 4;
    return cp15["HVBAR"] + vector;
  } else {
    return std::nullopt;
  }
  return address + 4;
}

void Cpu::serve_status_write(uint32_t instruction) {
  const bool immediate = field(instruction, 25, 1) != 0;
  const uint32_t value = immediate ? field(instruction, 0, 8) : reg(field(instruction, 0));
  // Bit 22 selects the saved status, which is replaced whole. Otherwise bit 16, the control field,
  // decides whether the low eight bits with the mode change.
  if (field(instruction, 22, 1) != 0) {
    saved_status[mode()] = value;
  } else if (field(instruction, 16, 1) != 0) {
    if (mode() == hyp_mode) {
      fault("HYP mode cannot be left this way");
    }
    status = (status & ~0xffU) | (value & 0xff);
  }
}

void Cpu::serve_coprocessor(uint32_t instruction, uint32_t address) {
  const uint32_t opc1 = field(instruction, 21, 3);
  const uint32_t crn = field(instruction, 16);
  // The key has one hexadecimal digit per field: opc1 4, CRn 12, CRm 9, opc2 5 give 0x4c95,
  // ICC_HSRE.
  const auto entry = cp15_names.find(opc1 << 12 | crn << 8 | field(instruction, 0) << 4 |
                                     field(instruction, 5, 3));
  // HYP registers are undefined outside HYP mode, and the two GIC registers, whose names start
  // with "IC", also when the top four bits of ID_PFR1 are zero.
  if (entry == cp15_names.end() || (opc1 == 4 && mode() != hyp_mode) ||
      (entry->second.starts_with("IC") && cp15["ID_PFR1"] >> 28 == 0)) {
    return fault("undefined coprocessor instruction");
  }
  const std::string& name = entry->second;
  const int number = field(instruction, 12);

  if (name == "test-clean") {
    trace.push_back(name);
    // Only each third pass reports success through the Z flag and cleans the caches, so code that
    // does not loop until then leaves dirty lines behind.
    const bool done = ++test_cleans_ % 3 == 0;
    set_reg(flags, done ? zero_flag : 0);
    maintain_caches(done ? "clean-D" : name, 0);
  } else if (field(instruction, 20, 1) != 0) {
    set_reg(number, cp15[name]);
    if (name == "SCTLR" && address == last_control_write_ + 4) {
      trace.push_back("read-back");
    }
  } else if (crn == 7 || crn == 8) {
    const bool has_operand = name == "clean-line" || name == "clean-index";
    // The trace shows the operand where it has a meaning, and elsewhere only if it is not zero, so
    // a stray value makes a comparison fail.
    trace.push_back(has_operand || reg(number) != 0 ? name + "=" + hex(reg(number)) : name);
    maintain_caches(name, reg(number));
  } else {
    trace.push_back(name + "=" + hex(reg(number)));
    // The trace has the value as written, while the register keeps it without the stuck bits, as a
    // later read will find it.
    cp15[name] = reg(number) & ~stuck_at_zero[name];
    last_control_write_ = name == "SCTLR" ? address : 0;
  }
}

void Cpu::maintain_caches(const std::string& operation, uint32_t operand) {
  if (operation == "clean-line") {
    // Bits 16 to 19 of CTR give the line size as a power of two in words: 4 in 0x8444c004 means 64
    // bytes, so one operation cleans two of the model's lines.
    const uint32_t size = 4 << field(cp15["CTR"], 16);
    for (const uint32_t line : lines_of({align_down(operand, size), size})) {
      dirty_.erase(line);
      not_in_memory_.erase(line);
    }
  } else if (operation == "clean-D") {
    dirty_.clear();
    not_in_memory_.clear();
  } else if (operation == "inv-I") {
    // Lines still dirty stay stale, since the instruction cache would fetch the old content from
    // below. Code must therefore clean first and invalidate afterwards.
    stale_ = dirty_;
  }
}
