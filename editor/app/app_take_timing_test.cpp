// Takes timed by the engine on the real App: the vibrato stick moved during a take lands as
// Vibrato commands where the engine switched it (and in the log), a pitch-wheel bend lands on
// the position of the frame the engine bent in, a take over a loop splits its laps at the
// engine's jump in its played steps (also when it stops before the jump is heard), and the
// notes of an armed voice whose instrument's heard table the background worker measured land
// where that table says they were heard. MIDI goes through the App's port callback (no device).
#include "app/app_take_testing.h"
#include "app/app_testing.h"
#include "app/midi_port_testing.h"
#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"
#include "app/parts/take_part.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/measure/take_heard_job.h"

#include "ui/keys.h"
#include "views/timeline/timeline.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;

struct TimingCell {
  uint8_t kind = 0, p1 = 0, p2 = 0;
};
// The command cells of V1's clips named "Take", by absolute step (empty cells left out).
std::map<uint32_t, TimingCell> timing_take_cells() {
  return lib::with_song([](const Song* s) {
    std::map<uint32_t, TimingCell> out;
    for (const ClipInst& c : s->arrangement[0]) {
      if (c.name != "Take") continue;
      for (uint32_t k = 0; k < s->pattern_step_count(c.seq); ++k)
        if (const auto cmd = s->pattern_command(c.seq, k); cmd && cmd->kind != 0)
          out[c.start + k] = TimingCell{cmd->kind, cmd->p1, cmd->p2};
    }
    return out;
  });
}

// The mod wheel moving 0, 3, 4 and later 2, 1, 0 switches the stick on at 4 and off at 1: the
// take keeps those two switches where the engine took them, the clip gets a VIB with the Vib
// setting's bytes where it went on and an FX. 0 where it went off, and the log holds both.
TEST(TakeTiming, TheStickMovedDuringATakeLandsAsVibratoCommandsAndInTheLog) {
  TempConfig cfg;
  Driver d(cfg.dir());
  testing::TestMidiPorts ports(d.app(), {"Stick Keys"});
  d.frames(3);
  ASSERT_TRUE(ports.is_open("Stick Keys")) << "the App opened the port";
  midi_state(d.app()).settings.take_logs = true;
  const std::array<uint8_t, 2> vib = lib::stick_vibrato();
  const std::size_t steps_before = testing::history().size();
  testing::start_take_on_v1(d);
  auto reach = [&](double step) { return d.frames_until([&] { return d.app().transport.playhead >= step; }); };
  ASSERT_TRUE(reach(2));
  ASSERT_TRUE(ports.send("Stick Keys", {0x90, 60, 100}));
  ASSERT_TRUE(reach(4));
  const double on_at = d.app().transport.playhead;
  for (const uint8_t v : {0, 3, 4}) ASSERT_TRUE(ports.send("Stick Keys", {0xB0, 1, v}));
  ASSERT_TRUE(reach(9));
  const double off_at = d.app().transport.playhead;
  for (const uint8_t v : {2, 1, 0}) ASSERT_TRUE(ports.send("Stick Keys", {0xB0, 1, v}));
  ASSERT_TRUE(reach(13));
  ASSERT_TRUE(ports.send("Stick Keys", {0x80, 60, 0}));
  ASSERT_TRUE(reach(15));
  const bool stick_fits = lib::PUBLISHED.live_options_built.load() != 0;
  testing::stop_take_on_v1(d);

  ASSERT_EQ(testing::history().size(), steps_before + 1);
  EXPECT_EQ(testing::history().back(), "Record");
  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
  const auto& lap = j["stretches"][0];
  EXPECT_EQ(lap["stick_held"], false);
  const auto& stick = lap["stick"];
  ASSERT_EQ(stick.size(), 2u) << "exactly two switches: " << stick.dump();
  EXPECT_EQ(stick[0][1], true);
  EXPECT_EQ(stick[1][1], false);
  const double on = stick[0][0].get<double>(), off = stick[1][0].get<double>();
  // Heard where the engine took them: a buffer or two after the heard position they came in at.
  EXPECT_GE(on, on_at - 0.01);
  EXPECT_LE(on, on_at + 1.5);
  EXPECT_GE(off, off_at - 0.01);
  EXPECT_LE(off, off_at + 1.5);
  ASSERT_TRUE(lap["plays"].is_array());
  ASSERT_EQ(lap["plays"].size(), 3u);
  for (const auto& voice : lap["plays"])
    for (const auto& p : voice) EXPECT_LT(p[0].get<uint32_t>(), p[1].get<uint32_t>());

  ASSERT_TRUE(stick_fits) << "the player image carries the stick's vibrato while the take runs";
  const std::map<uint32_t, TimingCell> cells = timing_take_cells();
  const uint32_t on_step = uint32_t(std::lround(on)), off_step = uint32_t(std::lround(off));
  ASSERT_TRUE(cells.count(on_step)) << "a command where the stick went on";
  EXPECT_EQ(cells.at(on_step).kind, CMD_VIB);
  EXPECT_EQ(cells.at(on_step).p1, vib[0]);
  EXPECT_EQ(cells.at(on_step).p2, vib[1]);
  ASSERT_TRUE(cells.count(off_step)) << "a command where the stick went off";
  EXPECT_EQ(cells.at(off_step).kind, CMD_FX);
  EXPECT_EQ(cells.at(off_step).p1, 0);
  ASSERT_TRUE(lib::undo());
}

