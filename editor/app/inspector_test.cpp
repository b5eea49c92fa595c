// The Inspector in the real App: the notes picked in the clip editor (set through the App's
// selection), lane events picked on the timeline and the instrument list's picks, their rows and
// titles, and the edits a row makes: "Set instrument" as one undo step, drags as quiet changes
// recorded once at the release, commands held within their ranges; the Detach/Attach button.
#include "app/app_testing.h"
#include "app/frame_parts.h"
#include "app/hosts/keys_bridge.h"
#include "app/instrument_testing.h"

#include "views/timeline/inspector.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <map>

namespace app {
namespace {

using testing::Driver;

// Voice 1's first clip (pattern 0 from step 0, 16 steps) with notes of instrument 1 and velocity
// 9 on steps 0 and 2, a gate off on step 4, a glide on step 6; instruments 1 to 3 named Bass,
// Lead and Pad, played as instrument 0 is; two TMP events on the global lane at ticks 4 and 8.
Song inspector_song() {
  Song s = lib::default_song();
  s.names = {"", "Bass", "Lead", "Pad"};
  for (std::size_t i = 1; i < 4; ++i) {
    s.instruments[i] = s.instruments[0];
    s.instr_lanes[i] = s.instr_lanes[0];
  }
  std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
  p.assign(16 * STEP_BYTES, 0);
  const auto put = [&](std::size_t step, std::array<uint8_t, 4> b) { std::copy(b.begin(), b.end(), &p[step * 4]); };
  put(0, {37, 0, 1, 0x90});
  put(2, {40, 0, 1, 0x90});
  put(4, {PatternStep::NOTE_OFF, 0, 1, 0});
  put(6, {44, PatternStep::GLIDE, 1, 0x05});
  s.automation[3] = {LaneEvent{4, CMD_TMP, 6, 0}, LaneEvent{8, CMD_TMP, 8, 0}};
  return s;
}

std::array<uint8_t, 4> step_bytes(std::size_t step) {
  return lib::with_song([&](const Song* s) {
    const std::vector<uint8_t>& p = s->pool[s->arrangement[0][0].seq];
    return std::array<uint8_t, 4>{p[step * 4], p[step * 4 + 1], p[step * 4 + 2], p[step * 4 + 3]};
  });
}

// A driver with the song above current (history "Open") and the Inspector open as the main
// window's floating panel.
struct Inspecting {
  Driver d;
  Inspecting() {
    lib::install_new(inspector_song(), "Open");
    d.app().windows.inspector_open = true;
    d.frame();
  }
  App& a() { return d.app(); }
  // The clip editor's picks: the open clip is voice 1's first, `notes` and `marks` picked in it.
  void pick_in_clip(std::vector<uint64_t> notes, std::vector<uint64_t> marks = {}) {
    a().tabs.focus_region = 1;
    a().selection.clip = 0;  // voice 1 (voice << 32 | clip index), clip 0
    a().selection.picks[0] = std::move(notes);
    a().selection.picks[2] = std::move(marks);
    d.frames(2);
  }
  // The instrument list's picks: `open` is the open instrument, bit n of `picks` instrument n.
  void pick_instruments(uint64_t open, uint64_t picks) {
    a().tabs.focus_region = 3;
    a().transport.open_instrument = open;
    a().instrument_picks = picks;
    d.frames(2);
  }
  ImVec2 centre(const deckwork::PaintRecord* r) { return ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2); }
  // The Inspector's own window when it is detached (its title), else empty: the main window.
  std::string window;
  void move(ImVec2 at) { window.empty() ? d.move(at) : d.window_move(window, at); }
  void press(bool down, ImVec2 at) { window.empty() ? d.button(down, at) : d.window_button(window, down, at); }
  void click(ImVec2 at) {
    move(at);
    d.frame();
    press(true, at);
    d.frame();
    press(false, at);
    d.frame();
  }
  // The middle of the value field right of `label`; with `header`, of the first `label` drawn
  // after that header (the sweeps' rows share their labels).
  ImVec2 field_of(const std::string& label, const std::string& header = {}) {
    const deckwork::PaintRecord* l = nullptr;
    if (header.empty()) {
      l = d.find(label);
    } else {
      const deckwork::PaintRecord* h = d.find(header);
      EXPECT_NE(h, nullptr) << header;
      for (const deckwork::PaintRecord& r : d.log().items)
        if (h && &r > h && r.kind == deckwork::PaintRecord::Kind::Text && r.text == label) {
          l = &r;
          break;
        }
    }
    EXPECT_NE(l, nullptr) << label;
    const deckwork::PaintRecord* field = nullptr;
    for (const deckwork::PaintRecord& r : d.log().items)
      if (l && r.kind == deckwork::PaintRecord::Kind::Text && r.a.x > l->b.x && r.a.x < l->b.x + 200 &&
          std::abs(r.a.y - l->a.y) < 4 && r.text != label)
        field = &r;  // the last: the Inspector is drawn over the main window
    EXPECT_NE(field, nullptr) << label;
    return field ? centre(field) : ImVec2(-100, -100);
  }
  // Presses the field right of `label`, drags it `dx` points across, lets go.
  void drag_field_of(const std::string& label, float dx) {
    const ImVec2 at = field_of(label);
    move(at);
    d.frame();
    press(true, at);
    d.frame();
    for (int k = 1; k <= 4; ++k) {
      move(ImVec2(at.x + dx * float(k) / 4, at.y));
      d.frame();
    }
    held_checks();
    press(false, ImVec2(at.x + dx, at.y));
    d.frames(2);
  }
  // A double click on the field right of `label` (after `header`), `text` typed into the box it
  // opens, Enter.
  void type_into(const std::string& label, const std::string& text, const std::string& header = {}) {
    d.frames(30);  // half a second after any earlier click: the first click is no double-click
    const ImVec2 at = field_of(label, header);
    click(at);
    click(at);
    d.frames(2);  // the box opens and its field takes the keyboard
    d.type(text, window);
    d.frame();
    if (window.empty()) {
      d.key(SDLK_RETURN);
    } else {
      for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = SDLK_RETURN;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        d.host().window(window)->queue().push(e);
        d.frame();
      }
    }
    d.frames(2);
  }
  // Detached, in a window tall enough for every instrument row, instruments 1 and 2 picked.
  void inspect_two_instruments_detached() {
    d.host().own_windows = true;
    a().windows.detached.inspector_detached = true;
    a().windows.detached.inspector.size = ImVec2(320, 1000);
    window = "Morvane - Inspector";
    pick_instruments(1, (1u << 1) | (1u << 2));
    ASSERT_NE(d.host().window(window), nullptr);
  }
  std::function<void()> held_checks = [] {};
};

