// Test support: what a run's SID writes play against the song's own notes. Every note (not a
// glide, not a tie, not legato) raises its voice's gate on the first frame of its tick and
// passes through the pitch its instrument's pitch program gives it (and an arpeggio in force);
// no gate rises anywhere else.
#pragma once

#include "player/check/song_run_testing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace player::testing {

// What a voice's SID writes show at one tick: whether its gate rose on the tick's first frame,
// and every frequency it held at the end of a frame of the tick that wrote one.
struct PlayedTick {
  bool gate_rose = false;
  bool gate_rose_later = false;  // on another frame of the tick
  std::vector<uint16_t> freqs;
};

inline std::array<std::vector<PlayedTick>, 3> played(const SongRun& run) {
  std::array<std::vector<PlayedTick>, 3> out;
  for (auto& v : out) v.resize(run.tick_frame.size() + 1);
  std::array<uint8_t, 25> regs{};
  for (size_t f = 0; f < run.frames.size(); ++f) {
    const uint32_t tick = run.frame_tick[f];
    const bool first = !run.tick_frame.empty() && run.tick_frame[tick] == f;
    std::array<bool, 3> freq_written{};
    for (const cpu6502::RegWrite& w : run.frames[f]) {
      if (w.reg < 21) {
        const size_t v = w.reg / 7, r = w.reg % 7;
        if (r == 4 && (w.value & 1) && !(regs[w.reg] & 1))
          (first ? out[v][tick].gate_rose : out[v][tick].gate_rose_later) = true;
        if (r <= 1) freq_written[v] = true;
      }
      if (w.reg < 25) regs[w.reg] = w.value;
    }
    for (size_t v = 0; v < 3; ++v)
      if (freq_written[v])
        out[v][tick].freqs.push_back(static_cast<uint16_t>(regs[7 * v] | regs[7 * v + 1] << 8));
  }
  return out;
}

struct NoteCheck {
  int notes = 0, pitch_missed = 0, gate_missed = 0, extra_starts = 0;
  std::vector<std::string> pitch_faults, gate_faults;
};

// The pitches a note may play on the first frame its instrument's pitch program sets one: the
// program's second step (its first plays on the note's own frame, which writes no frequency),
// a fixed note as it stands, a relative step added to the note (an accumulating program's
// second lap adds on where the first ended). A program without steps plays the note.
inline std::vector<uint8_t> first_pitches(const Song& song, const SongNote& n) {
  const uint16_t lane = n.instr < MAX_INSTRUMENTS ? song.instr_lanes[n.instr][0] : 0;
  if (lane == 0 || lane >= song.lanes.size() || song.lanes[lane].data.empty()) return {n.value};
  const Lane& l = song.lanes[lane];
  const auto fixed = [&](std::size_t i) { return i < l.fixed.size() && (l.fixed[i] & 1); };
  const auto pitch = [&](std::size_t i, uint8_t base) {
    return static_cast<uint8_t>(fixed(i) ? l.data[i] : (base + l.data[i]) & 0x7F);
  };
  const bool accumulates = !(song.instruments[n.instr][3] & 1);
  std::vector<uint8_t> out;
  if (l.start != l.end) {
    out.push_back(pitch((l.start + 1u) % l.data.size(), n.value));  // a 256-step window wraps
  } else {
    // The window is one step long: the second frame is the loop's first step, a new lap.
    const uint8_t lap_end = fixed(l.end) ? n.value : static_cast<uint8_t>(n.value + l.data[l.end]);
    out.push_back(pitch(l.repeat, accumulates ? lap_end : n.value));
  }
  if (l.speed >> 4) out.push_back(pitch(l.start, n.value));  // a held first step
  return out;
}

// The pitches a tied note may play on its tick: the pitch program runs on from the note before,
// so the note itself or the note under any of the program's steps.
inline std::vector<uint8_t> tie_pitches(const Song& song, const SongNote& n) {
  std::vector<uint8_t> out{n.value};
  const uint16_t lane = n.instr < MAX_INSTRUMENTS ? song.instr_lanes[n.instr][0] : 0;
  if (lane == 0 || lane >= song.lanes.size()) return out;
  const Lane& l = song.lanes[lane];
  for (std::size_t i = 0; i < l.data.size(); ++i)
    out.push_back(static_cast<uint8_t>(
        i < l.fixed.size() && (l.fixed[i] & 1) ? l.data[i] : (n.value + l.data[i]) & 0x7F));
  return out;
}

