// Assembler speed: both passes and the output over a generated source of the player's size
// (about 3,700 lines, 55 KB) made only of the forms the assembler reads.
#include "sidcore/m6502/asm6502.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// One routine of the generated player: every instruction form, a feature switch, a table.
void routine(std::string& s, int k) {
  std::string n = std::to_string(k);
  // Routine 0 calls itself and each later one calls the routine before it, so the jsr target is
  // already defined when it is read. The .skip and tab_ labels are forward references.
  std::string prev = std::to_string(k > 0 ? k - 1 : 0);
  std::string f = "FEAT_" + std::to_string(k % 8);
  s += "; routine " + n + ": one voice\n";
  s += "fn_" + n + ":\n";
  // Gives 0, 7 or 14.
  s += "\tldx #" + std::to_string(k % 3 * 7) + "\t  ; voice register offset\n";
  s += "\tldy #7\n";
  s += "fn_" + n + ".loop:\n";
  s += "\tlda tab_" + n + ",y\n";
  s += "\tbeq fn_" + n + ".skip\n";
  s += "\tsta v_val,x\n";
  s += "\tlda (ZP),y\t; seq\n";
  s += "\tclc\n";
  s += "\tadc #(BLOB_ADDR + " + n + ") & $ff\n";
  s += "\tsta $d400,y\n";
  s += "\tlsr ZP\n";
  s += "\tror ZP+1\n";
  s += "\tcmp v_val+1,x\n";
  s += "\tbne fn_" + n + ".skip\n";
  s += "\tjsr fn_" + prev + "\n";
  s += "fn_" + n + ".skip:\n";
  s += "\tinc v_cnt,x\n";
  s += "\tdey\n";
  s += "\tbpl fn_" + n + ".loop\n";
  s += "\t.if " + f + "\n";
  s += "\tlda #" + f + " << 2\n";
  s += "\tsta v_flag\n";
  s += "\t.else\n";
  s += "\tnop\n";
  s += "\t.endif\n";
  s += "\trts\n";
  s += "tab_" + n + ":\n";
  s += "\t.byte $01, $02, $03, $04, $05, $06, $07, " + std::to_string(k % 200 + 1) + "\n";
  // The 14 instructions before .skip take 32 bytes with ZP in the zero page, well under the limit
  // of 128.
  s += "\t.assert fn_" + n + ".skip - fn_" + n + " < 128 \"routine " + n + " too long\"\n";
}

std::string generated_player() {
  std::string s = "; generated player-sized source\n";
  // Even switches are 0 and odd ones 1, so the routines take the .if and .else branches in equal
  // turns.
  for (int i = 0; i < 8; ++i) s += ".equ FEAT_" + std::to_string(i) + " " + std::to_string(i % 2) + "\n";
  s += ".equ BLOB_ADDR $1000\n        .org $0800\n";
  // Each routine adds 31 lines: 119 * 31 = 3689, and the 18 lines around them make 3707.
  for (int k = 0; k < 119; ++k) routine(s, k);
  // The variables are defined after all the code that uses them, so their addresses are forward
  // references too.
  s += "\t.org $c000\nv_val:\n        .res 32\nv_cnt:\n        .res 32\nv_flag:\n        .res 1\n";
  return s;
}

void BM_AsmPlayerSizedSource(benchmark::State& state) {
  const std::string src = generated_player();
  // The source never defines ZP, so this binding must supply it. FEAT_3 gets the same value as its
  // .equ line, 3 % 2 = 1.
  const std::vector<asm6502::SymbolBinding> bindings = {{"ZP", 0xFB}, {"FEAT_3", 1}};
  const std::vector<std::string> zp = {"ZP"};
  size_t lines = 0;
  for (char c : src) lines += c == '\n';
  for (auto _ : state) {
    // Only this call and the check of its result are timed; the source, bindings and line count
    // are made once before the loop.
    auto out = asm6502::assemble(src, bindings, zp);
    if (!out) {
      state.SkipWithError(out.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(out->bytes.data());
  }
  // Counts source bytes, not assembled ones, so the reported rate is text read per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines));
  state.counters["source_bytes"] = benchmark::Counter(static_cast<double>(src.size()));
}
BENCHMARK(BM_AsmPlayerSizedSource)->Unit(benchmark::kMicrosecond);

}  // namespace