TEST(Inspector, PickedNotesShowTheirVelocityAndInstrumentAndSetInstrumentIsOneUndoStep) {
  Inspecting s;
  Driver& d = s.d;
  s.pick_in_clip({0, 2, 4});  // the gate off on step 4 is no note
  EXPECT_EQ(d.find_all("2 notes").size(), 2u) << "the title and the header";
  ASSERT_NE(d.find("velocity"), nullptr);
  EXPECT_NE(d.find("9"), nullptr) << "both notes have velocity 9";
  const deckwork::PaintRecord* box = d.find("01: Bass");
  ASSERT_NE(box, nullptr) << "the instrument box shows the shared instrument";
  const std::size_t steps_before = lib::history_labels().first.size();
  const std::array<uint8_t, 4> off = step_bytes(4);
  d.click_at(s.centre(box));
  ASSERT_NE(d.find("03: Pad"), nullptr) << "the box lists the song's instruments";
  EXPECT_NE(d.find("00"), nullptr) << "an unnamed instrument by its number alone";
  d.click_at(s.centre(d.find("03: Pad")));
  d.frames(2);
  EXPECT_EQ(step_bytes(0), (std::array<uint8_t, 4>{37, 0, 3, 0x90}));
  EXPECT_EQ(step_bytes(2), (std::array<uint8_t, 4>{40, 0, 3, 0x90}));
  EXPECT_EQ(step_bytes(4), off) << "the gate off keeps its bytes";
  const auto [labels, cursor] = lib::history_labels();
  EXPECT_EQ(labels.size(), steps_before + 1);
  EXPECT_EQ(labels.back(), "Set instrument");
  EXPECT_EQ(cursor, labels.size() - 1);
  EXPECT_NE(d.find("03: Pad"), nullptr) << "the box shows the new instrument";
  EXPECT_TRUE(d.app().windows.inspector_open);
  d.key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(step_bytes(0)[2], 1);
  EXPECT_EQ(step_bytes(2)[2], 1);
}

TEST(Inspector, AGlideAmongThePicksMakesVelocityMixedAndADragLeavesOneStepAtTheRelease) {
  Inspecting s;
  Driver& d = s.d;
  s.pick_in_clip({0, 6});
  EXPECT_EQ(d.find_all("2 notes").size(), 2u);
  EXPECT_NE(d.find("mixed"), nullptr) << "the glide counts as velocity 0";
  const std::size_t steps_before = lib::history_labels().first.size();
  // Dragged right: the velocity goes up from the first note's 9 while the button is held.
  s.held_checks = [&] {
    EXPECT_GT(step_bytes(0)[3] >> 4, 9) << "the song changes while the drag runs";
    EXPECT_EQ(lib::history_labels().first.size(), steps_before) << "no step while the button is held";
  };
  s.drag_field_of("velocity", 200);
  EXPECT_EQ(step_bytes(0)[3], 0xF0) << "held at 15";
  EXPECT_EQ(step_bytes(6), (std::array<uint8_t, 4>{44, PatternStep::GLIDE, 1, 0x05})) << "a glide keeps its rate";
  const auto labels = lib::history_labels().first;
  EXPECT_EQ(labels.size(), steps_before + 1);
  EXPECT_EQ(labels.back(), "Edit velocity");
}

