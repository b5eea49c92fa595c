// The instrument page's program choices on the real App: the instrument above and below keys,
// the arpeggio and waveform program pickers opened from the page, a pick re-pointing the
// instrument as one labelled undo step, and a hovered entry heard on the chip without a step.
#include "app/instrument_testing.h"

#include "sidcore/store/lib_instr_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::last_step;

void picker_test_instruments(std::size_t n) {
  lib::edit_song("Test instruments", [&](Song& s) {
    while (s.names.size() < n) s.add_instrument();
  });
}

TEST(InstrumentKeys, UpAndDownMoveTheOpenInstrumentWithinTheListAndEmptyThePicks) {
  Driver d;
  picker_test_instruments(3);
  testing::open_page(d, 1);
  d.app().tabs.focus_region = kInstrumentFocus;
  d.app().instrument_page->picked = 0b111;
  const std::size_t steps = history().size();
  struct Case {
    SDL_Keycode key;
    uint64_t open;
  };
  // Down to the last and no further, then Up to the first and no further.
  for (const Case c : {Case{SDLK_DOWN, 2}, Case{SDLK_DOWN, 2}, Case{SDLK_UP, 1}, Case{SDLK_UP, 0}, Case{SDLK_UP, 0}}) {
    d.key(c.key);
    EXPECT_EQ(d.app().transport.open_instrument, c.open);
    EXPECT_EQ(d.app().transport.entry_instrument, c.open) << "the toolbar's Instr follows";
    EXPECT_EQ(d.app().instrument_page->picked, 0u) << "the picks empty";
  }
  EXPECT_EQ(history().size(), steps) << "a view change, no undo step";
  // With the timeline clicked last the keys are the timeline's.
  d.app().tabs.focus_region = 0;
  d.key(SDLK_DOWN);
  EXPECT_EQ(d.app().transport.open_instrument, 0u);
}

// Where the pickers drew a part in the last frame ("arp picker", "wave cell 1", ...).
std::optional<ImRect> picker_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->pickers.rects)
    if (n == name) return r;
  return std::nullopt;
}

// The LANES panel's tab of a slot clicked: its strip carries the slot's picker.
void open_picker_tab(Driver& d, const char* name) {
  std::optional<ImRect> tab;
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == std::string("tab ") + name) tab = r;
  ASSERT_TRUE(tab) << name;
  d.click_at(*tab);
  d.frames(2);
}

uint16_t playing_slot_lane(uint8_t instr, uint8_t slot) {
  return lib::with_song([&](const Song* s) { return s->instr_lanes[instr][slot]; });
}
uint16_t saved_slot_lane(uint8_t instr, uint8_t slot) {
  return lib::with_song_before_audition([&](const Song* s) { return s->instr_lanes[instr][slot]; });
}

