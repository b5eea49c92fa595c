// The Song settings tab drawn frame by frame in a headless toolkit context, its values dragged
// with the pointer; judged through the song and its history in the store and the lines drawn.
#include "settings_page.h"
#include "page_widgets.h"

#include "mapping/texts.h"
#include "sidcore/engine/metro.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

namespace pages {
namespace {

const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

// The state lives across frames as it would in the App, while the environment is built anew in
// each frame, so a test changes help_on or size between frames and the next frame sees it. Tests
// act through the pointer and keys, then read the song back from the store and the drawn lines and
// rects from st.
class SongSettingsTest : public lib_testing::StoreTest {
 protected:
  deckwork::Headless h;
  SettingsPageState st;
  ImVec2 size{1600, 1200};
  double now = 0;
  std::vector<HelpColumn> help_calls;
  bool help_on = true;

  void SetUp() override {
    StoreTest::SetUp();
    start("song");
  }
  void frame() {
    // The font atlas must not change inside an ImGui frame, so a due rebuild comes before
    // begin_frame.
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    // The clock advances by a fixed sixtieth of a second, so waits are counted in frames and do
    // not depend on the machine: 0.15 s is 9 frames.
    now += 1.0 / 60.0;
    // The window sits at the origin with the full display size, so the rects in st.controls can be
    // used directly as pointer positions.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("middle", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    SettingsEnv env{grey(), help_on, now, [this](const HelpColumn& c) { help_calls.push_back(c); }, std::nullopt};
    draw_settings_tab(st, env, ImRect(ImVec2(0, 0), size), SettingsPage::Song);
    ImGui::End();
    h.ui().end_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The result points into st.controls, which describes the last drawn frame; take what you need
  // from it before drawing another, and look the control up again afterwards. Null when no control
  // has that label.
  const ImRect* control(std::string_view label) {
    for (auto& [l, r] : st.controls)
      if (l == label) return &r;
    return nullptr;
  }
  // A press, one move of dx points in one frame, a release: one change of the value.
  void drag(const ImRect& r, float dx) {
    // The centre is copied before a frame runs, because callers pass a reference into st.controls.
    // The same holds in type_into.
    const ImVec2 p = r.GetCenter();
    h.move(p.x, p.y);
    // Each input gets its own frame: the toolkit has to see the pointer resting on the control
    // before the press, and the press before the move.
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.move(p.x + dx, p.y);
    frame();
    h.button(false, p.x + dx, p.y);
    frame();
    frame();
  }
  // Ctrl+click on a field, the text typed, then Enter (or Escape).
  void type_into(const ImRect& r, const std::string& text, SDL_Keycode end = SDLK_RETURN) {
    const ImVec2 p = r.GetCenter();
    h.move(p.x, p.y);
    frames(1);
    // Ctrl must still be down in the frame that sees the press, since that is what turns the click
    // into text entry; it is let go together with the button.
    h.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    frames(1);
    h.button(true, p.x, p.y);
    frames(1);
    h.button(false, p.x, p.y);
    h.key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
    frames(3);
    // The text goes in as one SDL text event instead of key presses, so it arrives whole in one
    // frame. snprintf cuts it to the event's fixed buffer and keeps the terminator.
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
    h.ui().queue().push(e);
    frames(2);
    // Any end key other than Escape gets Return's scancode, so another key needs its own case
    // here.
    const SDL_Scancode sc = end == SDLK_ESCAPE ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_RETURN;
    h.key(true, end, sc);
    frames(1);
    h.key(false, end, sc);
    frames(2);
  }
  // Matches a whole line, not a part of one.
  bool drew(std::string_view line) const {
    return std::find(st.lines.begin(), st.lines.end(), line) != st.lines.end();
  }
  uint8_t speed() { return lib::song_transport_params()->speed; }
};

TEST_F(SongSettingsTest, ATempoChangeIsOneStepAndTheTickLengthsFollowUndoRestores) {
  lib::edit_song("swing", [](Song& s) {
    s.params.speed = 4;
    s.params.swing = 0x2010;  // two steps: 0 and 2 frames added
  });
  frames(2);
  EXPECT_TRUE(drew("= 4, 6"));
  // Counted after the setup edit, so that the difference below is the drag's own step.
  const std::size_t steps = lib::history_labels().first.size();
  ASSERT_TRUE(control("Tempo (frames/tick)"));
  drag(*control("Tempo (frames/tick)"), 30);
  ASSERT_GT(speed(), 4);
  // Kept for the expected text, as the distance dragged does not fix the exact tempo. With a tempo
  // of 7 the line would read "= 7, 9".
  const uint8_t s = speed();
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "song settings");
  EXPECT_TRUE(drew("= " + std::to_string(s) + ", " + std::to_string(s + 2)));
  EXPECT_EQ(lib::song_transport_params()->swing, 0x2010) << "the rest of the settings stay";
  ASSERT_TRUE(lib::undo());
  frames(2);
  EXPECT_EQ(speed(), 4);
  EXPECT_TRUE(drew("= 4, 6"));
}

TEST_F(SongSettingsTest, ChoicesGreyedRowsAndNoSong) {
  frames(2);
  // Hard restart off greys the write order: a click there changes nothing.
  lib::edit_song("hr off", [](Song& s) { s.params.hard_restart = false; });
  frames(2);
  const std::size_t steps = lib::history_labels().first.size();
  ASSERT_TRUE(control("SID write order"));
  const ImRect r = *control("SID write order");
  // Ten points inside the right edge lands on the last choice; the centre would hit another one.
  // The same point serves both clicks, so the first failing to act is due to the greying and not
  // to its place.
  const ImVec2 p(r.Max.x - 10, r.GetCenter().y);
  h.move(p.x, p.y);
  frame();
  h.button(true, p.x, p.y);
  frame();
  h.button(false, p.x, p.y);
  frames(2);
  EXPECT_EQ(lib::song_transport_params()->write_order, 0);
  EXPECT_EQ(lib::history_labels().first.size(), steps);
  // With hard restart on, the same click chooses "Gate first" as one step.
  lib::edit_song("hr on", [](Song& s) { s.params.hard_restart = true; });
  frames(2);
  h.move(p.x, p.y);
  frame();
  h.button(true, p.x, p.y);
  frame();
  h.button(false, p.x, p.y);
  frames(2);
  EXPECT_EQ(lib::song_transport_params()->write_order, 3);
  EXPECT_EQ(lib::history_labels().first.back(), "song settings");
  // Emptying the store comes last, because the checks above read the song's settings.
  lib::reset_store();
  frames(2);
  EXPECT_TRUE(drew("No song loaded."));
}

TEST_F(SongSettingsTest, TheHelpFollowsTheRowUnderThePointerAfterARest) {
  frames(2);
  const SettingsRow* tempo = nullptr;
  for (const SettingsRow& r : st.drawn_rows.rows)
    if (r.label == "Tempo (frames/tick)") tempo = &r;
  ASSERT_TRUE(tempo);
  // The height is worked out before the next frame, since tempo points into the rows that frame
  // draws anew.
  const float y = (tempo->top + tempo->bottom) / 2;
  h.move(40, y);
  // Three frames are 0.05 s, short of the rest needed; the twelve after them bring it to 0.25 s,
  // well past it.
  frames(3);
  EXPECT_FALSE(st.follow.shown) << "not before 0.15 s of rest";
  frames(12);
  ASSERT_TRUE(st.follow.shown);
  EXPECT_EQ(*st.follow.shown, "Tempo (frames/tick)");
  ASSERT_FALSE(help_calls.empty());
  EXPECT_EQ(help_calls.back().manual_page, "settings.md");
  EXPECT_EQ(help_calls.back().mark.value_or(""), "Tempo (frames/tick)");
}

TEST_F(SongSettingsTest, TypedCountInAndMetronomeNoteAreTakenWhenTheEditingEnds) {
  lib::edit_song("count-in", [](Song& s) { s.params.count_in = 2; });
  frames(2);
  ASSERT_TRUE(control("Count-in"));
  const std::size_t steps = lib::history_labels().first.size();
  struct Case {
    const char* typed;
    SDL_Keycode end;
    uint8_t count;
  };
  // Each typed value is one step however many characters it took; Escape and nonsense keep it.
  const Case cases[] = {{"NONE", SDLK_RETURN, 0}, {"5", SDLK_RETURN, 5}, {"7", SDLK_ESCAPE, 5},
                        {"lots", SDLK_RETURN, 5}, {"12", SDLK_RETURN, 8}};
  // The cases run in order, each starting from the value the last one left: 2 to 0, 0 to 5, 5 kept
  // twice, then 12 held to 8. That makes three steps in all, and a kept value must add none.
  std::size_t expect_steps = steps;
  uint8_t before = 2;
  for (const Case& c : cases) {
    type_into(*control("Count-in"), c.typed, c.end);
    EXPECT_EQ(lib::song_transport_params()->count_in, c.count) << c.typed;
    if (c.count != before) ++expect_steps;
    before = c.count;
    EXPECT_EQ(lib::history_labels().first.size(), expect_steps) << c.typed;
  }
  EXPECT_EQ(lib::history_labels().first.back(), "song settings");
  // The metronome's note, typed as a note name, is this computer's: no step.
  ASSERT_TRUE(control("Metronome note"));
  type_into(*control("Metronome note"), "A-5");
  // The note lands in engine::METRO and not in the song's Params, which is why the history count
  // stands still.
  EXPECT_EQ(engine::METRO.click_note.load(), 70);
  EXPECT_EQ(lib::history_labels().first.size(), expect_steps);
}

TEST_F(SongSettingsTest, TypedNumbersAreTakenWhenTheEditingEndsInDecimalAndInHex) {
  // A number typed into a field changes nothing while it is typed (a volume of 12 typed does not
  // play at 1 on the way) and is one step once Enter takes it; Escape and nonsense keep the value.
  frames(2);
  ASSERT_TRUE(control("Master volume"));
  const std::size_t steps = lib::history_labels().first.size();
  // Compares the low four bits, so whatever else the field holds does not matter.
  const auto volume = [] { return lib::song_transport_params()->volume & 15; };
  const int start = volume();
  type_into(*control("Master volume"), "12");
  EXPECT_EQ(volume(), 12);
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(volume(), start) << "the one step goes back to the volume before";
  // Brings the 12 back, as the kept values below are judged against it.
  ASSERT_TRUE(lib::redo());
  for (const char* kept : {"3", "loud", "12x"}) {
    // The string_view makes this a comparison of text; two char pointers would compare addresses.
    type_into(*control("Master volume"), kept, std::string_view(kept) == "3" ? SDLK_ESCAPE : SDLK_RETURN);
    EXPECT_EQ(volume(), 12) << kept;
    EXPECT_EQ(lib::history_labels().first.size(), steps + 1) << kept;
  }
  // With music data in hex the tempo reads and types in hex, with or without a "$".
  const bool was_hex = app::hex_data();
  // The setting belongs to the app and outlives the test, so the value found is put back at the
  // end. Read in hex, "10" is 16 and "$0C" is 12.
  app::set_hex_data(true);
  frames(2);
  type_into(*control("Tempo (frames/tick)"), "10");
  EXPECT_EQ(speed(), 0x10);
  type_into(*control("Tempo (frames/tick)"), "$0C");
  EXPECT_EQ(speed(), 0x0C);
  // One step from the volume and one from each of the two tempos; the undo and redo added none.
  EXPECT_EQ(lib::history_labels().first.size(), steps + 3);
  app::set_hex_data(was_hex);
}

TEST_F(SongSettingsTest, TheRowsColumnWidensToRowsWiderThanItAndForgetsAtAnotherScale) {
  size = ImVec2(1400, 1100);
  frames(3);
  const float plain = st.left_width;
  // The plain column is 55 % of the width, here 770 points.
  EXPECT_FLOAT_EQ(plain, 1400 * 0.55f);
  ASSERT_TRUE(st.right_shown);
  // The instruments' voice rates row with its sentence is wider than the column.
  lib::edit_song("rates", [](Song& s) {
    s.params.multispeed_mode = 1;
    s.params.voice_rates = {16, 15, 1};
  });
  // The extra frames let the column reach its final width before it is read.
  frames(4);
  EXPECT_GT(st.left_width, plain + 20);
  const float widened = st.left_width;
  frames(4);
  EXPECT_FLOAT_EQ(st.left_width, widened) << "it settles on the width the rows need";
  // Another UI scale forgets the width until the rows outgrow the column there.
  deckwork::set_ui_scale(1.25f);
  // The wide row has to go as well, or it would push the column out again at the new scale.
  lib::edit_song("rates back", [](Song& s) { s.params.multispeed_mode = 0; });
  frames(3);
  // An EXPECT does not leave the test on failure, so the global scale below is still set back.
  EXPECT_FLOAT_EQ(st.left_width, 1400 * 0.55f);
  deckwork::set_ui_scale(1.0f);
}

TEST_F(SongSettingsTest, TheTabsXAndHelpSwitchAreClickable) {
  frames(2);
  ASSERT_TRUE(control("close"));
  ASSERT_TRUE(control("Help"));
  EXPECT_GT(control("Help")->Min.x, size.x / 2);
  EXPECT_LT(control("Help")->Max.x, control("close")->Min.x);
  for (const char* what : {"close", "Help"}) {
    const ImVec2 p = control(what)->GetCenter();
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    // Exactly one frame after the release: close_clicked tells of the last frame alone, and
    // another would clear it.
    frame();
    const bool hit = std::string(what) == "close" ? st.close_clicked : st.help_on_changed;
    EXPECT_TRUE(hit) << what;
    // Cleared by hand, standing in for the App, which takes the flag when it stores the switch.
    st.help_on_changed = false;
    frames(2);
  }
}

TEST(SwingWords, PackedAndUnpacked) {
  struct Case {
    uint8_t count;
    std::array<uint8_t, 4> steps;
    uint16_t word;
  };
  // The count sits in the top four bits and each step in three bits, the first lowest. So {0, 2}
  // gives 2 << 12 plus 2 << 3, which is 0x2010, and four ones give 0x4000 + 1 + 8 + 64 + 512 =
  // 0x4249. A single step of 0 packs to plain 0, not 0x1000.
  for (const Case& c : {Case{1, {0}, 0}, Case{1, {3}, 0x1003}, Case{2, {0, 2}, 0x2010}, Case{4, {1, 1, 1, 1}, 0x4249}}) {
    EXPECT_EQ(pack_swing(c.count, c.steps), c.word);
    auto [n, s] = unpack_swing(c.word);
    EXPECT_EQ(n, c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(s[i], c.steps[i]);
  }
  // A word with no count but with step bits still reads as one step.
  EXPECT_EQ(unpack_swing(0x0003).first, 1);
  // 255 + 7 must not wrap in eight bits, which would give 6.
  EXPECT_EQ(swing_tick_lengths(255, {7}, 1), std::vector<std::string>{"262"});
  EXPECT_EQ(count_in_text(0), "none");
  EXPECT_EQ(count_in_text(1), "1 bar");
  EXPECT_EQ(count_in_text(4), "4 bars");
}

}  // namespace
}  // namespace pages

namespace pages {
namespace {

class PlayerOptionsTest : public SongSettingsTest {
 protected:
  void SetUp() override {
    SongSettingsTest::SetUp();
    help_on = false;  // the Player options stand in the right column
  }
  // `at` is a fraction of the control's width, so 0.75 falls in its right half. The two frames
  // first let the rects catch up with an edit just made.
  void click_segment(std::string_view label, float at) {
    frames(2);
    const ImRect* r = control(label);
    // A failed ASSERT returns from this helper but not from the test that called it.
    ASSERT_TRUE(r) << label;
    const ImVec2 p(r->Min.x + r->GetWidth() * at, r->GetCenter().y);
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frames(2);
  }
};

TEST_F(PlayerOptionsTest, ChoicesStoreTheirValuesAndGreyTheRowsThatDependOnThem) {
  // Starts from 1 so that the 0 expected below can come only from the click.
  lib::edit_song("keep delays", [](Song& s) { s.params.note_delay = 1; });
  click_segment("Quantize", 0.75f);
  EXPECT_EQ(lib::song_transport_params()->note_delay, 0) << "Quantize On is 0";
  EXPECT_EQ(lib::history_labels().first.back(), "song settings");
  click_segment("Vibrato centring", 0.5f);
  EXPECT_EQ(lib::song_transport_params()->vib_centre, 2) << "Vibrato centring On is 2";
  click_segment("Layered pitch", 0.75f);
  // Stops the test here on failure, since the greyed row below depends on this choice.
  ASSERT_EQ(lib::song_transport_params()->pitch_layer, 1);
  const std::size_t steps = lib::history_labels().first.size();
  click_segment("Bend lines", 0.75f);
  EXPECT_EQ(lib::song_transport_params()->bend_rule, 0) << "greyed while Layered pitch is on";
  EXPECT_EQ(lib::history_labels().first.size(), steps);
}

TEST_F(PlayerOptionsTest, ATuningDragIsOneTuningStepWhenReleased) {
  frames(2);
  ASSERT_TRUE(control("Tuning"));
  const ImRect r = *control("Tuning");
  const std::size_t steps = lib::history_labels().first.size();
  const ImVec2 p = r.GetCenter();
  h.move(p.x, p.y);
  frame();
  h.button(true, p.x, p.y);
  frame();
  // Five moves of 6 points end at 30, where the button is also released, so the release itself
  // moves nothing and `during` is already the final value.
  for (int i = 1; i <= 5; ++i) {
    h.move(p.x + 6.0f * i, p.y);
    frame();
  }
  const int16_t during = lib::song_transport_params()->tuning;
  EXPECT_GT(during, 0) << "the song follows the drag";
  EXPECT_EQ(lib::history_labels().first.size(), steps) << "no step while the button is held";
  h.button(false, p.x + 30, p.y);
  frames(3);
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "Tuning");
  // The sign is written for positive values too: 12 reads "+12 cents".
  EXPECT_NE(std::find(st.lines.begin(), st.lines.end(), strf("%+d cents", int(during))), st.lines.end());
}

}  // namespace
}  // namespace pages

