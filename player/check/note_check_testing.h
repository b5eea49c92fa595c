// Test support: what a run's SID writes play against the song's own notes. Every note (not a
// glide, not a tie, not legato) raises its voice's gate on the first frame of its tick and
// passes through the pitch its instrument's pitch program gives it (and an arpeggio in force);
// no gate rises anywhere else. A sounding note's gate falls before the next struck note by the
// gate lead, or at a key-off, and nowhere else (`check_gate_falls`); the filter program a
// note seizes puts its cutoff, pass band, resonance and routing in $D415-$D418 frame by frame
// (`check_filter_rows`).
#pragma once

#include "player/check/song_run_testing.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/song/song_data.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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
  // gate falls: the note ends held (the gate up before their window), those missed, falls no
  // note end explains
  int ends = 0, fall_missed = 0, extra_falls = 0;
  std::vector<std::string> fall_faults;
  // filter rows: the seizes held, the frames compared, the frames whose registers differ
  int seizes = 0, filter_frames = 0, mode_frames = 0, filter_missed = 0;
  std::vector<std::string> filter_faults;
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

// The step and command a voice plays at `tick`, each voice wrapping to its loop start at its end
// as its order list does; none where no clip plays.
struct StepHere {
  std::optional<PatternStep> step;
  std::optional<PatternCommand> cmd;
};

inline StepHere step_here(const Song& song, uint8_t v, const std::vector<VisibleSpan>& spans,
                          const OrderTiming& t, uint32_t tick) {
  uint32_t at = tick;
  if (at >= t.total) {
    if (t.total == 0 || t.loop_start >= t.total) return {};
    at = t.loop_start + (at - t.loop_start) % (t.total - t.loop_start);
  }
  for (const VisibleSpan& s : spans) {
    if (at < s.tick || at >= s.tick + s.len) continue;
    const ClipInst& clip = song.arrangement[v][s.clip];
    const uint32_t step = s.step + (at - s.tick);
    return {song.pattern_step(clip.seq, step), song.pattern_command(clip.seq, step)};
  }
  return {};
}

// A step that strikes a note anew: a note neither tied nor gliding.
inline bool strikes(const StepHere& h) {
  return h.step && h.step->note >= 1 && h.step->note <= PatternStep::NOTE_MAX &&
         !(h.step->flags & (PatternStep::TIE | PatternStep::GLIDE));
}

