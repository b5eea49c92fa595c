/*
 * Drives the 6502 core through its public interface and checks registers, memory, cycle counts and
 * the SID write log. Instruction rows set up a machine, take one step and compare the entire
 * register file, so an unintended flag or register change fails too. Two sweeps then cross-check
 * tables: the CPU's opcode table against cycle counts worked out from instruction classes, and the
 * assembler's forms against the CPU's opcodes. The remaining tests pin down which stores are
 * logged, with what cycle stamps, and the entry points that work without a full instruction.
 */
#include "sidcore/m6502/cpu6502.h"

#include "sidcore/m6502/asm6502.h"
#include "sidcore/m6502/opcodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cpu6502 {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Cpu6502 and outside the unnamed one below. Without it a failed comparison would print the
// registers as raw bytes.
void PrintTo(const Cpu6502& c, std::ostream* os) {
  // The longest text, with a 20-digit cycle count and a 10-digit extra, is 86 characters, so it is
  // not cut.
  char buf[128];
  std::snprintf(buf, sizeof buf, "{cycles %llu extra %u pc $%04x a $%02x x $%02x y $%02x sp $%02x p $%02x}",
                static_cast<unsigned long long>(c.cycles), c.extra, c.pc, c.a, c.x, c.y, c.sp, c.p);
  *os << buf;
}
// The int conversions matter: a uint8_t sent to a stream prints as a character, not as a number.
void PrintTo(const RegWrite& w, std::ostream* os) {
  *os << "{" << w.cycle << ", " << int{w.reg} << ", " << int{w.value} << "}";
}

