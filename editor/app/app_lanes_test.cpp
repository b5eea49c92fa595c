// The LANES panel of the instrument page on the real App: a waveform cell toggled (one step,
// and the held note's control register takes the byte), typed step bytes, the loop bar dragged,
// pitch and filter bars drawn, New / Clone / Clear, an empty slot's program added, the Rate typed
// and the Speed turned; each edit one labelled step on the song's lanes.
#include "app/instrument_testing.h"

#include "sidcore/store/lib_lanes.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::last_step;

// One instrument whose waveform program is $41 $41 $41 $40 looping over all four steps, whose
// pitch program is 0 +12 0 +7 with its first cell apart, and whose arpeggio slot the song shows.
void lane_song() {
  lib::edit_song("Test lanes", [](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    while (s.names.size() > 1) s.delete_instrument(s.names.size() - 1);
    s.names[0] = "lead";
    s.params.arp_lane = 2;
    Lane wave;
    wave.data = {0x41, 0x41, 0x41, 0x40};
    wave.start = 0, wave.repeat = 0, wave.end = 3, wave.len = 4;
    Lane pitch;
    pitch.data = {0, 12, 0, 7};
    pitch.start = 0, pitch.repeat = 1, pitch.end = 3, pitch.len = 4;
    s.lanes.push_back(wave);
    s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
    s.lanes.push_back(pitch);
    s.instr_lanes[0][0] = uint16_t(s.lanes.size() - 1);
    s.instr_lanes[0][3] = 0;
    s.instr_fw[0] = 0;
  });
}

Lane lane_of(uint8_t slot, std::size_t instr = 0) {
  return lib::with_song([&](const Song* s) { return s->lanes[s->instr_lanes[instr][slot]]; });
}
uint16_t lane_number(uint8_t slot) {
  return lib::with_song([&](const Song* s) { return s->instr_lanes[0][slot]; });
}

std::optional<ImRect> lane_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == name) return r;
  return std::nullopt;
}

void open_lane_tab(Driver& d, const char* name) {
  const std::optional<ImRect> tab = lane_part(d, std::string("tab ") + name);
  ASSERT_TRUE(tab) << name;
  d.click_at(*tab);
  d.frames(2);
}

// A press at `from`, moved to `to` over a few frames, then let go.
void drag_lane_to(Driver& d, ImVec2 from, ImVec2 to) {
  d.move(from);
  d.frame();
  d.button(true, from);
  d.frame();
  for (int i = 1; i <= 6; ++i) {
    d.move(ImVec2(from.x + (to.x - from.x) * float(i) / 6, from.y + (to.y - from.y) * float(i) / 6));
    d.frame();
  }
  d.button(false, to);
  d.frames(2);
}

TEST(LanesPanel, AWaveformCellClickIsOneStepAndTheHeldNoteWritesItsByte) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  testing::open_page(d, 0);
  open_lane_tab(d, "Waveform");
  const std::size_t steps = history().size();
  // Noise on step 2: $41 becomes $C1, one step "Waveform".
  const std::optional<ImRect> cell = lane_part(d, "wave Noise 2");
  ASSERT_TRUE(cell) << "the matrix shows the waveform program's steps";
  d.click_at(*cell);
  d.frame();
  EXPECT_EQ(lane_of(1).data, (std::vector<uint8_t>{0x41, 0x41, 0xC1, 0x40}));
  EXPECT_EQ(last_step(), "Waveform");
  EXPECT_EQ(history().size(), steps + 1);

  // The held key walks the program frame by frame: its control register takes $C1.
  const testing::FrameTap tap;
  d.push_key_event(true, SDLK_z);
  auto seen = [&](uint8_t byte) {
    for (const auto& f : tap.frames())
      if (f[4] == byte) return true;
    return false;
  };
  const bool heard = d.frames_until([&] { return seen(0xC1); }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  EXPECT_TRUE(heard) << "voice 1's control register takes the toggled byte";
  EXPECT_TRUE(seen(0x41)) << "and the steps around it";

  // Undo takes the toggle back.
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(lane_of(1).data[2], 0x41);
}