// The mod strip of the piano-keys bar is the same stick: held up during a take from about
// step 4 and let go about step 9, the take clip gets a VIB where it went up and an FX. 0 where
// it fell.
TEST(TakeTiming, TheModStripHeldUpDuringATakeLandsAsTheStick) {
  TempConfig cfg;
  Driver d(cfg.dir());
  testing::TestMidiPorts ports(d.app(), {"Strip Keys"});
  d.frames(3);
  ASSERT_TRUE(ports.is_open("Strip Keys"));
  midi_state(d.app()).settings.take_logs = true;
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  // The bar's mod strip: 62 high from 6 below the band's top, 36 to 58 across, the band
  // found from where its "bend" label is painted.
  const deckwork::PaintRecord* label = d.find("bend");
  ASSERT_TRUE(label) << "the piano-keys bar shows";
  const float y0 = label->a.y - 70;
  const ImVec2 top(47, y0 + 7);
  testing::start_take_on_v1(d);
  auto reach = [&](double step) { return d.frames_until([&] { return d.app().transport.playhead >= step; }); };
  ASSERT_TRUE(reach(2));
  ASSERT_TRUE(ports.send("Strip Keys", {0x90, 60, 100}));
  ASSERT_TRUE(reach(4));
  const double up_at = d.app().transport.playhead;
  d.move(top), d.frame();
  d.button(true, top), d.frame();
  ASSERT_TRUE(d.frames_until([] { return lib::CONTROL.stick_on.load() == 1; })) << "the strip raised the stick";
  ASSERT_TRUE(reach(9));
  const double down_at = d.app().transport.playhead;
  d.button(false, top), d.frame();
  ASSERT_TRUE(d.frames_until([] { return lib::CONTROL.stick_on.load() == 0; }));
  ASSERT_TRUE(reach(12));
  ASSERT_TRUE(ports.send("Strip Keys", {0x80, 60, 0}));
  ASSERT_TRUE(reach(14));
  testing::stop_take_on_v1(d);

  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
  const auto& stick = j["stretches"][0]["stick"];
  ASSERT_EQ(stick.size(), 2u) << stick.dump();
  const double on = stick[0][0].get<double>(), off = stick[1][0].get<double>();
  EXPECT_GE(on, up_at - 0.01);
  EXPECT_LE(on, up_at + 1.5);
  EXPECT_GE(off, down_at - 0.01);
  EXPECT_LE(off, down_at + 1.5);
  const std::map<uint32_t, TimingCell> cells = timing_take_cells();
  ASSERT_TRUE(cells.count(uint32_t(std::lround(on))));
  EXPECT_EQ(cells.at(uint32_t(std::lround(on))).kind, CMD_VIB);
  ASSERT_TRUE(cells.count(uint32_t(std::lround(off))));
  EXPECT_EQ(cells.at(uint32_t(std::lround(off))).kind, CMD_FX);
  ASSERT_TRUE(lib::undo());
}

