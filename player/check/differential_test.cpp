// Random songs, built with the song model's own operations from fixed seeds (the builder is
// random_song_testing.h's, which the song fuzzer drives by its input bytes): each is refused
// with a sentence, or accepted, when the preview's image and the compact export both assemble,
// the compact export writes frame for frame what the preview writes, and both write what the
// song's own notes say for gates and pitches. Songs pushed near one table's cap join them.
#include "player/check/random_song_testing.h"
#include "player/switches.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/pack.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace player::testing {
namespace {

constexpr int kFrames = 600;

// The song fuzzer's corpus: its seeds and the inputs it found failing a check.
constexpr const char* kCorpus = MORVANE_SOURCE_DIR "/fuzz/corpus/song_differential";

std::vector<uint8_t> corpus_bytes(const std::string& name) {
  std::ifstream in(std::string(kCorpus) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Tally {
  int accepted = 0, refused = 0;
  int fall_songs = 0, ends = 0, filter_songs = 0, seizes = 0, filter_frames = 0, mode_frames = 0;
  std::map<std::string, int> refusals;
  std::set<std::string> reached, names;

  void add(const Built& b, const Verdict& v) {
    for (const std::string& f : v.faults) ADD_FAILURE() << b.what << ": " << f;
    names.insert(v.names.begin(), v.names.end());
    reached.insert(v.reached.begin(), v.reached.end());
    fall_songs += v.ends > 0, ends += v.ends;
    filter_songs += v.seizes > 0, seizes += v.seizes, filter_frames += v.filter_frames;
    mode_frames += v.mode_frames;
    if (v.accepted) {
      ++accepted;
      return;
    }
    ++refused;
    const std::string& e = v.refusal;  // counted by its words up to the first number
    ++refusals[e.substr(0, std::min(e.find_first_of("0123456789"), std::size_t{60}))];
  }
  void print(const char* what) const {
    std::printf(
        "%s: %d accepted, %d refused; %zu of the %zu switches the packer binds take a value other than 0 "
        "(an axis: other than its default)\n",
        what, accepted, refused, reached.size(), names.size());
    std::printf(
        "  gate falls held on %d songs (%d note ends), filter rows on %d songs (%d seizes, %d frames, %d of "
        "them under a control row)\n",
        fall_songs, ends, filter_songs, seizes, filter_frames, mode_frames);
    for (const auto& [text, n] : refusals) std::printf("  %3d x %s\n", n, text.c_str());
    std::string never;
    for (const std::string& n : names)
      if (!reached.count(n)) never += " " + n;
    std::printf("  never moved:%s\n", never.c_str());
    // against the switch table: the feature axes and the code forms bound on at least once
    int axes = 0, forms = 0, axes_on = 0, forms_on = 0;
    std::string off, forms_off;
    for (const Switch& w : switches()) {
      const bool on = reached.count(std::string(w.name)) > 0;
      if (!on && w.kind == SwitchKind::axis) off += " " + std::string(w.name);
      if (!on && w.kind == SwitchKind::form) forms_off += " " + std::string(w.name);
      if (w.kind == SwitchKind::axis) ++axes, axes_on += on;
      if (w.kind == SwitchKind::form) ++forms, forms_on += on;
    }
    std::printf("  switch table: %d of %d axes and %d of %d forms bound on\n", axes_on, axes, forms_on,
                forms);
    std::printf("  axes never on:%s\n  forms never on:%s\n", off.c_str(), forms_off.c_str());
  }
};

TEST(PlayerDifferential, RandomSongsPlayWhatTheySayInThePreviewAndTheCompactExport) {
  Tally t;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SeededDice d(seed);
    const Built b = random_song(d);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + b.what);
    t.add(b, check_song(b.song, kFrames));
  }
  t.print("random songs");
  EXPECT_GT(t.accepted, 200);
}

TEST(PlayerDifferential, RandomSongsOfAnyCommandAndPlayerSettingPlayAlike) {
  // Frame for frame alike and held to their notes, those exported from a start point read from
  // there on.
  Tally t;
  int cut = 0;
  for (uint32_t seed = 1; seed <= 450; ++seed) {
    SeededDice d(5000 + seed);
    const Built b = random_song(d, NearCap::none, true);
    SCOPED_TRACE("seed " + std::to_string(5000 + seed) + ": " + b.what);
    const Verdict v = check_song(b.song, kFrames);
    cut += v.accepted && b.song.loop_range_song().has_value();
    t.add(b, v);
  }
  t.print("any command and setting");
  std::printf("  every accepted song held to its notes, %d of them exported from a start point\n", cut);
  EXPECT_GT(t.accepted, 150);
}

TEST(PlayerDifferential, RandomSongsOfGlideRunsAtOneSpeedPlayAlike) {
  // Most events glides, most of them on speed-table entry 1: the compact export writes the
  // repeats as the glide at the last speed, and plays frame for frame as the preview and its
  // notes say.
  Tally t;
  int glide_last = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SeededDice d(9000 + seed);
    const Built b = random_song(d, NearCap::none, seed % 2 == 0, true);
    SCOPED_TRACE("seed " + std::to_string(9000 + seed) + ": " + b.what);
    const Verdict v = check_song(b.song, kFrames);
    glide_last += v.reached.count("GLIDE_LAST") > 0;
    t.add(b, v);
  }
  t.print("glide runs");
  EXPECT_GT(t.accepted, 30);
  EXPECT_GE(glide_last, 10) << "songs whose export takes the glide at the last speed";
}

// How full the song fills the table it was pushed at: its share of the table's cap, from the
// packer's capacity report (the instruments from the song's own list).
double table_use(const Song& song, NearCap near) {
  if (near == NearCap::instruments) return static_cast<double>(song.names.size()) / MAX_INSTRUMENTS;
  pack3::PackOptions o = pack3::PackOptions::for_song(song);
  pack3::CapacitySlot cap;
  (void)pack3::pack(song, o, {}, &cap);
  double best = 0;
  if (cap)
    for (const pack3::CapacityEntry& e : *cap) {
      const bool ours = near == NearCap::command_rows ? e.name == "commands"
                        : near == NearCap::sequences  ? e.name == "sequences"
                        : near == NearCap::orderlist  ? e.name == "orderlist"
                        : near == NearCap::vibrato_pages ? e.name == "vib" || e.name == "vib page 2"
                                                      : e.name == "pulse" || e.name == "filt";
      if (ours && e.cap) best = std::max(best, static_cast<double>(e.used) / static_cast<double>(e.cap));
    }
  return best;
}

