/*
 * Checks the expression evaluator by running tables of texts through tokenize and comparing each
 * value or the exact error message. The tests share one set of caller bindings and run no assembly
 * pass, so names resolve from those bindings alone. A last test feeds very long and deeply nested
 * texts, to show that length costs no recursion and that the nesting limit itself is accepted.
 */
#include "sidcore/m6502/asm6502.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace asm6502 {
namespace {

// The names must stay distinct, since create refuses a name bound twice. The two equal values let
// a row xor them to zero.
Asm with_symbols() {
  const SymbolBinding b[] = {{"fx_1", 0x1234}, {"fx_none", 0x1234}, {"fetch.nocmd", 0x0900},
                             {"v_seqlo", 0x40}, {"_align2", 2}};
  return std::move(*Asm::create(b));
}

TEST(Expr, Values) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    std::string text;
    int64_t value;
  };
  // Many rows would give another result under a different grouping: `1 << 2 + 1` is 8, not 5, and
  // `6 | 1 & 2` is 6, not 2. Division truncates toward zero, so `-7 / 2` is -3 and the remainder
  // takes the sign of the left side.
  const Case cases[] = {
      {"2 + 3 * 4", 14},
      {"1 << 2 + 1", 8},
      {"1 | 2 == 2", 1},
      {"(1 < 2) + 1", 2},
      {"10 - 2 - 3", 5},
      {"7 & 3 ^ 1", 2},
      {"6 | 1 & 2", 6},
      {"1 != 2", 1},
      {"3 >= 3", 1},
      {"3 <= 2", 0},
      {"-1 < 0", 1},
      {"-1 > 0", 0},
      {"-1 >> 1", -1},
      {"1 << 64", 1},
      {"1 << -1", kMin},
      {"$7fffffffffffffff + 1", kMin},
      {"$7fffffffffffffff * 2", -2},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"$0000000000000000000000ff", 255},
      {"-7 / 2", -3},
      {"-7 % 2", -1},
      {"7 % -2", 1},
      {"(-$7fffffffffffffff - 1) / -1", kMin},
      {"(-$7fffffffffffffff - 1) % -1", 0},
      {"$ff", 255},
      {"$FF", 255},
      {"0", 0},
      {"(fx_1 ^ fx_none) & $ff00", 0},
      {"fetch.nocmd+1", 0x0901},
      {"_align2*v_seqlo", 0x80},
      {"~0", -1},
      {"--1", 1},
      {"- -1", 1},
      {"-~-~3", 5},
      {"((((1))))", 1},
      {"\t1 +\xC2\xA0" "2\xE3\x80\x80", 3},  // tab, no-break space, ideographic space
  };
  Asm a = with_symbols();
  for (const Case& c : cases) {
    auto r = tokenize(a, c.text);
    // ASSERT leaves the test here, so a failed result is not dereferenced below; the streamed text
    // names the row.
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    EXPECT_EQ(*r, c.value) << c.text;
  }
}

TEST(Expr, Errors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Messages are compared in full, so rewording one in the evaluator means changing its row here.
  const Case cases[] = {
      {"$", "`$` with no hex digits"},
      {"$g", "`$` with no hex digits"},
      {"$10000000000000000", "10000000000000000: number too large to fit in target type"},
      {"$8000000000000000", "8000000000000000: number too large to fit in target type"},
      {"9223372036854775808", "9223372036854775808: number too large to fit in target type"},
      {"007", "`007` has a leading zero, which the home build's assembler would read as octal"},
      {"1 + 01", "`01` has a leading zero, which the home build's assembler would read as octal"},
      {"1 +", "expression ended early"},
      {"(1", "unbalanced `(`"},
      {")", "expression ended early"},
      {"1 * * 2", "expression ended early"},
      {"1 ! 2", "unexpected `!` in expression"},
      {"a = 1", "unexpected `=` in expression"},
      {"#1", "unexpected `#` in expression"},
      {"1 + \xC3\xA9", "unexpected `\xC3\xA9` in expression"},
      {"nope ! 1", "unexpected `!` in expression"},  // the whole text is scanned first
      {"", "empty expression"},
      {" \t ", "empty expression"},
      {"2 3", "`2 3` has 1 tokens left over"},
      {"(1) (2) 3", "`(1) (2) 3` has 4 tokens left over"},
      {"7 % 0", "division by zero in `7 % 0`"},
      {"-7 / (1 - 1)", "division by zero in `-7 / 0`"},
      {"nope + 1", "undefined symbol `nope`"},
      {"FX_1", "undefined symbol `FX_1`"},
      {std::string(300, '(') + "1" + std::string(300, ')'),
       "expression nested deeper than 256 parentheses"},
  };
  Asm a = with_symbols();
  for (const Case& c : cases) {
    auto r = tokenize(a, c.text);
    ASSERT_FALSE(r) << c.text << " gave " << *r;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(Expr, LongChainsNeitherRecurseDeeplyNorFail) {
  Asm a = with_symbols();
  // 20000 minus signs cancel out, leaving 5. They are consumed in a loop, where one call per sign
  // would go 20000 deep.
  std::string prefixes(20000, '-');  // an even number of negations
  auto r = tokenize(a, prefixes + "5");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 5);
  // Makes 10001 tokens, far past the inline token storage, so this also covers the move to the
  // vector.
  std::string sum = "0";
  for (int i = 0; i < 5000; ++i) sum += " + 1";
  r = tokenize(a, sum);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 5000);
  // Exactly the permitted depth; the error table covers 300.
  std::string nested = std::string(256, '(') + "7" + std::string(256, ')');
  r = tokenize(a, nested);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 7);
}

}  // namespace
}  // namespace asm6502