namespace {

using Pokes = std::vector<std::pair<uint16_t, uint8_t>>;

// The defaults match a fresh Cpu6502, so {} in a case row stands for untouched registers: zeros,
// sp $FD and p $30.
struct Regs {
  uint8_t a = 0, x = 0, y = 0, sp = 0xFD, p = 0x30;
};
Regs R(uint8_t a, uint8_t x, uint8_t y, uint8_t sp, uint8_t p) { return {a, x, y, sp, p}; }

// One instruction: the state before, the whole state after, and memory that must have changed.
struct Case {
  const char* name;
  uint16_t org;
  // Must not be empty: code[0] also picks the kOpcodes entry from which the expected extra cycles
  // are derived.
  std::vector<uint8_t> code;
  // Applied after the code, so a poke at an address inside the instruction would replace that
  // byte.
  Pokes pokes;
  Regs in;
  Regs out;
  uint16_t pc;
  // The full charge, page-cross and taken-branch cycles included. It must be at least the table's
  // base count, as the difference is taken unsigned.
  uint32_t cycles;
  // Only the addresses listed here are checked; an empty list says nothing about memory.
  Pokes want;
};

// Reading p: $30 is the fixed pair of bits, to which C adds 1, Z 2, I 4, D 8, V $40 and N $80. ADC
// of $50 + $50 gives $A0 with N and V, hence $F0. BNE at $10FB has its next instruction at $10FD;
// offset 3 reaches $1100, another page, so it costs 2 + 2 cycles. JSR at $01FA pushes $01 to $01FD
// and $FC to $01FC, its own last byte, so it jumps to $FC00 instead of $3000.
const Case kCases[] = {
    {"JMP ($10FF) takes its high byte from $1000", 0x0800, {0x6C, 0xFF, 0x10},
     {{0x10FF, 0x34}, {0x1000, 0x12}, {0x1100, 0x56}}, {}, {}, 0x1234, 5, {}},
    {"LDA abs,X across a page", 0x0800, {0xBD, 0xFF, 0x10}, {{0x1100, 0x80}},
     R(0, 1, 0, 0xFD, 0x30), R(0x80, 1, 0, 0xFD, 0xB0), 0x0803, 5, {}},
    {"LDA abs,X inside a page", 0x0800, {0xBD, 0x00, 0x10}, {}, R(9, 1, 0, 0xFD, 0x30),
     R(0, 1, 0, 0xFD, 0x32), 0x0803, 4, {}},
    {"STA abs,X across a page adds nothing", 0x0800, {0x9D, 0xFF, 0x10}, {},
     R(0x42, 1, 0, 0xFD, 0x30), R(0x42, 1, 0, 0xFD, 0x30), 0x0803, 5, {{0x1100, 0x42}}},
    {"LDY abs,X across a page", 0x0800, {0xBC, 0xFF, 0x10}, {{0x1100, 1}}, R(0, 1, 0, 0xFD, 0x30),
     R(0, 1, 1, 0xFD, 0x30), 0x0803, 5, {}},
    {"LDX abs,Y across a page", 0x0800, {0xBE, 0xFF, 0x10}, {{0x1100, 1}}, R(0, 0, 1, 0xFD, 0x30),
     R(0, 1, 1, 0xFD, 0x30), 0x0803, 5, {}},
    {"LDA (zp),Y across a page", 0x0800, {0xB1, 0xFE}, {{0xFE, 0xFF}, {0xFF, 0x10}, {0x1100, 1}},
     R(0, 0, 1, 0xFD, 0x30), R(1, 0, 1, 0xFD, 0x30), 0x0802, 6, {}},
    {"(zp),Y pointer at $FF takes its high byte from $00", 0x0800, {0xB1, 0xFF},
     {{0xFF, 0x00}, {0x00, 0x20}, {0x2000, 0x7F}}, {}, R(0x7F, 0, 0, 0xFD, 0x30), 0x0802, 5, {}},
    {"STA (zp),Y across a page adds nothing", 0x0800, {0x91, 0xFE}, {{0xFE, 0xFF}, {0xFF, 0x10}},
     R(0xAA, 0, 1, 0xFD, 0x30), R(0xAA, 0, 1, 0xFD, 0x30), 0x0802, 6, {{0x1100, 0xAA}}},
    {"(zp,X) wraps in page 0", 0x0800, {0xA1, 0xFF}, {{0x00, 0x34}, {0x01, 0x12}, {0x1234, 0x99}},
     R(0, 1, 0, 0xFD, 0x30), R(0x99, 1, 0, 0xFD, 0xB0), 0x0802, 6, {}},
    {"zp,X stays in page 0", 0x0800, {0xB5, 0xF0}, {{0x10, 5}, {0x110, 6}}, R(0, 0x20, 0, 0xFD, 0x30),
     R(5, 0x20, 0, 0xFD, 0x30), 0x0802, 4, {}},
    {"LDX zp,Y stays in page 0", 0x0800, {0xB6, 0xF0}, {{0x10, 5}}, R(0, 0, 0x20, 0xFD, 0x30),
     R(0, 5, 0x20, 0xFD, 0x30), 0x0802, 4, {}},
    {"BNE taken into the next page", 0x10FB, {0xD0, 0x03}, {}, {}, {}, 0x1100, 4, {}},
    {"BNE not taken", 0x10FB, {0xD0, 0x03}, {}, R(0, 0, 0, 0xFD, 0x32), R(0, 0, 0, 0xFD, 0x32),
     0x10FD, 2, {}},
    {"BNE taken inside the page", 0x10FB, {0xD0, 0xF3}, {}, {}, {}, 0x10F0, 3, {}},
    {"ADC ignores D", 0x0800, {0x69, 0x09}, {}, R(9, 0, 0, 0xFD, 0x38), R(0x12, 0, 0, 0xFD, 0x38),
     0x0802, 2, {}},
    {"ADC signed overflow", 0x0800, {0x69, 0x50}, {}, R(0x50, 0, 0, 0xFD, 0x30),
     R(0xA0, 0, 0, 0xFD, 0xF0), 0x0802, 2, {}},
    {"ADC carry out and zero", 0x0800, {0x69, 0x01}, {}, R(0xFF, 0, 0, 0xFD, 0x30),
     R(0, 0, 0, 0xFD, 0x33), 0x0802, 2, {}},
    {"ADC carry in", 0x0800, {0x69, 0x00}, {}, R(0xFF, 0, 0, 0xFD, 0x31), R(0, 0, 0, 0xFD, 0x33),
     0x0802, 2, {}},
    {"SBC borrow", 0x0800, {0xE9, 0x01}, {}, R(0, 0, 0, 0xFD, 0x31), R(0xFF, 0, 0, 0xFD, 0xB0),
     0x0802, 2, {}},
    {"SBC signed overflow", 0x0800, {0xE9, 0x01}, {}, R(0x80, 0, 0, 0xFD, 0x31),
     R(0x7F, 0, 0, 0xFD, 0x71), 0x0802, 2, {}},
    {"SBC ignores D", 0x0800, {0xE9, 0x01}, {}, R(0x10, 0, 0, 0xFD, 0x39), R(0x0F, 0, 0, 0xFD, 0x39),
     0x0802, 2, {}},
    {"CMP equal", 0x0800, {0xC9, 0x40}, {}, R(0x40, 0, 0, 0xFD, 0x70), R(0x40, 0, 0, 0xFD, 0x73),
     0x0802, 2, {}},
    {"CMP below", 0x0800, {0xC9, 0x41}, {}, R(0x40, 0, 0, 0xFD, 0x31), R(0x40, 0, 0, 0xFD, 0xB0),
     0x0802, 2, {}},
    {"CPX above", 0x0800, {0xE0, 0x10}, {}, R(0, 0x20, 0, 0xFD, 0x30), R(0, 0x20, 0, 0xFD, 0x31),
     0x0802, 2, {}},
    {"BIT copies bits 7 and 6", 0x0800, {0x24, 0x10}, {{0x10, 0xC0}}, R(1, 0, 0, 0xFD, 0x30),
     R(1, 0, 0, 0xFD, 0xF2), 0x0802, 3, {}},
    {"ASL A", 0x0800, {0x0A}, {}, R(0x81, 0, 0, 0xFD, 0x30), R(0x02, 0, 0, 0xFD, 0x31), 0x0801, 2, {}},
    {"LSR zp clears N", 0x0800, {0x46, 0x10}, {{0x10, 0x01}}, R(0, 0, 0, 0xFD, 0xB0),
     R(0, 0, 0, 0xFD, 0x33), 0x0802, 5, {{0x10, 0}}},
    {"ROL A with carry in", 0x0800, {0x2A}, {}, R(0x80, 0, 0, 0xFD, 0x31), R(0x01, 0, 0, 0xFD, 0x31),
     0x0801, 2, {}},
    {"ROR A with carry in", 0x0800, {0x6A}, {}, R(0x01, 0, 0, 0xFD, 0x31), R(0x80, 0, 0, 0xFD, 0xB1),
     0x0801, 2, {}},
    {"ROR abs,X", 0x0800, {0x7E, 0x00, 0x10}, {{0x1001, 0x02}}, R(0, 1, 0, 0xFD, 0x30),
     R(0, 1, 0, 0xFD, 0x30), 0x0803, 7, {{0x1001, 0x01}}},
    {"INC abs,X wraps to zero", 0x0800, {0xFE, 0x00, 0x10}, {{0x1001, 0xFF}}, R(0, 1, 0, 0xFD, 0x30),
     R(0, 1, 0, 0xFD, 0x32), 0x0803, 7, {{0x1001, 0}}},
    {"DEC zp wraps to $FF", 0x0800, {0xC6, 0x10}, {}, {}, R(0, 0, 0, 0xFD, 0xB0), 0x0802, 5,
     {{0x10, 0xFF}}},
    {"INY wraps", 0x0800, {0xC8}, {}, R(0, 0, 0xFF, 0xFD, 0x30), R(0, 0, 0, 0xFD, 0x32), 0x0801, 2, {}},
    {"DEX wraps", 0x0800, {0xCA}, {}, {}, R(0, 0xFF, 0, 0xFD, 0xB0), 0x0801, 2, {}},
    {"TXS sets no flag", 0x0800, {0x9A}, {}, {}, R(0, 0, 0, 0, 0x30), 0x0801, 2, {}},
    {"TSX sets N and Z", 0x0800, {0xBA}, {}, R(0, 0, 0, 0x80, 0x30), R(0, 0x80, 0, 0x80, 0xB0),
     0x0801, 2, {}},
    {"PLP of $00 keeps bits 4 and 5", 0x0800, {0x28}, {{0x01FD, 0x00}}, R(0, 0, 0, 0xFC, 0xFF),
     R(0, 0, 0, 0xFD, 0x30), 0x0801, 4, {}},
    {"PHP pushes p with $30", 0x0800, {0x08}, {}, R(0, 0, 0, 0xFD, 0xC3), R(0, 0, 0, 0xFC, 0xC3),
     0x0801, 3, {{0x01FD, 0xF3}}},
    {"PHA at sp $00 wraps", 0x0800, {0x48}, {}, R(0x55, 0, 0, 0x00, 0x30), R(0x55, 0, 0, 0xFF, 0x30),
     0x0801, 3, {{0x0100, 0x55}}},
    {"PLA sets Z", 0x0800, {0x68}, {{0x01FD, 0}}, R(7, 0, 0, 0xFC, 0x30), R(0, 0, 0, 0xFD, 0x32),
     0x0801, 4, {}},
    {"BRK pushes its address + 2 and p, sets I, keeps D", 0x2000, {0x00},
     {{0xFFFE, 0x00}, {0xFFFF, 0x30}}, R(0, 0, 0, 0xFD, 0x38), R(0, 0, 0, 0xFA, 0x3C), 0x3000, 7,
     {{0x01FD, 0x20}, {0x01FC, 0x02}, {0x01FB, 0x38}}},
    {"JSR pushes the address of its last byte", 0x0800, {0x20, 0x00, 0x30}, {}, {},
     R(0, 0, 0, 0xFB, 0x30), 0x3000, 6, {{0x01FD, 0x08}, {0x01FC, 0x02}}},
    {"JSR in the stack page reads its high byte after the pushes overwrote it", 0x01FA,
     {0x20, 0x00, 0x30}, {}, {}, R(0, 0, 0, 0xFB, 0x30), 0xFC00, 6, {{0x01FD, 0x01}, {0x01FC, 0xFC}}},
    {"RTS continues one past the pulled address", 0x3000, {0x60}, {{0x01FC, 0x02}, {0x01FD, 0x08}},
     R(0, 0, 0, 0xFB, 0x30), {}, 0x0803, 6, {}},
    {"RTI pulls p with $30, then pc as it is", 0x3000, {0x40},
     {{0x01FB, 0xC3}, {0x01FC, 0x34}, {0x01FD, 0x12}}, R(0, 0, 0, 0xFA, 0x30),
     R(0, 0, 0, 0xFD, 0xF3), 0x1234, 6, {}},
    {"SED sets only D", 0x0800, {0xF8}, {}, {}, R(0, 0, 0, 0xFD, 0x38), 0x0801, 2, {}},
    {"CLV", 0x0800, {0xB8}, {}, R(0, 0, 0, 0xFD, 0x70), {}, 0x0801, 2, {}},
};

// One processor with its own zeroed memory; a new one per row or opcode keeps stores and log
// entries from leaking into the next check. The memory is on the heap because its 64 KB array is
// large for a stack frame.
class Machine {
 public:
  Machine() : mem(std::make_unique<CpuMemory>()) {}
  // Goes through load, which writes ram directly, so setting up bytes in the SID range adds
  // nothing to the log.
  void poke(uint16_t at, std::vector<uint8_t> bytes) { mem->load(at, bytes); }
  std::unique_ptr<CpuMemory> mem;
  Cpu6502 cpu;
};

TEST(Cpu, InstructionsBeforeAndAfter) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.poke(c.org, c.code);
    for (auto [at, v] : c.pokes) m.mem->ram[at] = v;
    // Positional, in the member order cycles, extra, pc, a, x, y, sp, p. Starting at 100 cycles
    // shows that step adds to the count and does not overwrite it.
    m.cpu = {100, 0, c.org, c.in.a, c.in.x, c.in.y, c.in.sp, c.in.p};
    auto r = m.cpu.step(*m.mem);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, c.cycles);
    // For LDA abs,X across a page this is 5 - 4 = 1; for the BNE into the next page it is 4 - 2 =
    // 2.
    uint32_t extra = c.cycles - kOpcodes[c.code[0]].cycles;
    Cpu6502 want{100 + c.cycles, extra, c.pc, c.out.a, c.out.x, c.out.y, c.out.sp, c.out.p};
    EXPECT_EQ(m.cpu, want);
    for (auto [at, v] : c.want) EXPECT_EQ(m.mem->ram[at], v) << "at " << at;
    // No row stores into $D400-$D418, so an entry here would mean that a plain RAM or stack store
    // was logged.
    EXPECT_TRUE(m.mem->log.empty());
  }
}

