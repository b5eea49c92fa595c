// The documented NMOS 6502 instruction set as a 256-entry table: mnemonic, addressing mode,
// length and base cycles. The CPU charges these cycles; the assembler's table must agree with it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cpu6502 {

// The mode fixes how many operand bytes follow the opcode, and mode_length turns it into an
// instruction length. A mode added here without its own case there would silently count as two
// bytes.
enum class Mode : uint8_t {
  none,         // not a documented opcode
  implied,
  accumulator,
  immediate,
  zero_page,
  zero_page_x,
  zero_page_y,
  absolute,
  absolute_x,
  absolute_y,
  indirect_x,   // (zp,X)
  indirect_y,   // (zp),Y
  relative,
  indirect,     // JMP ($xxxx)
};

// One table entry. Its defaults describe an undocumented opcode, and make_table relies on that
// because it writes only the entries that have a row: entry 0x02 keeps an empty mnemonic,
// Mode::none and 0 cycles, while entry 0xA9 becomes lda, immediate, 2 cycles.
struct OpcodeInfo {
  // In kOpcodes this views a string literal, which lives as long as the program, so copies of an
  // entry stay valid.
  std::string_view mnemonic;  // lower case; empty for an undocumented opcode
  Mode mode = Mode::none;
  // For example 0xBD, lda absolute,X, costs 4 and one more when the index crosses a page, while
  // the store 0x9D already includes that cycle in its 5. A branch costs its 2 when not taken, 3
  // when taken and 4 when taken into another page.
  uint8_t cycles = 0;         // base cycles, before page-cross and taken-branch extras
  // Tests the mode and not the opcode value, since 0x00 is a documented opcode, brk.
  bool documented() const { return mode != Mode::none; }
};

// Instruction length in bytes: opcode plus operand.
constexpr uint8_t mode_length(Mode m) {
  switch (m) {
    // A length of 0 does not advance, so a loop that steps through code by this value has to deal
    // with undocumented opcodes itself.
    case Mode::none: return 0;
    case Mode::implied:
    // No operand byte follows. brk is listed as implied and so counts as one byte, although the
    // processor pushes a return address two past the opcode.
    case Mode::accumulator: return 1;
    case Mode::absolute:
    case Mode::absolute_x:
    case Mode::absolute_y:
    // The opcode and a 16-bit address, low byte first: 8D 18 D4 is sta $d418. jsr and both forms
    // of jmp belong here too.
    case Mode::indirect: return 3;
    // What remains takes one operand byte: an immediate value, a zero-page address or a signed
    // branch offset. The offset counts from the following instruction, so D0 FE, a bne by -2,
    // branches to itself.
    default: return 2;
  }
}