// A bend lands where the engine bent the sound: the song position of the output frame the
// engine logged the bend's serial in, as its timeline tells it, not where it was heard when
// the message came in.
TEST(TakeTiming, APitchWheelBendLandsOnThePositionOfTheFrameTheEngineBentIn) {
  TempConfig cfg;
  Driver d(cfg.dir());
  testing::TestMidiPorts ports(d.app(), {"Wheel Keys"});
  d.frames(3);
  ASSERT_TRUE(ports.is_open("Wheel Keys"));
  midi_state(d.app()).settings.take_logs = true;
  testing::start_take_on_v1(d);
  auto reach = [&](double step) { return d.frames_until([&] { return d.app().transport.playhead >= step; }); };
  ASSERT_TRUE(reach(3));
  ASSERT_TRUE(ports.send("Wheel Keys", {0x90, 60, 100}));
  ASSERT_TRUE(reach(5));
  const uint32_t up = lib::live_event_serial(4);
  ASSERT_TRUE(ports.send("Wheel Keys", {0xE0, 0x7F, 0x7F}));  // +8191: two semitones less 1/8192
  ASSERT_TRUE(reach(8));
  const uint32_t down = lib::live_event_serial(4);
  ASSERT_TRUE(ports.send("Wheel Keys", {0xE0, 0x00, 0x40}));  // at rest
  ASSERT_TRUE(reach(11));
  ASSERT_TRUE(ports.send("Wheel Keys", {0x80, 60, 0}));
  ASSERT_TRUE(reach(13));
  testing::stop_take_on_v1(d);

  // The engine's record: the output sample of the frame each serial was taken in, and the
  // song position its timeline gives that sample.
  std::optional<lib::Timeline> timeline;
  lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) { timeline = t; });
  ASSERT_TRUE(timeline);
  auto engine_position = [&](uint32_t serial) {
    const lib::HeardEvent h = lib::heard_event(4, serial);
    EXPECT_TRUE(h.found) << "the engine logged bend " << serial;
    return lib::heard_tick_at(*timeline, double(h.sample), lib::TIMELINE_READOUTS.tick_frames_at.load()).tick;
  };
  const double up_at = engine_position(up), down_at = engine_position(down);
  EXPECT_GT(down_at, up_at);

  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
  const auto& wheel = j["stretches"][0]["wheel"][0];
  std::optional<double> top, rest;
  for (const auto& p : wheel) {
    if (std::abs(p[1].get<double>() - 2.0 * 8191.0 / 8192.0) < 1e-4) top = p[0].get<double>();
    if (top && !rest && p[1].get<double>() == 0.0) rest = p[0].get<double>();
  }
  ASSERT_TRUE(top && rest) << wheel.dump();
  EXPECT_NEAR(*top, up_at, 1e-9);
  EXPECT_NEAR(*rest, down_at, 1e-9);
  ASSERT_TRUE(lib::undo());
}

// The notes of each "Take" clip on V1 by song step, one map a lap, each lap's clip spanning the
// loop; `seen` gets them as text for the messages.
std::vector<std::map<uint32_t, uint8_t>> take_laps(const Song& now, std::string& seen) {
  std::vector<std::map<uint32_t, uint8_t>> laps;
  for (const ClipInst& clip : now.arrangement[0]) {
    if (clip.name != "Take") continue;
    EXPECT_EQ(clip.start, 0u) << "each lap's clip spans the loop";
    std::map<uint32_t, uint8_t> notes;
    seen += "|";
    for (uint32_t k = 0; k < now.pattern_step_count(clip.seq); ++k)
      if (const auto st = now.pattern_step(clip.seq, k); st && st->note) {
        notes[clip.start + k] = st->note;
        seen += " " + std::to_string(clip.start + k) + ":" + std::to_string(st->note);
      }
    laps.push_back(notes);
  }
  return laps;
}

