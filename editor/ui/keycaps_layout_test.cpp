// The keycap layout map: what a keycap shows for a character, the caps of a layout, the map
// following a layout that changes, and (under the X display) the window system's own layout
// switched with setxkbmap.
#include "ui/keys.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

namespace key = keys::key;

// A layout from a US one with some positions typing other characters.
keycaps::Layout layout_with(std::map<SDL_Scancode, SDL_Keycode> changed) {
  // The map is captured by value, because the returned function outlives the argument. Its entries
  // are looked up first, so they override the US characters below.
  return [changed](SDL_Scancode s) -> SDL_Keycode {
    auto it = changed.find(s);
    if (it != changed.end()) return it->second;
    // Relies on SDL numbering both the letter scancodes and the letter key codes without gaps:
    // SDL_SCANCODE_C is 2 past A and gives SDLK_a + 2, which is SDLK_c.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return SDLK_a + (s - SDL_SCANCODE_A);
    switch (s) {
      case SDL_SCANCODE_GRAVE: return SDLK_BACKQUOTE;
      case SDL_SCANCODE_MINUS: return SDLK_MINUS;
      case SDL_SCANCODE_EQUALS: return SDLK_EQUALS;
      case SDL_SCANCODE_LEFTBRACKET: return SDLK_LEFTBRACKET;
      case SDL_SCANCODE_RIGHTBRACKET: return SDLK_RIGHTBRACKET;
      case SDL_SCANCODE_SEMICOLON: return SDLK_SEMICOLON;
      case SDL_SCANCODE_APOSTROPHE: return SDLK_QUOTE;
      case SDL_SCANCODE_BACKSLASH: return SDLK_BACKSLASH;
      case SDL_SCANCODE_COMMA: return SDLK_COMMA;
      case SDL_SCANCODE_PERIOD: return SDLK_PERIOD;
      case SDL_SCANCODE_SLASH: return SDLK_SLASH;
      default: return SDLK_UNKNOWN;
    }
  };
}

// SDL's code for a printable key is its Unicode character, so 0xF6 is ö, which has no SDLK_ name.
const keycaps::Layout kGerman = layout_with({{SDL_SCANCODE_Y, SDLK_z}, {SDL_SCANCODE_Z, SDLK_y},
                                             {SDL_SCANCODE_GRAVE, SDLK_CARET},
                                             {SDL_SCANCODE_SEMICOLON, 0xF6},
                                             {SDL_SCANCODE_SLASH, SDLK_MINUS}});
const keycaps::Layout kSwedish = layout_with({{SDL_SCANCODE_SEMICOLON, 0xF6},
                                              {SDL_SCANCODE_APOSTROPHE, 0xE4},
                                              {SDL_SCANCODE_SLASH, SDLK_MINUS}});

// Empty when the key has no cap at all, which the tests need to tell apart from a wrong character.
std::optional<char32_t> cap_at(const std::vector<keycaps::Cap>& caps, uint8_t k) {
  for (const keycaps::Cap& c : caps)
    if (c.key == k) return c.ch;
  return std::nullopt;
}

class KeycapLayout : public ::testing::Test {
 protected:
  void TearDown() override {
    // Source and map are shared by the process. One test installs a source that refers to a local
    // variable, so it has to be gone before anything refreshes the map again.
    keycaps::set_layout_source({});
    keycaps::clear_layout();
  }
};

TEST_F(KeycapLayout, PrintableCaps) {
  EXPECT_EQ(keycaps::printable_cap(U'ö'), U'Ö');
  // ß has no one-character capital in the usual case mapping, so it stays as it is.
  EXPECT_EQ(keycaps::printable_cap(U'ß'), U'ß');
  EXPECT_EQ(keycaps::printable_cap(U'a'), U'A');
  EXPECT_EQ(keycaps::printable_cap(U'^'), U'^');
  EXPECT_EQ(keycaps::printable_cap(U'я'), U'Я');
  // Control codes from both ranges, DEL, and spaces including the no-break, figure and ideographic
  // ones: none would leave a visible mark on a cap.
  for (char32_t none : {char32_t(0), char32_t(0x1F), char32_t(' '), char32_t(0x7F), char32_t(0x85),
                        char32_t(0x9F), char32_t(0xA0), char32_t(0x2007), char32_t(0x3000)})
    EXPECT_FALSE(keycaps::printable_cap(none)) << unsigned(none);
}

