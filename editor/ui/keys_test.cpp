/*
 * Checks the key bindings from the bottom up: chord texts and key names, the mapping from SDL
 * codes, the rules by which a press hits a chord, the lookups from a press to an action, and the
 * taking of presses out of a frame's input. The functions under test share one store and one
 * keyboard layout across the process, so the fixture resets both around each test. Many expected
 * values rest on the shipped bindings, such as Space and F2 for play, or M for both voices_mute
 * and note_11, and a change to the shipped table shows up here.
 */
#include "ui/keys.h"

#include "deckwork/headless.h"

#include <gtest/gtest.h>

namespace {

using keys::Action;
using keys::KeyChord;
using keys::KeyEvent;
namespace key = keys::key;
namespace kind = keys::kind;
// Five separate bits, joined with |, which makes the 32 modifier sets the round trip test runs
// through. Place ties a chord to the key's position instead of its meaning, and Control is a
// different bit from Ctrl.
constexpr uint8_t Ctrl = keys::kCtrl, Shift = keys::kShift, Alt = keys::kAlt,
                  Place = keys::kPlace, Control = keys::kControl;

class KeysTest : public ::testing::Test {
 protected:
  // The layout is reset along with the store because a sign set by one test would change the
  // keycap texts seen by the next.
  void SetUp() override {
    keys::reset_store();
    keycaps::clear_layout();
  }
  void TearDown() override {
    keys::reset_store();
    keycaps::clear_layout();
  }
};

// Leaving physical at kNone means that the position is unknown, and chords with Place then fall
// back on the key's meaning.
KeyEvent press(uint8_t k, uint8_t mods = 0, uint8_t physical = key::kNone, bool repeat = false) {
  KeyEvent e;
  e.key = k;
  e.mods = mods;
  e.physical = physical;
  e.repeat = repeat;
  return e;
}

// An unknown id is recorded as a failure and gives the empty action, so the test goes on instead
// of dereferencing null.
Action id(std::string_view s) {
  const keys::ActionDef* d = keys::action_def_by_id(s);
  EXPECT_NE(d, nullptr) << s;
  return d ? d->action : Action::none();
}

// ---- Texts ---------------------------------------------------------------------------------

TEST_F(KeysTest, EveryKeyNameReadsBackToItsIndex) {
  for (unsigned k = 0; k < key::kCount; ++k) {
    const std::string_view name = keys::key_name(uint8_t(k));
    ASSERT_FALSE(name.empty()) << k;
    EXPECT_EQ(keys::key_from_name(name), uint8_t(k)) << name;
  }
  // The loop demands a name for each index below kCount, so 145 lies past the table, and such an
  // index gives an empty text.
  EXPECT_EQ(keys::key_name(145), "");
  EXPECT_EQ(keys::key_name(key::F25), "F25");
  EXPECT_EQ(keys::key_name(key::Num0), "0");
  EXPECT_EQ(keys::key_name(key::Clear), "Clear");
}

TEST_F(KeysTest, FileTextsRoundTripForEveryModifierSet) {
  // Every seventh key is enough of a sample here, while each one taken is tried with all the
  // modifier sets.
  for (unsigned k = 0; k < key::kCount; k += 7)
    for (unsigned m = 0; m < 32; ++m) {
      const KeyChord c{uint8_t(k), uint8_t(m)};
      EXPECT_EQ(keys::parse_chord_word(keys::key_file_text(c)), c) << keys::key_file_text(c);
    }
}

TEST_F(KeysTest, FileAndKeycapTexts) {
  // The file text spells everything out so that it can be read back. The keycap text is for
  // display: it shows signs instead of names and leaves Place out.
  struct Case {
    KeyChord chord;
    std::string_view file, cap;
  };
  // F25 to F34 are the keypad digits 0 to 9, so F34 shows as "Num 9" (34 - 25 = 9), while F35 lies
  // past them and keeps its own name. Modifiers come out in a fixed order, as in
  // "Ctrl+Shift+Place+Comma".
  const Case cases[] = {
      {{key::Comma, Ctrl | Shift | Place}, "Ctrl+Shift+Place+Comma", "Ctrl+Shift+,"},
      {{key::Escape, 0}, "Escape", "Esc"},
      {{key::F25, Ctrl}, "Ctrl+F25", "Ctrl+Num 0"},
      {{key::F34, 0}, "F34", "Num 9"},
      {{key::Left, Control}, "Control+Left", "Control+Left"},
      {{key::Left, Shift | Alt}, "Shift+Alt+Left", "Shift+Alt+Left"},
      {{key::Z, Ctrl | Shift}, "Ctrl+Shift+Z", "Ctrl+Shift+Z"},
      {{key::PageUp, 0}, "PageUp", "Page Up"},
      {{key::PageDown, Alt}, "Alt+PageDown", "Alt+Page Down"},
      {{key::Backtick, 0}, "Backtick", "`"},
      {{key::Quote, 0}, "Quote", "'"},
      {{key::Plus, Ctrl}, "Ctrl+Plus", "Ctrl++"},
      {{key::Space, 0}, "Space", "Space"},
      {{key::F5, 0}, "F5", "F5"},
      {{key::F35, 0}, "F35", "F35"},
      {{key::Num1, Shift}, "Shift+1", "Shift+1"},
      {{key::Semicolon, Place}, "Place+Semicolon", ";"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keys::key_file_text(c.chord), c.file);
    EXPECT_EQ(keys::key_text(c.chord), c.cap) << c.file;
  }
}

TEST_F(KeysTest, ChordWordsThatAreRefusedOrReadLoosely) {
  // Modifier names must match in case, whereas a key letter may be lower case, as "Alt+Shift+a"
  // shows below.
  EXPECT_FALSE(keys::parse_chord_word("ctrl+A"));
  EXPECT_FALSE(keys::parse_chord_word("Ctrl+"));
  EXPECT_FALSE(keys::parse_chord_word("Meta+A"));
  EXPECT_FALSE(keys::parse_chord_word(""));
  EXPECT_FALSE(keys::parse_chord_word("Banana"));
  // "Ctrl++" is the keycap text of Ctrl with Plus, yet it is refused as a file word: the file form
  // is "Ctrl+Plus". Keycap texts can therefore not be counted on to read back.
  EXPECT_FALSE(keys::parse_chord_word("Ctrl++"));
  // Modifiers are read in any order and a repeated one counts once, because each just sets its
  // bit.
  EXPECT_EQ(keys::parse_chord_word("Alt+Shift+a"), (KeyChord{key::A, Shift | Alt}));
  EXPECT_EQ(keys::parse_chord_word("Shift+Shift+F5"), (KeyChord{key::F5, Shift}));
  EXPECT_EQ(keys::parse_chord_word("Ctrl+,"), (KeyChord{key::Comma, Ctrl}));
  EXPECT_EQ(keys::parse_chord_word("Esc"), (KeyChord{key::Escape, 0}));
  EXPECT_EQ(keys::parse_chord_word("Place+Comma"), (KeyChord{key::Comma, Place}));
}

TEST_F(KeysTest, KeycapsFollowTheKeyboardLayout) {
  // A key that prints another sign shows it with Place, and without Place when the sign names
  // no key; a sign that names a key keeps the fixed cap.
  keycaps::set_layout_char(key::Semicolon, "\xC3\xB6");  // ö
  // "m" names a key of its own. If a Comma chord without Place were shown as "m", it would read as
  // the M key, so the cap stays "," there and changes only with Place.
  keycaps::set_layout_char(key::Comma, "m");
  keycaps::set_layout_char(key::A, "q");
  EXPECT_EQ(keys::key_text({key::Semicolon, Place}), "\xC3\xB6");
  EXPECT_EQ(keys::key_text({key::Semicolon, 0}), "\xC3\xB6");
  EXPECT_EQ(keys::key_text({key::Comma, Place | Ctrl}), "Ctrl+m");
  EXPECT_EQ(keys::key_text({key::Comma, 0}), ",");
  EXPECT_EQ(keys::key_text({key::A, Place}), "q");
  EXPECT_EQ(keys::key_text({key::A, 0}), "A");  // letters are no layout sign
  // Passing nullopt takes away the sign of this one key, and its cap falls back to the fixed ";".
  keycaps::set_layout_char(key::Semicolon, std::nullopt);
  EXPECT_EQ(keys::key_text({key::Semicolon, Place}), ";");
}

TEST_F(KeysTest, SdlKeysMapToTheirIndices) {
  EXPECT_EQ(keys::key_from_keycode(SDLK_a), key::A);
  EXPECT_EQ(keys::key_from_keycode(SDLK_0), key::Num0);
  // SDL numbers the keypad 1 to 9 and then 0, while this table starts with 0 at F25. No single
  // offset fits all ten, which is why both ends are checked.
  EXPECT_EQ(keys::key_from_keycode(SDLK_KP_0), key::F25);
  EXPECT_EQ(keys::key_from_keycode(SDLK_KP_9), key::F34);
  EXPECT_EQ(keys::key_from_keycode(SDLK_F12), key::F12);
  EXPECT_EQ(keys::key_from_keycode(SDLK_RETURN), key::Enter);
  EXPECT_EQ(keys::key_from_keycode(SDLK_EQUALS), key::Equals);
  // With the flag set, a sign key gives its shifted sign, Equals becoming Plus. A digit does not:
  // 1 stays Num1, so a chord such as Shift+1 can still be found.
  EXPECT_EQ(keys::key_from_keycode(SDLK_EQUALS, true), key::Plus);
  EXPECT_EQ(keys::key_from_keycode(SDLK_SEMICOLON, true), key::Colon);
  EXPECT_EQ(keys::key_from_keycode(SDLK_1, true), key::Num1);
  EXPECT_EQ(keys::key_from_keycode(SDLK_KP_PLUS), key::Plus);
  EXPECT_EQ(keys::key_from_keycode(0xF6), key::kNone);  // ö types no key of the table
  EXPECT_EQ(keys::key_from_scancode(SDL_SCANCODE_COMMA), key::Comma);
  EXPECT_EQ(keys::key_from_scancode(SDL_SCANCODE_0), key::Num0);
  EXPECT_EQ(keys::key_from_scancode(SDL_SCANCODE_KP_1), key::F26);
  EXPECT_EQ(keys::key_from_scancode(SDL_SCANCODE_NONUSBACKSLASH), key::IntlBackslash);
  // The user typed Z on the key that sits at Y, as on a German keyboard. The event keeps both
  // facts: key holds the meaning and physical holds the position.
  deckwork::KeyPress p{SDLK_z, SDL_SCANCODE_Y, {true, true, false, false}, true};
  const KeyEvent e = keys::key_event(p);
  EXPECT_EQ(e.key, key::Z);
  EXPECT_EQ(e.physical, key::Y);
  EXPECT_EQ(e.mods, Ctrl | Shift);
  EXPECT_TRUE(e.repeat);
}

// ---- Hits ----------------------------------------------------------------------------------

TEST_F(KeysTest, ChordHits) {
  // Each row pairs a bound chord with one press and says whether they match.
  struct Case {
    const char* what;
    KeyChord chord;
    KeyEvent press;
    bool hits;
  };
  // A sign such as Colon or Plus accepts an extra Shift, since a layout may need Shift to type it,
  // but a chord that names Shift insists on it. Keypad digits likewise accept an extra Ctrl.
  // Digits match by meaning or by position, letters and the plain comma by meaning alone, and
  // Place chords by position when it is known. Letters allow no extra modifier. A chord with
  // Control is hit neither by a bare press nor by one with Ctrl.
  const Case cases[] = {
      {"colon, no shift", {key::Colon, 0}, press(key::Colon, 0), true},
      {"colon, shift held", {key::Colon, 0}, press(key::Colon, Shift), true},
      {"shift+colon, no shift", {key::Colon, Shift}, press(key::Colon, 0), false},
      {"shift+colon, shift", {key::Colon, Shift}, press(key::Colon, Shift), true},
      {"plus with shift", {key::Plus, 0}, press(key::Plus, Shift), true},
      {"keypad 1", {key::F26, 0}, press(key::F26, 0), true},
      {"keypad 1 with ctrl", {key::F26, 0}, press(key::F26, Ctrl), true},
      {"ctrl+keypad 1 alone", {key::F26, Ctrl}, press(key::F26, 0), false},
      {"ctrl+keypad 1", {key::F26, Ctrl}, press(key::F26, Ctrl), true},
      {"digit by position", {key::Num1, 0}, press(key::Exclamationmark, 0, key::Num1), true},
      {"shift+1 by position", {key::Num1, Shift}, press(key::Exclamationmark, Shift, key::Num1), true},
      {"place comma by position", {key::Comma, Place}, press(key::M, 0, key::Comma), true},
      {"place comma, other position", {key::Comma, Place}, press(key::Comma, 0, key::M), false},
      {"place comma, position unknown", {key::Comma, Place}, press(key::Comma, 0), true},
      {"comma by meaning", {key::Comma, 0}, press(key::Comma, 0, key::M), true},
      {"comma not by position", {key::Comma, 0}, press(key::M, 0, key::Comma), false},
      {"letters by meaning only", {key::A, 0}, press(key::Q, 0, key::A), false},
      {"extra modifier", {key::A, 0}, press(key::A, Ctrl), false},
      {"missing modifier", {key::A, Ctrl | Shift}, press(key::A, Ctrl), false},
      {"control never", {key::A, Control}, press(key::A, 0), false},
      {"control+ctrl never", {key::A, Control | Ctrl}, press(key::A, Ctrl), false},
  };
  for (const Case& c : cases) EXPECT_EQ(keys::chord_hits(c.chord, c.press), c.hits) << c.what;
}

// ---- The store's lookups ---------------------------------------------------------------------

TEST_F(KeysTest, NoteKeysOfSwitchedOnSectionsTakeTheirChords) {
  // Both actions are bound to M. bound_keys gives what is stored and keys_of what takes effect, so
  // mute still has M in the first but nothing in the second while the note section is on.
  const Action mute = id("voices_mute"), note_b = id("note_11");
  EXPECT_TRUE(keys::keys_of(mute).empty());
  EXPECT_EQ(keys::keys_of(note_b), (std::vector<KeyChord>{{key::M, 0}}));
  EXPECT_EQ(keys::bound_keys(mute), (std::vector<KeyChord>{{key::M, 0}}));
  EXPECT_FALSE(keys::binding_takes_effect(mute, {key::M, 0}));
  EXPECT_EQ(keys::note_key_holding({key::M, 0}), note_b);
  // The argument is a bit mask with one bit for each note section, so 1 switches off just the
  // first.
  keys::set_notes_off(1);  // "Note keys, Oct - 1" off
  EXPECT_EQ(keys::keys_of(mute), (std::vector<KeyChord>{{key::M, 0}}));
  EXPECT_TRUE(keys::keys_of(note_b).empty());
  EXPECT_TRUE(keys::binding_takes_effect(mute, {key::M, 0}));
  EXPECT_FALSE(keys::binding_takes_effect(note_b, {key::M, 0}));
  EXPECT_TRUE(keys::note_key_holding({key::M, 0}).is_none());
  // L is held by note_13, of the middle section, still on.
  EXPECT_TRUE(keys::keys_of(id("voices_legato")).empty());
}

TEST_F(KeysTest, AChordHeldByTwoOrdinaryActionsServesBoth) {
  // F2 already belongs to play, so two ordinary actions now share it. Unlike a note key, neither
  // takes it from the other.
  keys::with_bindings([](keys::BindingList& l) { l.push_back({{kind::Stop, 0}, {key::F2, 0}}); });
  keys::set_bindings(keys::bindings());  // sorted again by the table
  EXPECT_EQ(keys::keys_of({kind::Stop, 0}), (std::vector<KeyChord>{{key::F2, 0}}));
  EXPECT_EQ(keys::keys_of({kind::Play, 0}), (std::vector<KeyChord>{{key::Space, 0}, {key::F2, 0}}));
  const std::vector<Action> list = {{kind::Stop, 0}, {kind::Play, 0}};
  // Both actions match F2, and the one that comes first in the caller's list is chosen.
  EXPECT_EQ(keys::action_for_key(press(key::F2), list), (Action{kind::Stop, 0}));
}

TEST_F(KeysTest, ActionForKeyWalksTheListInOrder) {
  // The caller's list limits the search: an action outside it is not found, whatever it is bound
  // to.
  const std::vector<Action> tracker = {id("row_up"), id("row_down"), id("col_left"),
                                       id("col_right"), id("gate_on")};
  EXPECT_EQ(keys::action_for_key(press(key::Up), tracker), id("row_up"));
  EXPECT_EQ(keys::action_for_key(press(key::Tab, Shift), tracker), id("col_left"));
  EXPECT_EQ(keys::action_for_key(press(key::Plus, Shift), tracker), id("gate_on"));
  // Up carries an extra Ctrl here, so no chord in the list is hit and the result is empty.
  EXPECT_FALSE(keys::action_for_key(press(key::Up, Ctrl), tracker));
  // A note key wins its chord over an action later or earlier in the list.
  const std::vector<Action> with_note = {id("voices_mute"), id("note_11")};
  EXPECT_EQ(keys::action_for_key(press(key::M), with_note), id("note_11"));
  keys::set_notes_off(1);
  EXPECT_EQ(keys::action_for_key(press(key::M), with_note), id("voices_mute"));
  // The form that takes loose values follows the same rules. Its nullopt says that the position is
  // unknown and its 0 that no modifier is held.
  EXPECT_EQ(keys::action_for_key(key::M, std::nullopt, 0, with_note), id("voices_mute"));
}

TEST_F(KeysTest, ShortcutTexts) {
  EXPECT_EQ(keys::shortcut_text(id("undo")), "Ctrl+Z");
  EXPECT_EQ(keys::shortcut_text(id("copy")), "Ctrl+C");
  // An action with no key gives nullopt and not an empty text, so callers can tell the two apart.
  EXPECT_EQ(keys::shortcut_text(id("stop")), std::nullopt);
  EXPECT_EQ(keys::shortcut_text(id("close")), "Esc");
  keys::with_bindings([](keys::BindingList& l) {
    keys::KeyBindings::remove_key(l, {kind::Close, 0}, {key::Escape, 0});
  });
  EXPECT_TRUE(keys::bound_keys(id("close")).empty());
  // Close still answers "Esc" with an empty binding list, so the shortcut text does not rest on
  // the stored bindings alone.
  EXPECT_EQ(keys::shortcut_text(id("close")), "Esc");
  EXPECT_EQ(keys::shortcut_text(id("page_10")), "Ctrl+0");
  EXPECT_EQ(keys::shortcut_text(id("voices_mute")), std::nullopt);  // M plays a note
}

TEST_F(KeysTest, ShippedChecks) {
  EXPECT_TRUE(keys::keys_are_shipped());
  EXPECT_TRUE(keys::action_keys_are_shipped(id("play")));
  // Space removed and put back after F2: another order, no longer as shipped.
  keys::with_bindings([](keys::BindingList& l) {
    keys::KeyBindings::remove_key(l, {kind::Play, 0}, {key::Space, 0});
    l.push_back({{kind::Play, 0}, {key::Space, 0}});
    // The sort groups chords by action but leaves each action's own order alone, so F2 stays ahead
    // of the Space that was added after it.
    keys::KeyBindings::sort_by_table(l);
  });
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::F2, 0}, {key::Space, 0}}));
  EXPECT_FALSE(keys::action_keys_are_shipped(id("play")));
  EXPECT_FALSE(keys::keys_are_shipped());
  // Restores the chords and the note sections alike, as the second call below shows by bringing
  // notes_off back to 0.
  keys::restore_shipped_keys();
  EXPECT_TRUE(keys::keys_are_shipped());
  keys::flip_note_section(2);
  // Section 2 is bit 2 of the mask: 1 << 2 = 4.
  EXPECT_EQ(keys::notes_off(), 4);
  EXPECT_FALSE(keys::keys_are_shipped());
  keys::restore_shipped_keys();
  EXPECT_EQ(keys::notes_off(), 0);
}

