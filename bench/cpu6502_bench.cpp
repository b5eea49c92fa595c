// CPU speed on a player-like frame routine: indexed table reads, (zp),y reads, arithmetic,
// branches and stores into the SID registers, called the way the live engine calls `play`.
#include "sidcore/m6502/asm6502.h"
#include "sidcore/m6502/cpu6502.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The routine is assembled once, loaded into emulated memory and called once per timed iteration.
// X takes the offsets 14, 7 and 0 until the subtraction borrows, and Y runs down the tables from 7
// to 0. Four of the eight wavetab entries are $ff and branch to skip, so each voice makes 4 x 3 +
// 1 SID stores and a call makes 40, counting $d418.
const char* const kPlayer = R"(
        .org $0800
play:
        ldx #14                 ; voice register offsets 14, 7, 0
voice:
        ldy #7
step:
        lda wavetab,y
        cmp #$ff
        beq skip
        eor v_ctrl,x
        and #$fe
        sta $d404,x
        lda freqlo,y
        clc
        adc v_note,x
        sta $d400,x
        lda freqhi,y
        adc #0
        sta $d401,x
        lda (ZP),y
        sta v_val,x
skip:
        dey
        bpl step
        lda v_pw,x
        clc
        adc #16
        sta v_pw,x
        sta $d403,x
        txa
        sec
        sbc #7
        tax
        bcs voice
        lda #$0f
        sta $d418
        rts
wavetab:
        .byte $41, $ff, $40, $ff, $81, $ff, $11, $ff
freqlo:
        .byte $12, $34, $56, $78, $9a, $bc, $de, $f0
freqhi:
        .byte $01, $02, $03, $04, $05, $06, $07, $08
        .org $c000
v_ctrl:
        .res 21
v_note:
        .res 21
v_pw:
        .res 21
v_val:
        .res 21
)";

void BM_CpuPlayerFrame(benchmark::State& state) {
  const std::vector<asm6502::SymbolBinding> bindings = {{"ZP", 0xFB}};
  const std::vector<std::string> zp = {"ZP"};
  auto out = asm6502::assemble(kPlayer, bindings, zp);
  if (!out) {
    state.SkipWithError(out.error().c_str());
    return;
  }
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  // The load address is passed separately, so the first two output bytes are left out; otherwise
  // the code would sit two bytes past the $0800 called below.
  mem->load(out->start, std::span(out->bytes).subspan(2));
  mem->ram[0xFB] = 0x00;  // (ZP) -> $0900
  mem->ram[0xFC] = 0x09;
  // A call makes 55 stores in all, RAM included, so the log need not grow while timed.
  mem->log.reserve(256);
  cpu6502::Cpu6502 cpu;
  uint64_t cycles = 0;
  for (auto _ : state) {
    mem->log.clear();
    // The counter runs on across calls, so a call's cost is a difference.
    uint64_t before = cpu.cycles;
    auto r = cpu.run_call(*mem, 0x0800);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    cycles += cpu.cycles - before;
    benchmark::DoNotOptimize(mem->log.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(cycles));  // items = emulated cycles
  state.counters["cycles/frame"] =
      benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(state.iterations()));
  // The log is cleared before each call, so this counts the last call's entries.
  state.counters["writes/frame"] = benchmark::Counter(static_cast<double>(mem->log.size()));
}
BENCHMARK(BM_CpuPlayerFrame);

}  // namespace
