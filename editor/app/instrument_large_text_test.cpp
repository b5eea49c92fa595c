// The instrument page's small texts at large text, on the real App: the curve editor's row
// table, close-up and frame ticks, the curve picker's cells, the instrument list's number and
// name, the filter plot's message, and the LANES panel's add cells of a bypassed lane. What is
// checked is what the paint log shows: texts that stay apart and inside their frames, and lines
// that stay inside the graph.
#include "app/app_testing.h"
#include "app/curve_testing.h"
#include "app/instrument_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"

#include "views/curve/curve_editor.h"
#include "views/instrument/instrument_page.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::instrument_large_text_test {
namespace {

using deckwork::PaintRecord;
using testing::Driver;

class LargeTextInstrument : public ::testing::Test {
 protected:
  void TearDown() override { deckwork::set_ui_scale(1.0f); }
};

std::string pct(float scale) { return std::to_string(int(std::lround(scale * 100))) + " %"; }

// The part of a record's box its clip lets show; empty (Min past Max) when none does.
ImRect seen(const PaintRecord& r) {
  return ImRect(
      ImVec2(std::max(std::min(r.a.x, r.b.x), r.clip_min.x), std::max(std::min(r.a.y, r.b.y), r.clip_min.y)),
      ImVec2(std::min(std::max(r.a.x, r.b.x), r.clip_max.x), std::min(std::max(r.a.y, r.b.y), r.clip_max.y)));
}
bool shows(const ImRect& r) { return r.Min.x < r.Max.x || r.Min.y < r.Max.y; }
bool holds(const ImRect& outer, const ImRect& inner, float slack = 0.5f) {
  return inner.Min.x >= outer.Min.x - slack && inner.Max.x <= outer.Max.x + slack &&
         inner.Min.y >= outer.Min.y - slack && inner.Max.y <= outer.Max.y + slack;
}
ImRect box(const PaintRecord& r) { return ImRect(r.a, r.b); }

curve::CurveEditorState& curve_state(Driver& d) { return d.app().instrument_page->lanes.curve; }
std::optional<ImRect> editor_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : curve_state(d).rects)
    if (n == name) return r;
  return std::nullopt;
}
std::optional<ImRect> lanes_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == name) return r;
  return std::nullopt;
}
std::optional<ImRect> picker_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->pickers.rects)
    if (n == name) return r;
  return std::nullopt;
}

// The text with this label whose box lies in `area`.
const PaintRecord* text_in(const Driver& d, std::string_view label, const ImRect& area) {
  for (const PaintRecord* r : d.find_all(label))
    if (area.Contains(ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2))) return r;
  return nullptr;
}

// The pulse curve the reviewer's song had: a jump to $100, up to $d00 over 96 frames, down again.
void pulse_song() { testing::curve_song(2, {CurveSet{0x100}, CurveRamp{32, 96}, CurveRamp{-32, 96}}, 1); }

void open_lane_tab(Driver& d, std::string_view tab) {
  testing::open_page(d, 0);
  const std::optional<ImRect> r = lanes_part(d, std::string("tab ") + std::string(tab));
  ASSERT_TRUE(r) << tab;
  d.click_at(*r);
  d.frames(3);
}

// The pulse song at `scale`, its Pulse lane's tab open.
void open_pulse_lane(Driver& d, float scale) {
  pulse_song();
  deckwork::set_ui_scale(scale);
  open_lane_tab(d, "Pulse");
}

constexpr float kScales[] = {1.0f, 1.5f, 2.0f};