TEST(PlayerDifferential, SongsNearEveryTablesCapPackOrRefuseWithASentenceAndPlayAlike) {
  // Each table's songs straddle its cap: some pack (the command rows through the escape), some
  // are refused, and every accepted one plays as the preview and its notes say.
  Tally all;
  for (uint8_t c = 1; c < static_cast<uint8_t>(NearCap::count); ++c) {
    const auto near = static_cast<NearCap>(c);
    Tally t;
    double fullest = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SeededDice d(1000 * c + seed);
      const Built b = random_song(d, near);
      SCOPED_TRACE("seed " + std::to_string(1000 * c + seed) + ": " + b.what);
      const Verdict v = check_song(b.song, 300);
      fullest = std::max(fullest, table_use(b.song, near));
      t.add(b, v);
      all.add(b, {v.accepted, v.refusal, {}, v.names, v.reached, v.ends, v.seizes, v.filter_frames, v.mode_frames});
    }
    t.print(near_cap_name(near));
    std::printf("  the fullest song fills %.0f %% of the table\n", 100 * fullest);
    EXPECT_GT(t.accepted, 0) << near_cap_name(near);
    EXPECT_GE(fullest, 0.8) << near_cap_name(near);
  }
  all.print("near the caps");
}

TEST(PlayerDifferential, ANoteLateOnTheSongsFirstTickStartsItsFramesLateAndTheVoiceKeepsTime) {
  // The first event is fetched by init, with no frame before the first tick: its delay once
  // held the whole voice a tick behind the song.
  for (const uint8_t late : {1, 2}) {
    Song s = Song::new_blank();
    s.params.speed = 6;
    std::vector<uint8_t> steps(8 * STEP_BYTES, 0), cells(8 * CMD_BYTES, 0);
    steps[0] = 40, steps[1] = static_cast<uint8_t>(late << 1);  // note 40, `late` frames into tick 0
    steps[4 * STEP_BYTES] = 45;                                  // note 45 on tick 4
    ASSERT_TRUE(s.add_clip(0, 0, steps, cells, 0, ""));
    s.loop_b = 8;
    ASSERT_EQ(s.pattern_step(s.arrangement[0].back().seq, 0)->delay(), late);
    const Verdict v = check_song(s, 60);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << "late " << int(late) << ": " << f;
    auto image = song_image(s);
    ASSERT_TRUE(image) << image.error();
    const SongRun run = run_song(*image, 60, 1);
    std::vector<std::size_t> rises;
    uint8_t ctl = 0;
    for (std::size_t f = 0; f < run.frames.size(); ++f)
      for (const cpu6502::RegWrite& w : run.frames[f])
        if (w.reg == 4) {
          if ((w.value & 1) && !(ctl & 1)) rises.push_back(f);
          ctl = w.value;
        }
    ASSERT_GE(rises.size(), 2u);
    ASSERT_GE(run.tick_frame.size(), 5u);
    EXPECT_EQ(rises[0], run.tick_frame[0] + late) << "late " << int(late);
    EXPECT_EQ(rises[1], run.tick_frame[4]) << "late " << int(late);
  }
}

TEST(PlayerDifferential, AnInstrumentWhoseGateGoesOffLateDropsItTheFrameBeforeEachNote) {
  // The late gate-off parks the voice on the frame before the tick; it once came on the tick's
  // own frame, whose note start wrote the waveform back at once, and no later note raised a gate.
  // With a gate lead of 1 the hard restart comes on that same frame: the park once waited a
  // whole tick for the frame to come round again, cutting each note a tick after it began.
  for (const uint8_t speed : {3, 6})
    for (const uint8_t lead : {0, 1}) {
      const std::string what = "speed " + std::to_string(speed) + ", gate lead " + std::to_string(lead);
      Song s = Song::new_blank();
      s.params.speed = speed;
      s.instruments[0][15] |= 0x08;  // its gate goes off late
      s.instr_gt[0] = lead;
      std::vector<uint8_t> steps(8 * STEP_BYTES, 0), cells(8 * CMD_BYTES, 0);
      for (uint32_t k = 0; k < 8; k += 2) steps[k * STEP_BYTES] = static_cast<uint8_t>(40 + k);
      ASSERT_TRUE(s.add_clip(0, 0, steps, cells, 0, ""));
      s.loop_b = 8;
      const Verdict v = check_song(s, 60);
      ASSERT_TRUE(v.accepted) << v.refusal;
      for (const std::string& f : v.faults) ADD_FAILURE() << what << ": " << f;
      auto image = song_image(s);
      ASSERT_TRUE(image) << image.error();
      ASSERT_TRUE(image->packed.axes.GOFF_LATE);
      const SongRun run = run_song(*image, 60, 1);
      std::vector<uint8_t> ctl;  // voice 1's control register at each frame's end
      uint8_t c = 0;
      for (const auto& frame : run.frames) {
        for (const cpu6502::RegWrite& w : frame)
          if (w.reg == 4) c = w.value;
        ctl.push_back(c);
      }
      ASSERT_GE(run.tick_frame.size(), 7u);
      for (const uint32_t t : {2u, 4u, 6u}) {
        const uint32_t f = run.tick_frame[t];
        EXPECT_EQ(ctl[f - 1] & 1, 0) << what << ", the frame before tick " << t;
        EXPECT_EQ(ctl[f] & 1, 1) << what << ", tick " << t;
        EXPECT_EQ(ctl[run.tick_frame[t - 1] - 1] & 1, 1) << what << ", the note before tick " << t << " cut short";
      }
    }
}

// Four notes a bar on voice 1, a tick of 6 frames; `cell` a command on step `at`.
Song four_notes(std::array<uint8_t, 3> cell = {}, uint32_t at = 0, Song s = Song::new_blank()) {
  s.params.speed = 6;
  std::vector<uint8_t> steps(16 * STEP_BYTES, 0), cells(16 * CMD_BYTES, 0);
  for (uint32_t k = 0; k < 16; k += 4) steps[k * STEP_BYTES] = static_cast<uint8_t>(40 + k);
  std::copy(cell.begin(), cell.end(), cells.begin() + at * CMD_BYTES);
  EXPECT_TRUE(s.add_clip(0, 0, steps, cells, 0, ""));
  s.loop_b = 16;
  return s;
}