namespace detail {
// Carries its own opcode, so kRows can be sorted by mnemonic and not by number. The rows are brace
// lists without field names, so the order of these four fields must match them.
struct Row { uint8_t op; std::string_view mn; Mode mode; uint8_t cycles; };
using M = Mode;
// The 151 documented opcodes with their published base cycle counts.
inline constexpr Row kRows[] = {
    {0x69, "adc", M::immediate, 2}, {0x65, "adc", M::zero_page, 3}, {0x75, "adc", M::zero_page_x, 4},
    {0x6D, "adc", M::absolute, 4}, {0x7D, "adc", M::absolute_x, 4}, {0x79, "adc", M::absolute_y, 4},
    {0x61, "adc", M::indirect_x, 6}, {0x71, "adc", M::indirect_y, 5},
    {0x29, "and", M::immediate, 2}, {0x25, "and", M::zero_page, 3}, {0x35, "and", M::zero_page_x, 4},
    {0x2D, "and", M::absolute, 4}, {0x3D, "and", M::absolute_x, 4}, {0x39, "and", M::absolute_y, 4},
    {0x21, "and", M::indirect_x, 6}, {0x31, "and", M::indirect_y, 5},
    {0x0A, "asl", M::accumulator, 2}, {0x06, "asl", M::zero_page, 5}, {0x16, "asl", M::zero_page_x, 6},
    {0x0E, "asl", M::absolute, 6}, {0x1E, "asl", M::absolute_x, 7},
    {0x90, "bcc", M::relative, 2}, {0xB0, "bcs", M::relative, 2}, {0xF0, "beq", M::relative, 2},
    {0x30, "bmi", M::relative, 2}, {0xD0, "bne", M::relative, 2}, {0x10, "bpl", M::relative, 2},
    {0x50, "bvc", M::relative, 2}, {0x70, "bvs", M::relative, 2},
    {0x24, "bit", M::zero_page, 3}, {0x2C, "bit", M::absolute, 4},
    {0x00, "brk", M::implied, 7},
    {0x18, "clc", M::implied, 2}, {0xD8, "cld", M::implied, 2}, {0x58, "cli", M::implied, 2},
    {0xB8, "clv", M::implied, 2},
    {0xC9, "cmp", M::immediate, 2}, {0xC5, "cmp", M::zero_page, 3}, {0xD5, "cmp", M::zero_page_x, 4},
    {0xCD, "cmp", M::absolute, 4}, {0xDD, "cmp", M::absolute_x, 4}, {0xD9, "cmp", M::absolute_y, 4},
    {0xC1, "cmp", M::indirect_x, 6}, {0xD1, "cmp", M::indirect_y, 5},
    {0xE0, "cpx", M::immediate, 2}, {0xE4, "cpx", M::zero_page, 3}, {0xEC, "cpx", M::absolute, 4},
    {0xC0, "cpy", M::immediate, 2}, {0xC4, "cpy", M::zero_page, 3}, {0xCC, "cpy", M::absolute, 4},
    {0xC6, "dec", M::zero_page, 5}, {0xD6, "dec", M::zero_page_x, 6}, {0xCE, "dec", M::absolute, 6},
    {0xDE, "dec", M::absolute_x, 7},
    {0xCA, "dex", M::implied, 2}, {0x88, "dey", M::implied, 2},
    {0x49, "eor", M::immediate, 2}, {0x45, "eor", M::zero_page, 3}, {0x55, "eor", M::zero_page_x, 4},
    {0x4D, "eor", M::absolute, 4}, {0x5D, "eor", M::absolute_x, 4}, {0x59, "eor", M::absolute_y, 4},
    {0x41, "eor", M::indirect_x, 6}, {0x51, "eor", M::indirect_y, 5},
    {0xE6, "inc", M::zero_page, 5}, {0xF6, "inc", M::zero_page_x, 6}, {0xEE, "inc", M::absolute, 6},
    {0xFE, "inc", M::absolute_x, 7},
    {0xE8, "inx", M::implied, 2}, {0xC8, "iny", M::implied, 2},
    {0x4C, "jmp", M::absolute, 3}, {0x6C, "jmp", M::indirect, 5},
    {0x20, "jsr", M::absolute, 6},
    {0xA9, "lda", M::immediate, 2}, {0xA5, "lda", M::zero_page, 3}, {0xB5, "lda", M::zero_page_x, 4},
    {0xAD, "lda", M::absolute, 4}, {0xBD, "lda", M::absolute_x, 4}, {0xB9, "lda", M::absolute_y, 4},
    {0xA1, "lda", M::indirect_x, 6}, {0xB1, "lda", M::indirect_y, 5},
    {0xA2, "ldx", M::immediate, 2}, {0xA6, "ldx", M::zero_page, 3}, {0xB6, "ldx", M::zero_page_y, 4},
    {0xAE, "ldx", M::absolute, 4}, {0xBE, "ldx", M::absolute_y, 4},
    {0xA0, "ldy", M::immediate, 2}, {0xA4, "ldy", M::zero_page, 3}, {0xB4, "ldy", M::zero_page_x, 4},
    {0xAC, "ldy", M::absolute, 4}, {0xBC, "ldy", M::absolute_x, 4},
    {0x4A, "lsr", M::accumulator, 2}, {0x46, "lsr", M::zero_page, 5}, {0x56, "lsr", M::zero_page_x, 6},
    {0x4E, "lsr", M::absolute, 6}, {0x5E, "lsr", M::absolute_x, 7},
    {0xEA, "nop", M::implied, 2},
    {0x09, "ora", M::immediate, 2}, {0x05, "ora", M::zero_page, 3}, {0x15, "ora", M::zero_page_x, 4},
    {0x0D, "ora", M::absolute, 4}, {0x1D, "ora", M::absolute_x, 4}, {0x19, "ora", M::absolute_y, 4},
    {0x01, "ora", M::indirect_x, 6}, {0x11, "ora", M::indirect_y, 5},
    {0x48, "pha", M::implied, 3}, {0x08, "php", M::implied, 3}, {0x68, "pla", M::implied, 4},
    {0x28, "plp", M::implied, 4},
    {0x2A, "rol", M::accumulator, 2}, {0x26, "rol", M::zero_page, 5}, {0x36, "rol", M::zero_page_x, 6},
    {0x2E, "rol", M::absolute, 6}, {0x3E, "rol", M::absolute_x, 7},
    {0x6A, "ror", M::accumulator, 2}, {0x66, "ror", M::zero_page, 5}, {0x76, "ror", M::zero_page_x, 6},
    {0x6E, "ror", M::absolute, 6}, {0x7E, "ror", M::absolute_x, 7},
    {0x40, "rti", M::implied, 6}, {0x60, "rts", M::implied, 6},
    {0xE9, "sbc", M::immediate, 2}, {0xE5, "sbc", M::zero_page, 3}, {0xF5, "sbc", M::zero_page_x, 4},
    {0xED, "sbc", M::absolute, 4}, {0xFD, "sbc", M::absolute_x, 4}, {0xF9, "sbc", M::absolute_y, 4},
    {0xE1, "sbc", M::indirect_x, 6}, {0xF1, "sbc", M::indirect_y, 5},
    {0x38, "sec", M::implied, 2}, {0xF8, "sed", M::implied, 2}, {0x78, "sei", M::implied, 2},
    {0x85, "sta", M::zero_page, 3}, {0x95, "sta", M::zero_page_x, 4}, {0x8D, "sta", M::absolute, 4},
    {0x9D, "sta", M::absolute_x, 5}, {0x99, "sta", M::absolute_y, 5}, {0x81, "sta", M::indirect_x, 6},
    {0x91, "sta", M::indirect_y, 6},
    {0x86, "stx", M::zero_page, 3}, {0x96, "stx", M::zero_page_y, 4}, {0x8E, "stx", M::absolute, 4},
    {0x84, "sty", M::zero_page, 3}, {0x94, "sty", M::zero_page_x, 4}, {0x8C, "sty", M::absolute, 4},
    {0xAA, "tax", M::implied, 2}, {0xA8, "tay", M::implied, 2}, {0xBA, "tsx", M::implied, 2},
    {0x8A, "txa", M::implied, 2}, {0x9A, "txs", M::implied, 2}, {0x98, "tya", M::implied, 2},
};

// Turns the list of rows into a table that is looked up directly by opcode. It runs at compile
// time because kOpcodes is constexpr. Two rows with the same opcode would still compile, and the
// later one would win.
constexpr std::array<OpcodeInfo, 256> make_table() {
  // The braces give all 256 entries their defaults, so opcodes without a row end up undocumented.
  std::array<OpcodeInfo, 256> t{};
  // The opcode is a uint8_t and cannot index outside the 256 entries. The row {0x6C, "jmp",
  // indirect, 5} fills t[0x6C] with the other three values, in the field order of OpcodeInfo.
  for (const Row& r : kRows) t[r.op] = {r.mn, r.mode, r.cycles};
  return t;
}
}  // namespace detail

// The table, indexed by opcode.
inline constexpr std::array<OpcodeInfo, 256> kOpcodes = detail::make_table();

}  // namespace cpu6502