// A run whose register writes land `lag` calls after the call that computed them (buffered
// writes), moved back so that each call shows what it computed.
inline SongRun landed_early(SongRun run, std::size_t lag) {
  if (lag == 0 || run.frames.size() <= lag) return run;
  run.frames.erase(run.frames.begin(), run.frames.begin() + static_cast<std::ptrdiff_t>(lag));
  run.frame_tick.resize(run.frames.size());
  while (!run.tick_frame.empty() && run.tick_frame.back() >= run.frames.size()) run.tick_frame.pop_back();
  return run;
}

// The first tick of voice `v` whose step holds an ARP (none: past every tick).
inline uint32_t first_arp_tick(const Song& song, uint8_t v) {
  uint32_t first = UINT32_MAX;
  for (const VisibleSpan& s : song.visible_spans(v))
    for (uint32_t k = 0; k < s.len && s.tick + k < first; ++k)
      if (auto cmd = song.pattern_command(song.arrangement[v][s.clip].seq, s.step + k); cmd && cmd->kind == CMD_ARP)
        first = s.tick + k;
  return first;
}

// `near`: a pitch counts as played when a frequency of the tick lies within a quarter of a
// semitone of it (a vibrato or slide that moves on the note's first frame), else exactly.
// `carried_arp`: the (sticky) arpeggio each voice plays from the first tick until its first ARP,
// carried in from before a start point.
inline NoteCheck check_notes(const Song& song, const SongRun& run, bool near = false,
                             const std::array<uint16_t, 3>& carried_arp = {}) {
  NoteCheck c;
  const pack3::FrequencyTable table = pack3::song_frequency_table(song.params);
  const uint32_t ticks = static_cast<uint32_t>(run.tick_frame.size()) - 1;  // the last may be cut short
  // (read on past the run: a bend dot after it puts the notes before it on its line)
  auto notes = song_notes(song, ticks + 256);
  std::erase_if(notes, [&](const SongNote& n) { return n.tick >= ticks; });
  for (uint8_t v = 0; v < 3; ++v)
    if (carried_arp[v] != 0) {
      const uint32_t until = first_arp_tick(song, v);
      for (SongNote& n : notes)
        if (n.voice == v && n.tick < until && n.arp == 0) n.arp = carried_arp[v];
    }
  const auto seen = played(run);
  std::array<std::set<uint32_t>, 3> starts;
  const auto at = [](int voice, uint32_t tick) {
    return "voice " + std::to_string(voice) + " tick " + std::to_string(tick) + ": ";
  };
  // An instrument without a waveform program (a slot the song never set up) writes no gate.
  const auto silent = [&](uint8_t instr) {
    const uint16_t lane = instr < MAX_INSTRUMENTS ? song.instr_lanes[instr][1] : 0;
    return lane == 0 || lane >= song.lanes.size() || song.lanes[lane].data.empty();
  };
  // An instrument whose first waveform is Carry (254, 255) keeps the control register and
  // moves only the gate: 254 lets it fall, 255 lets the waveform it keeps (or its waveform
  // program's rows, on the frames after) say whether it stands, so it may rise anywhere in the
  // note's tick or not at all.
  const auto fw = [&](const SongNote& n) {
    return n.value != 0 && !n.tie && n.instr < MAX_INSTRUMENTS ? song.instr_fw[n.instr] : 0;
  };
  for (const SongNote& n : notes) {
    if (n.value == 0) {  // a gate-on: the gate may rise, from its fetch on (see below)
      starts[n.voice].insert(n.tick);
      continue;
    }
    if (silent(n.instr)) continue;
    // A legato instrument's note keeps the gate as it stands: no new attack, and a gate still
    // down (after a gate-off) may rise on its tick.
    const bool legato = !n.tie && n.instr < MAX_INSTRUMENTS && (song.instruments[n.instr][15] & 0x02);
    if ((!n.tie || n.tie_keys) && fw(n) != 0xFE) starts[n.voice].insert(n.tick);  // a tie raises no gate
    ++c.notes;
    if (n.glide) continue;  // a glide keeps the gate and reaches its pitch later
    if (n.late) continue;   // a late note starts after its tick's first frame
    const PlayedTick& p = seen[n.voice][n.tick];
    std::vector<uint8_t> wants = n.tie ? tie_pitches(song, n) : first_pitches(song, n);
    // an arpeggio in force adds any of its lane's steps (the first it plays depends on the
    // arpeggio's own position and speed)
    if (n.arp != 0 && n.arp < song.lanes.size()) {
      const std::vector<uint8_t> base = wants;
      for (uint8_t off : song.lanes[n.arp].data)
        for (uint8_t w : base) wants.push_back(static_cast<uint8_t>((w + off) & 0x7F));
    }
    // (near: the reach of a vibrato, the instrument's or a VIB's, widens it, its rate times its
    // depth; one that follows the note to a semitone)
    const auto& iv = song.instr_vibrato[n.instr < MAX_INSTRUMENTS ? n.instr : 0];
    const bool follows = (iv[0] & 0x80 && iv[1]) || n.vib_reach == 0xFFFF;
    const double depth =
        std::max<double>(iv[0] & 0x80 ? 0 : (iv[0] & 0x7F) * iv[1], n.vib_reach == 0xFFFF ? 0 : n.vib_reach);
    const auto played_one = [&](uint8_t w) {
      const double f = table.entry(w);
      const double room = follows ? f * 0.06 : f * 0.0145 + depth;  // 2^(1/48) - 1
      return std::any_of(p.freqs.begin(), p.freqs.end(),
                         [&](uint16_t x) { return near ? std::abs(x - f) <= room : x == table.entry(w); });
    };
    // (a slide moves it; so does a vibrato a tie keeps running, from where it stands)
    const bool wobbles = n.tie && (iv[1] != 0 || n.vib_reach != 0);
    if (!n.slides && !n.bends && !(near && wobbles) &&
        std::none_of(wants.begin(), wants.end(), played_one)) {
      ++c.pitch_missed;
      if (c.pitch_faults.size() < 8) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "note %u, instrument %u: pitch %u ($%04x) not played (first frequency $%04x)", n.value,
                      n.instr, wants[0], table.entry(wants[0]), p.freqs.empty() ? 0 : p.freqs[0]);
        c.pitch_faults.push_back(at(n.voice, n.tick) + line);
      }
    }
    if (!p.gate_rose && !n.tie && !legato && fw(n) < 0xFE) {
      ++c.gate_missed;
      if (c.gate_faults.size() < 8)
        c.gate_faults.push_back(at(n.voice, n.tick) + "note " + std::to_string(n.value) + " raises no gate");
    }
  }
  // a gate raised on a later frame of a tick is a start no note makes, but a late note's
  // (nor a gate-on's, which the player takes on its fetch, up to the gate lead ahead of its
  // tick, and under the SID Factory II rules a frame into it)
  // (a gate-on just past the run's last whole tick is fetched inside the run too)
  std::array<std::set<uint32_t>, 3> late;
  for (const SongNote& n : song_notes(song, ticks + 4)) {
    if (n.late || fw(n) == 0xFF) late[n.voice].insert(n.tick);
    if (n.value == 0)
      for (uint32_t k = 0; k <= 3 && k <= n.tick; ++k) late[n.voice].insert(n.tick - k);
  }
  for (uint8_t v = 0; v < 3; ++v)
    for (uint32_t t = 0; t < ticks; ++t)
      if (seen[v][t].gate_rose_later && !late[v].count(t)) {
        ++c.extra_starts;
        if (c.gate_faults.size() < 8)
          c.gate_faults.push_back(at(v, t) + "a gate rises after the tick's first frame");
      }
  for (uint8_t v = 0; v < 3; ++v)
    for (uint32_t t = 0; t < ticks; ++t)
      if (seen[v][t].gate_rose && !starts[v].count(t)) {
        ++c.extra_starts;
        if (c.gate_faults.size() < 8)
          c.gate_faults.push_back(at(v, t) + "a gate rises where the song has no note");
      }
  return c;
}

}  // namespace player::testing