// JSR at $0800 pushes $0802, the address of its last byte, and RTS adds one to reach $0803. Each
// takes 6 cycles, which gives the 12.
TEST(Cpu, JsrThenRtsResumesAfterTheCall) {
  Machine m;
  m.poke(0x0800, {0x20, 0x00, 0x30, 0xEA});
  m.poke(0x3000, {0x60});
  m.cpu.pc = 0x0800;
  ASSERT_TRUE(m.cpu.step(*m.mem));
  ASSERT_TRUE(m.cpu.step(*m.mem));
  EXPECT_EQ(m.cpu.pc, 0x0803);
  EXPECT_EQ(m.cpu.sp, 0xFD);
  EXPECT_EQ(m.cpu.cycles, 12u);
}

// Expected base cycles from the instruction's class alone, independent of the opcode table.
uint32_t class_cycles(std::string_view mn, Mode mode) {
  // Exact match against lower-case mnemonics, the spelling the opcode table must use too.
  auto is = [&](std::initializer_list<std::string_view> names) {
    for (auto n : names)
      if (mn == n) return true;
    return false;
  };
  // Indexed stores have a fixed cost that already includes the cycle a read pays only when it
  // crosses a page: 5 against 4 for abs,X and 6 against 5 for (zp),Y.
  bool store = is({"sta", "stx", "sty"});
  // These mnemonics also occur in accumulator mode, where the switch returns 2 without looking at
  // this flag.
  bool rmw = is({"asl", "lsr", "rol", "ror", "inc", "dec"});
  switch (mode) {
    case Mode::implied:
      if (is({"pha", "php"})) return 3;
      if (is({"pla", "plp"})) return 4;
      if (is({"rts", "rti"})) return 6;
      if (is({"brk"})) return 7;
      return 2;
    case Mode::accumulator:
    case Mode::immediate: return 2;
    case Mode::zero_page: return rmw ? 5 : 3;
    case Mode::zero_page_x:
    case Mode::zero_page_y: return rmw ? 6 : 4;
    // JMP reads no operand from memory, so it costs one cycle less than an absolute load; JSR also
    // has two pushes to make.
    case Mode::absolute: return is({"jmp"}) ? 3 : is({"jsr"}) ? 6 : rmw ? 6 : 4;
    case Mode::absolute_x:
    case Mode::absolute_y: return rmw ? 7 : store ? 5 : 4;
    case Mode::indirect_x: return 6;
    case Mode::indirect_y: return store ? 6 : 5;
    // The count for a branch not taken; the caller adds the cycle for a taken one.
    case Mode::relative: return 2;
    case Mode::indirect: return 5;
    case Mode::none: break;
  }
  return 0;
}

