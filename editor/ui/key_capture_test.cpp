// Listening a key onto an action: the capture scan on frame input built from SDL key codes, and
// the per-frame finisher on the real binding store and history, with keys.txt in a config
// folder of the test's own.
#include "ui/key_capture.h"

#include "ui/config_folder_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"

#include "deckwork/headless.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using keys::Action;
using keys::Capture;
using keys::KeyChord;
namespace key = keys::key;

// Feeds hand-built key presses to the capture at two levels: capture_key_press on a single frame's
// input, and app::apply_key_capture over successive frames that share one ListenState, one Status
// and the process-wide binding store. A test of the second kind starts a row listening, passes
// frames, then reads back the bound keys, the history labels, the status text and keys.txt. The
// fixture resets the bindings and the layout map and opens a song before each test, so the tests
// don't depend on each other's order. Ids looked up here must exist, as the result is dereferenced
// unchecked.
Action id(std::string_view s) { return keys::action_def_by_id(s)->action; }

// Modifiers are flags apart from the key code, as in SDL: a colon typed on a US layout is
// SDLK_SEMICOLON with shift true, not a code of its own.
deckwork::KeyPress press(SDL_Keycode k, SDL_Scancode s, bool shift = false, bool ctrl = false,
                         bool alt = false, bool repeat = false) {
  deckwork::KeyPress p;
  p.key = k;
  p.scancode = s;
  p.mods.shift = shift;
  p.mods.ctrl = ctrl;
  p.mods.alt = alt;
  p.repeat = repeat;
  return p;
}

deckwork::FrameInput input_of(std::vector<deckwork::KeyPress> presses) {
  deckwork::FrameInput in;
  in.presses = std::move(presses);
  return in;
}

TEST(CaptureScan, TurnsTheFirstQualifyingPressIntoAChord) {
  struct Case {
    const char* what;
    std::vector<deckwork::KeyPress> presses;
    bool position;
    Capture::Kind kind;
    // Compared only when kind is Chord; the NoKey and Esc cases leave it empty.
    KeyChord chord;
  };
  // Key code and scancode differ on purpose in some cases. SDLK_PERIOD at SDL_SCANCODE_COMMA is a
  // layout that types a period at the US comma place: without position capture the code wins and
  // gives Period. With it a sign goes by scancode and carries kPlace, while a letter still goes by
  // its code.
  const Case cases[] = {
      {"a note row: the US semicolon position typing a sign takes the position",
       {press(0xF6, SDL_SCANCODE_SEMICOLON)}, true, Capture::Kind::Chord,
       {key::Semicolon, keys::kPlace}},
      {"a note row: letters are taken as typed (the Q position typing A)",
       {press(SDLK_a, SDL_SCANCODE_Q)}, true, Capture::Kind::Chord, {key::A, 0}},
      {"another row: the comma position is bound as the sign it types",
       {press(SDLK_PERIOD, SDL_SCANCODE_COMMA)}, false, Capture::Kind::Chord, {key::Period, 0}},
      {"Colon typed with Shift drops the Shift", {press(SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, true)},
       false, Capture::Kind::Chord, {key::Colon, 0}},
      {"Shift with Comma stays Shift+Comma", {press(SDLK_COMMA, SDL_SCANCODE_COMMA, true)}, false,
       Capture::Kind::Chord, {key::Comma, keys::kShift}},
      {"a top-row sign at the US 1 position is the digit 1", {press(SDLK_AMPERSAND, SDL_SCANCODE_1, false, true)},
       false, Capture::Kind::Chord, {key::Num1, keys::kCtrl}},
      {"modifier keys alone and repeats pass",
       {press(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true), press(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false, true),
        press(SDLK_k, SDL_SCANCODE_K, false, false, false, true)},
       false, Capture::Kind::NoKey, {}},
      {"Esc alone", {press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, false, Capture::Kind::Esc, {}},
      {"Esc with Ctrl is a chord", {press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false, true)}, false,
       Capture::Kind::Chord, {key::Escape, keys::kCtrl}},
      {"the first press decides", {press(SDLK_F5, SDL_SCANCODE_F5), press(SDLK_F6, SDL_SCANCODE_F6)},
       false, Capture::Kind::Chord, {key::F5, 0}},
  };
  for (const Case& c : cases) {
    // A fresh input for each case, since the scan empties the one it is given.
    deckwork::FrameInput in = input_of(c.presses);
    const Capture got = keys::capture_key_press(in, c.position);
    EXPECT_EQ(got.kind, c.kind) << c.what;
    if (c.kind == Capture::Kind::Chord) {
      EXPECT_EQ(got.chord, c.chord) << c.what;
    }
  }
}

