// The clip editor's header bar and help lens in the real App: the clip's name field, what the
// lens labels, the rows a fit keeps fitted.
#include "app/app_clip_testing.h"
#include "app/midi_port_testing.h"

#include "app/hosts/learn_host.h"
#include "app/hosts/midi_host.h"

#include "sidcore/store/lib.h"
#include "ui/keys.h"

#include <gtest/gtest.h>

#include <fstream>

namespace app {
namespace clip_header_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

// The default song's first clip, nameless, with its pattern placed a second time on voice 2
// (a linked copy named "Old"), opened from the timeline.
uint8_t open_with_copy(Driver& d) {
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    ClipInst& c = s.arrangement[0][0];
    c.name.clear();
    std::vector<uint8_t>& p = s.pool[c.seq];
    p[4 * (c.offset + 2)] = 37, p[4 * (c.offset + 5)] = PatternStep::NOTE_OFF;
    ClipInst copy = c;
    copy.name = "Old";
    copy.start = s.clip_end(s.arrangement[1].back()) + 64;
    s.arrangement[1].push_back(copy);
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  return song_now().arrangement[0][0].seq;
}

std::vector<std::string> names_of(uint8_t pattern) {
  std::vector<std::string> out;
  for (const auto& voice : song_now().arrangement)
    for (const ClipInst& c : voice)
      if (c.seq == pattern) out.push_back(c.name);
  return out;
}

TEST(AppClipHeader, KeysTypedInTheNameFieldFireNoneOfTheClipEditorsKeys) {
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "keys.txt") << "clip_follow F\n";  // Follow given a key in Preferences
  Driver d(cfg.dir());
  open_with_copy(d);
  const auto field = testing::header_button(d, "clip name");
  ASSERT_TRUE(field) << "the name field is drawn";
  // C-3 on step 2 picked; then the field takes the keyboard.
  d.click_at(testing::cell_point(d, 2, 37));
  d.frames(30);
  ASSERT_EQ(d.app().selection.picks[0], (std::vector<uint64_t>{2}));
  const bool follow = d.app().settings.clip_follow;
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const float px = roll.px_per_tick;
  const Song before = song_now();
  const std::size_t steps = history().size();
  d.click_at(field->GetCenter());
  d.type("Fd");
  d.key(SDLK_z, KMOD_LALT);                       // zoom to the picks
  d.key(SDLK_BACKSPACE);                          // delete what is picked
  d.key(SDLK_LEFT);                               // pick the note before
  d.key(SDLK_UP, KMOD_LSHIFT);                    // move the picks
  d.frames(2);
  EXPECT_EQ(d.app().settings.clip_follow, follow) << "F typed in the field: Follow stays";
  EXPECT_EQ(roll.px_per_tick, px) << "Alt+Z in the field: no zoom";
  EXPECT_EQ(d.app().selection.picks[0], (std::vector<uint64_t>{2})) << "the picks stay";
  EXPECT_TRUE(song_now() == before) << "no note deleted or moved";
  EXPECT_EQ(history().size(), steps);
  // Out of the field (Escape gives the keyboard back), F sets Follow off as its key.
  d.key(SDLK_ESCAPE);
  d.click_at(testing::cell_point(d, 12, 37));
  d.frames(30);
  d.key(SDLK_f);
  d.frames(2);
  EXPECT_NE(d.app().settings.clip_follow, follow) << "the key works out of the field";
}

TEST(AppClipHeader, ANameTypedInTheFieldNamesEveryClipOfThePatternAsOneStepWhenTheFieldLetsGo) {
  Driver d;
  const uint8_t pattern = open_with_copy(d);
  const auto field = testing::header_button(d, "clip name");
  ASSERT_TRUE(field) << "the name field is drawn";
  const std::size_t steps = history().size();
  d.click_at(field->GetCenter());
  d.type("Bass");
  d.frames(2);
  EXPECT_EQ(history().size(), steps) << "nothing is written while the field has the keyboard";
  d.key(SDLK_UP);
  EXPECT_EQ(history().size(), steps) << "Up in the field moves no note";
  d.click_at(testing::cell_point(d, 10, 37));  // the roll takes the focus
  d.frames(2);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Rename clip");
  EXPECT_EQ(names_of(pattern), (std::vector<std::string>{"Bass", "Bass"})) << "both placements of the pattern";
  // The field shows the name; clicking in and out again changes nothing and records no step.
  d.click_at(testing::header_button(d, "clip name")->GetCenter());
  d.frames(2);
  d.click_at(testing::cell_point(d, 12, 37));
  d.frames(2);
  EXPECT_EQ(history().size(), steps + 1);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(names_of(pattern), (std::vector<std::string>{"", "Old"}));
}