TEST(Inspector, PickedLaneEventsShowTheirCommandRowsAndAValueGoesToAllHeldWithinItsRange) {
  Inspecting s;
  Driver& d = s.d;
  d.app().tabs.focus_region = 0;
  d.app().timeline->picked_lane_events = {{3, 4}, {3, 8}, {3, 12}};  // no event at tick 12
  d.frames(2);
  EXPECT_NE(d.find("2 automation lane events"), nullptr);
  EXPECT_NE(d.find("TMP x2"), nullptr);
  EXPECT_NE(d.find("frames/tick"), nullptr);
  EXPECT_NE(d.find("mixed"), nullptr) << "6 and 8";
  const std::size_t steps_before = lib::history_labels().first.size();
  s.drag_field_of("frames/tick", 400);
  const auto events = lib::with_song([](const Song* s) { return s->automation[3]; });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].p1, 15) << "TMP takes 1 to 15";
  EXPECT_EQ(events[1].p1, 15);
  EXPECT_EQ(lib::history_labels().first.size(), steps_before + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "Edit commands");
  // A mark of the clip editor's global-lane row picks the same events there.
  s.pick_in_clip({}, {4 * 4 + 2, 8 * 4 + 2, 8 * 4 + 3});
  EXPECT_NE(d.find("2 commands"), nullptr);
}

TEST(Inspector, TitlesSayWhatIsInspectedAndNothingPickedShowsTheHint) {
  Inspecting s;
  Driver& d = s.d;
  struct Case {
    uint8_t focus;
    std::vector<uint64_t> notes, marks;
    const char* title;
  } cases[] = {
      {4, {}, {}, "Nothing picked here"},                 // the clip list
      {0, {}, {}, "Nothing picked here"},                 // no lane event picked
      {1, {}, {}, "Nothing picked in the clip editor"},
      {1, {2}, {4 * 4 + 2}, "1 note, 1 command"},
      {2, {0, 2}, {4 * 4 + 2, 8 * 4 + 2}, "2 notes, 2 commands"},
  };
  for (const Case& c : cases) {
    d.app().selection.clip = 0;
    d.app().selection.picks[0] = c.notes;
    d.app().selection.picks[2] = c.marks;
    d.app().tabs.focus_region = c.focus;
    d.frames(2);
    EXPECT_NE(d.find(c.title), nullptr) << c.title;
    const bool hint = std::any_of(d.log().items.begin(), d.log().items.end(), [](const deckwork::PaintRecord& r) {
                        return r.text.starts_with("Pick instruments in the list");
                      });
    EXPECT_EQ(hint, c.notes.empty() && c.marks.empty()) << c.title;
  }
  // The instrument list: the open instrument 2 among the picks 1 and 2, and 5 past the song's four.
  s.pick_instruments(2, (1u << 1) | (1u << 2) | (1u << 5));
  EXPECT_NE(d.find("2 instruments: 01 Bass, 02 Lead"), nullptr);
  EXPECT_NE(d.find("Envelope"), nullptr);
  s.pick_instruments(2, 1u << 1);  // the open one not picked: it alone
  EXPECT_NE(d.find("Instrument 02 Lead"), nullptr);
}

TEST(Inspector, DraggingTheAttackOfPickedInstrumentsLeavesOneADSRStep) {
  Inspecting s;
  s.pick_instruments(1, (1u << 1) | (1u << 2));
  const std::size_t steps_before = lib::history_labels().first.size();
  s.drag_field_of("attack", 200);
  lib::with_song([](const Song* s) {
    EXPECT_EQ(s->instruments[1][4] >> 4, 15);
    EXPECT_EQ(s->instruments[2][4] >> 4, 15);
    EXPECT_EQ(s->instruments[3][4], s->instruments[0][4]) << "an instrument not picked keeps its envelope";
  });
  EXPECT_EQ(lib::history_labels().first.size(), steps_before + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "ADSR");
}