// The register files of voice 1's sounding frames (gate on, a frequency set) while the note key Z is held (the play-along
// plays the open instrument), until `enough` of them or 20 s.
std::vector<std::array<uint8_t, 25>> picker_held_frames(Driver& d, std::size_t enough) {
  const testing::FrameTap tap;
  std::size_t from = 0;  // frames before the key are another note's (a chip lives across Apps)
  auto gated = [&] {
    std::vector<std::array<uint8_t, 25>> out;
    const auto frames = tap.frames();
    std::size_t i = from;
    // An earlier note still gated when the key was struck is not the key's: its frames run until
    // the gate falls (the key's hard restart), and the key's note starts after that.
    if (i > 0 && i <= frames.size() && (frames[i - 1][4] & 1))
      while (i < frames.size() && (frames[i][4] & 1)) ++i;
    // The key, struck while the song stands, cuts its frame short: that frame's registers are
    // the note's start (its gate) over the pitch of the voice's note before, which the player
    // sets anew at the start of the next frame. The note's own frames follow it.
    while (i < frames.size() && !(frames[i][4] & 1)) ++i;
    for (++i; i < frames.size(); ++i)
      if ((frames[i][4] & 1) && (frames[i][0] | frames[i][1]) != 0) out.push_back(frames[i]);
    return out;
  };
  d.frames_for(200);
  d.frames_until_image_taken();  // the engine takes the auditioned song from its next buffer on
  // An earlier note's release has let its gate go before the key is struck.
  d.frames_until([&] {
    const auto frames = tap.frames();
    return !frames.empty() && !(frames.back()[4] & 1);
  }, 3000);
  from = tap.frames().size();
  d.push_key_event(true, SDLK_z);
  d.frames_until([&] { return gated().size() >= enough; }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  return gated();
}

// Instrument 0 plays the arpeggio 0 4 7 (a step a frame, looping from its start); 1 and 2 none.
uint16_t picker_arp_song() {
  picker_test_instruments(3);
  lib::new_arpeggio(0);
  lib::edit_song("Test arpeggio", [](Song& s) {
    Lane& l = s.lanes[s.instr_lanes[0][5]];
    l.data = {0, 4, 7};
    l.start = 0, l.repeat = 0, l.end = 2, l.speed = 0x00;
  });
  return playing_slot_lane(0, 5);
}

TEST(ArpeggioPicker, AHoveredCellIsHeardWithoutAStepAndAClickPicksItAsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  const uint16_t lane = picker_arp_song();
  ASSERT_NE(lane, 0);
  testing::open_page(d, 1);
  open_picker_tab(d, "Arp");
  const uint16_t none = playing_slot_lane(1, 5);
  ASSERT_TRUE(d.find("none")) << "instrument 1 plays no arpeggio: the Arp tab's pick row";
  const std::optional<ImRect> button = picker_part(d, "arp picker");
  ASSERT_TRUE(button);
  d.click_at(*button);
  d.frames(2);
  const std::optional<ImRect> cell = picker_part(d, "arp cell 0");
  ASSERT_TRUE(cell) << "the list opens with the song's one arpeggio";
  EXPECT_TRUE(d.find("x1")) << "one instrument plays it";

  // Pointing at it: instrument 1 plays it, heard on the chip, with no undo step.
  const std::size_t steps = history().size();
  d.move(cell->GetCenter());
  d.frames(2);
  EXPECT_TRUE(lib::audition_active());
  EXPECT_EQ(playing_slot_lane(1, 5), lane);
  EXPECT_EQ(saved_slot_lane(1, 5), none) << "the song as saved is untouched";
  const auto frames = picker_held_frames(d, 12);
  std::set<uint16_t> freqs;
  for (const auto& f : frames) freqs.insert(uint16_t(f[0] | f[1] << 8));
  ASSERT_GE(freqs.size(), 3u) << "the held note steps through the arpeggio";
  // 0, +4 and +7 semitones: the highest is a fifth (2^(7/12)) above the lowest.
  EXPECT_NEAR(double(*freqs.rbegin()) / double(*freqs.begin()), std::pow(2.0, 7.0 / 12.0), 0.01)
      << "frequencies $" << std::hex << *freqs.begin() << " to $" << *freqs.rbegin();
  EXPECT_EQ(history().size(), steps);

  // A click keeps it: one "Pick arpeggio" step, the list closed, no audition left.
  d.click_at(*cell);
  d.frames(2);
  EXPECT_EQ(saved_slot_lane(1, 5), lane);
  EXPECT_FALSE(lib::audition_active());
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "Pick arpeggio");
  EXPECT_FALSE(picker_part(d, "arp cell 0")) << "the list closes";
  ASSERT_TRUE(lib::undo());
  d.frames(1);
  EXPECT_EQ(playing_slot_lane(1, 5), none);
}

TEST(ArpeggioPicker, APickedArpeggioStepsThroughItsOffsetsAtTheLanesSpeed) {
  Driver d(std::nullopt, {1920, 1440});
  const uint16_t lane = picker_arp_song();
  lib::edit_song("Test speed", [&](Song& s) { s.lanes[lane].speed = 0x30; });  // a step lasts the nibble + 1: four frames
  testing::open_page(d, 1);
  open_picker_tab(d, "Arp");
  d.click_at(*picker_part(d, "arp picker"));
  d.frames(2);
  const ImRect cell = *picker_part(d, "arp cell 0");
  d.move(cell.GetCenter());
  d.frames(1);
  d.click_at(cell);
  d.frames(2);
  ASSERT_EQ(saved_slot_lane(1, 5), lane) << "the arp slot points at the picked arpeggio";
  ASSERT_EQ(last_step(), "Pick arpeggio");
  const auto frames = picker_held_frames(d, 30);
  ASSERT_GE(frames.size(), 30u);
  // The runs of one frequency between the first and the last: four frames each, the notes 0, +4, +7 in turn.
  std::vector<std::pair<uint16_t, int>> runs;
  for (const auto& f : frames) {
    const uint16_t fr = uint16_t(f[0] | f[1] << 8);
    if (runs.empty() || runs.back().first != fr) runs.emplace_back(fr, 0);
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 6u);
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i].second, 4) << "run " << i;
  for (std::size_t i = 1; i + 3 < runs.size(); ++i) EXPECT_EQ(runs[i].first, runs[i + 3].first) << "a lap is three steps";
}