// The song's compact export played for `frames` frames, one call a frame.
std::optional<SongRun> compact_run(const Song& s, int frames) {
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  auto layout = pack3::export_::compact_layout(s, compact);
  if (!layout) {
    ADD_FAILURE() << layout.error();
    return std::nullopt;
  }
  return run_song(layout->image, frames, 1);
}

// A song's compact export played for a number of frames: the run, what each voice plays tick
// by tick, and the song's frequency table to read the pitches against.
struct CheckedPlays {
  SongRun run;
  std::array<std::vector<PlayedTick>, 3> seen;
  pack3::FrequencyTable table;
};

// Holds the song to the checks over `frames` frames and gives what its compact export plays
// (none, with a failure, where the song is refused or does not build).
std::optional<CheckedPlays> checked_plays(const Song& s, int frames) {
  const Verdict v = check_song(s, frames);
  if (!v.accepted) {
    ADD_FAILURE() << v.refusal;
    return std::nullopt;
  }
  for (const std::string& f : v.faults) ADD_FAILURE() << f;
  std::optional<SongRun> made = compact_run(s, frames);
  if (!made) return std::nullopt;
  CheckedPlays out{std::move(*made), {}, pack3::song_frequency_table(s.params)};
  out.seen = played(out.run);
  return out;
}

// Four notes with a filter program on instrument 0: a Set of $600 under low-pass with resonance
// 15 and voice 1 routed, then a Ramp of +$100 a frame under band-pass, looping on the Ramp.
Song four_notes_through_the_filter(uint8_t lead) {
  Song s = four_notes();
  s.instr_gt[0] = lead;
  const std::vector<CurveRow> rows{CurveSet{0x600}, CurveRamp{0x100, 4}};
  EXPECT_TRUE(s.install_curve_rows(0, 3, rows, 1));
  s.instruments[0][15] |= 0x20;
  s.set_filter_control(0, 3, true);
  Lane& l = s.lanes[s.instr_lanes[0][3]];
  l.ctl = {0xF1, 0x02};
  l.routes = {1, 1};
  return s;
}

TEST(PlayerDifferential, AFilterProgramsRowsAndEachNotesGateFallReachTheChipWhereTheSongSays) {
  // The cutoff $60 on the Set's frame and one more each frame of the Ramp, lap after lap (a
  // Ramp once reread the control row before it, cutting 60 61 C1 22 83 E4); low-pass ($10 in
  // $D418), resonance 15 and voice 1 ($F1 in $D417) on the Set, band-pass ($20) without
  // resonance on the Ramp. Each note's gate falls the gate lead (2 frames unless the instrument
  // has its own) before the next note's tick.
  for (const auto& [lead, frames_ahead] : std::vector<std::pair<uint8_t, uint32_t>>{{0, 2}, {1, 1}, {3, 3}}) {
    const std::string what = "gate lead " + std::to_string(lead);
    const Song s = four_notes_through_the_filter(lead);
    const Verdict v = check_song(s, 120);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << what << ": " << f;
    EXPECT_GT(v.seizes, 0) << what;
    EXPECT_GT(v.mode_frames, 0) << what;
    const std::optional<SongRun> made = compact_run(s, 120);
    ASSERT_TRUE(made);
    const SongRun& run = *made;
    ASSERT_GE(run.tick_frame.size(), 13u);
    std::vector<std::array<uint8_t, 4>> flt;  // $D415-$D418 at every frame's end
    std::vector<uint8_t> ctl;                 // voice 1's control register
    std::array<uint8_t, 4> f{};
    uint8_t c = 0;
    for (const auto& frame : run.frames) {
      for (const cpu6502::RegWrite& w : frame) {
        if (w.reg >= 0x15 && w.reg <= 0x18) f[w.reg - 0x15] = w.value;
        if (w.reg == 4) c = w.value;
      }
      flt.push_back(f), ctl.push_back(c);
    }
    for (const uint32_t t : {4u, 8u}) {
      const uint32_t seize = run.tick_frame[t];
      // the Set lands on the seize frame or the one after (the filter steps before the voices)
      const uint32_t set = flt[seize][1] == 0x60 ? seize : seize + 1;
      for (uint32_t j = 0; j < 20; ++j) {
        const auto& r = flt[set + j];
        EXPECT_EQ(r[1], 0x60 + j) << what << ", tick " << t << ", frame " << j << " of the program";
        EXPECT_EQ(r[3] & 0x70, j == 0 ? 0x10 : 0x20) << what << ", tick " << t << ", frame " << j;
        EXPECT_EQ(r[2], j == 0 ? 0xF1 : 0x01) << what << ", tick " << t << ", frame " << j;
      }
      EXPECT_EQ(ctl[seize - frames_ahead - 1] & 1, 1) << what << ", tick " << t;
      EXPECT_EQ(ctl[seize - frames_ahead] & 1, 0) << what << ", tick " << t;
    }
  }
}

TEST(PlayerDifferential, TheNoteCheckFindsAGateThatFallsLateAndACutoffRowThatIsNotPlayed) {
  // The song's own run is clean; a run whose gate-off waits a frame, or whose cutoff misses a
  // Ramp's step on one frame, is not.
  const Song s = four_notes_through_the_filter(0);
  const std::optional<SongRun> made = compact_run(s, 120);
  ASSERT_TRUE(made);
  const SongRun& run = *made;
  ASSERT_GE(run.tick_frame.size(), 13u);
  const auto held = [&](const SongRun& r) {
    NoteCheck n = check_notes(s, r, true);
    check_gate_falls(s, r, 1, n);
    check_filter_rows(s, r, 1, n);
    return n;
  };
  const NoteCheck clean = held(run);
  EXPECT_EQ(clean.fall_missed + clean.extra_falls + clean.filter_missed, 0);
  EXPECT_GT(clean.ends, 2);
  EXPECT_GT(clean.seizes, 2);
  SongRun late = run;  // the gate-off before tick 8 a frame late
  const uint32_t off = run.tick_frame[8] - 2;
  for (auto& w : late.frames[off])
    if (w.reg == 4) w.value |= 1;
  const NoteCheck l = held(late);
  EXPECT_EQ(l.fall_missed, 1);
  EXPECT_EQ(l.extra_falls, 1);
  SongRun stuck = run;  // the cutoff stands still for a frame of the Ramp after tick 4's Set
  for (auto& w : stuck.frames[run.tick_frame[4] + 4])
    if (w.reg == 0x16) --w.value;
  const NoteCheck st = held(stuck);
  EXPECT_GE(st.filter_missed, 1);
  EXPECT_FALSE(st.filter_faults.empty());
}

