// The voice dots on the instrument list's rows in the real App: a voice's dot stands on the row
// of the instrument it sounds while it sounds, and goes once its key is up and it has fallen
// silent.
#include "app/curve_testing.h"
#include "app/instrument_testing.h"

#include "views/curve/curve_editor.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app::voice_dots_test {
namespace {

using testing::Driver;

// The dots drawn on instrument row n: circles 5 points across at the row's left, each by colour.
std::vector<deckwork::Color32> dots_on_row(Driver& d, uint8_t n) {
  std::vector<deckwork::Color32> out;
  const std::optional<ImRect> row = testing::instrument_row(d, n);
  if (!row) return out;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Circle)) {
    const ImVec2 c((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
    if (std::abs(r->b.x - r->a.x - 5) < 0.1f && c.x < row->Min.x + 20 && c.y > row->Min.y && c.y < row->Max.y)
      out.push_back(r->colour);
  }
  return out;
}

bool gated(std::size_t v) { return (lib::sid_registers_now()[7 * v + 4] & 1) != 0; }

TEST(AppVoiceDots, AKeysDotGoesOnceTheKeyIsUpAndTheVoiceIsSilent) {
  Driver d(std::nullopt, {1600, 1000});
  testing::open_page(d, 0);
  d.frames(2);
  ASSERT_TRUE(testing::instrument_row(d, 0)) << "the instrument list shows row 00";
  EXPECT_TRUE(dots_on_row(d, 0).empty()) << "nothing sounds yet";
  // Z on V1, the play-along voice, in instrument 00.
  d.push_key_event(true, SDLK_z);
  ASSERT_TRUE(d.frames_until([] { return gated(0); }, 5000));
  d.frames(3);
  EXPECT_EQ(dots_on_row(d, 0).size(), 1u) << "V1's dot on row 00 while it sounds";
  d.push_key_event(false, SDLK_z);
  ASSERT_TRUE(d.frames_until([] { return !gated(0); }, 5000));
  // Let go: once the voice's envelope has fallen to nothing the dot goes.
  EXPECT_TRUE(d.frames_until([&] { return dots_on_row(d, 0).empty(); }, 4000))
      << "V1's dot still on row 00 after its key went up; the chip reports instrument "
      << int(lib::voice_now()[0]) << " on V1";
}

bool has_part(const std::vector<std::pair<std::string, ImRect>>& rects, std::string_view name) {
  for (const auto& [n, r] : rects)
    if (n == name) return true;
  return false;
}

TEST(AppVoiceDots, ACurvesFollowCursorGoesOnceTheKeyIsUpAndTheVoiceIsSilent) {
  Driver d(std::nullopt, {1920, 1440});
  testing::curve_song(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
  testing::open_page(d, 0);
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == "tab Pulse") d.click_at(r);
  d.frames(3);
  const curve::CurveEditorState& st = d.app().instrument_page->lanes.curve;
  ASSERT_TRUE(has_part(st.rects, "graph")) << "the curve editor shows";
  EXPECT_FALSE(has_part(st.rects, "cursor 0"));
  d.push_key_event(true, SDLK_z);
  ASSERT_TRUE(d.frames_until([] { return gated(0); }, 5000));
  EXPECT_TRUE(d.frames_until([&] { return has_part(st.rects, "cursor 0"); }, 3000)) << "V1's cursor on the curve while it sounds";
  d.push_key_event(false, SDLK_z);
  ASSERT_TRUE(d.frames_until([] { return !gated(0); }, 5000));
  EXPECT_TRUE(d.frames_until([&] { return !has_part(st.rects, "cursor 0"); }, 4000))
      << "V1's cursor still on the curve after its key went up";
}

}  // namespace
}  // namespace app::voice_dots_test
