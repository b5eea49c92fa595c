// Test and benchmark support for whole songs: the default song and the GoatTracker fixture
// songs as the editor opens them, their player images as the packer builds them, and a run of
// the image on the CPU that keeps every frame's SID writes, each call's cycles and, at every
// tick, each voice's sequencer variables.
#pragma once

#include "sidcore/files/default_song.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/song/song.h"
#include "sidcore/tables/freq.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace player::testing {

inline morvane::Result<Song> default_song() {
  auto save = files::default_save_file();
  if (!save) return morvane::fail(save.error());
  return Song::from_save(std::move(*save));
}

// The four GoatTracker songs of the shared fixtures, in the order their figures are quoted.
inline const std::array<const char*, 4>& gt_fixture_names() {
  static const std::array<const char*, 4> names{"consultant.sng", "everlasting.sng", "tempo2test.sng",
                                                "wavecmdtest.sng"};
  return names;
}

inline std::filesystem::path gt_fixture_dir(const char* fixtures) {
  return std::filesystem::path(fixtures) / "goattracker";
}

// The song as the editor opens an imported GoatTracker file.
inline morvane::Result<Song> gt_song(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return morvane::fail("cannot read " + file.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto imported = import::import_song(bytes, {});
  if (!imported) return morvane::fail(imported.error());
  auto save = read_project_value(std::move(imported->project));
  if (!save) return morvane::fail(save.error());
  return Song::from_save(std::move(*save));
}

inline morvane::Result<pack3::PlayerImage> song_image(const Song& song) {
  return pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song), 0x0800,
                                         pack3::default_main_pass(), pack3::SourceChoice::embedded);
}

// A voice's sequencer variables read right after the call that played a tick.
struct VoiceVars {
  uint8_t olpos = 0, pattptr = 0, dur = 0, seqlo = 0, seqhi = 0;
};

struct SongRun {
  std::vector<std::vector<cpu6502::RegWrite>> frames;  // every write of each frame, in order
  std::vector<uint32_t> frame_tick;                    // the tick each frame belongs to
  std::vector<uint32_t> tick_frame;                    // the frame each tick began on
  std::vector<std::array<VoiceVars, 3>> at_tick;       // per tick
  std::vector<uint64_t> call_cycles;                   // the cycles of every play call
  std::string error;                                   // an emulation error, with its frame
  uint64_t peak() const {
    return call_cycles.empty() ? 0 : *std::max_element(call_cycles.begin(), call_cycles.end());
  }
  // The filter routing bit `bit` of $D417 (bit 0 the first voice) at each frame's end; -1
  // until the register is written.
  std::vector<int> routed(unsigned bit) const {
    std::vector<int> out;
    int r = -1;
    for (const auto& frame : frames) {
      for (const cpu6502::RegWrite& w : frame)
        if (w.reg == 0x17) r = (w.value >> bit) & 1;
      out.push_back(r);
    }
    return out;
  }
  double mean() const {
    uint64_t sum = 0;
    for (uint64_t c : call_cycles) sum += c;
    return call_cycles.empty() ? 0.0 : static_cast<double>(sum) / static_cast<double>(call_cycles.size());
  }
};

