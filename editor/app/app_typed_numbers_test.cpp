// Numbers typed into the fields of the real App a character a frame, as a musician types them:
// nothing reaches the song while the text is typed; Enter or a click elsewhere takes it as one
// step, Escape and a text that is no number keep the value, and a field shown in hex reads hex.
#include "app/instrument_testing.h"
#include "app/view_state.h"

#include "mapping/mapping_testing.h"
#include "sidcore/store/lib.h"
#include "views/pages/settings_page.h"
#include "views/toolbar/toolbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace app {
namespace {

using testing::Driver;
using testing::history;

// Typed music data in hexadecimal, or not, for one test, as the preference sets it.
struct HexData {
  Driver& d;
  const mapping_testing::HexData global;
  const bool was = d.app().settings.hex_data;
  HexData(Driver& driver, bool on) : d(driver), global(on) { d.app().settings.hex_data = on; }
  ~HexData() { d.app().settings.hex_data = was; }
};

// A double-click opens the field at `at` for typing; `text` is typed a character a frame, `each`
// looking at the song after every one; then `end` (Enter, Escape, or 0 for a click beside the
// field at `away`) ends the editing.
void type_slowly(Driver& d, ImVec2 at, std::string_view text, SDL_Keycode end,
                 const std::function<void()>& each, ImVec2 away = {}) {
  d.frames(30);  // past the double-click time of any click before
  d.move(at);
  d.frame();
  d.click_at(at);
  d.button(true, at);
  d.frame();
  d.button(false, at);
  d.frames(2);
  for (const char c : text) {
    d.type(std::string(1, c));
    d.frame();
    each();
  }
  if (end) {
    d.key(end);
  } else {
    d.click_at(away);
  }
  d.frames(2);
}

// The two bytes of the speed table's one entry, typed into on the instrument page.
TEST(AppTypedNumbers, ASpeedTableByteIsOneStepWhenTheTypingEndsAndReadsHexWhereItShowsHex) {
  Driver d(std::nullopt, {1920, 1440});
  const auto bytes = testing::speed_entry_bytes(d);
  ASSERT_TRUE(bytes) << "the SPEED TABLE shows its entry";
  const auto [first, second] = *bytes;
  const auto entry = [] { return lib::speed_table_and_uses()->entries.at(0); };
  using Entry = std::array<uint8_t, 2>;
  std::size_t steps = history().size();
  std::optional<Entry> before;
  const auto unchanged = [&] {
    EXPECT_EQ(entry(), *before) << "nothing changes while the text is typed";
    EXPECT_EQ(history().size(), steps);
  };
  struct Case {
    bool hex;
    ImVec2 at;
    const char* typed;
    SDL_Keycode end;
    Entry after;
  };
  const Case cases[] = {
      {false, first, "12", SDLK_RETURN, {12, 0x08}},    // not 1 on the way, and one step
      {false, first, "3", SDLK_ESCAPE, {12, 0x08}},     // Escape keeps the value
      {false, second, "300", SDLK_RETURN, {12, 255}},   // kept to the byte's range
      {true, second, "1f", SDLK_RETURN, {12, 0x1F}},    // hex digits where the field shows hex
      {true, first, "$2A", SDLK_RETURN, {0x2A, 0x1F}},  // with a "$" too
      {true, first, "$", SDLK_RETURN, {0x2A, 0x1F}},    // no number: the value stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const HexData hex(d, c.hex);
    d.frames(2);
    before = entry();
    steps = history().size();
    type_slowly(d, c.at, c.typed, c.end, unchanged);
    EXPECT_EQ(entry(), c.after);
    EXPECT_EQ(history().size(), steps + (c.after != *before ? 1 : 0));
    if (c.after != *before) {
      EXPECT_EQ(testing::last_step(), "Speed table");
    }
  }
}

// The Song settings tab: a drag value (Master volume, Tempo) and a field with words (Count-in).
TEST(AppTypedNumbers, SongSettingsTakeATypedNumberOnceTheEditingEnds) {
  Driver d(std::nullopt, {1920, 2800});  // tall enough for every row of the page
  const HexData hex(d, false);
  d.app().open_tab(kTabSettings);
  d.frames(3);
  ASSERT_NE(d.app().song_settings, nullptr);
  const auto tabs = std::pair(d.app().tabs.left_tab, d.app().tabs.right_tab);
  const auto control = [&](std::string_view label) -> ImVec2 {
    for (const auto& [l, r] : d.app().song_settings->controls)
      if (l == label) return r.GetCenter();
    ADD_FAILURE() << label << " is not drawn";
    return {};
  };
  const auto params = [] { return *lib::song_transport_params(); };
  Params before = params();
  std::size_t steps = history().size();
  const auto unchanged = [&] {
    EXPECT_EQ(params().volume, before.volume) << "the song plays on at its volume while it is typed";
    EXPECT_EQ(params().count_in, before.count_in);
    EXPECT_EQ(params().speed, before.speed);
    EXPECT_EQ(history().size(), steps);
  };
  struct Case {
    const char* field;
    bool hex;
    const char* typed;
    SDL_Keycode end;
    std::function<int(const Params&)> read;
    int after;
  };
  const auto volume = [](const Params& p) { return p.volume & 15; };
  const auto count_in = [](const Params& p) { return int(p.count_in); };
  const auto speed = [](const Params& p) { return int(p.speed); };
  const Case cases[] = {
      {"Master volume", false, "12", SDLK_RETURN, volume, 12},
      {"Master volume", false, "3", SDLK_ESCAPE, volume, 12},
      {"Master volume", false, "7", 0, volume, 7},  // a click elsewhere takes it too
      {"Count-in", false, "2 bars", SDLK_RETURN, count_in, 2},
      {"Count-in", false, "none", SDLK_RETURN, count_in, 0},
      {"Count-in", false, "lots", SDLK_RETURN, count_in, 0},
      {"Tempo (frames/tick)", true, "1a", SDLK_RETURN, speed, 0x1A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    mapping_testing::HexData in_hex(c.hex);
    d.frames(2);
    before = params();
    steps = history().size();
    const ImVec2 at = control(c.field);
    type_slowly(d, at, c.typed, c.end, unchanged, ImVec2(at.x - 60, at.y));  // left of the field
    EXPECT_EQ(c.read(params()), c.after);
    const bool changed = c.read(before) != c.after;
    EXPECT_EQ(history().size(), steps + (changed ? 1 : 0));
    if (changed) {
      EXPECT_EQ(testing::last_step(), "song settings");
    }
    EXPECT_EQ(std::pair(d.app().tabs.left_tab, d.app().tabs.right_tab), tabs) << "the tab stays open";
  }
}

// The Tuning row's slider, opened with a double-click, takes a typed number of cents in its box:
// one "song settings" step, the label after the slider saying it.
TEST(AppTypedNumbers, TheTuningSliderTakesTypedCentsInItsBox) {
  Driver d(std::nullopt, {1920, 2800});
  d.app().open_tab(kTabSettings);
  d.frames(3);
  ASSERT_NE(d.app().song_settings, nullptr);
  std::optional<ImVec2> tuning;
  for (const auto& [l, r] : d.app().song_settings->controls)
    if (l == "Tuning") tuning = r.GetCenter();
  ASSERT_TRUE(tuning);
  const std::size_t steps = history().size();
  type_slowly(d, *tuning, "-7", SDLK_RETURN, [] {});
  EXPECT_EQ(lib::song_transport_params()->tuning, -7);
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(testing::last_step(), "song settings");
  const auto& lines = d.app().song_settings->lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "-7 cents"), 1);
}

