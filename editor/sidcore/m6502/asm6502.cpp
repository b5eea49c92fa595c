// The assembler's two passes: lines, conditional assembly, labels, directives and instructions.
#include "sidcore/m6502/asm6502_state.h"

#include <cstdio>

namespace asm6502 {
namespace {

using morvane::fail;
using morvane::Result;
using F = Form;

// A failed `.assert`: its kind carries the source's own message, which callers may know.
morvane::Refusal assertion_refusal(std::string_view message) {
  return morvane::Refusal("assertion failed: " + std::string(message), morvane::RefusalKind::assertion,
                          std::string(message));
}

constexpr Instruction kTable[] = {
    {"adc", F::immediate, 0x69, false}, {"adc", F::absolute, 0x6D, true},
    {"adc", F::absolute_x, 0x7D, true}, {"adc", F::absolute_y, 0x79, false},
    {"adc", F::zero_page, 0x65, true},
    {"and", F::immediate, 0x29, false}, {"and", F::absolute, 0x2D, true},
    {"and", F::absolute_x, 0x3D, true},
    {"asl", F::implied, 0x0A, false}, {"asl", F::absolute, 0x0E, true},
    {"bcc", F::relative, 0x90, false}, {"bcs", F::relative, 0xB0, false},
    {"beq", F::relative, 0xF0, false}, {"bmi", F::relative, 0x30, false},
    {"bne", F::relative, 0xD0, false}, {"bpl", F::relative, 0x10, false},
    {"clc", F::implied, 0x18, false},
    {"cmp", F::immediate, 0xC9, false}, {"cmp", F::absolute, 0xCD, true},
    {"cmp", F::absolute_x, 0xDD, true}, {"cmp", F::absolute_y, 0xD9, false},
    {"cpx", F::immediate, 0xE0, false}, {"cpx", F::absolute, 0xEC, true},
    {"cpy", F::immediate, 0xC0, false},
    {"dec", F::absolute, 0xCE, true}, {"dec", F::absolute_x, 0xDE, true},
    {"dex", F::implied, 0xCA, false}, {"dey", F::implied, 0x88, false},
    {"eor", F::immediate, 0x49, false}, {"eor", F::absolute_x, 0x5D, true},
    {"inc", F::absolute, 0xEE, true}, {"inc", F::absolute_x, 0xFE, true},
    {"inx", F::implied, 0xE8, false}, {"iny", F::implied, 0xC8, false},
    {"jmp", F::absolute, 0x4C, false}, {"jsr", F::absolute, 0x20, false},
    {"lda", F::immediate, 0xA9, false}, {"lda", F::absolute, 0xAD, true},
    {"lda", F::absolute_x, 0xBD, true}, {"lda", F::absolute_y, 0xB9, false},
    {"lda", F::zero_page, 0xA5, true}, {"lda", F::zero_page_y, 0xB1, false},
    {"ldx", F::immediate, 0xA2, false}, {"ldx", F::absolute, 0xAE, true},
    {"ldy", F::immediate, 0xA0, false}, {"ldy", F::absolute, 0xAC, true},
    {"ldy", F::absolute_x, 0xBC, true},
    {"lsr", F::implied, 0x4A, false}, {"lsr", F::absolute, 0x4E, true},
    {"lsr", F::zero_page, 0x46, true},
    {"nop", F::implied, 0xEA, false},
    {"ora", F::immediate, 0x09, false}, {"ora", F::absolute, 0x0D, true},
    {"ora", F::absolute_x, 0x1D, true}, {"ora", F::absolute_y, 0x19, false},
    {"pha", F::implied, 0x48, false}, {"php", F::implied, 0x08, false},
    {"pla", F::implied, 0x68, false}, {"plp", F::implied, 0x28, false},
    {"ror", F::implied, 0x6A, false}, {"ror", F::absolute, 0x6E, true},
    {"ror", F::zero_page, 0x66, true},
    {"rts", F::implied, 0x60, false},
    {"sbc", F::immediate, 0xE9, false}, {"sbc", F::absolute_x, 0xFD, true},
    {"sbc", F::absolute_y, 0xF9, false}, {"sbc", F::zero_page, 0xE5, true},
    {"sec", F::implied, 0x38, false},
    {"sta", F::absolute, 0x8D, true}, {"sta", F::absolute_x, 0x9D, true},
    {"sta", F::absolute_y, 0x99, false}, {"sta", F::zero_page, 0x85, true},
    {"stx", F::absolute, 0x8E, true}, {"sty", F::absolute, 0x8C, true},
    {"tax", F::implied, 0xAA, false}, {"tay", F::implied, 0xA8, false},
    {"txa", F::implied, 0x8A, false}, {"tya", F::implied, 0x98, false},
};

// Every mnemonic's forms, found through its three lower-case letters.
struct Mnemonic {
  int16_t opcode[kForms];  // -1: no such form
  bool twin[kForms];
};
struct Lookup {
  std::array<int8_t, 26 * 26 * 26> index{};
  std::array<Mnemonic, 43> rows{};
};
constexpr int key_of(std::string_view m) { return ((m[0] - 'a') * 26 + (m[1] - 'a')) * 26 + (m[2] - 'a'); }
constexpr Lookup make_lookup() {
  Lookup l;
  for (auto& i : l.index) i = -1;
  int n = 0;
  for (const Instruction& in : kTable) {
    int k = key_of(in.mnemonic);
    if (l.index[k] < 0) {
      l.index[k] = static_cast<int8_t>(n);
      for (int f = 0; f < kForms; ++f) l.rows[n].opcode[f] = -1;
      ++n;
    }
    Mnemonic& row = l.rows[l.index[k]];
    row.opcode[static_cast<int>(in.form)] = in.opcode;
    row.twin[static_cast<int>(in.form)] = in.zero_page_twin;
  }
  return l;
}
constexpr Lookup kLookup = make_lookup();

const Mnemonic* find_mnemonic(std::string_view m) {
  if (m.size() != 3) return nullptr;
  for (char c : m)
    if (c < 'a' || c > 'z') return nullptr;
  int i = kLookup.index[key_of(m)];
  return i < 0 ? nullptr : &kLookup.rows[i];
}

std::string hex0x4(uint64_t v) { return "0x" + hex(v, 4); }
std::string hex0x(uint64_t v) { return "0x" + hex(v); }

bool word_char(char c) { return name_class(c, kWordChar); }

// Drops a `;` comment, honouring double quotes counted from the start of the line.
std::string_view strip_comment(std::string_view line) {
  size_t semi = line.find(';');
  if (semi == std::string_view::npos) return line;
  if (line.substr(0, semi).find('"') == std::string_view::npos) return line.substr(0, semi);
  bool quoted_text = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') quoted_text = !quoted_text;
    else if (c == ';' && !quoted_text) return line.substr(0, i);
  }
  return line;
}

// Splits at the first white space: the word, then the rest trimmed.
std::pair<std::string_view, std::string_view> first_word(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    auto c = static_cast<uint8_t>(t[i]);
    if (c > ' ' && c < 0x80) continue;  // the common case: a printable ASCII character
    if (space_at(t, i)) return {t.substr(0, i), trim(t.substr(i))};
  }
  return {t, {}};
}