TEST_F(KeycapLayout, TheCapsOfALayout) {
  const auto us = keycaps::layout_caps(layout_with({}));
  // 26 letters and the 11 signs of the switch; digits aren't among the caps.
  EXPECT_EQ(us.size(), 37u);
  const auto de = keycaps::layout_caps(kGerman);
  EXPECT_EQ(cap_at(de, key::Y), U'Z');
  EXPECT_EQ(cap_at(de, key::Z), U'Y');
  EXPECT_EQ(cap_at(de, key::Backtick), U'^');
  const auto se = keycaps::layout_caps(kSwedish);
  EXPECT_EQ(cap_at(se, key::Semicolon), U'Ö');
  EXPECT_EQ(cap_at(se, key::Slash), U'-');
  // A key whose character is a control code or a space is absent.
  const auto odd = keycaps::layout_caps(layout_with({{SDL_SCANCODE_Q, SDLK_SPACE}, {SDL_SCANCODE_W, SDLK_TAB}}));
  EXPECT_FALSE(cap_at(odd, key::Q));
  EXPECT_FALSE(cap_at(odd, key::W));
  // The 37 caps of the US layout less Q and W.
  EXPECT_EQ(odd.size(), 35u);
}

TEST_F(KeycapLayout, TheMapFollowsALayoutThatChanges) {
  const keys::KeyChord semicolon_place{key::Semicolon, keys::kPlace};
  keycaps::set_layout_source(layout_with({}));
  keycaps::refresh_layout();
  EXPECT_EQ(keys::key_text(semicolon_place), ";");
  EXPECT_EQ(keys::key_text({key::Slash, 0}), "/");
  keycaps::set_layout_source(kSwedish);  // the window layer saw the layout change
  // Takes effect at once although the last refresh was a moment ago: setting a source also makes
  // the next refresh rebuild the map.
  keycaps::refresh_layout();
  EXPECT_EQ(keys::key_text(semicolon_place), "Ö");
  EXPECT_EQ(keys::key_text({key::Semicolon, keys::kCtrl}), "Ctrl+Ö") << "Ö names no key";
  // Showing "-" here would make a Slash binding read like one on Minus.
  EXPECT_EQ(keys::key_text({key::Slash, 0}), "/") << "- names a key: the fixed sign stays";
  EXPECT_EQ(keys::key_text({key::Quote, keys::kPlace}), "Ä");
}

TEST_F(KeycapLayout, ARefreshWithinASecondKeepsTheMapUntilTheLayoutIsSaidToChange) {
  keycaps::Layout current = kSwedish;
  // Reads current by reference, so the layout can change below without set_layout_source being
  // called, which would force a rebuild.
  keycaps::set_layout_source([&current](SDL_Scancode s) { return current(s); });
  keycaps::refresh_layout();
  EXPECT_EQ(keycaps::layout_char(key::Semicolon), "Ö");
  current = kGerman;
  keycaps::refresh_layout();
  // Y is still what the Swedish map gave; the German one would show Z.
  EXPECT_EQ(keycaps::layout_char(key::Y), "Y") << "within the second: not rebuilt";
  keycaps::layout_changed();
  keycaps::refresh_layout();
  EXPECT_EQ(keycaps::layout_char(key::Y), "Z");
}

// The window system's layout: under the X display, setxkbmap switches it and SDL reports the
// new keymap; the map follows.
TEST_F(KeycapLayout, FollowsTheWindowSystemsLayout) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the tests run under xvfb-run)";
  if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "setxkbmap is not installed";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("keycaps", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_TRUE(w) << SDL_GetError();
  // Waits up to 100 times 20 ms, about two seconds, since the switch arrives asynchronously.
  // Events have to be polled in the loop, as SDL takes in the new keymap while handling them.
  auto wait_for = [](SDL_Keycode want) {
    for (int i = 0; i < 100; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e))
        if (e.type == SDL_KEYMAPCHANGED) keycaps::layout_changed();
      if (SDL_GetKeyFromScancode(SDL_SCANCODE_Y) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  // The result is kept rather than asserted at once: leaving the test here would skip the switch
  // back to the US layout.
  const bool de = std::system("setxkbmap -layout de 2>/dev/null") == 0;
  const bool switched = de && wait_for(SDLK_z);
  if (switched) {
    keycaps::layout_changed();
    keycaps::refresh_layout();
    EXPECT_EQ(keycaps::layout_char(key::Y), "Z");
    EXPECT_EQ(keycaps::layout_char(key::Z), "Y");
    EXPECT_EQ(keys::key_text({key::Semicolon, keys::kPlace}), "Ö");
  }
  // The layout belongs to the display and not to this process, so it is put back before any skip
  // or final check can end the test.
  std::system("setxkbmap -layout us 2>/dev/null");
  const bool back = wait_for(SDLK_y);
  // Without this the refresh could keep the German map, as less than a second may have passed
  // since the last one.
  keycaps::layout_changed();
  keycaps::refresh_layout();
  SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!de) GTEST_SKIP() << "setxkbmap could not switch the layout";
  EXPECT_TRUE(switched) << "SDL reports the German layout's Z at the US Y position";
  EXPECT_TRUE(back);
  EXPECT_EQ(keycaps::layout_char(key::Y), "Y");
}

}  // namespace