// The lens's label over a rectangle the roll drew, and its Tracker card.
const LensLabel* label_over(Driver& d, const ImRect& r) {
  for (const LensLabel& l : d.app().windows.lens_labels)
    if (l.rect.Min.x == r.Min.x && l.rect.Min.y == r.Min.y && l.rect.Max.x == r.Max.x && l.rect.Max.y == r.Max.y)
      return &l;
  return nullptr;
}

TEST(AppClipHeader, TheHelpLensCardsShowTheTrackerRowOfTheNoteTheTieAndTheCommand) {
  Driver d;
  d.frames(2);
  uint32_t start = 0;
  lib::edit_song("Set up", [&](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    start = c.start;
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin() + 4 * c.offset, p.begin() + 4 * (c.offset + 16), 0);
    p[4 * (c.offset + 2)] = 37, p[4 * (c.offset + 2) + 2] = 0x1A;
    p[4 * (c.offset + 6)] = 41, p[4 * (c.offset + 6) + 1] = 0x84, p[4 * (c.offset + 6) + 2] = 0x1A;
    p[4 * (c.offset + 9)] = PatternStep::NOTE_OFF;
    uint8_t* cell = s.cmds[c.seq].data() + 3 * (c.offset + 2);
    cell[0] = CMD_VIB, cell[1] = 0x12, cell[2] = 0x34;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.app().windows.lens_on = true;
  d.frames(2);
  const auto rect_of = [&](const std::vector<piano_roll::IdRect>& rects, uint64_t id) {
    for (const piano_roll::IdRect& r : rects)
      if (r.id == id) return r.rect;
    ADD_FAILURE() << id << " is drawn";
    return ImRect();
  };
  struct Case {
    const char* what;
    ImRect rect;
    std::string text_start, note, mark;
    uint32_t row;
    uint8_t lit;
  };
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const std::vector<Case> cases{
      {"a note: its row, the note lit", rect_of(roll.note_rects, 2), "A note and its instrument.", "C-3", "", start + 2, 0},
      {"a tied note: T and its delay of 2, note and mark lit", rect_of(roll.note_rects, 6), "A tied or glided note", "E-3",
       "T2", start + 6, 1},
      {"a gate off: its row", rect_of(roll.gate_off_rects, 9), "A gate off:", "---", "", start + 9, 0},
      {"the VIB on the CMD row: the command lit", rect_of(roll.mark_rects, 2 * 4), "A command.", "C-3", "", start + 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LensLabel* l = label_over(d, c.rect);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->text.starts_with(c.text_start)) << l->text;
    const LensTrackerRow* row = std::get_if<LensTrackerRow>(&l->target);
    ASSERT_NE(row, nullptr) << "a Tracker card";
    EXPECT_EQ(row->voice, 0);
    EXPECT_EQ(row->row, c.row);
    EXPECT_EQ(row->note, c.note);
    EXPECT_EQ(row->mark, c.mark);
    EXPECT_EQ(row->instrument, c.note == "---" ? "\u00B7\u00B7" : "1A") << "a gate off has no instrument: the Tracker's two dots";
    EXPECT_EQ(row->lit, c.lit);
    if (c.rect.Min.x == rect_of(roll.note_rects, 2).Min.x) {
      EXPECT_EQ(row->param, "12");
      EXPECT_EQ(row->extra, "34");
    }
  }
  // The keyboard's label explains itself and has no card.
  bool keyboard = false;
  for (const LensLabel& l : d.app().windows.lens_labels)
    if (l.text.starts_with("The keyboard, C-0 to A#-7.")) {
      keyboard = true;
      EXPECT_TRUE(std::holds_alternative<std::monostate>(l.target));
    }
  EXPECT_TRUE(keyboard);
}

TEST(AppClipHeader, FittedRowsStayFittedAsTheWindowGrowsUntilTheRowsAreZoomedByHand) {
  Driver d;
  open_with_copy(d);
  lib::edit_song("Wide", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    s.pool[c.seq][4 * (c.offset + 8)] = 73;  // three octaves above the C-3: rows under 40 points
  });
  d.frames(2);
  const auto fit = testing::header_button(d, "^v");
  ASSERT_TRUE(fit);
  d.click_at(fit->GetCenter());
  d.frames(2);
  const clip::ClipEditorState& st = editor(d);
  ASSERT_TRUE(st.fit.fit_height && st.fit.rows_fitted) << "the notes fitted into the height";
  const float row = st.roll.row_height, room = st.roll_rect.GetHeight();
  // A taller window: the same notes fill the taller room, the button still lit.
  d.resize(ImVec2(1600, 1300));
  d.frames(3);
  ASSERT_GT(st.roll_rect.GetHeight(), room + 1);
  EXPECT_GT(st.roll.row_height, row) << "the rows grew with the room";
  EXPECT_TRUE(st.fit.rows_fitted);
  EXPECT_EQ(st.roll.row_height, st.fit.fitted_row_height);
  // Rows zoomed by hand are the user's: a resize leaves them alone and the button goes dark.
  editor(d).roll.row_height = 9;
  d.frames(1);
  EXPECT_FALSE(st.fit.rows_fitted);
  d.resize(ImVec2(1600, 1000));
  d.frames(3);
  EXPECT_EQ(st.roll.row_height, 9);
}

