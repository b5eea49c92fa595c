// Test and benchmark support: assemble the embedded player for a packed song, poke its blob into
// a fresh 64 KB memory and run init and play on the CPU, one SID write log per call.
#pragma once

#include "player/player_source.h"
#include "sidcore/m6502/asm6502.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/bind/player_bind.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace player::testing {

struct Machine {
  std::unique_ptr<cpu6502::CpuMemory> mem = std::make_unique<cpu6502::CpuMemory>();
  cpu6502::Cpu6502 cpu;
  std::map<std::string, uint16_t> symbols;
  size_t code_size = 0;  // init .. code_end

  uint16_t at(const std::string& name) const { return symbols.at(name); }
  uint8_t peek(const std::string& name, int offset = 0) const {
    return mem->ram[static_cast<uint16_t>(at(name) + offset)];
  }
  // One routine call; the SID writes it made (the error text on an emulation failure).
  morvane::Result<std::vector<cpu6502::RegWrite>> call(uint16_t addr) {
    mem->log.clear();
    if (auto ok = cpu.run_call(*mem, addr); !ok) return morvane::fail(ok.error());
    return mem->log;
  }
  morvane::Result<std::vector<cpu6502::RegWrite>> init() { return call(at("init")); }
  morvane::Result<std::vector<cpu6502::RegWrite>> play() { return call(at("play")); }
};

// Assembles the player for `p` at $0800 with `extra` bindings added (one of a name the packer
// binds takes its place), and loads code and blob.
inline morvane::Result<Machine> build(const pack3::Packed& p,
                                      const std::vector<asm6502::SymbolBinding>& extra = {},
                                      std::vector<std::string>* assertions = nullptr) {
  auto defs = pack3::law_defs(p, 0x0800, std::nullopt);
  if (!defs) return morvane::fail(defs.error());
  for (const asm6502::SymbolBinding& e : extra) {
    auto own = std::find_if(defs->begin(), defs->end(), [&](const auto& d) { return d.name == e.name; });
    if (own != defs->end()) *own = e;
    else defs->push_back(e);
  }
  auto out = asm6502::assemble(player3_source(), *defs, pack3::player_zero_page(), assertions);
  if (!out) return morvane::fail(out.error());
  Machine m;
  for (auto& [name, addr] : out->symbols) m.symbols[name] = addr;
  uint16_t load = static_cast<uint16_t>(out->bytes[0] | out->bytes[1] << 8);
  m.mem->load(load, std::span<const uint8_t>(out->bytes).subspan(2));
  m.code_size = static_cast<size_t>(m.at("code_end") - m.at("init"));
  std::map<uint8_t, uint16_t> handlers;
  for (uint8_t id : p.handler_ids)
    if (const pack3::Handler* h = pack3::handler_of(id); h && m.symbols.count(h->routine))
      handlers[id] = m.symbols[h->routine];
  auto tables = pack3::blob_layout(p, &handlers);
  if (!tables) return morvane::fail(tables.error());
  for (const pack3::BlobTable& t : *tables)
    m.mem->load(static_cast<uint16_t>(p.blob_addr + t.offset), t.bytes);
  return m;
}

// A frequency table whose entry n is $1000 + n * $101, so each write names its note.
inline void plain_freqs(pack3::Packed& p) {
  p.freq_lo.assign(128, 0);
  p.freq_hi.assign(128, 0);
  for (int n = 0; n < 128; ++n) {
    p.freq_lo[static_cast<size_t>(n)] = static_cast<uint8_t>(n);
    p.freq_hi[static_cast<size_t>(n)] = static_cast<uint8_t>(0x10 + n);
  }
}

// A song with every axis off: voice 0 plays `seq0` from instrument 0, the other voices rest.
// Instrument 0: AD $09, SR $4f, wave program "pulse with gate, the note's pitch" then stop.
inline pack3::Packed simple_song(pack3::Bytes seq0, uint8_t tempo_byte = 5) {
  pack3::Packed p;
  plain_freqs(p);
  p.swing_tabs = {tempo_byte, 0, 0, 0};
  p.swing0 = 0;
  p.swing0_len = 1;
  p.wtab_l = {0x51, 0xFF};
  p.wtab_r = {0x80, 0x00};
  auto& c = p.instrument_columns;
  c.ins_ad = {0x09};
  c.ins_sr = {0x4F};
  c.ins_gt = {0};
  c.ins_fx = {0};
  c.ins_vparam = {0};
  c.ins_vdelay = {0};
  c.ins_fw = {0x41};
  c.ins_pulse = {0};
  c.ins_filt = {0};
  c.ins_wave = {1};
  p.sequences = {std::move(seq0), {0x8F, 0x7E, 0x00}};
  p.orderlists = {pack3::Bytes{0x00, 0xFF, 0x00}, pack3::Bytes{0x01, 0xFF, 0x00},
                  pack3::Bytes{0x01, 0xFF, 0x00}};
  p.g_v = {2, 2, 2};
  p.song_vol = 0x0F;
  return p;
}