// Every opcode: documented ones run with their class's cycles and length, the rest are refused.
TEST(Cpu, AllOpcodesAgreeWithTheirClass) {
  int documented = 0;
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(op);
    const OpcodeInfo& info = kOpcodes[op];
    Machine m;
    // The same two operand bytes serve every mode: $1000 as an absolute address, $00 as an
    // immediate, a zero-page address or a branch offset. With x and y at 0 no indexed read can
    // cross a page, so only taken branches add a cycle.
    m.poke(0x0800, {static_cast<uint8_t>(op), 0x00, 0x10});
    m.cpu.pc = 0x0800;
    auto r = m.cpu.step(*m.mem);
    if (!info.documented()) {
      char want[48];
      // The message names the opcode's own address, $0800, although the core has already moved pc
      // past it.
      std::snprintf(want, sizeof want, "unimplemented opcode $%02x at $0800", op);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), want);
      // A refused opcode charges nothing.
      EXPECT_EQ(m.cpu.cycles, 0u);
      continue;
    }
    ++documented;
    ASSERT_TRUE(r.has_value()) << r.error();
    uint32_t want = class_cycles(info.mnemonic, info.mode);
    // With p = $30 and offset 0 the branches on a clear flag are taken, within the page.
    bool taken = info.mode == Mode::relative &&
                 (info.mnemonic == "bpl" || info.mnemonic == "bvc" || info.mnemonic == "bcc" ||
                  info.mnemonic == "bne");
    // Two separate checks: first the table's base count against the class, then what step really
    // charged.
    EXPECT_EQ(info.cycles, want) << info.mnemonic;
    EXPECT_EQ(*r, want + (taken ? 1 : 0)) << info.mnemonic;
    EXPECT_EQ(m.cpu.cycles, *r);
    // These set pc from an address or from the stack, so length does not predict it. Branches stay
    // in the check: with offset 0, taken or not, they end at $0802, just past their two bytes.
    bool transfer = info.mnemonic == "jmp" || info.mnemonic == "jsr" || info.mnemonic == "rts" ||
                    info.mnemonic == "rti" || info.mnemonic == "brk";
    if (!transfer) {
      EXPECT_EQ(m.cpu.pc, 0x0800 + mode_length(info.mode)) << info.mnemonic;
    }
    // Holds for PLP and RTI as well, which pull $00 from the zeroed stack here and must put bits 4
    // and 5 back.
    EXPECT_EQ(m.cpu.p & 0x30, 0x30);
  }
  EXPECT_EQ(documented, 151);
}

