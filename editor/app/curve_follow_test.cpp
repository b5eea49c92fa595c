// The follow cursors of the LANES panel on the real App, while a key holds a note: the curve
// plot's line stands on the frame of the pulse curve the chip's pulse width is on, lighting
// that row in the row strip and the row table, with the value bar's column beside it; a held
// curve's on its last frame; a filter curve's on the row of the chip's cutoff; the waveform
// matrix's line over the step whose control byte the chip plays.
#include "app/curve_testing.h"
#include "app/instrument_testing.h"

#include "views/curve/curve_editor.h"

#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

#include <utility>

namespace app {
namespace {

using testing::Driver;

// Instrument 0 plays a gated pulse wave from a waveform lane of these bytes (start 0, loop and
// end on the last), and a pulse curve of these rows and loop row.
void follow_song(std::vector<uint8_t> wave_bytes, std::vector<CurveRow> rows, std::size_t loop) {
  lib::edit_song("Test follow", [&](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    while (s.names.size() > 1) s.delete_instrument(s.names.size() - 1);
    Lane wave;
    wave.data = wave_bytes;
    const uint8_t last = uint8_t(wave_bytes.size() - 1);
    wave.start = 0, wave.repeat = last, wave.end = last, wave.len = uint8_t(wave_bytes.size());
    s.lanes.push_back(wave);
    s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
    s.instr_fw[0] = 0;
    s.add_slot_curve(0, 2);
    Lane& l = s.lanes[s.instr_lanes[0][2]];
    l.rows = std::move(rows);
    l.ctl.clear();
    song::normalize_curve(l, loop);
  });
}

std::optional<ImRect> follow_rect(const std::vector<std::pair<std::string, ImRect>>& rects, std::string_view name) {
  for (const auto& [n, r] : rects)
    if (n == name) return r;
  return std::nullopt;
}

void follow_open_tab(Driver& d, std::string_view tab) {
  testing::open_page(d, 0);
  const std::optional<ImRect> r = follow_rect(d.app().instrument_page->lanes.rects, tab);
  ASSERT_TRUE(r) << tab;
  d.click_at(*r);
  d.frames(3);
}

// The vertical lines of `width` in colour `c` that span [top, bottom], by their x.
std::vector<float> follow_lines(Driver& d, deckwork::Color32 c, float width, float top, float bottom) {
  std::vector<float> out;
  for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Line))
    if (p->colour == c && p->width == width && p->a.x == p->b.x && std::min(p->a.y, p->b.y) <= top + 0.5f &&
        std::max(p->a.y, p->b.y) >= bottom - 0.5f)
      out.push_back(p->a.x);
  return out;
}

int pulse_now() {
  const std::array<uint8_t, 25> r = lib::sid_registers_now();
  return r[2] | (r[3] & 0x0F) << 8;
}