// With the start folded into a first ramp of one frame, the set row that plays it keeps only the
// high byte of the start plus the step, and no frame of that ramp is left to carry the low byte:
// it rides on the next ramp frame, once. Each program starts at $1e00 and steps -175 on its first
// frame ($1d51), so the next ramp of -325 plays $1c0c ($1c) where a lost low byte gives $1bbb
// ($1b); a loop that adds it on every lap drifts by $51 a lap. Cutoffs in $D416 are checked frame
// by frame against the rows' own sums, with each row's control byte, from each note's seize.
TEST(PlayerDifferential, AStartFoldedIntoAOneFrameRampKeepsItsLowByteForTheNextRampOnce) {
  struct Case {
    const char* what;
    std::vector<CurveRow> rows;
    uint8_t repeat;
  };
  const std::vector<Case> cases = {
      {"a ramp after it", {CurveRamp{-175, 1}, CurveRamp{-325, 21}, CurveSet{0x400}}, 2},
      {"the loop on the ramp after it", {CurveRamp{-175, 1}, CurveRamp{-325, 3}, CurveRamp{325, 3}}, 1},
      {"the loop on the folded ramp", {CurveRamp{-175, 1}, CurveRamp{-325, 3}, CurveRamp{400, 2}}, 0},
      {"the folded ramp alone, looping", {CurveRamp{-175, 1}}, 0},
      {"a ramp of no frames between",
       {CurveRamp{-175, 1}, CurveRamp{77, 0}, CurveRamp{-325, 3}, CurveRamp{325, 3}},
       1},
      {"a Set after it", {CurveRamp{-175, 1}, CurveSet{0x1d0}, CurveRamp{-325, 3}, CurveRamp{325, 3}}, 1},
  };
  // Four notes through instrument 0's program, with each row's control byte alternating.
  const auto folded_song = [](const Case& c, uint8_t bits) {
    Song s = four_notes();
    s.params.cutoff_seed = 2;  // the start folded into a first ramp
    s.params.cutoff_bits = bits;
    EXPECT_TRUE(s.install_curve_rows(0, 3, c.rows, c.repeat)) << c.what;
    s.instruments[0][13] = 0x1e;
    s.instruments[0][15] |= 0x20;
    s.set_filter_control(0, 3, true);
    Lane& l = s.lanes[s.instr_lanes[0][3]];
    l.ctl.clear();
    for (std::size_t k = 0; k < c.rows.size(); ++k) l.ctl.push_back(k % 2 ? 0x22 : 0xF1);
    l.routes.assign(c.rows.size(), 1);
    return s;
  };
  for (const Case& c : cases)
    for (const uint8_t bits : {1, 2}) {  // the high byte alone, and the three bits below it too
      const Song s = folded_song(c, bits);
      ASSERT_EQ(fine_cutoff(s), bits == 2) << c.what;
      ASSERT_EQ(filter_rules(s).seed, 1) << c.what;
      const Verdict v = check_song(s, 120);
      ASSERT_TRUE(v.accepted) << c.what << ": " << v.refusal;
      for (const std::string& f : v.faults)
        ADD_FAILURE() << c.what << ", cutoff bits " << int(bits) << ": " << f;
      EXPECT_GT(v.seizes, 2) << c.what;
      EXPECT_GT(v.filter_frames, 60) << c.what;
    }
  // The first case's compact export, against the sums written out: $1d51 $1c0c $1ac7 $1982 ...
  const std::optional<SongRun> made = compact_run(folded_song(cases[0], 1), 120);
  ASSERT_TRUE(made);
  ASSERT_GE(made->tick_frame.size(), 5u);
  std::vector<uint8_t> cut;
  uint8_t now = 0;
  for (const auto& frame : made->frames) {
    for (const cpu6502::RegWrite& w : frame)
      if (w.reg == 0x16) now = w.value;
    cut.push_back(now);
  }
  const uint32_t seize = made->tick_frame[4];
  const uint32_t first = cut[seize] == 0x1d ? seize : seize + 1;
  for (int j = 0; j < 20; ++j)
    EXPECT_EQ(cut[first + j], (0x1e00 - 175 - 325 * j) >> 8) << "frame " << j << " of the program";
}

// Voice 1's gate bit at the end of each call of a run.
std::vector<uint8_t> voice1_gate(const SongRun& run) {
  std::vector<uint8_t> gate;
  uint8_t ctl = 0;
  for (const auto& frame : run.frames) {
    for (const cpu6502::RegWrite& w : frame)
      if (w.reg == 4) ctl = w.value;
    gate.push_back(ctl & 1);
  }
  return gate;
}

// Voice 1 strikes note 40 on tick 0 of a two-step clip, and note 45 on the first step of a clip at
// `next` (none: no clip after the first); voice 2 holds a note over the song's 8 ticks. The ticks
// between lie in no clip. `multispeed`: the player's calls a frame, each step with a TMP of `tempo`.
Song gap_song(std::optional<uint32_t> next, uint8_t multispeed = 1, uint8_t tempo = 0) {
  Song s = Song::new_blank();
  for (auto& clips : s.arrangement) clips.clear();
  s.params.speed = 6;
  s.params.multispeed = multispeed;
  s.params.multispeed_mode = 0;
  const auto add = [&](uint8_t v, uint32_t at, uint32_t len, uint8_t note) {
    std::vector<uint8_t> steps(len * STEP_BYTES, 0), cells(len * CMD_BYTES, 0);
    steps[0] = note;
    if (tempo)
      for (uint32_t k = 0; k < len; ++k) cells[k * CMD_BYTES] = CMD_TMP, cells[k * CMD_BYTES + 1] = tempo;
    EXPECT_TRUE(s.add_clip(v, at, steps, cells, 0, ""));
  };
  add(0, 0, 2, 40);
  if (next) add(0, *next, 2, 45);
  add(1, 0, 8, 60);
  s.loop_b = 8;
  return s;
}

