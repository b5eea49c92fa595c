/*
 * Checks the assembler from outside, comparing exact bytes and exact error texts. Most cases hand
 * a short source to `assemble`, through `run` or through `code`, which fixes the origin at $0800
 * and strips the load address. The rest call `Asm::create`, `pass` and `finish` themselves,
 * because they change the text, or the zero-page class, between pass 0 and pass 1. Bindings and
 * zero-page names are shared constants, so a new value there shifts expected bytes and messages in
 * many tests.
 */
#include "sidcore/m6502/asm6502.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace asm6502 {
namespace {

// The values sit at useful edges. ZP at 0xFC lets `ZP+1` stay in zero page while `ZP+4` is 0x100,
// the first address outside it, and `ZP-$fd` is -1. BLOB_ADDR has a zero low byte and 0x10 as its
// high byte, so taking the wrong half shows at once.
const std::vector<SymbolBinding> kBindings = {{"ZP", 0xFC}, {"BLOB_ADDR", 0x1000}};
// The zero-page form follows from being listed here, not from a small value: `lda ZP` takes two
// bytes, while `sta $00fd` is read as absolute and refused.
const std::vector<std::string> kZeroPage = {"ZP"};

// The zero-page class stays the same whatever bindings are passed. No origin is added, so line
// numbers in errors count from the first line of `text`.
morvane::Result<AsmOutput> run(const std::string& text,
                               const std::vector<SymbolBinding>& bindings = kBindings) {
  return assemble(text, bindings, kZeroPage);
}

// The emitted bytes without the two-byte load address, for code placed at $0800.
std::vector<uint8_t> code(const std::string& body) {
  auto r = run(".org $0800\n" + body);
  // EXPECT rather than ASSERT, since gtest's fatal macros need a function returning void. The
  // streamed `r.error()` is evaluated only when the check fails.
  EXPECT_TRUE(r) << body << ": " << r.error();
  // Leaves before the result is dereferenced. The caller then compares against an empty vector,
  // which fails too for any body expected to emit something.
  if (!r) return {};
  EXPECT_EQ(r->start, 0x0800);
  // The output opens with the load address, low byte first: 0x00, 0x08 for $0800.
  return {r->bytes.begin() + 2, r->bytes.end()};
}

using Bytes = std::vector<uint8_t>;

// Each body is one form or one rule of reading, so a failure points at a single encoding.
TEST(Asm, EncodesEveryReadableForm) {
  struct Case {
    std::string body;
    Bytes bytes;
  };
  // Branch offsets count from the byte after the two-byte branch. From $0800, `bne $0881` gives
  // 0x0881 - 0x0802 = 0x7F and `bne $0782` gives -0x80, the two ends of the signed range; `bne x`
  // on itself gives -2, or 0xFE. In the forward jump, `jmp` fills $0800 to $0802 and `nop` $0803,
  // so `end` is $0804. Immediates and `.byte` values keep their low 8 bits: 300 is 0x12C and emits
  // 0x2C.
  const Case cases[] = {
      {"rts", {0x60}},
      {"asl\nlsr\nror", {0x0A, 0x4A, 0x6A}},
      {"lda #$1234", {0xA9, 0x34}},
      {"lda #-1", {0xA9, 0xFF}},
      {"lda #(BLOB_ADDR)&255", {0xA9, 0x00}},
      {"ldx #BLOB_ADDR >> 8", {0xA2, 0x10}},
      {"jmp $1234", {0x4C, 0x34, 0x12}},
      {"jsr BLOB_ADDR+3", {0x20, 0x03, 0x10}},
      {"sta $0100,y", {0x99, 0x00, 0x01}},
      {"lda BLOB_ADDR-1, x", {0xBD, 0xFF, 0x0F}},
      {"sta ZP+1", {0x85, 0xFD}},
      {"lda ZP", {0xA5, 0xFC}},
      {"lda (ZP),y", {0xB1, 0xFC}},
      {"lda ( ZP ), y", {0xB1, 0xFC}},
      {"lda (ZP+1),y", {0xB1, 0xFD}},
      {"sta $12345", {0x8D, 0x45, 0x23}},  // values above $FFFF use their low 16 bits
      {"sta -2", {0x8D, 0xFE, 0xFF}},
      {"bne $0881", {0xD0, 0x7F}},
      {"bne $0782", {0xD0, 0x80}},
      {"x:\nbne x", {0xD0, 0xFE}},
      {"jmp end\nnop\nend:\nrts", {0x4C, 0x04, 0x08, 0xEA, 0x60}},
      {"_a0:\njmp _a0", {0x4C, 0x00, 0x08}},
      {"fetch.nocmd:\njmp fetch.nocmd", {0x4C, 0x00, 0x08}},
      {".byte 300", {0x2C}},
      {".byte 1, 2 ,3", {1, 2, 3}},
      {".byte -1", {0xFF}},
      {"lda #1 ; load one", {0xA9, 0x01}},
      {"\xC2\xA0lda\xE2\x80\x83#1\xE3\x80\x80", {0xA9, 0x01}},  // Unicode white space
      {".assert 1 \"a;b\"\nnop", {0xEA}},
      {".equ N 3\n.byte N*2", {6}},
      {".byte 1\n.res 2\n.byte 9", {1, 0, 0, 9}},
  };
  // A mismatch does not stop the loop, and the streamed body tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(code(c.body), c.bytes) << c.body;
}

// An `.equ` is only a default: a caller's binding of the same name wins, and the line is not an
// error.
TEST(Asm, BindingsOverrideEquDefaultsWithoutEvaluatingThem) {
  const std::vector<SymbolBinding> bound = {{"CMDS", 1}};
  // `1/0` has no value, so this assembles only if the bound name's expression is left alone.
  auto r = assemble(".equ CMDS 1/0\n.org $0800\nlda #CMDS", bound, kZeroPage);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->bytes, (Bytes{0x00, 0x08, 0xA9, 0x01}));
  // With no binding for CMDS the `.equ` value is used, here 0.
  EXPECT_EQ(code(".equ CMDS 0\nlda #CMDS"), (Bytes{0xA9, 0x00}));
}