TEST_F(KeysTest, SortByTableKeepsEachActionsChordOrder) {
  // Play comes before undo in the action table, so the result is F3, F2, F9, F1. Sorting by key as
  // well would give F2 before F3 and lose the order the user chose.
  keys::BindingList l = {{{kind::Undo, 0}, {key::F9, 0}},
                         {{kind::Play, 0}, {key::F3, 0}},
                         {{kind::Undo, 0}, {key::F1, 0}},
                         {{kind::Play, 0}, {key::F2, 0}}};
  keys::KeyBindings::sort_by_table(l);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].chord.key, key::F3);
  EXPECT_EQ(l[1].chord.key, key::F2);
  EXPECT_EQ(l[2].chord.key, key::F9);
  EXPECT_EQ(l[3].chord.key, key::F1);
}

// ---- Frame input and held actions --------------------------------------------------------------

deckwork::KeyPress sdl_press(SDL_Keycode k, SDL_Scancode s, deckwork::Mods m = {}, bool repeat = false) {
  return deckwork::KeyPress{k, s, m, repeat};
}

TEST_F(KeysTest, RepeatsSetOffOnlyWhenAllowedButAlwaysLeaveTheInput) {
  deckwork::FrameInput in;
  in.presses = {sdl_press(SDLK_F5, SDL_SCANCODE_F5, {}, true),
                sdl_press(SDLK_x, SDL_SCANCODE_X)};
  const Action down = id("oct_down");
  EXPECT_FALSE(keys::action_triggered(in, down));
  EXPECT_TRUE(keys::action_triggered(in, down, true));
  // The return value tells whether the action should run, not whether a press was removed. A held
  // F5 must not slip through to a later reader of the same input.
  EXPECT_FALSE(keys::consume_action(in, down));
  ASSERT_EQ(in.presses.size(), 1u);  // the repeat was taken out all the same
  EXPECT_EQ(in.presses[0].key, SDLK_x);

  in.presses = {sdl_press(SDLK_F5, SDL_SCANCODE_F5)};
  EXPECT_TRUE(keys::action_triggered(in, down));
  EXPECT_TRUE(keys::consume_action(in, down));
  EXPECT_TRUE(in.presses.empty());
  // The press went with the first call, so an action runs once for a press even when two places
  // ask for it.
  EXPECT_FALSE(keys::consume_action(in, down));

  // The form for ready-made events treats repeats the same way, but it only looks and removes
  // nothing.
  const std::vector<KeyEvent> events = {press(key::F5, 0, key::F5, true)};
  EXPECT_FALSE(keys::action_triggered(events, down));
  EXPECT_TRUE(keys::action_triggered(events, down, true));
}