TEST(Inspector, DetachMovesItIntoAWindowOfItsOwnAndAttachBack) {
  Inspecting s;
  Driver& d = s.d;
  d.host().own_windows = true;
  ASSERT_TRUE(d.click("Detach"));
  d.frames(2);
  EXPECT_TRUE(d.app().windows.detached.inspector_detached);
  ASSERT_NE(d.host().window("Morvane - Inspector"), nullptr);
  const deckwork::PaintRecord* attach = d.find("Attach");
  ASSERT_NE(attach, nullptr);
  d.window_click("Morvane - Inspector", s.centre(attach));
  d.frames(2);
  EXPECT_FALSE(d.app().windows.detached.inspector_detached);
  EXPECT_EQ(d.host().window("Morvane - Inspector"), nullptr);
  EXPECT_NE(d.find("Detach"), nullptr);
  EXPECT_TRUE(d.app().windows.inspector_open);
}

TEST(Inspector, PickedCommandsGiveAHeaderPerKindInCodeOrderAndARowPerPart) {
  Inspecting s;
  Driver& d = s.d;
  lib::edit_song("Place commands", [](Song& song) {
    song.automation[3] = {LaneEvent{1, CMD_VIB, 0x85, 100}, LaneEvent{2, CMD_SWG, 0x2B, 0x20},
                          LaneEvent{3, CMD_VIB, 0x88, 20},  LaneEvent{4, CMD_BND, 0xFE, 9},
                          LaneEvent{5, CMD_VIB, 0x05, 200}, LaneEvent{6, CMD_SWG, 0, 0x30},
                          LaneEvent{7, CMD_ARP, 0, 0}};
  });
  d.app().tabs.focus_region = 0;
  d.app().timeline->picked_lane_events = {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}};
  d.frames(2);
  EXPECT_NE(d.find("7 automation lane events"), nullptr);
  const std::vector<std::string> want = {
      "SWG x2", "steps", "+frames 1", "+frames 2", "+frames 3",  // cycles 2 and 3: no fourth offset
      "VIB x3", "leg",   "depth",     "follows",                 // VIB 14 after SWG 5
      "BND",    "semitones", "-2",    "fine",      "9",
      "ARP",    "picked from its list, in the clip editor's gutter"};
  std::vector<std::string> drawn;
  const float left = d.find("7 automation lane events")->a.x - 1;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.a.x >= left) drawn.push_back(r.text);
  std::size_t at = 0;
  for (const std::string& t : drawn)
    if (at < want.size() && t == want[at]) ++at;
  EXPECT_EQ(at, want.size()) << "the rows in order, up to " << (at < want.size() ? want[at] : "");
  EXPECT_TRUE(d.find("+frames 4") == nullptr);
  // One VIB with a fixed depth: the depth runs to 255, so a drag right gives the fixed one 255 and
  // holds the following ones at 127.
  s.drag_field_of("depth", 2000);
  lib::with_song([](const Song* song) {
    EXPECT_EQ(song->automation[3][0].p2, 127);
    EXPECT_EQ(song->automation[3][2].p2, 127);
    EXPECT_EQ(song->automation[3][4].p2, 255);
  });
  EXPECT_EQ(lib::history_labels().first.back(), "Edit commands");
}

TEST(Inspector, AMixedToggleTurnsAllOnAndThenAllOffEachItsOwnStep) {
  Inspecting s;
  Driver& d = s.d;
  lib::edit_song("Routing", [](Song& song) {
    song.instruments[1][15] |= 0x80;
    song.instruments[2][15] &= 0x7F;
  });
  s.pick_instruments(1, (1u << 1) | (1u << 2));
  const auto routes = [](std::size_t i) {
    return lib::with_song([i](const Song* song) { return (song->instruments[i][15] & 0x80) != 0; });
  };
  for (const bool on : {true, false}) {
    ASSERT_TRUE(d.click("Routes filter"));
    d.frames(2);
    EXPECT_EQ(routes(1), on);
    EXPECT_EQ(routes(2), on);
    EXPECT_EQ(lib::history_labels().first.back(), "Routes filter");
  }
}

TEST(Inspector, ADoubleClickOnAValueTypesOneForAllPicks) {
  Inspecting s;
  s.pick_in_clip({0, 2});
  s.type_into("velocity", "5");
  EXPECT_EQ(step_bytes(0)[3], 0x50);
  EXPECT_EQ(step_bytes(2)[3], 0x50);
  EXPECT_EQ(lib::history_labels().first.back(), "Edit velocity");
}

