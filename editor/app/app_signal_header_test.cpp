// The signal path's header and its SIGNAL PATH panel at 100 % and 200 % text on the real App:
// in its own window at its first size (760 x 300) the header text is painted whole, clear of
// the buttons, for either source; attached under the instrument editor the panel stays inside
// the instrument page (under the tab strip) at every window size, showing its title bar and
// either the strip, whose buttons take the clicks and whose row labels are clear of each other,
// or the strip's height message.
#include "app/app_testing.h"
#include "app/hosts/instrument_host.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace app::signal_header_test {
namespace {

using testing::Driver;
using testing::kSignalTitle;

constexpr const char* kHeightMessage = "not enough height -- make the window taller or close a panel";

class SignalHeader : public ::testing::Test {
 protected:
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    testing::forget_signal_path();
  }
};

std::string text_name(float text) { return "text " + std::to_string(int(text * 100)) + " %"; }

bool overlap(const ImRect& a, const ImRect& b) {
  return a.Min.x < b.Max.x && b.Min.x < a.Max.x && a.Min.y < b.Max.y && b.Min.y < a.Max.y;
}

// The part of a painted record its clip rectangle lets show (empty when none does).
ImRect visible(const deckwork::PaintRecord& r) {
  return ImRect(ImMax(r.a, r.clip_min), ImMin(r.b, r.clip_max));
}
bool shows(const deckwork::PaintRecord& r) {
  const ImRect v = visible(r);
  return v.Min.x < v.Max.x && v.Min.y < v.Max.y;
}

// The smallest filled rectangle under a label's middle: its button.
std::optional<ImRect> button_under(const Driver& d, const deckwork::PaintRecord& label) {
  const ImVec2 mid((label.a.x + label.b.x) / 2, (label.a.y + label.b.y) / 2);
  std::optional<ImRect> best;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Fill && ImRect(r.a, r.b).Contains(mid) &&
        (!best || ImRect(r.a, r.b).GetArea() < best->GetArea()))
      best = ImRect(r.a, r.b);
  return best;
}

const deckwork::PaintRecord* header_text(const Driver& d) {
  const deckwork::PaintRecord* head = nullptr;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.starts_with("instr $")) head = &r;
  return head;
}

TEST_F(SignalHeader, InItsOwnWindowTheHeaderTextIsWholeAndClearOfTheButtons) {
  for (const float text : {1.0f, 1.5f, 2.0f})
    for (const bool still : {false, true}) {
      SCOPED_TRACE(text_name(text) + (still ? ", still" : ", song"));
      Driver d;
      ASSERT_TRUE(testing::pick_signal_path(d));
      deckwork::set_ui_scale(text);
      d.frames(2);
      ASSERT_NE(d.host().window(kSignalTitle), nullptr);
      ASSERT_NEAR(d.host().window_sizes[kSignalTitle].x, 760, 1e-3);
      const SignalHost& h = *d.app().signal_host;
      if (still) {
        const deckwork::PaintRecord* b = d.find("still");
        ASSERT_NE(b, nullptr);
        d.window_click(kSignalTitle, ImVec2((b->a.x + b->b.x) / 2, (b->a.y + b->b.y) / 2));
        ASSERT_TRUE(h.view.still);
        ASSERT_TRUE(d.frames_until([&] { return h.still_run && !h.still_rx; })) << h.still_error.value_or("");
      }
      d.frames(2);
      const float width = d.host().window(kSignalTitle)->io().DisplaySize.x;
      const deckwork::PaintRecord* head = header_text(d);
      ASSERT_NE(head, nullptr);
      EXPECT_EQ(head->text, still ? "instr $00 still v1" : "instr $00 -> voice 1");
      EXPECT_GE(head->clip_max.x, head->b.x) << "the header text is cut on the right";
      EXPECT_LE(head->clip_min.x, head->a.x);
      EXPECT_LE(head->b.x, width);
      const ImRect head_rect(head->a, head->b);
      std::vector<std::string> labels = {"attach", "song", "still"};
      if (still)
        labels.insert(labels.end(), {"hold auto", "fit", "note ---"});
      else
        labels.insert(labels.end(), {"live", "audition"});
      for (const deckwork::PaintRecord& r : d.log().items)
        if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.ends_with(" fr")) labels.push_back(r.text);
      for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        const deckwork::PaintRecord* l = d.find(label);
        ASSERT_NE(l, nullptr);
        const std::optional<ImRect> button = button_under(d, *l);
        ASSERT_TRUE(button);
        EXPECT_FALSE(overlap(*button, head_rect)) << "the button covers the header text";
        EXPECT_LE(button->Max.x, width);
      }
      if (text == 1.0f) {
        // At 100 % the header text keeps its place: 4 points in, its middle 9 s down.
        EXPECT_NEAR(head->a.x, h.geometry.region.Min.x + 4, 0.5f);
        EXPECT_NEAR((head->a.y + head->b.y) / 2, h.geometry.region.Min.y + 9 * h.geometry.s, 1.0f);
      }
    }
}