// One line's code text (comment dropped, trimmed), its first word and its trimmed operand.
struct Split {
  std::string_view text, word, operand;
};

Split split_general(std::string_view line) {
  std::string_view t = trim(strip_comment(line));
  auto [word, operand] = first_word(t);
  return {t, word, operand};
}

// Byte classes for splitting lines: ASCII white space, the line feed, `;`, and the bytes that
// send a line to the general split (double quotes and non-ASCII).
constexpr uint8_t kSpace = 1, kEol = 2, kComment = 4, kOther = 8;
constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> c{};
  for (int b = 0x09; b <= 0x0D; ++b) c[b] = kSpace;
  c[' '] = kSpace;
  c['\n'] = kEol;
  c[';'] = kComment;
  c['"'] = kOther;
  for (int b = 0x80; b < 0x100; ++b) c[b] = kOther;
  return c;
}
constexpr std::array<uint8_t, 256> kClass = make_classes();

// Splits the line that starts at `pos` and sets `nl` to its line feed (or the end of the text).
// The usual line (ASCII, no double quote) takes a few tight loops; any other the general road.
Split split_line(std::string_view text, size_t pos, size_t& nl) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size(), i = pos;
  while (i < n && kClass[p[i]] == kSpace) ++i;
  size_t first = i;
  while (i < n && kClass[p[i]] == 0) ++i;
  size_t word_end = i;
  while (i < n && kClass[p[i]] == kSpace) ++i;
  size_t operand_at = i;
  while (i < n && kClass[p[i]] <= kSpace) ++i;
  size_t end = i;
  nl = i;
  if (i < n && p[i] != '\n') {
    nl = text.find('\n', i);
    if (nl == std::string_view::npos) nl = n;
    if (p[i] != ';') {
      std::string_view line = text.substr(pos, nl - pos);
      if (nl < n && line.ends_with('\r')) line.remove_suffix(1);
      return split_general(line);
    }
  }
  while (end > first && kClass[p[end - 1]] == kSpace) --end;
  if (end == first) return {};
  Split sp;
  sp.text = text.substr(first, end - first);
  sp.word = text.substr(first, std::min(word_end, end) - first);
  if (operand_at < end) sp.operand = text.substr(operand_at, end - operand_at);
  return sp;
}