TEST(Inspector, InstrumentRowsLeaveOutWhatAnInstrumentHasNoValueFor) {
  Inspecting s;
  Driver& d = s.d;
  lib::edit_song("Set up", [](Song& song) {
    song.instruments[1][15] |= 0x02;               // re-attack off: no hard restart to show
    song.instruments[2][15] &= uint8_t(~0x42);     // re-attack on, hard restart on
    song.instr_vibrato[1] = {0x05, 200, 0};        // a fixed depth
    song.instr_vibrato[2] = {0x85, 100, 0};        // a depth that follows the note
    song.instr_gt[1] = 2;
    song.instr_gt[2] = 2;
  });
  s.inspect_two_instruments_detached();
  const auto record = [](std::size_t i, std::size_t byte) {
    return lib::with_song([=](const Song* song) { return song->instruments[i][byte]; });
  };
  // "Hard restart" shows instrument 2 alone (on) and a click turns it off there only.
  const deckwork::PaintRecord* hr = d.find("Hard restart");
  ASSERT_NE(hr, nullptr);
  const uint8_t first_before = record(1, 15);
  s.click(s.centre(hr));
  d.frames(2);
  EXPECT_EQ(record(2, 15) & 0x40, 0x40) << "turned off";
  EXPECT_EQ(record(1, 15), first_before) << "the instrument with re-attack off keeps its bit";
  EXPECT_EQ(lib::history_labels().first.back(), "Hard restart");
  // The depth runs to 255 over a fixed and a following depth: 150 gives 150 and 127.
  s.type_into("depth", "150");
  lib::with_song([](const Song* song) {
    EXPECT_EQ(song->instr_vibrato[1][1], 150);
    EXPECT_EQ(song->instr_vibrato[2][1], 127);
  });
  EXPECT_EQ(lib::history_labels().first.back(), "Vibrato");
  // The gate lead waits for the release: the song keeps 2 while the drag runs, one step after.
  const std::size_t steps = lib::history_labels().first.size();
  s.held_checks = [&] {
    EXPECT_EQ(lib::with_song([](const Song* song) { return song->instr_gt[1]; }), 2);
    EXPECT_EQ(lib::history_labels().first.size(), steps);
  };
  s.drag_field_of("gate lead", 12);
  lib::with_song([](const Song* song) {
    EXPECT_GT(song->instr_gt[1], 2);
    EXPECT_EQ(song->instr_gt[1], song->instr_gt[2]);
  });
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "Gate lead");
}

