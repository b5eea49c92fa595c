// The About window in the real App at 100 %, 150 % and 200 % text in a window of 800 x 600 and
// of 1920 x 1440, on each of its pages: its texts and its logo lie inside the window's box and
// the box inside the program's window, no text lies over another or over the logo, nothing is
// cut at the sides, and every text of the About page can be scrolled into view whole. Screenshots
// at 800 x 600 and 200 % go to about_800x600_200.png and about_license_800x600_200.png in the
// test program's picture folder.
#include "app/app_testing.h"
#include "app/shot_app_testing.h"

#include "deckwork/painter.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace app::about_text_size_test {
namespace {

using app::testing::Driver;

class AboutTextSize : public testing::ShippedPrefsTest {};

struct Shown {
  std::string text;
  ImRect whole, seen;  // the text's box, and the part of it inside its clip
};

struct AboutFrame {
  ImRect box;
  std::vector<Shown> texts;      // the texts of which some part shows
  std::vector<std::string> all;  // every text painted, shown or scrolled away
  std::optional<ImRect> logo;    // the logo's part that shows
};

ImRect clipped(const ImRect& r, ImVec2 min, ImVec2 max) {
  ImRect c(ImMax(r.Min, min), ImMin(r.Max, max));
  if (c.Min.x > c.Max.x || c.Min.y > c.Max.y) c = ImRect(c.Min, c.Min);
  return c;
}

bool overlap(const ImRect& a, const ImRect& b) {
  return std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x) > 0.5f &&
         std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y) > 0.5f;
}

// A fake picture for the logo: the test host makes no textures, and the window draws the
// logo only with one.
const ImTextureID kLogo = reinterpret_cast<ImTextureID>(uintptr_t(0xA60));

