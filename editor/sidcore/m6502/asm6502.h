// The player's two-pass 6502 assembler: a strict subset of instruction forms, each sized from its
// text alone so both passes agree; `.if`/`.else`/`.endif`, `.equ`, `.org`, `.res`, `.byte` and
// `.assert`; caller bindings that override `.equ` defaults; a caller-given zero-page class.
//
// Thread contract: one Asm is one assembly on one thread; it touches no shared state and prints
// nothing. Every failure is returned as text.
#pragma once

#include "sidcore/base/result.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace asm6502 {

// A name and value handed in by the caller; it wins over the source's `.equ` of that name.
struct SymbolBinding {
  std::string name;
  int64_t value = 0;
};

// The instruction forms the assembler reads.
enum class Form : uint8_t {
  implied,       // also the accumulator forms of asl, lsr, ror
  immediate,
  absolute,
  absolute_x,
  absolute_y,
  relative,
  zero_page,     // an operand that begins with a zero-page class name
  zero_page_y,   // (zp),y
};
inline constexpr int kForms = 8;
const char* form_name(Form f);
inline constexpr uint8_t form_length(Form f) {
  return f == Form::implied ? 1 : (f == Form::absolute || f == Form::absolute_x ||
                                   f == Form::absolute_y) ? 3 : 2;
}

// One entry of the instruction table.
struct Instruction {
  std::string_view mnemonic;
  Form form;
  uint8_t opcode;
  bool zero_page_twin;  // the 6502 also has a zero-page encoding of this absolute form
};
// The 78 forms, for 43 mnemonics.
std::span<const Instruction> instruction_table();

// (lowest, highest) operand of the zero-page forms emitted.
using ZeroPageRange = std::pair<uint16_t, uint16_t>;

struct AsmOutput {
  std::vector<uint8_t> bytes;  // load address (low, high), then lowest..highest emitted address
  std::vector<std::pair<std::string, uint16_t>> symbols;  // labels not starting with `_`, sorted
  std::optional<ZeroPageRange> zero_page_range;
  uint16_t start = 0;  // the lowest emitted address
};

// Accepts a letter or `_` followed by letters, digits, `_` or `.`; else "`{}` is not a symbol name".
morvane::Result<void> check_name(std::string_view text);

class Symbols;  // the name table (hashed, names owned by the table)

// The state of one assembly. Drive it as: create, add_zero_page names, [collect_assertions],
// pass(text, 0), pass(text, 1), take_assertions, finish.
class Asm {
 public:
  // A fresh state holding every binding, or "asm6502: `{}` bound twice".
  static morvane::Result<Asm> create(std::span<const SymbolBinding> bindings);
  Asm(Asm&&) noexcept;
  Asm& operator=(Asm&&) noexcept;
  ~Asm();

  // Adds a name to the zero-page class (the driver checks it with check_name first).
  void add_zero_page(std::string_view name);
  // Makes failed `.assert`s collect into a list instead of ending the assembly.
  void collect_assertions();
  // Takes the collected messages out (none when collection was not asked for).
  std::optional<std::vector<std::string>> take_assertions();

  // One pass over the text: pass 0 defines symbols, pass 1 emits bytes.
  morvane::Result<void> pass(std::string_view text, int pass_number);
  // Stores one byte at the cursor; "emitting at {}, ..." or "address ${} written twice".
  morvane::Result<void> emit_byte(uint8_t byte);
  // Appends one (name, address) pair to the symbol list.
  void push_symbol(std::string_view name, uint16_t addr);
  // Evaluates one expression against the symbols.
  morvane::Result<int64_t> eval(std::string_view text) const;
  // The bytes, sorted labels and zero-page range; consumes the state.
  morvane::Result<AsmOutput> finish() &&;

  struct State;  // defined inside the assembler's own files

 private:
  explicit Asm(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// Evaluates one expression text in signed 64-bit against the assembly's symbols.
morvane::Result<int64_t> tokenize(const Asm& state, std::string_view text);

// The whole driver: bindings, zero-page class (refusal "asm6502: zero-page class: ..."), both
// passes and the output. With `assertions` given, failed `.assert` messages are collected there.
morvane::Result<AsmOutput> assemble(std::string_view text, std::span<const SymbolBinding> bindings,
                                    std::span<const std::string> zero_page_class,
                                    std::vector<std::string>* assertions = nullptr);

}  // namespace asm6502
