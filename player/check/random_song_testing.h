// Random songs, built with the song model's own operations: notes, ties, glides, gate-offs and
// gate-ons, slides, vibratos, tempo and volume commands, filter programs with mode rows,
// whole-player and Instruments multispeed, resting voices, notes on instruments the song never
// set up, and songs pushed near one table's cap. With any command and setting also: every
// command, played arpeggios, pitch programs that add up or not, legato, routing and Carry
// instruments, fused glides, buffered writes, voice schedules, start points. The choices come
// from dice: a seeded generator for the tests, or a fuzzer's input bytes.
//
// `check_song` packs one: refused with a sentence, or accepted, when the preview's image and the
// compact export both assemble, the compact export writes frame for frame what the preview
// writes (from a start point: what the export with every compact form off writes), and both
// write what the song's own notes say for gates (where they rise and fall), pitches and the
// filter program's rows.
#pragma once

#include "player/check/note_check_testing.h"
#include "player/check/song_run_testing.h"
#include "player/switches.h"

#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/bind/player_bind.h"
#include "sidcore/song/song_compete.h"
#include "sidcore/song/song_export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace player::testing {

// Dice from a fixed seed.
struct SeededDice {
  std::mt19937 g;
  explicit SeededDice(uint32_t seed) : g(seed) {}
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
  bool chance(double p) { return std::bernoulli_distribution(p)(g); }
};

// Dice read from bytes, one or two a throw; past the last byte every throw is its lowest.
struct ByteDice {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
  explicit ByteDice(std::span<const uint8_t> b) : bytes(b) {}
  uint32_t next() { return at < bytes.size() ? bytes[at++] : 0; }
  int in(int lo, int hi) {
    const uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
    uint32_t v = next();
    if (span > 256) v = v << 8 | next();
    return lo + static_cast<int>(v % span);
  }
  bool chance(double p) { return next() < p * 256.0; }
};

// The table a song is pushed near the cap of.
enum class NearCap : uint8_t { none, instruments, command_rows, sequences, orderlist, programs, vibrato_pages, count };

inline const char* near_cap_name(NearCap c) {
  switch (c) {
    case NearCap::instruments:
      return "instruments";
    case NearCap::command_rows:
      return "command rows";
    case NearCap::sequences:
      return "sequences";
    case NearCap::orderlist:
      return "orderlist";
    case NearCap::programs:
      return "program tables";
    case NearCap::vibrato_pages:
      return "vibrato pages";
    default:
      return "none";
  }
}

// What the builder gave the song, for the failure messages.
struct Built {
  Song song;
  std::string what;
};