// The instruction's form and the text of its expression.
struct Operand {
  Form form;
  std::string_view expr;
};

}  // namespace

const char* form_name(Form f) {
  static const char* const names[] = {"implied",  "immediate", "absolute",  "absolute,x",
                                      "absolute,y", "relative", "zero page", "(zero page),y"};
  return names[static_cast<int>(f)];
}

std::span<const Instruction> instruction_table() { return kTable; }

// ---- text helpers -------------------------------------------------------------------------

size_t space_at_slow(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; };
  uint8_t c = b(0), c1 = b(1), c2 = b(2);
  if (c == 0xC2) return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;                  // NEL, NBSP
  if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;                  // U+1680
  if (c == 0xE2 && c1 == 0x80)                                               // U+2000-200A,
    return ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) ? 3 : 0;
  if (c == 0xE2) return (c1 == 0x81 && c2 == 0x9F) ? 3 : 0;                  // U+205F
  if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;                  // U+3000
  return 0;
}

size_t space_before_slow(std::string_view s, size_t end) {
  std::string_view head = s.substr(0, end);
  if (end >= 2 && space_at(head, end - 2) == 2) return 2;
  if (end >= 3 && space_at(head, end - 3) == 3) return 3;
  return 0;
}

size_t char_length(std::string_view s, size_t i) {
  uint8_t c = static_cast<uint8_t>(s[i]);
  size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
  return std::min(n, s.size() - i);
}

std::string hex(uint64_t v, int min_digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llx", min_digits, static_cast<unsigned long long>(v));
  return buf;
}

morvane::Result<void> check_name(std::string_view text) {
  if (!is_name(text)) return fail(quoted(text) + " is not a symbol name");
  return {};
}

// ---- the state ----------------------------------------------------------------------------

Asm::Asm(std::unique_ptr<State> s) : s_(std::move(s)) {}
Asm::Asm(Asm&&) noexcept = default;
Asm& Asm::operator=(Asm&&) noexcept = default;
Asm::~Asm() {
  if (s_) release_state(std::move(s_));
}

Result<Asm> Asm::create(std::span<const SymbolBinding> bindings) {
  std::unique_ptr<State> st = acquire_state();
  for (const SymbolBinding& b : bindings) {
    if (st->symbols.find(b.name)) {
      release_state(std::move(st));
      return fail("asm6502: " + quoted(b.name) + " bound twice");
    }
    st->symbols.add(b.name, {b.value, 0, SymKind::bound, false});
  }
  return Asm(std::move(st));
}

// The class decides how operands read, so pass 0's readings no longer hold.
void Asm::add_zero_page(std::string_view name) {
  s_->zero_page_class.emplace_back(name);
  s_->lines_ready = false;
}
void Asm::collect_assertions() { s_->assertions.emplace(); }
std::optional<std::vector<std::string>> Asm::take_assertions() {
  return std::exchange(s_->assertions, std::nullopt);
}
void Asm::push_symbol(std::string_view name, uint16_t addr) {
  s_->symbol_list.emplace_back(s_->symbols.arena().store(name), addr);
}
Result<int64_t> Asm::eval(std::string_view text) const { return evaluate(s_->symbols, text); }
Result<int64_t> tokenize(const Asm& state, std::string_view text) { return state.eval(text); }

Result<void> Asm::emit_byte(uint8_t byte) {
  State& st = *s_;
  if (st.cursor > 0xFFFF) return fail("emitting at " + hex0x(st.cursor) + ", outside 16-bit memory");
  if (st.written[st.cursor]) return fail("address $" + hex(st.cursor, 4) + " written twice");
  st.image[st.cursor] = byte;
  st.written[st.cursor] = 1;
  st.mark_written(st.cursor, 1);
  ++st.cursor;
  return {};
}

