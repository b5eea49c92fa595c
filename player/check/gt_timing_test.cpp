// GoatTracker songs built here as files, imported as the editor imports them and played by the
// player the preview runs: where a slide and a pulse sweep stand on the frames around a note's
// hard restart and a pattern's end, against what GoatTracker's own player does there.
#include "player/check/song_run_testing.h"

#include <gtest/gtest.h>

#include <set>

#include "sidcore/import/goattracker/gt_test_song.h"

namespace {

using import::gt::testing::Row;
using import::gt::testing::SongBytes;
using player::testing::run_song;
using player::testing::SongRun;

constexpr Row kRest{0xBD, 0, 0, 0};
constexpr Row kEnd{0xFF, 0, 0, 0};

std::optional<SongRun> play_gt(const SongBytes& file, int frames) {
  auto imported = import::import_song(file.bytes(), {});
  EXPECT_TRUE(imported) << imported.error();
  if (!imported) return std::nullopt;
  auto save = read_project_value(std::move(imported->project));
  EXPECT_TRUE(save) << save.error();
  if (!save) return std::nullopt;
  const Song song = Song::from_save(std::move(*save));
  auto img = player::testing::song_image(song);
  EXPECT_TRUE(img) << img.error();
  if (!img) return std::nullopt;
  SongRun run = run_song(*img, frames);
  EXPECT_TRUE(run.error.empty()) << run.error;
  if (!run.error.empty()) return std::nullopt;
  return run;
}

// Voice 1's register pair lo/hi as it stands after each frame (the last value written so far).
std::vector<int> voice1_pair(const SongRun& run, uint8_t lo, uint8_t hi, int hi_mask) {
  std::vector<int> out;
  int l = 0, h = 0;
  for (const auto& frame : run.frames) {
    for (const cpu6502::RegWrite& w : frame) {
      if (w.reg == lo) l = w.value;
      if (w.reg == hi) h = w.value & hi_mask;
    }
    out.push_back(h << 8 | l);
  }
  return out;
}

// Voice 1's register `reg` as it stands after each frame.
std::vector<int> voice1_reg(const SongRun& run, uint8_t reg) { return voice1_pair(run, reg, reg, 0); }

std::vector<Row> rests(std::size_t n) { return std::vector<Row>(n, kRest); }

// Voice 1 plays `rows` (one tick each at the song's tempo, ending the pattern); voices 2 and 3
// rest in a pattern of their own.
SongBytes one_voice_song(std::vector<std::vector<Row>> patterns, std::vector<uint8_t> order) {
  SongBytes s;
  order.push_back(0xFF);
  order.push_back(0x00);
  const uint8_t rest = uint8_t(patterns.size());
  std::vector<Row> quiet = rests(16);
  quiet.push_back(kEnd);
  patterns.push_back(quiet);
  s.patterns = std::move(patterns);
  s.subtunes[0] = {order, {rest, 0xFF, 0x00}, {rest, 0xFF, 0x00}};
  return s;
}

// One voice plays a note with the pulse program `left`/`right` through twelve one-tick rows,
// laid out as three patterns of four (the first holding the note) and as one pattern of twelve:
// the two runs, or none (with a failure) unless both play 13 ticks or more on the same frames.
std::pair<std::optional<SongRun>, std::optional<SongRun>> sweep_runs(std::vector<uint8_t> left,
                                                                     std::vector<uint8_t> right) {
  auto sweep_song = [&](std::vector<std::vector<Row>> patterns, std::vector<uint8_t> order) {
    SongBytes s = one_voice_song(std::move(patterns), std::move(order));
    s.instruments = {{0x09, 0xF0, 0x01, 0x01, 0x00, 0, 0, 2, 0x41}};
    s.left = {std::vector<uint8_t>{0x41, 0xFF}, left, {}, {}};
    s.right = {std::vector<uint8_t>{0x80, 0x00}, right, {}, {}};
    return s;
  };
  auto with_end = [](std::vector<Row> rows) {
    rows.push_back(kEnd);
    return rows;
  };
  std::vector<Row> first{{0x60, 1, 0, 0}};
  for (const Row& r : rests(3)) first.push_back(r);
  std::vector<Row> whole{{0x60, 1, 0, 0}};
  for (const Row& r : rests(11)) whole.push_back(r);
  auto three = play_gt(sweep_song({with_end(first), with_end(rests(4))}, {0, 1, 1}), 100);
  auto one = play_gt(sweep_song({with_end(whole)}, {0}), 100);
  const bool same = three && one && three->tick_frame.size() >= 13 && three->tick_frame == one->tick_frame;
  EXPECT_TRUE(same) << "the two layouts play 13 ticks on the same frames";
  if (!same) return {};
  return {std::move(three), std::move(one)};
}

// A pulse sweep that runs on over pattern ends: GoatTracker holds the width one frame more at
// each end of a pattern (the frame it moves to the next pattern), so the same twelve rows laid
// out as three patterns of four sweep one step less by the second pattern's start, two by the
// third's and two after the last tick, where the pattern of twelve ends too. The sweep: Set
// $800, then +1 a frame.
TEST(GoatTrackerTiming, APulseSweepHoldsOneFrameMoreAtEachPatternEnd) {
  auto [three, one] = sweep_runs({0x88, 0x7F, 0xFF}, {0x00, 0x01, 0x00});
  ASSERT_TRUE(three && one);
  const std::vector<int> w3 = voice1_pair(*three, 2, 3, 0x0F), w1 = voice1_pair(*one, 2, 3, 0x0F);
  // The frame after the second and third patterns' first ticks and after the last tick (the
  // next tick starts the song again with its note).
  std::vector<int> behind;
  for (std::size_t tick : {4u, 8u, 11u}) {
    const std::size_t f = three->tick_frame[tick] + 1;
    behind.push_back(w1[f] - w3[f]);
  }
  EXPECT_EQ(behind, (std::vector<int>{1, 2, 2}));
}

// The same hold on a sweep that loops: Set $800, up 8 a frame for 16 frames, down 8 for 16,
// back to the up row. Counting the program's steps (each width change; the sweep never repeats a
// width from one step to the next), the three patterns play one step behind the one pattern
// from the second pattern's first tick and two behind from the third's, loop turns and all,
// and every width is the program's own at its step.
TEST(GoatTrackerTiming, ALoopingPulseSweepFallsOneStepBehindAtEachPatternEnd) {
  auto width_at = [](std::size_t step) {
    if (step == 0) return 0x800;
    const int k = int((step - 1) % 32) + 1;
    return k <= 16 ? 0x800 + 8 * k : 0x880 - 8 * (k - 16);
  };
  auto [three, one] = sweep_runs({0x88, 0x10, 0x10, 0xFF}, {0x00, 0x08, 0xF8, 0x02});
  ASSERT_TRUE(three && one);
  const std::vector<uint32_t>& ticks = three->tick_frame;
  // Each frame's step, from the frame the sweep sets $800; and the song's own frames (its
  // first tick on) whose width is not the program's at that step.
  struct Steps {
    std::vector<std::size_t> step;
    std::vector<std::size_t> wrong;
  };
  auto steps_of = [&](const SongRun& run) {
    const std::vector<int> w = voice1_pair(run, 2, 3, 0x0F);
    Steps s{std::vector<std::size_t>(w.size(), 0), {}};
    bool set = false;
    std::size_t n = 0;
    for (std::size_t f = ticks[0]; f < ticks[12]; ++f) {
      if (set && w[f] != w[f - 1]) ++n;
      set = set || w[f] == 0x800;
      s.step[f] = n;
      if (set && w[f] != width_at(n)) s.wrong.push_back(f - ticks[0]);
    }
    return s;
  };
  const Steps s3 = steps_of(*three), s1 = steps_of(*one);
  EXPECT_EQ(s3.wrong, std::vector<std::size_t>{});
  EXPECT_EQ(s1.wrong, std::vector<std::size_t>{});
  auto behind = [&](std::size_t from_tick, std::size_t to_tick) {
    std::set<std::size_t> lags;
    for (std::size_t f = ticks[from_tick]; f < ticks[to_tick]; ++f) lags.insert(s1.step[f] - s3.step[f]);
    return lags;
  };
  EXPECT_EQ(behind(4, 7), (std::set<std::size_t>{1})) << "the second pattern";
  EXPECT_EQ(behind(8, 12), (std::set<std::size_t>{2})) << "the third pattern";
  EXPECT_GT(s1.step[ticks[12] - 1], 40u) << "the sweep turned twice";
}

// A slide running into a note that hard-restarts: GoatTracker's slide goes on through the
// hard-restart frames before the note; it stops only where the note starts. So from the slide's
// first move to the frame before the next note's tick, the frequency moves on every frame that
// is not a tick frame (the effects do not run on those), each time by the same step: a
// portamento (1XY) on a struck note, and a toneportamento (3XY) gliding a note up from the one
// before it, too slowly to arrive, each command on every row of the slide.
TEST(GoatTrackerTiming, ASlideGoesOnThroughTheNextNotesHardRestart) {
  const struct {
    const char* what;
    std::vector<Row> rows;  // the slide's rows, then the note that hard-restarts (row 4)
    std::size_t slide_row;
  } cases[] = {
      {"portamento up", {{0x60, 1, 1, 1}, {0xBD, 0, 1, 1}, {0xBD, 0, 1, 1}, {0xBD, 0, 1, 1}}, 0},
      {"toneportamento", {{0x60, 1, 0, 0}, {0x78, 1, 3, 1}, {0xBD, 0, 3, 1}, {0xBD, 0, 3, 1}}, 1},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows = c.rows;
    rows.push_back({0x60, 1, 0, 0});
    for (const Row& r : rests(3)) rows.push_back(r);
    rows.push_back(kEnd);
    SongBytes s = one_voice_song({rows}, {0});
    s.instruments = {{0x09, 0xF0, 0x01, 0x00, 0x00, 0, 0, 2, 0x41}};
    s.left = {std::vector<uint8_t>{0x41, 0xFF}, {}, {}, {0x00}};
    s.right = {std::vector<uint8_t>{0x80, 0x00}, {}, {}, {0x20}};
    auto run = play_gt(s, 80);
    ASSERT_TRUE(run) << c.what;
    ASSERT_GE(run->tick_frame.size(), 6u) << c.what;
    const std::vector<int> freq = voice1_pair(*run, 0, 1, 0xFF);
    const std::size_t next = run->tick_frame[4];
    // Past the slide row's tick and the frame its note's pitch is set on.
    const std::size_t first = run->tick_frame[c.slide_row] + 2;
    const int step = freq[first] - freq[first - 1];
    EXPECT_GT(step, 0) << c.what;
    std::vector<std::size_t> still;
    for (std::size_t f = first; f < next; ++f) {
      const bool tick = run->frame_tick[f] != run->frame_tick[f - 1];
      if (!tick && freq[f] - freq[f - 1] != step) still.push_back(f - run->tick_frame[0]);
    }
    EXPECT_EQ(still, std::vector<std::size_t>{}) << c.what << ": frames after the song's first tick that do not move";
  }
}

// A wave program's pitch rows each set the note again, and GoatTracker's player runs no pitch
// effect on a frame whose wave row sets the note: a portamento on a struck note first moves on
// the frame after the program's last pitch row, even where each row repeats the same pitch
// (relative 0). The note's own pitch comes on the frame after its tick's first (the program's
// first row), so the slide moves from the tick's third frame at the earliest.
TEST(GoatTrackerTiming, ASlideWaitsForTheWaveProgramsPitchRowsThatRepeatTheNote) {
  const struct {
    const char* what;
    std::vector<uint8_t> left, right;  // the wave program, ending in its stop
    std::size_t first_move;            // frames after the note's tick
  } cases[] = {
      {"no pitch row", {0x41, 0xFF}, {0x80, 0x00}, 2},
      {"one pitch row", {0x41, 0xFF}, {0x00, 0x00}, 2},
      {"two rows of relative 0", {0x41, 0x41, 0xFF}, {0x00, 0x00, 0x00}, 3},
      {"three rows, the last with no waveform", {0x41, 0x21, 0x00, 0xFF}, {0x00, 0x00, 0x00, 0x00}, 4},
      {"an absolute pitch twice", {0x41, 0x41, 0xFF}, {0xB0, 0xB0, 0x00}, 3},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows{{0x60, 1, 1, 1}, {0xBD, 0, 1, 1}, {0xBD, 0, 1, 1}, {0xBD, 0, 1, 1}};
    rows.push_back(kEnd);
    SongBytes s = one_voice_song({rows}, {0});
    s.instruments = {{0x09, 0xF0, 0x01, 0x00, 0x00, 0, 0, 2, 0x41}};
    s.left = {c.left, {}, {}, {0x00}};
    s.right = {c.right, {}, {}, {0x20}};
    auto run = play_gt(s, 40);
    ASSERT_TRUE(run) << c.what;
    ASSERT_GE(run->tick_frame.size(), 2u) << c.what;
    const std::vector<int> freq = voice1_pair(*run, 0, 1, 0xFF);
    const std::size_t tick = run->tick_frame[0];
    std::size_t moved = 0;
    for (std::size_t f = tick + 2; f < run->tick_frame[1] && moved == 0; ++f)
      if (freq[f] != freq[f - 1]) moved = f - tick;
    EXPECT_EQ(moved, c.first_move) << c.what;
    // and it moves on every plain frame from there to the row's end
    EXPECT_GT(freq[run->tick_frame[1] - 1], freq[tick + c.first_move - 1]) << c.what;
  }
}

// A wave program whose loop jumps back onto a delay row: GoatTracker writes nothing on the
// delay's frames, so on every pass after the first they keep what the loop's end set. Here the
// loop's end is the gate-off pulse wave $40 at the note's own pitch, the rows before the loop a
// gated $41 a chord step up (+12): once $40 stands, the control register and the frequency
// stay as they are for as long as the note lasts.
TEST(GoatTrackerTiming, AWaveLoopOntoADelayRowKeepsWhatTheLoopsEndSetOnTheChip) {
  std::vector<Row> rows{{0x60, 1, 0, 0}};
  for (const Row& r : rests(7)) rows.push_back(r);
  rows.push_back(kEnd);
  SongBytes s = one_voice_song({rows}, {0});
  s.instruments = {{0x09, 0xF0, 0x01, 0x00, 0x00, 0, 0, 2, 0x81}};
  // $41 +12, a delay of 1 (two frames), $40 +0, back to the delay.
  s.left = {std::vector<uint8_t>{0x41, 0x01, 0x40, 0xFF}, {}, {}, {}};
  s.right = {std::vector<uint8_t>{0x0C, 0x80, 0x00, 0x02}, {}, {}, {}};
  auto run = play_gt(s, 80);
  ASSERT_TRUE(run);
  ASSERT_GE(run->tick_frame.size(), 9u);
  const std::vector<int> control = voice1_reg(*run, 4), freq = voice1_pair(*run, 0, 1, 0xFF);
  const std::size_t tick = run->tick_frame[0], end = run->tick_frame[7];
  std::size_t raised = 0, off = 0;
  for (std::size_t f = tick; f < end && off == 0; ++f) {
    if (control[f] == 0x41 && raised == 0) raised = f;
    if (control[f] == 0x40 && raised != 0) off = f;
  }
  ASSERT_NE(raised, 0u) << "the gated chord step never played";
  ASSERT_NE(off, 0u) << "the loop's gate-off wave never played";
  EXPECT_GT(freq[raised], freq[off]) << "the chord step plays above the loop's pitch";
  std::vector<std::size_t> changed;
  for (std::size_t f = off + 1; f < end; ++f)
    if (control[f] != 0x40 || freq[f] != freq[off]) changed.push_back(f - off);
  EXPECT_EQ(changed, std::vector<std::size_t>{}) << "frames after the loop's first $40 that change";
}


// A pulse-table step of time $00 runs for 256 frames: Set $400, then $00 frames of +1, then the
// stop. The width climbs one at each step it takes (the player holds it on each tick's fetch
// frame, as GoatTracker's does) up to $500, 256 steps, and holds $500 from there on.
TEST(GoatTrackerTiming, APulseStepOfTimeZeroSweeps256Frames) {
  std::vector<Row> rows{{0x60, 1, 0, 0}};
  for (const Row& r : rests(55)) rows.push_back(r);
  rows.push_back(kEnd);
  SongBytes s = one_voice_song({rows}, {0});
  s.instruments = {{0x09, 0xF0, 0x01, 0x01, 0x00, 0, 0, 2, 0x41}};
  s.left = {std::vector<uint8_t>{0x41, 0xFF}, {0x84, 0x00, 0xFF}, {}, {}};
  s.right = {std::vector<uint8_t>{0x80, 0x00}, {0x00, 0x01, 0x00}, {}, {}};
  auto run = play_gt(s, 400);
  ASSERT_TRUE(run);
  ASSERT_GE(run->tick_frame.size(), 56u);
  const std::vector<int> w = voice1_pair(*run, 2, 3, 0x0F);
  std::size_t set = 0;
  for (std::size_t f = run->tick_frame[0]; f < w.size() && set == 0; ++f)
    if (w[f] == 0x400) set = f;
  ASSERT_NE(set, 0u) << "the Set $400 never plays";
  // The widths the sweep passes through, each once, and the frames (from the Set) where a
  // width moves by other than +1.
  std::vector<int> widths{w[set]};
  std::vector<std::size_t> jumps;
  for (std::size_t f = set + 1; f < run->tick_frame[55]; ++f) {
    if (w[f] == w[f - 1]) continue;
    if (w[f] != w[f - 1] + 1) jumps.push_back(f - set);
    widths.push_back(w[f]);
  }
  EXPECT_EQ(jumps, std::vector<std::size_t>{}) << "frames after the Set whose width moves but not by one";
  EXPECT_EQ(widths.size(), 257u) << "widths passed through, the Set's among them";
  EXPECT_EQ(widths.back(), 0x500);
}

// An instrument with no pulse program (pointer $00) holds the width where the note before left
// it: the program of instrument 1 (Set $800, then +1 a frame for ever) stops at instrument 2's
// note on row 4, and the width stays from there to the pattern's end.
TEST(GoatTrackerTiming, AnInstrumentWithNoPulseProgramHoldsTheWidth) {
  std::vector<Row> rows{{0x60, 1, 0, 0}, kRest, kRest, kRest, {0x60, 2, 0, 0}};
  for (const Row& r : rests(7)) rows.push_back(r);
  rows.push_back(kEnd);
  SongBytes s = one_voice_song({rows}, {0});
  s.instruments = {{0x09, 0xF0, 0x01, 0x01, 0x00, 0, 0, 2, 0x41},
                   {0x09, 0xF0, 0x01, 0x00, 0x00, 0, 0, 2, 0x41}};
  s.left = {std::vector<uint8_t>{0x41, 0xFF}, {0x88, 0x7F, 0xFF}, {}, {}};
  s.right = {std::vector<uint8_t>{0x80, 0x00}, {0x00, 0x01, 0x02}, {}, {}};
  auto run = play_gt(s, 120);
  ASSERT_TRUE(run);
  ASSERT_GE(run->tick_frame.size(), 13u);
  const std::vector<int> w = voice1_pair(*run, 2, 3, 0x0F);
  const std::size_t note = run->tick_frame[4];
  EXPECT_GT(w[note], 0x800) << "instrument 1's sweep ran up to the second note";
  std::vector<std::size_t> moved;
  for (std::size_t f = note; f < run->tick_frame[12]; ++f)
    if (w[f] != w[note]) moved.push_back(f - note);
  EXPECT_EQ(moved, std::vector<std::size_t>{}) << "frames after the second note's tick whose width moved";
}

}  // namespace