TEST(PlayerDifferential, ANoteSoundsOnThroughTicksWhereNoClipPlays) {
  // A stretch with no clip holds the note as empty steps do (the editor's lead-in runs from the
  // last struck note through a gap, and merging clips makes a gap empty steps): the gate stays up
  // from tick 0 to the gate lead before the next struck note, the next clip's or, after the
  // voice's last clip, the loop's on tick 8. A gate dropped inside the gap is a fall no note end
  // explains.
  struct Case {
    const char* what;
    Song song;
    uint32_t next;   // the tick of the next struck note
    uint32_t ahead;  // the gate lead in calls: 2, or 1 under a tick of 2 calls
  };
  const std::vector<Case> cases = {
      {"a gap between two clips", gap_song(6u), 6, 2},
      {"a gap from the voice's last clip to the song's end", gap_song(std::nullopt), 8, 2},
      {"two calls a frame, a tick of two calls", gap_song(std::nullopt, 2, 2), 8, 1},
  };
  for (const Case& c : cases) {
    const Verdict v = check_song(c.song, 120);
    ASSERT_TRUE(v.accepted) << c.what << ": " << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << c.what << ": " << f;
    const std::optional<SongRun> made = compact_run(c.song, 120);
    ASSERT_TRUE(made);
    const SongRun& run = *made;
    ASSERT_GT(run.tick_frame.size(), c.next + 1) << c.what;
    const std::vector<uint8_t> gate = voice1_gate(run);
    const uint32_t fall = run.tick_frame[c.next] - c.ahead;
    for (uint32_t f = run.tick_frame[0]; f < fall; ++f) EXPECT_EQ(gate[f], 1) << c.what << ", call " << f;
    EXPECT_EQ(gate[fall], 0) << c.what << ", call " << fall;
    EXPECT_EQ(gate[run.tick_frame[c.next]], 1) << c.what << ", the next note";
    SongRun cut = run;  // the gate dropped on the gap's first tick
    for (auto& w : cut.frames[run.tick_frame[2]])
      if (w.reg == 4) w.value &= 0xFE;
    NoteCheck n;
    check_gate_falls(c.song, run, 1, n);
    EXPECT_EQ(n.fall_missed + n.extra_falls, 0) << c.what;
    NoteCheck m;
    check_gate_falls(c.song, cut, 1, m);
    EXPECT_EQ(m.extra_falls, 1) << c.what;
  }
}

TEST(PlayerDifferential, ATmpOfOneFrameUnderASwingThatLengthensEveryTickCapsEveryGateLeadAtOne) {
  // Tempo 6 with a swing of two steps adding a frame each: ticks of 7 frames. A TMP 1 later in
  // the clip plays under that swing as ticks of 2 frames, so the shortest tick is 2 and every
  // gate falls one frame (not two) before the next note, from the song's first note on. Without
  // the swing the TMP makes ticks of one frame, which the packer refuses.
  const auto make = [](uint16_t swing) {
    Song s = Song::new_blank();
    for (auto& clips : s.arrangement) clips.clear();
    s.params.speed = 6;
    s.params.swing = swing;
    constexpr uint32_t len = 16;
    std::vector<uint8_t> steps(len * STEP_BYTES, 0), cells(len * CMD_BYTES, 0);
    for (const uint32_t k : {0u, 4u, 8u}) steps[k * STEP_BYTES] = static_cast<uint8_t>(40 + k);
    cells[14 * CMD_BYTES] = CMD_TMP, cells[14 * CMD_BYTES + 1] = 1;
    EXPECT_TRUE(s.add_clip(0, 0, steps, cells, 0, ""));
    s.loop_b = len;
    return s;
  };
  const Song swung = make(0x2009);
  // (80 frames end before the TMP plays: the cap holds from the start, not from the TMP on)
  const Verdict v = check_song(swung, 80);
  ASSERT_TRUE(v.accepted) << v.refusal;
  for (const std::string& f : v.faults) ADD_FAILURE() << f;
  EXPECT_GT(v.ends, 0);
  const std::optional<SongRun> made = compact_run(swung, 80);
  ASSERT_TRUE(made);
  const SongRun& run = *made;
  ASSERT_GT(run.tick_frame.size(), 9u);
  const std::vector<uint8_t> gate = voice1_gate(run);
  for (const uint32_t next : {4u, 8u}) {
    const uint32_t at = run.tick_frame[next];
    EXPECT_EQ(run.tick_frame[next] - run.tick_frame[next - 1], 7u);
    EXPECT_EQ(gate[at - 2], 1) << "tick " << next;
    EXPECT_EQ(gate[at - 1], 0) << "tick " << next;
    EXPECT_EQ(gate[at], 1) << "tick " << next;
  }
  const Verdict plain = check_song(make(0), 60);
  EXPECT_FALSE(plain.accepted);
  EXPECT_EQ(plain.refusal.rfind("a tick must last at least ", 0), 0u) << plain.refusal;
}

TEST(PlayerDifferential, AWaveRepointOnANotesStepWalksThePitchProgramBesideTheProgramItJumpsTo) {
  // Instrument 1's waveform program walks beside its pitch program of 0 and +12. A note of
  // instrument 0 (no pitch program) whose step re-points the waveform to instrument 1's plays
  // the octave above from its first frequency on; the notes without the re-point play their own.
  Song s = Song::new_blank();
  s.add_instrument();
  ASSERT_GE(s.names.size(), 2u);
  const uint16_t own = s.instr_lanes[0][1];
  ASSERT_NE(own, 0u);
  const uint16_t wave = s.ensure_instr_lane(1, 1);
  s.lanes[wave] = s.lanes[own];
  s.write_chord_lane(1, 0, {12});
  ASSERT_EQ(s.lanes[s.instr_lanes[1][0]].data, (std::vector<uint8_t>{0, 12}));
  ASSERT_LT(wave, 256u);
  const std::array<uint8_t, 3> rpt{CMD_RPT, 1, static_cast<uint8_t>(wave)};
  s = four_notes(rpt, 4, s);
  const auto plays = checked_plays(s, 120);
  ASSERT_TRUE(plays);
  const auto& seen = plays->seen;
  for (const auto& [tick, note] : std::vector<std::pair<uint32_t, uint8_t>>{{0, 40}, {4, 56}, {8, 48}}) {
    ASSERT_FALSE(seen[0][tick].freqs.empty()) << "tick " << tick;
    EXPECT_EQ(seen[0][tick].freqs.front(), plays->table.entry(note)) << "tick " << tick;
  }
}

