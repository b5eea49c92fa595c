// Ties: a tied note takes its new pitch on its tick and leaves the gate alone (no new attack, no
// hard restart, no key-off), in the preview's image and in the compact export alike.
#include "player/check/song_run_testing.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/tables/freq.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// What a voice's control register does over a run: the frames its gate rose on and fell on
// (write by write, so a gate raised and dropped within a frame counts both ways), and its
// frequency at the end of each frame.
struct GateTrace {
  std::vector<uint32_t> rose, fell;
  std::vector<uint16_t> freq;
  std::vector<bool> gate;  // the gate at the end of each frame
};

GateTrace gate_trace(const SongRun& run, int voice) {
  GateTrace t;
  std::array<uint8_t, 25> regs{};
  for (size_t f = 0; f < run.frames.size(); ++f) {
    for (const cpu6502::RegWrite& w : run.frames[f]) {
      if (w.reg == 7 * voice + 4) {
        const bool was = regs[w.reg] & 1, is = w.value & 1;
        if (is && !was) t.rose.push_back(static_cast<uint32_t>(f));
        if (was && !is) t.fell.push_back(static_cast<uint32_t>(f));
      }
      if (w.reg < 25) regs[w.reg] = w.value;
    }
    t.freq.push_back(static_cast<uint16_t>(regs[7 * voice] | regs[7 * voice + 1] << 8));
    t.gate.push_back(regs[7 * voice + 4] & 1);
  }
  return t;
}

std::string frames_text(const std::vector<uint32_t>& v, size_t n = 12) {
  std::string s;
  for (size_t i = 0; i < v.size() && i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]);
  return s + (v.size() > n ? " ..." : "");
}

// Step i of a clip's step bytes: its note, flags and instrument.
void put_step(std::vector<uint8_t>& steps, size_t i, uint8_t note, uint8_t flags, uint8_t instr = 0) {
  steps[i * STEP_BYTES] = note;
  steps[i * STEP_BYTES + 1] = flags;
  steps[i * STEP_BYTES + 2] = instr;
}

// The song's image both ways: the preview's and the compact export's.
struct Images {
  pack3::PlayerImage preview, exported;
};

Images images_of(const Song& song) {
  auto preview = song_image(song);
  EXPECT_TRUE(preview) << preview.error();
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  auto layout = pack3::export_::compact_layout(song, compact);
  EXPECT_TRUE(layout) << layout.error();
  if (!preview || !layout) throw std::runtime_error("the song does not build");
  return {std::move(*preview), std::move(layout->image)};
}

// tempo2test's voice 2 plays one note and 15 ties a bar, a tick of 2 frames: one attack each 32
// frames, its pitch moving on each tie.
TEST(PlayerTies, TempoTestsTiedVoiceRaisesItsGateOnceABar) {
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures");
  auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / "tempo2test.sng");
  ASSERT_TRUE(song) << song.error();
  const Images img = images_of(*song);
  for (const auto* image : {&img.preview, &img.exported}) {
    SCOPED_TRACE(image == &img.preview ? "preview" : "compact export");
    const SongRun run = run_song(*image, 640);
    ASSERT_TRUE(run.error.empty()) << run.error;
    const GateTrace t = gate_trace(run, 1);
    ASSERT_GE(t.rose.size(), 2u);
    for (size_t i = 1; i < t.rose.size(); ++i)
      ASSERT_EQ(t.rose[i] - t.rose[i - 1], 32u) << "gate rises on frames " << frames_text(t.rose);
    // the ties move the pitch: more than one frequency sounds within a bar
    std::set<uint16_t> pitches(t.freq.begin() + t.rose[0], t.freq.begin() + t.rose[1]);
    EXPECT_GT(pitches.size(), 1u);
  }
}

