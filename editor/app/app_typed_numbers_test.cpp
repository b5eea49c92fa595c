// Numbers typed into the fields of the real App a character a frame, as a musician types them:
// nothing reaches the song while the text is typed; Enter or a click elsewhere takes it as one
// step, Escape and a text that is no number keep the value, and a field shown in hex reads hex.
#include "app/app_lane_event_testing.h"
#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"
#include "app/hosts/voice_menu_host.h"
#include "app/instrument_testing.h"
#include "app/view_state.h"
#include "live/live_state.h"

#include "mapping/mapping_testing.h"
#include "sidcore/store/lib.h"
#include "views/pages/settings_page.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::type_slowly;

// Typed music data in hexadecimal, or not, for one test, as the preference sets it.
struct HexData {
  Driver& d;
  const mapping_testing::HexData global;
  const bool was = d.app().settings.hex_data;
  HexData(Driver& driver, bool on) : d(driver), global(on) { d.app().settings.hex_data = on; }
  ~HexData() { d.app().settings.hex_data = was; }
};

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

// Opens the popup on the Global lane's event at `tick` with a double-click, as a musician does.
void typed_open_popup(Driver& d, uint16_t tick, uint8_t kind) {
  ASSERT_TRUE(testing::open_global_event_popup(d, tick)) << "the double-click opened the popup";
  ASSERT_EQ(*d.app().timeline->event_popup, (timeline::EventPopup{3, kind, tick}));
}
bool typed_status_is(Driver& d, StatusCode code) {
  const auto& m = d.app().status.message();
  return m && m->code == code;
}

// The tick typed into the popup: the event moves once, to the tick typed, as one step; the ticks on
// the way ("3" of "34", taken by an event) are never tried. A tick typed onto a taken one is refused
// with the tick typed, as a drag onto it is.
TEST(AppTypedNumbers, ALaneEventsTypedTickMovesItOnceToTheTickTyped) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  const HexData hex(d, false);
  lib::edit_song("Events", [](Song& s) {
    s.automation = {};
    s.automation[3] = {LaneEvent{3, CMD_MRK, 1, 0}, LaneEvent{16, CMD_VOL, 12, 0}};
  });
  d.frames(2);
  typed_open_popup(d, 16, CMD_VOL);
  const auto vol_tick = [] {
    for (const LaneEvent& e : testing::global_lane())
      if (e.kind == CMD_VOL) return int(e.tick);
    return -1;
  };
  int before = vol_tick();
  std::size_t steps = history().size();
  const auto unchanged = [&] {
    EXPECT_EQ(vol_tick(), before) << "the event stays while its tick is typed";
    EXPECT_EQ(history().size(), steps);
    EXPECT_FALSE(typed_status_is(d, StatusCode::L01)) << "no refusal for a tick on the way";
  };
  struct Case {
    const char* typed;
    SDL_Keycode end;
    int after;
  };
  const Case cases[] = {
      {"34", SDLK_RETURN, 34},  // not 3 on the way, where the MRK stands
      {"5", SDLK_ESCAPE, 34},   // Escape keeps the tick
      {"70000", SDLK_RETURN, 65535},
      {"34", 0, 34},  // a click beside the field takes it too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    before = vol_tick();
    steps = history().size();
    const ImVec2 at = testing::popup_field(d, "tick");
    type_slowly(d, at, c.typed, c.end, unchanged, ImVec2(at.x - 80, at.y));  // on the row's label
    EXPECT_EQ(vol_tick(), c.after);
    EXPECT_EQ(history().size(), steps + (c.after != before ? 1 : 0));
    if (c.after != before) {
      EXPECT_EQ(testing::last_step(), "Edit automation lane event");
    }
    EXPECT_FALSE(typed_status_is(d, StatusCode::L01));
    ASSERT_TRUE(d.app().timeline->event_popup.has_value()) << "the popup stays on the event";
    EXPECT_EQ(d.app().timeline->event_popup->tick, c.after);
  }
  // Typed onto the MRK's tick: refused for that tick, the event kept where it is.
  steps = history().size();
  type_slowly(d, testing::popup_field(d, "tick"), "3", SDLK_RETURN, [] {});
  EXPECT_EQ(vol_tick(), 34);
  ASSERT_TRUE(typed_status_is(d, StatusCode::L01));
  EXPECT_EQ(d.app().status.message()->text, "Tick 3 already holds an event on this lane.");
  EXPECT_EQ(testing::global_lane().size(), 2u);
}

