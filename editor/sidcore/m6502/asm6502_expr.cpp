// Assembler expressions: C-like precedence over signed 64-bit values, wrapping arithmetic.
#include "sidcore/m6502/asm6502_state.h"

#include <limits>

namespace asm6502 {
namespace {

// Parentheses nest at most this deep, so no text can exhaust the stack.
constexpr int kMaxNesting = 256;

enum class Tok : uint8_t { number, name, op, open, close };

// Binary and prefix operators, one code each.
enum Op : uint8_t { OR, XOR, AND, EQ, NE, LE, GE, LT, GT, SHL, SHR, ADD, SUB, MUL, DIV, MOD, NOT };

// Trivially constructible, so a buffer of them costs nothing until used.
struct Token {
  Tok kind;
  // Holds a real operator just when `kind` is op; scan leaves NOT here for the other kinds, so
  // test `kind` first.
  Op op;
  uint32_t length;  // of a name
  // Points into the text being evaluated, which must therefore outlive the tokens.
  const char* name;
  int64_t value;
  std::string_view text() const { return {name, length}; }
};

// A higher level binds tighter. As in C, comparisons bind tighter than `&`, `^` and `|`, so `1 | 2
// == 2` is `1 | 1`, which gives 1. NOT gets -1, below any `min_level`, so in `1 ~ 2` the parser
// stops at the `~` and evaluate reports 2 tokens left over.
constexpr int level_of(Op op) {
  switch (op) {
    case OR: return 0;
    case XOR: return 1;
    case AND: return 2;
    case EQ: case NE: return 3;
    case LE: case GE: case LT: case GT: return 4;
    case SHL: case SHR: return 5;
    case ADD: case SUB: return 6;
    case MUL: case DIV: case MOD: return 7;
    case NOT: return -1;
  }
  return -1;
}

const char* op_text(Op op) {
  // Indexed by the Op value, so the order must follow the enum.
  static const char* const texts[] = {"|", "^", "&", "==", "!=", "<=", ">=", "<", ">",
                                      "<<", ">>", "+", "-", "*", "/", "%", "~"};
  return texts[op];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Token storage that lives on the stack for the usual short expression.
class TokenList {
 public:
  void push(const Token& t) {
    if (n_ < kInline) {
      inline_[n_++] = t;
      return;
    }
    // The 49th token first copies the 48 inline ones over, so from then on `big_` holds the
    // complete list and operator[] needs just one source.
    if (big_.empty()) big_.assign(inline_, inline_ + kInline);
    big_.push_back(t);
    ++n_;
  }
  size_t size() const { return n_; }
  const Token& operator[](size_t i) const { return n_ <= kInline ? inline_[i] : big_[i]; }

 private:
  static constexpr size_t kInline = 48;
  Token inline_[kInline];
  std::vector<Token> big_;
  size_t n_ = 0;
};

// Returns false so that a scanner can set the message and fail in one statement.
bool too_large(std::string_view digits, std::string& err) {
  err = std::string(digits) + ": number too large to fit in target type";
  return false;
}

// Reads digits from `i` and leaves `i` on the first character that is not a digit of `base`. The
// caller has already stepped over a `$`.
bool scan_number(std::string_view s, size_t& i, int base, int64_t& out, std::string& err) {
  size_t from = i;
  uint64_t v = 0;
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  bool over = false;
  for (; i < s.size(); ++i) {
    int d = base == 16 ? hex_digit(s[i]) : (is_digit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) break;
    // Tests whether `v * base + d` would pass kMax without computing it, since the product could
    // wrap. The loop runs on after an overflow so that the message quotes every digit. The value
    // is tested, not the digit count, so a hex number with many leading zeros is still accepted.
    if (v > (kMax - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) over = true;
    if (!over) v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  std::string_view digits = s.substr(from, i - from);
  if (base == 16 && digits.empty()) {
    err = "`$` with no hex digits";
    return false;
  }
  // A single `0` is fine. This comes before the overflow report, so a long number with a leading
  // zero gets this message.
  if (base == 10 && digits.size() > 1 && digits[0] == '0') {
    err = quoted(digits) +
          " has a leading zero, which the home build's assembler would read as octal";
    return false;
  }
  if (over) return too_large(digits, err);
  out = static_cast<int64_t>(v);
  return true;
}

bool scan_operator(std::string_view s, size_t& i, Op& op) {
  // A NUL stands in for the next character at the end of the text, so a final `<` reads as LT.
  char d = i + 1 < s.size() ? s[i + 1] : '\0';
  auto one = [&](Op o) { op = o; ++i; return true; };
  auto two = [&](Op o) { op = o; i += 2; return true; };
  switch (s[i]) {
    case '<': return d == '<' ? two(SHL) : d == '=' ? two(LE) : one(LT);
    case '>': return d == '>' ? two(SHR) : d == '=' ? two(GE) : one(GT);
    // A single `=` or `!` returns false with `i` unmoved, which lets scan quote that character in
    // its error.
    case '=': return d == '=' && two(EQ);
    case '!': return d == '=' && two(NE);
    case '%': return one(MOD);
    case '&': return one(AND);
    case '*': return one(MUL);
    case '+': return one(ADD);
    case '-': return one(SUB);
    case '/': return one(DIV);
    case '^': return one(XOR);
    case '|': return one(OR);
    case '~': return one(NOT);
    default: return false;
  }
}

// Tokenizes the whole text before anything is evaluated, so a bad character is reported ahead of
// an undefined name to its left.
bool scan(std::string_view s, TokenList& out, std::string& err) {
  size_t i = 0;
  while (i < s.size()) {
    if (size_t w = space_at(s, i)) {
      i += w;
      continue;
    }
    char c = s[i];
    Token t{Tok::number, NOT, 0, nullptr, 0};
    if (c == '$') {
      ++i;
      if (!scan_number(s, i, 16, t.value, err)) return false;
    } else if (c == '(' || c == ')') {
      t.kind = c == '(' ? Tok::open : Tok::close;
      ++i;
    } else if (is_digit(c)) {
      if (!scan_number(s, i, 10, t.value, err)) return false;
    } else if (name_class(c, kNameStarts)) {
      size_t from = i++;
      while (i < s.size() && name_class(s[i], kNameContinues)) ++i;
      t.kind = Tok::name;
      t.name = s.data() + from;
      t.length = static_cast<uint32_t>(i - from);
    } else if (scan_operator(s, i, t.op)) {
      t.kind = Tok::op;
    } else {
      // Quotes the whole character, which may be several bytes long, rather than its first byte.
      err = "unexpected " + quoted(s.substr(i, char_length(s, i))) + " in expression";
      return false;
    }
    out.push(t);
  }
  if (out.size() == 0) {
    err = "empty expression";
    return false;
  }
  return true;
}

uint64_t u(int64_t v) { return static_cast<uint64_t>(v); }
int64_t s64(uint64_t v) { return static_cast<int64_t>(v); }

// Needs a nonzero `r` for DIV and MOD; Parser::expr refuses zero before calling. Comparisons give
// 1 or 0.
int64_t combine(Op op, int64_t l, int64_t r) {
  switch (op) {
    case OR: return l | r;
    case XOR: return l ^ r;
    case AND: return l & r;
    case EQ: return l == r;
    case NE: return l != r;
    case LE: return l <= r;
    case GE: return l >= r;
    case LT: return l < r;
    case GT: return l > r;
    // The count is taken modulo 64, because a shift by 64 or more is undefined in C++: `1 << 64`
    // is 1, and `1 << -1` shifts by 63.
    case SHL: return s64(u(l) << (u(r) & 63));
    case SHR: return l >> (u(r) & 63);  // arithmetic: sign-filling
    // Sums, differences and products go through unsigned, where overflow wraps; signed overflow
    // would be undefined.
    case ADD: return s64(u(l) + u(r));
    case SUB: return s64(u(l) - u(r));
    case MUL: return s64(u(l) * u(r));
    // The most negative value divided by -1 wraps to itself, with remainder 0.
    case DIV: return r == -1 ? s64(0 - u(l)) : l / r;
    case MOD: return r == -1 ? 0 : l % r;
    case NOT: break;
  }
  return 0;
}

// Evaluates by precedence climbing straight from the tokens, with no tree. Each method returns
// false with `err` set on failure, and the evaluation then ends, so `i` and `depth` need no
// restoring.
struct Parser {
  const Symbols& symbols;
  const TokenList& toks;
  std::string& err;
  // May be null. It is set to true when a label is read and is not cleared here, so the caller
  // sets the starting value.
  bool* label_read = nullptr;
  size_t i = 0;
  int depth = 0;

  bool fail(std::string e) {
    err = std::move(e);
    return false;
  }

  // Operators of `min_level` and tighter, associating to the left.
  bool expr(int min_level, int64_t& out) {
    if (!unary(out)) return false;
    while (i < toks.size() && toks[i].kind == Tok::op) {
      Op op = toks[i].op;
      int lv = level_of(op);
      if (lv < min_level) break;
      ++i;
      int64_t r;
      // Asking for the next tighter level makes equal levels group to the left. In `10 - 2 - 3`
      // the right side stops at the second `-`, giving 8 and then 5; in `2 + 3 * 4` it takes in `3
      // * 4`, giving 14. The recursion adds at most one call per level between parentheses.
      if (!expr(lv + 1, r)) return false;
      if ((op == DIV || op == MOD) && r == 0)
        return fail("division by zero in `" + std::to_string(out) + " " + op_text(op) + " 0`");
      out = combine(op, out, r);
    }
    return true;
  }

  // Prefix `-` and `~` (any number of them), then a number, a name or a parenthesised expression.
  bool unary(int64_t& out) {
    // Prefixes are skipped in a loop and applied afterwards, so a long run of them uses no stack.
    size_t first = i;
    while (i < toks.size() && toks[i].kind == Tok::op && (toks[i].op == SUB || toks[i].op == NOT))
      ++i;
    size_t prefixes_end = i;
    if (!operand(out)) return false;
    // The prefix nearest the operand applies first: `-~-~3` goes -4, 4, -5, 5.
    for (size_t j = prefixes_end; j > first; --j)
      out = toks[j - 1].op == SUB ? s64(0 - u(out)) : ~out;
    return true;
  }

  bool operand(int64_t& out) {
    if (i >= toks.size()) return fail("expression ended early");
    const Token& t = toks[i];
    switch (t.kind) {
      case Tok::number:
        ++i;
        out = t.value;
        return true;
      case Tok::name: {
        const Sym* s = symbols.find(t.text());
        if (!s) return fail("undefined symbol " + quoted(t.text()));
        if (label_read && s->kind == SymKind::label) *label_read = true;
        ++i;
        out = s->value;
        return true;
      }
      case Tok::open: {
        // Checked before `depth` rises, so 256 open parentheses pass and the 257th is refused.
        if (depth == kMaxNesting)
          return fail("expression nested deeper than " + std::to_string(kMaxNesting) +
                      " parentheses");
        ++i;
        ++depth;
        if (!expr(0, out)) return false;
        --depth;
        // Also reached when another operand follows, as in `(1 2)`.
        if (i >= toks.size() || toks[i].kind != Tok::close) return fail("unbalanced `(`");
        ++i;
        return true;
      }
      default:
        // An operator or `)` where a value is due, as in `1 * * 2`.
        return fail("expression ended early");
    }
  }
};

// A lone `$` hex number or decimal number short enough that it cannot overflow; a decimal one
// with a leading zero is left to the scanner, which refuses it.
bool lone_number(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  if (s[0] == '$') {
    // At most 15 hex digits, or 60 bits, which fit in int64_t. A bare `$` goes to the scanner for
    // its message.
    if (s.size() < 2 || s.size() > 16) return false;
    for (size_t i = 1; i < s.size(); ++i) {
      int d = hex_digit(s[i]);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint64_t>(d);
    }
  } else {
    // Any 18-digit decimal is below the int64_t maximum, which has 19 digits.
    if (s.size() > 18 || (s[0] == '0' && s.size() > 1)) return false;
    for (char c : s) {
      if (!is_digit(c)) return false;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  out = static_cast<int64_t>(v);
  return true;
}

}  // namespace

// Tries a lone name, then a lone number, and tokenizes only what is left. The shortcuts must agree
// with the full path in values, messages and `label_read`.
morvane::Result<int64_t> evaluate(const Symbols& symbols, std::string_view text, bool* label_read) {
  if (is_name(text)) {  // the common operand: look it up without scanning tokens
    if (const Sym* s = symbols.find(text)) {
      if (label_read && s->kind == SymKind::label) *label_read = true;
      return s->value;
    }
    return morvane::fail("undefined symbol " + quoted(text));
  }
  if (int64_t v; lone_number(text, v)) return v;
  TokenList toks;
  std::string err;
  if (!scan(text, toks, err)) return morvane::fail(std::move(err));
  Parser p{symbols, toks, err, label_read};
  int64_t v = 0;
  if (!p.expr(0, v)) return morvane::fail(std::move(err));
  // The parser stops at the first token it cannot continue with, so `2 3` would otherwise pass as
  // 2.
  if (p.i < toks.size())
    return morvane::fail(quoted(text) + " has " + std::to_string(toks.size() - p.i) +
                         " tokens left over");
  return v;
}

}  // namespace asm6502