TEST(Asm, ConditionalAssemblyNests) {
  const std::string nested =
      ".if 0\n"
      "  .if 1\n"
      "    .byte 1\n"
      "  .else\n"
      "    .byte 2\n"  // never active: its outer `.if` is off
      "  .endif\n"
      "  .byte 7\n"
      ".else trailing words are ignored\n"
      "  .if 0\n"
      "    .byte 4\n"
      "  .else\n"
      "    .byte 3\n"
      "  .endif\n"
      ".endif\n";
  // The outer `.if 0` keeps 1, 2 and 7 out, and the inner `.else` must not switch itself on inside
  // it. The outer `.else` then opens a block where `.if 0` drops 4 and its `.else` emits 3.
  EXPECT_EQ(code(nested), (Bytes{3}));
  EXPECT_EQ(code(".if 1\n.byte 1\n.else\n.byte 2\n.endif"), (Bytes{1}));
  // conditions that read a label, directly or through an `.equ`, and ones that read none, side
  // by side (the second pass takes a label-free condition's first reading)
  EXPECT_EQ(code("here:\n.equ AT here + 1\n.equ K 2\n.if here - here\n.byte 1\n.else\n.byte 2\n.endif\n"
                 ".if (AT - here) & K\n.byte 3\n.else\n.if K - 1\n.byte 4\n.endif\n.endif\n.if K == 2\n.byte 5\n.endif"),
            (Bytes{2, 4, 5}));
  // An unknown directive and an unsupported operand pass unnoticed in an off block; on active
  // lines both are errors.
  EXPECT_EQ(code(".if 0\n.bogus\nlda (nothing)\n.endif\nnop"), (Bytes{0xEA}));
  // an `.else` that turns a block off steps over nested blocks to its own `.endif`, and the
  // lines after it assemble again
  EXPECT_EQ(code(".if 1\n.byte 1\n.else\n.if 1\n.byte 2\n.else\n.byte 3\n.endif\n.byte 4\n"
                 ".endif\n.byte 5\n.if 0\n.if 1\n.endif\n.else\n.byte 6\n.endif"),
            (Bytes{1, 5, 6}));
  // inside an off block the condition lines count however they are indented (tab, vertical
  // tab, CRLF), and the other lines are not read at all
  EXPECT_EQ(code(".if 0\n\t.if 1\r\n\v.byte 1\n\f.else\n  not an instruction\n.endif\r\n"
                 "label_in_off:\n  lda (bad),x ; ; \n\t.endif\n.byte 2\n.if 0\n.endif"),
            (Bytes{2}));
  // an off block running to the end of the text is still an `.if` without its `.endif`
  EXPECT_FALSE(run(".org $0800\n.if 0\nnop"));
  // the lines stepped over still count: an error after them names its own line
  auto late = run(".org $0800\n.if 0\nnop\n\n  ; a comment\nlda #1\n.endif\nbogus 1");
  // `late.error()` below needs a failed result, so this check has to be fatal.
  ASSERT_FALSE(late);
  // The count takes in the blank line and the comment: `.org` 1, `.if` 2, `nop` 3, blank 4,
  // comment 5, `lda` 6, `.endif` 7, `bogus` 8.
  EXPECT_EQ(late.error(), "asm6502 line 8: unsupported instruction `bogus` absolute -- `bogus 1`");
}