TEST(FollowCursors, ThePulseCurvesCursorStandsOnTheFrameTheChipPlays) {
  Driver d(std::nullopt, {1920, 1440});
  // Frame 0 jumps to $300 and holds it to frame 60; frame 61 jumps to $800, which climbs 4 a
  // frame to frame 161; then the loop starts again on the first row.
  follow_song({0x41}, {CurveSet{0x300}, CurveRamp{0, 60}, CurveSet{0x800}, CurveRamp{4, 100}}, 0);
  follow_open_tab(d, "tab Pulse");
  const curve::CurveEditorState& st = d.app().instrument_page->lanes.curve;
  ASSERT_TRUE(follow_rect(st.rects, "graph"));
  const deckwork::Color32 voice = d.app().settings.voice_colours[0];
  EXPECT_TRUE(follow_lines(d, voice, 1.5f, st.graph.Min.y, st.graph.Max.y).empty()) << "no cursor while nothing sounds";

  // The frame a cursor line stands on, in the view the frame drew.
  auto frame_of = [&](float x) { return double(x - st.graph.Min.x) / st.graph.GetWidth() * st.view_frames + st.view_start; };
  auto cursor_frame = [&]() -> std::optional<double> {
    const std::vector<float> xs = follow_lines(d, voice, 1.5f, st.graph.Min.y, st.graph.Max.y);
    if (xs.size() != 1) return std::nullopt;
    return frame_of(xs[0]);
  };
  // A row lit in the voice's colour: its block of the row strip, and its row of the table.
  auto edged = [&](const std::string& name) {
    const std::optional<ImRect> b = follow_rect(st.rects, name);
    if (!b) return false;
    for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Stroke))
      if (p->colour == voice && std::abs(p->a.x - b->Min.x) < 0.5f && std::abs(p->b.x - b->Max.x) < 0.5f &&
          std::abs(p->a.y - b->Min.y) < 0.5f)
        return true;
    return false;
  };
  auto row_lit = [&](std::size_t row) { return edged("row " + std::to_string(row)) && edged("table row " + std::to_string(row)); };
  // The value bar left of the plot: a line at the chip's width in the voice's colour.
  auto bar_line = [&] {
    const float left = st.plot.Min.x - 20, right = st.plot.Min.x - 4;
    for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Line))
      if (p->colour == voice && p->width == 1.5f && p->a.y == p->b.y && p->a.x >= left - 0.5f && p->b.x <= right + 0.5f)
        return true;
    return false;
  };
  const std::vector<CurveRow> rows = lib::with_song([](const Song* s) { return s->lanes[s->instr_lanes[0][2]].rows; });
  const std::vector<int32_t> values = song::curve_trace(rows, CurveRange::for_slot(2), 0).values;
  ASSERT_EQ(values.size(), 162u);

  d.push_key_event(true, SDLK_z);
  // While the chip holds $300 the cursor stands in the first 61 frames and the flat row is lit.
  const bool flat = d.frames_until([&] {
    const std::optional<double> k = cursor_frame();
    return pulse_now() == 0x300 && k && *k >= 1 && *k <= 60 && row_lit(1) && bar_line();
  }, 20000);
  EXPECT_TRUE(flat) << "the cursor on the row of $300, with the bar's column";
  // On the climb the cursor's frame holds the width the chip plays, within two frames.
  int seen = -1;
  std::optional<double> at;
  const bool climbing = d.frames_until([&] {
    seen = pulse_now();
    at = cursor_frame();
    if (seen <= 0x810 || seen >= 0x980 || !at || *at < 62 || *at > 161) return false;
    return std::abs(values[std::size_t(std::lround(*at))] - seen) <= 8 && row_lit(3);
  }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  EXPECT_TRUE(climbing) << "chip $" << std::hex << seen << std::dec << ", cursor at frame " << (at ? *at : -1.0);
}

TEST(FollowCursors, ACurveThatHoldsKeepsItsCursorOnTheHeldFrame) {
  Driver d(std::nullopt, {1920, 1440});
  // A jump to $400, a climb of 32 a frame for 16 frames, then $600 held from frame 17 on.
  follow_song({0x41}, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
  follow_open_tab(d, "tab Pulse");
  const curve::CurveEditorState& st = d.app().instrument_page->lanes.curve;
  const deckwork::Color32 voice = d.app().settings.voice_colours[0];
  const float held_x = float(st.graph.Min.x + (17 - st.view_start) / st.view_frames * st.graph.GetWidth());
  d.push_key_event(true, SDLK_z);
  std::vector<float> xs;
  // The cursor in the voice's colour, or faint once the program has stopped on its end.
  const bool held = d.frames_until([&] {
    xs = follow_lines(d, voice, 1.5f, st.graph.Min.y, st.graph.Max.y);
    const std::vector<float> faint = follow_lines(d, voice.times(0.4f), 1.5f, st.graph.Min.y, st.graph.Max.y);
    xs.insert(xs.end(), faint.begin(), faint.end());
    return pulse_now() == 0x600 && xs.size() == 1 && std::abs(xs[0] - held_x) < 1;
  }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  EXPECT_TRUE(held) << "the cursor on frame 17 while the chip holds $600" << (xs.empty() ? "" : ", one at x " + std::to_string(xs[0]))
                    << ", frame 17 at x " << held_x;
}

// The value bar left of a pulse plot: whether it draws a line in colour `c` (a voice's column).
bool bar_column(Driver& d, deckwork::Color32 c) {
  const curve::CurveEditorState& st = d.app().instrument_page->lanes.curve;
  const float left = st.plot.Min.x - 20, right = st.plot.Min.x - 4;
  for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Line))
    if (p->colour == c && p->width == 1.5f && p->a.y == p->b.y && p->a.x >= left - 0.5f && p->b.x <= right + 0.5f) return true;
  return false;
}