TEST(CaptureScan, TakesTheFramesKeyboardInputAway) {
  deckwork::FrameInput in = input_of({press(SDLK_q, SDL_SCANCODE_Q)});
  // One keystroke can reach a frame as a press, as text and as a clipboard request, so all three
  // are filled: clearing the presses alone would still let the q be typed.
  in.text = "q";
  in.clipboard.push_back({deckwork::ClipKind::Paste, "x"});
  in.scroll = ImVec2(0, 40);
  keys::capture_key_press(in, false);
  EXPECT_TRUE(in.presses.empty());
  EXPECT_TRUE(in.text.empty()) << "typing while a row listens inserts nothing";
  EXPECT_TRUE(in.clipboard.empty());
  EXPECT_EQ(in.scroll.y, 40) << "other input stays";
}

// A text field that has the keyboard gets nothing typed while a row listens.
TEST(CaptureScan, ATextFieldWithTheKeyboardGetsNothingWhileARowListens) {
  ui_testing::ConfigFolder cfg;  // the key taken rewrites keys.txt there
  deckwork::Headless h;
  keys::reset_store();
  char buf[32] = "";
  keys::ListenState listen;
  app::Status status;
  // The capture runs before the text field is drawn, because the field reads its characters when
  // it is drawn. Passing the io lets the capture drop the characters already queued in ImGui,
  // which the FrameInput doesn't hold.
  auto frame = [&](bool focus) {
    h.begin();
    app::apply_key_capture(listen, true, h.kit().input, status, &h.io());
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##field", buf, sizeof buf);
    h.end();
  };
  // SDL reports a key and the text it types as separate events, so both are sent. The release gets
  // a frame of its own, so that the next stroke is a new press. The zeroed event and the size less
  // one keep the text terminated.
  auto type = [&](const char* text, SDL_Keycode k, SDL_Scancode s) {
    h.key(true, k, s);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    h.ui().queue().push(e);
    frame(false);
    h.key(false, k, s);
    frame(false);
  };
  // The focus asked for in the first frame needs another frame to settle before typing reaches the
  // field.
  frame(true);
  frame(false);
  // The control for the check below: without proof that the field has the keyboard, an unchanged
  // buffer would mean nothing.
  type("a", SDLK_a, SDL_SCANCODE_A);
  EXPECT_STREQ(buf, "a") << "the field takes text while no row listens";
  keys::start_listening(listen, keys::action_def_by_id("stop")->action);
  type("q", SDLK_q, SDL_SCANCODE_Q);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(keys::bound_keys(keys::action_def_by_id("stop")->action),
            (std::vector<KeyChord>{{key::Q, 0}}));
  // Stop ships without keys, so Q is its only one; actions still on their shipped keys get no
  // line.
  EXPECT_EQ(ui_testing::read_file(cfg.folder() / "keys.txt"), "stop Q\n");
  keys::reset_store();
}

class KeyCapture : public lib_testing::StoreTest {
 protected:
  ui_testing::ConfigFolder cfg;
  keys::ListenState listen;
  app::Status status;
  void SetUp() override {
    StoreTest::SetUp();
    keys::reset_store();
    keycaps::clear_layout();
    start("song");
  }
  // The bindings outlive the test, so they are reset here too, before the base fixture is torn
  // down.
  void TearDown() override {
    keys::reset_store();
    StoreTest::TearDown();
  }
  // Each call is one frame with its own input, while listen and status carry over from frame to
  // frame.
  void frame(std::vector<deckwork::KeyPress> presses, bool page = true) {
    deckwork::FrameInput in = input_of(std::move(presses));
    app::apply_key_capture(listen, page, in, status);
  }
  // It is 1 right after SetUp, so a 1 later in a test means that no step was recorded.
  std::size_t steps() { return lib::history_labels().first.size(); }
};

TEST_F(KeyCapture, ANewKeyIsAddedAsOneStepAndKeysTxtIsRewritten) {
  keys::start_listening(listen, id("play"));
  EXPECT_EQ(listen.mode, keys::kListenKeyOrMidi);
  EXPECT_EQ(listen.midi_learn_target, id("play"));
  frame({});
  EXPECT_TRUE(listen.listening()) << "no key: listening goes on";
  frame({press(SDLK_k, SDL_SCANCODE_K, false, true)});
  EXPECT_FALSE(listen.listening());
  EXPECT_TRUE(listen.midi_learn_target.is_none());
  // The new chord goes behind the shipped Space and F2, and the keys.txt line below holds the
  // whole list, not just the addition.
  EXPECT_EQ(keys::bound_keys(id("play")),
            (std::vector<KeyChord>{{key::Space, 0}, {key::F2, 0}, {key::K, keys::kCtrl}}));
  EXPECT_EQ(lib::history_labels().first.back(), "Key Ctrl+K: Play / Pause");
  EXPECT_FALSE(status) << "no key moved, no K01";
  EXPECT_EQ(ui_testing::read_file(cfg.folder() / "keys.txt"), "play Space F2 Ctrl+K\n");
}