// In a popup, the click outside that closes it ends the typing too: the toolbar's Vib rate typed
// there is taken, and the engine hears no rate on the way.
TEST(AppTypedNumbers, TheVibPopupsRateIsTakenByTheClickThatClosesThePopup) {
  Driver d;
  d.frames(2);
  const HexData hex(d, false);
  const std::array<uint8_t, 2> was = lib::stick_vibrato();
  const auto vib = d.app().toolbar->control("vib");
  ASSERT_TRUE(vib);
  d.click_at(*vib);
  d.frames(2);
  const auto rate = d.app().toolbar->control("vib rate");
  ASSERT_TRUE(rate) << "the popup is open";
  const uint8_t follows = was[0] & 0x80;
  type_slowly(
      d, rate->GetCenter(), "40", 0,
      [&] { EXPECT_EQ(lib::stick_vibrato(), was) << "nothing is sent while the rate is typed"; },
      ImVec2(rate->Max.x + 400, rate->Max.y + 300));
  EXPECT_FALSE(d.app().toolbar->control("vib rate")) << "the click closed the popup";
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{uint8_t(40 | follows), was[1]}));
  lib::set_stick_vibrato(was[0], was[1]);
  d.app().toolbar->stick_vib = was;
  d.frame();
}

}  // namespace
}  // namespace app