// Runs init and `frames` frames of the image's player, of `calls` play calls each (none: the
// image's calls a frame; 1: each call a frame of its own, as the song's ticks count them). A
// tick is counted on the call after which `speed_counter` reads 0 where it did not before (the
// player's tick frame).
inline SongRun run_song(const pack3::PlayerImage& image, int frames, std::optional<uint8_t> calls_each = {}) {
  SongRun run;
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(image.memory.begin(), image.memory.end(), mem->ram.begin());
  const auto sym = [&](const char* name) { return image.symbols.get(name).value_or(0); };
  const uint16_t init = sym("init"), play = sym("play"), counter = sym("speed_counter");
  const uint16_t olpos = sym("v_olpos"), pattptr = sym("v_pattptr"), dur = sym("v_dur");
  const uint16_t seqlo = sym("v_seqlo"), seqhi = sym("v_seqhi");
  const uint8_t calls = std::max<uint8_t>(1, calls_each.value_or(pack3::calls_per_frame(image.packed)));
  cpu6502::Cpu6502 cpu;
  if (auto r = cpu.run_call(*mem, init); !r) {
    run.error = "init: " + r.error();
    return run;
  }
  mem->log.clear();
  uint8_t before = mem->ram[counter];
  for (int f = 0; f < frames; ++f) {
    for (uint8_t c = 0; c < calls; ++c) {
      cpu.cycles = 0;
      if (auto r = cpu.run_call(*mem, play); !r) {
        run.error = "frame " + std::to_string(f) + ": " + r.error();
        return run;
      }
      run.call_cycles.push_back(cpu.cycles);
      const uint8_t now = mem->ram[counter];
      if (now == 0 && before != 0) {
        run.tick_frame.push_back(static_cast<uint32_t>(f));
        std::array<VoiceVars, 3> vars{};
        for (int v = 0; v < 3; ++v) {
          const auto at = [&](uint16_t var) { return mem->ram[static_cast<uint16_t>(var + 7 * v)]; };
          vars[static_cast<size_t>(v)] = {at(olpos), at(pattptr), at(dur), at(seqlo), at(seqhi)};
        }
        run.at_tick.push_back(vars);
      }
      before = now;
    }
    run.frames.push_back(std::move(mem->log));
    mem->log.clear();
    run.frame_tick.push_back(run.tick_frame.empty() ? 0 : static_cast<uint32_t>(run.tick_frame.size() - 1));
  }
  return run;
}

// One note of the song as the song model gives it: the voice, the tick it starts on, its note
// value (the note with the clip's transpose: the frequency table's index), how it begins and
// its instrument. A gate-on without a note (an empty step's tie) is one of value 0, a tie
// that raises the gate.
struct SongNote {
  uint8_t voice = 0;
  uint32_t tick = 0;
  uint8_t value = 0;
  bool glide = false;
  uint8_t instr = 0;  // the instrument sounding: the last struck note's (a tie and a glide start
                      // none of their own, whatever their step names)
  bool tie = false;   // tied to the note before: a new pitch, no new attack
  bool tie_keys = false;  // a tie that raises the gate too (the SID Factory II form, flag $01)
  bool slides = false;    // a slide (FX. 1 to 3, or a glide's) runs on the voice from this tick on
  uint8_t late = 0;       // the note's delay in frames past its tick's first
  uint16_t vib_reach = 0;  // how far a VIB command in force moves the pitch: rate x depth (0xffff:
                           // a depth that follows the note)
  bool bends = false;      // a bend line or a vibrato curve (BND, VBC) has the pitch on this tick
  uint16_t arp = 0;        // the arpeggio lane an ARP put in force (0: none)
  uint16_t wave_to = 0;    // the waveform program a wave re-point (RPT 1) on the note's step jumps to
                           // (a tie's: one on its step, or in force from before it since the
                           // last struck note, which the tie walks on)
  uint8_t vib_follow = 0;  // a VIB in force whose depth follows the note (vib_reach 0xffff): its depth
  bool operator==(const SongNote&) const = default;
};