TEST(ArpeggioPicker, PointingAwayOrPressingOutsidePutsTheOwnArpeggioBack) {
  Driver d(std::nullopt, {1920, 1440});
  const uint16_t lane = picker_arp_song();
  testing::open_page(d, 1);
  open_picker_tab(d, "Arp");
  d.click_at(*picker_part(d, "arp picker"));
  d.frames(2);
  const ImRect cell = *picker_part(d, "arp cell 0");
  const Song before = testing::song_now();
  const std::size_t steps = history().size();
  d.move(cell.GetCenter());
  d.frames(2);
  ASSERT_EQ(playing_slot_lane(1, 5), lane);
  // A gap of the list keeps it playing; a press outside the list ends it.
  d.move(ImVec2(cell.Max.x + 2, cell.Max.y + 2));
  d.frames(2);
  EXPECT_EQ(playing_slot_lane(1, 5), lane);
  d.click_at(ImVec2(5, 700));
  d.frames(2);
  EXPECT_FALSE(lib::audition_active());
  EXPECT_TRUE(testing::song_now() == before) << "the song as it was before the hover";
  EXPECT_EQ(history().size(), steps);
  // Escape closes the list and ends the audition; the page stays.
  d.click_at(*picker_part(d, "arp picker"));
  d.frames(2);
  d.move(picker_part(d, "arp cell 0")->GetCenter());
  d.frames(2);
  ASSERT_TRUE(lib::audition_active());
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(lib::audition_active());
  EXPECT_TRUE(testing::song_now() == before);
  EXPECT_FALSE(picker_part(d, "arp cell 0"));
  EXPECT_EQ(d.app().tabs.left_tab, kTabInstrument) << "the Escape the list took closes no tab";
}

TEST(ArpeggioPicker, TheNameFieldNamesTheOwnArpeggioOnceAndTheXDeletesUnlessAnArpPlaysIt) {
  Driver d(std::nullopt, {1920, 1440});
  const uint16_t lane = picker_arp_song();
  testing::open_page(d, 0);
  open_picker_tab(d, "Arp");
  d.click_at(*picker_part(d, "arp picker"));
  d.frames(2);
  auto name_it = [&](const std::string& text) {
    d.click_at(*picker_part(d, "arp name"));
    d.key(SDLK_a, KMOD_LCTRL);
    d.type(text);
    d.key(SDLK_RETURN);
    d.frames(1);
  };
  const std::size_t steps = history().size();
  name_it("triad");
  EXPECT_EQ(last_step(), "Name arpeggio");
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(lib::with_song([&](const Song* s) { return s->lanes[lane].name; }), "triad");
  name_it("triad");
  EXPECT_EQ(history().size(), steps + 1) << "the same name again records nothing";

  // An ARP command that plays it dims the x: a click deletes nothing.
  lib::edit_song("Test ARP", [&](Song& s) { s.automation[0].push_back(LaneEvent{0, CMD_ARP, uint8_t(lane), 0}); });
  d.frames(2);
  const std::size_t before = history().size();
  d.click_at(*picker_part(d, "arp x 0"));
  EXPECT_EQ(history().size(), before);
  EXPECT_TRUE(lib::with_song([&](const Song* s) { return s->arpeggio(lane).has_value(); }));
  // Without it, the x empties the lane: instrument 0 plays no arpeggio, and the list stays open.
  ASSERT_TRUE(lib::undo());
  d.frames(2);
  d.click_at(*picker_part(d, "arp x 0"));
  EXPECT_EQ(last_step(), "Delete arpeggio");
  EXPECT_FALSE(lib::with_song([&](const Song* s) { return s->arpeggio(s->instr_lanes[0][5]).has_value(); }));
  EXPECT_TRUE(picker_part(d, "arp name") || d.find("The song has no arpeggio yet."));
}