// Pins the full message: the line number, the reason, then the statement with its comment and
// surrounding space removed. Changing any wording in the assembler means changing it here.
TEST(Asm, LineErrors) {
  struct Case {
    std::string body;  // placed after ".org $0800" on line 1
    std::string error;
  };
  // Several cases stand one step past a limit. `bne $0882` is 0x0882 - 0x0802 = 128 bytes away and
  // `bne $0781` is -129. After `.org $ffff`, `.res 1` may leave the cursor at 0x10000, but a label
  // or a byte there is refused, and `.res 2` fails at 0x10001. Negative addresses are printed as
  // 64-bit two's complement, so -1 reads 0xffffffffffffffff.
  const Case cases[] = {
      {"sta $00fd",
       "asm6502 line 2: `sta` absolute operand 0xfd is below $0100, where the home build's "
       "assembler would encode it in zero page -- `sta $00fd`"},
      {"lda 0,x",
       "asm6502 line 2: `lda` absolute,x operand 0x0 is below $0100, where the home build's "
       "assembler would encode it in zero page -- `lda 0,x`"},
      {"lda (v_seqlo),y",
       "asm6502 line 2: indirect addressing is not supported: `(v_seqlo),y` -- the only indirect "
       "form is `(zp),y` on a `.zp`-declared name, and `v_seqlo` is not one -- `lda (v_seqlo),y`"},
      {"lda (v_ZP),y",
       "asm6502 line 2: indirect addressing is not supported: `(v_ZP),y` -- the only indirect "
       "form is `(zp),y` on a `.zp`-declared name, and `v_ZP` is not one -- `lda (v_ZP),y`"},
      {"jmp (vec)", "asm6502 line 2: indirect addressing is not supported: `(vec)` -- `jmp (vec)`"},
      {"lda (ZP),Y",
       "asm6502 line 2: indirect addressing is not supported: `(ZP),Y` -- `lda (ZP),Y`"},
      {"lda v,z", "asm6502 line 2: cannot read operand `v,z` -- `lda v,z`"},
      {"lda v,x,y", "asm6502 line 2: cannot read operand `v,x,y` -- `lda v,x,y`"},
      {"LDA #1", "asm6502 line 2: unsupported instruction `LDA` immediate -- `LDA #1`"},
      {"eor $1234", "asm6502 line 2: unsupported instruction `eor` absolute -- `eor $1234`"},
      {"rts 1", "asm6502 line 2: unsupported instruction `rts` absolute -- `rts 1`"},
      {"bne", "asm6502 line 2: unsupported instruction `bne` implied -- `bne`"},
      {"bne ZP", "asm6502 line 2: unsupported instruction `bne` zero page -- `bne ZP`"},
      {"stx ZP", "asm6502 line 2: unsupported instruction `stx` zero page -- `stx ZP`"},
      {"ldaa #1", "asm6502 line 2: unsupported instruction `ldaa` immediate -- `ldaa #1`"},
      {"bne $0882",
       "asm6502 line 2: branch to 0x0882 from 0x0800 is 128 bytes, out of signed-8-bit range -- "
       "`bne $0882`"},
      {"bne $0781",
       "asm6502 line 2: branch to 0x0781 from 0x0800 is -129 bytes, out of signed-8-bit range -- "
       "`bne $0781`"},
      {"lda ZP+4", "asm6502 line 2: `lda` zero page operand 0x100 is not in zero page -- `lda ZP+4`"},
      {"lda (ZP-$fd),y",
       "asm6502 line 2: `lda` (zero page),y operand 0xffffffffffffffff is not in zero page -- "
       "`lda (ZP-$fd),y`"},
      {"lda #", "asm6502 line 2: empty expression -- `lda #`"},
      {"lda #nope", "asm6502 line 2: undefined symbol `nope` -- `lda #nope`"},
      {"x: nop", "asm6502 line 2: one statement per line: nothing may follow a label -- `x: nop`"},
      {"1x:", "asm6502 line 2: `1x` is not a symbol name -- `1x:`"},
      {":", "asm6502 line 2: `` is not a symbol name -- `:`"},
      {"a:\na:", "asm6502 line 3: `a` is already defined -- `a:`"},
      {".equ a 1\na:", "asm6502 line 3: `a` is already defined -- `a:`"},
      {"a:\n.equ a 1", "asm6502 line 3: `a` is already defined -- `.equ a 1`"},
      {".equ b 1\n.equ b 2", "asm6502 line 3: `b` is already defined -- `.equ b 2`"},
      {".equ X", "asm6502 line 2: `.equ` wants a name and an expression -- `.equ X`"},
      {".equ 9x 1", "asm6502 line 2: `9x` is not a symbol name -- `.equ 9x 1`"},
      {".foo 1", "asm6502 line 2: unknown directive `.foo` -- `.foo 1`"},
      {".org $10000", "asm6502 line 2: `.org` to 0x10000, outside 16-bit memory -- `.org $10000`"},
      {".org -1",
       "asm6502 line 2: `.org` to 0xffffffffffffffff, outside 16-bit memory -- `.org -1`"},
      {".res -1", "asm6502 line 2: `.res` of -1 bytes -- `.res -1`"},
      {".org $ffff\n.res 2", "asm6502 line 3: `.res` ran the cursor to 0x10001 -- `.res 2`"},
      {".org $ffff\n.res 1\nx:", "asm6502 line 4: label `x` at 0x10000, outside 16-bit memory -- `x:`"},
      {".org $ffff\nlda #1", "asm6502 line 3: emitting at 0x10000, outside 16-bit memory -- `lda #1`"},
      {"nop\nnop\n.org $0801\nnop", "asm6502 line 5: address $0801 written twice -- `nop`"},
      {".byte 1,,2", "asm6502 line 2: empty `.byte` element -- `.byte 1,,2`"},
      {".byte 1,", "asm6502 line 2: empty `.byte` element -- `.byte 1,`"},
      {".byte", "asm6502 line 2: empty `.byte` element -- `.byte`"},
      {".assert 0 \"a;b\"", "asm6502 line 2: assertion failed: a;b -- `.assert 0 \"a;b\"`"},
      {".assert 0 \"", "asm6502 line 2: unterminated `.assert` message -- `.assert 0 \"`"},
      {".assert 0 \"ab", "asm6502 line 2: unterminated `.assert` message -- `.assert 0 \"ab`"},
      {".assert 1 x", "asm6502 line 2: `.assert` wants a quoted message -- `.assert 1 x`"},
      // an assertion that reads no label wins over the undefined symbol of a line it guards,
      // wherever it stands; one that reads a label waits for the second pass
      {".equ FORM 1\nlda #table\n.assert FORM == 0 \"FORM wants no table\"",
       "asm6502 line 4: assertion failed: FORM wants no table -- `.assert FORM == 0 \"FORM wants no table\"`"},
      {"x:\nlda #table\n.assert x == 0 \"x at 0\"", "asm6502 line 3: undefined symbol `table` -- `lda #table`"},
      {".else", "asm6502 line 2: `.else` without `.if` -- `.else`"},
      {".endif", "asm6502 line 2: `.endif` without `.if` -- `.endif`"},
      {".if 1\n.else\n.else", "asm6502 line 4: second `.else` on one `.if` -- `.else`"},
      {".if later\n.endif\nlater:", "asm6502 line 2: undefined symbol `later` -- `.if later`"},
      {".if 1\n.if 0", "asm6502: 2 `.if` without `.endif`"},
      {"; comment\n\n.if 0\nx\n.endif\r\n\tbogus 1 ; why",
       "asm6502 line 7: unsupported instruction `bogus` absolute -- `bogus 1`"},
  };
  for (const Case& c : cases) {
    auto r = run(".org $0800\n" + c.body);
    // A body that assembles by mistake ends the whole test here, since there would be no error to
    // read; a wrong message only marks its own case.
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error(), c.error) << c.body;
  }
}