TEST(PlayerDifferential, TheGoatTrackerSongsPlayAlikeAndWhereTheirGatesFallAndFilterProgramsSay) {
  // Real songs, imported as the editor opens them: the compact export plays as the preview, and
  // both as the song says, their gate falls and (consultant's and everlasting's) filter rows too.
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures");
  for (const char* name : gt_fixture_names()) {
    auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / name);
    ASSERT_TRUE(song) << name << ": " << song.error();
    const Verdict v = check_song(*song, 3000);
    ASSERT_TRUE(v.accepted) << name << ": " << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << name << ": " << f;
    EXPECT_GT(v.ends, 100) << name;
    const std::string n = name;
    if (n == "consultant.sng" || n == "everlasting.sng") {
      EXPECT_GT(v.seizes, 10) << name;
      EXPECT_GT(v.mode_frames, 1000) << name;
    }
  }
}

TEST(PlayerDifferential, SongsThatTurnOnTheRarerAxesPlayAlikeAndAsTheirNotesSay) {
  // Each song turns on one axis few random songs reach; each is held to the same checks.
  struct Case {
    const char* axis;
    std::function<Song()> song;
  };
  const std::vector<Case> cases = {
      {"CMD2",  // a step's own command and its voice lane's event: one event, two commands
       [] {
         Song s = four_notes({CMD_AD, 0x19, 0}, 4);
         s.automation[0].push_back(LaneEvent{4, CMD_SR, 0xA8, 0});
         return s;
       }},
      {"CUT_START",  // a cutoff on the step of a note that restarts its filter program
       [] {
         Song s = four_notes({CMD_CTO, 0x90, 0}, 8);
         s.params.cut_start = 1;
         const std::vector<CurveRow> rows{CurveSet{0x400}, CurveRamp{64, 12}};
         EXPECT_TRUE(s.install_curve_rows(0, 3, rows, 1));
         s.instruments[0][15] |= 0x20;
         return s;
       }},
      {"CMD_BENDP",  // a bend dot played on the pitch path
       [] {
         Song s = four_notes({CMD_BND, 2, 0}, 2);
         s.params.bend_rule = 1;
         return s;
       }},
      {"CMD_BENDL",  // a bend dot played as a bend line on top
       [] {
         Song s = four_notes({CMD_BND, static_cast<uint8_t>(-3), 0x80}, 3);
         s.params.pitch_layer = 1;
         return s;
       }},
      {"FREQ_GEN",  // the player builds its frequency table (the plain export; the compact one refuses)
       [] {
         Song s = four_notes();
         s.params.pack_freq_gen = 1;
         return s;
       }},
      {"CALCSPEED",  // a portamento on a note-relative speed entry
       [] {
         Song s = four_notes({CMD_FX, 2, 1}, 5);
         s.speeds = {{0x80, 3}};
         return s;
       }},
      {"RT_SKIP",  // the effects step on tick frames too: RT_SKIP bound to 0
       [] {
         Song s = four_notes({CMD_VIB, 4, 20}, 4);
         s.params.fx_tick0 = 2;
         return s;
       }},
  };
  for (const Case& c : cases) {
    const Verdict v = check_song(c.song(), 200);
    ASSERT_TRUE(v.accepted) << c.axis << ": " << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << c.axis << ": " << f;
    EXPECT_TRUE(v.reached.count(c.axis)) << c.axis << " stays at its default";
  }
}

TEST(PlayerDifferential, APortamentoOnANoteRelativeSpeedStepsByTheSemitoneShifted) {
  // A speed entry whose left byte has bit 7 set is calculated: the semitone's width at the
  // sounding note, shifted right by the right byte. It was once played as the literal step
  // $8002, the pitch leaping by half the frequency range every frame.
  Song s = four_notes({CMD_FX, 1, 1}, 1);  // portamento up on entry 1 from tick 1
  s.speeds = {{0x80, 2}};
  const Verdict v = check_song(s, 100);
  ASSERT_TRUE(v.accepted) << v.refusal;
  for (const std::string& f : v.faults) ADD_FAILURE() << f;
  EXPECT_TRUE(v.reached.count("CALCSPEED"));
  auto image = song_image(s);
  ASSERT_TRUE(image) << image.error();
  const pack3::FrequencyTable table = pack3::song_frequency_table(s.params);
  const int step = (table.entry(41) - table.entry(40)) >> 2;
  const SongRun run = run_song(*image, 40, 1);
  ASSERT_GE(run.tick_frame.size(), 5u);
  std::vector<int> freq;  // voice 1's frequency at each frame's end, through tick 3
  uint16_t f = 0;
  for (std::size_t k = 0; k < run.tick_frame[4]; ++k) {
    for (const cpu6502::RegWrite& w : run.frames[k])
      if (w.reg < 2) f = static_cast<uint16_t>(w.reg == 0 ? (f & 0xFF00) | w.value : (f & 0xFF) | w.value << 8);
    freq.push_back(f);
  }
  ASSERT_EQ(freq[run.tick_frame[1] - 1], table.entry(40));
  int moves = 0;
  for (std::size_t k = run.tick_frame[1]; k < freq.size(); ++k) {
    const int d = freq[k] - freq[k - 1];
    EXPECT_TRUE(d == 0 || d == step) << "frame " << k << " moves by " << d << ", the entry's step is " << step;
    moves += d == step;
  }
  EXPECT_GE(moves, 10);
}