TEST(LanesPanel, TypedStepBytesTheLoopBarAndTheFirstFrameChoice) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  testing::open_page(d, 0);
  open_lane_tab(d, "Waveform");
  const std::size_t steps = history().size();
  // "3f" typed into step 1's box, Enter: $3F, one step.
  const std::optional<ImRect> box = lane_part(d, "box 1");
  ASSERT_TRUE(box);
  d.click_at(*box);
  d.frames(2);
  d.type("3f");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(lane_of(1).data[1], 0x3F);
  EXPECT_EQ(last_step(), "Waveform");
  EXPECT_EQ(history().size(), steps + 1);
  // Its own byte typed again changes nothing and records nothing.
  d.click_at(*lane_part(d, "box 1"));
  d.frames(2);
  d.type("3F");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(history().size(), steps + 1);

  // The end handle dragged from the last step's right edge to step 1's: end 1; one step "Set
  // lane loop" once the button is up, none while it is held.
  const std::optional<ImRect> bar = lane_part(d, "wave loop");
  ASSERT_TRUE(bar);
  const float w = bar->GetWidth() / 4;
  const auto handles = d.app().instrument_page->lanes.loop_handles;
  const ImVec2 from(handles[2], bar->GetCenter().y);
  d.move(from);
  d.frame();
  d.button(true, from);
  d.frame();
  for (int i = 1; i <= 6; ++i) {
    d.move(ImVec2(from.x - 2 * w * float(i) / 6, from.y));
    d.frame();
    EXPECT_EQ(history().size(), steps + 1) << "nothing recorded while the handle is held";
  }
  d.button(false, ImVec2(from.x - 2 * w, from.y));
  d.frames(2);
  EXPECT_EQ(lane_of(1).end, 1);
  EXPECT_EQ(lane_of(1).start, 0);
  EXPECT_EQ(last_step(), "Set lane loop");
  EXPECT_EQ(history().size(), steps + 2);
  // The loop point dragged past the end stops at the end.
  const auto h2 = d.app().instrument_page->lanes.loop_handles;
  drag_lane_to(d, ImVec2(h2[1], bar->GetCenter().y), ImVec2(bar->Max.x - 2, bar->GetCenter().y));
  EXPECT_EQ(lane_of(1).repeat, 1);
  EXPECT_EQ(lane_of(1).end, 1);

  // Carry: the first frame keeps the previous note's waveform ($FF); Shared gives it back.
  ASSERT_TRUE(d.click("Carry"));
  d.frame();
  EXPECT_EQ(lib::first_frame(0), 0xFF);
  EXPECT_EQ(last_step(), "First frame");
  ASSERT_TRUE(d.click("Shared"));
  d.frame();
  EXPECT_EQ(lib::first_frame(0), 0);
}