// The swing word's fields typed the same way: the word packs the typed steps and offsets once the
// typing ends (steps in bits 12-15, a 3-bit offset a step from bit 0), kept to 0..7 and 1..4.
TEST(AppTypedNumbers, ASwingEventsTypedStepsAndOffsetsAreOneStepEach) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  const HexData hex(d, false);
  // Two steps, offsets 1 and 2: $2000 + 1 + 2 * 8 = $2011.
  lib::edit_song("Events", [](Song& s) {
    s.automation = {};
    s.automation[3] = {LaneEvent{16, CMD_SWG, 0x11, 0x20}};
  });
  d.frames(2);
  typed_open_popup(d, 16, CMD_SWG);
  using Word = std::pair<uint8_t, uint8_t>;
  const auto word = [] {
    const std::vector<LaneEvent> lane = testing::global_lane();
    return lane.size() == 1 ? Word{lane[0].p1, lane[0].p2} : Word{};
  };
  Word before = word();
  std::size_t steps = history().size();
  const auto unchanged = [&] {
    EXPECT_EQ(word(), before) << "the swing stays while the field is typed";
    EXPECT_EQ(history().size(), steps);
  };
  struct Case {
    const char* field;
    const char* typed;
    SDL_Keycode end;
    Word after;
  };
  const Case cases[] = {
      {"+frames 2", "5", SDLK_RETURN, {0x29, 0x20}},  // $2000 + 1 + 5 * 8
      {"steps", "3", SDLK_RETURN, {0x29, 0x30}},      // $3000 + 1 + 5 * 8, step 3 at 0
      {"+frames 3", "6", SDLK_ESCAPE, {0x29, 0x30}},  // Escape keeps it
      {"+frames 1", "9", SDLK_RETURN, {0x2F, 0x30}},  // kept to 7: $3000 + 7 + 5 * 8
      {"steps", "9", SDLK_RETURN, {0x2F, 0x40}},      // kept to 4 steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    before = word();
    steps = history().size();
    type_slowly(d, testing::popup_field(d, c.field), c.typed, c.end, unchanged);
    EXPECT_EQ(word(), c.after);
    EXPECT_EQ(history().size(), steps + (c.after != before ? 1 : 0));
    if (c.after != before) {
      EXPECT_EQ(testing::last_step(), "Edit automation lane event");
    }
  }
}

// The voice menu's Octave and Arp Speed take a typed number once the typing ends: the voice's own
// octave and its Arp's frames a step change once, and the play-along the keys use hears nothing
// on the way.
TEST(AppTypedNumbers, TheVoiceMenusOctaveAndArpSpeedTakeATypedNumberOnce) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  timeline::HeaderState& h = headers(d.app());
  toggle_voice_arp(d.app(), 0);
  h.arp_speed[0] = 5;  // 6 frames a step
  ASSERT_FALSE(h.voice_oct[0]);
  open_voice_menu(d.app(), 0);
  d.frames(3);
  ASSERT_EQ(midi_state(d.app()).voice_menu, std::optional<uint8_t>(0));
  // The number part of a field, left of its "-" and "+".
  const auto field = [&](const std::string& name) {
    const auto& drawn = midi_state(d.app()).voice_panel.drawn;
    const auto it = drawn.find(name);
    if (it == drawn.end()) {
      ADD_FAILURE() << name << " is not drawn";
      return ImVec2();
    }
    return ImVec2(it->second.Min.x + 12, it->second.GetCenter().y);
  };
  const auto setup = [&] { return std::pair(h.voice_oct[0], h.arp_speed[0]); };
  auto before = setup();
  const auto unchanged = [&] { EXPECT_EQ(setup(), before) << "nothing changes while the number is typed"; };
  struct Case {
    const char* field;
    const char* typed;
    SDL_Keycode end;
    std::optional<uint8_t> octave;
    uint8_t arp_speed;  // frames a step less one
  };
  const Case cases[] = {
      {"octave", "5", SDLK_RETURN, 5, 5},   // the voice's own octave from now on
      {"octave", "2", SDLK_ESCAPE, 5, 5},   // Escape keeps it
      {"octave", "9", SDLK_RETURN, 7, 5},   // kept to 0..7
      {"speed", "12", SDLK_RETURN, 7, 11},  // 12 frames a step, not 1 on the way
      {"speed", "3", SDLK_ESCAPE, 7, 11},  {"speed", "40", SDLK_RETURN, 7, 15},  // kept to 16 frames a step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    before = setup();
    type_slowly(d, field(c.field), c.typed, c.end, unchanged);
    ASSERT_EQ(midi_state(d.app()).voice_menu, std::optional<uint8_t>(0)) << "the menu stays open";
    EXPECT_EQ(h.voice_oct[0], c.octave);
    EXPECT_EQ(h.arp_speed[0], c.arp_speed);
  }
  d.frames(2);
  std::lock_guard<std::mutex> g(live::shared().lock);
  EXPECT_EQ(live::shared().state.octave[0], 7) << "the keys play at the octave typed";
  EXPECT_EQ(live::shared().state.arp_speed[0], 15);
}

}  // namespace
}  // namespace app