namespace detail {

template <class D>
void random_instrument(D& d, Song& s, int i, const std::function<void(const std::string&)>& say) {
  const auto at = static_cast<std::size_t>(i);
  s.instr_gt[at] = static_cast<uint8_t>(d.in(0, 3));
  if (d.chance(0.4)) {
    const std::array<uint8_t, 3> vib{static_cast<uint8_t>(d.in(2, 8)), static_cast<uint8_t>(d.in(1, 40)),
                                     static_cast<uint8_t>(d.in(0, 6))};
    if (s.set_instr_vibrato(at, vib)) say("instrument " + std::to_string(i) + " vibrato");
  }
  if (d.chance(0.3)) {
    std::vector<CurveRow> rows{CurveSet{static_cast<uint16_t>(d.in(0x100, 0xE00))}};
    for (int r = d.in(0, 2); r > 0; --r)
      rows.push_back(CurveRamp{static_cast<int16_t>(d.in(-64, 64)), static_cast<uint8_t>(d.in(1, 30))});
    if (s.install_curve_rows(at, 2, rows, d.in(0, static_cast<int>(rows.size()) - 1))) {
      s.instruments[at][15] |= 0x10;  // the pulse slot on
      say("instrument " + std::to_string(i) + " pulse");
    }
  }
  if (d.chance(0.3)) {
    std::vector<CurveRow> rows{CurveSet{static_cast<uint16_t>(d.in(0x100, 0xF00))}};
    if (d.chance(0.3)) {  // a program that opens on a Ramp, from the instrument's cutoff start
      rows[0] = CurveRamp{static_cast<int16_t>(d.in(-512, 512)), static_cast<uint8_t>(d.in(1, 40))};
      s.instruments[at][13] = static_cast<uint8_t>(d.in(0x10, 0xF0));
    }
    const int ramps = d.in(1, 3);
    for (int r = 0; r < ramps; ++r)
      rows.push_back(CurveRamp{static_cast<int16_t>(d.in(-512, 512)), static_cast<uint8_t>(d.in(1, 40))});
    if (s.install_curve_rows(at, 3, rows, d.in(0, ramps))) {
      s.instruments[at][15] |= 0x20;  // the filter slot on
      if (d.chance(0.5)) {
        s.set_filter_control(at, 3, true);
        // (as an imported program gives them: a pass band and a resonance row by row, now and
        // then a routing of the row's own)
        if (d.chance(0.6)) {
          Lane& l = s.lanes[s.instr_lanes[at][3]];
          for (uint8_t& c : l.ctl) {
            const int band = d.in(0, 7), resonance = d.in(0, 15);
            c = static_cast<uint8_t>(band | resonance << 4);
          }
          if (d.chance(0.5)) {
            l.routes.assign(l.rows.size(), 0);
            for (uint8_t& r : l.routes) r = static_cast<uint8_t>(d.chance(0.5) ? d.in(1, 15) : 0);
          }
          say("instrument " + std::to_string(i) + " mode rows");
        }
      }
      say("instrument " + std::to_string(i) + " filter");
    }
  }
}

// One clip's steps and command cells of `len` steps; `rare` lets in the notes a song refuses
// for their own sake (late ones, on an instrument past the song's), which a song of many clips
// would nearly always meet.
template <class D>
void random_steps(D& d, Song& s, int instruments, uint32_t len, std::vector<uint8_t>& steps,
                  std::vector<uint8_t>& cells, bool rare = true, bool wide = false,
                  const std::vector<uint16_t>& arps = {}, bool bends = false, bool glide_runs = false) {
  steps.assign(len * STEP_BYTES, 0);
  cells.assign(len * CMD_BYTES, 0);
  bool sounding = false;
  for (uint32_t k = 0; k < len; ++k) {
    uint8_t* st = &steps[k * STEP_BYTES];
    const int roll = d.in(0, 99);
    uint8_t instr = d.chance(0.05) ? uint8_t(20) : static_cast<uint8_t>(d.in(0, instruments - 1));
    if (!rare && instr >= instruments) instr = 0;
    if (roll < 35 || (k == 0 && roll < 70)) {
      st[0] = static_cast<uint8_t>(d.in(25, 80)), st[2] = instr;
      sounding = true;
      if (d.chance(0.01) && rare) st[1] |= static_cast<uint8_t>(d.in(1, 2) << 1);  // a late note
      if (d.chance(0.05)) st[3] = static_cast<uint8_t>(d.in(1, 15) << 4);          // an accent
    } else if (roll < 45 && sounding) {
      st[0] = static_cast<uint8_t>(d.in(25, 80)), st[1] = PatternStep::TIE, st[2] = instr;
    } else if (roll < (glide_runs ? 80 : 50) && sounding) {
      st[0] = static_cast<uint8_t>(d.in(25, 80)), st[1] = PatternStep::GLIDE, st[2] = instr;
      st[3] = static_cast<uint8_t>(d.in(1, 60));
      if (glide_runs && d.chance(0.85))  // runs of glides at one speed-table entry
        st[1] |= PatternStep::GLIDE_SPEED, st[3] = 1;
      else if (d.chance(0.3))
        st[1] |= PatternStep::GLIDE_SPEED, st[3] = static_cast<uint8_t>(d.in(1, static_cast<int>(s.speeds.size())));
      else if (wide && d.chance(0.3)) st[3] = 0;  // at the instrument's own glide rate
    } else if (roll < 55) {
      st[0] = PatternStep::NOTE_OFF;
    } else if (roll < 57) {
      st[1] = PatternStep::TIE;  // a gate-on without a new note
    }
    if (d.chance(0.12)) {
      std::array<uint8_t, 3> c{};
      switch (d.in(0, 8)) {
        case 6:
          c = {CMD_CTO, static_cast<uint8_t>(d.in(0, 255)), 0};
          break;
        case 7:
          c = {CMD_SR, static_cast<uint8_t>(d.in(0, 255)), 0};
          break;
        case 8:
          c = {CMD_FLT, static_cast<uint8_t>(d.in(0, 255)), static_cast<uint8_t>(d.in(0, 15))};
          break;
        case 0:
          c = {CMD_TMP, static_cast<uint8_t>(d.in(2, 8)), 0};
          break;
        case 1:
          c = {CMD_VOL, static_cast<uint8_t>(d.in(0, 15)), 0};
          break;
        case 2:
          c = {CMD_FX, static_cast<uint8_t>(d.in(1, 2)), static_cast<uint8_t>(d.in(1, 2))};
          break;
        case 3:
          c = {CMD_FX, 0, 0};
          break;
        case 4:
          c = {CMD_VIB, static_cast<uint8_t>(d.in(2, 8)), static_cast<uint8_t>(d.in(1, 40))};
          break;
        default:
          c = {CMD_AD, static_cast<uint8_t>(d.in(0, 255)), 0};
          break;
      }
      if (wide && d.chance(0.5)) {  // any command, its parameters in the song's own ranges
        c[0] = static_cast<uint8_t>(d.in(1, 16));
        const auto [lo1, hi1] = s.command_range(c[0], 0, 0);
        c[1] = static_cast<uint8_t>(d.in(lo1, hi1));
        const auto [lo2, hi2] = s.command_range(c[0], 1, c[1]);
        c[2] = static_cast<uint8_t>(d.in(lo2, hi2));
        if (!arps.empty() && d.chance(0.4))  // one of the song's arpeggios, or the instruments' own
          c = {CMD_ARP,
               d.chance(0.25) ? uint8_t(0)
                              : static_cast<uint8_t>(
                                    arps[static_cast<std::size_t>(d.in(0, static_cast<int>(arps.size()) - 1))]),
               static_cast<uint8_t>(d.in(0, 3))};
        const std::vector<uint8_t> curves = s.vibrato_curves();
        if (!curves.empty() && d.chance(0.2))  // a vibrato curve the song holds
          c = {CMD_VBC, curves[static_cast<std::size_t>(d.in(0, static_cast<int>(curves.size()) - 1))], 0};
      }
      if (s.command_valid(c[0], c[1], c[2])) std::copy(c.begin(), c.end(), cells.begin() + k * CMD_BYTES);
    }
    // (where the song plays its arpeggios: one now and then on a note's own step)
    if (wide && s.params.arp_lane == 2 && !arps.empty() && st[0] != 0 && st[0] <= 127 &&
        cells[k * CMD_BYTES] == 0 && d.chance(0.15)) {
      const std::array<uint8_t, 3> c{
          CMD_ARP,
          static_cast<uint8_t>(arps[static_cast<std::size_t>(d.in(0, static_cast<int>(arps.size()) - 1))]),
          static_cast<uint8_t>(d.in(0, 3))};
      if (s.command_valid(c[0], c[1], c[2])) std::copy(c.begin(), c.end(), cells.begin() + k * CMD_BYTES);
    }
    // (bend dots: a few semitones from the note sounding, on the steps between notes)
    if (bends && sounding && st[0] == 0 && cells[k * CMD_BYTES] == 0 && d.chance(0.3)) {
      const std::array<uint8_t, 3> c{CMD_BND, static_cast<uint8_t>(static_cast<int8_t>(d.in(-4, 4))),
                                     static_cast<uint8_t>(d.chance(0.5) ? 0 : d.in(0, 255))};
      if (s.command_valid(c[0], c[1], c[2])) std::copy(c.begin(), c.end(), cells.begin() + k * CMD_BYTES);
    }
    // (where a cutoff command on a note's step starts its instrument's filter program there)
    if (wide && s.params.cut_start && st[0] != 0 && st[0] <= PatternStep::NOTE_MAX && !(st[1] & 0x90) &&
        st[2] < MAX_INSTRUMENTS && s.instr_lanes[st[2]][3] != 0 && (s.instruments[st[2]][15] & 0x20) &&
        cells[k * CMD_BYTES] == 0 && d.chance(0.4)) {
      const std::array<uint8_t, 3> c{CMD_CTO, static_cast<uint8_t>(d.in(0x20, 0xE0)), 0};
      if (s.command_valid(c[0], c[1], c[2])) std::copy(c.begin(), c.end(), cells.begin() + k * CMD_BYTES);
    }
  }
}

// Automation lane events beside the clips' cells: on a voice's lane at a step that holds a
// command of its own (the two chain on one event), or a volume on the global lane; never one that sets
// what a command on the same tick sets.
template <class D>
void random_lane_events(D& d, Song& s, uint32_t len, const std::function<void(const std::string&)>& say) {
  for (int n = d.in(1, 6); n > 0; --n) {
    const auto on_tick = compete::competing_commands(s, 0, len);
    const std::size_t lane = static_cast<std::size_t>(d.in(0, 3));
    uint32_t tick = static_cast<uint32_t>(d.in(0, static_cast<int>(len) - 1));
    if (lane < 3 && d.chance(0.7))  // a step of that voice with a command
      for (const auto& [t, items] : on_tick)
        if (t >= tick && std::any_of(items.begin(), items.end(), [&](const compete::CompeteItem& i) {
              return i.origin == 0 && i.place == lane;
            })) {
          tick = t;
          break;
        }
    const std::array<uint8_t, 4> voice_kinds{CMD_AD, CMD_SR, CMD_VOL, CMD_CTO};
    const uint8_t kind = lane == 3 ? uint8_t{CMD_VOL} : voice_kinds[static_cast<std::size_t>(d.in(0, 3))];
    const auto [lo1, hi1] = s.command_range(kind, 0, 0);
    const uint8_t p1 = static_cast<uint8_t>(d.in(lo1, hi1));
    if (!s.command_valid(kind, p1, 0)) continue;
    const auto at = s.free_lane_tick(lane, static_cast<uint16_t>(tick), 0);
    if (!at || *at >= len) continue;
    bool clash = false;
    const compete::Side mine{false, kind, p1, static_cast<unsigned>(lane)};
    if (auto it = on_tick.find(*at); it != on_tick.end())
      for (const compete::CompeteItem& i : it->second)
        clash |= compete::target_key(mine, {i.velocity, i.kind, i.p1, i.place}).has_value();
    if (clash) continue;
    s.automation[lane].push_back(LaneEvent{*at, kind, p1, 0});
    say("lane " + std::to_string(lane) + " event at " + std::to_string(*at));
  }
}

// The player settings a song may change from the new song's, each now and then.
template <class D>
void random_params(D& d, Song& s, const std::function<void(const std::string&)>& say) {
  Params& p = s.params;
  const auto maybe = [&](const char* name, uint8_t& field, int hi) {
    if (!d.chance(0.15)) return;
    field = static_cast<uint8_t>(d.in(0, hi));
    say(std::string(name) + " " + std::to_string(field));
  };
  if (d.chance(0.15))
    p.hard_restart = !p.hard_restart, say(p.hard_restart ? "hard restart" : "no hard restart");
  if (d.chance(0.1))
    p.swing = static_cast<uint16_t>(d.in(0, 0xFFFF)), say("swing " + std::to_string(p.swing));
  maybe("adsr_sf2", p.adsr_sf2, 1);
  maybe("write_order", p.write_order, 3);
  maybe("hr_window", p.hr_window, 2);
  maybe("pulse_fetch", p.pulse_fetch, 1);
  maybe("fx_tick0", p.fx_tick0, 1);
  maybe("vib_centre", p.vib_centre, 1);
  maybe("arp_first", p.arp_first, 1);
  maybe("arp_sticky", p.arp_sticky, 1);
  maybe("filter_law", p.filter_law, 1);
  maybe("glide_law", p.glide_law, 2);
  maybe("filt_last", p.filt_last, 1);
  maybe("cut_start", p.cut_start, 1);
  maybe("pack_fold", p.pack_fold, 1);
  maybe("pack_clipstagger", p.pack_clipstagger, 1);
  maybe("pack_gstagger", p.pack_gstagger, 1);
  maybe("low_raster", p.low_raster, 1);
  if (d.chance(0.25)) {
    p.buffered_writes = 1;
    p.buffer_form = static_cast<uint8_t>(d.in(0, 2));
    say("buffered writes, form " + std::to_string(p.buffer_form));
  }
  maybe("note_delay", p.note_delay, 1);
  maybe("bend_rule", p.bend_rule, 1);
  maybe("pitch_layer", p.pitch_layer, 1);
  maybe("pack_freq_gen", p.pack_freq_gen, 1);
}

}  // namespace detail