TEST(ArpeggioPicker, TheViewTabsSwitchTheCellsAndTheLitTabAgainGoesBackToTheOffsets) {
  Driver d(std::nullopt, {1920, 1440});
  picker_arp_song();
  testing::open_page(d, 0);
  open_picker_tab(d, "Arp");
  d.click_at(*picker_part(d, "arp picker"));
  d.frames(2);
  uint8_t& view = d.app().settings.arp_view;
  ASSERT_EQ(view, 0);
  const float offsets_cell = picker_part(d, "arp cell 0")->GetHeight();
  struct Case {
    const char* tab;
    uint8_t view;
  };
  for (const Case c : {Case{"Keyboard", 1}, Case{"Keyboard", 0}, Case{"Guitar", 2}, Case{"Keyboard", 1}}) {
    d.click_at(*picker_part(d, std::string("arp view ") + c.tab));
    d.frames(1);
    EXPECT_EQ(view, c.view) << c.tab;
    ASSERT_TRUE(picker_part(d, "arp cell 0")) << "the list stays open";
  }
  EXPECT_GT(picker_part(d, "arp cell 0")->GetHeight(), offsets_cell) << "a keyboard cell is taller";
  view = 0;
}

TEST(ArpeggioPicker, ManyKeyboardsStandFromTheLanesColumnsTopAsTallAsIt) {
  Driver d(std::nullopt, {1920, 1440});
  picker_test_instruments(10);
  for (uint8_t i = 0; i < 10; ++i) {
    lib::new_arpeggio(i);
    lib::edit_song("Test arpeggio", [&](Song& s) {
      Lane& l = s.lanes[s.instr_lanes[i][5]];
      l.data = {0, uint8_t(i + 1), 7};
      l.start = 0, l.repeat = 0, l.end = 2;
    });
  }
  testing::open_page(d, 0);
  open_picker_tab(d, "Arp");
  d.click_at(*picker_part(d, "arp picker"));
  d.frames(2);
  const float offsets_height = picker_part(d, "arp list")->GetHeight();
  EXPECT_LE(offsets_height, 460) << "the offsets view keeps the budget";
  d.app().settings.arp_view = 1;
  d.frames(2);
  const ImRect column = *d.app().instrument_page->pickers.lanes_column;
  ASSERT_GT(column.GetHeight(), 500);
  EXPECT_GT(picker_part(d, "arp list")->GetHeight(), column.GetHeight() - 40) << "ten keyboards: as tall as the column";
  d.app().settings.arp_view = 0;
}

TEST(CurvePicker, AHoveredPulseCurveSweepsTheHeldNoteAndAClickAssignsItAsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  picker_test_instruments(2);
  lib::add_curve_program(0, 2);
  lib::add_curve_program(1, 2);
  // Instrument 0 sweeps the pulse up from $100 by 20 a frame; instrument 1 holds $800.
  lib::edit_song("Test curves", [](Song& s) {
    s.lanes[s.instr_lanes[0][2]].rows = {CurveSet{0x100}, CurveRamp{20, 100}};
    s.lanes[s.instr_lanes[1][2]].rows = {CurveSet{0x800}};
    s.lanes[s.instr_lanes[1][2]].repeat = 0;
  });
  const uint16_t sweep = playing_slot_lane(0, 2), held = playing_slot_lane(1, 2);
  testing::open_page(d, 1);
  d.app().instrument_page->lanes.open_slot = 2;
  d.frames(2);
  ASSERT_TRUE(picker_part(d, "curve picker")) << "the Pulse tab's slot plays a curve";
  d.click_at(*picker_part(d, "curve picker"));
  d.frames(2);
  const std::optional<ImRect> own = picker_part(d, "curve cell " + std::to_string(held));
  const std::optional<ImRect> other = picker_part(d, "curve cell " + std::to_string(sweep));
  ASSERT_TRUE(own && other);
  EXPECT_LT(own->Min.x, other->Min.x) << "the open curve first";

  const std::size_t steps = history().size();
  d.move(other->GetCenter());
  d.frames(2);
  EXPECT_EQ(playing_slot_lane(1, 2), sweep);
  const auto frames = picker_held_frames(d, 8);
  ASSERT_GE(frames.size(), 8u);
  auto pw = [](const std::array<uint8_t, 25>& f) { return f[2] | (f[3] & 0x0F) << 8; };
  EXPECT_LT(pw(frames[1]), 0x800) << "the sweep's start, not the held $800";
  EXPECT_GT(pw(frames[7]), pw(frames[1])) << "the pulse width rises frame by frame";
  EXPECT_EQ(history().size(), steps);

  d.click_at(*other);
  d.frames(2);
  EXPECT_EQ(saved_slot_lane(1, 2), sweep);
  EXPECT_EQ(last_step(), "Assign curve");
  EXPECT_EQ(history().size(), steps + 1);

  // New curve: the slot gets a curve of its own in one step, the list closed.
  d.click_at(*picker_part(d, "curve picker"));
  d.frames(2);
  d.click_at(*picker_part(d, "new curve"));
  d.frames(2);
  EXPECT_EQ(last_step(), "Add curve program");
  EXPECT_NE(saved_slot_lane(1, 2), sweep);
  EXPECT_FALSE(picker_part(d, "new curve"));
}

