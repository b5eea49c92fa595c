// The Tracker's scopes band in the real App: a box per voice over its column, fed by the
// engine's scope thread (a sounding voice draws a wave, a silent one a flat line), a click on a
// box that mutes its voice also while the song plays, and each voice column riding its own
// voice's position when the voices loop at different lengths; and the tables column's mark
// where a VBC in force at the cursor points into the Vib table.
#include "app/app_testing.h"

#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"
#include "views/tracker/tracker.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/table_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app::tracker_scopes_tests {
namespace {

using testing::Driver;

tracker::TrackerState& scope_tracker(Driver& d) { return *d.app().tracker; }

// Voice 1 plays a held C-3 with instrument 00 over an 8-step clip; voice 2 plays 32 empty steps;
// voice 3 has no clips. Voice 1's part is the shorter, so it loops while voice 2 goes on.
void one_voice_sounds(Driver& d) {
  d.frames(2);
  lib::edit_song("Setup", [](Song& s) {
    s.pool.assign(2, std::vector<uint8_t>(32 * 4, 0));
    s.cmds.assign(2, std::vector<uint8_t>(32 * 3, 0));
    s.pool[0][0] = 37;  // C-3, instrument 00, held
    s.params.last_clip_wins = false;  // each voice's order list ends with its own last clip
    s.loop_on = false;
    s.wheels.clear();
    for (auto& v : s.arrangement) v.clear();
    s.kept.clear();
    for (auto& l : s.automation) l.clear();
    s.arrangement[0].push_back(ClipInst{0, 0, 0, "", 0, 8});
    s.arrangement[1].push_back(ClipInst{0, 0, 1, "", 0, 32});
  });
  d.frame();
  ASSERT_TRUE(d.click("Tracker"));
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
  ASSERT_TRUE(d.app().toolbar && d.app().toolbar->scopes_on);
}

void play_from_start(Driver& d) {
  d.app().transport.playhead = 0;
  lib::seek(0);
  d.frame();
  d.key(SDLK_SPACE);
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
}

TEST(AppTrackerScopes, EachVoiceHasABoxOverItsColumnThatShowsWhatItSounds) {
  Driver d;
  one_voice_sounds(d);
  const tracker::TrackerState& s = scope_tracker(d);
  const tracker::Geometry& g = s.geo;
  for (std::size_t v = 0; v < 3; ++v) {
    const ImRect b = s.scope_boxes[v];
    EXPECT_NEAR(b.Min.x, g.x0 + float(v) * g.w + 2, 0.5f) << v;
    EXPECT_NEAR(b.Max.x, g.x0 + float(v + 1) * g.w - 2, 0.5f) << v;
    EXPECT_NEAR(b.Min.y, g.area.Min.y + 2, 0.5f) << v;
    EXPECT_NEAR(b.GetHeight(), s.scope_band_height - 6, 0.5f) << v;
  }
  // The head makes room: the voice headers stand below the band.
  const deckwork::PaintRecord* head = d.find("VOICE 1");
  ASSERT_TRUE(head);
  EXPECT_GT(head->a.y, s.scope_boxes[0].Max.y);

  play_from_start(d);
  // The spans of the frame where voice 1's note has reached its box, taken then: on a slow build
  // the note may be over a few frames later.
  std::decay_t<decltype(scope_tracker(d).scope_spans)> spans{};
  ASSERT_TRUE(d.frames_until([&] {
    spans = scope_tracker(d).scope_spans;
    return spans[0] > 6000;
  }, 10000)) << "voice 1's held note reaches its scope: " << scope_tracker(d).scope_spans[0];
  // A silent voice keeps only the chip's small start-up step, well under a twentieth of a
  // sounding pulse or saw's swing.
  EXPECT_GT(spans[0], 4000);
  EXPECT_LT(spans[1], spans[0] / 20) << "voice 2 plays empty steps: a flat line";
  EXPECT_LT(spans[2], spans[0] / 20) << "voice 3 has no clips: a flat line";
  lib::stop();
}

TEST(AppTrackerScopes, AClickOnABoxMutesItsVoiceAlsoWhilePlaying) {
  Driver d;
  one_voice_sounds(d);
  play_from_start(d);
  const timeline::HeaderState& h = d.app().timeline->headers;
  ASSERT_FALSE(h.voice_mute[0]);
  d.click_at(scope_tracker(d).scope_boxes[0]);
  d.frame();
  EXPECT_TRUE(h.voice_mute[0]) << "the box's click is the voice header's mute";
  EXPECT_EQ(timeline::voice_mute_mask(h), 1u);
  // A muted voice's scope runs on, dimmed; a second click gives the voice back.
  d.click_at(scope_tracker(d).scope_boxes[0]);
  d.frame();
  EXPECT_FALSE(h.voice_mute[0]);
  lib::stop();
  d.frames(3);
  // With the scopes switched off there is no band and the head is the plain one.
  const float with_band = scope_tracker(d).geo.yh;
  d.app().toolbar->scopes_on = false;
  d.frames(2);
  EXPECT_LT(scope_tracker(d).geo.yh, with_band);
  d.app().toolbar->scopes_on = true;
}

TEST(AppTrackerScopes, EachVoiceColumnRidesItsOwnVoiceWhilePlaying) {
  Driver d;
  one_voice_sounds(d);
  play_from_start(d);
  // Past tick 8 voice 1 has looped its 8 steps while voice 2 runs on through its 32.
  ASSERT_TRUE(d.frames_until([&] { return scope_tracker(d).voice_focus_rows[1] >= 10; }, 15000));
  const auto rows = scope_tracker(d).voice_focus_rows;
  const auto at = lib::playhead_positions();
  EXPECT_LT(rows[0], 8) << "voice 1 loops early";
  EXPECT_GE(rows[1], 10);
  EXPECT_NEAR(double(rows[0]), double(at[0].tick), 2.0);
  EXPECT_NEAR(double(rows[1]), double(at[1].tick), 2.0);
  // The focus row of each column prints its own voice's tick counter.
  const tracker::Geometry& g = scope_tracker(d).geo;
  for (std::size_t v = 0; v < 2; ++v) {
    char counter[8];
    std::snprintf(counter, sizeof counter, "%04X:", unsigned(rows[v]));
    bool found = false;
    for (const deckwork::PaintRecord* r : d.find_all(counter))
      found = found || (r->a.x >= g.x0 + float(v) * g.w && r->a.x < g.x0 + float(v + 1) * g.w &&
                        std::abs(r->a.y - g.yf) < g.rh);
    EXPECT_TRUE(found) << "voice " << v + 1 << " shows " << counter << " on its focus row";
  }
  lib::stop();
  d.frames(3);
  // Stopped, every column sits on the playhead again.
  const auto still = scope_tracker(d).voice_focus_rows;
  EXPECT_EQ(still[0], still[1]);
  EXPECT_EQ(still[1], still[2]);
}

// The strip under the boxes drags the band taller or shorter, within its bounds, the voice
// headers moving with it; a double-click gives it its first height.
TEST(AppTrackerScopes, TheStripUnderTheBoxesDragsTheBandsHeight) {
  Driver d;
  one_voice_sounds(d);
  tracker::TrackerState& s = scope_tracker(d);
  const float first = s.scope_band_height;
  const float head_before = d.find("VOICE 1")->a.y;
  const auto drag_strip = [&](float dy) {
    const ImVec2 from = s.scope_resize_rect.GetCenter();
    d.move(from);
    d.frame();
    d.button(true, from);
    d.frame();
    for (int i = 1; i <= 5; ++i) {
      d.move(ImVec2(from.x, from.y + dy * float(i) / 5));
      d.frame();
    }
    d.button(false, ImVec2(from.x, from.y + dy));
    d.frames(2);
  };
  drag_strip(40);
  EXPECT_NEAR(s.scope_band_height, first + 40, 1.0f);
  EXPECT_NEAR(s.scope_boxes[0].GetHeight(), first + 40 - 6, 1.0f);
  EXPECT_NEAR(d.find("VOICE 1")->a.y, head_before + 40, 1.5f) << "the voice headers stand below the taller band";
  drag_strip(400);
  EXPECT_EQ(s.scope_band_height, tracker::kScopeBandHighest);
  drag_strip(-600);
  EXPECT_EQ(s.scope_band_height, tracker::kScopeBandLowest);
  const ImVec2 at = s.scope_resize_rect.GetCenter();
  d.click_at(at);
  d.click_at(at);
  EXPECT_EQ(s.scope_band_height, tracker::kScopeBandFirst);
}

// Where a box's FFT picture is highest, as a fraction of its width, and how high (0 to 1).
std::pair<double, float> spectrum_top(const deckwork::Scope& sc) {
  if (sc.peaks.empty() || sc.peaks[0].empty()) return {-1, 0};
  const std::vector<deckwork::PeakCell>& cells = sc.peaks[0];
  const auto top = std::max_element(cells.begin(), cells.end(),
                                    [](const deckwork::PeakCell& a, const deckwork::PeakCell& b) { return a.level < b.level; });
  return {(double(top - cells.begin()) + 0.5) / double(cells.size()), top->level};
}

// In FFT mode each box draws its voice's spectrum on the log axis of 40 Hz to 16 kHz: voice 1's
// held C-3 (note 37: 440 Hz x 2^(-21/12), 130.8 Hz) is highest at that frequency; the silent
// voices stay low; a click on the box still mutes.
TEST(AppTrackerScopes, InFftModeEachBoxDrawsItsVoicesSpectrumHighestAtTheNote) {
  Driver d;
  one_voice_sounds(d);
  // Voice 1's note sounds on for four whole patterns: a slow build (the sanitizers') still finds
  // it sounding after the pictures have settled.
  lib::edit_song("Longer", [](Song& s) {
    s.arrangement[0][0].len = 0;
    const uint32_t n = s.clip_length(s.arrangement[0][0]);
    for (uint32_t i = 1; i < 4; ++i) s.arrangement[0].push_back(ClipInst{i * n, 0, 0, "", 0, 0});
  });
  d.frames(2);
  const uint8_t mode_before = d.app().timeline->scope_mode;
  d.app().timeline->scope_mode = 3;
  lib::set_scope_mode(3);
  play_from_start(d);
  const double want = std::log(440.0 * std::pow(2.0, (37 - 58) / 12.0) / 40.0) / std::log(400.0);
  std::pair<double, float> top;
  EXPECT_TRUE(d.frames_until([&] {
    top = spectrum_top(scope_tracker(d).fft_scopes[0]);
    return top.second > 0.3f && std::abs(top.first - want) < 0.03;
  }, 10000)) << "highest at " << top.first << " (want " << want << "), level " << top.second;
  // The silent voices only pick up what leaks across from voice 1: at least 24 dB below it, once
  // the pictures have settled on the held note.
  d.frames_for(300);
  top = spectrum_top(scope_tracker(d).fft_scopes[0]);
  EXPECT_NEAR(top.first, want, 0.03);
  const float span = float(d.app().settings.fft_top - d.app().settings.fft_floor);
  for (std::size_t v = 1; v < 3; ++v)
    EXPECT_GE((top.second - spectrum_top(scope_tracker(d).fft_scopes[v]).second) * span, 24.0f)
        << "voice " << v + 1 << " is silent; range " << span << " dB, voice 1 " << top.second << ", voice " << v + 1
        << " " << spectrum_top(scope_tracker(d).fft_scopes[v]).second;
  EXPECT_EQ(scope_tracker(d).fft_scopes[0].height, scope_tracker(d).scope_boxes[0].GetHeight());
  d.click_at(scope_tracker(d).scope_boxes[0]);
  d.frame();
  EXPECT_TRUE(d.app().timeline->headers.voice_mute[0]);
  lib::stop();
  d.app().timeline->scope_mode = mode_before;
  lib::set_scope_mode(mode_before);
}

// Voice 1's step 0 holds VBC on a two-row vibrato curve (lane `lane`) with the entry row `entry`.
uint16_t vbc_song(uint8_t entry) {
  uint16_t lane = 0;
  lib::edit_song("VBC", [&](Song& s) {
    Lane l;
    l.kind = 4;
    l.rows = {CurveRamp{5, 3}, CurveRamp{-5, 3}};
    s.lanes.push_back(l);
    lane = uint16_t(s.lanes.size() - 1);
    s.cmds[0][0] = 8, s.cmds[0][1] = uint8_t(lane), s.cmds[0][2] = entry;
  });
  return lane;
}

TEST(AppTrackerScopes, TheTablesColumnMarksWhereTheVbcAtTheCursorPoints) {
  Driver d;
  one_voice_sounds(d);
  d.app().tracker->show_tables = true;
  d.app().tracker->cursor = {0, 0, 0};
  struct Case {
    uint8_t entry;
    const char* what;
  };
  std::optional<uint32_t> second_row;
  for (const Case& c : {Case{0, "entry row 0: the curve's first row"}, Case{1, "entry row 1: its second row"},
                        Case{9, "an entry row past the curve's end: its last row"}}) {
    SCOPED_TRACE(c.what);
    const uint16_t lane = vbc_song(c.entry);
    const uint32_t generation = lib::song_generation();
    ASSERT_TRUE(d.frames_until([&] {
      const auto m = lib::player_table_map_now();
      return m && lib::song_generation() == generation &&
             std::any_of(m->placed_programs.begin(), m->placed_programs.end(),
                         [&](const lib::PlacedProgram& p) { return p.source_lane == lane; });
    })) << "the curve was never placed";
    const auto map = lib::player_table_map_now();
    const auto placed = *std::find_if(map->placed_programs.begin(), map->placed_programs.end(),
                                      [&](const lib::PlacedProgram& p) { return p.source_lane == lane; });
    EXPECT_EQ(placed.kind, 2) << "a vibrato program";
    // The cursor row moves so that the column searches again.
    d.app().transport.playhead = 1;
    d.frames(2);
    d.app().transport.playhead = 0;
    d.frames(2);
    const std::optional<uint32_t> mark = d.app().tracker->vbc_marks[0];
    ASSERT_TRUE(mark);
    EXPECT_FALSE(d.app().tracker->vbc_marks[1]) << "voice 2 has no VBC";
    if (c.entry == 0) {
      EXPECT_EQ(*mark, placed.position);
    } else if (c.entry == 1) {
      EXPECT_GT(*mark, placed.position);
      EXPECT_LT(*mark, uint32_t(placed.position) + placed.length);
      second_row = mark;
    } else {
      EXPECT_EQ(mark, second_row);
    }
    // The mark is drawn: a 2-point strip in voice 1's colour on the row's line of the Vib column.
    char row[8];
    std::snprintf(row, sizeof row, "%02x:", unsigned(*mark));
    const deckwork::PaintRecord* vib = d.find("Vib");
    ASSERT_TRUE(vib);
    const deckwork::Color32 colour = d.app().settings.voice_colours[0];
    bool drawn = false;
    for (const auto& t : d.log().items) {
      if (t.kind != deckwork::PaintRecord::Kind::Text || !t.text.starts_with(row) || t.a.x < vib->a.x - 1) continue;
      for (const auto& f : d.log().items)
        drawn = drawn || (f.kind == deckwork::PaintRecord::Kind::Fill && f.colour == colour &&
                          std::abs((f.b.x - f.a.x) - 2) < 0.01f && f.a.x > t.a.x && f.a.y <= t.a.y + 8 && f.b.y >= t.a.y);
    }
    EXPECT_TRUE(drawn) << "no mark on row " << row;
  }
}

}  // namespace
}  // namespace app::tracker_scopes_tests