// As build, for a test whose song must assemble: a failure throws with the assembler's text.
inline Machine must_build(const pack3::Packed& p, const std::vector<asm6502::SymbolBinding>& extra = {}) {
  auto m = build(p, extra);
  if (!m) throw std::runtime_error(m.error());
  return std::move(*m);
}

// As must_build, with the least command pad that keeps the effect entries in one page, as the
// export's layout finds it (a hand-built song's code may end anywhere in its page).
inline Machine must_build_padded(pack3::Packed p, const std::vector<asm6502::SymbolBinding>& extra = {}) {
  for (uint16_t pad = 0;; ++pad) {
    p.cmd_pad = pad;
    auto m = build(p, extra);
    const bool page = !m && (m.error().find("effect entries cross a page") != std::string::npos ||
                             m.error().find("the vibrato's entries cross a page") != std::string::npos ||
                             m.error().find("fx_none's page") != std::string::npos);
    if (!page || pad == 255) {
      if (!m) throw std::runtime_error(m.error());
      return std::move(*m);
    }
  }
}

// A glide from note `from` to `to` by the step $hi:lo a frame: `from` on a tick, then `to`
// under command row 1 ($b2 $01) for 4 ticks at tempo 3, then a rest looping on.
inline pack3::Packed glide_song(uint8_t from, uint8_t to, uint8_t step_hi, uint8_t step_lo) {
  pack3::Packed g = simple_song({0x80, 0xA0, from, 0x83, 0xB2, 0x01, to, 0x8F, 0x7E, 0x00}, 3);
  g.axes.GLIDE = 1;
  g.spd_l = {step_hi};
  g.spd_r = {step_lo};
  g.sequences.push_back({0x8F, 0x7E, 0x00});
  g.orderlists[0] = {0x00, 0x02, 0xFF, 0x01};
  return g;
}

// Gives `p` every optional table and column (one row each), so that any set of axes finds the
// tables its code reads.
inline void all_tables(pack3::Packed& p) {
  auto& c = p.instrument_columns;
  size_t n = c.ins_ad.size();
  for (std::optional<pack3::Bytes>* col : {&c.ins_vdepth, &c.ins_glide, &c.ins_fpg, &c.ins_arp,
                                           &c.ins_arpspd, &c.ins_rc, &c.ins_rprof})
    if (!*col) *col = pack3::Bytes(n, 0);
  if (p.bend_points.empty()) p.bend_points = {{0x0100, 0x0001, 0x2000}};
  if (p.bend_lines.empty()) p.bend_lines = {{0x000100, 0x0010, 4}};
  if (p.ms_rows.empty()) p.ms_rows = {{1, 1, 1, 1, 1}};
  if (p.ms_sched.empty()) p.ms_sched = {7};
  if (p.ms_cls.empty()) p.ms_cls = {1};
  if (p.spd_l.empty()) p.spd_l = {0x00}, p.spd_r = {0x20};
  if (p.atab.empty()) p.atab = {0x00, 0x7F, 0x01};
  if (p.vtab.empty()) p.vtab = {0xFF};
  if (p.start_rows.empty() && !p.command_rows.empty()) p.start_rows = {0, 1};
}

// Two instruments with hard restart, vibrato, a pulse program and a filter program (instrument
// 0 through the filter): the benchmarks' hand-built songs play them.
inline void two_instruments(pack3::Packed& p) {
  p.axes.HR = 1;
  p.axes.FX_VIB = 1;
  p.axes.FILTER = 1;
  p.hr_ad = 0x0F;
  p.wtab_l = {0x91, 0x51, 0x41, 0xFF};
  p.wtab_r = {0x80, 0x8C, 0x80, 0x03};
  auto& c = p.instrument_columns;
  c.ins_ad = {0x09, 0x22};
  c.ins_sr = {0x4F, 0xA8};
  c.ins_gt = {0, 0};
  c.ins_fx = {1, 0};
  c.ins_vparam = {3, 0};
  c.ins_vdelay = {8, 0};
  c.ins_fw = {0x41, 0x41};
  c.ins_pulse = {1, 1};
  c.ins_filt = {1, 0};
  c.ins_wave = {1, 2};
  c.ins_vdepth = pack3::Bytes{0x20, 0};
  p.ptab = {0x84, 0x00, 0x40, 0x20, 0x00, 0x40, 0xE0, 0xFF, 0x7F, 0x03};
  p.ftab = {0x88, 0xF1, 0x00, 0x30, 0x20, 0x00, 0x04, 0x7F, 0x04};
}

}  // namespace player::testing