TEST(CurvePicker, ALongListScrollsUnderItsBudgetWithNewCurveAlwaysInSightBelow) {
  Driver d(std::nullopt, {1920, 1440});
  picker_test_instruments(24);
  for (uint8_t i = 0; i < 24; ++i) lib::add_curve_program(i, 2);
  lib::edit_song("Test curves", [](Song& s) {
    for (uint8_t i = 0; i < 24; ++i) s.lanes[s.instr_lanes[i][2]].rows = {CurveSet{uint16_t(0x100 + 0x40 * i)}};
  });
  testing::open_page(d, 0);
  d.app().instrument_page->lanes.open_slot = 2;
  d.frames(2);
  const ImRect button = *picker_part(d, "curve picker");
  d.click_at(button);
  d.frames(3);  // the footer measured, the list laid out to it
  const std::optional<ImRect> list = picker_part(d, "curve list"), add = picker_part(d, "new curve");
  ASSERT_TRUE(list && add);
  // The budget: the room under the button's top less 24, from 120 to 460 points.
  const ImGuiViewport* v = ImGui::GetMainViewport();
  const float budget = std::clamp(v->WorkPos.y + v->WorkSize.y - button.Min.y - 24, 120.0f, 460.0f);
  EXPECT_GE(add->Min.y, list->Max.y) << "New curve stands under the list";
  EXPECT_LE(add->Max.y - list->Min.y, budget + 1) << "list and footer share the budget";
  EXPECT_GT(list->GetHeight(), budget - 60) << "the list takes the rest";
  EXPECT_LT(add->Max.y, v->WorkPos.y + v->WorkSize.y);
  d.click_at(*add);
  d.frames(2);
  EXPECT_EQ(last_step(), "Add curve program");
}

TEST(ArpeggioPicker, TheOffsetsPlayedOnceBeforeTheLoopAreDim) {
  Driver d(std::nullopt, {1920, 1440});
  const uint16_t lane = picker_arp_song();
  lib::edit_song("Test loop", [&](Song& s) { s.lanes[lane].repeat = 2; });  // 0 and +4 once, then +7 over and over
  testing::open_page(d, 1);
  open_picker_tab(d, "Arp");
  d.click_at(*picker_part(d, "arp picker"));
  d.frames(2);
  const std::optional<ImRect> cell = picker_part(d, "arp cell 0");
  ASSERT_TRUE(cell);
  auto in_cell = [&](std::string_view text) -> const deckwork::PaintRecord* {
    for (const deckwork::PaintRecord* r : d.find_all(text))
      if (cell->Contains(r->a)) return r;
    return nullptr;
  };
  const deckwork::PaintRecord *first = in_cell("0"), *once = in_cell("+4"), *looped = in_cell("+7"), *foot = in_cell("x1");
  ASSERT_TRUE(first && once && looped && foot);
  EXPECT_TRUE(looped->colour == foot->colour) << "the looped step in the text colour";
  EXPECT_FALSE(once->colour == foot->colour) << "a step played once is dim";
  EXPECT_TRUE(first->colour == once->colour);
  EXPECT_LT(once->a.x, looped->a.x);
}

