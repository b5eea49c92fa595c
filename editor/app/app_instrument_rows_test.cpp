// The small rows of the instrument panels on the real App: the SPEED TABLE's entries with the
// count of what uses each one and a dragged byte as one step, the "Arp holds through gate-off"
// switch under and outside SidFactory2's rules, and the vibrato generator's readout.
#include "app/instrument_testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::last_step;
using testing::text_at;

constexpr uint8_t kSpeedGlideFlags = PatternStep::GLIDE | PatternStep::GLIDE_SPEED;

// Every panel folded but `open` (the LANES panel too), so that it stands at the column's top.
void only_panel(Driver& d, uint8_t open) {
  d.app().tabs.layout.folds = uint8_t(0x7F & ~(1u << open));
  d.frames(2);
}

// The texts the last frame painted, one after the other with a blank between: a wrapped
// sentence reads whole.
std::string painted_words(const Driver& d) {
  std::string out;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text) out += r.text + " ";
  return out;
}

// The centre of the text painted with this label on the row at `y` and left of `right`; none when
// no such text stands there.
std::optional<ImVec2> text_on_row(const Driver& d, std::string_view label, float y, float right) {
  for (const deckwork::PaintRecord* r : d.find_all(label)) {
    const ImVec2 c((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
    if (std::abs(c.y - y) <= 2 && c.x < right) return c;
  }
  return std::nullopt;
}

// A song of one instrument with the given rules, put in as one step.
void rules_song(uint8_t origin, uint8_t hr_window, uint8_t low_raster) {
  lib::edit_song("Test rules", [&](Song& s) {
    s = Song::new_song();
    s.params.origin = origin;
    s.params.hr_window = hr_window;
    s.params.low_raster = low_raster;
    s.instruments[0][15] = uint8_t(s.instruments[0][15] & ~0x04);
  });
}

TEST(SpeedTableRows, EachEntryCountsItsGlidesAndCommandsAndADragIsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("Test speeds", [](Song& s) {
    s = Song::new_song();
    s.speeds = {{1, 128}, {8, 8}};
    // Two glides naming entry 1, one that names no entry, and an FX. command naming entry 1.
    s.pool.push_back(std::vector<uint8_t>(4 * STEP_BYTES, 0));
    s.cmds.push_back(std::vector<uint8_t>(4 * CMD_BYTES, 0));
    std::vector<uint8_t>& steps = s.pool.back();
    for (std::size_t k : {0u, 2u}) {
      steps[k * STEP_BYTES] = 40;
      steps[k * STEP_BYTES + 1] = kSpeedGlideFlags;
      steps[k * STEP_BYTES + 3] = 1;
    }
    steps[STEP_BYTES] = 40;
    steps[STEP_BYTES + 1] = PatternStep::GLIDE;
    steps[STEP_BYTES + 3] = 2;
    s.automation[3].push_back({8, CMD_FX, 0, 1});
  });
  testing::open_page(d, 0);
  only_panel(d, instrument::kSpeed);
  const std::optional<ImVec2> used = text_at(d, "2g 1c"), unused = text_at(d, "unused");
  ASSERT_TRUE(used) << painted_words(d);
  ASSERT_TRUE(unused) << "entry 2: the plain glide names no entry";
  EXPECT_LT(used->y, unused->y) << "entries in order";
  const std::optional<ImVec2> one = text_on_row(d, "1", used->y, used->x), two = text_on_row(d, "2", unused->y, unused->x);
  ASSERT_TRUE(one && two) << "entries are numbered from 1";

  // Entry 2's first byte (the first of the two fields between the number and the count) dragged
  // far to the right: it stops at 255, one step "Speed table" once the button is up.
  const std::size_t steps = history().size();
  const ImVec2 first_byte(two->x + (unused->x - two->x) / 4, two->y);
  testing::drag_between(d, first_byte, ImVec2(first_byte.x + 1500, first_byte.y));
  d.frames(2);
  EXPECT_EQ(lib::speed_table_and_uses()->entries, (std::vector<std::array<uint8_t, 2>>{{1, 128}, {255, 8}}));
  EXPECT_EQ(history().size(), steps + 1) << "the drag is one step, however many frames it changed the byte";
  EXPECT_EQ(last_step(), "Speed table");

  // Entry 1's second byte dragged far left stops at 0; its uses stay with it.
  const ImVec2 second_byte(one->x + 3 * (used->x - one->x) / 4, one->y);
  testing::drag_between(d, second_byte, ImVec2(second_byte.x - 1500, second_byte.y));
  d.frames(2);
  EXPECT_EQ(lib::speed_table_and_uses()->entries, (std::vector<std::array<uint8_t, 2>>{{1, 0}, {255, 8}}));
  EXPECT_EQ(history().size(), steps + 2);
  EXPECT_NE(d.find("2g 1c"), nullptr);

  // One undo step takes the second drag back whole.
  lib::undo();
  d.frames(2);
  EXPECT_EQ(lib::speed_table_and_uses()->entries, (std::vector<std::array<uint8_t, 2>>{{1, 128}, {255, 8}}));
}

TEST(SpeedTableRows, ATypedByteReadsInHexWhileHexDataIsOnAndInDecimalOtherwise) {
  for (const bool hex : {true, false}) {
    SCOPED_TRACE(hex ? "hex" : "decimal");
    Driver d(std::nullopt, {1920, 1440});
    d.app().settings.hex_data = hex;
    lib::edit_song("Test speeds", [](Song& s) {
      s = Song::new_song();
      s.speeds = {{1, 128}};
    });
    testing::open_page(d, 0);
    only_panel(d, instrument::kSpeed);
    const std::optional<ImVec2> unused = text_at(d, "unused");
    ASSERT_TRUE(unused);
    const std::optional<ImVec2> one = text_on_row(d, "1", unused->y, unused->x);
    ASSERT_TRUE(one);
    // The first byte double-clicked open, "a0" (hex) or "80" typed over it, Enter.
    const ImVec2 at(one->x + (unused->x - one->x) / 4, one->y);
    const std::size_t steps = history().size();
    testing::double_click_at(d, at);
    d.frame();
    d.key(SDLK_a, KMOD_CTRL);
    d.type(hex ? "a0" : "80");
    d.frame();
    d.key(SDLK_RETURN);
    d.frames(3);
    d.app().settings.hex_data = false;
    EXPECT_EQ(lib::speed_table_and_uses()->entries, (std::vector<std::array<uint8_t, 2>>{{uint8_t(hex ? 0xA0 : 80), 128}}));
    EXPECT_EQ(history().size(), steps + 1);
    EXPECT_EQ(last_step(), "Speed table");
  }
}

TEST(InstrumentFlagsRows, ArpHoldsThroughGateOffAsksForSidFactoryRulesAndSetsTheFlagUnderThem) {
  Driver d(std::nullopt, {1920, 1440});
  constexpr const char* kNeeds = "needs SidFactory2 origin, a running hard-restart window, and low rastertime off";
  constexpr const char* kSwitch = "Arp holds through gate-off";
  // A GoatTracker-origin song: the switch is dimmed, says what it needs, and a click changes nothing.
  rules_song(2, 1, 0);
  testing::open_page(d, 0);
  only_panel(d, instrument::kFlags);
  EXPECT_NE(painted_words(d).find(kNeeds), std::string::npos) << painted_words(d);
  const deckwork::Theme& t = deckwork::THEMES[size_t(d.app().theme_index())].theme;
  ASSERT_NE(d.find(kSwitch), nullptr);
  const deckwork::Color32 dimmed = d.find(kSwitch)->colour;
  EXPECT_NE(dimmed, t.text);
  std::size_t steps = history().size();
  ASSERT_TRUE(d.click(kSwitch));
  d.frames(2);
  EXPECT_EQ(lib::instrument_record(0)[15] & 0x04, 0);
  EXPECT_EQ(history().size(), steps);

  // Each of the three rules alone keeps it dimmed.
  for (const std::array<uint8_t, 3> rules : {std::array<uint8_t, 3>{3, 0, 0}, std::array<uint8_t, 3>{3, 1, 1}}) {
    rules_song(rules[0], rules[1], rules[2]);
    d.frames(2);
    EXPECT_NE(painted_words(d).find(kNeeds), std::string::npos) << int(rules[1]) << int(rules[2]);
  }

  // SidFactory2's rules: no "needs" line, and a click sets bit 2 of byte 15 in one step; a second clears it.
  rules_song(3, 1, 0);
  d.frames(2);
  EXPECT_EQ(painted_words(d).find(kNeeds), std::string::npos);
  EXPECT_EQ(d.find(kSwitch)->colour, t.text);
  EXPECT_NE(d.find(kSwitch)->colour, dimmed);
  steps = history().size();
  ASSERT_TRUE(d.click(kSwitch));
  d.frames(2);
  EXPECT_EQ(lib::instrument_record(0)[15] & 0x04, 0x04);
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), kSwitch);
  ASSERT_TRUE(d.click(kSwitch));
  d.frames(2);
  EXPECT_EQ(lib::instrument_record(0)[15] & 0x04, 0);
  EXPECT_EQ(last_step(), kSwitch);
}

TEST(VibratoRows, TheGeneratorsReadoutGivesItsPeriodAndSwingInTheDimColour) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("Test generator", [](Song& s) {
    s = Song::new_song();
    s.instr_vibrato[0] = {0, 0, 0};
    s.instr_vibgen[0] = {8, 50, 0, 0, 1};  // Rate 8, a fixed Depth of 50, the generator on
  });
  testing::open_page(d, 0);
  only_panel(d, instrument::kVibrato);
  // 1200 x log2(1 + 8 x 50 / 7492.5) = 90.1 cents.
  const deckwork::PaintRecord* r = d.find("Period 16 frames, swing 90 cents at A-4");
  ASSERT_NE(r, nullptr) << painted_words(d);
  EXPECT_EQ(r->colour, deckwork::THEMES[size_t(d.app().theme_index())].theme.text_dim);
}

}  // namespace
}  // namespace app