TEST_F(KeyCapture, AKeyAlreadyOnTheRowStopsListeningAndChangesNothing) {
  keys::start_listening(listen, id("play"));
  frame({press(SDLK_SPACE, SDL_SCANCODE_SPACE)});
  EXPECT_FALSE(listen.listening());
  // Space is already one of play's shipped keys, so there is no edit to record and keys.txt isn't
  // even created.
  EXPECT_EQ(steps(), 1u);
  EXPECT_FALSE(std::filesystem::exists(cfg.folder() / "keys.txt"));
}

TEST_F(KeyCapture, AKeyMovesOffTheActionsReadInTheSameViews) {
  keys::start_listening(listen, id("stop"));
  frame({press(SDLK_SPACE, SDL_SCANCODE_SPACE)});
  // Only the colliding chord leaves play; its other key, F2, stays.
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::F2, 0}}));
  EXPECT_EQ(keys::bound_keys(id("stop")), (std::vector<KeyChord>{{key::Space, 0}}));
  ASSERT_TRUE(status.has(app::StatusCode::K01));
  EXPECT_EQ(status.message()->text, "Space moved to Stop (Transport) from Play / Pause (Transport)");
  // Undo puts the key back where it was.
  ASSERT_TRUE(lib::undo());
  // Undo works on the history; the bindings are read only after this call brings them in line with
  // it.
  keys::sync_from_history();
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::Space, 0}, {key::F2, 0}}));
  EXPECT_TRUE(keys::bound_keys(id("stop")).empty());
}

TEST_F(KeyCapture, UpMovesOffThreeViewsButStaysOnTracker) {
  keys::start_listening(listen, id("delete"));
  frame({press(SDLK_UP, SDL_SCANCODE_UP)});
  EXPECT_TRUE(keys::bound_keys(id("tl_up")).empty());
  EXPECT_TRUE(keys::bound_keys(id("notes_up")).empty());
  EXPECT_TRUE(keys::bound_keys(id("instr_prev")).empty());
  // Delete isn't read in the view of row_up, so both can hold Up. The other three each lose it,
  // and the message names the first in binding order and counts the rest: 3 moved gives "and from
  // 2 more".
  EXPECT_EQ(keys::bound_keys(id("row_up")), (std::vector<KeyChord>{{key::Up, 0}}));
  ASSERT_TRUE(status.message());
  EXPECT_EQ(status.message()->text,
            "Up moved to Delete what is selected (Edit) from The voice above (Timeline), and from 2 more");
}

TEST_F(KeyCapture, RefusedKeysKeepListeningUntilEscOrLeavingThePage) {
  keys::start_listening(listen, id("play"));
  // Ctrl+C is the fixed key of copy, so it can't be given to another action; the row goes on
  // waiting for a usable key.
  frame({press(SDLK_c, SDL_SCANCODE_C, false, true)});
  EXPECT_TRUE(listen.listening()) << "Ctrl+C stays the text fields'";
  EXPECT_EQ(steps(), 1u);
  frame({press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)});
  EXPECT_FALSE(listen.listening());

  keys::start_listening(listen, id("octave"));  // a value knob: MIDI only
  frame({press(SDLK_F5, SDL_SCANCODE_F5)});
  EXPECT_TRUE(listen.listening());
  EXPECT_EQ(steps(), 1u);
  // Clearing the target by hand does what a finished MIDI learn does. The next frame finds a
  // mode-1 listen whose target no longer names its action and ends it, even without a key press.
  listen.midi_learn_target = Action::none();  // the MIDI learn bound a control
  frame({});
  EXPECT_FALSE(listen.listening());

  keys::start_listening(listen, id("play"));
  frame({}, /*page=*/false);
  EXPECT_FALSE(listen.listening());
  EXPECT_TRUE(listen.midi_learn_target.is_none()) << "leaving the page ends the MIDI learn too";
}

TEST_F(KeyCapture, ANoteRowTakesKeysByPositionAndNeverArmsMidi) {
  keys::start_listening(listen, keys::note_action(12));
  EXPECT_EQ(listen.mode, keys::kListenKey);
  EXPECT_TRUE(listen.midi_learn_target.is_none());
  frame({press(0xF6, SDL_SCANCODE_SEMICOLON)});
  const auto bound = keys::bound_keys(keys::note_action(12));
  // An assertion that stops the test, since back() on an empty vector is undefined.
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(bound.back(), (KeyChord{key::Semicolon, keys::kPlace}));
}

TEST_F(KeyCapture, RestoreActionKeysTakesTheShippedKeysBack) {
  // Takes Space off play, so the restore below has a collision to resolve and reports stop as the
  // action that lost its key.
  keys::add_action_key(id("stop"), {key::Space, 0});
  const std::vector<Action> moved = keys::restore_action_keys(id("play"));
  EXPECT_EQ(moved, (std::vector<Action>{id("stop")}));
  EXPECT_TRUE(keys::bound_keys(id("stop")).empty());
  EXPECT_TRUE(keys::action_keys_are_shipped(id("play")));
  EXPECT_TRUE(keys::restore_action_keys(id("stop")).empty()) << "ships none: no K01";
}

}  // namespace