// Looping the first 16 steps between the locators (New take each lap) with a take on V1: C (z)
// struck as the engine's played steps reach the lap's end, and the engine then seen to jump back
// to the loop point. The song and the locators are put back after.
class TakeLoopLaps : public ::testing::Test {
 protected:
  void SetUp() override {
    d.frames(3);
    before = lib::locators();
    lib::edit_song("Laps", [](Song& s) { s.params.loop_take = 0; });
    lib::set_locators(0, 0, 16, true);
    d.frames_until_image_taken();
    testing::start_take_on_v1(d);
    c = uint8_t(1 + 12 * (d.app().transport.entry_octave - 1));
    ASSERT_TRUE(d.frames_until([&] { return played() >= 13 && played() < 16; }));
    d.push_key_event(true, SDLK_z), d.frame();
    ASSERT_TRUE(d.frames_until([&] { return played() < 8; })) << "the engine jumped back to the loop point";
  }
  void TearDown() override {
    if (!lib::undo() || !lib::undo()) ADD_FAILURE() << "the take and the loop setting are undone";
    lib::set_locators(before.loop_a, before.loop_r, before.loop_b, before.loop_on);
  }
  // The newest step in the engine's history of played steps (what the callback has played; the
  // listener hears it a latency later).
  static uint32_t played() {
    return lib::TIMELINE_READOUTS.timeline.with([](std::optional<lib::Timeline>& t) -> uint32_t {
      return t && t->ticks.count ? t->ticks.newest(0).tick : 0;
    });
  }
  // Two "Take" clips on V1, each spanning the loop: the first lap's holds only C, struck before
  // the jump, and the second lap's begins with D, struck after it.
  void expect_laps_split_at_the_jump() const {
    std::string seen;
    const std::vector<std::map<uint32_t, uint8_t>> laps = take_laps(testing::song_now(), seen);
    ASSERT_EQ(laps.size(), 2u) << seen;
    ASSERT_EQ(laps[0].size(), 1u) << seen << ": the first lap holds only the key struck before the jump";
    EXPECT_EQ(laps[0].begin()->second, c);
    EXPECT_GE(laps[0].begin()->first, 13u) << seen;
    ASSERT_FALSE(laps[1].empty()) << seen;
    EXPECT_LE(laps[1].begin()->first, 1u) << seen << ": the key struck after the jump starts the second lap";
    EXPECT_EQ(laps[1].begin()->second, uint8_t(c + 2)) << seen;
  }

  Driver d;
  lib::Locators before;
  uint8_t c = 0;  // C in the entry octave
};

// A key (D, x) struck the moment the engine has jumped back sounds after the jump and lands at
// the start of the second lap, however long the listener takes to hear the jump; C stays in the
// first lap.
TEST_F(TakeLoopLaps, ALapSplitsWhereTheEnginesPlayedStepsJumpedBack) {
  const double heard_at_x = d.app().transport.playhead;
  d.push_key_event(true, SDLK_x), d.frame();
  ASSERT_TRUE(d.frames_until([&] { return played() >= 5 && played() < 8; }));
  // The lap split at the engine's jump: the new lap's pass begins on the loop point, in the frame
  // the engine's played frames begin their newest run with.
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.take && d.app().transport.take->later_lap; }))
      << "the lap split";
  const std::optional<lib::PlayJump> jump = lib::last_play_jump();
  ASSERT_TRUE(jump);
  EXPECT_EQ(jump->step, 0u) << "the engine's newest run begins on the loop point";
  ASSERT_TRUE(d.app().transport.take->start);
  EXPECT_EQ(d.app().transport.take->start->step, 0u);
  EXPECT_EQ(d.app().transport.take->start->clock, jump->clock) << "the second lap begins at the engine's jump";
  d.push_key_event(false, SDLK_z), d.push_key_event(false, SDLK_x), d.frame();
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 7 && d.app().transport.playhead < 12; }));
  testing::stop_take_on_v1(d);

  SCOPED_TRACE(::testing::Message() << "the listener heard step " << heard_at_x << " as D was struck");
  expect_laps_split_at_the_jump();
}

// The take stopped the moment the engine has sounded D past its jump back, before the listener
// has heard the song go back: the lap still splits at the jump, so D starts a second lap of its
// own instead of landing in the first lap over what was played at the loop point.
TEST_F(TakeLoopLaps, ATakeStoppedBeforeItHearsTheJumpBackSplitsItsLapThere) {
  d.push_key_event(true, SDLK_x), d.frame();
  // No frame more until the engine sounds D on V1 (after its jump), then Stop: the take ends in
  // the frame that first hears of it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((lib::voice_notes() & 0xFF) != uint32_t(c + 2) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(lib::voice_notes() & 0xFF, uint32_t(c + 2)) << "the engine sounds the key";
  testing::stop_take_on_v1(d);

  expect_laps_split_at_the_jump();
}