// ---- one pass -----------------------------------------------------------------------------

namespace {

// One line's statement as views into the source, with what reading it found.
struct Statement {
  size_t line_no = 0;
  std::string_view text, word, operand, expr;
  uint32_t count = 0;
  LineKind kind = LineKind::skipped;
  Form form = Form::implied;
  uint8_t opcode = 0;
  bool twin = false;
  bool active = true;   // (read back in the second pass) as Line::active
  bool fixed = false;   // (read back in the second pass) as Line::fixed
};

uint32_t offset_in(std::string_view whole, std::string_view part) {
  return static_cast<uint32_t>(part.data() ? part.data() - whole.data() : 0);
}

Line compact(const Statement& s, std::string_view source) {
  return {static_cast<uint32_t>(s.line_no), offset_in(source, s.text),
          static_cast<uint32_t>(s.text.size()), static_cast<uint32_t>(s.word.size()),
          offset_in(source, s.operand), static_cast<uint32_t>(s.operand.size()),
          offset_in(source, s.expr), static_cast<uint32_t>(s.expr.size()), s.count, 0,
          s.kind, s.form, s.opcode, s.twin};
}

// The offsets were taken from this very text in pass 0, so they need no bounds checks.
Statement expand(const Line& l, std::string_view source) {
  const char* base = source.data();
  Statement s;
  s.line_no = l.line_no;
  s.text = {base + l.at, l.size};
  s.word = {base + l.at, l.word};
  s.operand = {base + l.operand_at, l.operand_size};
  s.expr = {base + l.expr_at, l.expr_size};
  s.count = l.count;
  s.kind = l.kind;
  s.form = l.form;
  s.opcode = l.opcode;
  s.twin = l.twin;
  s.active = l.active;
  s.fixed = l.fixed;
  return s;
}

// The line logic shared by both passes: read a statement from its text, then carry it out.
class Pass {
 public:
  Pass(Asm& a, Asm::State& st) : asm_(a), st_(st) {}

  // What can be learnt from the text alone; an inactive line is read no further than its word.
  Result<void> read(Statement& s) const {
    std::string_view word = s.word;
    bool dot = word[0] == '.';
    if (dot && word == ".if") s.kind = LineKind::cond_if;
    else if (dot && word == ".else") s.kind = LineKind::cond_else;
    else if (dot && word == ".endif") s.kind = LineKind::cond_endif;
    else if (inactive()) s.kind = LineKind::skipped;
    else if (dot) return read_directive(s);
    else if (word.back() == ':') return read_label(s);
    else return read_instruction(s);
    return {};
  }

  // Whether the lines here are not assembled: the top entry is inactive whenever any entry is.
  bool inactive() const { return !st_.conditions.empty() && !st_.conditions.back().active; }
  // Whether the last `.if` evaluated read no label, or the last `.assert` held reading none (see
  // Line::fixed).
  bool if_fixed() const { return if_fixed_; }

  Result<void> run(const Statement& s) {
    switch (s.kind) {
      case LineKind::cond_if: return cond_if(s);
      case LineKind::cond_else: return cond_else();
      case LineKind::cond_endif: return cond_endif();
      default: break;
    }
    if (inactive()) return {};
    switch (s.kind) {
      case LineKind::equ: return equ(s.operand);
      case LineKind::org: return org(s.operand);
      case LineKind::res: return res(s.operand);
      case LineKind::byte: return byte(s.operand, s.count);
      case LineKind::assert_: return assert_(s);
      case LineKind::unknown: return fail("unknown directive " + quoted(s.word));
      case LineKind::label: {
        std::string_view name(s.word.data(), s.word.size() - 1);
        return emitting() ? label_pass1(name) : label_pass0(name);
      }
      case LineKind::instruction:
        if (!emitting()) {
          st_.cursor += form_length(s.form);
          return {};
        }
        return encode(s.word, s.form, s.opcode, s.twin, s.expr);
      default: {  // skipped in pass 0 yet active now: read it in full
        Statement again = s;
        if (auto ok = read(again); !ok) return ok;
        return again.kind == LineKind::skipped ? Result<void>{} : run(again);
      }
    }
  }

 private:
  bool emitting() const { return st_.pass == 1; }

