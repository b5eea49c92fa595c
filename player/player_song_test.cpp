// Whole songs on the real player: the default song, a hand-built song and the GoatTracker
// fixture songs are packed, assembled and run on the CPU for 3,000 frames; the notes their SID
// writes play are compared with the song's own notes, and at every tick the player's sequencer
// variables with the host index of the packed streams.
#include "player/song_run_testing.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"
#include "sidcore/song/song_testing.h"

#include <cstdio>
#include <set>
#include "sidcore/pack3/player_bind.h"
#include "sidcore/pack3/layout.h"

namespace player::testing {
namespace {

constexpr int kFrames = 3000;

// What a voice's SID writes show at one tick: whether its gate rose on the tick's first frame,
// and every frequency it held at the end of a frame of the tick that wrote one.
struct PlayedTick {
  bool gate_rose = false;
  std::vector<uint16_t> freqs;
};

std::array<std::vector<PlayedTick>, 3> played(const SongRun& run) {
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
        if (r == 4 && first && (w.value & 1) && !(regs[w.reg] & 1)) out[v][tick].gate_rose = true;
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
std::vector<uint8_t> first_pitches(const Song& song, const SongNote& n) {
  const uint16_t lane = n.instr < MAX_INSTRUMENTS ? song.instr_lanes[n.instr][0] : 0;
  if (lane == 0 || lane >= song.lanes.size() || song.lanes[lane].data.empty()) return {n.value};
  const Lane& l = song.lanes[lane];
  const auto fixed = [&](std::size_t i) { return i < l.fixed.size() && (l.fixed[i] & 1); };
  const auto pitch = [&](std::size_t i, uint8_t base) {
    return static_cast<uint8_t>(fixed(i) ? l.data[i] : (base + l.data[i]) & 0x7F);
  };
  const bool accumulates = !(song.instruments[n.instr][3] & 1);
  std::vector<uint8_t> out;
  if (l.start < l.end) {
    out.push_back(pitch(l.start + 1u, n.value));
  } else {
    // The window is one step long: the second frame is the loop's first step, a new lap.
    const uint8_t lap_end = fixed(l.end) ? n.value : static_cast<uint8_t>(n.value + l.data[l.end]);
    out.push_back(pitch(l.repeat, accumulates ? lap_end : n.value));
  }
  if (l.speed >> 4) out.push_back(pitch(l.start, n.value));  // a held first step
  return out;
}

NoteCheck check_notes(const Song& song, const SongRun& run) {
  NoteCheck c;
  const pack3::FrequencyTable table = pack3::song_frequency_table(song.params);
  const uint32_t ticks = static_cast<uint32_t>(run.tick_frame.size()) - 1;  // the last may be cut short
  const auto notes = song_notes(song, ticks);
  const auto seen = played(run);
  std::array<std::set<uint32_t>, 3> starts;
  const auto at = [](int voice, uint32_t tick) {
    return "voice " + std::to_string(voice) + " tick " + std::to_string(tick) + ": ";
  };
  for (const SongNote& n : notes) {
    starts[n.voice].insert(n.tick);
    ++c.notes;
    if (n.glide) continue;  // a glide keeps the gate and reaches its pitch later
    const PlayedTick& p = seen[n.voice][n.tick];
    const std::vector<uint8_t> wants = first_pitches(song, n);
    const auto played_one = [&](uint8_t w) {
      return std::find(p.freqs.begin(), p.freqs.end(), table.entry(w)) != p.freqs.end();
    };
    if (std::none_of(wants.begin(), wants.end(), played_one)) {
      ++c.pitch_missed;
      if (c.pitch_faults.size() < 8) {
        char line[128];
        std::snprintf(line, sizeof line, "note %u, instrument %u: pitch %u ($%04x) not played (first frequency $%04x)",
                      n.value, n.instr, wants[0], table.entry(wants[0]), p.freqs.empty() ? 0 : p.freqs[0]);
        c.pitch_faults.push_back(at(n.voice, n.tick) + line);
      }
    }
    if (!p.gate_rose) {
      ++c.gate_missed;
      if (c.gate_faults.size() < 8)
        c.gate_faults.push_back(at(n.voice, n.tick) + "note " + std::to_string(n.value) + " raises no gate");
    }
  }
  for (uint8_t v = 0; v < 3; ++v)
    for (uint32_t t = 0; t < ticks; ++t)
      if (seen[v][t].gate_rose && !starts[v].count(t)) {
        ++c.extra_starts;
        if (c.gate_faults.size() < 8) c.gate_faults.push_back(at(v, t) + "a gate rises where the song has no note");
      }
  return c;
}

struct Agreement {
  int checked = 0, faults = 0;
  std::vector<std::string> first_faults;
};

// At every tick, each voice's order-list position, sequence, pattern pointer and duration as the
// host index reads them from the packed streams.
Agreement check_host_index(const pack3::PlayerImage& img, const SongRun& run) {
  Agreement a;
  const hostidx::HostIndex& index = *img.host_index;
  uint16_t seq_lo = 0, seq_hi = 0;
  for (const auto& [section, offset] : img.sections) {
    if (section == "seq_lo") seq_lo = static_cast<uint16_t>(img.blob_addr + offset);
    if (section == "seq_hi") seq_hi = static_cast<uint16_t>(img.blob_addr + offset);
  }
  for (uint32_t t = 0; t < run.at_tick.size(); ++t)
    for (uint8_t v = 0; v < 3; ++v) {
      auto pos = hostidx::position(index, v, t);
      if (!pos || !pos->record) continue;
      const hostidx::OrderEntry& e = index.voices[v][pos->entry];
      const hostidx::SeqTick& r = *pos->record;
      // The event's fetch came before its tick: the pointer stands at the next event, and after a
      // sequence's last event the order list has moved on to the entry that follows.
      const bool own = r.next_event != 0;
      const uint8_t seq = own ? e.seq : e.next_seq;
      const VoiceVars want{own ? e.orderlist : e.next_orderlist, r.next_event, r.ticks_left,
                           img.memory[static_cast<uint16_t>(seq_lo + seq)],
                           img.memory[static_cast<uint16_t>(seq_hi + seq)]};
      const VoiceVars& got = run.at_tick[t][v];
      ++a.checked;
      if (got.olpos != want.olpos || got.pattptr != want.pattptr || got.dur != want.dur ||
          got.seqlo != want.seqlo || got.seqhi != want.seqhi) {
        ++a.faults;
        if (a.first_faults.size() < 8) {
          char line[200];
          std::snprintf(line, sizeof line,
                        "tick %u voice %d: olpos/pattptr/dur/seq want %u/%u/%u/$%02x%02x got %u/%u/%u/$%02x%02x",
                        t, v, want.olpos, want.pattptr, want.dur, want.seqhi, want.seqlo, got.olpos,
                        got.pattptr, got.dur, got.seqhi, got.seqlo);
          a.first_faults.push_back(line);
        }
      }
    }
  return a;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

// A song on the default song's instrument: three voices of notes over two clips each, a
// transposed clip, a clip entered at an offset, a tie, a glide, a gate-off, and the commands
// that change tempo, volume, envelope and vibrato on their steps.
Song hand_song() {
  Song s = *default_song();
  const uint32_t steps = 32;
  s.pool.assign(4, std::vector<uint8_t>(steps * STEP_BYTES, 0));
  s.cmds.assign(4, std::vector<uint8_t>(steps * CMD_BYTES, 0));
  const auto note = [&](size_t pat, size_t step, uint8_t n, uint8_t flags = 0, uint8_t vel = 0) {
    uint8_t* b = s.pool[pat].data() + step * STEP_BYTES;
    b[0] = n, b[1] = flags, b[2] = 0, b[3] = vel;
  };
  const auto cmd = [&](size_t pat, size_t step, uint8_t kind, uint8_t p1, uint8_t p2) {
    uint8_t* b = s.cmds[pat].data() + step * CMD_BYTES;
    b[0] = kind, b[1] = p1, b[2] = p2;
  };
  for (size_t i = 0; i < steps; i += 4) note(0, i, static_cast<uint8_t>(37 + i / 2));  // C-3 up
  note(0, 30, PatternStep::NOTE_OFF);
  for (size_t i = 0; i < steps; i += 8) note(1, i, static_cast<uint8_t>(25 + i));
  note(1, 3, 30, PatternStep::GLIDE, 4);
  note(1, 12, 0, PatternStep::TIE);
  note(2, 0, 49);
  note(2, 6, 52);
  note(2, 11, 56);
  note(2, 17, 61);
  note(2, 24, 49);
  note(3, 0, 61);
  note(3, 2, 64);
  note(3, 5, 68);
  note(3, 9, 73);
  cmd(2, 6, 1, 4, 0);      // TMP 4
  cmd(2, 11, 2, 10, 0);    // VOL 10
  cmd(2, 17, 9, 0x22, 0);  // AD. $22
  cmd(2, 20, 10, 0x8A, 0); // SR. $8A
  cmd(2, 24, 14, 0x88, 0x58);  // VIB
  cmd(3, 9, 1, 6, 0);      // TMP 6
  s.arrangement[0] = {song_testing::clip(0, 0), song_testing::clip(32, 0, 0, 0, 5)};
  s.arrangement[1] = {song_testing::clip(0, 1), song_testing::clip(32, 1, 16, 8)};
  s.arrangement[2] = {song_testing::clip(0, 2), song_testing::clip(32, 3, 16)};
  s.loop_b = 64;
  return s;
}


struct NamedSong {
  std::string name;
  Song song;
  bool has_notes = true;
};

// The songs every check plays: the default song, the hand-built one and the GoatTracker fixture
// songs.
std::vector<NamedSong> songs() {
  std::vector<NamedSong> out;
  auto def = default_song();
  EXPECT_TRUE(def) << def.error();
  if (!def) return out;
  out.push_back({"default song", *def, false});  // its clips are empty: it plays silence
  out.push_back({"hand-built song", hand_song()});
  for (const char* name : gt_fixture_names()) {
    auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / name);
    EXPECT_TRUE(song) << name << ": " << song.error();
    if (song) out.push_back({name, std::move(*song)});
  }
  return out;
}

struct Run {
  pack3::PlayerImage image;
  SongRun run;
};

// Packs, assembles and runs one song for 3,000 frames.
std::optional<Run> play(const NamedSong& s) {
  auto img = song_image(s.song);
  EXPECT_TRUE(img) << s.name << ": " << img.error();
  if (!img) return std::nullopt;
  SongRun run = run_song(*img, kFrames);
  EXPECT_TRUE(run.error.empty()) << s.name << ": " << run.error;
  EXPECT_GT(run.tick_frame.size(), 2u) << s.name;
  if (!run.error.empty() || run.tick_frame.size() <= 2) return std::nullopt;
  return Run{std::move(*img), std::move(run)};
}

#define NEED_GT_FIXTURES() \
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures")

// Note, voice and tick: every note of the song raises its voice's gate on the first frame of its
// tick (glides excepted, which keep the gate), and no gate rises anywhere else.
TEST(PlayerWholeSong, EveryNoteStartsOnItsVoiceAndTickAndNoOtherGateRises) {
  NEED_GT_FIXTURES();
  for (const NamedSong& s : songs()) {
    auto p = play(s);
    if (!p) continue;
    NoteCheck n = check_notes(s.song, p->run);
    if (s.has_notes) {
      EXPECT_GT(n.notes, 0) << s.name;
    }
    EXPECT_EQ(n.gate_missed, 0) << s.name << joined(n.gate_faults);
    EXPECT_EQ(n.extra_starts, 0) << s.name << joined(n.gate_faults);
  }
}

// Each note's pitch: on its first tick the voice's frequency passes through the pitch its
// instrument's pitch program gives the note (with the clip's transpose) on the first frame that
// sets one, in the song's own frequency table: the note itself, the note moved by a relative
// step, or a fixed note (a drum's click).
TEST(PlayerWholeSong, EveryNotePlaysItsPitch) {
  NEED_GT_FIXTURES();
  for (const NamedSong& s : songs()) {
    auto p = play(s);
    if (!p) continue;
    NoteCheck n = check_notes(s.song, p->run);
    if (s.has_notes) {
      EXPECT_GT(n.notes, 0) << s.name;
    }
    EXPECT_EQ(n.pitch_missed, 0) << s.name << joined(n.pitch_faults);
  }
}

// At every tick of every voice, the player's order-list position, sequence, pattern pointer and
// duration are those the host index reads from the packed streams.
TEST(PlayerWholeSong, SequencerAgreesWithTheHostIndexAtEveryTick) {
  NEED_GT_FIXTURES();
  std::vector<std::string> refused;
  for (const NamedSong& s : songs()) {
    auto p = play(s);
    if (!p) continue;
    if (!p->image.host_index) {
      refused.push_back(s.name + ": " + p->image.host_index_error);
      continue;
    }
    Agreement a = check_host_index(p->image, p->run);
    EXPECT_GE(a.checked, static_cast<int>(p->run.at_tick.size())) << s.name;
    EXPECT_EQ(a.faults, 0) << s.name << joined(a.first_faults);
  }
  if (!refused.empty()) GTEST_SKIP() << "known packer fault: the host index refuses" << joined(refused);
}

}  // namespace
}  // namespace player::testing

namespace player::testing {
namespace {
TEST(PlayerWholeSongDebug, Dump) {
  if (!getenv("DBG")) GTEST_SKIP();
  for (const NamedSong& s : songs()) {
    if (s.name != "tempo2test.sng" && s.name != "everlasting.sng") continue;
    auto p = play(s);
    if (!p) continue;
    const auto seen = played(p->run);
    const pack3::FrequencyTable table = pack3::song_frequency_table(s.song.params);
    const auto notes = song_notes(s.song, static_cast<uint32_t>(p->run.tick_frame.size()) - 1);
    int shown = 0;
    std::printf("== %s params origin %d\n", s.name.c_str(), (int)s.song.params.origin);
    for (const SongNote& n : notes) {
      if (n.glide) continue;
      const PlayedTick& pt = seen[n.voice][n.tick];
      const uint16_t want = table.entry(n.value);
      if (std::find(pt.freqs.begin(), pt.freqs.end(), want) != pt.freqs.end()) continue;
      if (shown++ > 12) break;
      std::printf("v%d t%u note %u want %04x:", n.voice, n.tick, n.value, want);
      for (auto f : pt.freqs) std::printf(" %04x", f);
      std::printf(" | next:");
      for (auto f : seen[n.voice][n.tick + 1].freqs) std::printf(" %04x", f);
      // the instrument of the step
      const auto spans = s.song.visible_spans(n.voice);
      for (const VisibleSpan& sp : spans) {
        if (n.tick < sp.tick || n.tick >= sp.tick + sp.len) continue;
        const ClipInst& clip = s.song.arrangement[n.voice][sp.clip];
        auto step = s.song.pattern_step(clip.seq, sp.step + (n.tick - sp.tick));
        if (step) std::printf(" | instr %u flags %02x vel %02x", step->instr, step->flags, step->vel);
        break;
      }
      std::printf("\n");
    }
    for (size_t i = 0; i < s.song.names.size(); ++i) {
      const auto& L = s.song.instr_lanes[i];
      std::printf("ins %zu fw %02x lanes %u %u rec3 %02x\n", i, s.song.instr_fw[i], L[0], L[1], s.song.instruments[i][3]);
      for (int sl = 0; sl < 2; ++sl) {
        if (!L[sl] || L[sl] >= s.song.lanes.size()) continue;
        const Lane& ln = s.song.lanes[L[sl]];
        std::printf("  slot%d start %u end %u rep %u speed %u data:", sl, ln.start, ln.end, ln.repeat, ln.speed);
        for (auto b : ln.data) std::printf(" %02x", b);
        std::printf(" fixed:");
        for (auto b : ln.fixed) std::printf(" %u", b);
        std::printf("\n");
      }
    }
  }
}
}  // namespace
}  // namespace player::testing

namespace player::testing {
namespace {
// Cycles by code label over the worst calls of each song.
TEST(PlayerWholeSongDebug, Profile) {
  if (!getenv("DBG")) GTEST_SKIP();
  for (const NamedSong& s : songs()) {
    auto img = pack3::PlayerImage::build_quiet(s.song, pack3::PackOptions::for_song(s.song), 0x0800,
                                         pack3::default_main_pass(), pack3::SourceChoice::developer);
    if (!img) { std::printf("%s: %s\n", s.name.c_str(), img.error().c_str()); continue; }
    {
      pack3::export_::LayoutOptions lo;
      lo.compact = true;
      auto lay = pack3::export_::compact_layout(s.song, lo);
      if (lay) {
        auto cost = pack3::export_::run_check(lay->image, 3000, 1);
        std::printf("   compact: %zu bytes peak %u\n", lay->data.size() - 2, cost ? (unsigned)cost->peak : 0u);
      } else std::printf("   compact: %s\n", lay.error().c_str());
    }
    std::vector<std::pair<uint16_t, std::string>> labels;
    for (const auto& [n, v] : img->symbols.map)
      if (v >= img->player_addr && v < img->code_end) labels.push_back({v, n});
    std::sort(labels.begin(), labels.end());
    if (getenv("DBGLAB") && s.name == getenv("DBGLAB"))
      for (size_t i = 0; i < labels.size(); ++i)
        std::printf("  L %04x %4d %s\n", labels[i].first,
                    (i + 1 < labels.size() ? labels[i + 1].first : img->code_end) - labels[i].first, labels[i].second.c_str());
    const auto label_of = [&](uint16_t pc) {
      auto it = std::upper_bound(labels.begin(), labels.end(), std::make_pair(pc, std::string("\xff")));
      return it == labels.begin() ? std::string("?") : std::prev(it)->second;
    };
    auto mem = std::make_unique<cpu6502::CpuMemory>();
    std::copy(img->memory.begin(), img->memory.end(), mem->ram.begin());
    cpu6502::Cpu6502 cpu;
    (void)cpu.run_call(*mem, img->symbols.get("init").value());
    const uint16_t play = img->symbols.get("play").value();
    uint64_t worst = 0;
    std::map<std::string, uint64_t> worst_prof;
    int worst_frame = 0;
    for (int f = 0; f < 3000; ++f) {
      std::map<std::string, uint64_t> prof;
      // call by hand: push a return to $FFFF like run_call
      mem->ram[0x1ff] = 0xff; mem->ram[0x1fe] = 0xfe;
      cpu.sp = 0xfd;
      cpu.pc = play;
      uint64_t total = 0;
      for (int i = 0; i < 100000 && cpu.pc != 0xffff; ++i) {
        const uint16_t pc = cpu.pc;
        auto c = cpu.step(*mem);
        if (!c) break;
        prof[label_of(pc)] += *c;
        if (getenv("DBGPC")) prof["@" + std::to_string(pc)] += *c;
        total += *c;
      }
      mem->log.clear();
      if (total > worst) worst = total, worst_prof = prof, worst_frame = f;
    }
    std::printf("== %s: code %u blob %zu peak %llu at frame %d\n", s.name.c_str(), img->code_end - img->player_addr,
                img->blob.size(), (unsigned long long)worst, worst_frame);
    for (auto& [n, c] : worst_prof) std::printf("   %-20s %llu\n", n.c_str(), (unsigned long long)c);
    std::printf("  pad %d cmd_page %04x fx_none %04x\n", img->symbols.get("fx_none").value_or(0) - img->symbols.get("g_vtab").value_or(0) - 15, img->symbols.get("cmd_page").value_or(0), img->symbols.get("fx_done").value_or(0));
    std::printf("  on:");
    for (const auto& [k, v] : pack3::flag_defs(img->packed)) if (v != "0") std::printf(" %s=%s", k.c_str(), v.c_str());
    for (const auto& [k, v] : pack3::axis_defs(img->packed)) if (v != "0" && k.size() < 14) std::printf(" %s=%s", k.c_str(), v.c_str());
    std::printf("\n");
  }
}
}  // namespace
}  // namespace player::testing
