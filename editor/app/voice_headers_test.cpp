// The voice headers in the real App: one header state that the keys, the header clicks, the
// play-along and the engine all read, the FLV mark on the song's filter voice, and the header
// state kept with the song through Save, New and Open.
#include "app/app_testing.h"
#include "app/hosts/header_host.h"
#include "app/hosts/keys_bridge.h"

#include "views/timeline/timeline.h"

#include "live/live_state.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace app::voice_headers_test {
namespace {

using app::testing::Driver;
using app::testing::file_text;

timeline::TimelineState& tl(Driver& d) { return *d.app().timeline; }

std::optional<std::size_t> voice_row(Driver& d, std::size_t v) {
  for (std::size_t i = 0; i < tl(d).rows.size(); ++i)
    if (tl(d).rows[i].kind == 1 && tl(d).rows[i].id == v) return i;
  return std::nullopt;
}

// A header button of a voice's row as the clip lane lays it out: 'R', 'M', 'S', 'L' or 'A'.
ImRect header_button(Driver& d, std::size_t v, char which) {
  timeline::TimelineState& s = tl(d);
  const auto row = voice_row(d, v);
  if (!row) return {};
  if (which == 'A') {
    const auto a = s.lane.a_button_rects(s.timeline_rect, s.lane_rows);
    return *row < a.size() && a[*row] ? *a[*row] : ImRect();
  }
  const auto rects = s.lane.button_rects(s.timeline_rect, s.lane_rows);
  if (*row >= rects.size() || !rects[*row]) return {};
  const deckwork::RMSL& b = *rects[*row];
  return which == 'R' ? b.r : which == 'M' ? b.m : which == 'S' ? b.s : b.l;
}

// A point on a voice's header clear of its buttons: below the caption, at the header's left.
ImVec2 header_free_spot(Driver& d, std::size_t v) {
  timeline::TimelineState& s = tl(d);
  const auto off = s.lane.row_offsets(s.lane_rows);
  const std::size_t row = *voice_row(d, v);
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  return ImVec2(s.timeline_rect.Min.x + 6, top + off[row + 1] - 4);
}

live::LiveState live_now() {
  std::lock_guard<std::mutex> g(live::shared().lock);
  return live::shared().state;
}

TEST(VoiceHeaders, TheHeaderSwitchesReachThePlayAlong) {
  Driver d;
  d.frames(3);
  ASSERT_FALSE(header_button(d, 0, 'L').GetArea() == 0) << "V1's L is drawn";
  ASSERT_FALSE(header_button(d, 0, 'A').GetArea() == 0) << "V1's A is drawn";
  d.click_at(header_button(d, 0, 'L'));
  d.click_at(header_button(d, 0, 'A'));
  d.click_at(header_button(d, 2, 'R'));
  d.frames(2);
  const timeline::HeaderState& h = tl(d).headers;
  EXPECT_EQ(h.legato_voices, 1);
  EXPECT_EQ(h.arp_voices, 1);
  EXPECT_EQ(h.record_armed, 4);
  const live::LiveState s = live_now();
  EXPECT_EQ(s.legato_mask, 1) << "L on V1";
  EXPECT_EQ(s.arp_mask, 1) << "A on V1";
  EXPECT_EQ(s.play_mask, 4) << "R on V3 takes the keys";
  // The A switch is lit and V1 shows its arpeggio speed chip.
  const auto row = voice_row(d, 0);
  ASSERT_TRUE(row);
  ASSERT_TRUE(tl(d).lane_rows[*row].a_label);
  EXPECT_TRUE(tl(d).lane_rows[*row].a_label->on);
  ASSERT_EQ(tl(d).lane_rows[*row].chips.size(), 3u);
  EXPECT_EQ(tl(d).lane_rows[*row].chips[2].text, "/1");
  // The same switches from their keys flip them back, in the one state.
  run_action(d.app(), keys::kind::Legato, 0, 0);
  run_action(d.app(), keys::kind::Arp, 0, 0);
  run_action(d.app(), keys::kind::RecArm, 2, 0);
  d.frames(2);
  EXPECT_EQ(tl(d).headers.legato_voices, 0);
  EXPECT_EQ(tl(d).headers.arp_voices, 0);
  EXPECT_EQ(tl(d).headers.record_armed, 0);
  EXPECT_EQ(live_now().legato_mask, 0);
  EXPECT_EQ(live_now().arp_mask, 0);
  EXPECT_EQ(live_now().play_mask, 1) << "the armed voice again";
}

TEST(VoiceHeaders, AClickOnV2sHeaderMakesZSoundOnV2) {
  Driver d;
  d.frames(3);
  d.click_at(header_free_spot(d, 1));
  ASSERT_EQ(tl(d).headers.keys_voices, 2) << "the click arms V2 alone";
  EXPECT_EQ(tl(d).focus_voice, 1u);
  d.push_key_event(true, SDLK_z);
  d.frames(2);
  const live::LiveState s = live_now();
  EXPECT_EQ(s.play_mask, 2);
  EXPECT_FALSE(s.sounding[1].is_none()) << "Z sounds on V2";
  EXPECT_TRUE(s.sounding[0].is_none()) << "and not on V1";
  d.push_key_event(false, SDLK_z);
  d.frames(2);
}

TEST(VoiceHeaders, TheFlvMarkNamesTheSongsFilterVoiceCountedFromOne) {
  Driver d;
  d.frames(2);
  struct Case {
    uint8_t filter_voice;
    std::optional<std::size_t> marked;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, std::nullopt}, Case{0, 0}}) {
    lib::edit_song("Filter voice", [&](Song& song) { song.params.filter_voice = c.filter_voice; });
    d.frames(2);
    for (std::size_t v = 0; v < 3; ++v) {
      const auto row = voice_row(d, v);
      ASSERT_TRUE(row);
      EXPECT_EQ(tl(d).lane_rows[*row].flv, c.marked == v)
          << "filter voice " << int(c.filter_voice) << ", V" << v + 1;
    }
  }
}