// The assembler's forms are CPU opcodes of the same mnemonic, mode and length, and an entry has
// the zero-page-twin flag exactly when the CPU has a zero-page encoding of that absolute form.
TEST(Cpu, AssemblerTableAgreesWithTheCpu) {
  auto table = asm6502::instruction_table();
  EXPECT_EQ(table.size(), 78u);
  std::set<std::string_view> mnemonics;
  // A linear search, since kOpcodes is indexed by opcode and not by mnemonic and mode.
  auto has = [](std::string_view mn, Mode m) {
    for (const OpcodeInfo& i : kOpcodes)
      if (i.mnemonic == mn && i.mode == m) return true;
    return false;
  };
  for (const asm6502::Instruction& in : table) {
    SCOPED_TRACE(std::string(in.mnemonic) + " " + asm6502::form_name(in.form));
    mnemonics.insert(in.mnemonic);
    const OpcodeInfo& cpu = kOpcodes[in.opcode];
    EXPECT_EQ(cpu.mnemonic, in.mnemonic);
    using F = asm6502::Form;
    // A twin left at none means the form has no shorter zero-page encoding, so its flag must be
    // false.
    Mode want = Mode::none, twin = Mode::none;
    switch (in.form) {
      case F::implied:
        // The assembler has one form for both CPU modes, so an operand-less shift is expected as
        // accumulator and the rest as implied.
        want = cpu.mode == Mode::accumulator ? Mode::accumulator : Mode::implied;
        break;
      case F::immediate: want = Mode::immediate; break;
      case F::absolute: want = Mode::absolute; twin = Mode::zero_page; break;
      case F::absolute_x: want = Mode::absolute_x; twin = Mode::zero_page_x; break;
      // The twin mode alone does not decide the flag: has() must also find it for this mnemonic.
      // LDX has a zp,Y encoding, while LDA has abs,Y but no zp,Y.
      case F::absolute_y: want = Mode::absolute_y; twin = Mode::zero_page_y; break;
      case F::relative: want = Mode::relative; break;
      case F::zero_page: want = Mode::zero_page; twin = Mode::zero_page; break;  // its own twin
      // Despite its name this form is the CPU's (zp),Y mode. It is already two bytes long, so it
      // gets no twin.
      case F::zero_page_y: want = Mode::indirect_y; break;
    }
    EXPECT_EQ(cpu.mode, want);
    EXPECT_EQ(asm6502::form_length(in.form), mode_length(cpu.mode));
    EXPECT_EQ(in.zero_page_twin, twin != Mode::none && has(in.mnemonic, twin));
  }
  EXPECT_EQ(mnemonics.size(), 43u);
}

