// The follow cursor of the pulse, filter and vibrato curves on the real App stands on the exact
// frame the chip plays while a key holds a note or the song plays: the frame the chip's pulse
// width, cutoff register (or the voice's frequency) gives against the curve's rows, sampled
// where the engine published no frame while the App drew the cursor.
#include "app/curve_testing.h"
#include "app/instrument_testing.h"

#include "views/curve/curve_editor.h"

#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace app {
namespace {

using testing::Driver;

std::optional<ImRect> exact_rect(const std::vector<std::pair<std::string, ImRect>>& rects, std::string_view name) {
  for (const auto& [n, r] : rects)
    if (n == name) return r;
  return std::nullopt;
}

// The frame the one full-height cursor line in colour `c` stands on, rounded; none without one.
std::optional<long> exact_cursor(Driver& d, deckwork::Color32 c) {
  const curve::CurveEditorState& st = d.app().instrument_page->lanes.curve;
  std::vector<float> xs;
  for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Line))
    if (p->colour == c && p->width == 1.5f && p->a.x == p->b.x && std::min(p->a.y, p->b.y) <= st.graph.Min.y + 0.5f &&
        std::max(p->a.y, p->b.y) >= st.graph.Max.y - 0.5f)
      xs.push_back(p->a.x);
  if (xs.size() != 1) return std::nullopt;
  return std::lround(double(xs[0] - st.graph.Min.x) / st.graph.GetWidth() * st.view_frames + st.view_start);
}

// One App frame between two readings of the chip's registers, a few milliseconds apart after
// it: the cursor it drew and the chip's registers, when no frame of the engine's ended meanwhile
// (the reading `changes` gives moves every frame on the curves these tests hold).
template <class F>
std::optional<std::pair<long, std::array<uint8_t, 25>>> exact_sample(Driver& d, deckwork::Color32 c, F changes) {
  const std::array<uint8_t, 25> before = lib::sid_registers_now();
  d.frame();
  const std::array<uint8_t, 25> after = lib::sid_registers_now();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  const std::array<uint8_t, 25> later = lib::sid_registers_now();
  const std::optional<long> k = exact_cursor(d, c);
  if (!k || changes(before) != changes(after) || changes(after) != changes(later)) return std::nullopt;
  return std::pair{*k, after};
}

void exact_open_tab(Driver& d, std::string_view tab) {
  testing::open_page(d, 0);
  const std::optional<ImRect> r = exact_rect(d.app().instrument_page->lanes.rects, tab);
  ASSERT_TRUE(r) << tab;
  d.click_at(*r);
  d.frames(3);
}

// Samples of the cursor against the chip on a climb over two of the player's runs: each a
// cursor and the curve frame `chip_frame` gives for the chip's registers (`reading`).
struct ExactClimb {
  std::vector<std::string> wrong;
  std::size_t taken = 0;
  std::optional<long> low, high;
};
template <class R, class F>
ExactClimb exact_climb(Driver& d, deckwork::Color32 voice, std::size_t want, R reading, F chip_frame) {
  ExactClimb c;
  d.frames_until([&] {
    const auto s = exact_sample(d, voice, reading);
    if (!s) return false;
    const std::optional<long> chip = chip_frame(reading(s->second));
    if (!chip || s->first < 1) return false;
    ++c.taken;
    c.low = std::min(c.low.value_or(*chip), *chip), c.high = std::max(c.high.value_or(*chip), *chip);
    if (s->first != *chip) c.wrong.push_back("cursor " + std::to_string(s->first) + ", chip " + std::to_string(*chip));
    return c.taken >= want && *c.low < 120 && *c.high > 130;
  }, 30000);
  return c;
}

void expect_exact_climb(const ExactClimb& c, std::size_t want) {
  EXPECT_GE(c.taken, want) << "samples on the climb";
  ASSERT_TRUE(c.low && c.high);
  EXPECT_LT(*c.low, 120) << "samples in the first run";
  EXPECT_GT(*c.high, 130) << "samples in the second run";
  EXPECT_TRUE(c.wrong.empty()) << c.wrong.size() << " of " << c.taken << ", first: " << c.wrong.front();
}

// Voice 1 plays one note (C-4) of instrument 0 a clip of 32 steps, four clips, six frames a
// step; the other voices rest.
void one_note_clips(Song& s) {
  s.params.speed = 6;
  s.pool.clear();
  s.cmds.clear();
  for (auto& v : s.arrangement) v.clear();
  std::vector<uint8_t> steps(32 * 4, 0), cmds(32 * 3, 0);
  steps[0] = 48;
  s.pool.push_back(steps);
  s.cmds.push_back(cmds);
  for (uint32_t c = 0; c < 4; ++c) {
    ClipInst clip;
    clip.start = c * 32;
    s.arrangement[0].push_back(clip);
  }
}

// The song playing round its four clips; lib::stop() and lib::set_loop(false) end it.
bool start_one_note_clips(Driver& d) {
  lib::set_locators(0, 0, 128, true);
  if (!lib::loop_on()) lib::set_loop(true);
  lib::start_playback();
  return d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; });
}