// Where output sample `x` lies on the engine's tick marks, placed on the nearest tick: the tick
// it falls in plus the part of it that had passed and the nearest whole frame since the tick
// began (halves up, at most the tick's last frame), or the next tick's start with frame 0 when
// that is nearer, or from the tick's second half on when playback jumps after it. A PAL frame
// is 19,656 cycles of the 985,248.611 Hz clock. None outside the marks held.
struct OnTicks {
  double position = 0;
  uint8_t frame = 0;
};
std::optional<OnTicks> on_ticks(const lib::Timeline& t, double x) {
  const lib::MarkRing& m = t.ticks;
  for (std::size_t k = 1; k < m.held(); ++k) {
    const lib::Mark here = m.newest(k), next = m.newest(k - 1);
    if (double(here.sample) > x) continue;
    const double a = x - double(here.sample), b = double(next.sample - here.sample);
    const double f = t.rate * 19'656 / 985'248.6111111111;
    const double L = std::min(std::max(std::floor(a / f + 0.5), 0.0), std::max(std::ceil(b / f) - 1, 0.0));
    if (std::fabs(a - f * L) > b - a || (2 * a >= b && next.tick != here.tick + 1)) return OnTicks{double(next.tick), 0};
    return OnTicks{double(here.tick) + a / b, uint8_t(std::min(L, 255.0))};
  }
  return std::nullopt;
}

// With Loop on 0 to 16 (New take each lap): C struck and let go in the first lap, then D struck
// in the last step's second half (the engine plays it there, just before it jumps back), held
// over the jump and let go in the second lap. D is placed on the loop point's start, which is
// where the second lap begins: it lands on that lap's first step, and the first lap keeps C
// with its release. The key's timing against the engine's frames is retried until the engine
// played D before its jump (skipped, saying so, when four tries miss); the heard-table worker is held off, so
// each event is placed at the start of the frame the engine played it in. The same when the take stops once
// the engine has jumped, before the take hears the song go back.
TEST(TakeTiming, AKeyPlayedJustBeforeTheLoopJumpsBackLandsOnTheNextLapsFirstStep) {
  Driver d;
  d.frames(3);
  const lib::Locators before = lib::locators();
  ASSERT_TRUE(d.frames_until([] { return !takeheard::HEARD_JOB_RUNNING.load(); }));
  struct WorkerHeldOff {
    ~WorkerHeldOff() { takeheard::HEARD_JOB_RUNNING.store(false); }
  } held_off;
  takeheard::HEARD_JOB_RUNNING.store(true);
  takeheard::HEARD_CACHE.with([](auto& c) { c.reset(); });
  lib::edit_song("Laps", [](Song& s) { s.params.loop_take = 0; });
  const uint8_t c = uint8_t(1 + 12 * (d.app().transport.entry_octave - 1));
  // The engine's newest tick and how many frames into it its newest frame began.
  auto played = [] {
    return lib::TIMELINE_READOUTS.timeline.with(
        [](std::optional<lib::Timeline>& t) -> std::pair<uint32_t, double> {
          if (!t || !t->ticks.count || !t->frames.count) return {0, 0};
          const double f = t->rate * 19'656 / 985'248.6111111111;
          return {t->ticks.newest(0).tick,
                  (double(t->frames.newest(0).sample) - double(t->ticks.newest(0).sample)) / f};
        });
  };
  std::string untried;  // why the key's timing could not be arranged
  for (const bool stop_early : {false, true}) {
    SCOPED_TRACE(stop_early ? "stopped once the engine jumped, before the take hears it"
                            : "stopped in the second lap");
    bool tried = false;
    std::string why;
    for (int attempt = 0; attempt < 4 && !tried; ++attempt) {
      // Each try loops again (undoing a take puts the locators back as the edit found them).
      lib::set_locators(0, 0, 16, true);
      ASSERT_TRUE(d.frames_until_image_taken());
      testing::start_take_on_v1(d);
      ASSERT_TRUE(d.frames_until([&] { return played().first >= 10 && played().first < 12; }));
      d.push_key_event(true, SDLK_z), d.frame();
      ASSERT_TRUE(d.frames_until([&] { return played().first >= 13 && played().first < 15; }));
      d.push_key_event(false, SDLK_z), d.frame();
      // D once the engine plays the last step's third or fourth frame (of six): it takes the key in
      // a later frame of that step, its second half.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!(played().first == 15 && played().second >= 2.5 && played().second < 4.5) &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      const uint32_t serial = lib::live_event_serial(0);
      d.push_key_event(true, SDLK_x), d.frame();
      if (stop_early) {
        // No frame more until the engine has played past its jump back, then Stop: the take ends
        // before it hears the song go back.
        const auto jumped = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (played().first >= 8 && std::chrono::steady_clock::now() < jumped)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_LT(played().first, 8u) << "the engine jumped back to the loop point";
      } else {
        ASSERT_TRUE(d.frames_until([&] { return played().first < 8; }))
            << "the engine jumped back to the loop point";
        ASSERT_TRUE(d.frames_until([&] { return played().first >= 2 && played().first < 8; }));
        d.push_key_event(false, SDLK_x), d.frame();
        ASSERT_TRUE(d.frames_until(
            [&] { return d.app().transport.playhead >= 6 && d.app().transport.playhead < 12; }));
      }
      std::optional<lib::Timeline> timeline;
      lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) { timeline = t; });
      testing::stop_take_on_v1(d);
      const lib::HeardEvent h = lib::heard_event(0, serial);
      // The engine's first jump after D (none: step 1 at clock 0) and where D was placed.
      const lib::PlayJump jump =
          (h.found ? lib::play_jump_after(double(h.sample)) : std::nullopt).value_or(lib::PlayJump{0, 0, 1});
      const std::optional<OnTicks> at =
          timeline && h.found ? on_ticks(*timeline, double(h.sample)) : std::nullopt;
      const OnTicks placed = at.value_or(OnTicks{-1, 0});
      tried = h.found && jump.step == 0 && h.sample < jump.clock && placed.position == 0 && placed.frame == 0;
      if (!tried) {
        why = "D was played " +
              std::string(h.found && h.sample >= jump.clock ? "after the jump" : "elsewhere") +
              ", placed at " + std::to_string(placed.position);
        ASSERT_TRUE(lib::undo()) << "the take is undone for another try";
        continue;
      }
      std::string seen;
      const std::vector<std::map<uint32_t, uint8_t>> laps = take_laps(testing::song_now(), seen);
      ASSERT_EQ(laps.size(), 2u) << seen;
      ASSERT_EQ(laps[0].size(), 2u) << seen << ": the first lap holds C and its release only";
      EXPECT_EQ(laps[0].begin()->second, c) << seen;
      EXPECT_GE(laps[0].begin()->first, 10u) << seen;
      EXPECT_EQ(std::next(laps[0].begin())->second, 96) << seen << ": C keeps its release";
      ASSERT_FALSE(laps[1].empty()) << seen;
      EXPECT_EQ(laps[1].begin()->first, 0u) << seen << ": D starts the second lap";
      EXPECT_EQ(laps[1].begin()->second, uint8_t(c + 2)) << seen;
      ASSERT_TRUE(lib::undo()) << "the take is undone";
    }
    if (!tried) untried += std::string(stop_early ? " (stopped early) " : " ") + why;
  }
  if (!lib::undo()) ADD_FAILURE() << "the loop setting is undone";
  lib::set_locators(before.loop_a, before.loop_r, before.loop_b, before.loop_on);
  if (!untried.empty())
    GTEST_SKIP() << "the engine did not play D in the last step's second half before its jump in four tries:"
                 << untried;
}