// The rows the roll shows from its top down, as a musician reads them off the keyboard.
std::pair<float, float> rows_in_view(const clip::ClipEditorState& st) {
  const float rows = st.roll.grid_rect.GetHeight() / st.roll.row_height;
  return {st.roll.top_pitch - rows + 1, st.roll.top_pitch};
}

// A C-3 in the first clip and a C-6 on voice 2 under it, the first clip opened.
void open_under_a_high_shadow(Driver& d) {
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    ClipInst& mine = s.arrangement[0][0];
    ClipInst& other = s.arrangement[1][0];
    ASSERT_NE(mine.seq, other.seq);
    other.start = mine.start;
    for (ClipInst* c : {&mine, &other}) {
      std::vector<uint8_t>& p = s.pool[c->seq];
      std::fill(p.begin() + 4 * c->offset, p.begin() + 4 * (c->offset + 16), 0);
    }
    s.pool[mine.seq][4 * (mine.offset + 2)] = 37;   // C-3
    s.pool[other.seq][4 * (other.offset + 4)] = 73;  // C-6 on voice 2, in view
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
}

TEST(AppClipHeader, FitRowsTakesTheOtherVoicesShadowNotesInViewWithTwoRowsEachWay) {
  Driver d;
  open_under_a_high_shadow(d);
  ASSERT_TRUE(d.app().settings.clip_shadows) << "shadow notes on as shipped";
  d.click_at(testing::header_button(d, "^v")->GetCenter());
  d.frames(2);
  auto [low, high] = rows_in_view(editor(d));
  EXPECT_LE(low, 35.5f) << "two rows under the C-3";
  EXPECT_GE(high, 74.5f) << "two rows over voice 2's C-6";
  // Without shadow notes only the clip's own note counts.
  d.click_at(testing::header_button(d, "^v")->GetCenter());  // the rows from before
  d.app().requests.run(keys::Action{keys::kind::ClipShadows, 0});
  d.frames(2);
  ASSERT_FALSE(d.app().settings.clip_shadows);
  d.click_at(testing::header_button(d, "^v")->GetCenter());
  d.frames(2);
  std::tie(low, high) = rows_in_view(editor(d));
  EXPECT_LE(low, 35.5f);
  EXPECT_LT(high, 60.0f) << "voice 2's note no longer widens the range";
}