// Each window size and text size, and whether the instrument page there is tall enough for
// the strip (at 800 x 600 it never is; at 1280 x 960 only at 100 %).
struct PanelCase {
  ImVec2 size;
  float text;
  bool strip_draws;
};

TEST_F(SignalHeader, AttachedThePanelStaysInTheInstrumentPageWithItsTitleAndTheStripOrItsMessage) {
  const PanelCase cases[] = {{{800, 600}, 1.0f, false},  {{800, 600}, 2.0f, false},
                             {{1280, 960}, 1.0f, true},  {{1280, 960}, 2.0f, false},
                             {{1600, 1200}, 1.0f, true}, {{1600, 1200}, 2.0f, true}};
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.size.x)) + " x " + std::to_string(int(c.size.y)) + ", " +
                 text_name(c.text));
    Driver d(std::nullopt, c.size);
    deckwork::set_ui_scale(c.text);
    d.frames(2);
    open_instrument_page(d.app(), 0);
    set_signal_open(d.app(), true);
    d.frames(3);
    const ImRect page = d.app().tabs.side_rects[0];
    const SignalHost& h = *d.app().signal_host;
    ASSERT_GT(page.GetHeight(), 0);
    EXPECT_GE(h.geometry.region.Min.y, page.Min.y);
    EXPECT_LE(h.geometry.region.Max.y, page.Max.y);

    // Whatever the panel shows lies in the page, none of it over the tab strip above.
    std::vector<std::string> texts = {"SIGNAL PATH", kHeightMessage, "detach", "song",   "still",
                                      "live",        "audition",     "frame",  "writes", "gate",
                                      "envelope",    "oscillator",   "out"};
    if (const deckwork::PaintRecord* head = header_text(d)) texts.push_back(head->text);
    for (const std::string& t : texts)
      for (const deckwork::PaintRecord* r : d.find_all(t)) {
        SCOPED_TRACE(t);
        if (!shows(*r)) continue;
        EXPECT_GE(visible(*r).Min.y, page.Min.y) << "drawn over the tab strip";
        EXPECT_LE(visible(*r).Max.y, page.Max.y);
      }
    const deckwork::PaintRecord* title = d.find("SIGNAL PATH");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(shows(*title)) << "the title bar shows";

    EXPECT_EQ(h.geometry.tall_enough, c.strip_draws);
    if (!c.strip_draws) {
      EXPECT_EQ(d.find("detach"), nullptr) << "no header without room for the strip";
      const deckwork::PaintRecord* message = d.find(kHeightMessage);
      ASSERT_NE(message, nullptr);
      // Whole where the panel has room for it below its title bar.
      if (h.geometry.region.GetHeight() >= message->b.y - h.geometry.region.Min.y) {
        EXPECT_TRUE(visible(*message).Contains(ImRect(message->a, message->b)));
      }
      continue;
    }
    EXPECT_EQ(d.find(kHeightMessage), nullptr);
    // A held key sounds: the rows draw its capture.
    d.push_key_event(true, SDLK_z);
    ASSERT_TRUE(d.frames_until([&] { return h.window.frames > 8 && d.find("writes"); }));
    d.push_key_event(false, SDLK_z);
    d.frames(2);
    // The rows' labels clear of each other.
    std::vector<const deckwork::PaintRecord*> rows;
    for (const char* label : {"writes", "gate", "envelope", "oscillator", "out"}) {
      const deckwork::PaintRecord* r = d.find(label);
      ASSERT_NE(r, nullptr) << label;
      rows.push_back(r);
    }
    for (size_t i = 0; i < rows.size(); ++i)
      for (size_t j = i + 1; j < rows.size(); ++j)
        EXPECT_FALSE(overlap(ImRect(rows[i]->a, rows[i]->b), ImRect(rows[j]->a, rows[j]->b)))
            << rows[i]->text << " over " << rows[j]->text;
    // The detach button takes its click: the strip gets its own window, the tabs stay as they were.
    const deckwork::PaintRecord* detach = d.find("detach");
    ASSERT_NE(detach, nullptr);
    d.click_at(ImVec2((detach->a.x + detach->b.x) / 2, (detach->a.y + detach->b.y) / 2));
    EXPECT_TRUE(d.app().windows.signal_window);
    EXPECT_FALSE(d.app().tabs.side_by_side);
  }
}

}  // namespace
}  // namespace app::signal_header_test