TEST_F(KeysTest, HeldActionsAreSeenUntilTaken) {
  const Action fit = id("fit"), help = id("help");
  // Held actions are a list kept apart from the frame's presses, which is why consume_action finds
  // fit below although the input is empty. The same action may be in it twice.
  keys::push_held(fit);
  keys::push_held(help);
  keys::push_held(fit);
  EXPECT_TRUE(keys::action_active(fit));
  EXPECT_TRUE(keys::action_active(fit));  // a second reader sees it too
  deckwork::FrameInput in;
  EXPECT_TRUE(keys::consume_action(in, fit));
  EXPECT_FALSE(keys::action_active(fit));  // both entries went
  EXPECT_FALSE(keys::consume_action(in, fit));
  keys::push_held(id("page_3"));
  keys::push_held(id("page_4"));
  const std::vector<Action> pages = {id("page_4")};
  // Only the actions asked for are taken out. page_3 and help are not in the list, so they stay
  // for another reader.
  EXPECT_EQ(keys::take_held(pages), (std::vector<Action>{id("page_4")}));
  EXPECT_TRUE(keys::action_active(id("page_3")));
  EXPECT_TRUE(keys::action_active(help));
  keys::clear_held();
  EXPECT_FALSE(keys::action_active(help));
}

TEST_F(KeysTest, AnActionWhoseOnlyKeyPlaysANoteWakesWhenTheSectionIsOff) {
  deckwork::FrameInput in;
  in.presses = {sdl_press(SDLK_s, SDL_SCANCODE_S)};
  // S is bound to both voices_solo and note_1, and the note wins while its section is on. Flipping
  // section 0 swaps the two answers.
  const Action solo = id("voices_solo");
  EXPECT_FALSE(keys::action_triggered(in, solo));
  EXPECT_TRUE(keys::action_triggered(in, id("note_1")));
  keys::flip_note_section(0);
  EXPECT_TRUE(keys::action_triggered(in, solo));
  EXPECT_FALSE(keys::action_triggered(in, id("note_1")));
}