// Each row of the table stands inside its own band, its columns apart, the headers above the
// rule; at 100 % the columns stand where they always did.
TEST_F(LargeTextInstrument, TheCurveTablesColumnsAndRowsGrowWithTheText) {
  for (float scale : kScales) {
    SCOPED_TRACE(pct(scale));
    Driver d(std::nullopt, {1920, 1440});
    open_pulse_lane(d, scale);
    d.move(ImVec2(5, 5));
    d.frames(2);
    const std::optional<ImRect> table = editor_part(d, "table");
    ASSERT_TRUE(table) << "the curve editor's table";
    struct Row {
      std::size_t band;
      std::vector<const char*> texts;  // left to right
    };
    const Row rows[] = {{0, {"1", "$100", "1 frame"}},
                        {1, {"2", "+32/frame", "96 frames", "-> $d00"}},
                        {2, {"3", "-32/frame", "96 frames", "-> $100"}}};
    float above = table->Min.y;
    for (const Row& row : rows) {
      SCOPED_TRACE("row " + std::to_string(row.band + 1));
      const std::optional<ImRect> band = editor_part(d, "table row " + std::to_string(row.band));
      ASSERT_TRUE(band);
      EXPECT_GE(band->Min.y, above - 0.5f) << "rows follow one another";
      above = band->Max.y;
      float right = -1e9f;
      for (const char* label : row.texts) {
        SCOPED_TRACE(label);
        const PaintRecord* r = text_in(d, label, *band);
        ASSERT_TRUE(r) << "drawn in its row's band " << band->Min.y << " to " << band->Max.y;
        EXPECT_TRUE(holds(*band, box(*r))) << "the text " << r->a.y << " to " << r->b.y << " fits its band";
        EXPECT_GE(r->a.x, right + 2) << "apart from the column before it";
        right = r->b.x;
      }
    }
    // The headers sit above the rule, the rule above the first row.
    const std::optional<ImRect> first = editor_part(d, "table row 0");
    const PaintRecord* rule = nullptr;
    for (const PaintRecord* l : d.log().of(PaintRecord::Kind::Line))
      if (l->a.y == l->b.y && l->a.y > table->Min.y && l->a.y < first->Min.y &&
          l->b.x - l->a.x > table->GetWidth() / 2)
        rule = l;
    ASSERT_TRUE(rule) << "the rule under the headers";
    for (const char* head : {"#", "type", "value", "over", "lands on"}) {
      const PaintRecord* h = text_in(d, head, ImRect(table->Min, ImVec2(table->Max.x, first->Min.y)));
      ASSERT_TRUE(h) << head;
      EXPECT_LE(h->b.y, rule->a.y) << head << " clear of the rule";
    }
    const PaintRecord* over = text_in(d, "96 frames", *editor_part(d, "table row 1"));
    if (scale == 1.0f) {
      EXPECT_FLOAT_EQ(over->a.x, table->Min.x + 10 + 186) << "at 100 % the column has not moved";
    }
  }
}