// With `wide`, the song also changes player settings and may hold any command.
template <class D>
Built random_song(D& d, NearCap near = NearCap::none, bool wide = false, bool glide_runs = false) {
  Built b{Song::new_blank(), ""};
  Song& s = b.song;
  const std::function<void(const std::string&)> say = [&](const std::string& t) {
    b.what += (b.what.empty() ? "" : ", ") + t;
  };
  if (near != NearCap::none) say(std::string("near the cap of ") + near_cap_name(near));
  s.params.origin = static_cast<uint8_t>(d.in(0, 5));
  s.params.speed = static_cast<uint8_t>(d.in(2, 8));
  say("origin " + std::to_string(s.params.origin) + ", speed " + std::to_string(s.params.speed));
  if (d.chance(0.2)) {
    s.params.multispeed_mode = 0;
    s.params.multispeed = static_cast<uint8_t>(d.in(2, 3));
    say("multispeed " + std::to_string(s.params.multispeed));
  } else if (d.chance(wide ? 0.25 : 0.1)) {
    s.params.multispeed_mode = 1;
    s.params.voice_rates = {static_cast<uint8_t>(d.in(1, 2)), static_cast<uint8_t>(d.in(1, 2)), 1};
    if (wide && d.chance(0.5))  // rates no one count of calls serves alike: a schedule of passes
      s.params.voice_rates = {static_cast<uint8_t>(d.in(1, 3)), static_cast<uint8_t>(d.in(1, 3)),
                              static_cast<uint8_t>(d.in(1, 3))};
    say("Instruments multispeed");
  }
  if (wide) detail::random_params(d, s, say);
  if (s.params.glide_law == 2 && d.chance(0.7))  // the fused glides play under the Quillbox rules
    s.params.origin = 1, say("origin 1 for the fused glides");
  s.speeds = {{0x00, static_cast<uint8_t>(d.in(4, 0x40))}, {0x01, static_cast<uint8_t>(d.in(0, 255))}};
  if (wide && d.chance(0.3)) {  // a note-relative entry: the semitone's width shifted right
    s.speeds.push_back({0x80, static_cast<uint8_t>(d.in(0, 6))});
    say("note-relative speed, shift " + std::to_string(s.speeds.back()[1]));
  }
  // instruments 0 .. n-1; some with a vibrato, one perhaps through a filter program
  int instruments = d.in(1, 3);
  if (near == NearCap::instruments)
    instruments = d.in(static_cast<int>(MAX_INSTRUMENTS) - 4, static_cast<int>(MAX_INSTRUMENTS));
  if (near == NearCap::programs) instruments = d.in(24, static_cast<int>(MAX_INSTRUMENTS));
  for (int i = 1; i < instruments; ++i) s.add_instrument();
  instruments = std::max<int>(1, std::min<int>(instruments, static_cast<int>(s.names.size())));
  if (near == NearCap::instruments || near == NearCap::programs)
    say(std::to_string(instruments) + " instruments");
  for (int i = 0; i < instruments; ++i) detail::random_instrument(d, s, i, say);
  // (wide: arpeggios from chords, generated vibrato curves and the instruments' own rates)
  std::vector<uint16_t> arps;
  if (wide) {
    for (int a = d.chance(0.4) ? d.in(1, 2) : 0; a > 0; --a) {
      std::vector<uint8_t> chord{0};
      for (int k = d.in(1, 3); k > 0; --k) chord.push_back(static_cast<uint8_t>(d.in(1, 12)));
      // (named, as the arpeggio list holds only arpeggios a musician can pick)
      if (auto lane = s.arpeggio_for_chord(chord, static_cast<uint8_t>(d.in(1, 3))); lane && *lane < 256) {
        s.name_arpeggio(*lane, "chord " + std::to_string(*lane));
        arps.push_back(*lane), say("arpeggio " + std::to_string(*lane));
      }
    }
    if (!arps.empty() && d.chance(0.6)) {
      s.params.arp_lane = 2, say("arpeggio lanes played");
      if (d.chance(0.4)) s.params.arp_sticky = 1, say("arpeggios sticky");
    }
    for (int i = 0; i < instruments; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (d.chance(s.params.multispeed_mode == 1 ? 0.5 : 0.2) &&
          s.set_instr_vibgen(at, {static_cast<uint8_t>(d.in(0, 255)), static_cast<uint8_t>(d.in(0, 255)),
                                  static_cast<uint8_t>(d.in(0, 255)), static_cast<uint8_t>(d.in(0, 255))}))
        say("instrument " + std::to_string(i) + " vibrato curve");
      // a pitch program of relative steps, one that adds up lap by lap now and then
      if (d.chance(0.2)) {
        std::vector<uint8_t> offsets;
        for (int k = d.in(1, 3); k > 0; --k) offsets.push_back(static_cast<uint8_t>(d.in(0, 12)));
        s.write_chord_lane(at, 0, offsets);
        const bool adds = d.chance(0.5);
        if (adds) s.instruments[at][3] &= 0xFE;
        say("instrument " + std::to_string(i) + (adds ? " adding" : "") + " pitch program");
      }
      // legato (no new attack on a sounding voice) and the filter routing its notes set
      if (d.chance(0.12)) s.instruments[at][15] |= 0x02, say("instrument " + std::to_string(i) + " legato");
      if (d.chance(0.12)) s.instruments[at][15] |= 0x80, say("instrument " + std::to_string(i) + " routes");
      // the gate off late, the pulse walking on through the hard restart, a default glide
      // rate, a first waveform kept from the note before
      if (d.chance(0.1)) s.instruments[at][15] |= 0x08, say("instrument " + std::to_string(i) + " gate off late");
      if (d.chance(0.2)) s.instruments[at][15] |= 0x04, say("instrument " + std::to_string(i) + " pulse walks on");
      if (d.chance(0.15)) {
        s.instr_glide[at] = static_cast<uint8_t>(d.in(1, 60));
        say("instrument " + std::to_string(i) + " glide " + std::to_string(s.instr_glide[at]));
      }
      if (d.chance(0.1)) {
        s.instr_fw[at] = static_cast<uint8_t>(d.in(0xFE, 0xFF));
        say("instrument " + std::to_string(i) + " first waveform " + std::to_string(s.instr_fw[at]));
      }
      if (s.params.multispeed_mode == 1 && d.chance(0.3)) {
        const auto slot = static_cast<uint8_t>(d.in(0, 4));
        if (s.set_instr_rate(at, slot, static_cast<uint8_t>(d.in(1, 2))))
          say("instrument " + std::to_string(i) + " rate " + std::to_string(slot));
      }
    }
  }
  if (near == NearCap::programs)  // every instrument with programs of its own
    for (int i = 0; i < instruments; ++i) {
      const auto at = static_cast<std::size_t>(i);
      std::vector<CurveRow> pulse{
          CurveSet{static_cast<uint16_t>(0x100 + 0x20 * i)},
          CurveRamp{static_cast<int16_t>(d.in(-64, 64)), static_cast<uint8_t>(d.in(1, 30))},
          CurveRamp{static_cast<int16_t>(d.in(-64, 64)), static_cast<uint8_t>(d.in(1, 30))}};
      if (s.install_curve_rows(at, 2, pulse, 1)) s.instruments[at][15] |= 0x10;
      std::vector<CurveRow> filt{
          CurveSet{static_cast<uint16_t>(0x100 + 0x30 * i)},
          CurveRamp{static_cast<int16_t>(d.in(-512, 512)), static_cast<uint8_t>(d.in(1, 40))},
          CurveRamp{static_cast<int16_t>(d.in(-512, 512)), static_cast<uint8_t>(d.in(1, 40))}};
      if (s.install_curve_rows(at, 3, filt, 1)) s.instruments[at][15] |= 0x20;
    }

  std::vector<uint8_t> steps, cells;
  if (near == NearCap::vibrato_pages) {
    // Under the fused glide rule every glide becomes a vibrato curve of its own: three voices
    // of glides at changing rates and intervals fill the first page and spill into the second.
    // (One call a frame, and no instrument vibrato: neither shares a song with them.)
    s.params.origin = 1, s.params.glide_law = 2;
    s.params.multispeed_mode = 0, s.params.multispeed = 1;
    for (int i = 0; i < instruments; ++i) (void)s.set_instr_vibrato(static_cast<std::size_t>(i), {0, 0, 0});
    const uint32_t len = 32;
    const int glides = d.in(40, 80);
    say(std::to_string(glides) + " glides");
    for (uint8_t v = 0; v < 3; ++v) {
      steps.assign(len * STEP_BYTES, 0);
      cells.assign(len * CMD_BYTES, 0);
      for (uint32_t k = 0; k < len; ++k) {
        uint8_t* st = &steps[k * STEP_BYTES];
        st[0] = static_cast<uint8_t>(d.in(25, 80)), st[2] = 0;
        if (k > 0 && static_cast<int>(v * len + k) % 96 < glides)
          st[1] = PatternStep::GLIDE, st[3] = static_cast<uint8_t>(d.in(1, 60));
      }
      s.add_clip(v, 0, steps, cells, 0, "");
    }
    s.loop_b = len;
    return b;
  }
  if (near == NearCap::sequences || near == NearCap::orderlist) {
    // many short clips, one after the other: distinct ones on every voice, or one voice's run
    // of a few clips under changing transposes
    const uint32_t len = static_cast<uint32_t>(d.in(1, 2));
    const int per_voice = near == NearCap::sequences ? d.in(78, 86) : d.in(200, 250);
    for (uint8_t v = 0; v < 3; ++v) {
      if (near == NearCap::orderlist && v > 0) break;
      for (int c = 0; c < per_voice; ++c) {
        if (near == NearCap::sequences || c < 4)
          detail::random_steps(d, s, instruments, len, steps, cells, false);
        if (steps[0] == 0 && near == NearCap::sequences)  // every clip its own
          steps[0] = static_cast<uint8_t>(25 + (c + 97 * v) % 60), steps[2] = 0;
        const int8_t trans = near == NearCap::orderlist ? static_cast<int8_t>(d.in(-12, 12)) : 0;
        if (!s.add_clip(v, static_cast<uint32_t>(c) * len, steps, cells, trans, "")) break;
      }
    }
    say(std::to_string(s.pool.size()) + " clips");
    s.loop_b = static_cast<uint32_t>(per_voice) * len;
    return b;
  }
  const uint32_t len = d.chance(0.5) && near != NearCap::command_rows ? 16 : 32;
  // (wide: bend dots now and then, played as pitch bends or as bend lines on top)
  const bool bends = wide && d.chance(0.25);
  if (bends) {
    say("bend dots");
    if (d.chance(0.5)) s.params.bend_rule = 1, say("bends on the pitch path");
    else if (d.chance(0.5)) s.params.pitch_layer = 1, say("bend lines on top");
  }
  int ad_rows = near == NearCap::command_rows ? d.in(56, 72) : 0;
  if (ad_rows) say(std::to_string(ad_rows) + " AD rows");
  for (uint8_t v = 0; v < 3; ++v) {
    if (d.chance(0.2) && near != NearCap::command_rows) {
      say("voice " + std::to_string(v) + " rests");
      continue;
    }
    detail::random_steps(d, s, instruments, len, steps, cells, near == NearCap::none, wide, arps, bends,
                         glide_runs);
    if (near == NearCap::command_rows)  // distinct AD rows, 56 to 72 a song, on the first steps
      for (uint32_t k = 0; k < len && ad_rows > 0; ++k, --ad_rows) {
        const std::array<uint8_t, 3> c{CMD_AD, static_cast<uint8_t>(3 * ad_rows), 0};
        if (s.command_valid(c[0], c[1], c[2])) std::copy(c.begin(), c.end(), cells.begin() + k * CMD_BYTES);
      }
    s.add_clip(v, 0, steps, cells, static_cast<int8_t>(d.in(-2, 2)), "");
  }
  s.loop_b = len;
  if (wide && d.chance(0.3)) detail::random_lane_events(d, s, len, say);
  if (wide && d.chance(0.15)) {  // exported from a start point inside, looping there or before it
    s.loop_on = true;
    s.loop_a = static_cast<uint32_t>(d.in(1, static_cast<int>(len) - 2));
    s.loop_r = d.chance(0.5) ? s.loop_a : static_cast<uint32_t>(d.in(0, static_cast<int>(s.loop_a)));
    say("start point " + std::to_string(s.loop_a) + ", loop point " + std::to_string(s.loop_r));
  }
  return b;
}