// Key events pushed through the GUI layer's input queue reach the lookups as a user types them.
TEST_F(KeysTest, KeysPressedThroughTheInputQueue) {
  deckwork::Headless h;
  // An empty frame comes first, so the keys queued below all arrive together in the one after it.
  h.frame([] {});
  bool oct = false, page = false, note = false, arm = false;
  h.key(true, SDLK_F5, SDL_SCANCODE_F5);
  // Ctrl with keypad 3 sets off page_3, so the keypad serves the page shortcuts as well.
  h.key(true, SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_LCTRL);
  h.key(true, SDLK_m, SDL_SCANCODE_SEMICOLON);  // a layout with M where a US ';' sits
  h.key(true, SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT);
  h.frame([&] {
    // The form without an input works on the GUI layer's own, so it takes F5 out of the same list
    // the next lines read. Four presses were queued and three remain.
    oct = keys::consume_action(id("oct_down"));
    page = keys::action_triggered(deckwork::kit().input, id("page_3"));
    note = keys::action_triggered(deckwork::kit().input, id("note_11"));
    arm = keys::action_triggered(deckwork::kit().input, id("arm_v1"));
    EXPECT_EQ(deckwork::kit().input.presses.size(), 3u);  // F5 was taken out
    EXPECT_EQ(keys::key_events(deckwork::kit().input).size(), 3u);
  });
  EXPECT_TRUE(oct);
  EXPECT_TRUE(page);
  EXPECT_TRUE(note);  // M by meaning
  EXPECT_TRUE(arm);
  // The key went down a frame earlier and is only let go now, so the new frame has no press of F5
  // to find.
  h.key(false, SDLK_F5, SDL_SCANCODE_F5);
  h.frame([&] { oct = keys::consume_action(id("oct_down")); });
  EXPECT_FALSE(oct);  // a release sets nothing off
}