// With a row closed up, the parts of the curve outside its window are not drawn over the labels,
// the strips or the close-up's frame; the last frame number keeps clear of the word "frames".
TEST_F(LargeTextInstrument, TheCloseUpKeepsTheCurveInsideItsGraph) {
  for (float scale : {1.0f, 2.0f}) {
    for (std::size_t row : {0u, 1u}) {
      SCOPED_TRACE(pct(scale) + ", close-up on row " + std::to_string(row + 1));
      Driver d(std::nullopt, {1920, 1440});
      open_pulse_lane(d, scale);
      const std::optional<ImRect> block = editor_part(d, "row " + std::to_string(row));
      ASSERT_TRUE(block);
      d.move(block->GetCenter());
      d.frames_for(600);
      ASSERT_NE(d.find("close-up: row " + std::to_string(row + 1)), nullptr) << "the close-up opens";
      const ImRect graph = curve_state(d).graph, plot = curve_state(d).plot;
      ImRect outside_allowed = graph;
      outside_allowed.Expand(1.5f);
      int curve_lines = 0;
      for (const PaintRecord* l : d.log().of(PaintRecord::Kind::Line)) {
        if (l->width != 1.8f && l->width != 1.6f) continue;  // the curve and its repeated lap
        const ImRect s = seen(*l);
        if (!shows(s) || !plot.Overlaps(s)) continue;
        ++curve_lines;
        EXPECT_TRUE(holds(outside_allowed, s))
            << "a curve line shows from (" << s.Min.x << ", " << s.Min.y << ") to (" << s.Max.x << ", "
            << s.Max.y << "), the graph is (" << graph.Min.x << ", " << graph.Min.y << ") to (" << graph.Max.x
            << ", " << graph.Max.y << ")";
      }
      EXPECT_GT(curve_lines, 0) << "the curve is drawn";
      // The frame numbers under the graph keep clear of the word "frames" at its right end.
      const PaintRecord* word = text_in(d, "frames", ImRect(ImVec2(graph.Min.x, graph.Max.y), plot.Max));
      ASSERT_TRUE(word);
      for (const PaintRecord& t : d.log().items) {
        if (t.kind != PaintRecord::Kind::Text || t.text.empty() || t.a.y < graph.Max.y ||
            t.a.y > graph.Max.y + 10 * scale)
          continue;
        if (!std::all_of(t.text.begin(), t.text.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-'; }))
          continue;
        if (t.a.x < graph.Min.x - 40 * scale || t.b.x > graph.Max.x) continue;
        EXPECT_LE(t.b.x + 2, word->a.x)
            << "frame " << t.text << " ends at " << t.b.x << ", \"frames\" starts at " << word->a.x;
      }
    }
  }
}

// The value labels left of the graph keep their room from the value bar as the text grows, the
// gutter growing with them, and stay clear of the graph; at 100 % they and the graph stand where
// they always did.
TEST_F(LargeTextInstrument, TheValueLabelsKeepTheirRoomFromTheValueBar) {
  float room_at_100 = 0;
  for (float scale : kScales) {  // 100 % first
    SCOPED_TRACE(pct(scale));
    Driver d(std::nullopt, {1920, 1440});
    open_pulse_lane(d, scale);
    d.move(ImVec2(5, 5));
    d.frames(2);
    const ImRect graph = curve_state(d).graph, plot = curve_state(d).plot;
    const float bar_right = plot.Min.x - 4;  // the value bar's 16 points end 4 short of the plot
    int labels = 0;
    for (const PaintRecord& t : d.log().items) {
      if (t.kind != PaintRecord::Kind::Text || t.text.size() != 4 || t.text[0] != '$') continue;
      const float mid = (t.a.y + t.b.y) / 2;
      if (t.b.x > graph.Min.x + 1 || mid < graph.Min.y - 1 || mid > graph.Max.y + 1) continue;
      ++labels;
      SCOPED_TRACE(t.text);
      EXPECT_LE(t.b.x, graph.Min.x) << "ends at " << t.b.x << ", the graph starts at " << graph.Min.x;
      if (scale == 1.0f) {
        EXPECT_FLOAT_EQ(t.b.x, plot.Min.x + 38) << "at 100 % the labels have not moved";
        room_at_100 = t.a.x - bar_right;
      } else {
        EXPECT_GE(t.a.x - bar_right, room_at_100 * scale - 1)
            << "starts " << t.a.x - bar_right << " right of the bar, " << room_at_100 << " at 100 %";
      }
    }
    EXPECT_EQ(labels, 5) << "five value labels";
    if (scale == 1.0f) {
      EXPECT_FLOAT_EQ(graph.Min.x, plot.Min.x + 42) << "at 100 % the graph has not moved";
    }
  }
}

// A long curve at 200 %: the table takes its share under the plot, and the LANES column scrolls
// far enough to show the table's last row whole.
TEST_F(LargeTextInstrument, TheLanesColumnScrollsToTheWholeOfALongCurvesTable) {
  Driver d(std::nullopt, {1920, 1440});
  std::vector<CurveRow> rows{CurveSet{0x100}};
  for (int k = 0; k < 29; ++k) rows.push_back(CurveRamp{int16_t(k % 2 ? -16 : 16), 8});
  testing::curve_song(2, rows, 1);
  deckwork::set_ui_scale(2.0f);
  open_lane_tab(d, "Pulse");
  ASSERT_TRUE(d.app().instrument_page->pickers.lanes_column);
  const ImRect column = *d.app().instrument_page->pickers.lanes_column;
  d.move(ImVec2(column.GetCenter().x, column.Max.y - 40));
  for (int k = 0; k < 30; ++k) {
    d.wheel(-5);
    d.frames(1);
  }
  d.move(ImVec2(5, 5));
  d.frames(3);
  const std::optional<ImRect> last = editor_part(d, "table row " + std::to_string(rows.size() - 1));
  ASSERT_TRUE(last) << "the table's last row";
  EXPECT_TRUE(holds(column, *last)) << "the last row " << last->Min.y << " to " << last->Max.y
                                    << " shows inside the column " << column.Min.y << " to " << column.Max.y;
  const ImRect page = d.app().tabs.side_rects[0];
  EXPECT_LE(last->Max.y, page.Max.y) << "above the band along the window's foot";
  const PaintRecord* number = text_in(d, std::to_string(rows.size()), *last);
  ASSERT_TRUE(number) << "the last row's number";
  EXPECT_TRUE(holds(ImRect(number->clip_min, number->clip_max), box(*number))) << "and is not cut";
}

// A frame pointed at in the Frames view while a long row is closed up: the head stands at a curve
// frame left of the close-up's window, and like the curve's lines it is not drawn over the value
// labels.
TEST_F(LargeTextInstrument, TheFramesViewsHeadKeepsToTheGraphOfACloseUp) {
  testing::SignalPathReset reset;
  Driver d(std::nullopt, {1920, 1700});
  // Row 3 is 60 frames long: its close-up shows frames 11 to 131, frames 7 to 10 just left of it.
  testing::curve_song(2, {CurveSet{0x200}, CurveRamp{4, 40}, CurveRamp{2, 60}, CurveRamp{-4, 40}}, 1);
  testing::open_page(d, 0);
  d.app().instrument_page->lanes.open_slot = 2;
  signal_host(d.app()).view.hold = 12;
  d.click_at(*d.app().toolbar->control("tb_frames"));
  SignalHost& h = *d.app().signal_host;
  ASSERT_TRUE(d.frames_until([&] { return h.frames_last.has_value() && !h.still_rx; }))
      << h.still_error.value_or("");
  d.frames(2);
  const std::optional<ImRect> block = editor_part(d, "row 2");
  ASSERT_TRUE(block);
  d.move(block->GetCenter());
  d.frames_for(600);
  ASSERT_NE(d.find("close-up: row 3"), nullptr) << "the close-up opens";
  // The List's row of note frame 9; the close-up is still drawn while it leaves.
  const signal_view::FrameListResult& list = *h.frames_last;
  const std::size_t f = 9;
  ASSERT_GT(list.rows_shown, f + 1);
  d.move(ImVec2(list.area.Min.x + 40, list.rows_top + list.row_height * (float(f - list.top_frame) + 0.5f)));
  d.frames(2);
  ASSERT_NE(d.find("close-up: row 3"), nullptr) << "the close-up is still drawn";
  const std::optional<ImRect> head = editor_part(d, "frames head");
  ASSERT_TRUE(head) << "the curve plot has the frames view's head";
  const ImRect graph = curve_state(d).graph, plot = curve_state(d).plot;
  const float x = head->GetCenter().x;
  ASSERT_TRUE(x > plot.Min.x && x < graph.Min.x - 4)
      << "the head's frame " << x << " lies in the plot left of the graph " << graph.Min.x;
  ImRect allowed = graph;
  allowed.Expand(3.5f);
  int marks = 0;
  for (const PaintRecord& r : d.log().items) {
    const bool line = r.kind == PaintRecord::Kind::Line && r.width == 1.5f && std::abs(r.a.x - x) < 0.5f &&
                      std::abs(r.b.x - x) < 0.5f;
    const bool dot = r.kind == PaintRecord::Kind::Circle && std::abs(r.b.x - r.a.x - 6) < 0.1f &&
                     std::abs((r.a.x + r.b.x) / 2 - x) < 0.5f;
    if (!line && !dot) continue;
    ++marks;
    const ImRect s = seen(r);
    EXPECT_TRUE(!shows(s) || holds(allowed, s))
        << (line ? "the head's line" : "the head's dot") << " shows from x " << s.Min.x << " to " << s.Max.x
        << ", the graph starts at " << graph.Min.x;
  }
  EXPECT_EQ(marks, 2) << "the head's line and dot are painted";
}

// Five pulse curves in the picker at 150 %: in each cell the name and the distance stay apart,
// and both sit under the picture.
TEST_F(LargeTextInstrument, TheCurvePickersCellsKeepTheirCaptionsApartAndUnderThePicture) {
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(pct(scale));
    Driver d(std::nullopt, {1920, 1440});
    testing::curve_song(2, {CurveSet{0x200}, CurveRamp{24, 60}, CurveRamp{-24, 60}}, 1, [](Song& s, Lane&) {
      for (int k = 1; k < 5; ++k) {
        s.add_instrument();
        s.names.back() = "Lead " + std::to_string(k);
      }
    });
    for (uint8_t i = 1; i < 5; ++i) {
      lib::add_curve_program(i, 2);
      lib::edit_song("Test curve", [&](Song& s) {
        s.lanes[s.instr_lanes[i][2]].rows = {CurveSet{uint16_t(0x100 * i)},
                                             CurveRamp{int16_t(8 * i), uint8_t(30 + 10 * i)}};
      });
    }
    deckwork::set_ui_scale(scale);
    open_lane_tab(d, "Pulse");
    const std::optional<ImRect> button = picker_part(d, "curve picker");
    ASSERT_TRUE(button) << "the Pulse tab's slot plays a curve";
    d.click_at(*button);
    d.frames(3);
    d.move(ImVec2(5, 5));
    d.frames(2);
    int cells = 0;
    for (const auto& [name, cell] : d.app().instrument_page->pickers.rects) {
      if (name.rfind("curve cell ", 0) != 0) continue;
      SCOPED_TRACE(name);
      ++cells;
      // Its captions: the texts in its lower half; its picture: the lines drawn in it (by the
      // cell's own painters, not the page under the popup).
      std::vector<ImRect> captions;
      float picture_bottom = cell.Min.y;
      for (const PaintRecord& r : d.log().items) {
        const ImRect s = seen(r);
        if (!shows(s) || !cell.Contains(s.GetCenter()) || !holds(cell, ImRect(r.clip_min, r.clip_max)))
          continue;
        if (r.kind == PaintRecord::Kind::Text && s.GetCenter().y > cell.GetCenter().y) captions.push_back(s);
        if (r.kind == PaintRecord::Kind::Polyline) picture_bottom = std::max(picture_bottom, s.Max.y);
      }
      ASSERT_EQ(captions.size(), 2u) << "its name and its distance";
      std::sort(captions.begin(), captions.end(),
                [](const ImRect& a, const ImRect& b) { return a.Min.x < b.Min.x; });
      EXPECT_LE(captions[0].Max.x + 2, captions[1].Min.x) << "the name ends before the distance begins";
      for (const ImRect& c : captions) {
        EXPECT_TRUE(holds(cell, c)) << "inside the cell";
        EXPECT_GE(c.Min.y, picture_bottom - 0.5f) << "under the picture, which ends at " << picture_bottom;
      }
    }
    EXPECT_EQ(cells, 5);
  }
}

// The list's number and name stay apart, and a long name stops short of the row's M box.
TEST_F(LargeTextInstrument, TheInstrumentListsNumberAndNameStayApart) {
  for (float scale : kScales) {
    SCOPED_TRACE(pct(scale));
    Driver d(std::nullopt, {1920, 1440});
    const std::string long_name = "Bass drum with a very long name indeed";
    lib::edit_song("Test names", [&](Song& s) {
      while (s.names.size() < 2) s.add_instrument();
      s.names[0] = "BD+Bass";
      s.names[1] = long_name;
    });
    deckwork::set_ui_scale(scale);
    testing::open_page(d, 0);
    const PaintRecord* name = d.find("BD+Bass");
    ASSERT_TRUE(name);
    const float mid = (name->a.y + name->b.y) / 2;
    const PaintRecord* number = nullptr;
    for (const PaintRecord* r : d.find_all("00"))
      if (r->b.x <= name->b.x && std::abs((r->a.y + r->b.y) / 2 - mid) < 2) number = r;
    ASSERT_TRUE(number) << "the row's number";
    EXPECT_GE(name->a.x, number->b.x + 4 * scale) << "a gap between the number and the name";
    if (scale == 1.0f) {
      EXPECT_FLOAT_EQ(name->a.x - number->a.x, 26) << "at 100 % the name has not moved";
    }
    // A long name is cut before the percussive diamond, which sits at a scaled offset from the
    // row's right edge.
    const std::optional<ImRect> row = testing::instrument_row(d, 1);
    ASSERT_TRUE(row);
    const PaintRecord* longer = d.find(long_name);
    ASSERT_TRUE(longer);
    const PaintRecord* diamond = nullptr;
    for (const PaintRecord* p : d.log().of(PaintRecord::Kind::Polyline))
      if (row->Contains(ImVec2((p->a.x + p->b.x) / 2, (p->a.y + p->b.y) / 2))) diamond = p;
    ASSERT_TRUE(diamond) << "the row's diamond";
    EXPECT_LE(seen(*longer).Max.x, diamond->a.x) << "the name shows up to " << seen(*longer).Max.x;
  }
}

// An instrument whose filter sets no pass band: the plot's message stays inside the plot.
TEST_F(LargeTextInstrument, TheFilterPlotsMessageStaysInsideThePlot) {
  const std::string message = "No pass band: what is routed through the filter is silent";
  for (float scale : kScales) {
    SCOPED_TRACE(pct(scale));
    Driver d(std::nullopt, {1920, 1440});
    lib::edit_song("Test filter", [](Song& s) {
      while (s.names.size() < 1) s.add_instrument();
      s.params.volume = 0x0F;  // no pass band
      s.params.filter = 0x00;
      s.instruments[0][13] = 0x60;
    });
    deckwork::set_ui_scale(scale);
    testing::open_page(d, 0);
    for (const char* fold : {"ENVELOPE", "INSTRUMENT", "VIBRATO", "PULSE"}) {
      ASSERT_TRUE(d.click(fold)) << fold;
      d.frame();
    }
    const instrument::PageState& st = *d.app().instrument_page;
    auto words = [&] {
      std::vector<const PaintRecord*> out;
      for (const PaintRecord& r : d.log().items)
        if (r.kind == PaintRecord::Kind::Text &&
            st.filter_plot.Contains(ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2)) &&
            (r.text.rfind("No pass", 0) == 0 || r.text.find("silent") != std::string::npos ||
             r.text.find("routed") != std::string::npos))
          out.push_back(&r);
      return out;
    };
    ASSERT_TRUE(d.frames_until([&] { return !words().empty(); }, 60000)) << "the measurement comes in";
    d.frame();
    std::string said;
    for (const PaintRecord* r : words()) {
      said += (said.empty() ? "" : " ") + r->text;
      EXPECT_TRUE(holds(st.filter_plot, box(*r)))
          << "\"" << r->text << "\" from " << r->a.x << " to " << r->b.x << ", the plot from "
          << st.filter_plot.Min.x << " to " << st.filter_plot.Max.x;
    }
    EXPECT_EQ(said, message) << "the whole sentence, any break where a space was";
  }
}

