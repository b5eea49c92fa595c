// Texts that must stay readable at large text, on the real App: the Live clips tab's note
// labels only where they fit in their bars, its left column's texts apart in short rows, and the
// tables column's $00 bytes and jumps readable on the voices' bands in both themes.
#include "app/app_testing.h"
#include "app/fixture_song_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/view_state.h"

#include "views/tracker/tracker.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace app::large_text_labels_test {
namespace {

using app::testing::Driver;
using deckwork::Color32;
using deckwork::PaintRecord;

class LargeTextLabels : public testing::ShippedPrefsTest {};

std::string percent(float scale) { return std::to_string(int(std::lround(scale * 100))) + " %"; }

bool contains(const PaintRecord& r, ImVec2 p) {
  return p.x >= r.a.x && p.x <= r.b.x && p.y >= r.a.y && p.y <= r.b.y;
}

// ---- Live clips --------------------------------------------------------------------------------

// Voice 1 plays one 32-step clip of eight notes, 4 steps each, alternating between C-3 and the
// pitch `span` semitones above it: the wider the span, the lower each note's bar.
void two_pitch_clip(int span) {
  lib::edit_song("Setup", [&](Song& s) {
    testing::one_pattern_on_voice_1(s);
    for (std::size_t j = 0; j < 8; ++j) s.pool[0][j * 4 * STEP_BYTES] = uint8_t(37 + (j % 2 ? span : 0));
  });
}

TEST_F(LargeTextLabels, LiveClipsNoteLabelsShowOnlyWhereTheyFitInTheirBars) {
  Driver d(std::nullopt, ImVec2(1920, 1440));
  d.frames(2);
  d.app().tabs.left_tab = kTabLive;
  const Color32 label_colour = Color32::premultiplied(0, 0, 0, 200);
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(percent(scale));
    deckwork::set_ui_scale(scale);
    std::size_t labels = 0;
    for (const int span : {1, 4, 8, 12, 16, 24, 32}) {
      SCOPED_TRACE("span " + std::to_string(span));
      two_pitch_clip(span);
      d.app().transport.playhead = 0;
      lib::seek(0);
      d.frames(3);
      const std::vector<PaintRecord>& items = d.log().items;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const PaintRecord& t = items[i];
        if (t.kind != PaintRecord::Kind::Text || t.colour != label_colour) continue;
        ++labels;
        // The note's bar: the lowest box drawn before the label that starts 4 points left of it
        // and holds its middle.
        const ImVec2 mid((t.a.x + t.b.x) / 2, (t.a.y + t.b.y) / 2);
        const PaintRecord* bar = nullptr;
        for (std::size_t k = 0; k < i; ++k) {
          const PaintRecord& f = items[k];
          if (f.kind == PaintRecord::Kind::Fill && std::abs(f.a.x + 4 - t.a.x) <= 1 && mid.y >= f.a.y &&
              mid.y <= f.b.y && (!bar || f.b.y - f.a.y < bar->b.y - bar->a.y))
            bar = &f;
        }
        ASSERT_TRUE(bar) << "label " << t.text << " at " << t.a.x << ", " << t.a.y << " has its bar";
        EXPECT_GE(t.a.y, bar->a.y - 1)
            << t.text << ": the label's top in its bar " << bar->a.y << " to " << bar->b.y;
        EXPECT_LE(t.b.y, bar->b.y + 1)
            << t.text << ": the label's foot in its bar " << bar->a.y << " to " << bar->b.y;
      }
    }
    std::printf("%s: %zu labels\n", percent(scale).c_str(), labels);
    if (scale == 1.0f) {
      EXPECT_GT(labels, 0u) << "bars tall enough still carry their labels";
    }
  }
}