TEST(PlayerDifferential, AnInstrumentsVibratoCurveMovesEachNotesPitchFromItsFirstFrame) {
  // A generated vibrato curve of 91 a frame (rate 116) under origin 1: the curve's first Ramp
  // moves each note by 91 on its first frame, more than a quarter semitone, and the note's own
  // pitch is not written. The notes hold to the check; read without the curve they would not,
  // nor an octave up.
  Song s = four_notes();
  s.params.origin = 1;
  s.instr_vibrato[0] = {};  // (a vibrato generator would play in the curve's place)
  ASSERT_TRUE(s.set_instr_vibgen(0, {116, 91, 0, 0}));
  const auto plays = checked_plays(s, 120);
  ASSERT_TRUE(plays);
  const std::vector<uint16_t>& first = plays->seen[0][0].freqs;
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], plays->table.entry(40) + 91);
  EXPECT_FALSE(std::count(first.begin(), first.end(), plays->table.entry(40)));
  const NoteCheck held = check_notes(s, plays->run, true);
  EXPECT_GE(held.notes, 4);
  EXPECT_EQ(held.pitch_missed, 0);
  Song plain = s;
  plain.instr_lanes[0][4] = 0;
  EXPECT_EQ(check_notes(plain, plays->run, true).pitch_missed, held.notes);
  Song octave = s;
  octave.arrangement[0].back().transpose = 12;  // (the clip four_notes places, on top)
  EXPECT_EQ(check_notes(octave, plays->run, true).pitch_missed, held.notes);
}

TEST(PlayerDifferential, AVibratoOverTheTablesTopEntryWrapsTheFrequencyAndHoldsToTheNote) {
  // Notes 96 to 108 all play the table's top entry, $ffff; a vibrato of depth 33 adds to it on
  // the 16-bit register from the note's first frame, which wraps to $0020 and on. The notes
  // hold to the check, as they would not two octaves lower (an octave lower, note 108 would
  // still play the top entry).
  Song s = four_notes();
  s.arrangement[0].back().transpose = 56;  // (the clip four_notes places: notes 96, 100, 104, 108)
  s.instr_vibrato[0] = {4, 33, 0};
  s.params.origin = 4;  // (SID-Wizard's rules: the vibrato steps from the note's first frame on)
  s.params.fx_tick0 = 1;
  s.params.speed = 3;  // (three frames a step: the vibrato never comes back to the top entry)
  ASSERT_EQ(pack3::song_frequency_table(s.params).entry(96), 0xFFFF);
  const auto plays = checked_plays(s, 120);
  ASSERT_TRUE(plays);
  const std::vector<uint16_t>& first = plays->seen[0][0].freqs;
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](uint16_t f) { return f > 0 && f < 0x100; }))
      << "the vibrato wraps the register";
  EXPECT_FALSE(std::count(first.begin(), first.end(), 0xFFFF)) << "the note's own pitch is not written";
  const NoteCheck held = check_notes(s, plays->run, true);
  EXPECT_GE(held.notes, 4);
  EXPECT_EQ(held.pitch_missed, 0);
  Song octave = s;
  octave.arrangement[0].back().transpose = 32;
  EXPECT_EQ(check_notes(octave, plays->run, true).pitch_missed, held.notes);
}

TEST(PlayerDifferential, ANoteStruckWithAVibratoCurveOnItsStepPlaysTheCurveFromItsFirstFrame) {
  // A VBC on a note's own step enters the curve with the note: its Ramp of +$80 a frame carries
  // the pitch up from the note's first frequency on (a frame whose effects rest holds it), until
  // the next note struck anew, which plays its own pitch. Under the Quillbox rules the vibrato
  // is an offset the frequency write adds, stepped on the note's own frame, so the first
  // frequency the note writes is already a step up: the note check reads the note on the VBC's
  // step as bent, the notes around it as plain.
  for (const auto& [origin, first_step] : std::vector<std::pair<uint8_t, int>>{{0, 0}, {1, 0x80}}) {
    SCOPED_TRACE("origin " + std::to_string(origin));
    Song base = Song::new_blank();
    base.params.origin = origin;
    base.add_instrument();
    ASSERT_TRUE(base.install_curve_rows(1, 4, {CurveRamp{0x80, 40}}, 0));
    const auto curve = static_cast<uint8_t>(base.instr_lanes[1][4]);
    ASSERT_TRUE(base.command_valid(CMD_VBC, curve, 0));
    const Song s = four_notes({CMD_VBC, curve, 0}, 4, base);
    for (const SongNote& n : song_notes(s, 16)) EXPECT_EQ(n.bends, n.tick == 4) << "the note on tick " << n.tick;
    const Verdict v = check_song(s, 120);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
    auto image = song_image(s);
    ASSERT_TRUE(image) << image.error();
    const SongRun run = run_song(*image, 120, 1);
    ASSERT_GE(run.tick_frame.size(), 10u);
    const pack3::FrequencyTable table = pack3::song_frequency_table(s.params);
    const auto seen = played(run);
    std::vector<uint16_t> bent;  // voice 1's frequencies through the note's four ticks
    for (uint32_t t = 4; t < 8; ++t) bent.insert(bent.end(), seen[0][t].freqs.begin(), seen[0][t].freqs.end());
    ASSERT_GE(bent.size(), 20u);
    EXPECT_EQ(bent.front(), table.entry(44) + first_step);
    std::size_t climbs = 0;
    for (std::size_t k = 1; k < bent.size(); ++k) {
      const int d = bent[k] - bent[k - 1];
      EXPECT_TRUE(d == 0 || d == 0x80) << "write " << k << " moves by " << d;
      climbs += d == 0x80;
    }
    EXPECT_GE(climbs * 4, bent.size() * 3);
    for (const auto& [tick, note] : std::vector<std::pair<uint32_t, uint8_t>>{{0, 40}, {8, 48}}) {
      ASSERT_FALSE(seen[0][tick].freqs.empty()) << "tick " << tick;
      EXPECT_EQ(seen[0][tick].freqs.front(), table.entry(note)) << "tick " << tick;
    }
  }
}