// The live player runs the same images: played from the start, and sought into the middle of a
// bar of ties, it too raises voice 2's gate on the bars' first ticks only.
TEST(PlayerTies, TheLivePlayerPlaysTheTiesAsTies) {
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures");
  auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / "tempo2test.sng");
  ASSERT_TRUE(song) << song.error();
  auto preview = song_image(*song);
  ASSERT_TRUE(preview) << preview.error();
  auto from_preview = engine::LivePlayer::for_image(std::make_shared<const pack3::PlayerImage>(std::move(*preview)));
  ASSERT_TRUE(from_preview) << from_preview.error();
  auto from_export = engine::LivePlayer::for_export_image(*song);
  ASSERT_TRUE(from_export) << from_export.error();
  for (engine::LivePlayer* p : {from_preview->get(), from_export->get()}) {
    SCOPED_TRACE(p == from_preview->get() ? "preview image" : "export image");
    for (uint32_t start : {0u, 5u}) {
      SCOPED_TRACE("from tick " + std::to_string(start));
      p->restart();
      if (start) p->seek(start);
      std::vector<uint32_t> rose;
      bool gate = false;
      for (uint32_t f = 0; f < 400; ++f) {
        p->play_frame();
        for (const auto& w : p->writes()) {
          if (w.reg != 11) continue;
          if ((w.value & 1) && !gate) rose.push_back(f);
          gate = w.value & 1;
        }
        p->clear_writes();
      }
      // (from tick 5 the first bar line is 11 ticks of 2 frames on)
      const uint32_t first = start ? 22 : 0;
      ASSERT_GE(rose.size(), 10u);
      const size_t from = start && rose[0] < first ? 1 : 0;  // a chased note at the seek may sound
      for (size_t i = from; i < rose.size(); ++i)
        EXPECT_EQ(rose[i], first + 32 * (i - from)) << "gate rises on frames " << frames_text(rose);
    }
  }
}

// A hand-built song, made with the song model's own clip operation: a note, two ties to other
// pitches, a gate-off, and a tie after it. The gate rises once, on the note's tick, stays up
// through the ties and falls on the gate-off's tick; the tie after the gate-off leaves it down.
// Each tie's tick plays its note's pitch.
TEST(PlayerTies, ATieMovesThePitchAndLeavesTheGateAlone) {
  Song s = Song::new_blank();
  std::vector<uint8_t> steps(32 * STEP_BYTES, 0);
  put_step(steps, 0, 40, 0);
  put_step(steps, 8, 44, PatternStep::TIE);
  put_step(steps, 16, 47, PatternStep::TIE);
  put_step(steps, 24, PatternStep::NOTE_OFF, 0);
  put_step(steps, 28, 49, PatternStep::TIE);
  s.add_clip(0, 0, steps, std::vector<uint8_t>(32 * CMD_BYTES, 0), 0, "ties");
  s.loop_b = 64;
  const pack3::FrequencyTable table = pack3::song_frequency_table(s.params);
  const Images img = images_of(s);
  for (const auto* image : {&img.preview, &img.exported}) {
    SCOPED_TRACE(image == &img.preview ? "preview" : "compact export");
    const SongRun run = run_song(*image, 400);
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_GT(run.tick_frame.size(), 32u);
    const GateTrace t = gate_trace(run, 0);
    const auto frame = [&](uint32_t tick) { return run.tick_frame[tick]; };
    ASSERT_FALSE(t.rose.empty());
    EXPECT_EQ(t.rose[0], frame(0));
    // over the first lap: one rise, and one fall on the gate-off's tick
    std::vector<uint32_t> rose, fell;
    for (uint32_t f : t.rose)
      if (f < frame(32)) rose.push_back(f);
    for (uint32_t f : t.fell)
      if (f < frame(32)) fell.push_back(f);
    EXPECT_EQ(rose, std::vector<uint32_t>{frame(0)}) << "rises " << frames_text(t.rose);
    // (a gate-off lands its instrument's gate lead ahead of its tick, after the last tie's)
    ASSERT_EQ(fell.size(), 1u) << "falls " << frames_text(t.fell);
    EXPECT_GT(fell[0], frame(16));
    EXPECT_LE(fell[0], frame(24));
    for (uint32_t f = frame(28); f < frame(32); ++f) EXPECT_FALSE(t.gate[f]) << "frame " << f;
    for (const auto& [tick, note] : std::vector<std::pair<uint32_t, uint8_t>>{{8, 44}, {16, 47}, {28, 49}})
      EXPECT_EQ(t.freq[frame(tick)], table.entry(note)) << "tick " << tick;
  }
}