TEST(LanesPanel, APitchBarDraggedUpIsOneStepAndTheFixedStripFixesANote) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  testing::open_page(d, 0);
  open_lane_tab(d, "Pitch");
  // The first cell stands apart: the grid shows +12, 0, +7.
  const std::optional<ImRect> grid = lane_part(d, "grid");
  ASSERT_TRUE(grid);
  const auto& ls = d.app().instrument_page->lanes;
  EXPECT_TRUE(ls.first_cell_split);
  const float w = grid->GetWidth() / 3;
  const std::size_t steps = history().size();
  // Step 2 (+0, the middle column) dragged to the top of the bars: the grid's shown top.
  const float top = grid->Min.y + 5;
  drag_lane_to(d, ImVec2(grid->Min.x + 1.5f * w, grid->GetCenter().y), ImVec2(grid->Min.x + 1.5f * w, top));
  const int8_t v = int8_t(lane_of(0).data[2]);
  EXPECT_GT(v, 12) << "the bar follows the pointer up";
  EXPECT_LE(v, 63);
  EXPECT_EQ(last_step(), "Pitch lane");
  EXPECT_EQ(history().size(), steps + 1);

  // A FIXED cell on step 3 (+7): fixed on note 7 + 48 = 55, one step.
  const std::optional<ImRect> fix = lane_part(d, "fixed 2");
  ASSERT_TRUE(fix);
  d.click_at(*fix);
  d.frame();
  const Lane after = lane_of(0);
  ASSERT_GE(after.fixed.size(), 4u);
  EXPECT_EQ(after.fixed[3] & 1, 1);
  EXPECT_EQ(after.data[3], 55);
  EXPECT_EQ(last_step(), "Toggle fixed note");

  // "c4" typed into step 1's box fixes it on C-4, note 49.
  d.click_at(*lane_part(d, "box 0"));
  d.frames(2);
  d.type("c4");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(lane_of(0).data[1], 49);
  EXPECT_EQ(lane_of(0).fixed[1] & 1, 1);
}

TEST(LanesPanel, AnEmptyFilterSlotTakesATableWhoseBarsAreOneStepEach) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  lib::edit_song("Test two", [](Song& s) {
    s.add_instrument();
    s.instr_lanes[1][3] = 0;
  });
  testing::open_page(d, 0);
  // The second instrument picked in the list: the panel edits its lanes.
  const std::optional<ImRect> row = testing::instrument_row(d, 1);
  ASSERT_TRUE(row);
  d.click_at(ImVec2(row->Min.x + 80, row->GetCenter().y));
  d.frames(2);
  ASSERT_EQ(d.app().transport.open_instrument, 1u);
  open_lane_tab(d, "Filter");
  ASSERT_TRUE(lane_part(d, "add a filter table"));
  ASSERT_TRUE(lane_part(d, "add a filter curve")) << "a filter slot takes a table or a curve";
  d.click_at(*lane_part(d, "add a filter table"));
  d.frames(2);
  EXPECT_EQ(last_step(), "Add lane program");
  const Lane added = lane_of(3, 1);
  ASSERT_EQ(added.data.size(), 1u);
  EXPECT_EQ(added.data[0], 0x30);
  const std::optional<ImRect> grid = lane_part(d, "grid");
  ASSERT_TRUE(grid) << "the table's bars";
  // The fitted range of a steady $30 is $20 to $40: a press near the top lands near $40.
  const std::size_t steps = history().size();
  d.click_at(ImVec2(grid->GetCenter().x, grid->Min.y + 6));
  d.frames(2);
  const uint8_t v = lane_of(3, 1).data[0];
  EXPECT_GE(v, 0x3C);
  EXPECT_LE(v, 0x40);
  EXPECT_EQ(last_step(), "Filter lane");
  EXPECT_EQ(history().size(), steps + 1);
  // "+" grows it by a step.
  ASSERT_TRUE(d.click("+"));
  d.frame();
  EXPECT_EQ(lane_of(3, 1).data.size(), 2u);
  EXPECT_EQ(last_step(), "Resize lane");
}

