/*
 * Checks colours, painter geometry, clipping, font baking and text cutting against a real ImGui
 * draw list. Each painter or text test runs its calls inside Headless frames and then looks at
 * what they left behind: vertices, draw commands, returned boxes or font faces. Tests that depend
 * on a baked font size ask for it in one frame and check it in a later one, because baking happens
 * between frames.
 */
#include "deckwork/painter.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace deckwork {
namespace {

ImRect bounds(const ImDrawList* l, int from) {
  // Starts inverted so that the first vertex sets both corners; with no new vertices the result
  // stays inverted.
  ImRect r(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
  for (int i = from; i < l->VtxBuffer.Size; ++i) r.Add(l->VtxBuffer[i].pos);
  return r;
}

// The toolkit wants straight alpha, so conversion divides by alpha: 64 * 255 / 128 is 127.5,
// rounded to 128. A fully transparent colour must come out as zero, with nothing to divide by.
TEST(Color, PremultipliedConvertedOnceForTheToolkit) {
  struct Case { Color32 c; uint32_t imgui; };
  const Case cases[] = {
      {Color32::hex(0x2F6FB0), IM_COL32(0x2F, 0x6F, 0xB0, 0xFF)},
      {Color32::premultiplied(64, 32, 0, 128), IM_COL32(128, 64, 0, 128)},
      {Color32::premultiplied(0, 0, 0, 0), IM_COL32(0, 0, 0, 0)},
      {Color32::unmultiplied(255, 0, 0, 128), IM_COL32(255, 0, 0, 128)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.c.to_imgui(), c.imgui);
}

TEST(Color, FadesLightenAndDarken) {
  const Color32 c = Color32::hex(0x808080);
  EXPECT_EQ(c.times(0.5f), Color32::premultiplied(64, 64, 64, 128));  // all four channels
  EXPECT_EQ(c.times(0.5f).to_imgui(), IM_COL32(128, 128, 128, 128));  // same colour, half seen
  EXPECT_EQ(Color32::hex(0x000000).lightened(0.5f), Color32::hex(0x808080));  // 127.5 rounds up
  // 255 * 0.75 is 191.25, which rounds to 0xBF.
  EXPECT_EQ(Color32::hex(0xFF0000).darkened(0.25f), Color32::hex(0xBF0000));
  // Factors outside 0..1 are held to that range: 2 changes nothing and -1 gives the empty colour.
  EXPECT_EQ(c.times(2.0f), c);
  EXPECT_EQ(c.times(-1.0f), Color32{});
  // Half the light of white is about 0.735 in sRGB, hence 188 for the colour channels, while alpha
  // is simply halved to 128.
  EXPECT_EQ(Color32::hex(0xFFFFFF).linear_times(0.5f), Color32::premultiplied(188, 188, 188, 128));
}

TEST(Painter, ShapesStayInsideTheirRectangles) {
  Headless h;
  h.frame([&] {
    ImDrawList* l = ImGui::GetWindowDrawList();
    Painter p(l, ImVec2(0, 0), ImVec2(800, 600));
    int from = l->VtxBuffer.Size;
    // The box is 50 high, so the radius of 40 is cut to 25; the uneven corners must still reach
    // the edges.
    p.rect_filled(ImVec2(10, 10), ImVec2(110, 60), Rounding{20, 0, 5, 40}, Color32::hex(0xFF0000));
    ImRect r = bounds(l, from);
    EXPECT_NEAR(r.Min.x, 10, 1.0);
    EXPECT_NEAR(r.Max.y, 60, 1.0);
    from = l->VtxBuffer.Size;
    p.rect_stroke(ImVec2(10, 10), ImVec2(110, 60), Rounding::all(4), 4, Color32::hex(0xFF), StrokeKind::Inside);
    r = bounds(l, from);
    EXPECT_GE(r.Min.x, 10 - 1.0f);  // inside: nothing past the edge but the antialiasing fringe
    EXPECT_LE(r.Max.x, 110 + 1.0f);
    from = l->VtxBuffer.Size;
    p.rect_stroke(ImVec2(10, 10), ImVec2(110, 60), Rounding::all(4), 4, Color32::hex(0xFF), StrokeKind::Outside);
    // An outside stroke of width 4 has its path at 8 and its outer edge at 6, well short of the 10
    // where an inside one begins.
    EXPECT_LT(bounds(l, from).Min.x, 8.5f);
  });
}

TEST(Painter, ClipRectanglesNest) {
  Headless h;
  h.frame([&] {
    ImDrawList* l = ImGui::GetWindowDrawList();
    Painter p = Painter(l, ImVec2(0, 0), ImVec2(800, 600)).clipped(ImVec2(50, 50), ImVec2(100, 100));
    // Reaches past the parent clip on three sides, so only the left edge at 80 may change
    // anything: the result is 80..100 by 50..100.
    Painter q = p.clipped(ImVec2(80, 0), ImVec2(500, 500));
    EXPECT_EQ(q.clip_min().x, 80);
    EXPECT_EQ(q.clip_max().x, 100);
    EXPECT_EQ(q.clip_max().y, 100);
    q.line(ImVec2(0, 0), ImVec2(800, 600), 1, Color32::hex(0xFFFFFF));
    bool drawn_clipped = false;
    // ClipRect holds min x, min y, max x, max y. Commands without elements are passed over, as
    // they draw nothing.
    for (const ImDrawCmd& cmd : l->CmdBuffer)
      drawn_clipped |= cmd.ElemCount > 0 && cmd.ClipRect.x == 80 && cmd.ClipRect.z == 100 &&
                       cmd.ClipRect.y == 50 && cmd.ClipRect.w == 100;
    EXPECT_TRUE(drawn_clipped);
    Painter empty = p.clipped(ImVec2(300, 300), ImVec2(400, 400));  // no overlap: empty clip
    EXPECT_LE(empty.clip_max().x - empty.clip_min().x, 0);
  });
}

TEST(Painter, DashedLineAndMeshes) {
  Headless h;
  h.frame([&] {
    ImDrawList* l = ImGui::GetWindowDrawList();
    Painter p(l, ImVec2(0, 0), ImVec2(800, 600));
    int before = l->VtxBuffer.Size;
    p.line(ImVec2(0, 10), ImVec2(100, 10), 1, Color32::hex(0xFFFFFF));
    // Vertices per line depend on the toolkit's antialiasing, so one line is measured and used as
    // the unit.
    const int per_line = l->VtxBuffer.Size - before;
    before = l->VtxBuffer.Size;
    p.dashed_line(ImVec2(0, 20), ImVec2(100, 20), 1, Color32::hex(0xFFFFFF), 6, 4);
    EXPECT_EQ(l->VtxBuffer.Size - before, 10 * per_line);  // 10 dashes of a 10-point period
    p.dashed_line(ImVec2(0, 20), ImVec2(100, 20), 1, Color32::hex(0xFFFFFF), 0, 4);  // ignored
    // A coloured mesh, and one past the 16-bit index range with a stray index.
    std::vector<MeshVertex> v = {{{0, 0}, Color32::hex(0xFF0000)}, {{10, 0}, Color32::hex(0xFF00)}, {{0, 10}, Color32::hex(0xFF)}};
    std::vector<uint32_t> idx = {0, 1, 2};
    before = l->VtxBuffer.Size;
    p.mesh({v, idx});
    // An ASSERT, because the next line indexes the vertices this mesh should have added.
    ASSERT_EQ(l->VtxBuffer.Size - before, 3);
    EXPECT_EQ(l->VtxBuffer[before + 1].col, IM_COL32(0, 0xFF, 0, 0xFF));
    // 70000 vertices are past the 60000 limit for writing a mesh whole, so this takes the triangle
    // by triangle path.
    std::vector<MeshVertex> big(70000, MeshVertex{{5, 5}, Color32::hex(0x808080)});
    std::vector<uint32_t> bidx;
    // Makes 23333 triangles over vertices 0 to 69998, many of them with indices that 16 bits
    // cannot hold.
    for (uint32_t i = 0; i + 2 < 69999; i += 3) bidx.insert(bidx.end(), {i, i + 1, i + 2});
    // The stray index must cause its triangle to be skipped. Nothing is expected of the output;
    // the call only has to finish.
    bidx.insert(bidx.end(), {0, 1, 999999});
    p.mesh({big, bidx});
  });
}

TEST(Text, AnySizeMeasuredAndBakedBeforeTheNextFrame) {
  Headless h;
  ImVec2 small, large;
  ImRect placed;
  h.frame([&] {
    small = measure_text("No song open", prop_font(12));
    large = measure_text("No song open", prop_font(24));
    Painter p(ImGui::GetWindowDrawList(), ImVec2(0, 0), ImVec2(800, 600));
    placed = p.text(ImVec2(400, 300), Anchor::Center, "No song open", prop_font(24), Color32::hex(0xCDCDCD));
  });
  // Double the size should give about double the width; the slack allows for widths that do not
  // scale exactly.
  EXPECT_NEAR(large.x, 2 * small.x, small.x * 0.15f);
  EXPECT_NEAR(placed.GetCenter().x, 400, 1.0f);
  EXPECT_NEAR(placed.GetCenter().y, 300, 1.0f);
  EXPECT_TRUE(h.fonts().needs_rebuild());  // 12 and 24 were asked for and are not baked yet
  // Taken before the second frame, so that the faces baked for it show as an increase.
  const int faces = h.fonts().baked_faces();
  h.frame([&] {
    FontUse u = font_use(mono_font(24));
    (void)u;
    FontUse p = font_use(prop_font(24));
    // A failed ASSERT leaves only this lambda; the checks after the frame still run.
    ASSERT_NE(p.font, nullptr);
    EXPECT_FLOAT_EQ(p.font->FontSize, 24.0f);  // baked exactly at the size asked for
    EXPECT_FLOAT_EQ(p.size, 24.0f);
  });
  EXPECT_GT(h.fonts().baked_faces(), faces);
}

TEST(Text, BakedAtThePixelDensityAndDrawnInPoints) {
  Headless h;
  h.fonts().set_pixel_density(2.0f);
  // Only asks for the size, so that it is baked by the next frame.
  h.frame([&] { font_use(prop_font(15)); });
  h.frame([&] {
    FontUse u = font_use(prop_font(15));
    // The face is baked in pixels while FontUse::size stays in points, so layout is the same at
    // any density.
    EXPECT_FLOAT_EQ(u.font->FontSize, 30.0f);  // 30 pixels for 15 points
    EXPECT_FLOAT_EQ(u.size, 15.0f);
    EXPECT_FLOAT_EQ(measure_text("M", prop_font(15)).y, 15.0f);  // one line, in points
  });
}

TEST(Text, HugeOrBrokenSizesStayBounded) {
  Headless h;
  h.frame([&] {
    // Huge, NaN and negative sizes only have to pass through here without failing; the cap is
    // checked one frame later.
    font_use(prop_font(1e9f));
    font_use(prop_font(std::nanf("")));
    font_use(prop_font(-3));
  });
  h.frame([&] { EXPECT_LE(font_use(prop_font(1e9f)).font->FontSize, float(FontCache::kMaxPixels)); });
}

// A text cut to a width: whole where it fits (an empty one stays empty at any width); else its
// longest start of whole UTF-8 characters, without the spaces it ends in, that fits with "...";
// the dots alone where nothing more fits. The cut is told only where there was one.
TEST(Text, ACutTextKeepsToTheWidthAndWholeCharacters) {
  Headless h;
  h.frame([] {});  // fonts baked
  h.frame([&] {
    const FontId font = prop_font(13);
    // Expected widths come from the font itself, so the cases hold whatever its metrics are.
    const auto width = [&](std::string_view v) { return measure_text(v, font).x; };
    const std::string text = "Set instrument 0A \u00c4\u00d6\u00dc: \u201cLead\u201d";
    const float dots = width("...");
    struct Case {
      const char* what;
      std::string text;
      float width;
      std::string shown;
      bool cut;
    };
    const Case cases[] = {
        {"fits exactly", text, width(text), text, false},
        {"fits with room", text, 1000, text, false},
        {"empty at no width", "", 0, "", false},
        {"empty below no width", "", -5, "", false},
        {"below the dots", text, dots - 1, "...", true},
        {"no width", text, 0, "...", true},
        {"spaces before the cut", "ab    cdefgh", width("ab    c...") - 0.25f, "ab...", true},
        {"a name that holds dots", "a...b", width("a...b"), "a...b", false},
        {"a three-byte character at the cut", "x\u201cyz", width("x\u201c...") - 0.25f, "x...", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Starts as the opposite of the expected value, so the check fails if fit_text leaves it
      // unwritten.
      bool cut = !c.cut;
      EXPECT_EQ(fit_text(c.text, font, c.width, &cut), c.shown);
      EXPECT_EQ(cut, c.cut);
    }
    // Every width up to the whole text's.
    for (float w = dots; w < width(text); w += 0.5f) {
      SCOPED_TRACE(w);
      // Widths start at that of the dots, so there is always a result that fits.
      const std::string shown = fit_text(text, font, w);
      // Guards the subtraction below, which would wrap around for a result shorter than three
      // bytes.
      ASSERT_GE(shown.size(), 3u);
      ASSERT_EQ(shown.substr(shown.size() - 3), "...");
      const std::string start = shown.substr(0, shown.size() - 3);
      EXPECT_EQ(text.compare(0, start.size(), start), 0);
      EXPECT_LE(width(shown), w);
      EXPECT_TRUE(start.empty() || start.back() != ' ') << shown;
      // The first byte left out must begin a character; a continuation byte there would mean the
      // cut fell inside one.
      EXPECT_NE(static_cast<unsigned char>(text[start.size()]) & 0xC0, 0x80) << "a split character";
      // One more whole character would not fit with the dots.
      std::size_t next = start.size();
      while (next < text.size() && text[next] == ' ') ++next;
      // Steps over one character, first its lead byte and then its continuation bytes. Spaces were
      // passed before it because a start ending in them is trimmed and would give the same text.
      ++next;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      // Strictly wider, which proves the cut is the longest possible and not merely one that fits.
      EXPECT_GT(width(text.substr(0, next) + "..."), w);
    }
  });
}

}  // namespace
}  // namespace deckwork
