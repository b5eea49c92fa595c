// Test kit of the file window: a headless toolkit context at 1920 x 1440 that runs the window's
// update frame by frame, with a paint log of each frame, clicks on painted texts, typed text and
// keys pushed as SDL events, and waits for the reader threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "deckwork/headless.h"
#include "deckwork/painter.h"
#include "deckwork/style.h"
#include "views/files/file_window.h"

namespace files_testing {

inline const deckwork::Theme& theme() { return deckwork::THEMES[0].theme; }

// Waits for a condition another thread brings about; the bound only keeps a broken build from
// hanging the run.
template <class F>
bool eventually(F&& done) {
  for (int i = 0; i < 20'000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

struct Driver {
  deckwork::Headless h;
  browser::FileWindow w;
  double now = 1.0;
  std::unique_ptr<deckwork::PaintLog> log;
  browser::FileOutcome out;  // the first outcome other than nothing since the test last cleared it
  ImVec2 display{1920, 1440};

  explicit Driver(browser::FileWindow window) : w(std::move(window)) {
    deckwork::apply_theme(h.ui().context(), theme());
  }

  browser::FileOutcome frame() {
    log.reset();
    log = std::make_unique<deckwork::PaintLog>();
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(display, 1.0f, 1.0f / 60.0f);
    const browser::FileOutcome got = browser::file_window_update(w, theme(), now);
    if (got.kind != browser::FileOutcome::Kind::Nothing) out = got;
    h.ui().end_frame();
    now += 1.0 / 60.0;
    return out;
  }
  // Frames until no reader is awaited, then one more so that what arrived is drawn.
  void settle() {
    ASSERT_TRUE(eventually([&] {
      frame();
      return !w.listing_rx && !w.preview_rx && !w.places_rx;
    }));
    frame();
    frame();
  }
  const deckwork::PaintRecord* text(std::string_view t) const { return log->find_text(t); }
  bool shows(std::string_view t) const { return text(t) != nullptr; }
  // Every painted text, for failure messages.
  std::string texts() const {
    std::string all;
    for (const deckwork::PaintRecord* r : log->of(deckwork::PaintRecord::Kind::Text)) all += "[" + r->text + "] ";
    return all;
  }
  // A click on the middle of a painted text: press in one frame, release in the next.
  void click_at(ImVec2 p) {
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frame();
    frame();  // what the click changed, drawn
  }
  ::testing::AssertionResult click(std::string_view t) {
    const deckwork::PaintRecord* r = text(t);
    if (!r) return ::testing::AssertionFailure() << "no text \"" << t << "\" painted; painted: " << texts();
    click_at(ImVec2((r->a.x + r->b.x) * 0.5f, (r->a.y + r->b.y) * 0.5f));
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult double_click(std::string_view t) {
    const deckwork::PaintRecord* r = text(t);
    if (!r) return ::testing::AssertionFailure() << "no text \"" << t << "\" painted; painted: " << texts();
    const ImVec2 p((r->a.x + r->b.x) * 0.5f, (r->a.y + r->b.y) * 0.5f);
    click_at(p);
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frame();
    frame();
    return ::testing::AssertionSuccess();
  }
  // Typed text, in events of at most 31 bytes as SDL sends them (whole characters each).
  void type(const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      size_t n = std::min<size_t>(31, s.size() - at);
      while (n > 1 && at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) --n;
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      std::memcpy(e.text.text, s.data() + at, n);
      h.ui().queue().push(e);
      at += n;
    }
  }
  void key(SDL_Scancode sc, SDL_Keycode k, uint16_t mod = 0) {
    h.key(true, k, sc, mod);
    frame();
    h.key(false, k, sc, 0);  // the modifier let go with the key
    frame();
  }
  // The y of a painted text, for orders of rows.
  float y_of(std::string_view t) const {
    const deckwork::PaintRecord* r = text(t);
    return r ? r->a.y : -1.0f;
  }
};

}  // namespace files_testing