// A typed envelope nibble, glide or Re-attack switch reaches every picked instrument and no other,
// the envelope byte's other nibble kept, each its own labelled step.
TEST(Inspector, EnvelopeNibblesGlideAndReattackGoToEveryPickedInstrumentAsTheirSteps) {
  Inspecting s;
  Driver& d = s.d;
  lib::edit_song("Set up", [](Song& song) {
    for (std::size_t i = 1; i <= 3; ++i) song.instruments[i][4] = 0xA5, song.instruments[i][5] = 0xB6;
    for (std::size_t i = 1; i <= 3; ++i) song.instruments[i][15] &= uint8_t(~0x42), song.instr_glide[i] = 0;
  });
  s.inspect_two_instruments_detached();
  const auto bytes = [](std::size_t i) {
    return lib::with_song([=](const Song* song) {
      return std::array<uint8_t, 4>{song->instruments[i][4], song->instruments[i][5], song->instr_glide[i],
                                    uint8_t(song->instruments[i][15] & 0x42)};
    });
  };
  const std::array<uint8_t, 4> untouched = bytes(3);
  struct Case {
    const char* row;
    const char* typed;  // "" clicks the row
    std::array<uint8_t, 4> want;
    const char* label;
  };
  const Case cases[] = {
      {"decay", "3", {0xA3, 0xB6, 0, 0}, "ADSR"},
      {"sustain", "9", {0xA3, 0x96, 0, 0}, "ADSR"},
      {"release", "2", {0xA3, 0x92, 0, 0}, "ADSR"},
      {"glide", "7", {0xA3, 0x92, 7, 0}, "Glide"},
      {"Re-attack", "", {0xA3, 0x92, 7, 0x02}, "Re-attack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::size_t steps = lib::history_labels().first.size();
    if (*c.typed) {
      s.type_into(c.row, c.typed);
    } else {
      const deckwork::PaintRecord* r = d.find(c.row);
      ASSERT_NE(r, nullptr);
      s.click(s.centre(r));
      d.frames(2);
    }
    EXPECT_EQ(bytes(1), c.want);
    EXPECT_EQ(bytes(2), c.want);
    EXPECT_EQ(bytes(3), untouched) << "an instrument not picked keeps its values";
    EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
    EXPECT_EQ(lib::history_labels().first.back(), c.label);
  }
}

// The vibrato's rate and delay, the generator's four knobs and the sweeps' values typed in the
// Inspector: each held to its row's range and set on every picked instrument (the vibrato's
// follow switch kept), the generator and the sweeps made into the instrument's curve anew, each
// its own step under the row's label. The sweeps' fields are hex: two hex digits are one byte.
TEST(Inspector, VibratoGeneratorAndSweepValuesGoToEveryPickedInstrumentHeldToTheirRanges) {
  Inspecting s;
  Driver& d = s.d;
  struct Case {
    const char* header;
    const char* row;
    const char* typed;
    // What the row sets, read from one instrument.
    std::function<int(const Song&, std::size_t)> read;
    std::array<int, 2> want;  // instruments 1 and 2
    const char* label;
    uint8_t slot;  // the curve slot the change makes anew, 0 none
  };
  const auto vib = [](std::size_t b) { return [b](const Song& g, std::size_t i) { return int(g.instr_vibrato[i][b]); }; };
  const auto knob = [](std::size_t k) { return [k](const Song& g, std::size_t i) { return int(g.instr_vibgen[i][k]); }; };
  const auto pulse = [](std::size_t k) { return [k](const Song& g, std::size_t i) { return int(g.instr_pw12[i][k]); }; };
  const auto filter = [](std::size_t k) {
    return [k](const Song& g, std::size_t i) { return int(k == 3 ? g.instruments[i][13] : g.instr_sweepgen[i][k + 1]); };
  };
  struct Setup {
    const char* what;
    std::function<void(Song&)> set_up;
    std::vector<Case> cases;
  };
  const Setup setups[] = {
      {"the vibrato, one following the note and one not",
       [](Song& g) {
         g.instr_vibrato[1] = {0x85, 100, 10};
         g.instr_vibrato[2] = {0x05, 100, 10};
       },
       {{"Vibrato", "rate", "1", vib(0), {0x82, 0x02}, "Vibrato", 0},
        {"Vibrato", "rate", "200", vib(0), {0xFF, 0x7F}, "Vibrato", 0},
        {"Vibrato", "delay", "200", vib(2), {127, 127}, "Vibrato", 0},
        {"Vibrato", "delay", "30", vib(2), {30, 30}, "Vibrato", 0}}},
      {"the vibrato generator",
       [](Song& g) {
         for (std::size_t i : {1, 2}) ASSERT_TRUE(g.set_vibrato_source(i, 0));
       },
       {{"Vibrato", "generator rate", "1", knob(0), {2, 2}, "Vibrato", 4},
        {"Vibrato", "generator depth", "300", knob(1), {255, 255}, "Vibrato", 4},
        {"Vibrato", "generator delay", "200", knob(2), {127, 127}, "Vibrato", 4},
        {"Vibrato", "generator ramp", "40", knob(3), {40, 40}, "Vibrato", 4}}},
      {"the pulse and filter sweeps",
       [](Song& g) {
         for (std::size_t i : {1, 2}) {
           ASSERT_TRUE(g.set_instr_sweep(i, 2, {0x100, 0x800, 0x20, 0x200}, 0));
           ASSERT_TRUE(g.set_instr_sweep(i, 3, {0x10, 0xC0, 4, 0x40}, 0));
         }
       },
       {{"Pulse sweep", "start", "123", pulse(3), {0x123, 0x123}, "Pulse sweep", 2},
        {"Pulse sweep", "rate", "7", pulse(2), {7, 7}, "Pulse sweep", 2},
        {"Filter sweep", "min", "7F", filter(0), {0x7F, 0x7F}, "Filter sweep", 3},
        {"Filter sweep", "start", "12C", filter(3), {255, 255}, "Filter sweep", 3}}},
  };
  s.inspect_two_instruments_detached();
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.what);
    lib::edit_song("Set up", setup.set_up);
    d.frames(2);
    const Song first = testing::song_now();
    for (const Case& c : setup.cases) {
      SCOPED_TRACE(std::string(c.row) + " " + c.typed);
      const Song before = testing::song_now();
      const std::size_t steps = lib::history_labels().first.size();
      s.type_into(c.row, c.typed, c.header);
      const Song after = testing::song_now();
      EXPECT_EQ(c.read(after, 1), c.want[0]);
      EXPECT_EQ(c.read(after, 2), c.want[1]);
      EXPECT_EQ(after.instruments[3], first.instruments[3]) << "an instrument not picked keeps its values";
      EXPECT_EQ(after.instr_vibrato[3], first.instr_vibrato[3]);
      if (c.slot) {
        const auto curve = [&](const Song& g) { return g.lanes[g.instr_lanes[1][c.slot]].rows; };
        ASSERT_FALSE(curve(after).empty()) << "the instrument plays a curve in the slot";
        EXPECT_NE(curve(after), curve(before)) << "the curve is made anew";
      }
      EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
      EXPECT_EQ(lib::history_labels().first.back(), c.label);
    }
  }
}

