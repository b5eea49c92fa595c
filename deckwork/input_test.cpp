/*
 * Drives the input queue and the pointer gestures through a Headless context, one simulated frame
 * at a time. Events are queued before h.frame, and checks on the kit's input run inside the
 * frame's body, where that frame's FrameInput is filled. Because a second change of one key or
 * button waits a frame, a press and release queued together need two frames to play out. The
 * pointer tests share the Gestures fixture, whose two widgets keep their latest Response for
 * checks after the frame.
 */
#include "deckwork/input.h"

#include "deckwork/headless.h"
#include "deckwork/interact.h"

#include <gtest/gtest.h>

#include <cmath>

namespace deckwork {
namespace {

TEST(KeyQueue, PressAndReleaseInOneFrameAreBothSeen) {
  Headless h;
  h.key(true, SDLK_t, SDL_SCANCODE_T);
  h.key(false, SDLK_t, SDL_SCANCODE_T);
  const int k = key_index(SDLK_t, SDL_SCANCODE_T);
  h.frame([&] {
    EXPECT_TRUE(ImGui::IsKeyPressed(k, false));
    EXPECT_TRUE(h.kit().input.pressed(Chord::meaning(SDLK_t)));
  });
  EXPECT_EQ(h.ui().queue().pending(), 1u);  // the release waits for the next frame
  h.frame([&] {
    EXPECT_FALSE(ImGui::IsKeyDown(k));
    EXPECT_TRUE(ImGui::IsKeyReleased(k));
    EXPECT_FALSE(h.kit().input.pressed(Chord::meaning(SDLK_t)));
  });
}

TEST(KeyQueue, LettersByMeaningOthersByPosition) {
  struct Case { SDL_Keycode key; SDL_Scancode at; };
  // A French layout: T and G where a US keyboard has them, Q where it has A, A where it has Q.
  const Case cases[] = {{SDLK_t, SDL_SCANCODE_T}, {SDLK_g, SDL_SCANCODE_G},
                        {SDLK_q, SDL_SCANCODE_A}, {SDLK_a, SDL_SCANCODE_Q}};
  const Mods ctrl{true, false, false, false};
  for (const Case& c : cases) {
    Headless h;
    h.key(true, c.key, c.at, KMOD_LCTRL);
    h.frame([&] {
      const FrameInput& in = h.kit().input;
      EXPECT_TRUE(in.pressed(Chord::meaning(c.key, ctrl))) << SDL_GetKeyName(c.key);
      EXPECT_FALSE(in.pressed(Chord::meaning(c.key))) << "modifiers must match exactly";
      EXPECT_TRUE(in.pressed(Chord::position(c.at, ctrl)));
      EXPECT_TRUE(ImGui::IsKeyDown(key_index(c.key, c.at)));
    });
  }
  // The toolkit's own Ctrl+A follows the letter: the key printed A at the Q position.
  Headless h;
  h.key(true, SDLK_a, SDL_SCANCODE_Q, KMOD_LCTRL);
  h.frame([&] { EXPECT_TRUE(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_A))); });
  // A key that is no letter at a letter's position keeps its own slot.
  EXPECT_NE(key_index(SDLK_COMMA, SDL_SCANCODE_M), key_index(SDLK_m, SDL_SCANCODE_SEMICOLON));
}

TEST(KeyQueue, ClipboardChords) {
  struct Case { SDL_Keycode key; SDL_Scancode sc; uint16_t mod; int kind; };  // -1: none
  const Case cases[] = {
      {SDLK_x, SDL_SCANCODE_X, KMOD_LCTRL, int(ClipKind::Cut)},
      {SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL, int(ClipKind::Copy)},
      {SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL, int(ClipKind::Paste)},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_LSHIFT, int(ClipKind::Cut)},
      {SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LCTRL, int(ClipKind::Copy)},
      {SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_RSHIFT, int(ClipKind::Paste)},
      {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, -1},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, -1},
      {SDLK_v, SDL_SCANCODE_V, 0, -1},
      {SDLK_c, SDL_SCANCODE_I, KMOD_LCTRL, int(ClipKind::Copy)},  // the letter C, moved
  };
  // A new context for each case, so a key left down by one case cannot hold back or modify the
  // press of the next.
  for (const Case& c : cases) {
    Headless h;
    h.kit().get_clipboard = [] { return std::string("clip text"); };
    h.key(true, c.key, c.sc, c.mod);
    h.frame([&] {
      const auto& ev = h.kit().input.clipboard;
      if (c.kind < 0) {
        EXPECT_TRUE(ev.empty()) << SDL_GetKeyName(c.key);
        return;
      }
      // Guards ev[0] below. A failure leaves only this frame's body, as the return above does, so
      // the remaining cases still run.
      ASSERT_EQ(ev.size(), 1u) << SDL_GetKeyName(c.key);
      EXPECT_EQ(int(ev[0].kind), c.kind);
      EXPECT_EQ(ev[0].text, c.kind == int(ClipKind::Paste) ? "clip text" : "");
    });
  }
}

