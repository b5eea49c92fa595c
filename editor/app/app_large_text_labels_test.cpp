// Texts that must stay readable at large text, on the real App in a 1920 x 1440 window: the
// Live clips tab's note labels only where they fit in their bars, and the tables column's $00
// bytes readable on the voices' bands in both themes.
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
#include <cmath>
#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace app::large_text_labels_test {
namespace {

using app::testing::Driver;
using deckwork::Color32;
using deckwork::PaintRecord;

class LargeTextLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    install_shared_prefs(EditorPrefs{});
    deckwork::set_ui_scale(1.0f);
  }
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    install_shared_prefs(EditorPrefs{});
  }
};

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

// All three voices play voice 2's clips of consultant.sng: at the playhead they stand on one
// instrument, so its programs' rows carry all three voices' bands at once.
TEST_F(LargeTextLabels, TheTablesColumnsZeroBytesReadOnTheVoicesBandsInBothThemes) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  song->arrangement[0] = song->arrangement[1];
  song->arrangement[2] = song->arrangement[1];
  const std::regex zero_byte("[0-9a-f]{2,3}:00( [0-9a-f]{2})?");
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
      std::size_t zeros = 0, banded = 0;
      std::optional<Color32> plain;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const PaintRecord& r = items[i];
        // The column's texts: drawn clipped to its rectangle, below the tables' names.
        if (r.kind != PaintRecord::Kind::Text || r.clip_min.x != wave->clip_min.x ||
            r.clip_max.x != wave->clip_max.x || r.clip_min.y != wave->clip_min.y || r.a.y <= wave->b.y)
          continue;
        if (r.colour == t.warn) continue;  // a jump row
        if (!std::regex_match(r.text, zero_byte)) {
          if (r.text.find(':') != std::string::npos) plain = r.colour;
          continue;
        }
        ++zeros;
        // Sampled at the middle of the row number's first digit, inside the bands.
        const Color32 under = fill_under(items, i, ImVec2(r.a.x + 2, (r.a.y + r.b.y) / 2));
        if (contrast(t.text_dim, under) < 3) ++banded;
        EXPECT_GE(contrast(r.colour, under), 3.0f)
            << r.text << " at " << r.a.x << ", " << r.a.y << " on #" << std::hex << int(under.r) << ' '
            << int(under.g) << ' ' << int(under.b);
        EXPECT_NE(r.colour, t.text) << r.text << " still stands apart from the other bytes";
      }
      EXPECT_GT(zeros, 0u) << "the programs hold $00 bytes";
      EXPECT_GT(banded, 0u) << "some $00 bytes lie under more than one voice's band";
      ASSERT_TRUE(plain);
      EXPECT_EQ(*plain, t.text) << "the other bytes keep the text colour";
    }
  }
}

}  // namespace
}  // namespace app::large_text_labels_test