#include "colour_wheel.h"

namespace pages {
namespace {

// Hue is the angle as a part of a turn and saturation the distance over the radius, held at 1.
// (-25, 0) is half a turn at 25 / 50, so 0.5 and 0.5; (0, -200) is three quarters of a turn, its
// distance of 4 radii cut to 1. The centre gives hue 0, not the hue it started with.
TEST(ColourWheel, PicksByThePointersPlace) {
  const deckwork::Hsv start{0.5f, 0.5f, 0.7f};
  struct Case {
    float dx, dy;
    float h, s;
  };
  // Side 100: the edge is 50 from the centre; y runs down.
  for (const Case& c : {Case{0, 0, 0.0f, 0.0f}, Case{50, 0, 0.0f, 1.0f}, Case{0, 50, 0.25f, 1.0f},
                        Case{-25, 0, 0.5f, 0.5f}, Case{0, -200, 0.75f, 1.0f}}) {
    const deckwork::Hsv got = wheel_pick(start, c.dx, c.dy, 100);
    EXPECT_NEAR(got.h, c.h, 1e-5) << c.dx << "," << c.dy;
    EXPECT_NEAR(got.s, c.s, 1e-5) << c.dx << "," << c.dy;
    EXPECT_EQ(got.v, 0.7f) << "the value stays";
  }
  // The arguments are the pointer's y, the bar's top and its height, with full value at the top: y
  // 35 gives 1 - (35 - 10) / 100 = 0.75. Beyond either end the value stays at 1 or 0.
  EXPECT_EQ(bar_pick(start, 10, 10, 100).v, 1.0f);
  EXPECT_EQ(bar_pick(start, 110, 10, 100).v, 0.0f);
  EXPECT_EQ(bar_pick(start, -50, 10, 100).v, 1.0f);
  EXPECT_EQ(bar_pick(start, 500, 10, 100).v, 0.0f);
  EXPECT_NEAR(bar_pick(start, 35, 10, 100).v, 0.75f, 1e-6);
  EXPECT_EQ(bar_pick(start, 35, 10, 100).h, 0.5f);
}

}  // namespace
}  // namespace pages
