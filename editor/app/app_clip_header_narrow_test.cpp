// The clip editor's header at 200 % text in windows narrower than its transpose group asks, as
// in a small window or a panel beside another: every item stays whole inside the band, the
// transpose's "-" and "+" stay while they fit, its field while it fits alone, and the field
// left alone still sets the clip's transpose.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/hosts/clip_host.h"
#include "app/shot_app_testing.h"

#include "mapping/clip_ref.h"
#include "views/clip/clip_editor.h"

#include "deckwork/painter.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace app::clip_header_narrow_test {
namespace {

using testing::box;
using testing::Driver;

class ClipHeaderNarrow : public testing::ShippedPrefsTest {};

// The header's items: its texts and fills (painted clipped to the band) and its controls.
std::vector<std::pair<std::string, ImRect>> header_items(Driver& d, const ImRect& band) {
  std::vector<std::pair<std::string, ImRect>> items;
  for (const deckwork::PaintRecord& r : d.log().items) {
    const bool in_band =
        ImRect(r.clip_min, r.clip_max).GetWidth() > 0 && std::abs(r.clip_min.x - band.Min.x) < 0.5f &&
        std::abs(r.clip_max.x - band.Max.x) < 0.5f && std::abs(r.clip_min.y - band.Min.y) < 0.5f &&
        std::abs(r.clip_max.y - band.Max.y) < 0.5f;
    if (in_band &&
        (r.kind == deckwork::PaintRecord::Kind::Text || r.kind == deckwork::PaintRecord::Kind::Fill))
      items.emplace_back(r.kind == deckwork::PaintRecord::Kind::Text ? "\"" + r.text + "\"" : "a fill",
                         ImRect(r.a, r.b));
  }
  for (const auto& [name, r] : testing::editor(d).header_buttons) items.emplace_back(name, r);
  return items;
}

// Voice 1's first clip holds one note, on its first step.
void one_note_on_the_first_step() {
  lib::edit_song("Notes", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    p[4 * c.offset] = 37;
  });
}

// Windows from a little wider than the "-" button's place down to about the view toggles' own
// width: at 200 % the "-" starts 652 from the band's right and the field alone 556, the label's
// place 12 from its left.
TEST_F(ClipHeaderNarrow, EveryItemStaysInsideTheBandAndTheTransposeGivesWay) {
  deckwork::set_ui_scale(2.0f);
  for (const float width : {760.0f, 700.0f, 660.0f, 620.0f, 580.0f, 540.0f, 500.0f, 460.0f}) {
    SCOPED_TRACE("a window " + std::to_string(int(width)) + " wide");
    Driver d(std::nullopt, {width, 600});
    d.frames(2);
    one_note_on_the_first_step();
    d.frames(2);
    open_clip(d.app(), clip_ref(0, 0));
    d.frames(3);
    ASSERT_NE(d.app().clip_editor, nullptr);
    d.app().selection.picks[0] = {0};  // the note on the clip's first step, for its instrument box
    testing::editor(d).glide_length = 3;
    d.frames(3);
    const ImRect band = testing::editor(d).header_rect;
    SCOPED_TRACE("the band " + box(band));
    ASSERT_GT(band.GetWidth(), 0);
    for (const auto& [name, r] : header_items(d, band))
      EXPECT_TRUE(r.Min.x >= band.Min.x - 0.5f && r.Max.x <= band.Max.x + 0.5f) << name << " " << box(r);
    const float room = band.GetWidth() - 12;
    EXPECT_EQ(bool(testing::header_button(d, "-")), room >= 652) << "the \"-\" while it fits";
    EXPECT_EQ(bool(testing::header_button(d, "+")), room >= 652) << "the \"+\" while the \"-\" fits";
    const auto field = testing::header_button(d, "Transpose field");
    EXPECT_EQ(bool(field), room >= 556) << "the field while it fits alone";
    for (const char* control : {"F", "D", "A", "S", "H", "<>", "^v", "X"})
      EXPECT_TRUE(testing::header_button(d, control)) << control << " is drawn";
    if (!field || testing::header_button(d, "-")) continue;
    const std::size_t steps = testing::history().size();
    testing::drag(d, field->GetCenter(), ImVec2(field->GetCenter().x + 60, field->GetCenter().y), 12);
    d.frames(2);
    EXPECT_GT(int8_t(testing::song_now().arrangement[0][0].transpose), 0)
        << "the field alone sets the transpose";
    EXPECT_EQ(testing::history().size(), steps + 1);
    EXPECT_EQ(testing::history().back(), "Set clip transpose");
  }
}

// The header with a note picked and a glide length kept, for a person to look at: at 800 x 600
// and 200 % text; with the field alone (800 x 600 at 250 %); without the transpose (700 x 600,
// the least window, at 300 %).
TEST_F(ClipHeaderNarrow, Screenshots) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  for (const auto& [size, text] :
       {std::pair{ImVec2(800, 600), 2.0f}, {ImVec2(800, 600), 2.5f}, {ImVec2(700, 600), 3.0f}}) {
    testing::ShotApp app("Morvane - clip header", size, 2, text);
    ASSERT_TRUE(app.error().empty()) << app.error();
    one_note_on_the_first_step();
    app.frames(2);
    open_clip(app.app(), clip_ref(0, 0));
    app.frames(3);
    app->selection.picks[0] = {0};
    app->clip_editor->glide_length = 3;
    app.frames(6);
    EXPECT_TRUE(app.shoot("clip_header_" + testing::size_name(size, text)));
  }
}

}  // namespace
}  // namespace app::clip_header_narrow_test