// Voice 1 holds C-3 of instrument 1 through its first clip, no automation; instrument 1 has a
// vibrato (a leg of 10, depth 80, no delay) and a pulse sweep from $100 to $800 by $10.
void held_note_of_instrument_1() {
  lib::edit_song("Set up", [](Song& g) {
    std::vector<uint8_t>& p = g.pool[g.arrangement[0][0].seq];
    std::fill(p.begin(), p.end(), 0);
    p[0] = 37, p[2] = 1;
    g.automation = {};
    g.instr_vibrato[1] = {0x0A, 80, 0};
    ASSERT_TRUE(g.set_instr_sweep(1, 2, {0x100, 0x800, 0x10, 0x200}, 0));
  });
}

// The chip's registers of voice 1 for `count` frames from the first frame its note writes (the
// frame after its gate rises), the song played from its start and stopped again.
struct Voice1Frames {
  std::vector<int> freq, pw;
};
Voice1Frames play_voice1(Driver& d, std::size_t count) {
  d.frames_until_image_taken();
  const testing::FrameTap tap;
  d.key(SDLK_SPACE);
  std::optional<std::size_t> gate;
  const auto held = [&]() -> std::size_t {
    const auto f = tap.frames();
    // A rise of the gate: a note still sounding when the tap began is not the song's.
    for (std::size_t i = 1; !gate && i < f.size(); ++i)
      if ((f[i][4] & 1) && !(f[i - 1][4] & 1)) gate = i;
    return gate ? f.size() - *gate : 0;
  };
  const bool played = d.frames_until([&] { return held() > count; }, 20000);
  lib::stop();
  d.frames_until([] { return lib::transport_state() != lib::PlayState::playing; });
  Voice1Frames out;
  EXPECT_TRUE(played) << "voice 1's note sounds";
  if (!played) return out;
  const auto all = tap.frames();
  for (std::size_t i = *gate + 1; i <= *gate + count; ++i) {
    out.freq.push_back(all[i][0] | all[i][1] << 8);
    out.pw.push_back(all[i][2] | (all[i][3] & 0x0F) << 8);
  }
  return out;
}

// The vibrato's onset and swing counted in the frames the player's programs step on: those on
// which the pulse sweep moves the width (the frame each tick plays its row on steps neither).
// The onset: the stepping frames before the vibrato moves the frequency; the swing: those
// from one lowest point of its swing to the next.
std::pair<int, int> vibrato_onset_and_period(const Voice1Frames& f) {
  const auto steps_between = [&](std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t k = from + 1; k <= to && k < f.pw.size(); ++k) n += f.pw[k] != f.pw[k - 1];
    return n;
  };
  // The note's own frequency from its fourth frame on (the first may still settle).
  std::size_t moved = 3;
  while (moved < f.freq.size() && f.freq[moved] == f.freq[3]) ++moved;
  const int low = *std::min_element(f.freq.begin(), f.freq.end());
  std::vector<std::size_t> lows;  // the first frame of each run at the lowest value
  for (std::size_t i = 0; i < f.freq.size(); ++i)
    if (f.freq[i] == low && (i == 0 || f.freq[i - 1] != low)) lows.push_back(i);
  return {moved < f.freq.size() ? steps_between(0, moved) : -1,
          lows.size() >= 2 ? steps_between(lows[0], lows[1]) : -1};
}

// The step the pulse width takes most often from one frame to the next.
int most_common_pulse_step(const Voice1Frames& f) {
  std::map<int, int> count;
  for (std::size_t k = 1; k < f.pw.size(); ++k)
    if (f.pw[k] != f.pw[k - 1]) ++count[std::abs(f.pw[k] - f.pw[k - 1])];
  int best = 0, most = 0;
  for (const auto& [step, n] : count)
    if (n > most) best = step, most = n;
  return best;
}

// A held note of instrument 1, played after the pulse sweep's rate was typed in the Inspector:
// the width moves by the typed rate a frame.
TEST(Inspector, ThePulseSweepsRateTypedIsHeardOnTheChip) {
  Inspecting s;
  Driver& d = s.d;
  held_note_of_instrument_1();
  s.inspect_two_instruments_detached();
  s.type_into("rate", "20", "Pulse sweep");
  const Voice1Frames f = play_voice1(d, 100);
  ASSERT_EQ(f.pw.size(), 100u);
  EXPECT_EQ(most_common_pulse_step(f), 0x20) << "the pulse width moves by the typed rate";
}