// The first `frames` values instrument `instr`'s vibrato curve adds to the frequency from a
// note's first frame on; none where the instrument has no curve or its vibrato generator plays
// in the curve's place.
inline std::vector<int32_t> instrument_curve_moves(const Song& song, uint8_t instr, std::size_t frames) {
  if (instr >= MAX_INSTRUMENTS || song.instr_vibrato[instr][0] != 0) return {};
  const uint16_t lane = song.instr_lanes[instr][4];
  if (lane == 0 || lane >= song.lanes.size() || song.lanes[lane].rows.empty()) return {};
  const Lane& l = song.lanes[lane];
  return song::curve_play(l.rows, l.repeat, Song::CurveRange::for_slot(4), frames);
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
    // a wave re-point on the note's step walks the pitch program beside the waveform program it
    // jumps to (that of the instruments holding it; none: the note) from the note's first frame
    if (n.wave_to != 0) {
      bool held = false;
      for (std::size_t j = 0; j < MAX_INSTRUMENTS; ++j) {
        if (song.instr_lanes[j][1] != n.wave_to) continue;
        SongNote m = n;
        m.instr = static_cast<uint8_t>(j);
        const std::vector<uint8_t> more = n.tie ? tie_pitches(song, m) : first_pitches(song, m);
        wants.insert(wants.end(), more.begin(), more.end());
        held = true;
      }
      if (!held) wants.push_back(n.value);
    }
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
    // (an instrument's vibrato curve, where no vibrato generator stands in for it, moves the
    // pitch from the note's first frame by the curve's values: near, the pitch moved by any of
    // the values the curve plays over the tick's frames counts too)
    const std::vector<int32_t> curve = instrument_curve_moves(song, n.instr, p.freqs.size() + 1);
    // (the effects' sums wrap the 16-bit frequency register: a vibrato over the table's top
    // entry, $ffff, plays a frequency near 0)
    const auto apart = [](double x, double g) {
      const double d = std::fmod(std::abs(x - g), 65536.0);
      return std::min(d, 65536.0 - d);
    };
    // (a depth d that follows the note moves it by the semitone's width at the note times
    // (1 + (d AND 7) / 8) / 2^(15 - d / 8) a frame: up to almost two semitones)
    const auto follow_step = [&](uint8_t w) {
      const int d = n.vib_reach == 0xFFFF ? n.vib_follow : iv[1];
      const double width = w < 127 ? double(table.entry(static_cast<uint8_t>(w + 1))) - table.entry(w) : 0.0;
      return std::abs(width) * (1 + (d & 7) / 8.0) / std::ldexp(1.0, 15 - (d >> 3));
    };
    const auto played_one = [&](uint8_t w) {
      const double f = table.entry(w);
      const double room =
          follows ? std::max(f * 0.06, follow_step(w) + 2) : f * 0.0145 + depth;  // 2^(1/48) - 1
      return std::any_of(p.freqs.begin(), p.freqs.end(), [&](uint16_t x) {
        if (!near) return x == table.entry(w);
        return apart(x, f) <= room ||
               std::any_of(curve.begin(), curve.end(), [&](int32_t o) { return apart(x, f + o) <= room; });
      });
    };
    // (a slide moves it; so does a vibrato a tie keeps running, from where it stands)
    const bool wobbles = n.tie && (iv[1] != 0 || n.vib_reach != 0 || !curve.empty());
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
  // tick, and under the SID Factory II rules a frame into it; nor a note's whose step
  // re-points its waveform program, whose rows may raise it on any frame, even under an
  // instrument that has none)
  // (a gate-on just past the run's last whole tick is fetched inside the run too)
  std::array<std::set<uint32_t>, 3> late;
  for (const SongNote& n : song_notes(song, ticks + 4)) {
    if (n.late || fw(n) == 0xFF || n.wave_to != 0) late[n.voice].insert(n.tick);
    if (n.value == 0)
      for (uint32_t k = 0; k <= 3 && k <= n.tick; ++k) late[n.voice].insert(n.tick - k);
  }
  // (a wave re-point, on any step or on the voice's lane, likewise: the rows it jumps to may
  // raise the gate on any frame, from its tick until a note is struck anew, which starts its
  // instrument's own program)
  const auto timing = song.order_timing();
  for (uint8_t v = 0; v < 3; ++v) {
    const auto spans = song.visible_spans(v);
    std::set<uint32_t> lane_repoints;
    if (v < song.automation.size())
      for (const LaneEvent& e : song.automation[v])
        if (e.kind == CMD_RPT && e.p1 == 1) lane_repoints.insert(e.tick);
    bool repointed = false;
    for (uint32_t t = 0; t < ticks; ++t) {
      const StepHere h = step_here(song, v, spans, timing[v], t);
      if (strikes(h)) repointed = false;
      if ((h.cmd && h.cmd->kind == CMD_RPT && h.cmd->p1 == 1) || lane_repoints.count(t)) repointed = true;
      if (repointed) starts[v].insert(t), late[v].insert(t);
    }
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


// ---- the song's steps tick by tick ----------------------------------------------------------

// Calls `take` (kind, p1, p2) for every command a clip plays and every lane event.
template <class F>
void heard_commands(const Song& song, F&& take) {
  const auto timing = song.order_timing();
  for (uint8_t v = 0; v < 3; ++v) {
    const auto spans = song.visible_spans(v);
    for (uint32_t k = 0; k < timing[v].total; ++k)
      if (const StepHere h = step_here(song, v, spans, timing[v], k); h.cmd) take(h.cmd->kind, h.cmd->p1, h.cmd->p2);
  }
  for (const auto& lane : song.automation)
    for (const LaneEvent& e : lane) take(e.kind, e.p1, e.p2);
}

// The shortest tick the song's tempos give, in frames, as the packer finds it: every tempo (the
// song's and every TMP a clip plays or a lane holds) with every swing (the song's and every SWG),
// each tick of a swing's cycle lasting the tempo plus the frames the swing adds to it (a TMP 1
// plays where every step of the swing adds a frame or more); `swings`: a swing may lengthen ticks.
// A song cut at a start point is packed with the commands in force there (`carried`), each
// voice's TMP and SWG among them, whether or not a later one on another voice overrides it.
struct Tempos {
  uint32_t shortest = 0;
  bool swings = false;
};

inline Tempos song_tempos(const Song& song, std::span<const StateCommand> carried = {}) {
  std::set<uint32_t> tempos{song.params.speed};
  std::set<uint16_t> words{song.params.swing};
  const auto take = [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    if (kind == CMD_TMP) tempos.insert(p1);
    if (kind == CMD_SWG) words.insert(static_cast<uint16_t>(p2 << 8 | p1));
  };
  heard_commands(song, take);
  for (const StateCommand& c : carried) take(c.kind, c.p1, c.p2);
  Tempos t{UINT32_MAX, false};
  for (const uint16_t w : words) {
    t.swings |= w >= 0x1000;  // (a word below $1000 adds nothing)
    for (const uint32_t tempo : tempos)
      for (const uint32_t tick : song::groove_ticks(w | tempo << 16))
        if (tick >= 2) t.shortest = std::min(t.shortest, tick);  // (shorter: refused by the packer)
  }
  if (t.shortest == UINT32_MAX) t.shortest = 2;
  return t;
}

// ---- where gates fall -----------------------------------------------------------------------

// A note's gate lead in frames: the instrument's own, else the voice's (2, or 2, 3 and 4 for the
// three voices when the song staggers them); the shortest tick caps it below.
inline uint32_t gate_lead(const Song& song, int instr, uint8_t v) {
  if (instr >= 0 && static_cast<std::size_t>(instr) < MAX_INSTRUMENTS && (song.instr_gt[instr] & 0x3F))
    return song.instr_gt[instr] & 0x3F;
  return song.params.pack_gstagger ? 2u + v : 2u;
}

// An instrument whose waveform program (or own first waveform) holds a waveform without the gate
// bit: its notes drop the gate themselves, wherever the program says.
inline bool drops_gate(const Song& song, int instr) {
  if (instr < 0 || static_cast<std::size_t>(instr) >= MAX_INSTRUMENTS) return false;
  const uint8_t fw = song.instr_fw[instr];
  if (fw >= 1 && fw <= 253 && !(fw & 1)) return true;
  const uint16_t lane = song.instr_lanes[instr][1];
  if (lane == 0 || lane >= song.lanes.size()) return false;
  const auto& d = song.lanes[lane].data;
  return std::any_of(d.begin(), d.end(), [](uint8_t w) { return !(w & 1); });
}

// Each sounding note's gate falls where its note ends: on the frame the next event is read, the
// gate lead ahead of the tick of a struck note (not a tie, a glide or a legato note) or of a
// key-off; a delayed note moves it by its delay, an instrument whose gate goes off late drops it
// the frame before the tick, a key-off may reach the chip the frame after its tick. No gate falls
// elsewhere: ticks where no clip plays hold the note as empty steps do (it sounds on through a
// gap between clips, or from the voice's last clip to the song's end, up to what comes next).
// `per`: the run's calls a frame of the song (the Instruments form's extra calls count no ticks
// and read no events; the whole player called several times a frame counts every call as a frame).
inline void check_gate_falls(const Song& song, const SongRun& run, int per_frame, NoteCheck& c,
                             std::span<const StateCommand> carried = {}) {
  const std::size_t frames = run.frames.size();
  const auto ticks = static_cast<uint32_t>(run.tick_frame.size());
  if (ticks < 3) return;
  const int64_t per = std::max(1, per_frame), slack = per - 1;
  // (a song cut at a start point plays the tempo in force there, which its own cells may not
  // hold: the run's shortest tick counts too)
  const Tempos tempos = song_tempos(song, carried);
  int64_t s_min = tempos.shortest;
  for (uint32_t k = 1; k < ticks; ++k)
    s_min = std::min<int64_t>(s_min, (static_cast<int64_t>(run.tick_frame[k]) - run.tick_frame[k - 1]) / per_frame);
  // each voice's gate bit at every frame's end, and the frames on which it fell
  std::array<std::vector<uint8_t>, 3> up, fell;
  for (auto& u : up) u.assign(frames, 0);
  for (auto& u : fell) u.assign(frames, 0);
  std::array<uint8_t, 3> ctl{};
  for (std::size_t f = 0; f < frames; ++f) {
    for (const cpu6502::RegWrite& w : run.frames[f])
      if (w.reg < 21 && w.reg % 7 == 4) {
        const std::size_t v = w.reg / 7;
        if ((ctl[v] & 1) && !(w.value & 1)) fell[v][f] = 1;
        ctl[v] = w.value;
      }
    for (std::size_t v = 0; v < 3; ++v) up[v][f] = ctl[v] & 1;
  }
  const auto tf = [&](uint32_t k) { return static_cast<int64_t>(run.tick_frame[k]); };
  const auto timing = song.order_timing();
  for (uint8_t v = 0; v < 3; ++v) {
    const auto spans = song.visible_spans(v);
    struct Window {
      int64_t lo, hi;
      uint32_t tick;
      const char* what;
    };
    std::vector<Window> windows;
    std::vector<uint8_t> free(ticks, 0);  // a tick whose sounding note drops the gate itself
    int sounding = -1;                    // the instrument of the last note started
    bool repointed = false;
    for (uint32_t k = 0; k < ticks; ++k) {
      const StepHere h = step_here(song, v, spans, timing[v], k);
      const char* what = nullptr;
      uint8_t late = 0;
      bool off_late = false, drop_fw = false;
      int started = -1;
      if (strikes(h)) {
        const uint8_t i = h.step->instr;
        started = i;
        const bool legato = i < MAX_INSTRUMENTS && (song.instruments[i][15] & 0x02);
        if (!legato) what = "next note";
        late = h.step->delay();
        off_late = i < MAX_INSTRUMENTS && (song.instruments[i][15] & 0x08);
        drop_fw = i < MAX_INSTRUMENTS && song.instr_fw[i] == 0xFE;
      } else if (h.step && h.step->note == PatternStep::NOTE_OFF) {
        what = "key-off";
      }
      if (h.cmd && h.cmd->kind == CMD_RPT && h.cmd->p1 == 1) repointed = true;  // another waveform program
      if (what && sounding >= 0 && k >= 1) {
        const int64_t lead = gate_lead(song, sounding, v);
        const int64_t prev = (tf(k) - tf(k - 1)) / per;  // the tick before, in frames
        // (the shortest tick caps the lead; under a swing it lies between the tempo's and this one's)
        const int64_t g_lo = std::min(lead, s_min - 1), g_hi = tempos.swings ? std::min(lead, prev - 1) : g_lo;
        Window w{tf(k) + (late - g_hi) * per - slack, tf(k) + (late - g_lo) * per + slack, k, what};
        if (std::string_view(what) == "key-off") w.hi = std::max(w.hi, tf(k) + per + slack);
        if (off_late) w.lo = std::min(w.lo, tf(k) - per - slack), w.hi = std::max(w.hi, tf(k) - per + slack);
        windows.push_back(w);
      }
      if (drop_fw && k >= 1) {  // a first waveform that lets the gate fall: on the note's own frame
        const int64_t f = tf(k) + late * per;
        windows.push_back({f, f + slack, k, "note's first waveform"});
      }
      if (started >= 0) sounding = started;
      free[k] = repointed || drops_gate(song, sounding);
    }
    std::vector<uint8_t> explained(frames, 0);
    const auto at = [&](uint32_t tick) {
      return "voice " + std::to_string(v) + " tick " + std::to_string(tick) + ": ";
    };
    for (const Window& w : windows) {
      for (int64_t f = std::max<int64_t>(0, w.lo); f <= w.hi && f < static_cast<int64_t>(frames); ++f)
        explained[static_cast<std::size_t>(f)] = 1;
      if (w.lo < 1 || w.hi >= static_cast<int64_t>(frames)) continue;  // not wholly inside the run
      if (!up[v][static_cast<std::size_t>(w.lo - 1)]) continue;       // the gate is down already
      ++c.ends;
      bool any = false;
      for (int64_t f = w.lo; f <= w.hi; ++f) any |= fell[v][static_cast<std::size_t>(f)] != 0;
      if (!any) {
        ++c.fall_missed;
        if (c.fall_faults.size() < 8)
          c.fall_faults.push_back(at(w.tick) + "the gate stays up through the " + w.what + " (frames " +
                                  std::to_string(w.lo) + " to " + std::to_string(w.hi) + ")");
      }
    }
    for (std::size_t f = 0; f < frames; ++f) {
      if (!fell[v][f] || explained[f]) continue;
      const uint32_t t = run.frame_tick[f];
      if (t + 2 > ticks || free[t] || (t + 1 < ticks && free[t + 1])) continue;  // the run ends first
      ++c.extra_falls;
      if (c.fall_faults.size() < 8)
        c.fall_faults.push_back(at(t) + "the gate falls on frame " + std::to_string(f) + ", where no note ends");
    }
  }
}

// ---- the filter program's rows --------------------------------------------------------------

// The song's filter rules: the filter law (1 the owner voice's notes seize the filter, 2 any
// voice's, 3 any voice's with each row's own routing), what a program puts on its seize frame
// (0 the instrument's cutoff start as a row of its own, 1 the start folded into a first ramp, 2
// nothing: the old cutoff for a frame, 3 nothing: row 0 at once), and the routing rows take.
struct FilterRules {
  uint8_t law = 1, seed = 0;
  int owner = 0;     // the voice whose notes seize the filter, -1 any, 3 none
  bool flt = false;  // the song plays an FLT
};

inline FilterRules filter_rules(const Song& song) {
  const Params& p = song.params;
  const uint8_t fam = song.origin_family();
  FilterRules r;
  r.law = p.filter_law ? p.filter_law : p.origin == 0 ? 1 : fam == 0 ? 3 : fam == 1 ? 1 : 2;
  const uint8_t c = p.cutoff_seed;
  if (c == 0)
    r.seed = fam == 2 ? 2 : fam == 1 ? (p.origin == 4 ? 3 : 0) : (p.origin == 5 ? 1 : 3);
  else
    r.seed = c == 2 ? 1 : c == 3 ? 2 : c == 4 ? 3 : 0;
  r.owner = r.law == 2 || r.law == 3 ? -1 : p.filter_voice == 0 ? 0 : p.filter_voice <= 3 ? p.filter_voice - 1 : 3;
  heard_commands(song, [&](uint8_t kind, uint8_t, uint8_t) { r.flt |= kind == CMD_FLT; });
  return r;
}

// Whether the cutoff's three bits below its high byte reach $D415: asked for (the song's cutoff
// bits 2, or left to the origin under the SID Factory II family or this program's own origin),
// not under low raster, and some filter curve of an instrument or of a filter re-point has a
// fraction (a Set with its low four bits, a Ramp whose step has a low byte).
inline bool fine_cutoff(const Song& song) {
  const Params& p = song.params;
  if (p.cutoff_bits == 1) return false;
  if (!(p.cutoff_bits == 2 || song.origin_family() == 2 || p.origin == 5) || p.low_raster) return false;
  const auto fraction = [&](uint16_t lane) {
    if (lane == 0 || lane >= song.lanes.size()) return false;
    for (const CurveRow& r : song.lanes[lane].rows) {
      if (const auto* set = std::get_if<CurveSet>(&r); set && (set->value & 0x0F)) return true;
      if (const auto* ramp = std::get_if<CurveRamp>(&r); ramp && ramp->n && (ramp->d & 0xFF)) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    if (fraction(song.instr_lanes[i][3])) return true;
  bool any = false;  // (the filter re-points a clip plays)
  const auto timing = song.order_timing();
  for (uint8_t v = 0; v < 3 && !any; ++v) {
    const auto spans = song.visible_spans(v);
    for (uint32_t k = 0; k < timing[v].total && !any; ++k)
      if (const StepHere h = step_here(song, v, spans, timing[v], k); h.cmd && h.cmd->kind == CMD_RPT && h.cmd->p1 == 3)
        any = fraction(h.cmd->p2);
  }
  return any;
}

// One frame of a filter program as its rows give it: the 16-bit cutoff (high byte to $D416, the
// next three bits to $D415) once a row fixes it, and the pass band ($D418 bits 4 to 6) with the
// resonance and routing ($D417) once a control byte stands on the row.
struct FilterFrame {
  bool cut_known = false, ctl_known = false;
  uint16_t cut = 0;
  uint8_t mode = 0, ctl = 0;
  uint16_t row = 0;
};

// The first `frames` frames of instrument `instr`'s cutoff curve from the frame it seizes the
// filter: a Set sets the cutoff to its 12 bits shifted left by 4 for a frame, a Ramp adds its
// step on each of its frames, the rows loop from the repeat row; each row's control byte (pass
// band in bits 0 to 2, resonance in 4 to 7) with its routing holds on its frames. With `fine`
// off only the cutoff's high byte reaches the chip: a Set keeps its high byte alone, and the low
// byte it drops rides on the first frame of the Ramp right after it in the rows' order, on every
// lap the loop plays that Ramp.
inline std::vector<FilterFrame> filter_frames(const Song& song, const FilterRules& rules, uint8_t instr,
                                              std::size_t frames, bool fine) {
  std::vector<FilterFrame> out;
  const Lane& l = song.lanes[song.instr_lanes[instr][3]];
  const uint8_t start = song.instruments[instr][13];
  const uint8_t fam = song.origin_family();
  const uint8_t own = rules.law == 3 || (rules.law == 2 && fam == 2) ? l.routing & 0x0F
                      : rules.flt                                     ? 0
                                                                      : song.params.filter & 0x0F;
  FilterFrame cur;
  if (rules.seed == 0) {  // the start as a row in front
    cur.cut_known = true, cur.cut = static_cast<uint16_t>(start << 8);
    out.push_back(cur);
  } else if (rules.seed == 1) {  // the start under a first ramp
    cur.cut_known = true, cur.cut = static_cast<uint16_t>(start << 8);
  } else if (rules.seed == 2) {
    out.push_back(cur);  // the old cutoff a frame
  }
  const bool ctl = !l.ctl.empty() && l.ctl.size() == l.rows.size();
  // the dropped low byte each Ramp carries (a first Ramp the start folds into carries its own)
  std::vector<uint8_t> carry(l.rows.size(), 0);
  if (!fine)
    for (std::size_t q = 1; q < l.rows.size(); ++q)
      if (const auto* set = std::get_if<CurveSet>(&l.rows[q - 1]); set && std::holds_alternative<CurveRamp>(l.rows[q]))
        carry[q] = static_cast<uint8_t>(set->value << 4);
  // a loop of one Set, or of Ramps that stand still, ends the program: the cutoff holds
  bool flat = l.repeat < l.rows.size();
  if (flat && !(l.repeat + 1u == l.rows.size() && std::holds_alternative<CurveSet>(l.rows[l.repeat])))
    for (std::size_t q = l.repeat; q < l.rows.size(); ++q)
      if (const auto* ramp = std::get_if<CurveRamp>(&l.rows[q]); !ramp || ramp->d != 0) flat = false;
  std::size_t r = 0, lap = out.size();
  while (out.size() < frames && !l.rows.empty()) {
    if (r >= l.rows.size()) {
      if (flat || l.repeat >= l.rows.size() || out.size() == lap) break;  // no loop, or a lap of no frames
      r = l.repeat, lap = out.size();
    }
    cur.row = static_cast<uint16_t>(r);
    if (ctl) {
      const uint8_t routing = r < l.routes.size() && l.routes[r] ? l.routes[r] & 0x0F : own;
      cur.ctl_known = true, cur.mode = static_cast<uint8_t>((l.ctl[r] & 7) << 4);
      cur.ctl = static_cast<uint8_t>((l.ctl[r] & 0xF0) | routing);
    }
    if (const auto* set = std::get_if<CurveSet>(&l.rows[r])) {
      cur.cut_known = true, cur.cut = static_cast<uint16_t>(set->value << 4);
      if (!fine) cur.cut &= 0xFF00;
      out.push_back(cur);
    } else {
      const auto& ramp = std::get<CurveRamp>(l.rows[r]);
      for (int n = 0; n < ramp.n && out.size() < frames; ++n) {
        cur.cut = static_cast<uint16_t>(cur.cut + ramp.d + (n == 0 ? carry[r] : 0));
        out.push_back(cur);
      }
    }
    ++r;
  }
  while (!out.empty() && out.size() < frames) out.push_back(out.back());  // the program holds
  return out;
}

// From each note that seizes the filter (a struck note of an instrument with its filter slot on,
// on a voice the filter law lets seize it; of several on one tick the highest voice's) to the
// next seize, the chip's $D415-$D418 show the program's frames, from the seize frame or the one
// after (the filter steps before or after the voices). A filter command (FLT, CTO, RPT, FRT)
// ends what is held until the next seize; so does a delayed note's seize, on whichever voice of
// the tick (it seizes the filter again frames after the others). Under the
// Instruments form's extra calls (`per` above 1) the filter is not held here.
inline void check_filter_rows(const Song& song, const SongRun& run, int per_frame, NoteCheck& c) {
  if (per_frame > 1) return;
  const std::size_t frames = run.frames.size();
  const auto ticks = static_cast<uint32_t>(run.tick_frame.size());
  if (ticks < 2) return;
  const FilterRules rules = filter_rules(song);
  // per tick: the seizing instrument (-1 none, -2 one whose program is not held), or a command
  std::vector<int> seize(ticks, -1);
  std::vector<uint8_t> voice_of(ticks, 0), cut_off(ticks, 0), delayed(ticks, 0);
  const auto timing = song.order_timing();
  const auto filter_cmd = [](uint8_t kind) {
    return kind == CMD_FLT || kind == CMD_CTO || kind == CMD_RPT || kind == CMD_FRT;
  };
  for (uint8_t v = 0; v < 3; ++v) {
    const auto spans = song.visible_spans(v);
    for (uint32_t k = 0; k < ticks; ++k) {
      const StepHere h = step_here(song, v, spans, timing[v], k);
      if (h.cmd && filter_cmd(h.cmd->kind)) cut_off[k] = 1;
      if (!strikes(h) || (rules.owner != -1 && rules.owner != v)) continue;
      const uint8_t i = h.step->instr;
      if (i >= MAX_INSTRUMENTS || !(song.instruments[i][15] & 0x20)) continue;
      const uint16_t lane = song.instr_lanes[i][3];
      if (lane == 0 || lane >= song.lanes.size()) continue;
      const Lane& l = song.lanes[lane];
      if (l.rows.empty() && (l.data.empty() || l.len == 0)) continue;
      seize[k] = l.rows.empty() ? -2 : i;
      voice_of[k] = v;
      delayed[k] |= h.step->delay() != 0;
    }
  }
  // (a delayed seize comes frames after an undelayed one on the same tick, whichever voice plays it)
  for (uint32_t k = 0; k < ticks; ++k)
    if (delayed[k] && seize[k] >= 0) seize[k] = -2;
  // lane events, on the song's ticks as their voice wraps them (a voice's lane plays in that
  // voice's stream), the global lane's as the first voice with clips wraps them
  const OrderTiming* t0 = nullptr;
  for (const OrderTiming& t : timing)
    if (!t0 && t.total > 0) t0 = &t;
  for (std::size_t ln = 0; ln < song.automation.size(); ++ln) {
    const OrderTiming* wrap = ln < 3 ? &timing[ln] : t0;
    for (const LaneEvent& e : song.automation[ln]) {
      if (!filter_cmd(e.kind)) continue;
      for (uint32_t k = 0; k < ticks; ++k) {
        uint32_t at = k;
        if (wrap && at >= wrap->total && wrap->loop_start < wrap->total)
          at = wrap->loop_start + (at - wrap->loop_start) % (wrap->total - wrap->loop_start);
        if (at == e.tick) cut_off[k] = 1;
      }
    }
  }
  // the chip's filter registers at every frame's end; whether the run writes the cutoff's low bits
  std::vector<std::array<uint8_t, 4>> regs(frames);
  std::array<uint8_t, 4> now{};
  for (std::size_t f = 0; f < frames; ++f) {
    for (const cpu6502::RegWrite& w : run.frames[f])
      if (w.reg >= 0x15 && w.reg <= 0x18) now[w.reg - 0x15] = w.value;
    regs[f] = now;
  }
  const bool fine = fine_cutoff(song);
  bool routes_vary = rules.flt || rules.law != 3 || song.params.low_raster;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) routes_vary |= (song.instruments[i][15] & 0x80) != 0;
  const auto differs = [&](const FilterFrame& want, const std::array<uint8_t, 4>& got) {
    std::string out;
    char line[96];
    if (want.cut_known) {
      const uint8_t hi = static_cast<uint8_t>(want.cut >> 8), lo = static_cast<uint8_t>((want.cut & 0xFF) >> 5);
      if (got[1] != hi || (fine && (got[0] & 7) != lo)) {
        std::snprintf(line, sizeof line, " cutoff $%02x/%u, the program's $%02x/%u", got[1], got[0] & 7, hi, lo);
        out += line;
      }
    }
    if (want.ctl_known) {
      const bool routing = routes_vary ? (got[2] & want.ctl & 0x0F) != (want.ctl & 0x0F)
                                       : (got[2] & 0x0F) != (want.ctl & 0x0F);
      if ((got[3] & 0x70) != want.mode || (got[2] & 0xF0) != (want.ctl & 0xF0) || routing) {
        std::snprintf(line, sizeof line, " mode $%02x control $%02x, the program's $%02x $%02x", got[3] & 0x70,
                      got[2], want.mode, want.ctl);
        out += line;
      }
    }
    return out;
  };
  for (uint32_t k = 0; k < ticks; ++k) {
    if (seize[k] < 0 || cut_off[k]) continue;
    uint32_t next = k + 1;
    while (next < ticks && seize[next] == -1 && !cut_off[next]) ++next;
    const std::size_t from = run.tick_frame[k];
    const std::size_t until = next < ticks ? run.tick_frame[next] : frames;
    const auto want = filter_frames(song, rules, static_cast<uint8_t>(seize[k]), until - from, fine);
    // the program from the seize frame, or from the frame after
    int best = -1;
    std::size_t best_bad = SIZE_MAX, held = 0, held_modes = 0;
    std::string first;
    for (const std::size_t off : {std::size_t{0}, std::size_t{1}}) {
      std::size_t bad = 0, n = 0, modes = 0;
      std::string line;
      for (std::size_t j = 0; j < want.size() && from + off + j < frames; ++j) {
        if (!want[j].cut_known && !want[j].ctl_known) continue;
        ++n, modes += want[j].ctl_known;
        const std::string d = differs(want[j], regs[from + off + j]);
        if (!d.empty() && bad++ == 0)
          line = "frame " + std::to_string(j) + " (row " + std::to_string(want[j].row) + "):" + d;
      }
      if (bad < best_bad) best = static_cast<int>(off), best_bad = bad, held = n, held_modes = modes, first = line;
    }
    if (best < 0 || held == 0) continue;
    ++c.seizes;
    c.filter_frames += static_cast<int>(held), c.mode_frames += static_cast<int>(held_modes);
    if (best_bad) {
      c.filter_missed += static_cast<int>(best_bad);
      if (c.filter_faults.size() < 8)
        c.filter_faults.push_back("voice " + std::to_string(voice_of[k]) + " tick " + std::to_string(k) +
                                  ", instrument " + std::to_string(seize[k]) + "'s filter program, " +
                                  std::to_string(best_bad) + " of " + std::to_string(held) +
                                  " frames differ; first " + first);
    }
  }
}

}  // namespace player::testing
