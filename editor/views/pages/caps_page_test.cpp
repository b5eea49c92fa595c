// The Capacity page and the rows of the Import page, drawn in a headless toolkit context from
// small reports and choices; judged by the texts and colours drawn and the choices clicked.
#include "caps_page.h"

#include "import_page.h"
#include "page_widgets.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"

#include "mapping/texts.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <functional>

namespace pages {
namespace {

// Expected text colours are read from the theme passed to the drawing code, so changing the
// theme's colours does not break the tests.
const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

// Starts without details; tests that need placements assign them afterwards. By default the cap is
// a hard one.
pack3::CapacityEntry table(std::string name, std::string unit, uint64_t used, uint64_t cap, bool soft = false) {
  pack3::CapacityEntry e;
  e.name = std::move(name);
  e.unit = std::move(unit);
  e.used = used;
  e.cap = cap;
  e.soft = soft;
  return e;
}

// Leaves the places empty and the extra field at 0, which is enough for tables described by rows
// and owners.
pack3::CapacityDetail placement(uint64_t start, uint64_t length, std::vector<uint8_t> owners) {
  return {pack3::PlacementRow{start, length, std::move(owners), {}, 0}};
}

TEST(CapsTexts, EachTablesNumbersAndNote) {
  struct Case {
    pack3::CapacityEntry e;
    const char* numbers;
    const char* note;
  };
  // The note is the distance to the cap: 255 - 40 = 215 free, 300 - 255 = 45 over. Commands within
  // their cap of 128 count against 255 instead, so 70 rows leave 185 and stand 6 past 64. At 130
  // the real cap of 128 is shown again, with 2 over.
  const std::vector<Case> cases = {
      {table("wave", "rows", 40, 255), "40 / 255 rows", "215 free"},
      {table("filt", "bytes", 300, 255), "300 / 255 bytes", "45 over"},
      {table("records", "records", 70, 64, true), "70 / 64 records", "reported, never refused"},
      // The commands table within its cap is shown against 255 with the rows past 64 at a cost.
      {table("commands", "rows", 70, 128), "70 / 255 rows", "185 free, 6 past 64 at a cost"},
      {table("commands", "rows", 30, 128), "30 / 255 rows", "225 free, past 64 at a cost"},
      {table("commands", "rows", 130, 128), "130 / 128 rows", "2 over"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(caps_numbers(c.e), c.numbers) << c.e.name;
    EXPECT_EQ(caps_note(c.e), c.note) << c.e.name;
  }
}

TEST(CapsTexts, TheStatusLineNamesTheTableOverAndWhoOwnsTheRowPastTheCap) {
  // Puts the overfull wave table second, after one within its cap, so the code under test has to
  // look past the first table. Only the details vary between cases.
  auto over = [](std::vector<pack3::CapacityDetail> d) {
    pack3::CapacityEntry e = table("wave", "rows", 300, 255);
    e.details = std::move(d);
    return CapacityView{std::vector<pack3::CapacityEntry>{table("sequences", "sequences", 3, 254), e}, {}};
  };
  const std::string head = "This song does not pack: `wave` is 300 rows, 45 over the cap of 255. ";
  // Here the clip is just its printed text, and the voice counts from 0, so voice 1 is expected as
  // V2.
  auto place = [](const char* clip, uint32_t tick, uint8_t voice) {
    pack3::RowPlace p;
    p.clip = clip, p.tick = tick, p.voice = voice;
    return p;
  };
  // 256 sequences, the 255th played by one place.
  auto sequences = [](pack3::RowPlace at) {
    pack3::CapacityEntry e = table("sequences", "sequences", 256, 254);
    // Each placement is one row long and numbered from 1, so row k is placement k. The first row
    // past a cap of 254 is 255.
    for (uint64_t k = 1; k <= 256; ++k) {
      pack3::CapacityDetail d = placement(k, 1, {});
      // Only this placement gets a place, so a status line that names the clip must have found
      // exactly this row.
      if (k == 255) d.placement->places = {at};
      e.details.push_back(std::move(d));
    }
    return CapacityView{std::vector<pack3::CapacityEntry>{e}, {}};
  };
  const std::string seq_head =
      "This song does not pack: `sequences` is 256 sequences, 2 over the cap of 254. ";
  struct Case {
    CapacityView v;
    std::string line;
  };
  // Covers each source of the message: no report, a refusal with and without tables, a song that
  // fits, and then the owner of row 256. Rows 1 to 200 miss that row, 201 to 300 contain it, and a
  // span of 45 from 256 begins exactly on it. A refusal is expected to be shown even when the
  // tables fit.
  const std::vector<Case> cases = {
      {CapacityView{}, "No capacity report yet."},
      {CapacityView{{}, "too long"}, "The packer refused this song: too long"},
      {CapacityView{std::vector<pack3::CapacityEntry>{table("wave", "rows", 3, 255)}, {}}, ""},
      {CapacityView{std::vector<pack3::CapacityEntry>{table("wave", "rows", 3, 255)}, "no room"},
       "The packer refused this song: no room"},
      {over({placement(1, 200, {1})}), head + "The row past the cap is in no placement."},
      {over({placement(1, 200, {1}), placement(201, 100, {})}),
       head + "Row 256 was placed by a command and belongs to no instrument."},
      {over({placement(201, 100, {0x1A})}), head + "Row 256 belongs to instrument 1A."},
      {over({placement(256, 45, {2, 3, 4})}), head + "Row 256 belongs to 3 instruments sharing one program."},
      // A sequence has no owner instrument: the clip that plays it, or the gap, names it.
      {sequences(place("0A", 48, 1)), seq_head + "Row 255 is the sequence of clip 0A on V2."},
      {sequences(place("--", 48, 2)), seq_head + "Row 255 is the sequence of a gap on V3 at tick 48."},
  };
  for (const Case& c : cases) EXPECT_EQ(caps_status_line(c.v), c.line);
  CapsPageState st;
  // The wave table has no details here, so the choice rests on used and cap alone. Index 1 is
  // expected because table 0 holds 3 of 254.
  select_first_over(st, over({}));
  EXPECT_EQ(st.selected, 1u);
}

TEST(CapsFrame, TheColumnAndTheCloseButtonsHover) {
  // The second width is 64 less than its input. Taking 64 from 300 would give 236, below the 240
  // expected here.
  EXPECT_EQ(caps_column_width(300), 240);
  EXPECT_EQ(caps_column_width(1000), 936);
  // Without the pointer over the button the colour passes through unchanged.
  EXPECT_EQ(close_button_fill(kErrorRed, false), kErrorRed);
  // Each channel times 1.35 plus 0.5, clamped and truncated: 204 -> 255, 70 -> 95.
  EXPECT_EQ(close_button_fill(kErrorRed, true), deckwork::Color32::rgb(255, 95, 95));
}

// Runs a single piece of drawing code inside a plain window with simulated input. A test sets body
// first, then runs frames and reads what the drawing left in its local variables.
class PiecesTest : public lib_testing::StoreTest {
 protected:
  // The base fixture's setup runs first, and only then is the song started.
  void SetUp() override {
    StoreTest::SetUp();
    start("song");
  }
  deckwork::Headless h;
  ImVec2 size{1200, 900};
  // Must be set before the first frame, since calling an empty std::function throws. Tests capture
  // locals by reference, so changing one alters what the next frame draws.
  std::function<void()> body;
  // Fonts are rebuilt before the frame begins, and the window's position and size are set before
  // Begin because ImGui applies them to the next window opened. With the window at the origin and
  // as large as the frame, the rectangles drawn can be used directly as mouse positions.
  void frame() {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    h.ui().end_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Moving, pressing and releasing each get a frame of their own, so the widget sees the pointer
  // arrive before the button goes down and sees the press before the release. The two frames at
  // the end let the result of the click be drawn. The point is passed by value, so redrawing
  // cannot change it midway.
  void click(ImVec2 p) {
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frames(2);
  }
};

TEST_F(PiecesTest, ThePageMarksThePlacementPastTheCapAndListsBiggestFirst) {
  pack3::CapacityEntry wave = table("wave", "rows", 300, 255);
  // The three spans cover rows 1 to 400 while the table reports 300 used. Shares are taken from
  // the reported 300, which gives 33, 67 and 33. Row 256 lies in the second span.
  wave.details = {placement(1, 100, {1}), placement(101, 200, {2, 3}), placement(301, 100, {4})};
  // One table of each sort: within its cap, over it, and soft.
  CapacityView v{std::vector<pack3::CapacityEntry>{table("sequences", "sequences", 3, 254), wave,
                                                   table("records", "records", 2, 64, true)},
                 {}};
  CapsPageState st;
  body = [&] { draw_capacity_page(st, v, grey(), 800); };
  frames(2);
  // Returns the colour of the first line with exactly this text. A text that was not drawn gives
  // no value, so comparing it with a colour fails as well.
  auto colour_of = [&](std::string_view text) -> std::optional<deckwork::Color32> {
    for (auto& [t, c] : st.lines)
      if (t == text) return c;
    return std::nullopt;
  };
  // Red is expected for the status line and for the numbers of the table over its cap; the table
  // that fits keeps the normal text colour and the note on the soft one is dimmed.
  EXPECT_EQ(colour_of(caps_status_line(v)), kErrorRed);
  EXPECT_EQ(colour_of("300 / 255 rows"), kErrorRed);
  EXPECT_EQ(colour_of("3 / 254 sequences"), grey().text);
  EXPECT_EQ(colour_of("reported, never refused"), grey().text_dim);
  // The first table is shown until the wave table is clicked.
  EXPECT_EQ(colour_of("This table has no breakdown."), grey().text_dim);
  const ImRect* wave_name = nullptr;
  for (auto& [l, r] : st.controls)
    if (l == "wave") wave_name = &r;
  // Stops the test here because the pointer is dereferenced next.
  ASSERT_TRUE(wave_name);
  // The centre is worked out before click runs any frame, so it does not matter if drawing
  // rebuilds the list the pointer leads into.
  click(wave_name->GetCenter());
  EXPECT_EQ(st.selected, 1u);
  ASSERT_TRUE(colour_of("What fills `wave`"));
  // Longest first, then by start; the one holding row 256 in red.
  std::vector<std::pair<std::string, deckwork::Color32>> rows;
  // The percent sign picks out the program rows, since they carry the share column.
  for (auto& l : st.lines)
    if (l.first.find('%') != std::string::npos) rows.push_back(l);
  ASSERT_EQ(rows.size(), 3u);
  // The share is 200 of 300, rounded from 66.7, and the widths pad the length to four places and
  // the range to nine.
  EXPECT_EQ(rows[0].first, " 200   101-300  67%  ");
  EXPECT_EQ(rows[0].second, kErrorRed);
  EXPECT_EQ(rows[1].first, " 100     1-100  33%  ");
  EXPECT_EQ(rows[1].second, grey().text);
  EXPECT_EQ(rows[2].first, " 100   301-400  33%  ");
  // An owner's name opens that instrument on the waveform lane.
  const ImRect* owner = nullptr;
  // The label is the bare number, as expected for an instrument without a name.
  for (auto& [l, r] : st.controls)
    if (l == "04") owner = &r;
  ASSERT_TRUE(owner);
  click(owner->GetCenter());
  ASSERT_TRUE(st.link);
  EXPECT_EQ(st.link->kind, FillLink::Kind::Instrument);
  EXPECT_EQ(st.link->instrument, 4);
  // Slot 1 is the waveform lane, which table_slot gives for the wave table.
  EXPECT_EQ(st.link->slot, 1);
}

TEST_F(PiecesTest, TheSubtuneRowIsSegmentsBelowSixAndANumberBoxFromSix) {
  // Both values are captured by reference: raising n switches the control on the next frame, and
  // the index counts from 0.
  uint64_t n = 5, index = 0;
  ImRect drawn;
  body = [&] { subtune_row(n, index, grey(), &drawn); };
  frames(2);
  // Five segments across the control: the last one is subtune 5.
  click(ImVec2(drawn.Max.x - drawn.GetWidth() / 10, drawn.GetCenter().y));
  // The click landed a tenth of the width in from the right edge, the middle of the last of five
  // segments.
  EXPECT_EQ(index, 4u);
  // Six: a number box where a typed 9 selects the last subtune.
  n = 6;
  // Goes back to the first subtune so that the final value can only come from the typing.
  index = 0;
  // Draws the new control and refreshes its rectangle before the centre is read.
  frames(2);
  const ImVec2 box = drawn.GetCenter();
  // A click with Ctrl held opens ImGui's drag and slider boxes for typing. Ctrl goes down before
  // the click and comes up after it.
  h.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  click(box);
  h.key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  frame();
  // Ctrl+A selects the number already there, so the typed digit replaces it and is not added to
  // it.
  h.key(true, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
  frame();
  h.key(false, SDLK_a, SDL_SCANCODE_A);
  // The event is zeroed first, so the text ends right after the one character written below.
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.text[0] = '9';
  h.ui().queue().push(t);
  frame();
  // Enter commits the typed number.
  h.key(true, SDLK_RETURN, SDL_SCANCODE_RETURN);
  frame();
  h.key(false, SDLK_RETURN, SDL_SCANCODE_RETURN);
  frames(2);
  // The typed 9 is above the 6 subtunes, so it is held to the sixth, index 5.
  EXPECT_EQ(index, 5u);
}

TEST_F(PiecesTest, TheReportsButtonsAndNotes) {
  // These collect clicks over several frames.
  bool names_file = false, again = false, choose = false;
  std::vector<std::pair<std::string, ImRect>> drawn;
  std::vector<std::string> lines;
  // A count of 3 is expected in front of the text with an x, while a count of 0 leaves the text
  // alone.
  const std::vector<Note> notes = {{"filter table rows", 3}, {"the song's title", 0}};
  // The lists are emptied on each frame so that they describe only the latest one. The flags are
  // combined with |= because a button reports its click for one frame, and the frames after it
  // would overwrite a plain assignment.
  body = [&] {
    drawn.clear();
    lines.clear();
    bool a = false, c = false;
    import_report_buttons(names_file, a, c, &drawn);
    again |= a;
    choose |= c;
    import_report_notes(notes, grey(), &lines);
  };
  frames(2);
  ASSERT_EQ(drawn.size(), 1u) << "a report that names no file offers only another song";
  EXPECT_EQ(drawn[0].first, "Choose another song...");
  EXPECT_EQ(lines, (std::vector<std::string>{"3 x filter table rows", "the song's title"}));
  names_file = true;
  frames(2);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].first, "Import again...");
  // Clicks the first of the two buttons; the checks below make sure that the other one did not
  // answer too.
  click(drawn[0].second.GetCenter());
  EXPECT_TRUE(again);
  EXPECT_FALSE(choose);
}

TEST_F(PiecesTest, ASwitchRowFlipsOnItsSwitchAndOnItsLabel) {
  bool on = false;
  ImRect drawn;
  // The caller owns the state: the row is given the current value and returns the next one, which
  // is fed back on the following frame.
  body = [&] { on = switch_row("run program", on, grey(), {}, &drawn); };
  frames(2);
  // The rectangle handed back is the switch alone, not the whole row, which is why the label is
  // reached by an offset below.
  EXPECT_FLOAT_EQ(drawn.GetWidth(), 34);
  EXPECT_FLOAT_EQ(drawn.GetHeight(), 18);
  click(drawn.GetCenter());
  EXPECT_TRUE(on);
  // Twenty pixels past the right edge lies outside the switch, so only the label can react.
  click(ImVec2(drawn.Max.x + 20, drawn.GetCenter().y));
  EXPECT_FALSE(on) << "the label flips it back";
}

TEST(UnusedTexts, TheProgramSummaryAndLongListsOfNames) {
  struct Case {
    std::size_t curves, arpeggios, stepped, empty;
    const char* summary;
  };
  // A count of 1 takes the singular, "stepped" never changes, and the empty programs are left out
  // when there are none. With all four at zero the summary is empty.
  const Case cases[] = {{2, 1, 3, 0, "2 curves, 1 arpeggio, 3 stepped"},
                        {1, 2, 1, 2, "1 curve, 2 arpeggios, 1 stepped, 2 empty"},
                        {0, 0, 0, 0, ""}};
  for (const Case& c : cases) {
    UnusedItems u;
    u.curves = c.curves;
    u.arpeggios = c.arpeggios;
    u.stepped = c.stepped;
    u.empty = c.empty;
    EXPECT_EQ(unused_program_summary(u), c.summary);
  }
  std::vector<std::string> names;
  // Thirteen names are one more than the list prints: 00 to 0B are written out and 0C becomes "and
  // 1 more". After one is removed, twelve fit and the tail disappears.
  for (int i = 0; i < 13; ++i) names.push_back(strf("%02X", i));
  EXPECT_EQ(joined_names(names), "00, 01, 02, 03, 04, 05, 06, 07, 08, 09, 0A, 0B and 1 more");
  names.pop_back();
  EXPECT_EQ(joined_names(names), "00, 01, 02, 03, 04, 05, 06, 07, 08, 09, 0A, 0B");
}

// Draws only the block of unused items. The page state lives in the fixture, so it carries over
// from one frame to the next as it would in a running page.
class UnusedBlockTest : public lib_testing::StoreTest {
 protected:
  deckwork::Headless h;
  CapsPageState st;
  // Tests change this between frames to set the conditions the block is drawn under.
  UnusedEnv env;
  void SetUp() override {
    StoreTest::SetUp();
    start("song");
  }
  void frame() {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(ImVec2(1200, 900), 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 900));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    // Cleared before each drawing, so drew and click see what the latest frame showed and no
    // leftovers.
    st.lines.clear();
    st.controls.clear();
    draw_caps_unused(st, env, grey());
    ImGui::End();
    h.ui().end_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Matches the whole line, so "1 left over" is not found inside "11 left over".
  bool drew(std::string_view text) const {
    return std::any_of(st.lines.begin(), st.lines.end(), [&](const auto& l) { return l.first == text; });
  }
  // Finds the control by its label after drawing fresh frames. The centre is copied out before the
  // next frame, because a frame clears st.controls and would leave the pointer dangling. A missing
  // label ends only this helper, not the test that called it.
  void click(std::string_view control) {
    frames(2);
    const ImRect* r = nullptr;
    for (auto& [l, rr] : st.controls)
      if (l == control) r = &rr;
    ASSERT_TRUE(r) << control;
    const ImVec2 p = r->GetCenter();
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frames(2);
  }
  // Read from the song in the store, not from the page, so the tests check the real effect of a
  // click.
  std::size_t patterns() { return lib::with_song([](const Song* s) { return s->pattern_count(); }); }
  std::size_t instruments() { return lib::with_song([](const Song* s) { return s->names.size(); }); }
};

TEST_F(UnusedBlockTest, ALeftOverPatternIsCleanedInOneStepAndThenNothingIsLeftToClean) {
  // Adds one entry to pool and one to cmds, so the two lists grow together. No clip is pointed at
  // the new pattern, which is what makes it left over.
  lib::edit_song("spare pattern", [](Song& s) {
    s.pool.push_back(std::vector<uint8_t>(4 * 16, 0));
    s.cmds.push_back(std::vector<uint8_t>(3 * 16, 0));
  });
  // Taken after the edit, so the spare pattern is included and cleaning must bring the count down
  // by one.
  const std::size_t before = patterns();
  frames(2);
  EXPECT_TRUE(drew("1 left over"));
  // Also taken after the edit, so any further label comes from the cleaning.
  const std::size_t steps = lib::history_labels().first.size();
  click("Clean clip patterns");
  EXPECT_EQ(patterns(), before - 1);
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "Clean up clip patterns");
  EXPECT_TRUE(drew("0 left over")) << "counted again for the new generation";
  // The helper requires the control to be drawn still; the click must simply add no step to the
  // history.
  click("Clean clip patterns");
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1) << "a row with nothing left over cannot be cleaned";
}

TEST_F(UnusedBlockTest, UnplayedInstrumentsGoButTheExceptionsStayAndTheAppLearnsWhichWent) {
  // Adds instruments until there are four, however many the new song starts with.
  lib::edit_song("instruments", [](Song& s) {
    while (s.names.size() < 4) s.add_instrument();
  });
  const std::size_t n = instruments();
  ASSERT_EQ(n, 4u);
  frames(2);
  // Asks the song itself which instruments are unplayed, so the numbers expected below do not
  // depend on what the starting song plays.
  const std::size_t unplayed = lib::with_song([](const Song* s) { return s->unused_instruments().size(); });
  ASSERT_GE(unplayed, 3u) << "the added instruments play no note";
  // Instrument 02 is the toolbar's Instr: it stays and is not counted.
  env.exceptions = {2};
  // The block reads the exceptions when it is drawn, so frames must run before its text is
  // checked.
  frames(2);
  EXPECT_TRUE(drew(strf("%zu unplayed", unplayed - 1)));
  click("Clean instruments");
  // All the unplayed instruments go except the excepted one. With 3 of 4 unplayed, 2 are removed
  // and 2 remain.
  EXPECT_EQ(instruments(), n - (unplayed - 1));
  EXPECT_EQ(lib::history_labels().first.back(), "Clean up instruments");
  ASSERT_FALSE(st.removed_instruments.empty());
  // Ascending order read backwards is descending order read forwards. Going from the highest down,
  // removing one entry does not shift the numbers still to be removed.
  EXPECT_TRUE(std::is_sorted(st.removed_instruments.rbegin(), st.removed_instruments.rend())) << "highest first";
  EXPECT_EQ(std::find(st.removed_instruments.begin(), st.removed_instruments.end(), 2), st.removed_instruments.end());
}


// ---- What fills each table ----------------------------------------------------------------

pack3::RowPlace place(uint8_t voice, std::optional<uint32_t> clip, uint32_t tick, std::optional<PatternCommand> cell = {},
                      bool automation = false) {
  // The clip's text is only a filler, because caps_where_list goes by clip_index; leaving the clip
  // out makes the place a gap. Source 1 marks an automation lane.
  pack3::RowPlace p;
  p.clip = clip ? "00" : "--";
  p.cell = cell;
  p.tick = tick;
  p.source = automation ? 1 : 0;
  p.voice = voice;
  p.clip_index = clip;
  return p;
}

// Drops the links so that a whole list can be compared by its wording; the links are checked
// separately.
std::vector<std::string> texts(const std::vector<FillSegment>& segs) {
  std::vector<std::string> out;
  for (const FillSegment& s : segs) out.push_back(s.text);
  return out;
}

TEST(CapsFillTexts, CommandTextsAsTheTrackerPrintsThem) {
  // The bracketed FLT value is built with the same function the code calls, so the case checks
  // that it is added and where, not its wording. The SWG case has a high byte of 5, below 32, and
  // kind 17 lies past CMD_ARP.
  const std::pair<PatternCommand, std::string> cases[] = {
      {{CMD_VOL, 8, 0}, "VOL 08"},
      {{CMD_TMP, 6, 0}, "TMP 06"},
      {{CMD_FX, 1, 2}, "FX. 01 02"},
      {{CMD_SWG, 0x10, 5}, "SWG 10 05 (plays flat)"},
      {{CMD_FLT, 2, 0x40}, "FLT 02 40 (" + app::command_value_text(CMD_FLT, 2, 0x40) + ")"},
      {{17, 1, 1}, "???"},
      {{0, 0, 0}, "---"},
  };
  for (const auto& [c, text] : cases) EXPECT_EQ(command_row_text(c.kind, c.p1, c.p2), text);
}

TEST(CapsFillTexts, WhereListsMergeEqualPlacesAndTellLanesAndGaps) {
  Song s;
  // The same clip is placed three times, so the places differ in index and tick but produce equal
  // texts.
  ClipInst bass;
  bass.seq = 0x0A;
  bass.name = "Bass";
  s.arrangement[0] = {bass, bass, bass};
  // The last place asks for clip 7 on a voice with three clips, which must be treated as a gap.
  const std::vector<pack3::RowPlace> places = {place(0, 0, 0), place(0, 1, 16), place(0, 2, 32),
                                               place(0, 1, 20, {}, true), place(1, std::nullopt, 40),
                                               place(0, 7, 50)};
  // Six places make four entries: three merge, and the automation place and the two gaps stay
  // apart. With the commas between them, the entries sit at the even positions used below.
  const std::vector<FillSegment> w = caps_where_list(s, places);
  EXPECT_EQ(texts(w), (std::vector<std::string>{"V1 0A: Bass x3", ", ", "V1 0A: Bass (automation)", ", ",
                                                "V2 gap at tick 40", ", ", "V1 gap at tick 50"}));
  ASSERT_TRUE(w[0].link);
  EXPECT_EQ(w[0].link->kind, FillLink::Kind::Clip);
  EXPECT_EQ(w[0].link->clip, 0u) << "the first of the merged places";
  EXPECT_FALSE(w[4].link) << "a gap opens nothing";
  EXPECT_FALSE(w[6].link) << "a clip index past the voice's clips is a gap";
}

TEST(CapsFillTexts, OrderlistsCommandRowsAndTheirOrder) {
  Song s;
  s.arrangement[0] = {ClipInst{}};
  pack3::CapacityEntry ol = table("orderlist", "bytes", 9, 255);
  // Nine bytes less 3 sequences and 2 at the end leave 4, or two transpose changes. The next row
  // has 4 bytes, fewer than the 5 needed, and must give 0 and not a wrapped number.
  pack3::PlacementRow nine{0, 9, {}, {place(0, 0, 0), place(0, 0, 4), place(0, 0, 8)}, 0};
  pack3::PlacementRow four{1, 4, {}, {place(1, std::nullopt, 0), place(1, std::nullopt, 4), place(1, std::nullopt, 8)}, 0};
  const auto rows = orderlist_rows(s, ol, {&nine, &four});
  EXPECT_EQ(rows[0].segments.front().text, "3 sequences, 2 transpose changes: ");
  EXPECT_EQ(rows[0].text, "V1    9 bytes  ");
  EXPECT_EQ(rows[1].segments.front().text, "3 sequences, 0 transpose changes: ");

  // One row whose two places carry different operands, to reach the "like it" wording.
  pack3::PlacementRow two_texts{1, 1, {}, {place(0, 0, 0, PatternCommand{CMD_FLT, 2, 0x40}),
                                           place(0, 0, 4, PatternCommand{CMD_FLT, 2, 0x41})}, 0};
  pack3::PlacementRow nowhere{2, 1, {}, {}, 0};
  // This row and the next differ only in their start, so their order depends on the final
  // tie-break.
  pack3::PlacementRow vol{3, 1, {}, {place(0, 0, 0, PatternCommand{CMD_VOL, 3, 0})}, 0};
  pack3::PlacementRow vol_low{4, 1, {}, {place(0, 0, 0, PatternCommand{CMD_VOL, 3, 0})}, 0};
  const auto cmds = command_rows(s, {&two_texts, &nowhere, &vol, &vol_low}, std::nullopt);
  EXPECT_EQ(cmds[0].command->text, command_row_text(CMD_FLT, 2, 0x40) + " and 1 like it");
  EXPECT_EQ(cmds[0].command->uses, 2u);
  EXPECT_EQ(cmds[1].command->text, "used nowhere");
  EXPECT_EQ(cmds[1].command->group, 1);
  // By Command: commands before the rest, by mnemonic, then operands, then row.
  std::vector<const FillRow*> order{&cmds[0], &cmds[1], &cmds[2], &cmds[3]};
  // Sorts pointers to the rows and returns their starts, which identify them. Each call begins
  // again from the same order, so one sort cannot influence the next.
  auto sorted = [&](uint8_t column, bool reversed) {
    std::vector<const FillRow*> v = order;
    std::stable_sort(v.begin(), v.end(), [&](const FillRow* a, const FillRow* b) {
      return command_row_before(*a, *b, column, reversed);
    });
    std::vector<uint64_t> starts;
    for (const FillRow* r : v) starts.push_back(r->start);
    return starts;
  };
  // FLT comes before VOL by mnemonic, the two equal VOL rows follow by start, and the unused row
  // is last because of its group.
  EXPECT_EQ(sorted(1, false), (std::vector<uint64_t>{1, 3, 4, 2}));
  // The uses are 0, 1, 1 and 2; the two rows with one use are ordered by start.
  EXPECT_EQ(sorted(2, false), (std::vector<uint64_t>{2, 3, 4, 1}));
  // The tied rows 3 and 4 change places as well, which a reversal of the uses alone would not do.
  EXPECT_EQ(sorted(2, true), (std::vector<uint64_t>{1, 4, 3, 2})) << "exactly reversed";
}

TEST(CapsFillTexts, ProgramRowsBiggestFirstAndTheWaveReasons) {
  Song s;
  s.names = {"Lead", "Lead 2"};
  // The three lanes differ in their data, which is what makes them unlike each other when
  // compared.
  Lane pitch, wave, other_pitch;
  pitch.len = 13;
  pitch.data = {1};
  wave.len = 20;
  wave.data = {2};
  other_pitch.data = {3};
  // The order matters: the instruments below refer to these lanes by position, 1 for pitch, 2 for
  // the waveform and 3 for the other pitch. Lane 0 is a default one for the slots not under test.
  s.lanes = {Lane{}, pitch, wave, other_pitch};
  s.instr_lanes[0] = {1, 2, 0, 0, 0, 0};
  s.instr_lanes[1] = {3, 2, 0, 0, 0, 0};
  pack3::CapacityEntry w = table("wave", "rows", 300, 255);
  // The long span covers rows 21 to 280 and so holds row 256. The two others are equally long,
  // which brings the order by start into play.
  w.details = {placement(1, 20, {1}), placement(21, 260, {0}), placement(281, 20, {})};
  const FillList list = caps_fill_list(s, w);
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[0].start, 21u);
  EXPECT_TRUE(list.rows[0].past_cap) << "it holds row 256";
  EXPECT_EQ(list.rows[1].start, 1u) << "of equal length, the smaller start first";
  EXPECT_EQ(texts(list.rows[0].segments), (std::vector<std::string>{"00 Lead"}));
  EXPECT_EQ(texts(list.rows[2].segments), (std::vector<std::string>{"placed by a command"}));
  // Instrument 01 shares 00's waveform lane under another pitch lane; 00's lanes merge over 260 rows.
  EXPECT_EQ(texts(list.rows[0].reasons),
            (std::vector<std::string>{"The waveform lane of ", "01 Lead 2", " under another ", "pitch lane",
                                      " (an arpeggio variant). ", "13 pitch steps", " against ", "20 waveform steps",
                                      " merge over 260 rows."}));
  ASSERT_TRUE(list.rows[0].reasons[1].link);
  // The link opens the instrument that was found, 1, on the lane the two have alike, slot 1.
  EXPECT_EQ(*list.rows[0].reasons[1].link, (FillLink{FillLink::Kind::Instrument, 1, 1, 0, 0}));
  // Over 20 rows the program settles early: no steps sentence.
  const pack3::PlacementRow settled{21, 20, {0}, {}, 0};
  // The list is given only the other placement, which is enough to find the match. A length of 20
  // does not exceed the longer lane's 20 steps, so the text ends with the first sentence.
  const auto short_one = wave_share_reason(s, settled, {&*w.details[0].placement});
  EXPECT_EQ(texts(short_one).back(), " (an arpeggio variant). ");
}

}  // namespace
}  // namespace pages