  // ---- conditional assembly
  Result<void> cond_if(const Statement& s) {
    if_fixed_ = false;
    if (inactive()) {
      st_.conditions.push_back({false, false});
      return {};
    }
    // the second pass reaches an `.if` only where the lines around it are assembled, so a
    // condition that read no label holds what it held in the first pass: its line's `active`
    if (emitting() && s.fixed) {
      st_.conditions.push_back({s.active, false});
      return {};
    }
    bool label_read = false;
    auto v = evaluate(st_.symbols, s.operand, &label_read);
    if (!v) return fail(v.error());
    if_fixed_ = !label_read;
    st_.conditions.push_back({*v != 0, false});
    return {};
  }
  Result<void> cond_else() {
    auto& c = st_.conditions;
    if (c.empty()) return fail("`.else` without `.if`");
    if (c.back().else_seen) return fail("second `.else` on one `.if`");
    bool below_active = c.size() == 1 || c[c.size() - 2].active;
    c.back().else_seen = true;
    c.back().active = below_active && !c.back().active;
    return {};
  }
  Result<void> cond_endif() {
    if (st_.conditions.empty()) return fail("`.endif` without `.if`");
    st_.conditions.pop_back();
    return {};
  }

  // ---- labels
  static Result<void> read_label(Statement& s) {
    if (!s.operand.empty()) return fail("one statement per line: nothing may follow a label");
    if (auto ok = check_name(s.word.substr(0, s.word.size() - 1)); !ok) return ok;
    s.kind = LineKind::label;
    return {};
  }
  Result<void> label_pass0(std::string_view name) {
    if (st_.cursor > 0xFFFF)
      return fail("label " + quoted(name) + " at " + hex0x(st_.cursor) + ", outside 16-bit memory");
    uint32_t h = Symbols::hash(name);
    Sym* s = st_.symbols.find(name, h);
    bool listed = name[0] != '_';
    if (!s) {
      std::string_view own =
          st_.symbols.add(name, h, {static_cast<int64_t>(st_.cursor), 0, SymKind::label, false});
      if (listed) st_.symbol_list.emplace_back(own, static_cast<uint16_t>(st_.cursor));
      return {};
    }
    if (s->kind != SymKind::bound || s->label_seen) return fail(quoted(name) + " is already defined");
    // A caller-bound name keeps the caller's value; the source's address is kept for checking.
    s->label_seen = true;
    s->label_at = st_.cursor;
    std::string_view own = st_.symbols.stored(name);
    st_.bound_labels.push_back(own);
    if (s->value < 0 || s->value > 0xFFFF)
      return fail(quoted(name) + " is bound to " + hex0x(static_cast<uint64_t>(s->value)) +
                  ", outside 16-bit memory");
    if (listed) st_.symbol_list.emplace_back(own, static_cast<uint16_t>(s->value));
    return {};
  }
  Result<void> label_pass1(std::string_view name) {
    const Sym* s = st_.symbols.find(name);
    if (!s) return fail("undefined symbol " + quoted(name));
    uint64_t was = static_cast<uint64_t>(s->value);
    if (s->kind == SymKind::bound && s->label_seen) was = s->label_at;
    if (was != st_.cursor)
      return fail("label " + quoted(name) + " moved " + hex0x(was) + " -> " + hex0x(st_.cursor) +
                  " between passes");
    return {};
  }

