// The song view: clip table, miniatures, heard instruments, ranges, lengths, lanes and the two
// caches that keep the costly parts across rebuilds.
#include <gtest/gtest.h>

#include "mapping/mapping_testing.h"
#include "mapping/song_view.h"
#include "sidcore/store/lib.h"

namespace {

using namespace mapping_testing;

app::SongView build(const Song& s, app::ThumbCache& thumbs, app::CompetitionCache& comp, uint64_t serial = 0) {
  return app::build_song_view_of(s, thumbs, serial, comp, nullptr, false);
}

app::SongView build(const Song& s) {
  app::ThumbCache thumbs;
  app::CompetitionCache comp;
  return build(s, thumbs, comp);
}

TEST(SongView, ASongWithoutClips) {
  const app::SongView v = build(empty_song());
  EXPECT_TRUE(v.clips.empty());
  EXPECT_TRUE(v.thumb_notes.empty());
  EXPECT_TRUE(v.clip_instruments.empty());
  for (const auto& r : v.pitch_ranges) EXPECT_EQ(r, (std::pair<int32_t, int32_t>{36, 60}));
  EXPECT_EQ(v.longest_clip, 16);
  EXPECT_EQ(v.song_end, 16);
}

TEST(SongView, ClipTableLabelsColoursAndLengths) {
  Song s = empty_song();
  while (s.pool.size() < 9) add_clip(s, 2, 0, 1);
  for (auto& v : s.arrangement) v.clear();
  const uint8_t p9 = add_clip(s, 0, 8, 4, -1, "Verse");
  while (s.pool.size() < 17) add_clip(s, 2, 0, 1);
  s.arrangement[2].clear();
  add_clip(s, 1, 100, 24);
  ClipInst missing;
  missing.seq = 250;
  missing.start = 4;
  s.arrangement[2].push_back(missing);  // a pattern the song does not hold
  const app::SongView v = build(s);
  ASSERT_EQ(v.clips.size(), 3u);
  EXPECT_EQ(p9, 9);
  EXPECT_EQ(v.clips[0].label, "09: Verse");
  EXPECT_EQ(v.clips[1].label, "17");
  EXPECT_EQ(v.clips[0].colour, v.clips[1].colour);  // patterns 9 and 17 share entry 1
  EXPECT_EQ(v.clips[0].colour, (app::Rgba{79, 157, 105, 255}));
  EXPECT_EQ(v.clips[1].id, app::clip_ref(1, 0));
  EXPECT_EQ(v.clips[2].length, 0);
  EXPECT_TRUE(v.thumb_notes.at(app::clip_ref(2, 0)).empty());
  EXPECT_EQ(v.clip_instruments.at(app::clip_ref(2, 0)), 0u);
  EXPECT_FALSE(v.thumb_lines.contains(app::clip_ref(2, 0)));
  EXPECT_EQ(v.transposes.at(app::clip_ref(0, 0)), -1);
  EXPECT_FALSE(v.transposes.contains(app::clip_ref(1, 0)));
  EXPECT_EQ(v.longest_clip, 24);
  EXPECT_EQ(v.song_end, 124);
}

TEST(SongView, PitchRangesSpanAtLeastAnOctave) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 1, 0, 4);
  set_step(s, p, 0, {60, 0, 1, 0});
  set_step(s, p, 2, {62, 0, 1, 0});
  set_step(s, p, 3, {96});
  EXPECT_EQ(app::voice_pitch_range(s, 1), (std::pair<int32_t, int32_t>{55, 67}));
  EXPECT_EQ(app::voice_pitch_range(s, 0), (std::pair<int32_t, int32_t>{36, 60}));
  set_step(s, p, 1, {20, 0, 1, 0});
  EXPECT_EQ(app::voice_pitch_range(s, 1), (std::pair<int32_t, int32_t>{19, 63}));
}

TEST(SongView, HeardInstrumentsAndThumbnailBars) {
  Song s = empty_song();
  s.instruments[1][5] = 0xF0;  // sustain 15
  s.instruments[2][5] = 0x00;  // sustain 0
  const uint8_t p = add_clip(s, 0, 0, 16);
  set_step(s, p, 0, {40, 0x10, 5, 0});    // glides in: instrument 0 is heard
  set_step(s, p, 2, {40, 0, 1, 0x3F});    // velocity 3 on a sustain-15 instrument, 8 steps to the next
  set_step(s, p, 10, {52, 3 << 1, 2, 0}); // sustain 0, delay 3 frames
  const app::SongView v = build(s);
  EXPECT_EQ(v.clip_instruments.at(app::clip_ref(0, 0)), 0b111u);
  const auto& bars = v.thumb_notes.at(app::clip_ref(0, 0));
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_FLOAT_EQ(bars[1].x, 2);
  EXPECT_FLOAT_EQ(bars[1].width, 3);
  EXPECT_FLOAT_EQ(bars[2].x, 10.5f);
  EXPECT_FLOAT_EQ(bars[2].width, 0.7f);
  // The lowest note sits in the bottom band row; 12 semitones up sits 12 rows higher.
  EXPECT_FLOAT_EQ(bars[1].y, 24.6f);
  EXPECT_FLOAT_EQ(bars[2].y, 12.6f);
}

