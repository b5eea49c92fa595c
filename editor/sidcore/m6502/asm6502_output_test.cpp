/*
 * Assembles short sources and checks what comes out: the byte image with its load address, the
 * symbol order, the zero-page range, collected assertions and the refusals. Most tests call
 * assemble, and the last one drives an Asm by hand through both passes and expects the same
 * result.
 */
#include "sidcore/m6502/asm6502.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace asm6502 {
namespace {

// Operands that begin with `ZP` take the zero-page forms. A test that uses the name also has to
// bind it.
const std::vector<std::string> kZeroPage = {"ZP"};
using Bytes = std::vector<uint8_t>;
using Symbols = std::vector<std::pair<std::string, uint16_t>>;

TEST(AsmOutput, OnlyReservingSpaceEmitsNothing) {
  auto r = assemble(".org $1000\n.res 16", {}, kZeroPage);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502: nothing was emitted");
}

// The higher address is emitted first. The three code bytes fill $0800 to $0802, the 13 untouched
// bytes up to $080F read as zero, and $77 lands at $0810: 17 bytes plus the 2-byte load address
// make 19.
TEST(AsmOutput, BytesRunFromTheLowestToTheHighestEmittedAddress) {
  auto r = assemble(".org $0810\n.byte $77\n.org $0800\nlda #1\nrts", {}, kZeroPage);
  ASSERT_TRUE(r) << r.error();
  Bytes want = {0x00, 0x08, 0xA9, 0x01, 0x60};
  want.insert(want.end(), 13, 0);
  want.push_back(0x77);
  EXPECT_EQ(r->bytes, want);
  EXPECT_EQ(r->bytes.size(), 19u);
  EXPECT_EQ(r->start, 0x0800);
  EXPECT_FALSE(r->zero_page_range);
}

// `a` sorts before `b` at their shared address, `_tmp` is left out for its underscore, and `init`
// is listed at its bound $0700 rather than at $0600 where the source puts it.
TEST(AsmOutput, SymbolsSortByAddressThenName) {
  const std::vector<SymbolBinding> bound = {{"init", 0x0700}};
  auto r = assemble(".org $0900\nzz:\n.org $0800\nb:\na:\n_tmp:\nnop\nc:\nrts\n.org $0600\ninit:",
                    bound, kZeroPage);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->symbols, (Symbols{{"init", 0x0700}, {"a", 0x0800}, {"b", 0x0800},
                                 {"c", 0x0801}, {"zz", 0x0900}}));
}

// Both bound labels fall at $0803, and the message names the alphabetically first, not the first
// in the source.
TEST(AsmOutput, ABoundLabelInsideTheEmittedCodeIsRefused) {
  const std::vector<SymbolBinding> bound = {{"init", 0x2000}, {"play", 0x2003}};
  const std::string src = ".org $0800\nlda #0\nrts\nplay:\ninit:\nrts\n.org $0abc\nnop";
  auto r = assemble(src, bound, kZeroPage);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "asm6502: `init` is bound by the caller but the file defines it at $0803, inside the "
            "emitted image $0800..$0abc");
  // Defined in the reserved space below the code, the binding simply replaces it.
  auto ok = assemble(".org $0700\ninit:\n.res 256\nrts", bound, kZeroPage);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->symbols, (Symbols{{"init", 0x2000}}));
}

// `(ZP),y` uses $FC and `ZP+1` uses $FD. The immediate and the absolute operand do not widen the
// range.
TEST(AsmOutput, ZeroPageRangeSpansTheOperandsUsed) {
  const std::vector<SymbolBinding> zp = {{"ZP", 0xFC}};
  auto r = assemble(".org $0800\nlda (ZP),y\nsta ZP+1\nlda #ZP\nsta $0100", zp, kZeroPage);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->zero_page_range);
  EXPECT_EQ(*r->zero_page_range, (ZeroPageRange{0xFC, 0xFD}));
}

TEST(AsmOutput, CollectedAssertionsComeBackInSourceOrder) {
  const std::string src =
      ".org $0800\n.assert 0 \"first; page\"\nnop\n.assert 1 \"holds\"\n.assert 0 \"second\"";
  // The old entry must be gone afterwards, which shows that the list is replaced and not appended
  // to.
  std::vector<std::string> failed = {"stale"};
  auto r = assemble(src, {}, kZeroPage, &failed);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(failed, (std::vector<std::string>{"first; page", "second"}));
  auto strict = assemble(src, {}, kZeroPage);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error(),
            "asm6502 line 2: assertion failed: first; page -- `.assert 0 \"first; page\"`");
}

TEST(AsmOutput, TheStepByStepDriverMatchesTheWholeOne) {
  const std::string src = ".org $0800\nstart:\nlda (ZP),y\nbne start\nrts";
  const std::vector<SymbolBinding> zp = {{"ZP", 0xFB}};
  auto a = Asm::create(zp);
  ASSERT_TRUE(a);
  a->add_zero_page("ZP");
  ASSERT_TRUE(a->pass(src, 0));
  ASSERT_TRUE(a->pass(src, 1));
  // Empty because collect_assertions was not called. It has to come before finish, which consumes
  // the state.
  EXPECT_FALSE(a->take_assertions());
  auto step = std::move(*a).finish();
  auto whole = assemble(src, zp, kZeroPage);
  ASSERT_TRUE(step);
  ASSERT_TRUE(whole);
  EXPECT_EQ(step->bytes, whole->bytes);
  // The branch at $0802 counts from the next instruction at $0804, so reaching $0800 takes -4, or
  // $FC.
  EXPECT_EQ(step->bytes, (Bytes{0x00, 0x08, 0xB1, 0xFB, 0xD0, 0xFC, 0x60}));
  EXPECT_EQ(step->symbols, whole->symbols);
}

}  // namespace
}  // namespace asm6502