// Under a key held, and while the song plays.
TEST(FollowCursors, TheFilterCurvesCursorStandsOnTheExactFrameOfTheChipsCutoff) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "the song playing" : "a key held");
    Driver d(std::nullopt, {1920, 1440});
    // A jump to $100 (cutoff $080), then a climb of 2 register steps a frame for 200 frames (two
    // runs of the player's table, 126 and 74 frames), round again.
    const std::vector<CurveRow> rows = {CurveSet{0x100}, CurveRamp{0x40, 200}};
    testing::curve_song(3, rows, 0, [&](Song& s, Lane& l) {
      l.ctl = {0x31, 0x31};
      l.routing = 0x01;
      s.params.filter_law = 3;
      s.instruments[0][15] |= 0x20;
      if (playing) one_note_clips(s);
    });
    exact_open_tab(d, "tab Filter");
    ASSERT_TRUE(d.frames_until_image_taken());
    const std::vector<int32_t> values = song::curve_trace(rows, CurveRange::for_slot(3), 0).values;
    ASSERT_EQ(values.size(), 201u);
    auto cutoff = [](const std::array<uint8_t, 25>& r) { return (r[0x15] & 7) + r[0x16] * 8; };
    // The curve's frame whose value the chip's 11-bit cutoff is (the value's top 11 bits).
    auto chip_frame = [&](int reg) -> std::optional<long> {
      for (std::size_t k = 1; k < values.size(); ++k)
        if ((values[k] >> 5) == reg) return long(k);
      return std::nullopt;
    };
    const deckwork::Color32 voice = d.app().settings.voice_colours[0];
    if (playing) ASSERT_TRUE(start_one_note_clips(d));
    else d.push_key_event(true, SDLK_z);
    const ExactClimb c = exact_climb(d, voice, 40, cutoff, chip_frame);
    if (playing) {
      lib::stop();
      lib::set_loop(false);
    } else {
      d.push_key_event(false, SDLK_z);
    }
    d.frames(2);
    expect_exact_climb(c, 40);
  }
}

// While the song plays, the pulse program stands still on the frame of each tick the gate
// timer falls on (speed 6: one frame in six); on that frame the cursor stays on the frame the
// chip still holds.
TEST(FollowCursors, ThePulseCurvesCursorStandsOnTheExactFrameOfTheChipsPulseWidth) {
  Driver d(std::nullopt, {1920, 1440});
  // A jump to $100, then a climb of 4 a frame for 200 frames (two runs of the player's table),
  // round again, under the notes of one_note_clips.
  const std::vector<CurveRow> rows = {CurveSet{0x100}, CurveRamp{4, 200}};
  testing::curve_song(2, rows, 0, [](Song& s, Lane&) { one_note_clips(s); });
  exact_open_tab(d, "tab Pulse");
  ASSERT_TRUE(d.frames_until_image_taken());
  const std::vector<int32_t> values = song::curve_trace(rows, CurveRange::for_slot(2), 0).values;
  ASSERT_EQ(values.size(), 201u);
  auto width = [](const std::array<uint8_t, 25>& r) { return r[2] | (r[3] & 0x0F) << 8; };
  // The curve's frame whose value the chip's pulse width is.
  auto chip_frame = [&](int w) -> std::optional<long> {
    for (std::size_t k = 1; k < values.size(); ++k)
      if (values[k] == w) return long(k);
    return std::nullopt;
  };
  const deckwork::Color32 voice = d.app().settings.voice_colours[0];
  ASSERT_TRUE(start_one_note_clips(d));
  const ExactClimb c = exact_climb(d, voice, 60, width, chip_frame);
  lib::stop();
  lib::set_loop(false);
  d.frames(2);
  expect_exact_climb(c, 60);
}

// Under a key held, and while the song plays (the vibrato stands still on each tick's frame).
TEST(FollowCursors, TheVibratoCurvesCursorStandsOnTheExactFrameOfTheVoicesFrequency) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "the song playing" : "a key held");
    Driver d(std::nullopt, {1920, 1440});
    // 30 frames on the note's own pitch, then 3 a frame higher for 200 frames, round again.
    const std::vector<CurveRow> rows = {CurveRamp{0, 30}, CurveRamp{3, 200}, CurveSet{0}};
    testing::curve_song(4, rows, 0, [&](Song& s, Lane&) {
      if (playing) one_note_clips(s);
    });
    exact_open_tab(d, "tab Vibrato");
    ASSERT_TRUE(d.frames_until_image_taken());
    const std::vector<int32_t> values = song::curve_trace(rows, CurveRange::for_slot(4), 0).values;
    ASSERT_EQ(values.size(), 231u);
    auto freq = [](const std::array<uint8_t, 25>& r) { return r[0] | r[1] << 8; };
    const deckwork::Color32 voice = d.app().settings.voice_colours[0];
    if (playing) ASSERT_TRUE(start_one_note_clips(d));
    else d.push_key_event(true, SDLK_z);
    // The note's own frequency, while the cursor stands well inside the flat first row.
    std::optional<int> base;
    const bool flat = d.frames_until([&] {
      const auto s = exact_sample(d, voice, freq);
      if (s && s->first >= 2 && s->first <= 26) base = freq(s->second);
      return base.has_value();
    }, 30000);
    std::vector<std::string> wrong;
    std::size_t taken = 0;
    if (flat)
      d.frames_until([&] {
        const auto s = exact_sample(d, voice, freq);
        if (!s) return false;
        const int up = freq(s->second) - *base;
        if (up <= 0 || up % 3 != 0 || up / 3 > 200) return false;
        const long chip = 29 + up / 3;  // frame 30 is the first 3 up
        ++taken;
        if (s->first != chip) wrong.push_back("cursor " + std::to_string(s->first) + ", chip " + std::to_string(chip));
        return taken >= 40;
      }, 30000);
    if (playing) {
      lib::stop();
      lib::set_loop(false);
    } else {
      d.push_key_event(false, SDLK_z);
    }
    d.frames(2);
    ASSERT_TRUE(flat) << "a cursor in the first row";
    EXPECT_GE(taken, 40u) << "samples on the climb";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << taken << ", first: " << (wrong.empty() ? "" : wrong.front());
  }
}

}  // namespace
}  // namespace app