// An empty slot offers one add cell for each kind of program it starts with: a table on the
// pitch, waveform and arpeggio slots, a curve on the pulse and vibrato slots, a table and a curve
// on the filter slot; each cell gives the slot a program of the kind it names, one undo step.
TEST(LanesPanel, EachEmptySlotOffersTheKindsItStartsWithAndEachCellAddsItsKind) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  lib::edit_song("Test empty", [](Song& s) {
    for (uint16_t& lane : s.instr_lanes[0]) lane = 0;
  });
  testing::open_page(d, 0);
  struct Case {
    const char* tab;
    uint8_t slot;
    std::vector<std::string> cells;  // left to right
  };
  const Case cases[] = {
      {"Waveform", 1, {"add a waveform program"}},
      {"Pitch", 0, {"add a pitch program"}},
      {"Pulse", 2, {"add a pulse curve"}},
      {"Filter", 3, {"add a filter table", "add a filter curve"}},
      {"Vibrato", 4, {"add a vibrato curve"}},
      {"Arp", 5, {"add a arp program"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    open_lane_tab(d, c.tab);
    std::vector<std::pair<std::string, float>> offered;
    for (const auto& [name, r] : d.app().instrument_page->lanes.rects)
      if (name.starts_with("add a ")) offered.emplace_back(name, r.Min.x);
    std::ranges::sort(offered, {}, &std::pair<std::string, float>::second);
    std::vector<std::string> names;
    for (const auto& o : offered) names.push_back(o.first);
    EXPECT_EQ(names, c.cells);
    for (const std::string& cell : c.cells) {
      SCOPED_TRACE(cell);
      const std::optional<ImRect> r = lane_part(d, cell);
      ASSERT_TRUE(r);
      const std::size_t at = lib::history_labels().second;
      d.click_at(*r);
      d.frames(2);
      ASSERT_EQ(lib::history_labels().second, at + 1) << "one step";
      ASSERT_NE(lane_number(c.slot), 0) << "the slot has a lane of its own";
      const Lane added = lane_of(c.slot);
      if (cell.ends_with(" curve")) {
        EXPECT_EQ(last_step(), "Add curve program");
        EXPECT_FALSE(added.rows.empty()) << "a curve has rows";
      } else {
        EXPECT_EQ(last_step(), "Add lane program");
        EXPECT_TRUE(added.rows.empty()) << "a table has no rows";
        EXPECT_FALSE(added.data.empty()) << "a table has steps";
      }
      ASSERT_TRUE(lib::undo());
      d.frames(2);
      ASSERT_EQ(lane_number(c.slot), 0);
    }
  }
}

TEST(LanesPanel, CloneNewAndClearEachOneStepOnTheSlot) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  lib::edit_song("Test share", [](Song& s) {
    s.add_instrument();
    s.instr_lanes[1][1] = s.instr_lanes[0][1];  // instrument 1 plays the same waveform program
    s.instruments[1][4] = 0x11;
  });
  testing::open_page(d, 0);
  open_lane_tab(d, "Waveform");
  ASSERT_NE(d.find("(used by 2)"), nullptr) << "two instruments play the program";
  const uint16_t shared = lane_number(1);
  ASSERT_TRUE(d.click("Clone"));
  d.frame();
  EXPECT_NE(lane_number(1), shared);
  EXPECT_EQ(lane_of(1).data, lane_of(1, 1).data) << "a copy of the same steps";
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->instr_lanes[1][1]; }), shared) << "the other keeps the old one";
  EXPECT_EQ(last_step(), "Clone lane");
  d.frame();
  EXPECT_NE(d.find("(used by 1)"), nullptr);

  // The Arp tab: an empty slot, a program added, then New gives a one-step arpeggio of its own.
  open_lane_tab(d, "Arp");
  ASSERT_TRUE(lane_part(d, "add a arp program"));
  d.click_at(*lane_part(d, "add a arp program"));
  d.frames(2);
  const uint16_t arp = lane_number(5);
  ASSERT_NE(arp, 0);
  ASSERT_TRUE(d.click("New"));
  d.frame();
  EXPECT_EQ(last_step(), "New arpeggio");
  EXPECT_NE(lane_number(5), arp);
  EXPECT_EQ(lane_of(5).data.size(), 1u);

  // Clear takes the program off the slot: the add cell is back.
  ASSERT_TRUE(d.click("Clear"));
  d.frames(2);
  EXPECT_EQ(lane_number(5), 0);
  EXPECT_EQ(last_step(), "Clear lane");
  EXPECT_TRUE(lane_part(d, "add a arp program"));
  ASSERT_TRUE(lib::undo());
  EXPECT_NE(lane_number(5), 0);
}