TEST_F(KeysTest, MouseKeysShipAndChange) {
  const auto g = keys::mouse_gestures();
  // Gestures are addressed by index in set_mouse_binding, so their number and order matter: the 13
  // of them run from 0 to 12.
  ASSERT_EQ(g.size(), 13u);
  EXPECT_EQ(g[0].id, "clip_copy");
  EXPECT_EQ(g[12].id, "tl_arm");
  EXPECT_EQ(keys::mouse_gesture("tl_copy").to_text(), "Alt+Shift");
  EXPECT_EQ(keys::mouse_gesture("clip_gate_on").to_text(), "Ctrl+Shift");
  // Index 7 is tl_copy. The flags are in another order than in a key press: two leading trues mean
  // Ctrl and Alt here, but Ctrl and Shift in deckwork::KeyPress.
  keys::set_mouse_binding(7, {true, true, false});
  EXPECT_EQ(keys::mouse_gesture("tl_copy").to_text(), "Ctrl+Alt");
}

}  // namespace

namespace {

// Each owner's store holds its own keys: a change made while one is in force is not seen
// through another, and comes back with its owner; without one in force the functions' own
// store answers again.
TEST_F(KeysTest, EachStoreKeepsItsOwnBindingsMouseKeysAndHeldActions) {
  const Action play = id("play");
  // Set on the functions' own store before another is put in force, as a mark to look for at the
  // end.
  keys::set_notes_off(2);
  {
    keys::Store first, second;
    keys::use_store(&first);
    EXPECT_EQ(keys::notes_off(), 0) << "a fresh store starts from the shipped keys";
    EXPECT_TRUE(keys::keys_are_shipped());
    // Replaces the whole list, so play is left with F10 alone and its shipped Space and F2 are
    // gone from this store.
    keys::set_bindings({{play, KeyChord{key::F10, 0}}});
    keys::set_notes_off(5);
    keys::push_held(play);
    // The braces set all the flags to false, so Ctrl is the only one on.
    deckwork::MouseMods ctrl{};
    ctrl.ctrl = true;
    keys::set_mouse_binding(0, ctrl);

    // Switching stores copies nothing across: second shows the shipped keys, no held action and
    // the shipped mouse keys.
    keys::use_store(&second);
    EXPECT_EQ(keys::notes_off(), 0);
    EXPECT_TRUE(keys::keys_are_shipped());
    EXPECT_FALSE(keys::action_active(play));
    EXPECT_EQ(keys::mouse_bindings(), keys::shipped_mouse_keys());

    keys::use_store(&first);
    EXPECT_EQ(keys::notes_off(), 5);
    EXPECT_EQ(keys::bound_keys(play), std::vector<KeyChord>{(KeyChord{key::F10, 0})});
    EXPECT_TRUE(keys::action_active(play));
    EXPECT_TRUE(keys::mouse_bindings()[0].ctrl);

    keys::leave_store(&second);  // not the one in force: nothing changes
    EXPECT_EQ(keys::notes_off(), 5);
    // Leaving comes before the block ends and destroys both stores, so the lookups after it go to
    // a store that still exists.
    keys::leave_store(&first);
  }
  EXPECT_EQ(keys::notes_off(), 2) << "the functions' own store again";
}

}  // namespace