// ---- the SID write log --------------------------------------------------------------------

TEST(CpuLog, IncOnASidRegisterLogsTheUnchangedByteThenTheResultOneCycleLater) {
  Machine m;
  m.poke(0x0800, {0xEE, 0x04, 0xD4});
  // Set in ram directly, because a store through write() would put an entry in the log before the
  // test begins.
  m.mem->ram[0xD404] = 0x10;
  m.cpu.pc = 0x0800;
  m.cpu.cycles = 1000;
  ASSERT_TRUE(m.cpu.step(*m.mem));
  // INC abs takes 6 cycles, but its stamps count from the start of the instruction: 1000 for the
  // old $10 and 1001 for the new $11.
  EXPECT_EQ(m.mem->log, (std::vector<RegWrite>{{1000, 4, 0x10}, {1001, 4, 0x11}}));
  EXPECT_EQ(m.mem->ram[0xD404], 0x11);
  EXPECT_EQ(m.cpu.cycles, 1006u);
}

TEST(CpuLog, OnlyD400ToD418AreLoggedInEveryStoreMode) {
  struct Store {
    const char* name;
    std::vector<uint8_t> code;
    // The effective address after indexing with x = 5 or y = 6, so sta $d400,x lists $D405.
    uint16_t addr;
    int reg;  // -1: not logged
    bool rmw = false;  // writes the unchanged byte first
  };
  const Store stores[] = {
      {"sta $d400", {0x8D, 0x00, 0xD4}, 0xD400, 0},
      {"sta $d418", {0x8D, 0x18, 0xD4}, 0xD418, 24},
      {"sta $d419", {0x8D, 0x19, 0xD4}, 0xD419, -1},
      {"sta $d420", {0x8D, 0x20, 0xD4}, 0xD420, -1},
      {"sta $d3ff", {0x8D, 0xFF, 0xD3}, 0xD3FF, -1},
      {"sta $d400,x", {0x9D, 0x00, 0xD4}, 0xD405, 5},
      {"sta $d400,y", {0x99, 0x00, 0xD4}, 0xD406, 6},
      {"sta ($fb),y", {0x91, 0xFB}, 0xD406, 6},
      {"sta ($f6,x)", {0x81, 0xF6}, 0xD400, 0},
      {"stx $d401", {0x8E, 0x01, 0xD4}, 0xD401, 1},
      {"sty $d402", {0x8C, 0x02, 0xD4}, 0xD402, 2},
      {"asl $d403", {0x0E, 0x03, 0xD4}, 0xD403, 3, true},
      {"lsr $d403,x", {0x5E, 0x03, 0xD4}, 0xD408, 8, true},
      {"rol $d417", {0x2E, 0x17, 0xD4}, 0xD417, 23, true},
      {"ror $d416", {0x6E, 0x16, 0xD4}, 0xD416, 22, true},
      {"dec $d415", {0xCE, 0x15, 0xD4}, 0xD415, 21, true},
      {"inc $d404,x", {0xFE, 0xFF, 0xD3}, 0xD404, 4, true},
      {"inc $d3fb,x (below the chip)", {0xFE, 0xFB, 0xD3}, 0xD400, 0, true},
      {"inc $d419 (past the chip)", {0xEE, 0x19, 0xD4}, 0xD419, -1, true},
      {"dec $fb", {0xC6, 0xFB}, 0x00FB, -1, true},
  };
  for (const Store& s : stores) {
    SCOPED_TRACE(s.name);
    Machine m;
    m.poke(0x0800, s.code);
    // Two rows use this pointer: ($fb),y adds y = 6 and reaches $D406, while ($f6,x) adds x = 5 to
    // $F6 first, finds the same pointer and stores to $D400. The dec $fb row uses the address as
    // plain data.
    m.poke(0x00FB, {0x00, 0xD4});  // ($fb) -> $d400
    // Cycle 77, a = $81, x = 5, y = 6 and carry clear. The three registers differ, so a store of
    // the wrong one shows up.
    m.cpu = {77, 0, 0x0800, 0x81, 5, 6, 0xFD, 0x30};
    // No row's result is $41: the stores write $81, 5 or 6, and the shifts, INC and DEC turn $41
    // into $82, $20, $42 or $40. This comes after the pointer is poked, because the dec $fb row
    // overwrites its low byte.
    m.mem->ram[s.addr] = 0x41;
    uint8_t before = m.mem->ram[s.addr];
    ASSERT_TRUE(m.cpu.step(*m.mem));
    // Guards the rows that expect no log entry: a store to a wrong address outside the SID range
    // would leave the log empty and pass unnoticed.
    EXPECT_NE(m.mem->ram[s.addr], before) << "the store landed elsewhere";
    if (s.reg < 0) {
      EXPECT_TRUE(m.mem->log.empty());
    } else {
      // The expected value is read back from memory, so the log and ram must agree on the byte.
      RegWrite w{77, static_cast<uint8_t>(s.reg), m.mem->ram[s.addr]};
      if (s.rmw) {
        RegWrite first{77, w.reg, before};
        // The result follows the unchanged byte by one cycle: 77, then 78.
        w.cycle = 78;
        EXPECT_EQ(m.mem->log, (std::vector<RegWrite>{first, w}));
      } else {
        EXPECT_EQ(m.mem->log, std::vector<RegWrite>{w});
      }
    }
  }
}