TEST(LanesPanel, TheRateTypedAndTheSpeedTurnedWaitForTheReleaseAndAreOneStepEach) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  testing::open_page(d, 0);
  open_lane_tab(d, "Waveform");
  const std::optional<ImRect> rate = lane_part(d, "rate");
  ASSERT_TRUE(rate);
  ASSERT_NE(d.find("Voice rate"), nullptr);
  const std::size_t steps = history().size();
  // A double click opens the field; "rate 4x" typed, Enter: the program steps 4 times a frame.
  d.move(rate->GetCenter());
  d.frame();
  for (int i = 0; i < 2; ++i) {
    d.button(true, rate->GetCenter());
    d.frame();
    d.button(false, rate->GetCenter());
    d.frame();
  }
  d.frame();
  ASSERT_TRUE(d.app().instrument_page->lanes.rate_text) << "a double click opens the field";
  d.frame();  // the field takes the keyboard
  d.type("rate 4x");
  d.frame();
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(3);
  const auto r = lib::lane_rate(0, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rate, 4);
  EXPECT_EQ(last_step(), "Set lane rate");
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_NE(d.find("Rate 4x"), nullptr);
  EXPECT_EQ(lib::lane_rate(0, 0)->rate, 4) << "pitch and waveform share one rate";

  // The Speed knob dragged up: the speed byte's high nibble, one step on release.
  const deckwork::PaintRecord* label = d.find("Speed");
  ASSERT_NE(label, nullptr);
  const ImVec2 knob((label->a.x + label->b.x) / 2, label->a.y - 16);
  testing::drag(d, knob, -60, 6, [&] { EXPECT_EQ(history().size(), steps + 1); });
  EXPECT_GT(lane_of(1).speed >> 4, 0);
  EXPECT_EQ(lane_of(1).speed & 15, 0);
  EXPECT_EQ(last_step(), "Set lane speed");
  EXPECT_EQ(history().size(), steps + 2);
}

TEST(LanesPanel, TabWalksTheStepBoxesAndTheRedXTakesAStepOut) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  testing::open_page(d, 0);
  open_lane_tab(d, "Waveform");
  const std::size_t steps = history().size();
  // "3f" typed into step 1's box, Tab: the byte goes in and step 2's box opens.
  d.click_at(*lane_part(d, "box 1"));
  d.frames(2);
  d.type("3f");
  d.frame();
  d.key(SDLK_TAB);
  d.frames(2);
  EXPECT_EQ(lane_of(1).data[1], 0x3F);
  ASSERT_TRUE(d.app().instrument_page->lanes.box_edit);
  EXPECT_EQ(d.app().instrument_page->lanes.box_edit->index, 2u) << "Tab opens the next box";
  // Its whole text is selected: typing replaces it. Escape drops what was typed.
  d.type("2");
  d.frame();
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(d.app().instrument_page->lanes.box_edit);
  EXPECT_EQ(lane_of(1).data[2], 0x41) << "Escape leaves the step as it was";
  EXPECT_EQ(history().size(), steps + 1);
  // Left inside the text moves the caret; at the text's start it walks to the box before,
  // taking the typed byte with it.
  d.click_at(*lane_part(d, "box 2"));
  d.frames(2);
  d.type("5");
  d.frame();
  d.key(SDLK_LEFT);
  d.frame();
  ASSERT_TRUE(d.app().instrument_page->lanes.box_edit);
  EXPECT_EQ(d.app().instrument_page->lanes.box_edit->index, 2u) << "the caret moved inside the box";
  d.key(SDLK_LEFT);
  d.frames(2);
  ASSERT_TRUE(d.app().instrument_page->lanes.box_edit);
  EXPECT_EQ(d.app().instrument_page->lanes.box_edit->index, 1u) << "at the start Left walks back";
  EXPECT_EQ(lane_of(1).data[2], 0x05);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  // The z of "z1" is never typed: the box keeps only hex characters.
  d.click_at(*lane_part(d, "box 0"));
  d.frames(2);
  d.type("z1");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(lane_of(1).data[0], 0x01);

  // The red x of step 4: the steps close up, the loop with them; one step "Delete step".
  const std::optional<ImRect> x = lane_part(d, "box x 3");
  ASSERT_TRUE(x);
  d.move(x->GetCenter());
  d.frame();
  d.click_at(*x);
  d.frames(2);
  EXPECT_EQ(lane_of(1).data, (std::vector<uint8_t>{0x01, 0x3F, 0x05}));
  EXPECT_EQ(lane_of(1).end, 2);
  EXPECT_EQ(last_step(), "Delete step");
}

