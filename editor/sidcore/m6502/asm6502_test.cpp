#include "sidcore/m6502/asm6502.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace asm6502 {
namespace {

const std::vector<SymbolBinding> kBindings = {{"ZP", 0xFC}, {"BLOB_ADDR", 0x1000}};
const std::vector<std::string> kZeroPage = {"ZP"};

morvane::Result<AsmOutput> run(const std::string& text,
                               const std::vector<SymbolBinding>& bindings = kBindings) {
  return assemble(text, bindings, kZeroPage);
}

// The emitted bytes without the two-byte load address, for code placed at $0800.
std::vector<uint8_t> code(const std::string& body) {
  auto r = run(".org $0800\n" + body);
  EXPECT_TRUE(r) << body << ": " << r.error();
  if (!r) return {};
  EXPECT_EQ(r->start, 0x0800);
  return {r->bytes.begin() + 2, r->bytes.end()};
}

using Bytes = std::vector<uint8_t>;

TEST(Asm, EncodesEveryReadableForm) {
  struct Case {
    std::string body;
    Bytes bytes;
  };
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
  for (const Case& c : cases) EXPECT_EQ(code(c.body), c.bytes) << c.body;
}

TEST(Asm, BindingsOverrideEquDefaultsWithoutEvaluatingThem) {
  const std::vector<SymbolBinding> bound = {{"CMDS", 1}};
  auto r = assemble(".equ CMDS 1/0\n.org $0800\nlda #CMDS", bound, kZeroPage);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->bytes, (Bytes{0x00, 0x08, 0xA9, 0x01}));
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
  EXPECT_EQ(code(nested), (Bytes{3}));
  EXPECT_EQ(code(".if 1\n.byte 1\n.else\n.byte 2\n.endif"), (Bytes{1}));
  EXPECT_EQ(code(".if 0\n.bogus\nlda (nothing)\n.endif\nnop"), (Bytes{0xEA}));
}

TEST(Asm, LineErrors) {
  struct Case {
    std::string body;  // placed after ".org $0800" on line 1
    std::string error;
  };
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
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error(), c.error) << c.body;
  }
}

TEST(Asm, CrLfLinesNumberLikeLf) {
  auto lf = run(".org $0800\n\nnop\n; x\nbogus\n");
  auto crlf = run(".org $0800\r\n\r\nnop\r\n; x\r\nbogus\r\n");
  ASSERT_FALSE(lf);
  ASSERT_FALSE(crlf);
  EXPECT_EQ(lf.error(), "asm6502 line 5: unsupported instruction `bogus` implied -- `bogus`");
  EXPECT_EQ(crlf.error(), lf.error());
}

TEST(Asm, CreationAndZeroPageClassRefusals) {
  const std::vector<SymbolBinding> twice = {{"CMDS", 1}, {"X", 2}, {"CMDS", 3}};
  auto r = assemble("nop", twice, kZeroPage);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502: `CMDS` bound twice");
  const std::vector<std::string> bad_class = {"ZP", "1x"};
  r = assemble("nop", kBindings, bad_class);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502: zero-page class: `1x` is not a symbol name");
  EXPECT_TRUE(check_name("fetch.nocmd"));
  EXPECT_TRUE(check_name("_a0"));
  EXPECT_EQ(check_name("").error(), "`` is not a symbol name");
  EXPECT_EQ(check_name(".x").error(), "`.x` is not a symbol name");
  EXPECT_EQ(check_name("a-b").error(), "`a-b` is not a symbol name");
}

TEST(Asm, BoundLabelsKeepTheCallersValue) {
  const std::vector<SymbolBinding> far = {{"init", 0x12345}};
  auto r = assemble(".org $0800\ninit:\nrts", far, kZeroPage);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "asm6502 line 2: `init` is bound to 0x12345, outside 16-bit memory -- `init:`");
  const std::vector<SymbolBinding> bound = {{"init", 0x2000}};
  r = assemble(".org $0700\ninit:\ninit:", bound, kZeroPage);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502 line 3: `init` is already defined -- `init:`");
  r = assemble(".org $0700\ninit:\n.res 256\njsr init\n.equ init 5", bound, kZeroPage);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->bytes, (Bytes{0x00, 0x08, 0x20, 0x00, 0x20}));
}

TEST(Asm, PassOneChecksThatLabelsStayPut) {
  auto a = Asm::create({});
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->pass(".org $0800\nx:\nnop", 0));
  auto r = a->pass(".org $0800\nnop\nx:", 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "asm6502 line 3: label `x` moved 0x800 -> 0x801 between passes -- `x:`");
}

TEST(Asm, InstructionSizesComeFromTheTextAlone) {
  // `lda far` is sized before `far` is known; a forward zero-page name is sized by its class.
  const std::string body = "lda far\nlda ZP\nlda (ZP),y\nlda far,x\nbne far\nfar:\nrts";
  EXPECT_EQ(code(body), (Bytes{0xAD, 0x0C, 0x08, 0xA5, 0xFC, 0xB1, 0xFC, 0xBD, 0x0C, 0x08, 0xD0,
                               0x00, 0x60}));
}

}  // namespace
}  // namespace asm6502