TEST(AppClipHeader, TheShadowNotesKeyAndTheFitRowsKeyInOneFrameShowAndFitTheShadowNotesInThatFrame) {
  Driver d;
  open_under_a_high_shadow(d);
  d.app().requests.run(keys::Action{keys::kind::ClipShadows, 0});
  d.frames(2);
  ASSERT_FALSE(d.app().settings.clip_shadows);
  EXPECT_TRUE(editor(d).roll.shadow_rects.empty()) << "no shadow notes drawn";
  // Both keys in one frame: that frame draws voice 2's note and fits its row.
  d.app().requests.run(keys::Action{keys::kind::ClipShadows, 0});
  d.app().requests.run(keys::Action{keys::kind::ClipFitRows, 0});
  d.frame();
  EXPECT_TRUE(d.app().settings.clip_shadows);
  EXPECT_FALSE(editor(d).roll.shadow_rects.empty()) << "voice 2's note drawn in the frame of the key";
  const auto [low, high] = rows_in_view(editor(d));
  EXPECT_LE(low, 35.5f) << "two rows under the C-3";
  EXPECT_GE(high, 74.5f) << "two rows over voice 2's C-6, fitted in the frame of the keys";
  // Arp notes on in the frame of a fit: the shadow notes no longer widen it.
  d.app().requests.run(keys::Action{keys::kind::ClipFitRows, 0});  // the rows from before
  d.frames(2);
  d.app().requests.run(keys::Action{keys::kind::ClipArp, 0});
  d.app().requests.run(keys::Action{keys::kind::ClipFitRows, 0});
  d.frame();
  EXPECT_TRUE(d.app().settings.clip_arp);
  EXPECT_FALSE(d.app().settings.clip_shadows);
  EXPECT_TRUE(editor(d).roll.shadow_rects.empty());
  EXPECT_LT(rows_in_view(editor(d)).second, 60.0f) << "voice 2's note left out in the frame of the keys";
}

TEST(AppClipHeader, ARecalledPagePressesTheFitButtonsToTheLitStatesItWasStoredWith) {
  Driver d;
  open_with_copy(d);
  const auto across = [&] { return clip::fit_buttons_lit(editor(d))[0]; };
  ASSERT_FALSE(across());
  const float zoom = editor(d).roll.px_per_tick;
  d.click_at(testing::header_button(d, "<>")->GetCenter());
  d.frames(2);
  ASSERT_TRUE(across());
  d.app().tabs.pages[4] = d.app().capture_view();  // the page stored with the clip fitted across
  ASSERT_TRUE(d.app().tabs.pages[4]->clipfit);
  EXPECT_EQ(*d.app().tabs.pages[4]->clipfit, (std::array<bool, 2>{true, false}));
  d.click_at(testing::header_button(d, "<>")->GetCenter());  // the zoom from before
  d.frames(2);
  ASSERT_FALSE(across());
  ASSERT_EQ(editor(d).roll.px_per_tick, zoom);
  d.app().tabs.pages[5] = d.app().capture_view();  // and one stored with it not fitted
  // Recalling the fitted page fits the clip across; the other puts the zoom from before back.
  d.app().requests.run(keys::Action{keys::kind::Page, 4});
  d.frames(2);
  EXPECT_TRUE(across()) << "the page's fit across";
  d.app().requests.run(keys::Action{keys::kind::Page, 5});
  d.frames(2);
  EXPECT_FALSE(across());
  EXPECT_EQ(editor(d).roll.px_per_tick, zoom) << "the zoom from before the fit";
  // A page that wishes what is lit already changes nothing.
  d.app().requests.run(keys::Action{keys::kind::Page, 4});
  d.frames(2);
  const float fitted = editor(d).roll.px_per_tick;
  d.app().tabs.pages[6] = d.app().capture_view();
  d.app().requests.run(keys::Action{keys::kind::Page, 6});
  d.frames(2);
  EXPECT_TRUE(across());
  EXPECT_EQ(editor(d).roll.px_per_tick, fitted);
}