TEST(LanesPanel, APassBandCellSetsItsBitOfTheStepsFilterControl) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  lib::edit_song("Test filter", [](Song& s) {
    Lane f;
    f.data = {0x30, 0x40};
    f.ctl = {0x51, 0x51};
    f.start = 0, f.repeat = 0, f.end = 1, f.len = 2;
    s.lanes.push_back(f);
    s.instr_lanes[0][3] = uint16_t(s.lanes.size() - 1);
    s.instruments[0][15] |= 0x20;
  });
  testing::open_page(d, 0);
  open_lane_tab(d, "Filter");
  const std::optional<ImRect> band = lane_part(d, "pass Band pass 1");
  ASSERT_TRUE(band) << "three pass-band rows under a filter table with filter control";
  ASSERT_TRUE(lane_part(d, "pass Low pass 0"));
  d.click_at(*band);
  d.frame();
  EXPECT_EQ(lane_of(3).ctl, (std::vector<uint8_t>{0x51, 0x53})) << "resonance 5, low and band pass";
  EXPECT_EQ(last_step(), "Filter passband");
  // With the filter program switched off (a sweep drives the cutoff) the lane says it is bypassed.
  EXPECT_EQ(d.find("Sweep active -- lane bypassed"), nullptr);
  lib::edit_song("Test sweep", [](Song& s) { s.instruments[0][15] &= uint8_t(~0x20); });
  d.frames(2);
  EXPECT_NE(d.find("Sweep active -- lane bypassed"), nullptr);
}

TEST(LanesPanel, TheArpTabFollowsTheSongsRuleAndSeveralPicksLockTheLane) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  lib::edit_song("Test two", [](Song& s) { s.add_instrument(); });
  testing::open_page(d, 0);
  open_lane_tab(d, "Arp");
  EXPECT_EQ(d.app().instrument_page->lanes.open_slot, 5);
  lib::edit_song("Test rule", [](Song& s) { s.params.arp_lane = 1; });
  d.frames(2);
  EXPECT_FALSE(lane_part(d, "tab Arp")) << "five tabs while the song gives instruments no Arp lane";
  EXPECT_EQ(d.app().instrument_page->lanes.open_slot, 0) << "the Pitch tab opens";

  // Two instruments picked, the open one among them: the notice, and the lane takes no clicks.
  d.app().instrument_page->picked = 0b11;
  d.frames(2);
  EXPECT_NE(d.find("2 instruments picked: a lane is one instrument's program, so it is edited with that instrument picked alone."),
            nullptr);
  const std::size_t steps = history().size();
  const std::optional<ImRect> fix = lane_part(d, "fixed 0");
  ASSERT_TRUE(fix);
  d.click_at(*fix);
  d.frames(2);
  EXPECT_EQ(history().size(), steps);
}

// Ctrl held while the wheel turns `notches` over `at`.
void ctrl_wheel(Driver& d, ImVec2 at, float notches) {
  d.move(at);
  d.frame();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_LCTRL;
  e.key.keysym.scancode = SDL_SCANCODE_LCTRL;
  e.key.keysym.mod = KMOD_LCTRL;
  d.ui().queue().push(e);
  d.wheel(notches);
  d.frame();
  e.type = SDL_KEYUP;
  e.key.keysym.mod = 0;
  d.ui().queue().push(e);
  d.frames(2);
}