  // ---- directives
  // The directive's kind, and a `.byte` line's element count (its elements checked non-empty).
  static Result<void> read_directive(Statement& s) {
    std::string_view w = s.word;
    s.kind = w == ".equ" ? LineKind::equ : w == ".org" ? LineKind::org
           : w == ".res" ? LineKind::res : w == ".byte" ? LineKind::byte
           : w == ".assert" ? LineKind::assert_ : LineKind::unknown;
    if (s.kind != LineKind::byte) return {};
    uint32_t count = 0;
    if (!each_element(s.operand, [&](std::string_view) { ++count; return true; }))
      return fail("empty `.byte` element");
    s.count = count;
    return {};
  }
  // Calls f on each comma-separated element, trimmed, until it returns false; an empty element
  // stops the walk too. True when every element was visited.
  template <class F>
  static bool each_element(std::string_view operand, F&& f) {
    for (size_t from = 0, i = 0;; ++i) {
      if (i < operand.size() && operand[i] != ',') continue;
      std::string_view e = trim(operand.substr(from, i - from));
      if (e.empty() || !f(e)) return false;
      if (i == operand.size()) return true;
      from = i + 1;
    }
  }
  Result<void> equ(std::string_view operand) {
    auto [name, expr] = first_word(operand);
    if (name.size() == operand.size()) return fail("`.equ` wants a name and an expression");
    if (auto ok = check_name(name); !ok) return ok;
    if (emitting()) return {};
    if (const Sym* s = st_.symbols.find(name)) {
      if (s->kind == SymKind::bound) return {};  // the caller's binding overrides the default
      return fail(quoted(name) + " is already defined");
    }
    auto v = asm_.eval(expr);
    if (!v) return fail(v.error());
    st_.symbols.add(name, {*v, 0, SymKind::equ, false});
    return {};
  }
  Result<void> org(std::string_view operand) {
    auto v = asm_.eval(operand);
    if (!v) return fail(v.error());
    if (*v < 0 || *v > 0xFFFF)
      return fail("`.org` to " + hex0x(static_cast<uint64_t>(*v)) + ", outside 16-bit memory");
    st_.cursor = static_cast<uint64_t>(*v);
    return {};
  }
  Result<void> res(std::string_view operand) {
    auto v = asm_.eval(operand);
    if (!v) return fail(v.error());
    if (*v < 0) return fail("`.res` of " + std::to_string(*v) + " bytes");
    uint64_t to = st_.cursor + static_cast<uint64_t>(*v);
    if (to > 0x10000) return fail("`.res` ran the cursor to " + hex0x(to));
    st_.cursor = to;
    return {};
  }
  Result<void> byte(std::string_view operand, uint32_t count) {
    if (!emitting()) {
      st_.cursor += count;
      return {};
    }
    Result<void> ok;
    each_element(operand, [&](std::string_view e) {
      auto v = asm_.eval(e);
      ok = v ? asm_.emit_byte(static_cast<uint8_t>(*v)) : fail(v.error());
      return ok.has_value();
    });
    return ok;
  }
  Result<void> assert_(const Statement& s) {
    std::string_view operand = s.operand;
    if_fixed_ = false;
    size_t q = operand.find('"');
    if (q == std::string_view::npos) return fail("`.assert` wants a quoted message");
    std::string_view rest = operand.substr(q + 1);
    if (rest.empty() || rest.back() != '"') return fail("unterminated `.assert` message");
    std::string_view message = rest.substr(0, rest.size() - 1);
    if (!emitting()) {
      // The first pass settles an assertion that reads no label (it reads the same in the
      // second), so that its message comes ahead of any error a line it guards would give
      // there, an undefined symbol say. One that reads a label, or none yet defined, waits.
      bool label_read = false;
      auto v = evaluate(st_.symbols, trim(operand.substr(0, q)), &label_read);
      if (!v || label_read) return {};
      if (*v != 0) {
        if_fixed_ = true;  // holds: the second pass passes it over
        return {};
      }
      if (!st_.assertions) return fail(assertion_refusal(message));
      return {};  // (collected once, by the second pass)
    }
    if (s.fixed) return {};
    auto v = asm_.eval(trim(operand.substr(0, q)));
    if (!v) return fail(v.error());
    if (*v != 0) return {};
    if (!st_.assertions) return fail(assertion_refusal(message));
    st_.assertions->emplace_back(message);
    return {};
  }

  // ---- instructions
  bool begins_with_zp(std::string_view text) const {
    size_t i = 0;
    while (size_t w = space_at(text, i)) i += w;
    size_t from = i;
    while (i < text.size() && word_char(text[i])) ++i;
    std::string_view run = text.substr(from, i - from);
    for (const std::string& n : st_.zero_page_class)
      if (run == n) return true;
    return false;
  }

  Result<Operand> read_operand(std::string_view op) const {
    if (op.empty()) return Operand{Form::implied, {}};
    if (op[0] == '(') {
      size_t tail = op.ends_with("),y") ? 3 : op.ends_with("), y") ? 4 : 0;
      if (op.size() < 4 || tail == 0)
        return fail("indirect addressing is not supported: " + quoted(op));
      std::string_view inner = trim(op.substr(1, op.size() - 1 - tail));
      if (!begins_with_zp(inner))
        return fail("indirect addressing is not supported: " + quoted(op) +
                    " -- the only indirect form is `(zp),y` on a `.zp`-declared name, and " +
                    quoted(inner) + " is not one");
      return Operand{Form::zero_page_y, inner};
    }
    if (op[0] == '#') return Operand{Form::immediate, trim(op.substr(1))};
    size_t comma = 0;
    while (comma < op.size() && op[comma] != ',') ++comma;  // operands are short: no memchr
    if (comma == op.size())
      return Operand{begins_with_zp(op) ? Form::zero_page : Form::absolute, op};
    std::string_view index = trim(op.substr(comma + 1));
    if (index == "x" || index == "y")
      return Operand{index == "x" ? Form::absolute_x : Form::absolute_y, trim(op.substr(0, comma))};
    return fail("cannot read operand " + quoted(op));
  }

