// Orderings, derived lists, the spectrum grid, written runs, program entries and the refit.
#include <gtest/gtest.h>

#include "mapping/derived_lists.h"
#include "mapping/mapping_testing.h"
#include "mapping/orderings.h"
#include "mapping/refit.h"
#include "mapping/small_maps.h"

namespace {

using namespace mapping_testing;

TEST(Orderings, TakeClipsByVoiceThenStart) {
  // The result holds indices into the {voice, start} pairs: voice 0 at ticks 0 and 96, then voice
  // 2, gives 2, 1, 0. Equal pairs keep their input order, as 0 before 1 below.
  EXPECT_EQ(app::take_clip_order({{2, 0}, {0, 96}, {0, 0}}), (std::vector<std::size_t>{2, 1, 0}));
  EXPECT_EQ(app::take_clip_order({{1, 8}, {1, 8}, {0, 9}}), (std::vector<std::size_t>{2, 0, 1}));
}

TEST(Orderings, NeighbourClipNotes) {
  Song s = empty_song();
  const uint8_t a = add_clip(s, 0, 0, 16);   // clip 0
  const uint8_t b = add_clip(s, 0, 16, 16);  // clip 1: gate offs only
  const uint8_t c = add_clip(s, 0, 32, 16);  // clip 2
  const uint8_t d = add_clip(s, 0, 32, 16);  // clip 3, same start as clip 2
  add_clip(s, 0, 0, 4);                      // clip 4, same start as clip 0
  set_step(s, a, 2, {40, 0, 1, 0});
  set_step(s, a, 9, {42, 0, 1, 0});
  set_step(s, b, 3, {96});
  set_step(s, c, 5, {44, 0, 1, 0});
  set_step(s, d, 7, {45, 0, 1, 0});
  // The forward search passes over clip 1, since a gate off is not a note, and takes the
  // earlier-placed of the two clips at tick 32, reporting clip 2 and step 5.
  EXPECT_EQ(app::neighbour_clip_note(s, 0, 0, true), (app::NeighbourNote{2, 0, 5}));
  // Forward means a strictly later start: clip 3 has a note but begins together with clip 2, so it
  // does not count.
  EXPECT_EQ(app::neighbour_clip_note(s, 0, 2, true), std::nullopt);
  // Backward: the later-placed of two equal starts first; the last note of the clip.
  EXPECT_EQ(app::neighbour_clip_note(s, 0, 1, false), (app::NeighbourNote{0, 0, 9}));
  s.arrangement[0][4].start = 0;
  EXPECT_EQ(app::neighbour_clip_note(s, 0, 0, false), std::nullopt);
  EXPECT_EQ(app::neighbour_clip_note(s, 3, 0, true), std::nullopt);
  // A length-0 clip whose offset lies past its pattern holds no steps.
  s.arrangement[0][2].offset = 40;
  s.arrangement[0][2].len = 0;
  EXPECT_EQ(app::neighbour_clip_note(s, 0, 1, true), (app::NeighbourNote{3, 0, 7}));
}

TEST(Orderings, FilesAndArpeggioNames) {
  const app::FileEntry zeta{"zeta", 10, 5, true}, alpha{"alpha", 1, 1, false};
  for (unsigned col : {0u, 1u, 2u})
    for (bool down : {false, true}) {
      // The last field outranks the three columns in both directions, so zeta goes before alpha
      // even by ascending name or size.
      EXPECT_TRUE(app::file_order(zeta, alpha, col, down));
      EXPECT_FALSE(app::file_order(alpha, zeta, col, down));
    }
  const app::FileEntry readme{"Readme", 1, 1, false}, upper{"README", 1, 1, false};
  EXPECT_FALSE(app::file_order(readme, upper, 0, false));
  EXPECT_FALSE(app::file_order(upper, readme, 0, false));
  const app::FileEntry timeless{"b", 1, std::nullopt, false};
  // A missing time ranks below time 1, so it leads when ascending and trails when descending.
  EXPECT_TRUE(app::file_order(timeless, alpha, 2, false));
  EXPECT_FALSE(app::file_order(timeless, alpha, 2, true));
  std::vector<std::optional<std::string>> names{"b", std::nullopt, "A", std::nullopt};
  std::vector<std::size_t> idx{0, 1, 2, 3};
  // The two missing names compare equal and go last, so the sort has to be stable to keep index 1
  // before 3.
  std::stable_sort(idx.begin(), idx.end(), [&](auto x, auto y) { return app::cmp_names_folded(names[x], names[y]); });
  EXPECT_EQ(idx, (std::vector<std::size_t>{2, 0, 1, 3}));
}

TEST(DerivedLists, AxisLabelsUnusedInstrumentsAndOutlines) {
  // A position is (value - minimum) / span, for example (-48 + 60) / 60 = 0.2.
  const auto labels = app::db_axis_labels({{-48, true}, {-24, true}, {0, true}}, -60, 60, 0);
  EXPECT_EQ(labels, (std::vector<app::AxisLabel>{{0.2f, "-48"}, {0.6f, "-24"}, {1.0f, "0 dB"}}));
  // With a span of zero that division has no result, so the position must come out as 0; the false
  // flag leaves the label blank.
  EXPECT_EQ(app::db_axis_labels({{5, false}}, 5, 0, std::nullopt)[0], (app::AxisLabel{0, ""}));
  Song s = empty_song();
  s.names = {"Kick", ""};
  // Numbers are two hex digits, so 10 is 0A. It lies past the two names and, like the empty name
  // of 1, shows the number alone.
  EXPECT_EQ(app::unused_instrument_labels(s, {0, 1, 10}),
            (std::vector<std::pair<uint64_t, std::string>>{{0, "00 Kick"}, {1, "01"}, {10, "0A"}}));
  EXPECT_EQ(app::keep_unlisted({3, 7, 9}, {7}), (std::vector<uint64_t>{3, 9}));
  // Distances run clockwise from the top-left corner around a perimeter of 300 and wrap: -10
  // becomes 290, which is 40 up the left edge from y = 50, so y = 10.
  const auto pts = app::rect_outline_points(0, 0, 100, 50, 100, 50, 300, {0, 100, 150, 250, -10});
  EXPECT_EQ(pts, (std::vector<app::OutlinePoint>{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 10}}));
}