// A CR LF pair must count as one line end, and the CR must not reach the quoted statement, or the
// two errors would differ.
TEST(Asm, CrLfLinesNumberLikeLf) {
  auto lf = run(".org $0800\n\nnop\n; x\nbogus\n");
  auto crlf = run(".org $0800\r\n\r\nnop\r\n; x\r\nbogus\r\n");
  ASSERT_FALSE(lf);
  ASSERT_FALSE(crlf);
  EXPECT_EQ(lf.error(), "asm6502 line 5: unsupported instruction `bogus` implied -- `bogus`");
  EXPECT_EQ(crlf.error(), lf.error());
}

// These refusals concern the caller's arguments, not the source, so the messages carry no line
// number.
TEST(Asm, CreationAndZeroPageClassRefusals) {
  // The repeated name has another between its two entries, so comparing neighbours alone would
  // miss it.
  const std::vector<SymbolBinding> twice = {{"CMDS", 1}, {"X", 2}, {"CMDS", 3}};
  auto r = assemble("nop", twice, kZeroPage);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502: `CMDS` bound twice");
  // The valid first entry shows that the check goes on through the list.
  const std::vector<std::string> bad_class = {"ZP", "1x"};
  r = assemble("nop", kBindings, bad_class);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502: zero-page class: `1x` is not a symbol name");
  // A dot may continue a name but not start one, as `.x` shows below; an underscore may do both.
  EXPECT_TRUE(check_name("fetch.nocmd"));
  EXPECT_TRUE(check_name("_a0"));
  // `check_name` gives the bare reason; the `asm6502:` prefix seen above is added by its callers.
  EXPECT_EQ(check_name("").error(), "`` is not a symbol name");
  EXPECT_EQ(check_name(".x").error(), "`.x` is not a symbol name");
  EXPECT_EQ(check_name("a-b").error(), "`a-b` is not a symbol name");
}