// WCAG contrast of a premultiplied colour laid over an opaque ground.
double contrast(deckwork::Color32 c, deckwork::Color32 ground) {
  auto lum = [](double r, double g, double b) {
    auto lin = [](double v) {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const double k = 1 - c.a / 255.0;
  const double fg = lum(c.r + k * ground.r, c.g + k * ground.g, c.b + k * ground.b);
  const double bg = lum(ground.r, ground.g, ground.b);
  return (std::max(fg, bg) + 0.05) / (std::min(fg, bg) + 0.05);
}

// A filter slot a sweep bypasses shows its add cells faint, yet legible; a slot in use shows
// them brighter still.
TEST_F(LargeTextInstrument, ABypassedLanesAddCellsStayLegible) {
  for (int theme = 0; theme < 2; ++theme) {
    SCOPED_TRACE(std::string(deckwork::THEMES[std::size_t(theme)].name));
    Driver d(std::nullopt, {1920, 1440});
    d.app().editor_txt.prefs.theme = theme;
    lib::edit_song("Test lanes", [](Song& s) {
      while (s.names.size() < 1) s.add_instrument();
      Lane wave;
      wave.data = {0x41};
      wave.start = 0, wave.repeat = 0, wave.end = 0, wave.len = 1;
      s.lanes.push_back(wave);
      s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
      s.instr_lanes[0][3] = 0;
      s.instr_lanes[0][4] = 0;
      s.instruments[0][15] &= uint8_t(~0x20);  // the filter sweep stands in for the lane
    });
    const deckwork::Theme& t = deckwork::THEMES[std::size_t(theme)].theme;
    open_lane_tab(d, "Filter");
    d.move(ImVec2(5, 5));
    d.frames(2);
    ASSERT_NE(d.find("Sweep active -- lane bypassed"), nullptr);
    for (const char* label : {"add a filter table", "add a filter curve"}) {
      const PaintRecord* r = d.find(label);
      ASSERT_TRUE(r) << label;
      EXPECT_GE(contrast(r->colour, t.panel), 3.0) << label;
      EXPECT_LT(contrast(r->colour, t.panel), contrast(t.text_dim, t.panel))
          << label << " reads fainter than a lane in use";
    }
    open_lane_tab(d, "Vibrato");
    d.move(ImVec2(5, 5));
    d.frames(2);
    const PaintRecord* lit = d.find("add a vibrato curve");
    ASSERT_TRUE(lit);
    EXPECT_EQ(lit->colour, t.text_dim) << "a slot in use keeps its colour";
    d.app().editor_txt.prefs.theme = 0;
  }
}

}  // namespace
}  // namespace app::instrument_large_text_test
