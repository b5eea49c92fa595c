// The Capacity page and the rows of the Import page, drawn in a headless toolkit context from
// small reports and choices; judged by the texts and colours drawn and the choices clicked.
#include "caps_page.h"

#include "import_page.h"
#include "page_widgets.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <functional>

namespace pages {
namespace {

const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

pack3::CapacityEntry table(std::string name, std::string unit, uint64_t used, uint64_t cap, bool soft = false) {
  pack3::CapacityEntry e;
  e.name = std::move(name);
  e.unit = std::move(unit);
  e.used = used;
  e.cap = cap;
  e.soft = soft;
  return e;
}

pack3::CapacityDetail placement(uint64_t start, uint64_t length, std::vector<uint8_t> owners) {
  return {"", pack3::PlacementRow{start, length, std::move(owners)}};
}

TEST(CapsTexts, EachTablesNumbersAndNote) {
  struct Case {
    pack3::CapacityEntry e;
    const char* numbers;
    const char* note;
  };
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
  auto over = [](std::vector<pack3::CapacityDetail> d) {
    pack3::CapacityEntry e = table("wave", "rows", 300, 255);
    e.details = std::move(d);
    return CapacityView{std::vector<pack3::CapacityEntry>{table("sequences", "sequences", 3, 254), e}, {}};
  };
  const std::string head = "This song does not pack: `wave` is 300 rows, 45 over the cap of 255. ";
  struct Case {
    CapacityView v;
    std::string line;
  };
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
  };
  for (const Case& c : cases) EXPECT_EQ(caps_status_line(c.v), c.line);
  CapsPageState st;
  select_first_over(st, over({}));
  EXPECT_EQ(st.selected, 1u);
}

TEST(CapsFrame, TheColumnAndTheCloseButtonsHover) {
  EXPECT_EQ(caps_column_width(300), 240);
  EXPECT_EQ(caps_column_width(1000), 936);
  EXPECT_EQ(close_button_fill(kErrorRed, false), kErrorRed);
  // Each channel times 1.35 plus 0.5, clamped and truncated: 204 -> 255, 70 -> 95.
  EXPECT_EQ(close_button_fill(kErrorRed, true), deckwork::Color32::rgb(255, 95, 95));
}

class PiecesTest : public ::testing::Test {
 protected:
  deckwork::Headless h;
  ImVec2 size{1200, 900};
  std::function<void()> body;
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
  wave.details = {placement(1, 100, {1}), placement(101, 200, {2, 3}), placement(301, 100, {4})};
  CapacityView v{std::vector<pack3::CapacityEntry>{table("sequences", "sequences", 3, 254), wave,
                                                   table("records", "records", 2, 64, true)},
                 {}};
  CapsPageState st;
  body = [&] { draw_capacity_page(st, v, grey(), 800); };
  frames(2);
  auto colour_of = [&](std::string_view text) -> std::optional<deckwork::Color32> {
    for (auto& [t, c] : st.lines)
      if (t == text) return c;
    return std::nullopt;
  };
  EXPECT_EQ(colour_of(caps_status_line(v)), kErrorRed);
  EXPECT_EQ(colour_of("300 / 255 rows"), kErrorRed);
  EXPECT_EQ(colour_of("3 / 254 sequences"), grey().text);
  EXPECT_EQ(colour_of("reported, never refused"), grey().text_dim);
  // The first table is shown until the wave table is clicked.
  EXPECT_EQ(colour_of("This table has no breakdown."), grey().text_dim);
  const ImRect* wave_name = nullptr;
  for (auto& [l, r] : st.controls)
    if (l == "wave") wave_name = &r;
  ASSERT_TRUE(wave_name);
  click(wave_name->GetCenter());
  EXPECT_EQ(st.selected, 1u);
  ASSERT_TRUE(colour_of("What fills `wave`"));
  // Longest first, then by start; the one holding row 256 in red.
  std::vector<std::pair<std::string, deckwork::Color32>> rows;
  for (auto& l : st.lines)
    if (l.first.find('%') != std::string::npos) rows.push_back(l);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].first, " 200   101-300  67%");
  EXPECT_EQ(rows[0].second, kErrorRed);
  EXPECT_EQ(rows[1].first, " 100     1-100  33%");
  EXPECT_EQ(rows[1].second, grey().text);
  EXPECT_EQ(rows[2].first, " 100   301-400  33%");
}

