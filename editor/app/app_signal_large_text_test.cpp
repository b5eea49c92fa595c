// The Signal Path window (760 x 300) at large text on the real App, with a held key sounding:
// the rows' labels are painted whole in the gutter left of the plot and clear of each other, the
// header line stays above the readout, and the readout keeps every field inside the window.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace app::signal_large_text_test {
namespace {

using app::testing::Driver;
using app::testing::kSignalTitle;

class SignalPathLargeText : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    testing::forget_signal_path();
    install_shared_prefs(EditorPrefs{});
  }
};

// The one painted record of a text, or none.
const deckwork::PaintRecord* painted(Driver& d, const std::string& text) {
  const std::vector<const deckwork::PaintRecord*> all = d.find_all(text);
  return all.empty() ? nullptr : all.back();
}

bool overlap(const deckwork::PaintRecord& a, const deckwork::PaintRecord& b) {
  return a.a.x < b.b.x && b.a.x < a.b.x && a.a.y < b.b.y && b.a.y < a.b.y;
}

TEST_F(SignalPathLargeText, LabelsHeaderAndReadoutFitTheWindow) {
  for (const float text : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(int(text * 100)) + " %");
    Driver d;
    ASSERT_TRUE(testing::pick_signal_path(d));
    deckwork::set_ui_scale(text);
    d.frames(2);
    ASSERT_NE(d.host().window(kSignalTitle), nullptr);
    ASSERT_NEAR(d.host().window_sizes[kSignalTitle].x, 760, 1e-3);
    const SignalHost& h = *d.app().signal_host;
    d.push_key_event(true, SDLK_z);
    ASSERT_TRUE(d.frames_until([&] {
      return d.find("instr $00 -> voice 1") && h.last && h.last->readout && h.window.frames > 8;
    })) << "the held Z sounds on voice 1 and the strip draws it";
    // The pointer off the rows: the readout is the window's middle, its fields all present.
    d.window_move(kSignalTitle, ImVec2(2, 2));
    d.frames(2);
    ASSERT_TRUE(h.last && h.last->readout);
    const std::string readout = *h.last->readout;
    const ImRect region = h.geometry.region;
    const float window_w = d.host().window(kSignalTitle)->io().DisplaySize.x;
    if (text == 1.0f) {
      // At 100 % the strip keeps its own sizes: a 76 s gutter, the readout on a line of its own
      // 22 s down, the rows from 33 s.
      const float s = h.geometry.s;
      EXPECT_FLOAT_EQ(h.geometry.plot_left, region.Min.x + 76 * s);
      EXPECT_FLOAT_EQ(h.geometry.readout_at.y, region.Min.y + 22 * s);
      EXPECT_FLOAT_EQ(h.geometry.rows_top, region.Min.y + 33 * s);
    }

    // The gutter's labels: whole, right of the window's left edge and left of the plot, and clear
    // of one another.
    std::vector<const deckwork::PaintRecord*> labels;
    for (const char* label : {"frame", "writes", "gate", "envelope", "oscillator", "out", "wave x env"}) {
      SCOPED_TRACE(label);
      const deckwork::PaintRecord* r = painted(d, label);
      if (std::string_view(label) == "wave x env" && !r) continue;  // no room for the out row's second label
      ASSERT_NE(r, nullptr);
      EXPECT_GE(r->a.x, region.Min.x) << "cut on the left";
      EXPECT_LE(r->b.x, h.geometry.plot_left) << "reaches into the plot";
      labels.push_back(r);
    }
    for (size_t i = 0; i < labels.size(); ++i)
      for (size_t j = i + 1; j < labels.size(); ++j)
        EXPECT_FALSE(overlap(*labels[i], *labels[j])) << labels[i]->text << " over " << labels[j]->text;

    // The readout: its lines, painted in order, make the whole line; each ends inside the window
    // and lies below the header line and above the frame numbers.
    const deckwork::PaintRecord* head = d.find("instr $00 -> voice 1");
    ASSERT_NE(head, nullptr);
    // (A line a little too wide may lose the second space between its fields.)
    const auto spaced = [](const std::string& t) {
      std::string out;
      for (const char ch : t)
        if (ch != ' ' || out.empty() || out.back() != ' ') out += ch;
      return out;
    };
    std::string joined;
    float last_bottom = head->b.y;
    for (const deckwork::PaintRecord& r : d.log().items) {
      if (r.kind != deckwork::PaintRecord::Kind::Text || r.text.size() < 6 || r.a.y > h.geometry.rows_top)
        continue;
      if (spaced(readout).find(spaced(r.text)) == std::string::npos) continue;
      SCOPED_TRACE(r.text);
      EXPECT_LE(r.b.x, window_w) << "cut on the right";
      EXPECT_GE(r.a.y, last_bottom - 0.5f) << "over the line above it";
      last_bottom = r.b.y;
      joined += (joined.empty() ? "" : " ") + r.text;
    }
    EXPECT_EQ(spaced(joined), spaced(readout));
    EXPECT_LE(last_bottom, painted(d, "frame")->a.y + 0.5f) << "the readout runs into the frame numbers";
    d.push_key_event(false, SDLK_z);
    d.frames(2);
  }
}

}  // namespace
}  // namespace app::signal_large_text_test