// The notes of the song's voices over its first `ticks` ticks, each voice wrapping to its loop
// start at its end as the song's order lists do.
inline std::vector<SongNote> song_notes(const Song& song, uint32_t ticks) {
  std::vector<SongNote> out;
  const auto timing = song.order_timing();
  for (uint8_t v = 0; v < VOICES; ++v) {
    const auto spans = song.visible_spans(v);
    const OrderTiming& t = timing[v];
    bool slide = false;  // FX. 1 or 2 or a glide in force: until FX. 0, a VIB or a note struck anew
    uint16_t vib = 0;    // a VIB's reach in force: until FX. 0
    uint8_t vib_follow = 0;  // (the depth of one that follows the note)
    uint8_t sounding = 0;    // the last struck note's instrument, which a tie or a glide keeps
    // In the Quillbox family the slides and vibratos move an offset added to the frequency, which
    // a struck note clears and nothing else: a tie after one, even where an FX. 0 ends it, keeps
    // the pitch it moved.
    const bool offset_kept = song.origin_family() == 1;
    bool offset = false;  // a slide or a VIB has run since the last struck note
    // A VBC's curve runs from its tick (a note struck on its step plays it from its first frame)
    // on through the ties after it, until a note is struck anew. A BND is a bend
    // dot: the pitch slides to it from the note's start or the dot before (the note's own
    // tick is on the line), lands on the dot's pitch at its step and holds it, until a note is
    // struck anew; a struck note with a dot on its own step plays the dot's pitch. An ARP plays its lane from its tick until a note is
    // struck anew, neither tied nor gliding in (under the sticky rule until the next ARP).
    bool bends = false;
    std::size_t struck = out.size();  // the entries from here on are this voice's since its last struck note
    uint16_t arp = 0;
    uint16_t wave = 0;  // the waveform program an RPT 1 put in force since the last struck note
    const bool sticky = song.params.arp_sticky != 0;
    std::map<uint32_t, uint16_t> lane_wave;  // the voice lane's RPT 1 events by tick
    if (v < song.automation.size())
      for (const LaneEvent& e : song.automation[v])
        if (e.kind == CMD_RPT && e.p1 == 1) lane_wave[e.tick] = e.p2;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
      uint32_t at = tick;
      if (at >= t.total) {
        if (t.total == 0 || t.loop_start >= t.total) break;
        at = t.loop_start + (at - t.loop_start) % (t.total - t.loop_start);
      }
      for (const VisibleSpan& s : spans) {
        if (at < s.tick || at >= s.tick + s.len) continue;
        const ClipInst& clip = song.arrangement[v][s.clip];
        auto step = song.pattern_step(clip.seq, s.step + (at - s.tick));
        auto cmd = song.pattern_command(clip.seq, s.step + (at - s.tick));
        const bool note = step && step->note != PatternStep::NOTE_EMPTY && step->note <= PatternStep::NOTE_MAX;
        const bool tie = note && (step->flags & PatternStep::TIE) != 0;
        const bool glide = note && (step->flags & PatternStep::GLIDE) != 0;
        if (note && !tie) slide = glide;  // (a glide's portamento runs on through ties)
        if (cmd && cmd->kind == CMD_FX) slide = cmd->p1 >= 1 && cmd->p1 <= 3;  // up, down, to the note
        if (cmd && cmd->kind == CMD_VIB)
          slide = false, vib = cmd->p1 & 0x80 ? 0xFFFF : (cmd->p1 & 0x7F) * cmd->p2, vib_follow = cmd->p2;
        if (cmd && cmd->kind == CMD_FX && cmd->p1 == 0) vib = 0;
        if (note && !tie && !glide) offset = false;
        if (slide || vib != 0) offset = true;
        if (note && !tie) bends = false;
        if (note && !tie && !glide && !sticky) arp = 0;  // (a glide starts no arpeggio of its own)
        const bool dot = cmd && cmd->kind == CMD_BND;
        if (dot)
          for (std::size_t j = struck; j < out.size(); ++j) out[j].bends = true;  // on the line
        const bool vbc = cmd && cmd->kind == CMD_VBC;
        if (dot || vbc) bends = true;
        if (cmd && cmd->kind == CMD_ARP) arp = cmd->p1;
        if (note && !tie && !glide) wave = 0;
        if (const auto e = lane_wave.find(at); e != lane_wave.end()) wave = e->second;
        if (cmd && cmd->kind == CMD_RPT && cmd->p1 == 1) wave = cmd->p2;
        if (!note) {
          if (step && step->note == PatternStep::NOTE_EMPTY && (step->flags & PatternStep::TIE))
            out.push_back({v, tick, 0, false, sounding, true, true, slide, 0, vib, bends, arp});  // a gate-on
          break;
        }
        int value = step->note;
        if (!(step->flags & PatternStep::NO_TRANSPOSE)) value += static_cast<int8_t>(clip.transpose);
        if (!tie && !glide) sounding = step->instr;  // (a glide starts no program of its own)
        if (!tie) struck = out.size();
        out.push_back({v, tick, static_cast<uint8_t>(std::clamp(value, 0, 127)), glide, sounding, tie,
                       tie && (step->flags & 0x01) != 0, slide || (tie && offset_kept && offset),
                       step->delay(), vib, tie ? bends : dot || vbc, arp});
        out.back().wave_to = wave;
        if (vib == 0xFFFF) out.back().vib_follow = vib_follow;
        break;
      }
    }
  }
  return out;
}

}  // namespace player::testing