TEST(SongView, LanesAreSortedByTickKeepingTheirOrder) {
  Song s = empty_song();
  s.automation[3] = {{40, CMD_TMP, 6, 0}, {8, CMD_VOL, 9, 0}, {40, CMD_VOL, 3, 0}};
  const app::SongView v = build(s);
  ASSERT_EQ(v.lanes[3].size(), 3u);
  EXPECT_EQ(v.lanes[3][0], (app::ViewLaneEvent{8, CMD_VOL, 9, 0}));
  EXPECT_EQ(v.lanes[3][1], (app::ViewLaneEvent{40, CMD_TMP, 6, 0}));
  EXPECT_EQ(v.lanes[3][2], (app::ViewLaneEvent{40, CMD_VOL, 3, 0}));
}

// A song with a bend point in each of two clips.
Song two_bending_clips() {
  Song s = empty_song();
  const uint8_t a = add_clip(s, 0, 0, 8);
  set_step(s, a, 0, {40, 0, 1, 0});
  set_cell(s, a, 2, {CMD_BND, 2, 0});
  const uint8_t b = add_clip(s, 1, 0, 8);
  set_step(s, b, 0, {50, 0, 1, 0});
  set_cell(s, b, 3, {CMD_BND, 0xFE, 0});
  const uint8_t c = add_clip(s, 2, 0, 8);  // no bends
  set_step(s, c, 0, {45, 0, 1, 0});
  return s;
}

TEST(SongView, BentLinesAreCachedPerClip) {
  Song s = two_bending_clips();
  app::ThumbCache thumbs;
  app::CompetitionCache comp;
  const app::SongView v1 = build(s, thumbs, comp);
  ASSERT_TRUE(v1.thumb_lines.contains(app::clip_ref(0, 0)));
  ASSERT_TRUE(v1.thumb_lines.contains(app::clip_ref(1, 0)));
  EXPECT_FALSE(v1.thumb_lines.contains(app::clip_ref(2, 0)));  // a flat line is left out
  // The bent line rises two semitones: y falls by 2 from the note's row.
  const auto& line = v1.thumb_lines.at(app::clip_ref(0, 0))->front();
  EXPECT_FLOAT_EQ(line.front().second, 25.5f);
  EXPECT_NEAR(line.back().second, 23.5f, 0.01f);  // the table's frequencies are rounded
  // Editing voice 1's clip keeps voice 0's cached list; its own is made anew.
  set_step(s, s.arrangement[1][0].seq, 5, {52, 0, 1, 0});
  const app::SongView v2 = build(s, thumbs, comp);
  EXPECT_EQ(v2.thumb_lines.at(app::clip_ref(0, 0)).get(), v1.thumb_lines.at(app::clip_ref(0, 0)).get());
  EXPECT_NE(v2.thumb_lines.at(app::clip_ref(1, 0)).get(), v1.thumb_lines.at(app::clip_ref(1, 0)).get());
  // A new tuning drops the entries with bends only.
  const auto plain_before = thumbs.entries.at({2, 0}).lines.get();
  s.params.tuning = 20;
  const app::SongView v3 = build(s, thumbs, comp);
  EXPECT_NE(v3.thumb_lines.at(app::clip_ref(0, 0)).get(), v2.thumb_lines.at(app::clip_ref(0, 0)).get());
  EXPECT_EQ(thumbs.entries.at({2, 0}).lines.get(), plain_before);
  // A new slides serial drops them too; a removed clip's entry goes.
  s.arrangement[2].clear();
  build(s, thumbs, comp, 1);
  EXPECT_FALSE(thumbs.entries.contains({2, 0}));
}