TEST(FollowCursors, TheValueBarAndCursorFollowTheVoicesPlayingThisCurveOnly) {
  // Instrument 0's page is open while the keys play instrument 1, which plays instrument 0's
  // pulse curve, or a curve of its own.
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared curve" : "a curve of its own");
    Driver d(std::nullopt, {1920, 1440});
    follow_song({0x41}, {CurveSet{0x300}, CurveRamp{8, 60}, CurveRamp{0, 1}}, 2);
    lib::edit_song("Test second instrument", [&](Song& s) {
      s.add_instrument();
      s.instruments[1] = s.instruments[0];
      s.instr_lanes[1] = s.instr_lanes[0];
      s.instr_fw[1] = 0;
      if (!shared) {
        s.instr_lanes[1][2] = 0;
        s.add_slot_curve(1, 2);
        Lane& l = s.lanes[s.instr_lanes[1][2]];
        l.rows = {CurveSet{0x900}, CurveRamp{-8, 60}, CurveRamp{0, 1}};
        song::normalize_curve(l, 2);
      }
    });
    follow_open_tab(d, "tab Pulse");
    d.app().transport.entry_instrument = 1;
    d.frames(2);
    const curve::CurveEditorState& st = d.app().instrument_page->lanes.curve;
    const deckwork::Color32 voice = d.app().settings.voice_colours[0];
    d.push_key_event(true, SDLK_z);
    int sounding = 0;
    bool column = false, cursor = false, one = false;
    // Instrument 1 sounds on voice 1 for 20 frames of the App, or the bar shows its column.
    d.frames_until([&] {
      const std::array<uint8_t, 21> now = lib::voice_now();
      one |= now[0] == 1;
      if ((lib::sid_registers_now()[4] & 1) && now[0] == 1) ++sounding;
      column = bar_column(d, voice);
      cursor = !follow_lines(d, voice, 1.5f, st.graph.Min.y, st.graph.Max.y).empty();
      return sounding >= 20 || (column && cursor);
    }, 20000);
    d.push_key_event(false, SDLK_z);
    d.frames(2);
    EXPECT_TRUE(one) << "voice 1 sounds instrument 1";
    EXPECT_EQ(d.app().transport.open_instrument, 0u) << "the page stayed on instrument 0";
    EXPECT_EQ(column, shared) << "the bar's column";
    EXPECT_EQ(cursor, shared) << "the follow cursor";
  }
}