// The song a fuzzer input stands for: its first byte picks the table the song is pushed near the
// cap of, and whether the song may change player settings and hold any command; the rest are the
// dice. No bytes give a blank song's throws.
inline Built fuzzed_song(std::span<const uint8_t> bytes) {
  const auto kinds = static_cast<uint8_t>(NearCap::count);
  const uint8_t first = bytes.empty() ? 0 : bytes[0];
  ByteDice d(bytes.empty() ? bytes : bytes.subspan(1));
  return random_song(d, static_cast<NearCap>(first % kinds), (first / kinds) & 1);
}

// A refusal is one sentence: not empty, one line.
inline bool a_sentence(const std::string& e) { return !e.empty() && e.find('\n') == std::string::npos; }

// One song's outcome: its refusal or the faults the checks found; the switches reached.
struct Verdict {
  bool accepted = false;
  std::string refusal;
  std::vector<std::string> faults;
  std::set<std::string> names;    // the switches the packer binds (upper-case names)
  std::set<std::string> reached;  // those bound to a value other than 0
  // what the note check held in the two runs: note ends whose gate fall it looked for, seizes of
  // the filter whose program's frames it compared
  int ends = 0, seizes = 0, filter_frames = 0, mode_frames = 0;
};

inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

// The song as the note check reads it, and the ticks it reads: from a start point the song cut
// there (the laid-out spans up to their end, where the export loops), with the sticky
// arpeggios in force at the start point carried in, as the export carries them; else the song.
struct NoteReading {
  Song song;
  uint32_t end = 0;  // 0: no end
  std::array<uint16_t, 3> carried_arp{};
  std::vector<StateCommand> carried;  // every command the export carries in
};