TEST(SongView, CompetingLaneEventsGetTheirSentences) {
  Song s = empty_song();
  const uint8_t p = add_clip(s, 0, 0, 16);
  set_cell(s, p, 4, {CMD_TMP, 6, 0});
  s.automation[3] = {{4, CMD_TMP, 9, 0}, {8, CMD_VOL, 9, 0}};
  s.automation[0] = {{4, CMD_ARP, 1, 0}};
  s.automation[1] = {{4, CMD_ARP, 1, 0}};  // ARPs on two voices: no competition
  app::ThumbCache thumbs;
  app::CompetitionCache comp;
  build(s, thumbs, comp);
  ASSERT_EQ(comp.texts[3].size(), 1u);
  EXPECT_EQ(comp.texts[3].at(4),
            "Competes with the TMP in clip 03 on voice 1 on this step: both set the tempo, and the player keeps "
            "the TMP in clip 03 on voice 1.");
  EXPECT_TRUE(comp.texts[0].empty());
  EXPECT_TRUE(comp.texts[1].empty());
  // Two events of one lane that both compete have their own sentences.
  s.automation[0] = {{4, CMD_CTO, 9, 0}, {6, CMD_CTO, 1, 0}};
  s.automation[1] = {{4, CMD_CTO, 3, 0}, {6, CMD_CTO, 2, 0}};
  build(s, thumbs, comp);
  EXPECT_EQ(comp.texts[0].size(), 2u);
  EXPECT_EQ(comp.texts[0].at(6),
            "Competes with voice 2's lane's CTO on this step: both set the filter's cutoff, and the player keeps "
            "voice 2's lane's CTO.");
  EXPECT_EQ(comp.texts[1].at(6),
            "Competes with voice 1's lane's CTO on this step: both set the filter's cutoff, and the player keeps "
            "this one.");
}

// Over the fixture songs and the default song: every placed clip has a row, miniature bars
// and an instrument set, in voice and placement order.
TEST(SongView, FixtureSongsHaveARowPerPlacedClip) {
  std::vector<std::pair<std::string, Song>> songs{{"default", default_song()}};
  for (const std::string& name : gt_names()) {
    auto s = gt_song(name);
    MORVANE_NEED_FIXTURE(!s, "the GoatTracker fixture " << name);
    songs.emplace_back(name, std::move(*s));
  }
  for (const auto& [name, song] : songs) {
    SCOPED_TRACE(name);
    const app::SongView v = build(song);
    std::size_t k = 0;
    double end = 16;
    for (std::size_t voice = 0; voice < VOICES; ++voice)
      for (std::size_t i = 0; i < song.arrangement[voice].size(); ++i, ++k) {
        const ClipInst& c = song.arrangement[voice][i];
        ASSERT_LT(k, v.clips.size());
        EXPECT_EQ(v.clips[k].id, app::clip_ref(voice, i));
        EXPECT_EQ(v.clips[k].start, c.start);
        EXPECT_EQ(v.clips[k].pattern, c.seq);
        EXPECT_TRUE(v.thumb_notes.contains(v.clips[k].id));
        EXPECT_TRUE(v.clip_instruments.contains(v.clips[k].id));
        end = std::max(end, double(c.start) + double(song.clip_length(c)));
        for (const auto& bar : v.thumb_notes.at(v.clips[k].id)) {
          EXPECT_GE(bar.width, 0.7f);
          EXPECT_GE(bar.y, 1.6f);
          EXPECT_LE(bar.y, 24.6f);
        }
      }
    EXPECT_EQ(k, v.clips.size());
    EXPECT_EQ(v.song_end, end);
    for (std::size_t voice = 0; voice < VOICES; ++voice) {
      const auto [lo, hi] = v.pitch_ranges[voice];
      EXPECT_GE(hi - lo, 12);
    }
  }
}

}  // namespace

namespace {

// The view read through the store: none before a song is installed, then the store's song.
TEST(SongViewStore, BuildsFromTheStoresSong) {
  app::ThumbCache thumbs;
  app::CompetitionCache comp;
  EXPECT_FALSE(app::build_song_view(thumbs, 0, comp, nullptr).has_value());
  Song s = mapping_testing::empty_song();
  mapping_testing::add_clip(s, 1, 32, 8, 0, "Hook");
  lib::new_song(s);
  const auto v = app::build_song_view(thumbs, 0, comp, nullptr);
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->clips.size(), 1u);
  EXPECT_EQ(v->clips[0].label, "03: Hook");
  EXPECT_EQ(v->song_end, 40);
  // The application's state: rebuilt from the store, and a new measurement raises the serial.
  app::SongViewState state;
  app::refresh_song_view(state);
  EXPECT_EQ(state.view.clips.size(), 1u);
  EXPECT_EQ(state.thumbs.entries.size(), 1u);
  app::take_slides(state, std::make_shared<slides::SlideLines>());
  EXPECT_EQ(state.slides_serial, 1u);
  app::refresh_song_view(state);
  EXPECT_EQ(state.view.clips.size(), 1u);
}

}  // namespace