TEST(Wheel, ScrollsAndCtrlZooms) {
  Headless h;
  h.wheel(2.0f);
  h.frame([&] {
    EXPECT_FLOAT_EQ(h.kit().input.scroll.y, 2 * kWheelPoints);
    EXPECT_FLOAT_EQ(h.kit().input.zoom, 1.0f);
  });
  // Ctrl is queued ahead of the wheel, since the order of the queue decides whether a notch
  // scrolls or zooms. One notch then gives a factor of exp(0.2), about 1.22, and no scrolling.
  h.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  h.wheel(1.0f);
  h.frame([&] {
    EXPECT_FLOAT_EQ(h.kit().input.scroll.y, 0.0f);
    EXPECT_NEAR(h.kit().input.zoom, std::exp(0.2f), 1e-6);
    EXPECT_EQ(h.io().MouseWheel, 0.0f);  // the toolkit's windows do not scroll either
  });
}

// One widget at (100,100)-(200,150) and one beside it at (300,100)-(400,150).
struct Gestures {
  Headless h;
  // Overwritten on each frame, so flags that last one frame, such as clicked, must be checked
  // before the next call of frame().
  Response a, b;
  void frame() {
    h.frame([&] {
      a = interact(ImGui::GetID("a"), ImRect(ImVec2(100, 100), ImVec2(200, 150)),
                   Sense::ClickAndDrag);
      b = interact(ImGui::GetID("b"), ImRect(ImVec2(300, 100), ImVec2(400, 150)),
                   Sense::ClickAndDrag);
    });
  }
};

TEST(Pointer, QuickClickWithinOneFrameIsAClick) {
  Gestures g;
  // The pointer is placed a frame ahead, so the press lands on a widget it already rests on.
  g.h.move(150, 120);
  g.frame();
  g.h.button(true, 150, 120);
  g.h.button(false, 150, 120);
  g.frame();
  EXPECT_FALSE(g.a.clicked);  // pressed in this frame, released in the next
  g.frame();
  EXPECT_TRUE(g.a.clicked);
  EXPECT_FALSE(g.a.drag_started);
  EXPECT_FALSE(g.b.clicked);
}

// Both limits are 6 points and the limit itself still belongs to the click: 6 gives 36 <= 36, a
// click, while 7 gives 49 > 36, a drag. No distance yields both or neither for a widget that
// senses both.
TEST(Pointer, ClickDistanceAndDragThreshold) {
  struct Case { float dx; bool click, drag; };
  const Case cases[] = {{0, true, false}, {5, true, false}, {6, true, false}, {7, false, true},
                        {40, false, true}};
  for (const Case& c : cases) {
    Gestures g;
    g.h.move(150, 120);
    g.frame();
    g.h.button(true, 150, 120);
    g.frame();
    g.h.move(150 + c.dx, 120);
    g.frame();
    EXPECT_EQ(g.a.drag_started, c.drag) << c.dx;
    g.h.button(false, 150 + c.dx, 120);
    g.frame();
    EXPECT_EQ(g.a.clicked, c.click) << c.dx;
    EXPECT_EQ(g.a.drag_stopped, c.drag) << c.dx;
  }
}

TEST(Pointer, PressOnOneWidgetReleaseOnAnotherClicksNeither) {
  Gestures g;
  g.h.move(150, 120);
  g.frame();
  g.h.button(true, 150, 120);
  g.frame();
  g.h.move(350, 120);
  g.frame();
  // The pointer is now 200 points from the press and outside the first widget, yet that widget
  // keeps the drag until the button goes up.
  EXPECT_TRUE(g.a.dragged);
  EXPECT_FALSE(g.b.hovered);  // a drag owns the pointer
  g.h.button(false, 350, 120);
  g.frame();
  EXPECT_FALSE(g.a.clicked);
  EXPECT_FALSE(g.b.clicked);
  EXPECT_TRUE(g.a.drag_stopped);
}

// The right button must arrive as the toolkit's button 1, the index on_release reports as a
// secondary click.
TEST(Pointer, SecondaryClick) {
  Gestures g;
  g.h.move(320, 120);
  g.frame();
  g.h.button(true, 320, 120, SDL_BUTTON_RIGHT);
  g.frame();
  g.h.button(false, 320, 120, SDL_BUTTON_RIGHT);
  g.frame();
  EXPECT_TRUE(g.b.secondary_clicked);
  EXPECT_FALSE(g.b.clicked);
}

}  // namespace
}  // namespace deckwork