inline NoteReading note_reading(const Song& song) {
  auto cut = song.loop_range_song();
  if (!cut) return {song, 0, {}, {}};
  NoteReading r{std::move(cut->song), cut->end_tick, {}, cut->state.commands};
  for (const StateCommand& c : cut->state.commands)
    if (c.kind == CMD_ARP && c.voice < 3) r.carried_arp[c.voice] = c.p1;
  return r;
}

// A run cut before tick `end` (none where `end` is 0).
inline SongRun run_before_tick(SongRun run, uint32_t end) {
  if (end == 0 || run.tick_frame.size() <= end) return run;
  run.frames.resize(run.tick_frame[end]);
  run.frame_tick.resize(run.frames.size());
  run.tick_frame.resize(end);
  return run;
}

// `notes`: hold both runs to the song's notes too.
inline Verdict check_song(const Song& song, int frames, bool notes = true) {
  Verdict v;
  // A generated frequency table the compact export refuses: the export under test is then the
  // plain one, which generates it, against the song played from the blob's own table.
  const bool gen = song.params.pack_freq_gen != 0;
  Song table_song = song;
  table_song.params.pack_freq_gen = 0;
  const Song& ref_song = gen ? table_song : song;
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  auto layout = pack3::export_::compact_layout(song, compact);
  if (gen) {
    if (layout) {
      v.faults.push_back("the compact export builds a generated frequency table it says it refuses");
    } else if (!a_sentence(layout.error())) {
      v.faults.push_back("the refusal is no one-line sentence: " + layout.error());
    }
    layout = pack3::export_::compact_layout(song, {});
  }
  // From a start point both exports play the song cut there, with the commands in force at it
  // carried in: the reference is then the export with every compact form off.
  const bool cut = song.loop_range_song().has_value();
  auto preview = cut ? [&]() -> morvane::Result<pack3::PlayerImage> {
    auto plain = pack3::export_::compact_layout(ref_song, {});
    if (!plain) return morvane::fail(plain.error());
    return std::move(plain->image);
  }()
                     : song_image(ref_song);
  if (!preview) {
    v.refusal = preview.error();
    if (!a_sentence(v.refusal)) v.faults.push_back("the refusal is no one-line sentence: " + v.refusal);
    if (layout) v.faults.push_back("the preview refuses (" + v.refusal + "), the export does not");
    return v;
  }
  v.accepted = true;
  if (!layout) {
    v.faults.push_back("the preview builds, the compact export does not: " + layout.error());
    return v;
  }
  for (const pack3::PlayerImage* img : {&*preview, &layout->image})
    if (auto defs = pack3::law_defs(img->packed, img->player_addr, std::nullopt))
      for (const asm6502::SymbolBinding& d : *defs) {
        if (d.name.empty() || !std::isupper(static_cast<unsigned char>(d.name[0]))) continue;
        v.names.insert(d.name);
        // (an axis is reached where it differs from its default: RT_SKIP's is 1)
        const Switch* w = find_switch(d.name);
        const int64_t off = w && w->kind == SwitchKind::axis && w->fallback == "1" ? 1 : 0;
        if (d.value != off) v.reached.insert(d.name);
      }
  // The filter block runs before the voices or, under FILT_LAST, after them. The compact export
  // leaves out a filter program the song never reaches (from its start point), and with it
  // FILT_LAST, which only a filter program turns on: the exports then differ in where each call
  // writes the filter's registers. Compared call by call, the voices' writes and the filter's
  // apart; the block that runs first in its call writes what the other wrote a call before (a
  // volume, cutoff or routing a voice's command set in that call), so its writes are held to
  // those of the call before.
  const bool filter_moves = preview->packed.axes.FILT_LAST != layout->image.packed.axes.FILT_LAST;
  const bool preview_last = preview->packed.axes.FILT_LAST != 0;
  const int calls = pack3::calls_per_frame(preview->packed);
  // (the compact export's records are the preview's, merged and fewer: never more calls a frame)
  if (const int own = pack3::calls_per_frame(layout->image.packed); own > calls)
    v.faults.push_back("the compact export calls play " + std::to_string(own) +
                       " times a frame, the preview " + std::to_string(calls));
  const auto compared = [&](const pack3::PlayerImage& img) {
    return filter_moves ? run_song(img, frames * calls, 1) : run_song(img, frames);
  };
  const SongRun a = compared(*preview);
  const SongRun c = compared(layout->image);
  if (!a.error.empty() || !c.error.empty()) {
    v.faults.push_back("the run fails: " + a.error + c.error);
    return v;
  }
  if (a.frames.size() != c.frames.size()) {
    v.faults.push_back("the runs differ in length");
    return v;
  }
  // frame for frame; the export leaves out a resting voice, whose 0s the preview writes
  unsigned written = 0;
  for (const auto& frame : c.frames)
    for (const cpu6502::RegWrite& w : frame)
      if (w.reg < 21) written |= 1u << (w.reg / 7);
  const unsigned left_out = 7u & ~written;
  using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
  // (the filter's writes of each call, where the block moves)
  std::vector<Writes> filter_want(c.frames.size()), filter_got(c.frames.size());
  const auto take_filter = [](Writes& writes, Writes& filter) {
    const auto voices_end =
        std::stable_partition(writes.begin(), writes.end(), [](const auto& w) { return w.first < 21; });
    filter.assign(voices_end, writes.end());
    writes.erase(voices_end, writes.end());
  };
  for (std::size_t f = 0; f < c.frames.size(); ++f) {
    Writes want, got;
    for (const cpu6502::RegWrite& w : a.frames[f]) {
      if (w.reg < 21 && (left_out & (1u << (w.reg / 7)))) {
        if (w.value != 0)
          v.faults.push_back("frame " + std::to_string(f) + ": the preview writes a resting voice");
        continue;
      }
      want.push_back({w.reg, w.value});
    }
    for (const cpu6502::RegWrite& w : c.frames[f]) got.push_back({w.reg, w.value});
    if (filter_moves) {
      take_filter(want, filter_want[f]);
      take_filter(got, filter_got[f]);
      // (the first block's writes of this call against the last block's of the call before)
      const std::vector<Writes>& first = preview_last ? filter_got : filter_want;
      const std::vector<Writes>& last = preview_last ? filter_want : filter_got;
      if (f >= 1 && first[f] != last[f - 1]) {
        v.faults.push_back("call " + std::to_string(f) +
                           ": the compact export's filter writes differ from the preview's");
        break;
      }
    }
    if (want != got) {
      v.faults.push_back((filter_moves ? "call " : "frame ") + std::to_string(f) +
                         ": the compact export's writes differ from the preview's");
      break;
    }
  }
  // the song's own notes: gates on their ticks, pitches, no other gate (call by call)
  if (!notes) return v;
  // Buffered writes reach the chip at the start of the next call, but per voice, where each
  // voice's registers are copied once its work is done.
  const std::size_t lag = song.params.buffered_writes && !preview->packed.axes.BUF_VOICE ? 1 : 0;
  const NoteReading reading = note_reading(song);
  // (each image at its own calls a frame: the two may differ under the Instruments multispeed)
  const auto one_call = [&](const pack3::PlayerImage& img) {
    const int own = pack3::calls_per_frame(img.packed);
    return run_before_tick(landed_early(run_song(img, frames * own + static_cast<int>(lag), 1), lag),
                           reading.end);
  };
  const SongRun a1 = one_call(*preview);
  const SongRun c1 = one_call(layout->image);
  for (const SongRun* run : {&a1, &c1}) {
    NoteCheck n = check_notes(reading.song, *run, true, reading.carried_arp);
    const int own = pack3::calls_per_frame((run == &a1 ? *preview : layout->image).packed);
    const int per = song.params.multispeed_mode == 1 ? own : 1;
    check_gate_falls(reading.song, *run, per, n, reading.carried);
    check_filter_rows(reading.song, *run, per, n);
    const std::string who = run == &a1 ? "preview" : "export";
    if (n.gate_missed) v.faults.push_back(who + ": gates missed" + joined(n.gate_faults));
    if (n.extra_starts) v.faults.push_back(who + ": extra note starts" + joined(n.gate_faults));
    if (n.pitch_missed) v.faults.push_back(who + ": pitches missed" + joined(n.pitch_faults));
    if (n.fall_missed || n.extra_falls)
      v.faults.push_back(who + ": " + std::to_string(n.fall_missed) + " gate falls missed, " +
                         std::to_string(n.extra_falls) + " extra" + joined(n.fall_faults));
    if (n.filter_missed) v.faults.push_back(who + ": filter rows missed" + joined(n.filter_faults));
    v.ends += n.ends, v.seizes += n.seizes, v.filter_frames += n.filter_frames, v.mode_frames += n.mode_frames;
  }
  return v;
}

}  // namespace player::testing