// The output sample at which a live event is heard as the song would play it, by a heard
// table: the row's live delay at the part of the frame left when the engine took the event
// (in eighths, linear between them), less the row's delay of the same event written on a step.
double heard_by_table(const takeheard::HeardTable& table, std::size_t row, const lib::HeardEvent& h, double rate) {
  const double e = std::min(8.0, double(h.cycle) / 19'656 * 8);
  const std::size_t i = std::size_t(e);
  const auto& live = table.live[row];
  const double latency = live[i] + (e - double(i)) * (live[std::min<std::size_t>(i + 1, 8)] - live[i]);
  return double(h.sample) + rate * (latency - table.song[row]) / 1000;
}

// V1 armed with the toolbar's instrument: its notes and releases, played on the computer keys
// once the take-heard worker has measured that instrument's table for the image the take plays,
// land in the take log where the table hears them: the engine's stamp of each event moved by
// the table's delays, placed on the engine's ticks. With no table to be had (the worker held
// off) the same take lands every event at the start of the frame the engine played it in.
TEST(TakeTiming, NotesOfAnInstrumentWithAHeardTableLandWhereTheTableHearsThem) {
  for (const bool with_table : {true, false}) {
    SCOPED_TRACE(with_table ? "with the instrument's table" : "without a table");
    TempConfig cfg;
    Driver d(cfg.dir());
    d.frames(3);
    midi_state(d.app()).settings.take_logs = true;
    const uint8_t instrument = d.app().transport.entry_instrument;
    // The image carries the instrument the keys play, as their first note would bring it in.
    lib::prepare_instrument(instrument);
    ASSERT_TRUE(d.frames_until_image_taken());
    ASSERT_TRUE(lib::image_holds_instrument(instrument));
    // Without a table: no worker runs (one of an earlier test has ended) and none can start
    // till the take has landed.
    ASSERT_TRUE(d.frames_until([] { return !takeheard::HEARD_JOB_RUNNING.load(); }));
    struct WorkerHeldOff {
      bool on;
      ~WorkerHeldOff() {
        if (on) takeheard::HEARD_JOB_RUNNING.store(false);
      }
    } held_off{!with_table};
    if (!with_table) {
      takeheard::HEARD_JOB_RUNNING.store(true);
      takeheard::HEARD_CACHE.with([](auto& c) { c.reset(); });
    }
    testing::start_take_on_v1(d);
    std::optional<takeheard::HeardTable> table;
    if (with_table) {
      ASSERT_TRUE(d.frames_until([&] { return (table = takeheard::lookup(0, instrument, true)).has_value(); }, 60'000))
          << "the worker measured V1's instrument for the image the take plays";
    }
    // Z (C) and X (D), each held for about two steps, the engine's serial of each press and
    // release taken as it goes (the next serial of V1's channel).
    std::vector<std::pair<uint32_t, uint8_t>> events;  // serial, onset (0 struck, 2 gate off)
    const double from = d.app().transport.playhead;
    auto reach = [&](double step) { return d.frames_until([&] { return d.app().transport.playhead >= from + step; }); };
    double at = 1;
    for (const SDL_Keycode key : {SDLK_z, SDLK_x}) {
      ASSERT_TRUE(reach(at));
      events.push_back({lib::live_event_serial(0), 0});
      d.push_key_event(true, key), d.frame();
      ASSERT_TRUE(reach(at + 2.3));
      events.push_back({lib::live_event_serial(0), 2});
      d.push_key_event(false, key), d.frame();
      at += 4.6;
    }
    ASSERT_TRUE(reach(at + 1));
    if (with_table) {
      ASSERT_TRUE(takeheard::lookup(0, instrument, true)) << "the table stayed the image's";
      EXPECT_EQ(*takeheard::lookup(0, instrument, true), *table);
    }
    testing::stop_take_on_v1(d);

    std::optional<lib::Timeline> timeline;
    lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) { timeline = t; });
    ASSERT_TRUE(timeline);
    const auto logs = testing::take_logs(cfg.dir());
    ASSERT_EQ(logs.size(), 1u);
    const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
    const auto& notes = j["stretches"][0]["notes"][0];
    ASSERT_EQ(notes.size(), events.size()) << notes.dump();
    bool moved = false;  // the table put some event elsewhere than its frame's start
    for (std::size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE("event " + std::to_string(i));
      const lib::HeardEvent h = lib::heard_event(0, events[i].first);
      ASSERT_TRUE(h.found) << "the engine logged serial " << events[i].first;
      EXPECT_EQ(h.flags & 0x80, 0) << "played, not held";
      EXPECT_EQ(notes[i][2] == 96, events[i].second == 2);
      const std::size_t row = events[i].second == 2 ? 2 : 0;
      const std::optional<OnTicks> at_start = on_ticks(*timeline, double(h.sample));
      const std::optional<OnTicks> want = table ? on_ticks(*timeline, heard_by_table(*table, row, h, timeline->rate)) : at_start;
      ASSERT_TRUE(want && at_start) << "the engine's tick marks hold it";
      EXPECT_NEAR(notes[i][0].get<double>(), want->position, 1e-9) << notes.dump();
      EXPECT_EQ(notes[i][1].get<int>(), want->frame);
      if (std::fabs(want->position - at_start->position) > 1e-6) moved = true;
    }
    if (with_table) {
      EXPECT_TRUE(moved) << "the table's delays differ from none";
    }
    ASSERT_TRUE(lib::undo());
  }
}

}  // namespace
}  // namespace app