// A label whose name is bound does not take the cursor's address: references use the bound value.
TEST(Asm, BoundLabelsKeepTheCallersValue) {
  // Bindings may be wider than 16 bits, as 0x12345 is; it becomes an error only once the source
  // defines the name as a label.
  const std::vector<SymbolBinding> far = {{"init", 0x12345}};
  auto r = assemble(".org $0800\ninit:\nrts", far, kZeroPage);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "asm6502 line 2: `init` is bound to 0x12345, outside 16-bit memory -- `init:`");
  const std::vector<SymbolBinding> bound = {{"init", 0x2000}};
  // The binding excuses one label definition, not two.
  r = assemble(".org $0700\ninit:\ninit:", bound, kZeroPage);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502 line 3: `init` is already defined -- `init:`");
  // `.equ init 5` after the label is accepted because the name is bound, whereas `a:` followed by
  // `.equ a 1` is an error for an unbound name.
  r = assemble(".org $0700\ninit:\n.res 256\njsr init\n.equ init 5", bound, kZeroPage);
  ASSERT_TRUE(r) << r.error();
  // `jsr` goes to the bound 0x2000, not to $0700 where the label stands. `.res 256` moves the
  // cursor from $0700 to $0800 without counting as output, so the load address is $0800.
  EXPECT_EQ(r->bytes, (Bytes{0x00, 0x08, 0x20, 0x00, 0x20}));
}

TEST(Asm, PassOneChecksThatLabelsStayPut) {
  auto a = Asm::create({});
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->pass(".org $0800\nx:\nnop", 0));
  // `x` was at $0800 in pass 0; the one-byte `nop` now comes first and pushes it to $0801.
  auto r = a->pass(".org $0800\nnop\nx:", 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502 line 3: label `x` moved 0x800 -> 0x801 between passes -- `x:`");
}

TEST(Asm, InstructionSizesComeFromTheTextAlone) {
  // `lda far` is sized before `far` is known; a forward zero-page name is sized by its class.
  const std::string body = "lda far\nlda ZP\nlda (ZP),y\nlda far,x\nbne far\nfar:\nrts";
  // Sizes 3, 2, 2, 3 and 2 add up to 12, which puts `far` at $080C. The branch ends right there,
  // so its offset is 0.
  EXPECT_EQ(code(body), (Bytes{0xAD, 0x0C, 0x08, 0xA5, 0xFC, 0xB1, 0xFC, 0xBD, 0x0C, 0x08, 0xD0,
                               0x00, 0x60}));
}