// Each voice's row of the tab's left column: its voice name, the clip it plays and the tick it
// stands on, each text whole inside the row and none over another, in short windows at large
// text too; at 100 % text in 1920 x 1440 the texts stand where they always stood (the name and clip
// on the row's first line 6 points below its top, the tick on its last 6 points above its foot).
TEST_F(LargeTextLabels, LiveClipsLeftColumnTextsKeepApartInShortRows) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  struct Case {
    ImVec2 window;
    float scale;
    bool tick;  // whether the rows keep their tick readout: on its own line, or beside the clip
  };
  // In windows narrower than 1200 points the timeline's track header, and so the column left of
  // the lanes, is narrow: a short row has no room for the tick beside the clip there.
  for (const Case& c :
       {Case{{1920, 1440}, 1.0f, true}, Case{{1280, 720}, 1.0f, true}, Case{{1280, 720}, 1.5f, false},
        Case{{1920, 720}, 1.5f, true}, Case{{1000, 600}, 1.5f, false}, Case{{1920, 1440}, 2.0f, true}}) {
    SCOPED_TRACE(std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)) + " at " +
                 percent(c.scale));
    Driver d(std::nullopt, c.window);
    lib::new_song(*song);
    d.frames(2);
    deckwork::set_ui_scale(c.scale);
    d.app().tabs.left_tab = kTabLive;
    d.app().transport.playhead = 200;
    lib::seek(200);
    d.frames(4);
    const PaintRecord* title = d.find("Live Clips");
    ASSERT_TRUE(title) << "the tab is drawn";
    ASSERT_TRUE(d.app().timeline);
    // The tab's region is the title's clip; the rows share what lies below its header.
    const float L = title->clip_min.x, T = title->clip_min.y, B = title->clip_max.y;
    const float H = T + deckwork::scaled(24), h = (B - H) / 3;
    const float X0 = L + d.app().timeline->lane.header_width;
    std::vector<const PaintRecord*> column;
    for (const PaintRecord& r : d.log().items)
      if (r.kind == PaintRecord::Kind::Text && r.clip_min.x == title->clip_min.x &&
          r.clip_min.y == title->clip_min.y && r.a.y >= H - 1 && r.a.x < X0 && &r != title)
        column.push_back(&r);
    for (std::size_t v = 0; v < 3; ++v) {
      SCOPED_TRACE("voice " + std::to_string(v + 1));
      const float Y0 = H + float(v) * h, Y1 = Y0 + h;
      const std::string name = "V" + std::to_string(v + 1);
      const PaintRecord *voice = nullptr, *tick = nullptr;
      std::vector<const PaintRecord*> row;
      for (const PaintRecord* r : column)
        if (const float mid = (r->a.y + r->b.y) / 2; mid >= Y0 && mid < Y1) {
          row.push_back(r);
          if (r->text == name) voice = r;
          if (r->text.rfind("tick ", 0) == 0) tick = r;
        }
      ASSERT_TRUE(voice) << "the row names its voice";
      EXPECT_EQ(tick != nullptr, c.tick) << "the tick readout, with the lane at " << X0;
      if (tick) {
        EXPECT_EQ(tick->text, "tick 200");
      }
      EXPECT_GE(row.size(), 2u) << "the row names the clip it plays";
      for (const PaintRecord* r : row) {
        // Within a point: a line box 20 high centred in a row 19.3 high (1000 x 600 at 150 %).
        EXPECT_GE(r->a.y, Y0 - 1) << r->text << ": inside the row " << Y0 << " to " << Y1;
        EXPECT_LE(r->b.y, Y1 + 1) << r->text << ": inside the row " << Y0 << " to " << Y1;
        EXPECT_LE(r->b.x, X0) << r->text << ": left of the lane at " << X0;
        for (const PaintRecord* o : row)
          if (o < r) {
            EXPECT_FALSE(r->a.x < o->b.x && o->a.x < r->b.x && r->a.y < o->b.y && o->a.y < r->b.y)
                << '"' << r->text << "\" at " << r->a.x << ", " << r->a.y << " to " << r->b.x << ", "
                << r->b.y << " over \"" << o->text << "\" at " << o->a.x << ", " << o->a.y << " to " << o->b.x
                << ", " << o->b.y;
          }
      }
      if (c.scale == 1.0f && c.window.y == 1440) {
        EXPECT_FLOAT_EQ(voice->a.x, L + 12);
        EXPECT_FLOAT_EQ(voice->a.y, Y0 + 6);
        ASSERT_TRUE(tick);
        EXPECT_FLOAT_EQ(tick->a.x, L + 12);
        EXPECT_FLOAT_EQ(tick->b.y, Y1 - 6);
      }
    }
  }
}

// ---- The tables column -------------------------------------------------------------------------

float luminance(Color32 c) {
  auto lin = [](uint8_t v) {
    const double f = v / 255.0;
    return f <= 0.04045 ? f / 12.92 : std::pow((f + 0.055) / 1.055, 2.4);
  };
  return float(0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b));
}