TEST(FollowCursors, TheFilterCurvesCursorStandsOnTheRowOfTheChipsCutoff) {
  Driver d(std::nullopt, {1920, 1440});
  // Cutoff $100 (stored $200) for 61 frames, then $080 for 61 frames, round again.
  testing::curve_song(3, {CurveSet{0x200}, CurveRamp{0, 60}, CurveSet{0x100}, CurveRamp{0, 60}}, 0,
                      [](Song& s, Lane& l) {
                        l.ctl = {0x31, 0x31, 0x31, 0x31};
                        l.routing = 0x01;
                        s.params.filter_law = 3;
                        s.instruments[0][15] |= 0x20;
                      });
  follow_open_tab(d, "tab Filter");
  const curve::CurveEditorState& st = d.app().instrument_page->lanes.curve;
  ASSERT_TRUE(follow_rect(st.rects, "graph"));
  const deckwork::Color32 voice = d.app().settings.voice_colours[0];
  auto cutoff = [] {
    const std::array<uint8_t, 25> r = lib::sid_registers_now();
    return (r[0x15] & 7) + r[0x16] * 8;
  };
  auto cursor_frame = [&]() -> std::optional<double> {
    const std::vector<float> xs = follow_lines(d, voice, 1.5f, st.graph.Min.y, st.graph.Max.y);
    if (xs.size() != 1) return std::nullopt;
    return double(xs[0] - st.graph.Min.x) / st.graph.GetWidth() * st.view_frames + st.view_start;
  };
  d.push_key_event(true, SDLK_z);
  std::optional<double> first, second;
  const bool both = d.frames_until([&] {
    const std::optional<double> k = cursor_frame();
    if (k && cutoff() == 0x100 && *k >= 0 && *k <= 60.5) first = k;
    if (k && cutoff() == 0x80 && *k >= 60.5 && *k <= 121.5) second = k;
    return first && second;
  }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  EXPECT_TRUE(both) << "the cursor on the rows of cutoff $100 and then of $080";
}

TEST(FollowCursors, TheWaveformMatrixsCursorStandsOverTheStepTheChipPlays) {
  Driver d(std::nullopt, {1920, 1440});
  // The note enters on $41, steps on to $21 and rests on $11, the loop's one step.
  follow_song({0x41, 0x21, 0x11}, {CurveSet{0x800}, CurveRamp{0, 1}}, 1);
  follow_open_tab(d, "tab Waveform");
  const auto& rects = d.app().instrument_page->lanes.rects;
  // The first cell stands apart: shown step 1 is the lane's third step.
  const std::optional<ImRect> cell = follow_rect(rects, "wave Pulse 1");
  const std::optional<ImRect> top = follow_rect(rects, "wave Noise 1");
  const std::optional<ImRect> bottom = follow_rect(rects, "wave Gate 1");
  ASSERT_TRUE(cell && top && bottom);
  const deckwork::Color32 voice = d.app().settings.voice_colours[0];
  // The key strikes the new song on a quiet chip: the image of these lanes is the one played
  // (a slow data pass would leave the note on the song before), and no note of an earlier test
  // is held on to take voice 1 from the key.
  ASSERT_TRUE(d.frames_until_image_taken(20000)) << "the song's image is played";
  ASSERT_TRUE(d.frames_until([] {
    const std::array<uint8_t, 25> r = lib::sid_registers_now();
    return ((r[4] | r[11] | r[18]) & 1) == 0;
  }, 20000)) << "no voice is gated";
  d.push_key_event(true, SDLK_z);
  // The program stops on its last step: once the chip plays it, it plays it on every frame after.
  const bool resting = d.frames_until([] { return (lib::sid_registers_now()[4] & 0xF1) == 0x11; }, 20000);
  // The cells are read on the frame the cursor is looked for: the page may have laid its columns
  // out again since the tab opened (a slow machine's frames come after the song's image).
  // Only a frame drawn after the chip was seen on the step counts: the first look reads the
  // frame drawn before the wait above saw it, which may show the step before.
  std::vector<float> xs;
  float middle = 0;
  bool drawn_resting = false;
  const bool over = resting && d.frames_until([&] {
    const bool drawn_after = std::exchange(drawn_resting, (lib::sid_registers_now()[4] & 0xF1) == 0x11);
    const std::optional<ImRect> now = follow_rect(rects, "wave Pulse 1");
    const std::optional<ImRect> high = follow_rect(rects, "wave Noise 1");
    const std::optional<ImRect> low = follow_rect(rects, "wave Gate 1");
    if (!now || !high || !low) return false;
    middle = now->GetCenter().x;
    // The player ends the program on its last step, and the cursor stays there, faint.
    xs = follow_lines(d, voice.times(0.4f), 2, high->Min.y, low->Max.y);
    return drawn_after && drawn_resting && xs.size() == 1 && follow_lines(d, voice, 2, high->Min.y, low->Max.y).empty();
  }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  ASSERT_TRUE(resting) << "voice 1 plays the gated triangle step";
  ASSERT_TRUE(over) << "a faint cursor while the chip plays the triangle step its program stopped on";
  EXPECT_NEAR(xs[0], middle, 1.0f) << "over the middle of the resting step";
}

}  // namespace
}  // namespace app