  // The form comes from the operand's text and the mnemonic alone, so both passes agree on it.
  Result<void> read_instruction(Statement& s) const {
    auto o = read_operand(s.operand);
    if (!o) return fail(o.error());
    const Mnemonic* m = find_mnemonic(s.word);
    Form form = o->form;
    if (form == Form::absolute && m && m->opcode[static_cast<int>(Form::relative)] >= 0)
      form = Form::relative;
    int f = static_cast<int>(form);
    if (!m || m->opcode[f] < 0)
      return fail("unsupported instruction " + quoted(s.word) + " " + form_name(form));
    s.kind = LineKind::instruction;
    s.form = form;
    s.opcode = static_cast<uint8_t>(m->opcode[f]);
    s.twin = m->twin[f];
    s.expr = o->expr;
    return {};
  }

  Result<void> emit(std::initializer_list<uint8_t> bytes) {
    uint64_t at = st_.cursor;
    bool clear = at + bytes.size() <= 0x10000;
    for (size_t i = 0; clear && i < bytes.size(); ++i) clear = !st_.written[at + i];
    if (!clear) {  // the slow road names the first byte that cannot be stored
      for (uint8_t b : bytes)
        if (auto ok = asm_.emit_byte(b); !ok) return ok;
      return {};
    }
    st_.mark_written(at, bytes.size());
    for (uint8_t b : bytes) {
      st_.image[at] = b;
      st_.written[at++] = 1;
    }
    st_.cursor = at;
    return {};
  }

  Result<void> encode(std::string_view mnemonic, Form form, uint8_t opcode, bool twin,
                      std::string_view expr) {
    if (form == Form::implied) return emit({opcode});
    auto r = asm_.eval(expr);
    if (!r) return fail(r.error());
    int64_t v = *r;
    auto lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
    switch (form) {
      case Form::immediate: return emit({opcode, lo});
      case Form::zero_page:
      case Form::zero_page_y: {
        if (v < 0 || v > 0xFF)
          return fail(quoted(mnemonic) + " " + form_name(form) + " operand " +
                      hex0x(static_cast<uint64_t>(v)) + " is not in zero page");
        auto z = static_cast<uint16_t>(v);
        auto& range = st_.zero_page_range;
        range = range ? ZeroPageRange{std::min(range->first, z), std::max(range->second, z)}
                      : ZeroPageRange{z, z};
        return emit({opcode, lo});
      }
      case Form::relative: {
        int64_t offset = static_cast<int64_t>(static_cast<uint64_t>(v) - (st_.cursor + 2));
        if (offset < -128 || offset > 127)
          return fail("branch to " + hex0x4(static_cast<uint64_t>(v)) + " from " +
                      hex0x4(st_.cursor) + " is " + std::to_string(offset) +
                      " bytes, out of signed-8-bit range");
        return emit({opcode, static_cast<uint8_t>(offset)});
      }
      default:
        if (twin && v >= 0 && v <= 0xFF)
          return fail(quoted(mnemonic) + " " + form_name(form) + " operand " +
                      hex0x(static_cast<uint64_t>(v)) +
                      " is below $0100, where the home build's assembler would encode it in "
                      "zero page");
        return emit({opcode, lo, hi});
    }
  }