TEST(CpuLog, EachWriteCarriesTheCycleItsInstructionBegan) {
  Machine m;
  // lda #$11; sta $d400; nop; sta $d418; inc $d418
  m.poke(0x0800, {0xA9, 0x11, 0x8D, 0x00, 0xD4, 0xEA, 0x8D, 0x18, 0xD4, 0xEE, 0x18, 0xD4});
  m.cpu.pc = 0x0800;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(m.cpu.step(*m.mem));
  // LDA takes 2 cycles, so the first STA begins at 2; its 4 and the NOP's 2 put the second at 8,
  // and INC begins at 12. INC logs the old $11 at 12 and $12 at 13.
  EXPECT_EQ(m.mem->log,
            (std::vector<RegWrite>{{2, 0, 0x11}, {8, 24, 0x11}, {12, 24, 0x11}, {13, 24, 0x12}}));
  // INC's 6 cycles, added to the 12 before it.
  EXPECT_EQ(m.cpu.cycles, 18u);
}

TEST(CpuArithmetic, AdcAndIndYAddressEntryPoints) {
  Cpu6502 c;
  c.a = 0x09;
  c.p = 0x38;
  // Works on registers alone, with no memory. D is set in p, yet 9 + 9 gives the binary $12, not
  // the decimal 18, and p is unchanged.
  c.adc(0x09);
  EXPECT_EQ(c.a, 0x12);
  EXPECT_EQ(c.p, 0x38);
  Machine m;
  // Just the operand: ind_y_address expects pc to be on the zero-page byte, not on an opcode, so
  // pc moves on by one.
  m.poke(0x0800, {0xFE});
  m.poke(0x00FE, {0xFF, 0x10});
  m.cpu.pc = 0x0800;
  m.cpu.y = 1;
  // The pointer at $FE holds $10FF; adding y = 1 gives $1100, in another page, which is why extra
  // becomes 1.
  EXPECT_EQ(m.cpu.ind_y_address(*m.mem), 0x1100);
  EXPECT_EQ(m.cpu.pc, 0x0801);
  EXPECT_EQ(m.cpu.extra, 1u);
  m.cpu.cycles = 5;
  m.cpu.rol(*m.mem, 0xD401);
  // Rotating 0 with carry clear gives 0 again, yet both stores are logged: the log records writes,
  // not changes. The stamps come from the cycles value set just above.
  EXPECT_EQ(m.mem->log, (std::vector<RegWrite>{{5, 1, 0}, {6, 1, 0}}));
}

}  // namespace
}  // namespace cpu6502
