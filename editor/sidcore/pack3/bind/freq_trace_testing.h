// Test support for the frequency table's trim: a run of an image's player one instruction at a
// time that keeps every frame's SID writes and every entry of the note frequency table that an
// absolute or absolute-indexed instruction touched, read off the effective address before the
// instruction runs.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/m6502/opcodes.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/bind/player_bind.h"

namespace pack3::testing {

// One frame's SID writes as (register, value), cycles dropped.
using FrameWrites = std::vector<std::pair<uint8_t, uint8_t>>;

struct FreqTrace {
  std::vector<FrameWrites> frames;
  std::bitset<256> read;  // index from the table's symbol: freq_lo + i or freq_hi + i
  std::string error;
};

// The index an instruction at pc touches in the table at `table` (its symbol: the address of
// entry 0), or -1: the absolute forms with their X or Y, jumps and calls left out.
inline int table_index(const cpu6502::CpuMemory& mem, const cpu6502::Cpu6502& cpu, uint16_t table) {
  const uint8_t op = mem.ram[cpu.pc];
  const cpu6502::OpcodeInfo& info = cpu6502::kOpcodes[op];
  using cpu6502::Mode;
  if (info.mnemonic == "jmp" || info.mnemonic == "jsr") return -1;
  uint32_t address = mem.ram[static_cast<uint16_t>(cpu.pc + 1)] |
                     uint32_t{mem.ram[static_cast<uint16_t>(cpu.pc + 2)]} << 8;
  if (info.mode == Mode::absolute_x) address += cpu.x;
  else if (info.mode == Mode::absolute_y) address += cpu.y;
  else if (info.mode != Mode::absolute) return -1;
  address &= 0xFFFF;
  if (address < table || address >= uint32_t{table} + 128) return -1;
  return static_cast<int>(address - table);
}

// The value the image's player was assembled with for the bound name `name` (the assembly's
// symbol list holds labels only), or 0.
inline uint16_t table_symbol(const PlayerImage& image, std::string_view name) {
  auto defs = law_defs(image.packed, image.player_addr, std::nullopt);
  if (defs)
    for (const asm6502::SymbolBinding& d : *defs)
      if (d.name == name) return static_cast<uint16_t>(d.value);
  return 0;
}

// Runs init, then `frames` frames of the image's play calls, on a copy of its memory. The reads
// are counted against the image's `freq_lo`/`freq_hi`, which only an untrimmed image's tables
// fill alone: in a trimmed one other tables lie in those ranges.
inline FreqTrace trace_freq_reads(const PlayerImage& image, int frames) {
  FreqTrace out;
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(image.memory.begin(), image.memory.end(), mem->ram.begin());
  const uint16_t lo = table_symbol(image, "freq_lo");
  const uint16_t hi = table_symbol(image, "freq_hi");
  const uint8_t calls = calls_per_frame(image.packed);
  cpu6502::Cpu6502 cpu;
  auto call = [&](uint16_t addr) -> bool {
    mem->ram[0x01FE] = 0xFE;  // the return trap: rts lands on $FFFF
    mem->ram[0x01FF] = 0xFF;
    cpu.sp = 0xFD;
    cpu.pc = addr;
    for (long n = 0; cpu.pc != 0xFFFF; ++n) {
      if (n > 1'000'000) {
        out.error = "a call did not return";
        return false;
      }
      // a read 8 bits past the lo table (the vibrato's freq_lo+1,y) lands in the hi table
      // when the two lie together: the lo table's own index wins
      if (int i = table_index(*mem, cpu, lo); i >= 0) out.read.set(static_cast<size_t>(i));
      else if (int j = table_index(*mem, cpu, hi); j >= 0) out.read.set(static_cast<size_t>(j));
      auto c = cpu.step(*mem);
      if (!c) {
        out.error = c.error();
        return false;
      }
    }
    return true;
  };
  if (!call(image.symbols.get("init").value_or(0))) return out;
  mem->log.clear();
  for (int f = 0; f < frames; ++f) {
    for (uint8_t c = 0; c < calls; ++c)
      if (!call(image.symbols.get("play").value_or(0))) return out;
    FrameWrites w;
    for (const cpu6502::RegWrite& x : mem->log) w.emplace_back(x.reg, x.value);
    mem->log.clear();
    out.frames.push_back(std::move(w));
  }
  return out;
}

// The lowest and highest index a trace read as (first, count); (0, 0) for none.
inline std::pair<uint32_t, uint32_t> traced_span(const std::bitset<256>& read) {
  uint32_t low = 256, high = 0;
  for (uint32_t i = 0; i < 256; ++i)
    if (read[i]) low = std::min(low, i), high = i;
  if (low == 256) return {0, 0};
  return {low, high - low + 1};
}

}  // namespace pack3::testing