float contrast(Color32 a, Color32 b) {
  const float la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// What lies under a point when the item `upto` is drawn: the fills before it that hold the point,
// blended in order (premultiplied) from black.
Color32 fill_under(const std::vector<PaintRecord>& items, std::size_t upto, ImVec2 p) {
  float r = 0, g = 0, b = 0;
  for (std::size_t k = 0; k < upto; ++k) {
    const PaintRecord& f = items[k];
    if (f.kind != PaintRecord::Kind::Fill || !contains(f, p)) continue;
    if (p.x < f.clip_min.x || p.x > f.clip_max.x || p.y < f.clip_min.y || p.y > f.clip_max.y) continue;
    const float keep = 1.0f - f.colour.a / 255.0f;
    r = f.colour.r + r * keep, g = f.colour.g + g * keep, b = f.colour.b + b * keep;
  }
  auto byte = [](float v) { return uint8_t(std::clamp(std::lround(v), 0l, 255l)); };
  return Color32::rgb(byte(r), byte(g), byte(b));
}

// Whether a colour reads as red: red its strongest channel by far, green and blue alike.
bool reddish(Color32 c) {
  const int lo = std::min(c.g, c.b);
  return c.r > std::max(c.g, c.b) && c.r - lo >= 0.4 * c.r &&
         std::abs(int(c.g) - int(c.b)) <= (c.r - lo) / 10;
}

// The rows of the tables column whose colour tells what they are, and what must stay of it on a
// band: a $00 byte's dim text stands apart from the other bytes' text, a jump stays red.
struct RowKind {
  const char* name;
  std::regex text;
  Color32 deckwork::Theme::*colour;
  const char* keeps;
};

// All three voices play voice 2's clips of consultant.sng: at the playhead they stand on one
// instrument, so its programs' rows carry all three voices' bands at once.
TEST_F(LargeTextLabels, TheTablesColumnsZeroBytesAndJumpsReadOnTheVoicesBandsInBothThemes) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  song->arrangement[0] = song->arrangement[1];
  song->arrangement[2] = song->arrangement[1];
  const std::array<RowKind, 2> kinds{{
      {"a $00 byte", std::regex("[0-9a-f]{2,3}:00( [0-9a-f]{2})?"), &deckwork::Theme::text_dim,
       "stands apart from the other bytes"},
      {"a jump", std::regex("[0-9a-f]{2,3}:[0-9a-f]{2}>[0-9a-f]{2}"), &deckwork::Theme::warn, "stays red"},
  }};
  for (const int theme : {0, 1}) {
    for (const float scale : {1.0f, 1.5f}) {
      SCOPED_TRACE(std::string(deckwork::THEMES[std::size_t(theme)].name) + " at " + percent(scale));
      Driver d(std::nullopt, ImVec2(1920, 1440));
      lib::new_song(*song);
      d.frames(2);
      d.app().editor_txt.prefs.theme = theme;
      d.app().tabs.view = EditorMode::Tracker;
      d.frames(2);
      ASSERT_TRUE(d.app().tracker);
      d.app().tracker->show_tables = true;
      d.app().transport.playhead = 200;
      lib::seek(200);
      deckwork::set_ui_scale(scale);
      ASSERT_TRUE(d.frames_until_image_taken());
      d.frames(3);
      const deckwork::Theme& t = deckwork::THEMES[std::size_t(theme)].theme;
      const PaintRecord* wave = nullptr;
      for (const PaintRecord* r : d.find_all("Wave"))
        if (r->colour == t.accent) wave = r;
      ASSERT_TRUE(wave) << "the tables column is drawn";
      const std::vector<PaintRecord>& items = d.log().items;
      std::array<std::size_t, 2> rows{}, banded{};
      std::optional<Color32> plain;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const PaintRecord& r = items[i];
        // The column's texts: drawn clipped to its rectangle, below the tables' names.
        if (r.kind != PaintRecord::Kind::Text || r.clip_min.x != wave->clip_min.x ||
            r.clip_max.x != wave->clip_max.x || r.clip_min.y != wave->clip_min.y || r.a.y <= wave->b.y)
          continue;
        std::size_t k = 0;
        while (k < kinds.size() && !std::regex_match(r.text, kinds[k].text)) ++k;
        if (k == kinds.size()) {
          if (r.text.find(':') != std::string::npos) plain = r.colour;
          continue;
        }
        const RowKind& kind = kinds[k];
        SCOPED_TRACE(std::string(kind.name) + " " + r.text + " at " + std::to_string(int(r.a.x)) + ", " +
                     std::to_string(int(r.a.y)));
        ++rows[k];
        // Sampled at the middle of the row number's first digit, inside the bands.
        const Color32 under = fill_under(items, i, ImVec2(r.a.x + 2, (r.a.y + r.b.y) / 2));
        const Color32 own = t.*kind.colour;
        if (contrast(own, under) < 3) {
          ++banded[k];
        } else {
          EXPECT_EQ(r.colour, own) << "where the theme's colour reads, it stays";
        }
        EXPECT_GE(contrast(r.colour, under), 3.0f)
            << "on #" << std::hex << int(under.r) << ' ' << int(under.g) << ' ' << int(under.b);
        if (k == 0) {
          EXPECT_NE(r.colour, t.text) << kind.keeps;
        } else {
          EXPECT_TRUE(reddish(r.colour)) << kind.keeps << ": #" << std::hex << int(r.colour.r) << ' '
                                         << int(r.colour.g) << ' ' << int(r.colour.b);
        }
      }
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        EXPECT_GT(rows[k], 0u) << "the programs hold " << kinds[k].name << "'s rows";
        EXPECT_GT(banded[k], 0u) << "some of " << kinds[k].name
                                 << "'s rows lie under more than one voice's band";
      }
      ASSERT_TRUE(plain);
      EXPECT_EQ(*plain, t.text) << "the other bytes keep the text colour";
    }
  }
}

}  // namespace
}  // namespace app::large_text_labels_test