TEST(DerivedLists, PlayAlongVoicesAgreeAfterAFlip) {
  app::VoiceFlags f;
  f.mute = {true, false, false};
  const std::vector<std::size_t> voices{0, 2};
  // One of the two voices is not muted yet, so the target is on and just voice 2 has to flip. Once
  // both are muted the target turns off and both flip.
  EXPECT_TRUE(app::flip_state(voices, 41, f));
  EXPECT_EQ(app::voices_to_flip(voices, 41, true, f), (std::vector<std::size_t>{2}));
  f.mute[2] = true;
  EXPECT_FALSE(app::flip_state(voices, 41, f));
  EXPECT_EQ(app::voices_to_flip(voices, 41, false, f), (std::vector<std::size_t>{0, 2}));
  f.legato_mask = 0b100;
  EXPECT_EQ(app::voices_to_flip(voices, 39, true, f), (std::vector<std::size_t>{0}));
}

TEST(DerivedLists, CurvePickerEntries) {
  Song s = empty_song();
  s.lanes.resize(4);
  s.lanes[3].data = {1};
  s.instr_lanes = {};
  s.instr_lanes[5][2] = 3;
  s.instr_lanes[6][2] = 3;
  s.instr_lanes[7][3] = 3;
  for (int i : {5, 6, 7}) s.instruments[i][0] = 1;  // instruments in use
  const auto e = app::curve_picker_entries(s, 2, 2, uint16_t{0}, {3});
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], (app::CurvePickerEntry{"stop", 0, 0}));
  // Instruments 5 and 6 hold lane 3 in column 2. Instrument 7 holds it in column 3, which is not
  // the one asked for, so it is not counted.
  EXPECT_EQ(e[1].uses, 2u);
}

TEST(DerivedLists, ACancelledSlidesWorkerHandsNothingBack) {
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  bool sent = false;
  app::slides_worker_body(empty_song(), cancel, [&](app::SlidesOutcome) { return sent = true; });
  EXPECT_FALSE(sent);
  // A receiver that has gone drops the outcome without an error.
  app::slides_worker_body(default_song(), nullptr, [&](app::SlidesOutcome o) {
    sent = true;
    EXPECT_TRUE(o) << o.error();
    return false;
  });
  EXPECT_TRUE(sent);
}

TEST(SmallMaps, TheSpectrumGrid) {
  const auto g = app::spectrum_grid_fitted(40);
  ASSERT_EQ(g.size(), 8u);
  EXPECT_NEAR(g[0].position, 0.037f, 0.001f);
  EXPECT_NEAR(g[7].position, 0.922f, 0.001f);
  EXPECT_EQ(g[1].label, "100");
  EXPECT_EQ(g[4].label, "1k");
  EXPECT_EQ(g[7].label, "10k");
  for (const auto& l : app::spectrum_grid_fitted(39)) EXPECT_EQ(l.label, "");
}

