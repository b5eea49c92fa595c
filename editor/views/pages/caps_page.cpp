// The Capacity and Import tabs' frame and the Capacity page.
#include "caps_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "caps_page_fill.h"
#include "page_widgets.h"
#include "settings_kit.h"

#include "sidcore/pack3/capacity_report.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_cleanups.h"
#include "sidcore/store/republish.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

namespace pages {

namespace {

using deckwork::Color32;
using deckwork::scaled;

// The mask keeps the low byte, so the result is two digits for any input: 10 gives "0A" and 0x1FF
// gives "FF".
std::string hex2(unsigned v) { return strf("%02X", v & 0xFFu); }

// Draws the text and records it with its colour in `st.lines`. Text put on the page without this
// helper or `caps_text` has to be added to the list by hand, as the table headings and the split
// note do.
void caps_line(CapsPageState& st, const std::string& text, float points, Color32 c) {
  text_sized(text, points, c, true);
  st.lines.emplace_back(text, c);
}

// The cap to print and to scale the bar by. A commands table within its cap is measured against
// 255; once over, `commands_budget` turns false and the real cap comes back, so the numbers agree
// with the "over" note.
uint64_t shown_cap(const pack3::CapacityEntry& e) { return commands_budget(e) ? 255 : e.cap; }

// The bar of one table: the track, the fill (the commands budget's past 64 fainter) and its 64 mark.
void caps_bar(const pack3::CapacityEntry& e, const deckwork::Theme& theme) {
  // The cursor is read before the Dummy, which reserves the 160 x 10 box in the layout and moves
  // the cursor on. The painting after it uses absolute positions and has no effect on layout.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(160, 10);
  ImGui::Dummy(size);
  const deckwork::Painter p = deckwork::Painter::window(at, ImVec2(at.x + size.x, at.y + size.y));
  p.rect_filled(at, ImVec2(at.x + size.x, at.y + size.y), deckwork::Rounding::all(2), theme.inset);
  // At least 1, so a table with a cap of 0 does not divide by zero below.
  const double cap = double(std::max<uint64_t>(shown_cap(e), 1));
  // Held at 1 so that the fill of a table over its cap ends at the edge of the track.
  const float f = float(std::min(1.0, double(e.used) / cap));
  const Color32 bar = over_cap(e) ? kErrorRed : e.soft ? theme.text_dim : theme.accent;
  const bool budget = commands_budget(e);
  // Where the 64 mark stands as a share of the bar: with a shown cap of 255 it is 64 / 255, about
  // 0.25, or 40 of the 160 units. It is drawn for the commands budget alone.
  const float mark = float(64.0 / cap);
  // Two layers: the faint fill runs the whole used length, then the solid one covers it up to the
  // mark. With 100 commands used f is about 0.39, so the bar is solid to about 40 units and faint
  // from there to about 63. The solid part has square right corners, to meet the faint part
  // without a notch.
  if (budget && f > mark) {
    // All four channels are scaled alike, alpha too, as a premultiplied colour needs: 255 becomes
    // 115.
    auto faint = [](uint8_t ch) { return uint8_t(std::lround(ch * 0.45)); };
    p.rect_filled(at, ImVec2(at.x + size.x * f, at.y + size.y), deckwork::Rounding::all(2),
                  Color32::premultiplied(faint(bar.r), faint(bar.g), faint(bar.b), faint(bar.a)));
    p.rect_filled(at, ImVec2(at.x + size.x * mark, at.y + size.y), deckwork::Rounding{2, 0, 0, 2}, bar);
  } else if (f > 0) {
    p.rect_filled(at, ImVec2(at.x + size.x * f, at.y + size.y), deckwork::Rounding::all(2), bar);
  }
  if (budget) p.line(ImVec2(at.x + size.x * mark, at.y), ImVec2(at.x + size.x * mark, at.y + size.y), 1, theme.text);
}

// A text in `font` at the cursor, as one item; the box it took.
ImRect caps_text(CapsPageState& st, std::string_view text, deckwork::FontId font, Color32 c) {
  // Measured first, so that the Dummy takes exactly the box of the text. The Dummy is then the
  // last item, which lets callers go on with `SameLine` or read its rectangle.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = deckwork::measure_text(text, font);
  ImGui::Dummy(size);
  const ImRect box(at, ImVec2(at.x + size.x, at.y + size.y));
  deckwork::Painter::window(box.Min, box.Max).text(at, deckwork::Anchor::LeftTop, text, font, c);
  st.lines.emplace_back(std::string(text), c);
  return box;
}

// One segment: plain in `plain`, a link in the selection colour that stores its target on a
// click (underlined while hovered, a pointing hand).
void draw_segment(CapsPageState& st, const FillSegment& seg, Color32 plain, const deckwork::Theme& theme) {
  const deckwork::FontId font = deckwork::prop_font(12);
  if (!seg.link) {
    caps_text(st, seg.text, font, plain);
    return;
  }
  const ImRect box = caps_text(st, seg.text, font, theme.accent);
  // Recorded before the button is made, because the size of `controls` serves as the button's ID
  // below. The list grows with each link, so two links with the same text in one frame still get
  // different IDs.
  st.controls.emplace_back(seg.text, box);
  // Back to the corner of the text just drawn, to lay the button over it. The button becomes the
  // last item, so the hover test below asks about it, and the next segment continues from its
  // right edge.
  ImGui::SetCursorScreenPos(box.Min);
  ImGui::PushID(int(st.controls.size()));
  // ImGui does not accept an invisible button with a side of zero, hence the minimum of 1 for an
  // empty text.
  const bool clicked = ImGui::InvisibleButton("link", ImVec2(std::max(1.0f, box.GetWidth()), std::max(1.0f, box.GetHeight())));
  ImGui::PopID();
  if (ImGui::IsItemHovered()) {
    ImGui::GetWindowDrawList()->AddLine(ImVec2(box.Min.x, box.Max.y), box.Max, theme.accent.to_imgui());
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  if (clicked) st.link = seg.link;
}

// Segments one after another, wrapping to the next line at `right`.
void draw_segment_flow(CapsPageState& st, const std::vector<FillSegment>& segs, Color32 plain,
                       const deckwork::Theme& theme, float left, float right, bool first_on_line,
                       float gap = 0) {
  const deckwork::FontId font = deckwork::prop_font(12);
  bool fresh = first_on_line;
  for (const FillSegment& seg : segs) {
    if (!fresh) {
      // The gap is spent on the first join and is 0 from then on. Reasons passed with a gap of 8
      // therefore stand 8 away from what precedes them, while the segments among themselves touch;
      // any space between them has to be in their text.
      ImGui::SameLine(0, std::exchange(gap, 0.0f));
      const float w = deckwork::measure_text(seg.text, font).x;
      // The second test keeps a segment that already starts at `left` where it is, even if it is
      // wider than the line. Moving it down would gain no room and would leave an empty line.
      if (ImGui::GetCursorScreenPos().x + w > right && ImGui::GetCursorScreenPos().x > left + 1) {
        ImGui::NewLine();
        ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
      }
    }
    draw_segment(st, seg, plain, theme);
    fresh = false;
  }
}

// A row without a command: its text in monospace, then its segments and dimmed reasons.
void draw_caps_row(CapsPageState& st, const FillRow& row, Color32 colour, const deckwork::Theme& theme,
                   float right) {
  caps_text(st, row.text, deckwork::mono_font(12), colour);
  // The right edge of the monospace text is the left edge for wrapped lines, so segments and
  // reasons that wrap line up beside the row's text and not under it.
  const float indent = ImGui::GetItemRectMax().x;
  draw_segment_flow(st, row.segments, colour, theme, indent, right, false);
  draw_segment_flow(st, row.reasons, theme.text_dim, theme, indent, right, false, 8);
}

// A column's width: its heading with room for the arrow, or its widest cell.
float fit_caps_cell(const char* heading, const std::vector<std::string>& cells) {
  // The 12 extra hold the sort arrow: its centre is 7 from the heading and it reaches 3 further,
  // 10 in all. The room is kept in each column whether sorted or not, so the columns do not move
  // when the sort changes.
  float w = deckwork::measure_text(heading, deckwork::prop_font(11)).x + 12;
  for (const std::string& c : cells) w = std::max(w, deckwork::measure_text(c, deckwork::mono_font(12)).x);
  return w;
}

// The command rows table: sortable Row, Command and Uses headings, then one line a row.
void draw_caps_command_rows(CapsPageState& st, std::vector<const FillRow*> rows, const deckwork::Theme& theme,
                            float right) {
  // Sorts the function's own vector of pointers; the rows they point to stay in place. Being
  // stable, it leaves rows that compare equal in the order of the fill list. Each row here must
  // have a `command`, which `fill_section` sees to by its filter.
  std::stable_sort(rows.begin(), rows.end(), [&](const FillRow* a, const FillRow* b) {
    return command_row_before(*a, *b, st.sort_column, st.sort_reversed);
  });
  // Built after the sort, since the drawing loop uses one index for the rows and the three cell
  // lists. The texts are kept because the columns are measured over all rows before the first one
  // is drawn.
  std::vector<std::string> row_cells, command_cells, use_cells;
  for (const FillRow* r : rows) {
    row_cells.push_back(std::to_string(r->start));
    command_cells.push_back(r->command->text);
    use_cells.push_back(std::to_string(r->command->uses));
  }
  const std::array<const char*, 3> heads{"Row", "Command", "Uses"};
  const std::array<float, 3> widths{fit_caps_cell(heads[0], row_cells), fit_caps_cell(heads[1], command_cells),
                                    fit_caps_cell(heads[2], use_cells)};
  const deckwork::FontId head_font = deckwork::prop_font(11), cell_font = deckwork::mono_font(12);
  const float row_h = std::max(deckwork::measure_text("0", cell_font).y, ImGui::GetFrameHeight());
  // The heading line.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float head_h = scaled(18);
  const deckwork::Painter p = deckwork::Painter::window(at, ImVec2(right, at.y + head_h));
  float x = at.x;
  for (int c = 0; c < 3; ++c) {
    ImGui::SetCursorScreenPos(ImVec2(x, at.y));
    const bool clicked = ImGui::InvisibleButton((std::string("caps_head") + heads[c]).c_str(), ImVec2(widths[c], head_h));
    const bool hot = ImGui::IsItemHovered(), current = st.sort_column == c;
    st.controls.emplace_back(heads[c], ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // The rows were sorted at the top of this call, so a click shows in their order from the next
    // frame. A click on the current column flips the direction; another column starts unreversed.
    if (clicked) {
      if (current) st.sort_reversed = !st.sort_reversed;
      else st.sort_column = uint8_t(c), st.sort_reversed = false;
    }
    const Color32 colour = current || hot ? theme.text : theme.text_dim;
    // Row and Uses are numbers and align right, under right-aligned headings; Command, column 1,
    // aligns left. The row loop below makes the same choice and has to stay in step with this one.
    const bool right_aligned = c != 1;
    const float cy = at.y + head_h / 2;
    const ImRect box = p.text(ImVec2(right_aligned ? x + widths[c] : x, cy),
                              right_aligned ? deckwork::Anchor::RightCenter : deckwork::Anchor::LeftCenter, heads[c],
                              head_font, colour);
    if (current) {
      // The arrow goes on the free side of the heading: left of a right-aligned one, right of a
      // left-aligned one. Screen y grows downwards, so the unreversed arrow, with its tip at cy -
      // 2.4, points up.
      const float ax = right_aligned ? box.Min.x - 7 : box.Max.x + 7;
      const float base = st.sort_reversed ? cy - 1.8f : cy + 1.8f, tip = st.sort_reversed ? cy + 2.4f : cy - 2.4f;
      ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(ax - 3, base), ImVec2(ax + 3, base), ImVec2(ax, tip),
                                                    colour.to_imgui());
    }
    x += widths[c] + 14;
  }
  p.text(ImVec2(x, at.y + head_h / 2), deckwork::Anchor::LeftCenter, "Where", head_font, theme.text_dim);
  p.line(ImVec2(at.x, at.y + head_h - 0.5f), ImVec2(right, at.y + head_h - 0.5f), 1, theme.border);
  // The heading buttons moved the cursor about, so it returns to the start and one Dummy claims
  // the whole heading line, with 2 spare below it.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(right - at.x, head_h + 2));
  // One line a row.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FillRow& r = *rows[i];
    const Color32 colour = r.past_cap ? kErrorRed : theme.text;
    const ImVec2 line = ImGui::GetCursorScreenPos();
    // Reserves the three cells with a spacing of 14 after each. `cx` below advances by the same
    // amounts and ends where the Where cell begins.
    ImGui::Dummy(ImVec2(widths[0] + widths[1] + widths[2] + 3 * 14, row_h));
    const deckwork::Painter lp = deckwork::Painter::window(line, ImVec2(right, line.y + row_h));
    const std::array<const std::string*, 3> cells{&row_cells[i], &command_cells[i], &use_cells[i]};
    float cx = line.x;
    for (int c = 0; c < 3; ++c) {
      const bool right_aligned = c != 1;
      lp.text(ImVec2(right_aligned ? cx + widths[c] : cx, line.y + row_h / 2),
              right_aligned ? deckwork::Anchor::RightCenter : deckwork::Anchor::LeftCenter, *cells[c], cell_font,
              colour);
      st.lines.emplace_back(*cells[c], colour);
      cx += widths[c] + 14;
    }
    // The Where cell: its first line centred on the row like the cells.
    const float text_h = deckwork::measure_text("0", deckwork::prop_font(12)).y;
    ImGui::SetCursorScreenPos(ImVec2(cx, line.y + std::max(0.0f, (row_h - text_h) / 2)));
    // Passed as first on the line because the cursor was just placed by hand: a `SameLine` before
    // the first segment would undo that position. Wrapped lines return to `cx`, under the start of
    // the Where cell.
    draw_segment_flow(st, r.segments, colour, theme, cx, right, true);
    if (r.segments.empty()) ImGui::Dummy(ImVec2(0, 0));
  }
}

void fill_section(CapsPageState& st, const pack3::CapacityEntry& e, const deckwork::Theme& theme, float right) {
  // The list is built inside the callback, where the song is at hand, and handed out as a value,
  // so nothing below touches the song. Without a song the result is empty and the section is not
  // drawn.
  std::optional<FillList> list =
      lib::with_song([&](const Song* s) { return s ? std::optional<FillList>(caps_fill_list(*s, e)) : std::nullopt; });
  if (!list) return;
  section_header(theme, list->title, "");
  if (ImGui::IsItemHovered()) deckwork::tooltip(list->help);
  st.lines.emplace_back(list->title, theme.text);
  if (list->rows.empty()) {
    // The order of the cases matters: a table with nothing used says so whatever its name, and the
    // named explanations are for tables that hold something but have no rows to list.
    const char* empty = e.used == 0             ? "Nothing in this table."
                        : e.name == "vib page 2" ? "The fused glides fill this page, placed apart from every instrument "
                                                   "and command, so nothing here refers to them."
                        : e.name == "records"
                            ? "A record for every instrument the song plays or auditions, and one for each command "
                              "folded into an instrument. It is a budget the packing is built around, reported and "
                              "never refused."
                            : "This table has no breakdown.";
    caps_line(st, empty, scaled(11), theme.text_dim);
    return;
  }
  // Pointers into `list->rows`, good as long as `list` lives and its rows are not added to or
  // removed. Rows with a command go to the sortable table; the second pass draws the others below
  // it in list order.
  std::vector<const FillRow*> commands;
  for (const FillRow& r : list->rows)
    if (r.command) commands.push_back(&r);
  if (!commands.empty()) draw_caps_command_rows(st, commands, theme, right);
  for (const FillRow& r : list->rows)
    if (!r.command) draw_caps_row(st, r, r.past_cap ? kErrorRed : theme.text, theme, right);
}

}  // namespace

// ---- The tab frame ------------------------------------------------------------------------

Color32 close_button_fill(Color32 alert, bool hovered) {
  if (!hovered) return alert;
  // Each channel is raised by 35 percent, rounded by the added half, and held at 255: 100 becomes
  // 135, while 200 would be 270 and becomes 255. Without the clamp the cast to eight bits could
  // not hold the result.
  auto lift = [](uint8_t ch) { return uint8_t(std::clamp(ch * 1.35 + 0.5, 0.0, 255.0)); };
  return Color32::rgb(lift(alert.r), lift(alert.g), lift(alert.b));
}

// In an area 600 wide the column is 536. In one 300 wide the difference would be 236, so the
// minimum of 240 applies.
float caps_column_width(float area_width) { return std::max(240.0f, area_width - 64.0f); }

bool draw_tab_frame(const TabFrameTexts& texts, const deckwork::Theme& theme, const ImRect& area,
                    const std::function<void()>& body, ImRect* close_rect) {
  const float header = scaled(24);
  ImGui::GetWindowDrawList()->AddRectFilled(area.Min, ImVec2(area.Max.x, area.Min.y + header), theme.panel.to_imgui());
  const deckwork::Painter p = deckwork::Painter::window(area.Min, area.Max);
  p.text(ImVec2(area.Min.x + 12, area.Min.y + header / 2), deckwork::Anchor::LeftCenter, texts.title,
         deckwork::prop_font(14), theme.text);
  // The content starts under the strip.
  ImGui::SetCursorScreenPos(ImVec2(area.Min.x, area.Min.y + std::round(header * 32) / 32));
  // The return value is not used: the body runs each frame, and `EndChild` is called in any case,
  // as ImGui requires for each `BeginChild`.
  ImGui::BeginChild(texts.scroll_id, ImVec2(area.GetWidth(), area.Max.y - ImGui::GetCursorScreenPos().y), false);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Indent(12);
  body();
  ImGui::Unindent(12);
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::EndChild();
  // Made after `EndChild`, so the button belongs to the window that holds the strip and does not
  // scroll with the content. Its ID comes from the frame's `scroll_id`, which keeps the buttons of
  // two different frames apart.
  const bool close = tab_close_button(std::string(texts.scroll_id) + "_close", texts.close_hover, theme, area,
                                      close_rect);
  return close;
}

bool tab_close_button(const std::string& id, const char* hover, const deckwork::Theme& theme, const ImRect& area,
                      ImRect* drawn) {
  // 20 x 20, 32 in from the right edge, centred in the 24-high strip.
  const ImVec2 bmin(area.Max.x - scaled(32), area.Min.y + scaled(2));
  const ImRect button(bmin, ImVec2(bmin.x + scaled(20), bmin.y + scaled(20)));
  // Filled in before the width test, so the caller gets the square even when the button is left
  // out. At a scale of 1 an area 30 wide puts its left edge at -2 from the area's, and the
  // function returns false without drawing.
  if (drawn) *drawn = button;
  if (button.Min.x < area.Min.x) return false;  // not visible in a narrow area
  auto* dl = ImGui::GetWindowDrawList();
  // The cursor is put back at the end, so the button leaves the caller's next item where it would
  // have been.
  const ImVec2 back = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(bmin);
  const bool close = ImGui::InvisibleButton(id.c_str(), button.GetSize());
  const bool hot = ImGui::IsItemHovered();
  dl->AddRectFilled(button.Min, button.Max, close_button_fill(kErrorRed, hot).to_imgui());
  const ImVec2 ts = ImGui::CalcTextSize("X");
  dl->AddText(ImVec2(button.GetCenter().x - ts.x / 2, button.GetCenter().y - ts.y / 2), theme.text_strong.to_imgui(),
              "X");
  if (hot) deckwork::tooltip(hover);
  ImGui::SetCursorScreenPos(back);
  return close;
}

// ---- The Capacity page --------------------------------------------------------------------

CapacityView capacity_view() {
  CapacityView v;
  // A missing report, or one of another type than `ImageReport`, makes the cast null: `tables`
  // then stays without a value, which the page shows as no report, as distinct from a report with
  // an empty list. The lists are copied, so the view does not depend on the report living on.
  if (auto r = std::dynamic_pointer_cast<const lib::ImageReport>(lib::capacity_report())) {
    v.tables = r->capacity;
    v.unplayed = r->unplayed;
  }
  // Read whether or not there is a report, since a refusal can stand beside the tables or without
  // them.
  v.refusal = lib::pack_error();
  return v;
}

// A table filled exactly to its cap is not over. The functions that print an excess subtract `cap`
// from `used` only where this holds; both are unsigned, so otherwise the difference would wrap.
bool over_cap(const pack3::CapacityEntry& e) { return !e.soft && e.used > e.cap; }

bool commands_budget(const pack3::CapacityEntry& e) { return e.name == "commands" && !over_cap(e); }

std::string caps_numbers(const pack3::CapacityEntry& e) {
  return strf("%llu / %llu %s", (unsigned long long)e.used, (unsigned long long)shown_cap(e), e.unit.c_str());
}

std::string caps_note(const pack3::CapacityEntry& e) {
  // The soft case comes first because a soft table can have more used than its cap, and the plain
  // subtraction in the last line would then wrap. After the first two cases `used` is known to be
  // at most `cap`.
  if (e.soft) return "reported, never refused";
  if (over_cap(e)) return strf("%llu over", (unsigned long long)(e.used - e.cap));
  if (commands_budget(e)) {
    // The inner minimum stops at 0 free if a cap above 255 ever lets `used` pass 255.
    const unsigned long long free = 255 - std::min<uint64_t>(e.used, 255);
    // With 100 used the note is "155 free, 36 past 64 at a cost"; with 40 it is "215 free, past 64
    // at a cost". Both must end in "at a cost", because `draw_capacity_page` looks for that ending
    // to make the link.
    if (e.used > 64) return strf("%llu free, %llu past 64 at a cost", free, (unsigned long long)(e.used - 64));
    return strf("%llu free, past 64 at a cost", free);
  }
  return strf("%llu free", (unsigned long long)(e.cap - e.used));
}

namespace {
// Who plays a sequence, by its first place: "the sequence of clip 0A on V2", or a gap's.
std::string sequence_owner(const pack3::PlacementRow& span) {
  if (span.places.empty()) return "a sequence no clip plays";
  const pack3::RowPlace& p = span.places.front();
  // Voices count from 0 in the data and from 1 on the page, so voice 1 reads "V2".
  const std::string voice = "V" + std::to_string(unsigned(p.voice) + 1);
  if (p.clip == "--") return "the sequence of a gap on " + voice + " at tick " + std::to_string(p.tick);
  return "the sequence of clip " + p.clip + " on " + voice;
}
}  // namespace

std::string caps_status_line(const CapacityView& v) {
  if (!v.tables) return v.refusal ? "The packer refused this song: " + *v.refusal : "No capacity report yet.";
  // The tables are asked before the refusal, because they allow a more exact line: the table, the
  // excess and who placed the row that no longer fits.
  if (const pack3::CapacityEntry* e = pack3::first_table_over_cap(*v.tables)) {
    // The first row past the cap. With a cap of 64 and 70 used, the line says 6 over and then
    // names the owner of row 65.
    const uint64_t row = e->cap + 1;
    // `draw_capacity_page` recognises this line by its opening words, "This song does not pack",
    // and adds the packer's own message as a tooltip. A change to the wording here needs the same
    // change there.
    std::string s = "This song does not pack: `" + e->name + "` is " + std::to_string(e->used) + " " + e->unit + ", " +
                    std::to_string(e->used - e->cap) + " over the cap of " + std::to_string(e->cap) + ". ";
    const pack3::PlacementRow* span = pack3::cost_span_at(*e, row);
    // Sequences are tested before the owners because they are described by the clip or gap that
    // plays them and not by instrument. An empty owner list must be caught before `owners[0]` is
    // read.
    if (!span) s += "The row past the cap is in no placement.";
    else if (e->name == "sequences")
      s += "Row " + std::to_string(row) + " is " + sequence_owner(*span) + ".";
    else if (span->owners.empty())
      s += "Row " + std::to_string(row) + " was placed by a command and belongs to no instrument.";
    else if (span->owners.size() == 1)
      s += "Row " + std::to_string(row) + " belongs to instrument " + hex2(span->owners[0]) + ".";
    else
      s += "Row " + std::to_string(row) + " belongs to " + std::to_string(span->owners.size()) +
           " instruments sharing one program.";
    return s;
  }
  // No table is over, but the packer may have refused for another reason. The empty string means
  // there is nothing to report, and the page then draws no status line.
  return v.refusal ? "The packer refused this song: " + *v.refusal : std::string();
}

std::string caps_unplayed_line(const std::vector<pack3::UnplayedLaneEvent>& unplayed) {
  if (unplayed.empty()) return {};
  const pack3::UnplayedLaneEvent& e = unplayed.front();
  // Lanes 0 to 2 are the voices V1 to V3; any higher number is named the Global lane.
  const std::string lane =
      e.lane < 3 ? "V" + std::to_string(unsigned(e.lane) + 1) : std::string("the Global lane");
  const std::string first = lane + "'s " + command_mnemonic(e.kind) + " at tick " + std::to_string(e.tick);
  // One event is described alone. Of several, the count and the first in the list are given, so
  // the line keeps about the same length however many there are.
  const std::string what = unplayed.size() == 1
                               ? first + ", where no voice with room for it plays"
                               : std::to_string(unplayed.size()) + " automation lane events, the first " +
                                     first + ", where no voice with room for them plays";
  return "Not heard: " + what +
         ". Past its last clip a voice plays nothing, unless the song loops to its end, and a voice plays "
         "two "
         "commands a tick at most.";
}

// Without tables, or with none over its cap, the selection stays as it was.
void select_first_over(CapsPageState& st, const CapacityView& v) {
  if (!v.tables) return;
  for (std::size_t i = 0; i < v.tables->size(); ++i)
    if (over_cap((*v.tables)[i])) {
      st.selected = i;
      return;
    }
}

// ---- Unused ------------------------------------------------------------------------------

UnusedItems unused_items(const Song& song) {
  UnusedItems u;
  u.instrument_count = song.names.size();
  for (uint8_t i : song.unused_instruments()) {
    std::string label = hex2(i);
    // Gives "0A Bass" for a named instrument 10, and just "0A" when the name is empty or the
    // number lies past the list of names.
    if (i < song.names.size() && !song.names[i].empty()) label += " " + song.names[i];
    u.unplayed_instruments.emplace_back(i, std::move(label));
  }
  u.pool_size = song.lanes.size();
  for (uint16_t p : song.unused_programs()) {
    // Numbers past the end of the pool are skipped, both to keep the index below valid and to
    // count only what the pool holds.
    if (p >= song.lanes.size()) continue;
    const Lane& l = song.lanes[p];
    // Each program falls into exactly one kind, and `rows` decides first: one that has both `rows`
    // and `data` counts as a curve. The four counts can therefore be added up without counting a
    // program twice.
    if (!l.rows.empty()) {
      ++u.curves;
      // A curve without a name is listed by its number in decimal, unlike instruments, which are
      // in hex.
      u.curve_names.push_back(l.name.empty() ? strf("%u", unsigned(p)) : l.name);
    } else if (!l.data.empty()) {
      ++(l.kind == 5 ? u.arpeggios : u.stepped);
    } else {
      ++u.empty;
    }
  }
  u.pattern_count = song.pattern_count();
  u.unused_patterns = song.unused_patterns().size();
  const auto uses = song.speed_uses();
  u.speed_count = song.speeds.size();
  // An entry is unused only when both of its counts are zero; a use of either sort keeps it.
  u.unused_speed = std::size_t(std::count_if(uses.begin(), uses.end(), [](const auto& x) {
    return x.first == 0 && x.second == 0;
  }));
  return u;
}

std::string unused_program_summary(const UnusedItems& u) {
  std::string out;
  const std::pair<std::size_t, const char*> kinds[] = {
      {u.curves, "curve"}, {u.arpeggios, "arpeggio"}, {u.stepped, "stepped"}, {u.empty, "empty"}};
  for (const auto& [n, word] : kinds) {
    if (n == 0) continue;
    const std::string w = word;
    // "empty" and "stepped" are adjectives and take no plural: 1 curve, 2 arpeggios and 2 empty
    // give "1 curve, 2 arpeggios, 2 empty".
    const bool plural = n != 1 && w != "empty" && w != "stepped";
    out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + w + (plural ? "s" : "");
  }
  return out;
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  const std::size_t shown = std::min<std::size_t>(names.size(), 12);
  for (std::size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > 12) out += " and " + std::to_string(names.size() - 12) + " more";
  return out;
}

namespace {

// One row of the block; true when its "Clean" was clicked.
bool unused_row(CapsPageState& st, const std::string& name, const std::string& total, const std::string& unused,
                bool can_clean, const std::string& hover, const deckwork::Theme& theme) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  caps_line(st, name, scaled(12), theme.text);
  ImGui::TableNextColumn();
  caps_line(st, total, scaled(12), theme.text);
  ImGui::TableNextColumn();
  caps_line(st, unused, scaled(11), theme.text_dim);
  ImGui::TableNextColumn();
  ImGui::BeginDisabled(!can_clean);
  // Brings the button's text to a size of scaled(11) by dividing by the font's own size, with at
  // least 1 as the divisor. The scale belongs to the window and would carry on to later text, so
  // it is set back to 1 right after the button.
  ImGui::SetWindowFontScale(scaled(11) /
                            std::max(1.0f, ImGui::GetFont()->FontSize * ImGui::GetFont()->Scale));
  // The part after "##" is not shown but counts towards the ID, so the four buttons that all read
  // "Clean" stay distinct.
  const bool clicked = ImGui::SmallButton(("Clean##" + name).c_str());
  ImGui::SetWindowFontScale(1.0f);
  ImGui::EndDisabled();
  st.controls.emplace_back("Clean " + name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  // ImGui reports no hover on a disabled item by default. The flag lets the tooltip appear there
  // too, where it can say why there is nothing to clean.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) deckwork::tooltip(hover);
  return clicked && can_clean;
}

}  // namespace

void draw_caps_unused(CapsPageState& st, const UnusedEnv& env, const deckwork::Theme& theme) {
  // Read before the counting: should the song change in between, the stored number is the older
  // one, and the next frame finds a mismatch and counts again.
  const uint32_t generation = lib::song_generation();
  if (!st.unused || st.unused->first != generation) {
    std::optional<UnusedItems> u =
        lib::with_song([](const Song* s) { return s ? std::optional<UnusedItems>(unused_items(*s)) : std::nullopt; });
    if (!u) {
      st.unused.reset();
      return;
    }
    st.unused = std::make_pair(generation, std::move(*u));
  }
  const UnusedItems& u = st.unused->second;
  // The exceptions are applied each frame and not stored with the counts, because opening another
  // instrument can change them while the song's generation stays the same. The count shown, the
  // tooltip and the clean-up below all go by this same list.
  std::vector<std::string> labels;
  for (const auto& [n, label] : u.unplayed_instruments)
    if (std::find(env.exceptions.begin(), env.exceptions.end(), n) == env.exceptions.end()) labels.push_back(label);
  section_header(theme, "Unused",
                 "What the song keeps that nothing plays. The packed song leaves it out, but it counts against what a "
                 "song can hold while you work on it. A pattern taken out can leave an instrument unplayed, and an "
                 "instrument its programs, so clean from the top.");
  const std::string summary = unused_program_summary(u);
  const std::size_t programs = u.curves + u.arpeggios + u.stepped + u.empty;
  // The number of the row clicked, from the top, or -1. The clean-up waits until the table is
  // closed, so all four rows of a frame are drawn from the same counts.
  int clicked = -1;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 2));
  const bool grid = ImGui::BeginTable("caps_unused", 4, ImGuiTableFlags_SizingFixedFit);
  ImGui::PopStyleVar();
  if (grid) {
    if (unused_row(st, "clip patterns", strf("%zu / 256", u.pattern_count), strf("%zu left over", u.unused_patterns),
                   u.unused_patterns != 0,
                   "Takes out the patterns that neither the timeline nor the clip list has: a merge, a delete or a "
                   "copy can leave one behind.",
                   theme))
      clicked = 0;
    if (unused_row(st, "instruments", strf("%zu / 64", u.instrument_count), strf("%zu unplayed", labels.size()),
                   !labels.empty(),
                   labels.empty() ? "Every instrument is played, open, the toolbar's Instr or a voice's own."
                                  : "Takes out " + joined_names(labels) +
                                        ": no note plays them. The open instrument, the toolbar's Instr and a voice's "
                                        "own stay, and the instruments after each move up the list.",
                   theme))
      clicked = 1;
    std::string program_hover = "Takes out the curves and programs no instrument and no command uses";
    if (!u.curve_names.empty()) program_hover += ": " + joined_names(u.curve_names);
    program_hover += ". Named arpeggios, the chord library, stay. An ARP, RPT or VBC refers to one of the first 255.";
    if (unused_row(st, "programs", strf("%zu", u.pool_size),
                   programs ? strf("%zu unused: %s", programs, summary.c_str()) : std::string("0 unused"), programs != 0,
                   program_hover, theme))
      clicked = 2;
    if (unused_row(st, "speed table", strf("%zu / 255", u.speed_count), strf("%zu unused", u.unused_speed),
                   u.unused_speed != 0,
                   "Takes out the entries no glide and no FX. refers to, and what refers to the rest follows them up "
                   "the table.",
                   theme))
      clicked = 3;
    ImGui::EndTable();
  }
  switch (clicked) {
    // Cleaning changes the song but not the counts held here; they are taken afresh once the
    // generation has moved on. The results stay in `st` for the App, and the speed table's
    // clean-up leaves none.
    case 0: st.patterns_renumbered = lib::clean_clip_patterns({}); break;
    case 1: st.removed_instruments = lib::clean_instruments(env.exceptions); break;
    case 2: st.programs_renumbered = lib::clean_programs(); break;
    case 3: lib::clean_speed_table(); break;
    default: break;
  }
}