// What the last frame showed of the About window: its box (the panel painted after the
// dimmed backdrop), the texts painted after the box, and the logo from the toolkit's draw lists.
std::optional<AboutFrame> about_frame(Driver& d, ImVec2 screen) {
  const std::vector<deckwork::PaintRecord>& items = d.log().items;
  const deckwork::Color32 backdrop = deckwork::Color32::premultiplied(0, 0, 0, 100);
  size_t i = 0;
  while (i < items.size() &&
         !(items[i].kind == deckwork::PaintRecord::Kind::Fill && items[i].colour == backdrop &&
           items[i].a.x == 0 && items[i].a.y == 0 && items[i].b.x == screen.x && items[i].b.y == screen.y))
    ++i;
  while (i < items.size() &&
         !(items[i].kind == deckwork::PaintRecord::Kind::Fill && items[i].colour != backdrop))
    ++i;
  if (i == items.size()) return std::nullopt;
  AboutFrame f;
  f.box = ImRect(items[i].a, items[i].b);
  for (++i; i < items.size(); ++i) {
    const deckwork::PaintRecord& r = items[i];
    if (r.kind != deckwork::PaintRecord::Kind::Text || r.text.empty()) continue;
    f.all.push_back(r.text);
    const ImRect whole(r.a, r.b), seen = clipped(whole, r.clip_min, r.clip_max);
    if (seen.GetArea() > 0) f.texts.push_back({r.text, whole, seen});
  }
  for (ImGuiWindow* w : d.ui().context()->Windows) {
    if (!w->WasActive || std::string_view(w->Name).substr(0, 5) != "about") continue;
    const ImDrawList& l = *w->DrawList;
    for (const ImDrawCmd& c : l.CmdBuffer) {
      if (c.TextureId != kLogo || c.ElemCount == 0) continue;
      ImRect r(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
      for (unsigned e = 0; e < c.ElemCount; ++e)
        r.Add(l.VtxBuffer[int(c.VtxOffset + l.IdxBuffer[int(c.IdxOffset + e)])].pos);
      const ImRect seen = clipped(r, ImVec2(c.ClipRect.x, c.ClipRect.y), ImVec2(c.ClipRect.z, c.ClipRect.w));
      if (seen.GetArea() > 0) f.logo = seen;
    }
  }
  return f;
}

// What is wrong in the frame: a text or the logo out of the window's box or the box out of the
// program's window, a text cut at its sides, texts over one another or over the logo.
std::vector<std::string> faults(const AboutFrame& f, ImVec2 screen) {
  std::vector<std::string> out;
  auto box = [](const ImRect& r) {
    return std::to_string(int(r.Min.x)) + "," + std::to_string(int(r.Min.y)) + ".." +
           std::to_string(int(r.Max.x)) + "," + std::to_string(int(r.Max.y));
  };
  if (!ImRect(ImVec2(0, 0), screen).Contains(f.box))
    out.push_back("the box " + box(f.box) + " leaves the window");
  if (f.texts.empty()) out.push_back("no text shows");
  for (const Shown& t : f.texts) {
    const std::string q = "\"" + t.text + "\" ";
    if (!f.box.Contains(t.seen)) out.push_back(q + "at " + box(t.seen) + " leaves the box " + box(f.box));
    if (t.seen.Min.x != t.whole.Min.x || t.seen.Max.x != t.whole.Max.x)
      out.push_back(q + "is cut at its sides: " + box(t.seen) + " of " + box(t.whole));
    if (f.logo && overlap(t.seen, *f.logo)) out.push_back(q + "lies over the logo");
  }
  for (size_t a = 0; a < f.texts.size(); ++a)
    for (size_t b = a + 1; b < f.texts.size(); ++b)
      if (overlap(f.texts[a].seen, f.texts[b].seen))
        out.push_back("\"" + f.texts[a].text + "\" and \"" + f.texts[b].text + "\" lie over each other");
  if (f.logo && !f.box.Contains(*f.logo)) out.push_back("the logo leaves the box");
  return out;
}

bool expect_laid_out(const AboutFrame& f, ImVec2 screen, const std::string& where) {
  const std::vector<std::string> wrong = faults(f, screen);
  for (const std::string& w : wrong) ADD_FAILURE() << where << ": " << w;
  return wrong.empty();
}

void wheel(Driver& d, ImVec2 at, float notches) {
  d.move(at);
  d.frame();
  d.wheel(notches);
  d.frames(2);
}

// The About window opened from Help > About in a window of `screen` at text size `scale`: its
// About page at every turn of the wheel, then its License page and the other licences.
void check_about(ImVec2 screen, float scale) {
  Driver d(std::nullopt, screen);
  d.frame();
  deckwork::set_ui_scale(scale);
  d.frames(2);
  ASSERT_TRUE(d.click("Help"));
  ASSERT_TRUE(d.click("About Morvane"));
  d.frame();
  ASSERT_TRUE(d.app().windows.about_open);
  d.app().windows.splash = kLogo;
  d.app().windows.splash_w = 832;
  d.app().windows.splash_h = 568;
  d.frames(4);
  std::optional<AboutFrame> f = about_frame(d, screen);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->logo) << "the logo shows at first";
  expect_laid_out(*f, screen, "About page");
  if (screen.x == 1920) {
    // The text column stands beside the logo's, its first line level with the name.
    const auto name =
        std::find_if(f->texts.begin(), f->texts.end(), [](const Shown& t) { return t.text == "Morvane"; });
    const auto first = std::find_if(f->texts.begin(), f->texts.end(), [](const Shown& t) {
      return t.text.starts_with("With thanks to the trackers");
    });
    ASSERT_NE(name, f->texts.end());
    ASSERT_NE(first, f->texts.end());
    EXPECT_EQ(first->whole.Min.y, name->whole.Min.y);
    EXPECT_GE(first->whole.Min.x, f->logo->Max.x);
  }
  // Every text of the page shows whole at some turn of the wheel over the box.
  std::set<std::string> unseen(f->all.begin(), f->all.end());
  for (int turn = 1; turn <= 40; ++turn) {
    for (const Shown& t : f->texts)
      if (t.seen.Min.y == t.whole.Min.y && t.seen.Max.y == t.whole.Max.y) unseen.erase(t.text);
    if (unseen.empty()) break;
    wheel(d, f->box.GetCenter(), -1);
    f = about_frame(d, screen);
    ASSERT_TRUE(f);
    if (!expect_laid_out(*f, screen, "About page, " + std::to_string(turn) + " turns down")) break;
  }
  for (const std::string& t : unseen) ADD_FAILURE() << "\"" << t << "\" never shows whole";
  // The License page: its notice and the licence beside or under the logo's column.
  ASSERT_TRUE(d.click("License"));
  d.frames(3);
  ASSERT_EQ(d.app().windows.about_page, 1u);
  f = about_frame(d, screen);
  ASSERT_TRUE(f);
  EXPECT_TRUE(std::any_of(f->texts.begin(), f->texts.end(), [](const Shown& t) {
    return t.text.size() > 10 && t.text.find_first_not_of('-') == std::string::npos;
  })) << "the notice's rule on a row of its own";
  expect_laid_out(*f, screen, "License page");
  // The other licences: their long lines wrap into the column.
  ASSERT_TRUE(d.click("Other licences"));
  d.frames(3);
  ASSERT_EQ(d.app().windows.about_page, 2u);
  f = about_frame(d, screen);
  ASSERT_TRUE(f);
  expect_laid_out(*f, screen, "Other licences page");
  d.app().windows.splash = nullptr;
}

TEST_F(AboutTextSize, TextsStayInTheWindowApartAndWholeAtEveryTextSize) {
  for (const ImVec2 screen : {ImVec2(800, 600), ImVec2(1920, 1440)})
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
      SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)) + " at " +
                   std::to_string(int(scale * 100)) + " %");
      check_about(screen, scale);
    }
}

// The window's About and License pages at 800 x 600 and 200 %, for a person to look at.
TEST_F(AboutTextSize, ScreenshotAt800x600And200Percent) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  testing::ShotApp app("Morvane - about", ImVec2(800, 600), 2, 2.0f);
  ASSERT_TRUE(app.error().empty()) << app.error();
  app->windows.about_open = true;
  app->windows.about_page = 0;
  app.frames(8);
  EXPECT_TRUE(app.shoot("about_800x600_200"));
  app->windows.about_page = 1;
  app.frames(8);
  EXPECT_TRUE(app.shoot("about_license_800x600_200"));
  app->windows.about_open = false;
  app.frames(1);
}

}  // namespace
}  // namespace app::about_text_size_test