// The same note after the pulse sweep's Start and rate were typed: in the default song's rules
// family, whose sweep curve is steps only, the note's first width is the typed Start and the
// sweep climbs from it by the typed rate.
TEST(Inspector, ThePulseSweepsStartTypedIsTheNotesFirstWidthOnTheChip) {
  Inspecting s;
  Driver& d = s.d;
  held_note_of_instrument_1();
  s.inspect_two_instruments_detached();
  s.type_into("start", "400", "Pulse sweep");
  s.type_into("rate", "20", "Pulse sweep");
  ASSERT_EQ(lib::with_song([](const Song* g) { return g->instr_pw12[1]; }),
            (std::array<uint16_t, 4>{0x100, 0x800, 0x20, 0x400}));
  const Voice1Frames f = play_voice1(d, 8);
  ASSERT_EQ(f.pw.size(), 8u);
  EXPECT_EQ(f.pw[0], 0x400) << "the note's first frame";
  EXPECT_EQ(f.pw[1], 0x420);
  EXPECT_EQ(f.pw[2], 0x440);
}

// The same note after the vibrato's delay and then its rate were typed: a delay 20 frames longer
// starts the swing 20 frames later, and a leg 6 frames longer makes the swing 12 frames longer.
// The start song's image is taken before the edits, so that every edit reaches the standing
// player as a swap (the start song's tempo must not stay in the edited player's code).
TEST(Inspector, TheVibratoRateAndDelayTypedAreHeardOnTheChip) {
  Inspecting s;
  Driver& d = s.d;
  d.frames_until_image_taken();
  held_note_of_instrument_1();
  s.inspect_two_instruments_detached();
  s.type_into("rate", "6", "Vibrato");
  s.type_into("delay", "10", "Vibrato");
  ASSERT_EQ(lib::with_song([](const Song* g) { return g->instr_vibrato[1]; }), (std::array<uint8_t, 3>{6, 80, 10}));
  const Voice1Frames first = play_voice1(d, 100);
  s.type_into("delay", "30", "Vibrato");
  const Voice1Frames later = play_voice1(d, 100);
  s.type_into("rate", "12", "Vibrato");
  const Voice1Frames slower = play_voice1(d, 100);
  ASSERT_EQ(first.freq.size(), 100u);
  ASSERT_EQ(later.freq.size(), 100u);
  ASSERT_EQ(slower.freq.size(), 100u);
  const auto [onset1, period1] = vibrato_onset_and_period(first);
  const auto [onset2, period2] = vibrato_onset_and_period(later);
  const auto [onset3, period3] = vibrato_onset_and_period(slower);
  ASSERT_GT(onset1, 0) << "the vibrato moves the frequency";
  ASSERT_GT(onset2, 0);
  EXPECT_NEAR(onset2 - onset1, 20, 1) << "the delay's frames: " << onset1 << " then " << onset2;
  ASSERT_GT(period2, 0);
  ASSERT_GT(period3, 0);
  EXPECT_NEAR(period3 - period2, 12, 1) << "two legs a swing: " << period2 << " then " << period3;
}

// ---- The operand parts: one value written into a part of p1 and p2

TEST(InspectorCommands, AValueIsPackedIntoItsPartOfTheOperands) {
  using P = lib::PartKind;
  struct Case {
    P part;
    uint64_t index;
    int32_t v;
    uint8_t p1, p2;
    std::pair<uint8_t, uint8_t> want;
    const char* what;
  } cases[] = {
      {P::VibLeg, 0, 200, 0x85, 100, {0xFF, 100}, "leg held at 127, follow kept"},
      {P::VibDepth, 0, 200, 0x85, 100, {0x85, 127}, "depth to 127 while following"},
      {P::VibDepth, 0, 200, 0x05, 100, {0x05, 200}, "a fixed depth to 255"},
      {P::VibFollows, 0, 0, 0x85, 200, {0x05, 200}, "follow off keeps p2"},
      {P::VibFollows, 0, 1, 0x05, 200, {0x85, 127}, "follow on caps p2"},
      {P::SwgSteps, 0, 4, 0x2B, 0x20, {0x2B, 0x40}, "two steps to four keep the offsets"},
      {P::SwgOffset, 2, 6, 0x2B, 0x20, {0x2B, 0x20}, "an offset past the step count is dropped"},
      {P::SwgOffset, 1, 6, 0x2B, 0x20, {0x33, 0x20}, "offset 2 of two steps"},
      {P::SwgSteps, 0, 1, 0x28, 0x20, {0x00, 0x00}, "one step with offset 0: no swing"},
      {P::BndSemitones, 0, -200, 0, 7, {0x80, 7}, "-200 held at -128"},
      {P::BndSemitones, 0, -2, 0, 7, {0xFE, 7}, "-2"},
      {P::Plain, 1, 300, 3, 4, {3, 255}, "p2 held within a byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(lib::set_operand_part(c.part, c.index, c.v, c.p1, c.p2), c.want) << c.what;
}

}  // namespace
}  // namespace app