// A source that reaches every kind of line: both `.if` branches, nesting, labels of each kind,
// every operand form, `.byte`, `.res`, `.assert`, comments, CR LF and Unicode white space.
const std::string kEveryLine =
    ".equ FEAT 1\n"
    ".equ ZERO 0\r\n"
    "  .org $0800 ; code\n"
    "start:\n"
    "\tlda #(BLOB_ADDR + 3) & $ff\t; low byte\n"
    "\tldx #FEAT << 2\n"
    "loop:\n"
    "\tlda tab,y\n"
    "\tsta v_val+1,x\n"
    "\tlda (ZP),y\n"
    "\tror ZP+1\n"
    "\tbne loop\n"
    ".if FEAT\n"
    "  .if ZERO\n"
    "\tnop\n"
    "  .else\n"
    "\tclc\n"
    "  .endif\n"
    ".else\n"
    "\tlda (nothing)\n"
    ".endif\n"
    "_local:\n"
    "\tjsr init\n"
    "\tjmp _local\n"
    "\xC2\xA0rts\xE3\x80\x80\n"
    "tab:\n"
    "\t.byte $01, 2 ,FEAT*3, -1\n"
    "\t.assert loop - start == 4 \"loop moved; \"quoted\"\"\n"
    "\t.assert 0 \"kept\"\n"
    ".org $c000\n"
    "init:\n"
    "v_val:\n"
    "\t.res 8\n";