// Instrument 0 routes its voice through the filter, instrument 1 does not. A note of instrument 0,
// a tie naming instrument 1 (the tie keeps the sound, and with it the routing), then a struck note
// of instrument 1: the voice leaves the filter on that note's tick, in both images.
TEST(PlayerTies, AStruckNoteAfterATieNamingItsInstrumentTakesThatInstrumentsRouting) {
  Song s = Song::new_blank();
  s.instruments[0][15] |= 0x80;
  std::vector<uint8_t> steps(16 * STEP_BYTES, 0);
  put_step(steps, 0, 40, 0);
  put_step(steps, 4, 44, PatternStep::TIE, 1);
  put_step(steps, 8, 47, 0, 1);
  ASSERT_TRUE(s.add_clip(0, 0, steps, std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "route"));
  s.loop_b = 16;
  const Images img = images_of(s);
  for (const auto* image : {&img.preview, &img.exported}) {
    SCOPED_TRACE(image == &img.preview ? "preview" : "compact export");
    const SongRun run = run_song(*image, 120);
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_GT(run.tick_frame.size(), 10u);
    const std::vector<int> routed = run.routed(0);  // voice 1's routing bit at each frame's end
    // (the filter's registers are written before the voices', so a note's routing reaches the
    // chip on the frame after its tick's first)
    const auto at = [&](uint32_t tick) { return routed[run.tick_frame[tick] + 1]; };
    EXPECT_EQ(at(0), 1);
    EXPECT_EQ(at(4), 1) << "the tie keeps the struck note's routing";
    EXPECT_EQ(at(7), 1);
    EXPECT_EQ(at(8), 0) << "the struck note of instrument 1 leaves the filter";
    EXPECT_EQ(at(10), 0);
  }
}

// The live preview of a song with no tie, V1 left free for live notes and V2 playing a clip: a
// legato key on V1 is tied (tie, else struck afresh, as the live input plays it). With the
// editor's legato play on, the image carries the tie routine, so V1's gate rises once and stays
// up while the pitch moves to the second key; without it the image has no tie routine (an
// ordinary song keeps its size) and the second key gates V1 off and strikes again.
TEST(PlayerTies, ALegatoLiveNoteIsTiedInALiveImageOfASongWithoutTies) {
  Song s = Song::new_blank();
  std::vector<uint8_t> steps(16 * STEP_BYTES, 0);
  put_step(steps, 0, 30, 0);
  put_step(steps, 8, 32, 0);
  ASSERT_TRUE(s.add_clip(1, 0, steps, std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "along"));
  s.loop_b = 16;
  const pack3::FrequencyTable table = pack3::song_frequency_table(s.params);
  struct Case {
    const char* name;
    bool legato_play;
    bool tied;
  };
  for (const Case& c : {Case{"legato play on", true, true}, Case{"legato play off", false, false}}) {
    SCOPED_TRACE(c.name);
    pack3::PackOptions options = pack3::PackOptions::for_song(s);
    pack3::apply_build_fields(options, {0}, true, c.legato_play, {0, 0}, true, false);
    auto built = pack3::PlayerImage::build_quiet(s, options, 0x0800, pack3::default_main_pass(),
                                                 pack3::SourceChoice::embedded);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->symbols.get("chan_tick.tie").has_value(), c.tied);
    auto player =
        engine::LivePlayer::for_image(std::make_shared<const pack3::PlayerImage>(std::move(*built)));
    ASSERT_TRUE(player) << player.error();
    engine::LivePlayer& p = **player;
    p.restart();
    std::vector<uint32_t> rose, fell;
    bool gate = false;
    const auto watch = [&](uint32_t f) {
      for (const auto& w : p.writes()) {
        if (w.reg != 4) continue;
        if ((w.value & 1) && !gate) rose.push_back(f);
        if (!(w.value & 1) && gate) fell.push_back(f);
        gate = w.value & 1;
      }
      p.clear_writes();
    };
    p.clear_writes();
    p.live_note(0, 40, 0, 0);
    for (uint32_t f = 0; f < 40; ++f) {
      if (f == 20 && !p.live_tie(0, 44)) p.live_note(0, 44, 0, 0);
      watch(f);
      p.play_frame();
      watch(f);
    }
    EXPECT_EQ(p.regs()[0] | p.regs()[1] << 8, table.entry(44)) << "the second key sounds";
    EXPECT_TRUE(p.regs()[4] & 1) << "V1 is gated";
    if (c.tied) {
      EXPECT_EQ(rose, std::vector<uint32_t>{0}) << "rises " << frames_text(rose);
      EXPECT_TRUE(fell.empty()) << "falls " << frames_text(fell);
    } else {
      EXPECT_EQ(fell, std::vector<uint32_t>{20}) << "falls " << frames_text(fell);
    }
  }
}

}  // namespace
}  // namespace player::testing