TEST_F(PiecesTest, TheSubtuneRowIsSegmentsBelowSixAndANumberBoxFromSix) {
  uint64_t n = 5, index = 0;
  ImRect drawn;
  body = [&] { subtune_row(n, index, grey(), &drawn); };
  frames(2);
  // Five segments across the control: the last one is subtune 5.
  click(ImVec2(drawn.Max.x - drawn.GetWidth() / 10, drawn.GetCenter().y));
  EXPECT_EQ(index, 4u);
  // Six: a number box where a typed 9 selects the last subtune.
  n = 6;
  index = 0;
  frames(2);
  const ImVec2 box = drawn.GetCenter();
  h.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  click(box);
  h.key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  frame();
  h.key(true, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
  frame();
  h.key(false, SDLK_a, SDL_SCANCODE_A);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.text[0] = '9';
  h.ui().queue().push(t);
  frame();
  h.key(true, SDLK_RETURN, SDL_SCANCODE_RETURN);
  frame();
  h.key(false, SDLK_RETURN, SDL_SCANCODE_RETURN);
  frames(2);
  EXPECT_EQ(index, 5u);
}

TEST_F(PiecesTest, TheReportsButtonsAndNotes) {
  bool names_file = false, again = false, choose = false;
  std::vector<std::pair<std::string, ImRect>> drawn;
  std::vector<std::string> lines;
  const std::vector<Note> notes = {{"filter table rows", 3}, {"the song's title", 0}};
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
  click(drawn[0].second.GetCenter());
  EXPECT_TRUE(again);
  EXPECT_FALSE(choose);
}

TEST_F(PiecesTest, ASwitchRowFlipsOnItsSwitchAndOnItsLabel) {
  bool on = false;
  ImRect drawn;
  body = [&] { on = switch_row("run program", on, grey(), {}, &drawn); };
  frames(2);
  EXPECT_FLOAT_EQ(drawn.GetWidth(), 34);
  EXPECT_FLOAT_EQ(drawn.GetHeight(), 18);
  click(drawn.GetCenter());
  EXPECT_TRUE(on);
  click(ImVec2(drawn.Max.x + 20, drawn.GetCenter().y));
  EXPECT_FALSE(on) << "the label flips it back";
}

TEST(UnusedTexts, TheProgramSummaryAndLongListsOfNames) {
  struct Case {
    std::size_t curves, arpeggios, stepped, empty;
    const char* summary;
  };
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
  for (int i = 0; i < 13; ++i) names.push_back(strf("%02X", i));
  EXPECT_EQ(joined_names(names), "00, 01, 02, 03, 04, 05, 06, 07, 08, 09, 0A, 0B and 1 more");
  names.pop_back();
  EXPECT_EQ(joined_names(names), "00, 01, 02, 03, 04, 05, 06, 07, 08, 09, 0A, 0B");
}

class UnusedBlockTest : public lib_testing::StoreTest {
 protected:
  deckwork::Headless h;
  CapsPageState st;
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
    st.lines.clear();
    st.controls.clear();
    draw_caps_unused(st, env, grey());
    ImGui::End();
    h.ui().end_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  bool drew(std::string_view text) const {
    return std::any_of(st.lines.begin(), st.lines.end(), [&](const auto& l) { return l.first == text; });
  }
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
  std::size_t patterns() { return lib::with_song([](const Song* s) { return s->pattern_count(); }); }
  std::size_t instruments() { return lib::with_song([](const Song* s) { return s->names.size(); }); }
};

TEST_F(UnusedBlockTest, ALeftOverPatternIsCleanedInOneStepAndThenNothingIsLeftToClean) {
  lib::edit_song("spare pattern", [](Song& s) {
    s.pool.push_back(std::vector<uint8_t>(4 * 16, 0));
    s.cmds.push_back(std::vector<uint8_t>(3 * 16, 0));
  });
  const std::size_t before = patterns();
  frames(2);
  EXPECT_TRUE(drew("1 left over"));
  const std::size_t steps = lib::history_labels().first.size();
  click("Clean clip patterns");
  EXPECT_EQ(patterns(), before - 1);
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "Clean up clip patterns");
  EXPECT_TRUE(drew("0 left over")) << "counted again for the new generation";
  click("Clean clip patterns");
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1) << "a row with nothing left over cannot be cleaned";
}

TEST_F(UnusedBlockTest, UnplayedInstrumentsGoButTheExceptionsStayAndTheAppLearnsWhichWent) {
  lib::edit_song("instruments", [](Song& s) {
    while (s.names.size() < 4) s.add_instrument();
  });
  const std::size_t n = instruments();
  ASSERT_EQ(n, 4u);
  frames(2);
  const std::size_t unplayed = lib::with_song([](const Song* s) { return s->unused_instruments().size(); });
  ASSERT_GE(unplayed, 3u) << "the added instruments play no note";
  // Instrument 02 is the toolbar's Instr: it stays and is not counted.
  env.exceptions = {2};
  frames(2);
  EXPECT_TRUE(drew(strf("%zu unplayed", unplayed - 1)));
  click("Clean instruments");
  EXPECT_EQ(instruments(), n - (unplayed - 1));
  EXPECT_EQ(lib::history_labels().first.back(), "Clean up instruments");
  ASSERT_FALSE(st.removed_instruments.empty());
  EXPECT_TRUE(std::is_sorted(st.removed_instruments.rbegin(), st.removed_instruments.rend())) << "highest first";
  EXPECT_EQ(std::find(st.removed_instruments.begin(), st.removed_instruments.end(), 2), st.removed_instruments.end());
}

}  // namespace
}  // namespace pages