// Pass 1 can replay the lines pass 0 recorded or read a differing text itself; both ways must give
// the same result.
TEST(Asm, PassOneAgreesWhetherOrNotItIsGivenPassZerosText) {
  const std::vector<SymbolBinding> bound = {{"ZP", 0xFC}, {"BLOB_ADDR", 0x1000}, {"init", 0x2000}};
  std::string other = kEveryLine;  // the same lines under another comment: read afresh
  // The replacement has the same length and lies in a comment, so the text differs while the code,
  // line numbers and offsets stay the same.
  other.replace(other.find("; code"), 6, "; CODE");
  // The zero-page name and the collecting of assertions must be set before pass 0, which already
  // sizes operands and judges label-free assertions.
  auto run_passes = [&](const std::string& second) {
    auto a = Asm::create(bound);
    EXPECT_TRUE(a);
    a->add_zero_page("ZP");
    a->collect_assertions();
    EXPECT_TRUE(a->pass(kEveryLine, 0));
    auto ok = a->pass(second, 1);
    EXPECT_TRUE(ok) << ok.error();
    // Taken before `finish`, which is called on the assembler as an rvalue and so may consume it.
    auto failed = a->take_assertions();
    auto out = std::move(*a).finish();
    EXPECT_TRUE(out) << out.error();
    return std::make_pair(std::move(*out), *failed);
  };
  auto [same, same_failed] = run_passes(kEveryLine);
  auto [fresh, fresh_failed] = run_passes(other);
  EXPECT_EQ(same.bytes, fresh.bytes);
  EXPECT_EQ(same.symbols, fresh.symbols);
  EXPECT_EQ(same.zero_page_range, fresh.zero_page_range);
  EXPECT_EQ(same_failed, fresh_failed);
  // The failing line goes through both passes but is reported once. The other assertion holds:
  // `loop` - `start` is 0x0804 - 0x0800 = 4.
  EXPECT_EQ(same_failed, (std::vector<std::string>{"kept"}));
  // `bne loop` ends at $0810, so its offset is 0x0804 - 0x0810 = -12, or 0xF4. The bytes stop at
  // `.byte`'s 0xFF: the `.res 8` at $c000 writes nothing, so the image is not stretched up to it.
  EXPECT_EQ(same.bytes, (Bytes{0x00, 0x08, 0xA9, 0x03, 0xA2, 0x04, 0xB9, 0x18, 0x08, 0x9D, 0x01,
                               0xC0, 0xB1, 0xFC, 0x66, 0xFD, 0xD0, 0xF4, 0x18, 0x20, 0x00, 0x20,
                               0x4C, 0x11, 0x08, 0x60, 0x01, 0x02, 0x03, 0xFF}));
  using Symbols = std::vector<std::pair<std::string, uint16_t>>;
  // `_local`, the `.equ` names and bindings that are not labels in the source are left out. `init`
  // is listed with its bound 0x2000, not the $c000 where it stands.
  EXPECT_EQ(same.symbols, (Symbols{{"start", 0x0800}, {"loop", 0x0804}, {"tab", 0x0818},
                                   {"init", 0x2000}, {"v_val", 0xC000}}));
  // A pass 1 that reads a line differently from pass 0 is caught by the label check (the
  // assertions collected: else "kept" fails pass 0, which reads no label).
  auto a = Asm::create(bound);
  ASSERT_TRUE(a);
  a->add_zero_page("ZP");
  a->collect_assertions();
  ASSERT_TRUE(a->pass(kEveryLine, 0));
  std::string moved = kEveryLine;
  // Dropping the `#` turns a two-byte immediate into a three-byte absolute, moving `loop` from
  // $0804 to $0805. The shift by 9 makes the operand 0x200, clear of the refusal of absolute
  // operands below $0100.
  moved.replace(moved.find("\tldx #FEAT << 2"), 15, "\tldx FEAT << 9");
  auto r = a->pass(moved, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502 line 7: label `loop` moved 0x804 -> 0x805 between passes -- `loop:`");
  // So is a zero-page class that grew between the passes over one text.
  const std::vector<SymbolBinding> v = {{"V", 0x10}};
  auto grown = Asm::create(v);
  ASSERT_TRUE(grown);
  ASSERT_TRUE(grown->pass(".org $0800\nlda V\nx:", 0));
  // The text is unchanged, but V now takes the two-byte zero-page form instead of the three-byte
  // absolute one, so `x` falls from $0803 to $0802. Replayed lines must therefore not hide a
  // change of class.
  grown->add_zero_page("V");
  r = grown->pass(".org $0800\nlda V\nx:", 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502 line 3: label `x` moved 0x803 -> 0x802 between passes -- `x:`");
}

TEST(Asm, EachAssemblyStartsClean) {
  // Leave emitted bytes, labels, a bound label, a zero-page range and open `.if`s behind...
  const std::vector<SymbolBinding> bound = {{"ZP", 0xFC}, {"init", 0x2000}};
  // Fails in the middle of a pass with one `.if` still open: `bne` sits at $0803, and 0x0900 -
  // 0x0805 is 251.
  auto failed =
      assemble(".org $0800\na:\nlda ZP\ninit:\n.if 1\nnop\nbne $0900\n.endif", bound, kZeroPage);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "asm6502 line 7: branch to 0x0900 from 0x0803 is 251 bytes, out of "
                            "signed-8-bit range -- `bne $0900`");
  {
    // The inner scope destroys this assembler before the next assembly starts, with its byte,
    // label and collected assertion never finished.
    auto stopped = Asm::create(bound);  // given up after pass 0
    ASSERT_TRUE(stopped);
    stopped->collect_assertions();
    ASSERT_TRUE(stopped->pass(".org $0700\na:\n.byte 1\n.assert 0 \"x\"", 0));
  }
  // ...then the next assembly sees none of it: `a` is new, $0800 is free, nothing is collected.
  auto r = assemble(".org $0900\na:\nrts\n.org $0800\nnop", {}, kZeroPage);
  ASSERT_TRUE(r) << r.error();
  // The start is the lowest address written, not the first one in the source.
  EXPECT_EQ(r->start, 0x0800);
  // Two bytes of load address, then $0800 to $0900 inclusive, which is 0x101 bytes.
  EXPECT_EQ(r->bytes.size(), 2u + 0x101u);
  EXPECT_EQ(r->bytes[2], 0xEA);
  EXPECT_EQ(r->bytes.back(), 0x60);
  EXPECT_EQ(r->symbols, (std::vector<std::pair<std::string, uint16_t>>{{"a", 0x0900}}));
  EXPECT_FALSE(r->zero_page_range);
  // Without the load address, the `nop` and the final `rts`, 0xFF gap bytes remain. All must be
  // zero; bytes left from the first source, which wrote from $0800 on, would lower the count.
  EXPECT_EQ(std::count(r->bytes.begin() + 3, r->bytes.end() - 1, 0), 0xFF);
  // `init` was bound to 0x2000 above; unbound here, it must take its own address. The zero-page
  // class still lists ZP, which need not be bound.
  auto only = assemble(".org $0800\ninit:\nrts", {}, kZeroPage);
  ASSERT_TRUE(only) << only.error();
  EXPECT_EQ(only->symbols, (std::vector<std::pair<std::string, uint16_t>>{{"init", 0x0800}}));
}

}  // namespace
}  // namespace asm6502
