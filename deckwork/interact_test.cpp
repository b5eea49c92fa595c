// The kit's hover texts in headless frames: a printf-style one shows the whole text the C library
// formats, and a hover text set later in a frame takes the place of an earlier one, whichever of
// the kit's forms or the toolkit's own sets each.
#include "deckwork/interact.h"
#include "deckwork/headless.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace deckwork {
namespace {

// The tooltip windows the last frame showed.
std::vector<ImGuiWindow*> shown_tooltips(Headless& h) {
  std::vector<ImGuiWindow*> out;
  for (ImGuiWindow* w : h.ui().context()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden) out.push_back(w);
  return out;
}

// Two frames of `body` (an auto-sized window takes its size from the frame before), then the
// one tooltip shown and the size the toolkit measures `expected` at in that frame.
struct Shown {
  ImVec2 content{-1, -1};
  ImVec2 expected{0, 0};
  std::size_t count = 0;
};
Shown show_twice(Headless& h, const std::function<void()>& body, const std::string& expected) {
  Shown s;
  for (int i = 0; i < 2; ++i)
    h.frame([&] {
      body();
      s.expected = ImGui::CalcTextSize(expected.c_str());
    });
  const std::vector<ImGuiWindow*> tips = shown_tooltips(h);
  s.count = tips.size();
  if (!tips.empty()) s.content = tips.front()->ContentSize;
  return s;
}

TEST(Tooltip, AFormattedHoverTextShowsTheWholeTextTheFormatMakes) {
  std::string lines;  // 90 short lines, past any fixed buffer of a few hundred bytes
  for (int i = 0; i < 90; ++i) lines += "line " + std::to_string(i) + "\n";
  lines += "end";
  const struct {
    const char* name;
    std::function<void()> set;
    std::string expected;
  } cases[] = {
      {"numbers and texts", [] { tooltipf("%s, row %zu: %s.", "Vibrato 2", std::size_t{3}, "depth 4"); },
       "Vibrato 2, row 3: depth 4."},
      {"a cut string", [] { tooltipf("What %.*s means", 3, "E07 and more"); }, "What E07 means"},
      {"a percent sign", [] { tooltipf("%d%% of the cap", 75); }, "75% of the cap"},
      {"a long text", [&] { tooltipf("The packer's own words:\n%s", lines.c_str()); },
       "The packer's own words:\n" + lines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Headless h;
    const Shown s = show_twice(h, c.set, c.expected);
    ASSERT_EQ(s.count, 1u);
    EXPECT_FLOAT_EQ(s.content.x, s.expected.x);
    EXPECT_FLOAT_EQ(s.content.y, s.expected.y) << "every line of the text";
  }
}

TEST(Tooltip, AHoverTextSetLaterInTheFrameTakesThePlaceOfAnEarlierOne) {
  using Set = std::function<void(const char*)>;
  const struct {
    const char* name;
    Set set;
  } forms[] = {
      {"tooltip", [](const char* t) { tooltip(t); }},
      {"tooltipf", [](const char* t) { tooltipf("%s", t); }},
      {"ImGui::SetTooltip", [](const char* t) { ImGui::SetTooltip("%s", t); }},
  };
  const char* shorter = "Dismiss";
  const char* longer = "Close the instrument editor (Esc)";
  for (const auto& first : forms)
    for (const auto& second : forms)
      for (const bool long_last : {false, true}) {
        SCOPED_TRACE(std::string(first.name) + " then " + second.name +
                     (long_last ? ", the longer last" : ""));
        const char* a = long_last ? shorter : longer;
        const char* b = long_last ? longer : shorter;
        Headless h;
        const Shown s = show_twice(
            h,
            [&] {
              first.set(a);
              second.set(b);
            },
            b);
        ASSERT_EQ(s.count, 1u) << "one hover text shows";
        EXPECT_FLOAT_EQ(s.content.x, s.expected.x) << "the one set last";
      }
}

}  // namespace
}  // namespace deckwork