TEST(LanesPanel, CtrlWheelWidensTheColumnsAndAWideLaneScrollsSideways) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  lib::edit_song("Test long", [](Song& s) {
    Lane& p = s.lanes[s.instr_lanes[0][0]];
    p.data.assign(40, 0);
    p.start = 0, p.repeat = 0, p.end = 39, p.len = 40;
  });
  testing::open_page(d, 0);
  open_lane_tab(d, "Pitch");
  const ImRect before = *lane_part(d, "grid");
  const float column = before.GetWidth() / 40;
  ctrl_wheel(d, before.GetCenter(), 3);
  const std::optional<float> zoomed = d.app().instrument_page->lanes.column_width[0];
  ASSERT_TRUE(zoomed) << "the pitch lane keeps the width zoomed to";
  EXPECT_GT(*zoomed, column);
  EXPECT_LE(*zoomed, std::max(column, 96.0f)) << "at most 96 points a column";
  const ImRect after = *lane_part(d, "grid");
  EXPECT_NEAR(after.GetWidth(), *zoomed * 40, 0.5f);
  EXPECT_GT(d.app().instrument_page->lanes.scroll_x, 0) << "the step under the pointer stays under it";
}

TEST(LanesPanel, AnOwnFirstFrameByteIsTheInstrumentsAndClickingItsLastBitOffMakesItShared) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  lib::edit_song("Test own", [](Song& s) { s.instr_fw[0] = 0x01; });
  testing::open_page(d, 0);
  open_lane_tab(d, "Waveform");
  ASSERT_TRUE(lane_part(d, "first box")) << "the first-frame column of an Own byte";
  const std::optional<ImRect> gate = lane_part(d, "first Gate");
  ASSERT_TRUE(gate);
  d.click_at(*gate);
  d.frames(2);
  EXPECT_EQ(lib::first_frame(0), 0x00) << "$01 with Gate off is Shared";
  EXPECT_EQ(last_step(), "First frame");
  EXPECT_EQ(lane_of(1).data[0], 0x41) << "the program is untouched";
  // Own takes the program's first byte, $41, as the instrument's own; $7F typed then Noise: Carry.
  ASSERT_TRUE(d.click("Own"));
  d.frames(2);
  EXPECT_EQ(lib::first_frame(0), 0x41);
  d.click_at(*lane_part(d, "first box"));
  d.frames(2);
  d.type("7f");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(lib::first_frame(0), 0x7F);
  d.click_at(*lane_part(d, "first Noise"));
  d.frames(2);
  EXPECT_EQ(lib::first_frame(0), 0xFF) << "Carry";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The grip pressed, moved `steps` step widths sideways, the ghost's label read, then let go.
std::string drag_resize_grip(Driver& d, float steps, std::size_t shown) {
  const ImRect grip = *lane_part(d, "resize grip");
  const ImVec2 from(grip.Min.x + 5, grip.GetCenter().y);
  const float step = lane_part(d, "resize lane")->GetWidth() / float(shown);
  d.move(from);
  d.frame();
  d.button(true, from);
  d.frame();
  for (int i = 1; i <= 4; ++i) {
    d.move(ImVec2(from.x + step * steps * float(i) / 4, from.y));
    d.frame();
  }
  std::string label;
  for (const auto& rec : d.log().items)
    if (rec.kind == deckwork::PaintRecord::Kind::Text && rec.text.starts_with("len ")) label = rec.text;
  d.button(false, ImVec2(from.x + step * steps, from.y));
  d.frames(2);
  return label;
}