TEST(AppClipHeader, TheHeadersXClosesTheClipEditorAndItsTab) {
  Driver d;
  open_with_copy(d);
  ASSERT_EQ(d.app().tabs.left_tab, kTabClip);
  const auto x = testing::header_button(d, "X");
  ASSERT_TRUE(x) << "the close button is drawn";
  d.click_at(x->GetCenter());
  d.frames(2);
  EXPECT_FALSE(d.app().selection.clip.has_value()) << "no clip open";
  EXPECT_NE(d.app().tabs.left_tab, kTabClip) << "the tab is gone";
  // Opened again, the clip's view is set up afresh.
  testing::open_from_timeline(d, clip_ref(0, 0));
  EXPECT_EQ(d.app().tabs.left_tab, kTabClip);
}

// The learn menu's button with this text, as last drawn; an empty rectangle when none.
ImRect clip_learn_item(Driver& d, const std::string& text) {
  const auto& drawn = midi_state(d.app()).learn.drawn;
  const auto it = drawn.find(text);
  return it == drawn.end() ? ImRect() : it->second;
}

TEST(AppClipHeader, AHeaderButtonLearnsAControllersMessageWhichThenPressesIt) {
  testing::TempConfig cfg;
  Driver d(cfg.dir());
  testing::TestMidiPorts ports(d.app(), {"Test Keys"});
  open_with_copy(d);
  // Follow playback learns a control change; Fit the notes to the height learns a key.
  struct Case {
    const char* button;
    keys::Action action;
    const char* waiting;
    std::vector<uint8_t> press, release;
    keys::MidiBinding binding;
  };
  const Case cases[] = {
      {"F", {keys::kind::ClipFollow, 0}, "Waiting for MIDI: follow playback in the clip editor", {0xB0, 31, 127},
       {0xB0, 31, 0}, {0, 0, 31, {keys::kind::ClipFollow, 0}}},
      {"^v", {keys::kind::ClipFitRows, 0}, "Waiting for MIDI: fit the clip's notes into the height", {0x90, 40, 100},
       {0x80, 40, 0}, {1, 0, 40, {keys::kind::ClipFitRows, 0}}},
  };
  std::vector<keys::MidiBinding> bound;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const auto button = testing::header_button(d, c.button);
    ASSERT_TRUE(button);
    d.click_at(button->GetCenter(), SDL_BUTTON_RIGHT);
    d.frame();
    const ImRect learn = clip_learn_item(d, "Learn MIDI");
    ASSERT_GT(learn.GetWidth(), 0) << "the button's right-click menu offers Learn MIDI";
    d.click_at(learn);
    d.frames(2);
    EXPECT_EQ(d.app().listen.midi_learn_target, c.action);
    EXPECT_NE(d.find(c.waiting), nullptr) << "the callout names the button's action";
    EXPECT_EQ(d.find("MIDI learn: move a control"), nullptr) << "the callout points at the button, not the toolbar";
    const auto marked = midi_state(d.app()).learn.control;
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->GetCenter().x, button->GetCenter().x) << "the button is the control outlined";
    const bool follow = d.app().settings.clip_follow;
    const bool fitted = editor(d).fit.rows_fitted;
    ASSERT_TRUE(ports.send("Test Keys", c.press));
    ASSERT_TRUE(ports.send("Test Keys", c.release));
    d.frames(2);
    EXPECT_TRUE(d.app().listen.midi_learn_target.is_none()) << "the message completed the learn";
    bound.push_back(c.binding);
    EXPECT_EQ(midi_state(d.app()).settings.controllers.at(0).bindings, bound);
    EXPECT_EQ(d.app().settings.clip_follow, follow) << "learning pressed nothing";
    EXPECT_EQ(editor(d).fit.rows_fitted, fitted) << "learning pressed nothing";
    // The learned message now presses the button; its release does nothing.
    ASSERT_TRUE(ports.send("Test Keys", c.press));
    ASSERT_TRUE(ports.send("Test Keys", c.release));
    d.frames(2);
    if (c.action.kind == keys::kind::ClipFollow) EXPECT_NE(d.app().settings.clip_follow, follow);
    else EXPECT_NE(editor(d).fit.rows_fitted, fitted) << "the rows were fitted";
  }
  EXPECT_EQ(testing::file_text(cfg.dir() / "midi.txt"),
            "bend_range 2\nstick_vib 136 88\ncontroller Test Keys\ncc 0 31 clip_follow\nnote 0 40 clip_fit_rows\n");
}

}  // namespace clip_header_in_app
}  // namespace app
