// The piano roll's note labels in the real App: at every row height a note's label is drawn
// whole, its line inside the rectangle it is cut to, or not at all where the bar cannot hold it.
#include "app/app_clip_testing.h"
#include "app/hosts/clip_host.h"

#include "app/fixture_song_testing.h"
#include "mapping/clip_notes.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace app {
namespace {

using testing::Driver;
using testing::editor;
using testing::song_now;

// The texts the last frame drew in the roll's note grid that the grid's own edges do not cut
// (a note scrolled half out of view is cut there as anything else is), each with whether its
// line lies inside the rectangle it was cut to, top to bottom.
struct GridText {
  std::string text;
  float height = 0;
  bool whole = false;
};
std::vector<GridText> grid_texts(Driver& d) {
  const ImRect g = editor(d).roll.grid_rect;
  std::vector<GridText> out;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Text)) {
    if (r->clip_min.x < g.Min.x - 0.5f || r->clip_max.x > g.Max.x + 0.5f) continue;
    if (r->clip_min.y < g.Min.y + 0.5f || r->clip_max.y > g.Max.y - 0.5f) continue;
    out.push_back({r->text, r->b.y - r->a.y, r->a.y >= r->clip_min.y && r->b.y <= r->clip_max.y});
  }
  return out;
}

// The default song's first clip with one long note, C-3 of instrument 1 over steps 0 to 11, at
// row heights from under the smallest the roll labels to one that holds the full-size font. The
// label's font follows the row (the row less 3, from 7 up to 11) and its line is as tall as its
// size: a row of 8 has a bar of 6, too low for the 7 px line; a row of 9 holds it.
TEST(AppClipNoteLabels, ALabelIsDrawnWholeWhereTheBarHoldsItsLineAndNotAtAllWhereItCannot) {
  Driver d;
  d.frames(2);
  constexpr uint8_t kC3 = 37;
  lib::edit_song("Set up", [](Song& s) {
    std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
    ASSERT_GE(p.size(), 4u * 16);
    std::fill(p.begin(), p.begin() + 4 * 16, 0);
    p[0] = kC3, p[2] = 1, p[4 * 12] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  const std::string label = note_label(song_now(), kC3, 1);
  ASSERT_FALSE(label.empty());
  const struct {
    float row;
    bool drawn;
    float size;  // the label's font size where it is drawn
  } cases[] = {{7.9f, false, 0}, {8, false, 0},  {9, true, 7},  {10, true, 7},
               {11, true, 8},    {13, true, 10}, {20, true, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rows of " << c.row << " px");
    piano_roll::PianoRoll& roll = editor(d).roll;
    roll.row_height = c.row;
    roll.top_pitch = float(kC3) + 4.5f;  // the note's row off the whole pixel
    roll.scroll_tick = -2;
    d.frames(2);
    ASSERT_EQ(editor(d).roll.row_height, c.row) << "the view keeps the zoom";
    std::size_t labels = 0;
    for (const GridText& t : grid_texts(d)) {
      EXPECT_TRUE(t.whole) << "\"" << t.text << "\" is cut top or bottom";
      if (t.text != label) continue;
      ++labels;
      EXPECT_EQ(t.height, c.size);
    }
    EXPECT_EQ(labels, c.drawn ? 1u : 0u) << label;
  }
}

// A real song's clip (consultant.sng, voice 2's clip of pattern 03, long notes of a named
// instrument) as it opens in a full-size window, where its rows are about 9 px, and zoomed in: no
// text in the grid is cut top or bottom, and zoomed in every note's label is there.
TEST(AppClipNoteLabels, ARealClipsLabelsAreWholeAtTheDefaultZoomAndZoomedIn) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < song->arrangement[1].size() && !index; ++i)
    if (song->arrangement[1][i].seq == 3) index = i;
  ASSERT_TRUE(index) << "voice 2 plays pattern 03";
  Driver d(std::nullopt, ImVec2(1920, 1200));
  lib::new_song(*song);
  d.frames(2);
  open_clip(d.app(), clip_ref(1, *index));
  d.app().tabs.focus_region = 1;
  d.frames(4);
  SCOPED_TRACE(::testing::Message() << "rows of " << editor(d).roll.row_height << " px as the clip opens");
  const Song s = song_now();
  const ClipInst& c = s.arrangement[1][*index];
  const std::vector<ClipNote> notes = clip_notes(s, c.seq, c.offset, s.clip_length(c));
  ASSERT_FALSE(notes.empty());
  for (const GridText& t : grid_texts(d)) EXPECT_TRUE(t.whole) << "\"" << t.text << "\" is cut top or bottom";

  piano_roll::PianoRoll& roll = editor(d).roll;
  roll.row_height = 20;
  d.frames(2);
  const std::vector<GridText> texts = grid_texts(d);
  for (const GridText& t : texts) EXPECT_TRUE(t.whole) << "\"" << t.text << "\" is cut top or bottom";
  // Each note in view drew its label, whole or as pieces around its end.
  std::size_t checked = 0;
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects) {
    const auto n =
        std::find_if(notes.begin(), notes.end(), [&](const ClipNote& n) { return n.step == r.id; });
    ASSERT_NE(n, notes.end());
    if (r.rect.Min.y < roll.grid_rect.Min.y || r.rect.Max.y > roll.grid_rect.Max.y) continue;
    if (r.rect.Min.x < roll.grid_rect.Min.x || r.rect.Max.x > roll.grid_rect.Max.x - 40) continue;
    const bool drawn = std::any_of(texts.begin(), texts.end(), [&](const GridText& t) {
      return !t.text.empty() && n->label.find(t.text) != std::string::npos;
    });
    EXPECT_TRUE(drawn) << n->label;
    ++checked;
  }
  EXPECT_GT(checked, 0u) << "notes in view";
}

}  // namespace
}  // namespace app