TEST(PlayerDifferential, AnArpeggioRunsOnThroughAGlideAndTheTieAfterIt) {
  // An ARP of one step, an octave up, on a note struck on tick 0; the note on tick 4 glides in
  // and the one on tick 8 is tied, with an FX. 0 ending the glide's portamento. Neither starts a
  // note anew, so the arpeggio plays on: the tie sounds an octave above its own note, and only
  // the note struck on tick 12 ends the arpeggio and sounds at its own pitch. The note check
  // holds the tie to its arpeggio; read without the ARP, it finds the tie's pitch missed.
  Song s = Song::new_blank();
  s.params.speed = 6;
  s.params.arp_lane = 2;
  const auto lane = s.arpeggio_for_chord({12}, 0);
  ASSERT_TRUE(lane && *lane < 256);
  std::vector<uint8_t> steps(16 * STEP_BYTES, 0), cells(16 * CMD_BYTES, 0);
  const auto put = [&](uint32_t tick, uint8_t note, uint8_t flags, uint8_t vel) {
    steps[tick * STEP_BYTES] = note, steps[tick * STEP_BYTES + 1] = flags, steps[tick * STEP_BYTES + 3] = vel;
  };
  put(0, 40, 0, 0);
  put(4, 45, PatternStep::GLIDE, 0x20);
  put(8, 50, PatternStep::TIE, 0);
  put(12, 43, 0, 0);
  cells[0] = CMD_ARP, cells[1] = static_cast<uint8_t>(*lane);
  cells[8 * CMD_BYTES] = CMD_FX;
  ASSERT_TRUE(s.add_clip(0, 0, steps, cells, 0, ""));
  s.loop_b = 16;
  const auto plays = checked_plays(s, 120);
  ASSERT_TRUE(plays);
  const pack3::FrequencyTable& table = plays->table;
  const auto& seen = plays->seen;
  const std::vector<uint16_t>& tie = seen[0][8].freqs;
  ASSERT_FALSE(tie.empty());
  EXPECT_EQ(tie.front(), table.entry(62)) << "the tie plays its arpeggio's octave";
  EXPECT_FALSE(std::count(tie.begin(), tie.end(), table.entry(50))) << "the tie's own pitch is not written";
  ASSERT_FALSE(seen[0][12].freqs.empty());
  EXPECT_EQ(seen[0][12].freqs.front(), table.entry(43)) << "the struck note ends the arpeggio";
  Song without = s;
  without.cmds[without.arrangement[0].back().seq][0] = CMD_NONE;
  const NoteCheck read = check_notes(without, plays->run, true);
  EXPECT_GE(read.pitch_missed, 1);
}

TEST(PlayerDifferential, ASongFromAStartPointIsHeldToItsNotesFromThere) {
  // Read from the start point the notes fall where the export plays them; read from tick 0
  // they would not (every note a tick off). A sticky arpeggio set before the start point is
  // carried in and plays on.
  Song base = Song::new_blank();
  const auto lane = base.arpeggio_for_chord({0, 4, 7}, 1);
  ASSERT_TRUE(lane && *lane < 256);
  base.name_arpeggio(*lane, "major");
  base.params.arp_lane = 2, base.params.arp_sticky = 1;
  Song s = four_notes();
  Song with_arp = four_notes({CMD_ARP, static_cast<uint8_t>(*lane), 0}, 0, base);
  for (Song* song : {&s, &with_arp}) {
    song->loop_on = true, song->loop_a = 3, song->loop_r = 3;
    const Verdict v = check_song(*song, 200);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
  }
  const NoteReading r = note_reading(with_arp);
  EXPECT_EQ(r.end, 13u);
  EXPECT_EQ(r.carried_arp[0], *lane);
  auto plain = pack3::export_::compact_layout(with_arp, {});
  ASSERT_TRUE(plain) << plain.error();
  const SongRun run = run_before_tick(run_song(plain->image, 200, 1), r.end);
  EXPECT_EQ(check_notes(r.song, run, true, r.carried_arp).gate_missed, 0);
  EXPECT_GT(check_notes(with_arp, run, true).gate_missed, 0);
  // (the note on the cut's tick 1, 44, plays its arpeggio's third and fifth)
  const pack3::FrequencyTable table = pack3::song_frequency_table(with_arp.params);
  const auto seen = played(run);
  const std::vector<uint16_t>& freqs = seen[0][1].freqs;
  for (const uint8_t n : {44, 48, 51})
    EXPECT_TRUE(std::count(freqs.begin(), freqs.end(), table.entry(n))) << "note " << int(n);
}

TEST(PlayerDifferential, SongsFromTheFuzzersBytesHoldTheSameChecks) {
  // The song fuzzer's dice: no bytes (every throw its lowest), every byte high, and a run of
  // mixed ones under each table's push, every other one with any command and setting.
  std::vector<std::vector<uint8_t>> inputs = {{}, std::vector<uint8_t>(400, 0xFF)};
  std::mt19937 g(45);
  for (int i = 0; i < 12; ++i) {
    std::vector<uint8_t> bytes(300);
    for (uint8_t& x : bytes) x = static_cast<uint8_t>(g());
    inputs.push_back(std::move(bytes));
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto near = static_cast<NearCap>(i % static_cast<std::size_t>(NearCap::count));
    ByteDice d(inputs[i]);
    const Built b = random_song(d, near, i % 2 == 1);
    SCOPED_TRACE("input " + std::to_string(i) + ": " + b.what);
    const Verdict v = check_song(b.song, 200);
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
  }
  // The fuzzer's corpus (its seeds and the songs it found failing a check, each named for what
  // it holds), read as the fuzzer reads an input: the first byte picks the table and whether the
  // song may change player settings, the rest are the dice.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(kCorpus))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 11u);
  for (const std::string& name : names) {
    const std::vector<uint8_t> bytes = corpus_bytes(name);
    if (bytes.empty()) continue;
    const Built b = fuzzed_song(bytes);
    SCOPED_TRACE(name + ": " + b.what);
    const Verdict v = check_song(b.song, 150);
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
  }
}

// A compact export whose code changes with its blob's address (the forms that read the blob's
// tables) may move the effect entries across a page once the blob is pinned after the command
// pad's first fit: the blob then moves on until they keep their page, with the placement search
// or without it.
TEST(PlayerDifferential, ACompactExportWhoseEffectEntriesCrossAPageUnderThePinnedBlobStillBuilds) {
  for (const char* name : {"effect-entries-across-a-page-under-the-pinned-blob",
                           "effect-entries-across-a-page-past-eight-bytes-of-blob-pad",
                           "vibrato-entries-across-a-page-under-the-pinned-blob"}) {
    const std::vector<uint8_t> bytes = corpus_bytes(name);
    ASSERT_GT(bytes.size(), 1u) << name;
    const Built b = fuzzed_song(bytes);
    for (const uint16_t budget : {0, 16}) {
      pack3::export_::LayoutOptions o;
      o.compact = true;
      o.search = budget;
      const auto layout = pack3::export_::compact_layout(b.song, o);
      EXPECT_TRUE(layout) << name << ", search " << budget << ": " << layout.error();
    }
  }
}

}  // namespace
}  // namespace player::testing
