// A toolkit context with no window, for tests: fonts built, input fed as SDL events.
#pragma once

#include "deckwork/kit.h"

#include <SDL.h>

namespace deckwork {

// Tests queue input with key(), move(), button() or wheel() and then run a frame. The events go
// through the same InputQueue::push as real ones, so its filtering and conversion apply here too.
class Headless {
 public:
  Headless() : ui_(fonts_) { fonts_.rebuild(); }
  Ui& ui() { return ui_; }
  FontCache& fonts() { return fonts_; }
  ImGuiIO& io() { return ui_.io(); }
  Kit& kit() { return ui_.kit(); }

  // Rebakes fonts asked for (as the shell does between frames) and starts a frame.
  void begin() {
    // Must come before begin_frame, since the toolkit does not allow its font atlas to change
    // while a frame is open.
    if (fonts_.needs_rebuild()) fonts_.rebuild();
    ui_.begin_frame(ImVec2(800, 600), 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  }
  ImDrawData* end() {
    ImGui::End();
    return ui_.end_frame();
  }
  template <class F>
  void frame(F&& body) {
    begin();
    body();
    end();
  }

  void key(bool down, SDL_Keycode key, SDL_Scancode sc, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    ui_.queue().push(e);
  }
  void move(float x, float y) {
    // Zeroing the event leaves `which` at 0, which is not the touch mouse id, so the queue does
    // not drop it.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(x);
    e.motion.y = int(y);
    ui_.queue().push(e);
  }
  void button(bool down, float x, float y, uint8_t b = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b;
    e.button.x = int(x);
    e.button.y = int(y);
    ui_.queue().push(e);
  }
  void wheel(float dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // The queue reads the precise value; the whole-number field below loses fractions, so 0.5
    // becomes 0 there.
    e.wheel.preciseY = dy;
    e.wheel.y = int(dy);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ui_.queue().push(e);
  }

 private:
  // Declared before ui_, which is constructed from it, so it is built first and destroyed last.
  FontCache fonts_;
  Ui ui_;
};

}  // namespace deckwork