TEST(VoiceHeaders, TheHeaderStateIsSavedWithTheSongAndReadBackByOpenAndNew) {
  testing::TempConfig dir;
  const std::filesystem::path file = dir.root() / "headers.morvane";
  Driver d;
  d.frames(1);
  // Enough instruments for the toolbar to keep instrument 5.
  lib::edit_song("Names", [](Song& song) {
    if (song.names.size() < 8) song.names.resize(8, "x");
  });
  d.frames(2);
  // V2 soloed and V3 muted from the headers, V1 its own instrument.
  d.click_at(header_button(d, 1, 'S'));
  d.click_at(header_button(d, 2, 'M'));
  headers(d.app()).voice_instr[0] = 5;
  d.frames(1);
  EXPECT_EQ(lib::voice_mutes(), 0b101) << "V2 soloed: V1 and V3 silent";
  d.app().save_as(file);
  d.frames(1);
  const std::string text = file_text(file);
  EXPECT_NE(text.find(R"("ui": {"voice_instr":[5,null,null],"voice_mute":[2],"voice_solo":[1]})"),
            std::string::npos)
      << text;

  // Changed after the save and not saved: the file keeps the save's state.
  d.click_at(header_button(d, 2, 'M'));
  d.click_at(header_free_spot(d, 2));
  ASSERT_EQ(tl(d).headers.keys_voices, 4);

  // New: nothing muted or soloed, no voice of its own, V1 armed; the engine mutes nothing.
  PendingRequest fresh;
  fresh.kind = SongRequest::NewSong;
  d.app().open_or_new_song(fresh, &d.host());
  d.frames(2);
  EXPECT_EQ(tl(d).headers.voice_solo, (std::array<bool, 3>{}));
  EXPECT_EQ(tl(d).headers.voice_mute, (std::array<bool, 3>{}));
  EXPECT_EQ(tl(d).headers.voice_instr[0], std::nullopt);
  EXPECT_EQ(tl(d).headers.keys_voices, 1);
  EXPECT_EQ(lib::voice_mutes(), 0);

  // Open: the saved state again, and the engine mutes V1 and V3 before anything plays.
  ASSERT_TRUE(d.open_song_file(file, &d.host()));
  EXPECT_EQ(lib::voice_mutes(), 0b101);
  d.frames(2);
  EXPECT_EQ(tl(d).headers.voice_solo, (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(tl(d).headers.voice_mute, (std::array<bool, 3>{false, false, true}));
  EXPECT_EQ(tl(d).headers.voice_instr[0], 5);
  const auto row = voice_row(d, 0);
  ASSERT_TRUE(row);
  EXPECT_EQ(tl(d).lane_rows[*row].chips[0].text, "05") << "V1's own instrument";
  EXPECT_EQ(live_now().instrument[0], 5) << "and the play-along plays it";
}

TEST(VoiceHeaders, AnotherSongStartsWithNoVoiceRecordArmed) {
  testing::TempConfig dir;
  const std::filesystem::path file = dir.root() / "armed.morvane";
  Driver d;
  d.frames(2);
  d.app().save_as(file);
  d.frames(1);
  struct Case {
    const char* how;
    std::function<void()> replace;
  };
  const Case cases[] = {
      {"File > New",
       [&] {
         PendingRequest fresh;
         fresh.kind = SongRequest::NewSong;
         d.app().open_or_new_song(fresh, &d.host());
       }},
      {"File > Open", [&] { ASSERT_TRUE(d.open_song_file(file, &d.host())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    d.click_at(header_button(d, 0, 'R'));
    d.frames(2);
    ASSERT_EQ(tl(d).headers.record_armed, 1) << "V1's R armed it";
    ASSERT_EQ(lib::CONTROL.record_voices.load(), 1);
    c.replace();
    d.frames(2);
    EXPECT_EQ(tl(d).headers.record_armed, 0);
    const auto row = voice_row(d, 0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(tl(d).lane_rows[*row].r_on) << "V1's R is dark";
    EXPECT_EQ(lib::CONTROL.record_voices.load(), 0) << "the engine records no voice";
    EXPECT_EQ(live_now().play_mask, 1) << "the keys play V1 again";
  }
}

}  // namespace
}  // namespace app::voice_headers_test