TEST(WaveformPicker, TheButtonCountsTheLanesUsersAndTheOtherLanesHoldingTheSameProgram) {
  Driver d(std::nullopt, {1920, 1440});
  picker_test_instruments(4);
  // Four instruments, each on a lane of its own, the four programs alike.
  lib::edit_song("Test programs", [](Song& s) {
    for (uint8_t i = 0; i < 4; ++i) s.lanes[s.instr_lanes[i][1]] = s.lanes[s.instr_lanes[1][1]];
  });
  testing::open_page(d, 1);
  // A text drawn inside the waveform picker's button.
  auto on_button = [&](std::string_view text) {
    const ImRect b = *picker_part(d, "wave picker");
    for (const deckwork::PaintRecord* r : d.find_all(text))
      if (b.Contains(ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2))) return true;
    return false;
  };
  EXPECT_TRUE(on_button("(used by 1)"));
  EXPECT_TRUE(d.find("= 3 more"));
  // Instrument 2 onto instrument 1's lane: two play it, two other lanes hold it.
  lib::edit_song("Share", [](Song& s) { s.instr_lanes[2][1] = s.instr_lanes[1][1]; });
  d.frames(2);
  EXPECT_TRUE(on_button("(used by 2)"));
  EXPECT_TRUE(d.find("= 2 more"));
  EXPECT_FALSE(d.find("= 3 more"));
}

TEST(WaveformPicker, TheStripCarriesItBesideCloneAndClearOrOnARowUnderThemWhenNarrow) {
  struct Case {
    float width;
    bool beside;
  };
  for (const Case c : {Case{1920, true}, Case{860, false}}) {
    Driver d(std::nullopt, {c.width, 1000});
    testing::open_page(d, 0);
    d.frames(2);  // the row's width is known from the second frame on
    const std::optional<ImRect> b = picker_part(d, "wave picker");
    const deckwork::PaintRecord* clone = d.find("Clone");
    ASSERT_TRUE(b && clone) << c.width;
    const float clone_y = (clone->a.y + clone->b.y) / 2;
    EXPECT_EQ(b->Min.y < clone_y && clone_y < b->Max.y, c.beside) << c.width;
    if (!c.beside) {
      EXPECT_GT(b->Min.y, clone_y) << "under the commands";
    }
  }
}

TEST(WaveformPicker, AHoveredProgramSoundsOnTheChipAndAClickJoinsItAsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  picker_test_instruments(2);
  // Instrument 0 on a triangle program, 1 on the blank song's pulse.
  lib::edit_song("Test programs", [](Song& s) {
    Lane& l = s.lanes[s.instr_lanes[0][1]];
    for (uint8_t& b : l.data) b = (b & 0x0F) | 0x10;
  });
  const uint16_t triangle = playing_slot_lane(0, 1), own = playing_slot_lane(1, 1);
  testing::open_page(d, 1);
  d.click_at(*picker_part(d, "wave picker"));
  d.frames(2);
  const std::optional<instrument::WaveChoices> list = instrument::wave_program_list(1);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->entries.size(), 2u);
  const std::size_t other = list->entries[0].lanes.front() == triangle ? 0 : 1;
  const std::optional<ImRect> cell = picker_part(d, "wave cell " + std::to_string(other));
  ASSERT_TRUE(cell);
  ASSERT_TRUE(picker_part(d, "wave cell " + std::to_string(1 - other)));
  EXPECT_TRUE(d.find("this one")) << "the own program is marked";

  const std::size_t steps = history().size();
  d.move(cell->GetCenter());
  d.frames(2);
  EXPECT_EQ(playing_slot_lane(1, 1), triangle);
  const auto frames = picker_held_frames(d, 4);
  ASSERT_FALSE(frames.empty()) << "the key's note starts";
  EXPECT_EQ(frames.back()[4] & 0xF0, 0x10) << "the held note plays the triangle (its first frame's control byte: "
                                            << int(frames.front()[4]) << ")";
  EXPECT_EQ(history().size(), steps) << "an audition is no undo step";

  d.click_at(*cell);
  d.frames(2);
  EXPECT_EQ(saved_slot_lane(1, 1), triangle);
  EXPECT_FALSE(lib::audition_active());
  EXPECT_EQ(last_step(), "Join waveform program");
  EXPECT_EQ(history().size(), steps + 1);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(playing_slot_lane(1, 1), own);
}

}  // namespace
}  // namespace app