  Asm& asm_;
  Asm::State& st_;
  bool if_fixed_ = false;
};

Result<void> line_error(size_t line_no, std::string_view text, const morvane::Refusal& error) {
  return fail(
      error.reworded("asm6502 line " + std::to_string(line_no) + ": " + error + " -- " + quoted(text)));
}

// Reads every line of the text and carries it out; with `keep`, stores each reading. Inside a
// block that is not assembled only `.if`, `.else` and `.endif` lines do anything, so a line
// there that does not start with a dot is stepped over by a search for its line feed, and not
// kept (the conditions come out the same in both passes, which replay checks).
Result<void> scan_text(Pass& p, Asm::State& st, std::string_view text, bool keep) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t line_no = 0;
  for (size_t pos = 0;;) {
    size_t nl;
    ++line_no;
    if (p.inactive()) {
      size_t i = pos;
      while (i < n && kClass[bytes[i]] == kSpace) ++i;
      if (i < n && bytes[i] != '.') {
        nl = text.find('\n', i);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
        continue;
      }
    }
    Split sp = split_line(text, pos, nl);
    if (!sp.text.empty()) {
      Statement s;
      s.line_no = line_no;
      s.text = sp.text;
      s.word = sp.word;
      s.operand = sp.operand;
      auto ok = p.read(s);
      if (ok) ok = p.run(s);
      if (!ok) return line_error(line_no, s.text, ok.error());
      if (keep) {
        st.lines.push_back(compact(s, text));
        st.lines.back().active = !p.inactive();
        st.lines.back().fixed = (s.kind == LineKind::cond_if || s.kind == LineKind::assert_) && p.if_fixed();
      }
    }
    if (nl >= text.size()) break;
    pos = nl + 1;
  }
  return {};
}

// Links each `.if` and `.else` to its next `.else` or `.endif`, so that a pass over the kept
// readings can step over a block that is not assembled (pass 0 has checked the nesting).
void link_conditions(std::vector<Line>& lines) {
  std::vector<uint32_t> open;
  for (uint32_t i = 0; i < lines.size(); ++i) {
    switch (lines[i].kind) {
      case LineKind::cond_if: open.push_back(i); break;
      case LineKind::cond_else:
        if (!open.empty()) lines[open.back()].match = i, open.back() = i;
        break;
      case LineKind::cond_endif:
        if (!open.empty()) lines[open.back()].match = i, open.pop_back();
        break;
      default: break;
    }
  }
}

// Carries out pass 0's readings again over the same text. Where an `.if` or `.else` leaves the
// lines after it unassembled, they are stepped over up to its `.else` or `.endif`: every line
// between would do nothing (nested conditions inside an inactive block are not evaluated).
Result<void> replay(Pass& p, const Asm::State& st, std::string_view text) {
  const size_t n = st.lines.size();
  for (size_t i = 0; i < n; ++i) {
    const Line& l = st.lines[i];
    Statement s = expand(l, text);
    if (auto ok = p.run(s); !ok) return line_error(s.line_no, s.text, ok.error());
    if (l.kind != LineKind::cond_if && l.kind != LineKind::cond_else) continue;
    // pass 0 kept no lines of a block it did not assemble: the condition must read the same now
    if (p.inactive() == l.active)
      return line_error(s.line_no, s.text, "the condition reads otherwise than in the first pass");
    if (l.match > i && p.inactive()) i = l.match - 1;
  }
  return {};
}

}  // namespace

Result<void> Asm::pass(std::string_view text, int pass_number) {
  State& st = *s_;
  st.pass = pass_number;
  st.cursor = 0;
  st.conditions.clear();
  bool again = pass_number == 1 && st.lines_ready && text == st.source;
  // Readings are kept as 32-bit offsets, so only for a text that they can address.
  bool keep = pass_number == 0 && text.size() < 0xFFFFFFFFu;
  if (pass_number == 0) {
    st.lines.clear();
    st.lines_ready = false;
  }
  Pass p(*this, st);
  auto ok = again ? replay(p, st, text) : scan_text(p, st, text, keep);
  if (!ok) return ok;
  if (!st.conditions.empty())
    return fail("asm6502: " + std::to_string(st.conditions.size()) + " `.if` without `.endif`");
  if (keep) {
    link_conditions(st.lines);
    st.source.assign(text);
    st.lines_ready = true;
  }
  return {};
}

// ---- the driver ---------------------------------------------------------------------------

Result<AsmOutput> assemble(std::string_view text, std::span<const SymbolBinding> bindings,
                           std::span<const std::string> zero_page_class,
                           std::vector<std::string>* assertions) {
  auto a = Asm::create(bindings);
  if (!a) return fail(a.error());
  for (const std::string& name : zero_page_class) {
    if (auto ok = check_name(name); !ok) return fail("asm6502: zero-page class: " + ok.error());
    a->add_zero_page(name);
  }
  if (assertions) a->collect_assertions();
  for (int pass = 0; pass < 2; ++pass)
    if (auto ok = a->pass(text, pass); !ok) return fail(ok.error());
  if (assertions) *assertions = a->take_assertions().value_or(std::vector<std::string>{});
  return std::move(*a).finish();
}

}  // namespace asm6502