void draw_capacity_page(CapsPageState& st, const CapacityView& v, const deckwork::Theme& theme, float width,
                        const UnusedEnv* unused) {
  // Both lists start empty each frame and grow as the page is drawn. Whatever is recorded before
  // this call is lost, which is why the tab frame adds its close button afterwards.
  st.lines.clear();
  st.controls.clear();
  ImGui::BeginGroup();
  // The wrap position is relative to the window, so it comes from `GetCursorPosX`. The right edge
  // given to `fill_section` is a screen position and comes from `GetCursorScreenPos`; the two
  // cannot be exchanged. The wrap position and the group are closed at the end of the function, so
  // an early return in between would leave them open.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  const std::string status = caps_status_line(v);
  if (!v.tables) {
    caps_line(st, status, scaled(12), v.refusal ? kErrorRed : theme.text_dim);
    if (!v.refusal && ImGui::IsItemHovered()) deckwork::tooltip("It comes the first time the song packs.");
  } else {
    if (!status.empty()) {
      caps_line(st, status, scaled(12), kErrorRed);
      // Only the line about a table over its cap gets the tooltip. The other refusal line already
      // quotes the packer's message.
      const bool table_line = status.starts_with("This song does not pack");
      if (table_line && v.refusal && ImGui::IsItemHovered())
        deckwork::tooltipf(
            "The packer's own words:\n%s\n\nThe preview plays on from the last version that built.",
            v.refusal->c_str());
      ImGui::Dummy(ImVec2(0, 4));
    }
    if (const std::string unplayed = caps_unplayed_line(v.unplayed); !unplayed.empty()) {
      caps_line(st, unplayed, scaled(12), theme.text);
      ImGui::Dummy(ImVec2(0, 4));
    }
    const std::vector<pack3::CapacityEntry>& tables = *v.tables;
    section_header(theme, "Tables", "");
    if (ImGui::IsItemHovered())
      deckwork::tooltip(
          "What the packed song puts in each capped table, and what the cap is. A table over its cap "
          "is what a refusal is; the record budget is a soft one and is marked so.");
    // A new report can have fewer tables than the one the selection was made in, so the index is
    // brought back to the last table. With no tables it becomes 0, and the size test further down
    // skips the fill section.
    st.selected = std::min(st.selected, tables.empty() ? std::size_t(0) : tables.size() - 1);
    if (!tables.empty() && ImGui::BeginTable("caps_tables", 4, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 2));
      for (std::size_t i = 0; i < tables.size(); ++i) {
        const pack3::CapacityEntry& e = tables[i];
        const bool over = over_cap(e), selected = i == st.selected;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::PushID(int(i));
        const Color32 name_colour = over ? kErrorRed : selected ? theme.accent : theme.text;
        ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(name_colour));
        ImGui::SetWindowFontScale(scaled(12) /
                                  std::max(1.0f, ImGui::GetFont()->FontSize * ImGui::GetFont()->Scale));
        // A click takes effect for the fill section in this same frame, as that is drawn after the
        // loop. The row clicked gets its highlight in the next one, since `selected` was worked
        // out before.
        if (ImGui::Selectable(e.name.c_str(), selected, 0, ImVec2(scaled(90), 0))) st.selected = i;
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopStyleColor();
        st.controls.emplace_back(e.name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        ImGui::PopID();
        ImGui::TableNextColumn();
        caps_line(st, caps_numbers(e), scaled(12), over ? kErrorRed : theme.text);
        ImGui::TableNextColumn();
        caps_bar(e, theme);
        ImGui::TableNextColumn();
        const Color32 note_colour = over ? kErrorRed : theme.text_dim;
        const std::string note = caps_note(e);
        // The ending is tested as well because a soft entry named "commands" also passes
        // `commands_budget`, yet its note has no link in it.
        if (commands_budget(e) && note.ends_with("at a cost")) {
          // "at a cost" is a link to the manual's section on the rows past 64.
          text_sized(note.substr(0, note.size() - 9), scaled(11), note_colour);
          ImGui::SameLine(0, 0);
          text_sized("at a cost", scaled(11), theme.accent);
          const ImRect link(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
          // The note is drawn in two pieces but recorded whole, the way `caps_line` would have
          // done it.
          st.lines.emplace_back(note, note_colour);
          st.controls.emplace_back("at a cost", link);
          if (ImGui::IsItemHovered()) {
            ImGui::GetWindowDrawList()->AddLine(ImVec2(link.Min.x, link.Max.y), link.Max, theme.accent.to_imgui());
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          }
          if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) st.help_link = "caps.md#command-rows-past-64";
        } else {
          caps_line(st, note, scaled(11), note_colour);
        }
      }
      ImGui::PopStyleVar();
      ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 10));
    if (st.selected < tables.size()) {
      fill_section(st, tables[st.selected], theme, ImGui::GetCursorScreenPos().x + width);
      ImGui::Dummy(ImVec2(0, 10));
    }
  }
  // Drawn with or without tables, since it counts from the song and not from the report. A null
  // `unused` leaves the block out.
  if (unused) draw_caps_unused(st, *unused, theme);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
}

bool draw_caps_tab_frame(CapsPageState& st, const deckwork::Theme& theme, const ImRect& rect,
                         const UnusedEnv* unused) {
  // The reference keeps the returned view alive to the end of this function. The body captures it
  // by reference, which holds because `draw_tab_frame` calls the body before it returns.
  const CapacityView& v = capacity_view();
  const float width = caps_column_width(rect.GetWidth());
  ImRect close_rect;
  const bool close = draw_tab_frame(kCapsFrame, theme, rect, [&] { draw_capacity_page(st, v, theme, width, unused); },
                                    &close_rect);
  // Added after the frame is drawn, since the page clears `controls` when it starts.
  st.controls.emplace_back("close", close_rect);
  return close;
}

}  // namespace pages
