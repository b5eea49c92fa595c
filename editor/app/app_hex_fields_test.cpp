// Hexadecimal number fields typed into in the real App: the digits A-F are taken as a musician
// types them (a double-click opens a field for typing, Enter sets it).
#include "app/app_clip_testing.h"
#include "app/instrument_testing.h"

#include "mapping/mapping_testing.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;

// Typed music data in hexadecimal for one test, as the preference sets it.
struct HexOn {
  Driver& d;
  const mapping_testing::HexData global{true};
  const bool was = d.app().settings.hex_data;
  explicit HexOn(Driver& driver) : d(driver) { d.app().settings.hex_data = true; }
  ~HexOn() { d.app().settings.hex_data = was; }
};

TEST(AppHexFields, TheToolbarsVibPopupTakesTwoTypedHexDigits) {
  Driver d;
  d.frames(2);
  const HexOn hex(d);
  const std::array<uint8_t, 2> was = lib::stick_vibrato();
  const auto vib = d.app().toolbar->control("vib");
  ASSERT_TRUE(vib);
  d.click_at(*vib);
  d.frames(2);
  const auto rate = d.app().toolbar->control("vib rate");
  ASSERT_TRUE(rate) << "the popup is open";
  testing::type_into_field(d, *rate, "7F");
  // The Rate is the low seven bits; "follows the note" (bit 7) stays as it was.
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{uint8_t(0x7F | (was[0] & 0x80)), was[1]}));
  const auto depth = d.app().toolbar->control("vib depth");
  ASSERT_TRUE(depth);
  testing::type_into_field(d, *depth, "c4");
  const uint8_t depth_now = (was[0] & 0x80) ? 0x7F : 0xC4;  // following the note a depth takes 0..127
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{uint8_t(0x7F | (was[0] & 0x80)), depth_now}));
  EXPECT_EQ(d.app().toolbar->stick_vib, lib::stick_vibrato());
  d.key(SDLK_ESCAPE);
  d.frame();
  lib::set_stick_vibrato(was[0], was[1]);
  d.app().toolbar->stick_vib = was;
  d.frame();
}

// Each hex field of the automation event popup, typed into: the whole byte or its one digit.
TEST(AppHexFields, TheEventPopupsHexFieldsTakeTheDigitsAToF) {
  Driver d;
  d.frames(2);
  const HexOn hex(d);
  struct Case {
    const char* field;
    std::size_t lane;
    LaneEvent event;
    const char* typed;
    uint8_t p1, p2;  // after
  };
  const Case cases[] = {
      {"cutoff", 3, {0, CMD_CTO, 0x40, 0}, "7F", 0x7F, 0},
      {"volume", 3, {0, CMD_VOL, 15, 0}, "C", 0x0C, 0},
      {"resonance", 3, {0, CMD_FLT, 0x37, 1}, "A", 0xA7, 1},
      {"sustain", 0, {0, CMD_ADS, 0x12, 0x5F}, "b", 0x12, 0xBF},
  };
  timeline::TimelineState& s = *d.app().timeline;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    lib::edit_song("Events", [&](Song& song) {
      song.automation = {};
      song.automation[c.lane] = {c.event};
    });
    d.frames(2);
    // Opened as a double-click on the event opens it: next to the pointer.
    d.move(ImVec2(400, 300));
    d.frame();
    s.event_popup = timeline::EventPopup{c.lane, c.event.kind, 0};
    d.frames(4);
    std::optional<ImRect> field;
    for (const auto& [label, r] : s.event_popup_rects)
      if (label == c.field) field = r;
    ASSERT_TRUE(field) << "the field is drawn";
    testing::type_into_field(d, *field, c.typed);
    const Song after = testing::song_now();
    ASSERT_EQ(after.automation[c.lane].size(), 1u);
    EXPECT_EQ(after.automation[c.lane][0].p1, c.p1);
    EXPECT_EQ(after.automation[c.lane][0].p2, c.p2);
    EXPECT_EQ(testing::history().back(), "Edit automation lane event");
    d.key(SDLK_ESCAPE);
    d.frames(2);
    s.event_popup.reset();
  }
}

TEST(AppHexFields, ASpeedTableByteTakesTwoTypedHexDigits) {
  Driver d(std::nullopt, {1920, 1440});
  const HexOn hex(d);
  const auto bytes = testing::speed_entry_bytes(d);
  ASSERT_TRUE(bytes) << "the SPEED TABLE shows its entry";
  const auto [first, second] = *bytes;
  testing::type_into_field(d, ImRect(first, first), "7F");
  EXPECT_EQ(lib::speed_table_and_uses()->entries, (std::vector<std::array<uint8_t, 2>>{{0x7F, 0x08}}));
  testing::type_into_field(d, ImRect(second, second), "e2");
  EXPECT_EQ(lib::speed_table_and_uses()->entries, (std::vector<std::array<uint8_t, 2>>{{0x7F, 0xE2}}));
}

// The clip header's transpose in hex, typed with its sign: "+1A" is 26 semitones up, "-0c" 12 down.
TEST(AppHexFields, TheClipHeadersTransposeTakesASignedHexNumber) {
  Driver d;
  d.frames(2);
  const HexOn hex(d);
  testing::open_from_timeline(d, clip_ref(0, 0));
  for (const auto& [typed, want] : {std::pair{"+1A", 26}, std::pair{"-0c", -12}}) {
    SCOPED_TRACE(typed);
    const auto field = testing::header_button(d, "Transpose field");
    ASSERT_TRUE(field);
    const std::size_t steps = testing::history().size();
    testing::type_into_field(d, *field, typed);
    EXPECT_EQ(int8_t(testing::song_now().arrangement[0][0].transpose), want);
    EXPECT_EQ(testing::history().size(), steps + 1) << "one step";
    EXPECT_EQ(testing::history().back(), "Set clip transpose");
  }
}

// The toolbar's Transp over a picked clip, in hex: "-0C" typed is 12 semitones down, in one step.
TEST(AppHexFields, TheToolbarsTranspTakesASignedHexNumber) {
  Driver d;
  d.frames(2);
  const HexOn hex(d);
  d.app().timeline->picked_clips = {clip_ref(0, 0)};
  d.frames(2);
  const auto field = d.app().toolbar->control("transp");
  ASSERT_TRUE(field);
  const std::size_t steps = testing::history().size();
  testing::type_into_field(d, *field, "-0C");
  EXPECT_EQ(int8_t(testing::song_now().arrangement[0][0].transpose), -12);
  EXPECT_EQ(testing::history().size(), steps + 1) << "one step";
  EXPECT_EQ(testing::history().back(), "Set clip transpose");
  d.app().timeline->picked_clips.clear();
  d.frame();
}

}  // namespace
}  // namespace app