TEST(SmallMaps, WrittenRuns) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 0, 16);
  set_step(s, p, 0, {40, 0, 1, 0});
  set_step(s, p, 1, {0, 0x80});  // a gate on is written
  set_cell(s, p, 3, {CMD_VOL, 1, 0});
  add_clip(s, 1, 16, 16);
  const uint32_t kEnd = UINT32_MAX;
  using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
  // Runs are half-open: steps 0 and 1 make {0, 2} and the lone command at 3 makes {3, 4}. The
  // last, endless run starts at 16, where this voice's own clip ends.
  EXPECT_EQ(app::written_runs(s, {0})[0], (Runs{{0, 2}, {3, 4}, {16, kEnd}}));
  s.params.last_clip_wins = true;
  // The endless run now starts at 32, where the clip on voice 1 ends. It does so with the loop on
  // as well, even for voice 2, which has no clip.
  EXPECT_EQ(app::written_runs(s, {0})[0].back(), (std::pair<uint32_t, uint32_t>{32, kEnd}));
  s.params.last_clip_wins = false;
  s.loop_on = true;
  s.loop_a = 0, s.loop_r = 4, s.loop_b = 8;
  EXPECT_EQ(app::written_runs(s, {0, 2}), (std::vector<Runs>{{{0, 2}, {3, 4}, {32, kEnd}}, {{32, kEnd}}}));
}

TEST(SmallMaps, ProgramEntries) {
  Song s = empty_song();
  s.lanes.resize(3);
  s.lanes[2].data = {0x81, 3, 5, 7};
  s.lanes[2].start = 0, s.lanes[2].repeat = 2, s.lanes[2].end = 3;
  s.names = {"", "Bass"};
  const auto e = app::program_entries(s, {{{2}, {1, 4}}}, 2, 1);
  ASSERT_EQ(e.size(), 1u);
  // The leading 0x81 is not an offset and is left out, so the repeat index 2 moves down by one to
  // give a loop_back of 1.
  EXPECT_EQ(e[0].offsets, (std::vector<int8_t>{3, 5, 7}));
  EXPECT_EQ(e[0].loop_back, 1u);
  EXPECT_EQ(e[0].instrument_text, "01  Bass\n04  instrument 04");
  EXPECT_EQ(e[0].instrument_count, 2u);
  EXPECT_FALSE(e[0].sharing.has_value());  // its only lane is the picker's own
}

TEST(Refit, DotsBetweenTheFirstAndLastAreFittedAgain) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 0, 16);
  set_step(s, p, 0, {40, 0, 1, 0});
  set_cell(s, p, 2, {CMD_BND, 0, 0});
  set_cell(s, p, 4, {CMD_BND, 0, 0x40});
  set_cell(s, p, 5, {CMD_VOL, 3, 0});
  set_cell(s, p, 10, {CMD_BND, 2, 0});
  // Without a kept recording nothing changes.
  Song plain = s;
  // The picks come back as given, unsorted, whereas a refit returns its dots in ascending order.
  EXPECT_EQ(app::refit_bend_dots(plain, p, 0, {10, 2}, 20), (std::vector<uint64_t>{10, 2}));
  EXPECT_EQ(plain, s);
  auto wheel = std::make_shared<TakeWheel>();
  for (int i = 0; i <= 48; ++i) wheel->points.push_back({2 + i / 6.0, float(i) / 24.0f});  // 0 to 2 semitones
  s.set_take_wheel(p, wheel);
  const auto out = app::refit_bend_dots(s, p, 0, {10, 4, 2}, 50);
  ASSERT_GE(out.size(), 2u);
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
  EXPECT_EQ(out.front(), 2u);
  EXPECT_EQ(out.back(), 10u);
  EXPECT_EQ(*s.pattern_command(p, 2), (PatternCommand{CMD_BND, 0, 0}));
  EXPECT_EQ(*s.pattern_command(p, 10), (PatternCommand{CMD_BND, 2, 0}));
  EXPECT_EQ(*s.pattern_command(p, 5), (PatternCommand{CMD_VOL, 3, 0}));  // other commands stay
  // A step between the ends holds a bend exactly when it was returned, so a dot the refit gave up
  // must be cleared from the pattern. Step 5 keeps its VOL and so may not be returned.
  for (uint64_t k = 3; k < 10; ++k) {
    const auto c = *s.pattern_command(p, k);
    EXPECT_EQ(c.kind == CMD_BND, std::find(out.begin(), out.end(), k) != out.end()) << k;
  }
  EXPECT_EQ(s.wheels[p]->tolerance, 50.0f);
  EXPECT_EQ(s.wheels[p]->points, wheel->points);
  // Picks that are not bend points leave the song alone.
  const Song before = s;
  EXPECT_EQ(app::refit_bend_dots(s, p, 0, {1, 3}, 10), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(s, before);
}

}  // namespace