TEST(LanesPanel, TheResizeGripDraggedProposesALengthAndItsReleaseIsOneResizeLaneStep) {
  Driver d(std::nullopt, {1920, 1440});
  lane_song();
  testing::open_page(d, 0);
  open_lane_tab(d, "Waveform");
  const std::size_t steps = history().size();
  EXPECT_EQ(drag_resize_grip(d, 2.6f, 4), "len 7") << "4 steps and 2.6 step widths: 7";
  EXPECT_EQ(lane_of(1).data.size(), 7u);
  EXPECT_EQ(last_step(), "Resize lane");
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_FALSE(lane_part(d, "resize ghost")) << "the ghost goes with the release";
  // The pitch lane's first cell stands apart: a proposed 5 gives the program 6 steps.
  open_lane_tab(d, "Pitch");
  EXPECT_EQ(drag_resize_grip(d, 2.0f, 3), "len 5");
  EXPECT_EQ(lane_of(0).data.size(), 6u);
  EXPECT_EQ(history().size(), steps + 2);
  // Far left stops at one step.
  EXPECT_EQ(drag_resize_grip(d, -40.0f, 5), "len 1");
  EXPECT_EQ(history().size(), steps + 3);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The Vibrato tab's Rate field typed to 4x, then a note held: the chip's voice 1 frequency rises
// by the curve's step four times a frame, where it rose by one step at the voice's rate.
TEST(LanesPanel, TheVibratoTabsRateTypedStepsTheHeldNotesCurveThatManyTimesAFrame) {
  Driver d(std::nullopt, {1920, 1440});
  constexpr int kStep = 0x10;  // the curve: a ramp of +$10 a step, looping onto itself
  lib::edit_song("Test vibrato curve", [](Song& s) {
    s.instr_vibrato[0] = {0, 0, 0};
    EXPECT_TRUE(s.install_curve_rows(0, 4, {CurveRamp{kStep, 60}}, 0));
  });
  testing::open_page(d, 0);
  // The frequency's move each frame of a held note, in the curve's steps, from its third frame
  // (the first two write the note's control and its own frequency).
  const auto held_moves = [&] {
    if (auto row = testing::instrument_row(d, 0)) d.click_at(ImVec2(row->Min.x + 80, row->GetCenter().y));
    d.frames(2);
    EXPECT_TRUE(d.frames_until_image_taken());
    const testing::FrameTap tap;
    d.push_key_event(true, SDLK_z);
    const bool held = d.frames_until([&] { return testing::gated_voice1_freqs(tap).size() >= 24; }, 30000);
    d.push_key_event(false, SDLK_z);
    d.frames(4);
    EXPECT_TRUE(held);
    const std::vector<int> f = testing::gated_voice1_freqs(tap);
    std::vector<int> moves;
    for (std::size_t i = 2; i < f.size() && i < 24; ++i) moves.push_back((f[i] - f[i - 1]) / kStep);
    return moves;
  };
  const std::vector<int> at_voice_rate = held_moves();
  ASSERT_GE(at_voice_rate.size(), 20u);
  EXPECT_EQ(at_voice_rate, std::vector<int>(at_voice_rate.size(), 1))
      << "one step a frame at the voice's rate";

  open_lane_tab(d, "Vibrato");
  const std::optional<ImRect> rate = lane_part(d, "rate");
  ASSERT_TRUE(rate);
  const std::size_t steps = history().size();
  d.move(rate->GetCenter());
  d.frame();
  for (int i = 0; i < 2; ++i) {
    d.button(true, rate->GetCenter());
    d.frame();
    d.button(false, rate->GetCenter());
    d.frame();
  }
  d.frames(2);
  ASSERT_TRUE(d.app().instrument_page->lanes.rate_text) << "a double click opens the field";
  d.type("4");
  d.frames(2);
  d.key(SDLK_RETURN);
  d.frames(3);
  ASSERT_EQ(lib::lane_rate(0, 4)->rate, 4);
  EXPECT_EQ(last_step(), "Set lane rate");
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_NE(d.find("Rate 4x"), nullptr);

  const std::vector<int> at_4x = held_moves();
  ASSERT_GE(at_4x.size(), 20u);
  EXPECT_EQ(at_4x, std::vector<int>(at_4x.size(), 4)) << "four steps a frame";
}

}  // namespace
}  // namespace app
