// The pickers' buttons, their popups and the two galleries drawn in them: the waveform
// program cells and the arpeggio cells with the name field and the delete x.
#include "views/instrument/gallery.h"
#include "views/instrument/gallery_arp_grid.h"
#include "views/instrument/gallery_tabs.h"
#include "views/instrument/picker.h"
#include "views/instrument/picker_parts.h"
#include "views/instrument/played_by.h"

#include "mapping/texts.h"

#include "ui/view_helpers.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/lib_lanes.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>

namespace instrument {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;

namespace {

// Each premultiplied channel times k, rounded to the nearest whole number.
Color32 faded(Color32 c, float k) {
  // Alpha shrinks with the colours because they are premultiplied by it. The factors used here are
  // at most 1, so the result fits a byte: 200 at 0.35 becomes 70.
  const auto at = [k](uint8_t v) { return uint8_t(std::lround(float(v) * k)); };
  return Color32{at(c.r), at(c.g), at(c.b), at(c.a)};
}

}  // namespace

// Draws a step a column and a bit a row, bit 7 on top, with a line under the steps that repeat.
// The rectangle may have any size; the button and the list cells use different ones.
void draw_wave_thumbnail(const Painter& p, const ImRect& r, const std::vector<uint8_t>& steps, std::size_t loop,
                         const deckwork::Theme& t, bool dimmed) {
  const float k = dimmed ? 0.35f : 1.0f;
  // An empty program counts as one column, which keeps the division below from being by zero.
  const std::size_t n = std::max<std::size_t>(steps.size(), 1);
  // Of the 6 points taken off the height, 2 part the upper four rows from the lower four and 4 are
  // left at the bottom for the loop line. A 48-point thumbnail gets rows of 5.25, ending at 44.
  const float cw = r.GetWidth() / float(n), h = (r.GetHeight() - 6) / 8;
  p.line(ImVec2(r.Min.x, r.Min.y + 4 * h + 1), ImVec2(r.Max.x, r.Min.y + 4 * h + 1), 1, faded(t.border, k));
  // The gaps are a share of the cell with a cap, so narrow columns keep a visible bar: 16 steps
  // over 124 points are 7.75 wide and get the full 1 point a side, while 100 steps are 1.24 wide
  // and get about 0.19.
  const float ix = std::min(0.15f * cw, 1.0f), iy = std::min(0.12f * h, 0.5f);
  const Color32 teal = t.accent_alt;
  for (std::size_t s = 0; s < steps.size(); ++s)
    for (int row = 0; row < 8; ++row) {
      const int bit = 7 - row;
      const float y = r.Min.y + float(row) * h + (row >= 4 ? 2.0f : 0.0f);
      const bool on = (steps[s] >> bit) & 1;
      // Set bits 7 to 4 are teal and set bits 3 to 0 grey; clear bits stay as a faint grid. When
      // dimmed, the second fade multiplies with this one.
      const Color32 c = !on ? faded(t.border, 0.45f) : bit >= 4 ? teal : t.text_dim;
      p.rect_filled(ImVec2(r.Min.x + float(s) * cw + ix, y + iy), ImVec2(r.Min.x + float(s + 1) * cw - ix, y + h - iy), {},
                    faded(c, k));
    }
  if (!steps.empty()) {
    // A loop past the last step is drawn at the last step. With 8 steps over 120 points, loop 5
    // starts the line at 75 and it runs to the right edge.
    const float x = r.Min.x + float(std::min(loop, steps.size() - 1)) * cw;
    p.line(ImVec2(x, r.Max.y - 1.5f), ImVec2(r.Max.x, r.Max.y - 1.5f), 2, faded(t.ok, k));
  }
}

namespace {

void label(std::string_view text, Color32 c, const char* tip = nullptr) {
  const deckwork::FontId f = deckwork::prop_font(11);
  const ImVec2 size = deckwork::measure_text(text, f);
  // The painted text is no ImGui item, so this spacer both reserves its room and is what the hover
  // test below asks about. It must remain the last item until then.
  ImGui::Dummy(ImVec2(size.x, std::max(size.y, 20.0f)));
  const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  Painter::window(r.Min, r.Max).text(ImVec2(r.Min.x, r.GetCenter().y), Anchor::LeftCenter, text, f, c);
  if (tip && ImGui::IsItemHovered()) deckwork::tooltip(tip);
}

void more_label(std::size_t more, const deckwork::Theme& t, const char* kind) {
  if (more == 0) return;
  // Continues the line of the item laid out last in this window, so a caller must lay out nothing
  // there between its button and this call.
  ImGui::SameLine(0, 8);
  const std::string tip = std::string("Other lanes hold exactly this ") + kind +
                          ". Open the list and pick this one to share a lane with them, so an edit reaches all of them.";
  label("= " + std::to_string(more) + " more", t.accent, tip.c_str());
}

// How many instruments play the lane itself (not its identical copies).
std::size_t lane_user_count(uint16_t lane, uint8_t instr, uint8_t slot) {
  const std::optional<lib::LaneUsers> u = lib::lane_users(lane, instr, slot);
  // No answer from the store counts as no users.
  return u ? u->users.size() : 0;
}

// A button's hover text with the strip's users under it, when it has them.
std::string with_users(std::string_view tip, std::string_view users) {
  return users.empty() ? std::string(tip) : std::string(tip) + "\n\n" + std::string(users);
}

std::string rect_name(const char* what, std::size_t i) { return std::string(what) + " " + std::to_string(i); }

// ---- Waveform program cells

struct WaveReport {
  // Kind 1 is the own cell or one that cannot be taken, kind 2 another program it can take; the
  // second value is its index in the entries, not its place on screen.
  PreviewHover hover;
  std::optional<WaveTake> click;
};

// Draws the cells and reports what the pointer did; wave_picker makes the edit or the audition
// after the list is finished.
WaveReport wave_cells(PickerState& ps, const WaveChoices& w, const std::vector<std::size_t>& order,
                      std::optional<std::size_t> own, std::size_t more, int columns, const deckwork::Theme& t) {
  WaveReport rep;
  int k = 0;
  for (std::size_t i : order) {
    const WaveChoice& e = w.entries[i];
    const bool is_own = own && *own == i;
    // The string alternative is the reason for a refusal. An entry with nothing to do (monostate)
    // still counts as takeable, so it is drawn undimmed.
    const bool takeable = !std::holds_alternative<std::string>(e.take);
    // The ID comes from the entry's index, so a cell keeps its identity when the display order
    // changes, as it does once another entry becomes the own one.
    ImGui::PushID(int(i));
    const deckwork::Response r = deckwork::area("wavecell", ImVec2(132, 71), deckwork::Sense::Click);
    ImGui::PopID();
    ps.rects.emplace_back(rect_name("wave cell", i), r.rect);
    const bool hot = r.hovered && takeable;
    const Painter p = Painter::window(r.rect.Min, r.rect.Max);
    p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), hot ? t.widget_hover : t.widget);
    if (is_own) p.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), 1, t.accent);
    const ImRect thumb(ImVec2(r.rect.Min.x + 4, r.rect.Min.y + 4), ImVec2(r.rect.Max.x - 4, r.rect.Min.y + 52));
    draw_wave_thumbnail(p, thumb, e.steps, e.loop, t, !takeable);
    const deckwork::FontId f = deckwork::prop_font(10);
    // The own cell leaves the lane count out because its right-hand text already gives the number
    // of other lanes.
    const std::string lanes = !is_own && e.lanes.size() >= 2 ? "  " + std::to_string(e.lanes.size()) + " lanes" : "";
    p.text(ImVec2(r.rect.Min.x + 4, r.rect.Max.y - 2), Anchor::LeftBottom, "x" + std::to_string(e.users) + lanes, f,
           takeable ? t.text : t.text_dim);
    const std::string right = is_own ? more > 0 ? "this one, = " + std::to_string(more) + " more" : "this one"
                                     : std::to_string(e.steps.size()) + " steps";
    p.text(ImVec2(r.rect.Max.x - 4, r.rect.Max.y - 2), Anchor::RightBottom, right, f, is_own && more > 0 ? t.accent : t.text_dim);
    if (r.hovered) {
      std::string tip;
      // The refusal has to be tested first: it applies to the own cell too, and only then does the
      // variant hold a string to read.
      if (!takeable) tip = std::get<std::string>(e.take);
      else if (is_own && more > 0)
        tip = std::to_string(more) + " other lane(s) hold this same program. Click to share it, so edits reach them all:\n" + e.players;
      else if (is_own) tip = "This instrument's program. Played by:\n" + e.players;
      else tip = "Hover to hear it. Played by:\n" + e.players;
      deckwork::tooltip(tip);
      // A refused cell reports the same kind as the own one, so pointing at it does not ask for
      // its program.
      if (takeable) rep.hover = {uint8_t(is_own ? 1 : 2), i};
      else rep.hover.kind = 1;
    }
    // A click on a refused entry or one with nothing to do reports nothing, which leaves the list
    // open.
    if (r.clicked && std::holds_alternative<WaveTake>(e.take)) rep.click = std::get<WaveTake>(e.take);
    // The row breaks after every columns-th cell: with 3 columns, after cells 3, 6 and 9. A cell
    // and its gap take 132 + 6 = 138 points, which the list width of 138n - 6 in the pickers
    // relies on.
    if (++k % columns != 0) ImGui::SameLine(0, 6);
  }
  return rep;
}

// ---- Arpeggio cells

struct ArpReport {
  PreviewHover hover;
  std::optional<uint16_t> pick;
  std::optional<std::vector<uint16_t>> remove;
};

std::vector<int8_t> offsets_of(const Song::Arpeggio& a) {
  std::vector<int8_t> out;
  // The song keeps steps as unsigned bytes; the cast reads them as signed offsets, so 244 becomes
  // -12.
  for (uint8_t s : a.steps) out.push_back(int8_t(s));
  return out;
}

// The offsets line cut to `width` points: as many steps as fit, then " ..." when some are left.
std::string offsets_line(const std::vector<int8_t>& offsets, std::size_t limit, float width, deckwork::FontId f) {
  // Starts from the most steps allowed and drops one a try. Six offsets with a limit of 4 give
  // four and " ..."; a single step is returned even when too wide, and no offsets give an empty
  // line. With the huge width arp_picker passes, the limit alone decides.
  for (std::size_t n = std::min(limit, offsets.size()); n > 0; --n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + app::offset_text(offsets[i]);
    if (n < offsets.size()) s += " ...";
    if (n == 1 || deckwork::measure_text(s, f).x <= width) return s;
  }
  return "";
}

}  // namespace

// Lays out the whole arpeggio word by word over the rows and, when it does not fit, starts again
// with one step fewer. Positions are relative to the text's top left corner, so draw_arp_offsets
// can place the result anywhere. An arpeggio without steps gives no pieces.
std::vector<OffsetPiece> fit_arp_offsets(const Song::Arpeggio& a, int rows, float width, deckwork::FontId f) {
  const std::size_t total = a.steps.size();
  // The row height comes from a sample text with a sign and digits, so it does not depend on which
  // offsets are shown.
  const float line_h = deckwork::measure_text(" -12", f).y, space = deckwork::measure_text(" ", f).x;
  // The steps from the start up to the loop point play once: dim.
  auto once = [&](std::size_t i) { return a.start < a.repeat && i >= a.start && i < a.repeat; };
  for (std::size_t n = total; n > 0; --n) {
    std::vector<OffsetPiece> out;
    float x = 0;
    int row = 0;
    bool cut = false;
    auto place = [&](const std::string& text, bool dim) {
      const float w = deckwork::measure_text(text, f).x;
      // A piece at the start of a row gets no space before it.
      const float gap = x > 0 ? space : 0;
      // With 108 points of width, a 6-point space and 90 already used, an 18-point piece would end
      // at 114, so it moves to the start of the next row.
      if (x > 0 && x + gap + w > width) {
        ++row;
        x = 0;
      } else {
        x += gap;
      }
      // Either a row too many or a piece wider than a whole row spoils this try. The layout still
      // runs on, because with one step left it is used anyway.
      if (row >= rows || w > width) cut = true;
      out.push_back({text, ImVec2(x, float(row) * line_h), dim});
      x += w;
    };
    for (std::size_t i = 0; i < n; ++i) place(app::offset_text(int8_t(a.steps[i])), once(i));
    // The dots go through the same placing as a step, so a shortened text counts as fitting only
    // when they fit too.
    if (n < total) place("...", true);
    if (!cut || n == 1) return out;
  }
  return {};
}

void draw_arp_offsets(const Painter& p, ImVec2 at, const Song::Arpeggio& a, int rows, float width, deckwork::FontId f,
                      const deckwork::Theme& t) {
  for (const OffsetPiece& piece : fit_arp_offsets(a, rows, width, f))
    p.text(ImVec2(at.x + piece.at.x, at.y + piece.at.y), Anchor::LeftTop, piece.text, f, piece.dim ? t.text_dim : t.text);
}

namespace {

// The keyboard every cell shares, played from C: from the octave of the lowest offset (0 at
// least) over two to four octaves up to the one of the highest.
std::pair<int, int> keyboard_range(const ArpChoices& a) {
  // Gathers all entries and not just the one being drawn, so the same offset stands at the same
  // key in every cell and the pictures can be compared.
  std::vector<std::vector<int8_t>> arps;
  for (const ArpChoice& e : a.entries) arps.push_back(offsets_of(e.arp));
  return arp_keyboard_span(0, arps);
}

// Like wave_cells it only reports; arp_picker applies a pick or a removal once the list is drawn.
ArpReport arp_cells(PickerState& ps, const ArpChoices& a, const std::vector<std::size_t>& order,
                    std::optional<std::size_t> own, std::size_t more, int columns, uint8_t view, const deckwork::Theme& t) {
  ArpReport rep;
  const deckwork::FontId mono = deckwork::mono_font(10), prop = deckwork::prop_font(10);
  const float hm = deckwork::measure_text(" -12", mono).y, hp = deckwork::measure_text("x1", prop).y;
  const float picture = deckwork::scaled(view == 2 ? 54.0f : 20.0f);
  // Offsets need two text lines, pictures one line and the picture; both add the bottom line and
  // leave 3 points above it. With 12-point lines and an unscaled guitar chart that is 44 and 88
  // points.
  const float cell_h = view == 0 ? 2 * hm + hp + 8 : hm + picture + hp + 10;
  const auto [key_low, key_high] = keyboard_range(a);
  int k = 0;
  for (std::size_t i : order) {
    const ArpChoice& e = a.entries[i];
    const bool is_own = own && *own == i;
    const std::vector<int8_t> offsets = offsets_of(e.arp);
    ImGui::PushID(int(i));
    const deckwork::Response r = deckwork::area("arpcell", ImVec2(132, cell_h), deckwork::Sense::Click);
    ImGui::PopID();
    ps.rects.emplace_back(rect_name("arp cell", i), r.rect);
    const Painter p = Painter::window(r.rect.Min, r.rect.Max);
    p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), r.hovered ? t.widget_hover : t.widget);
    if (is_own) p.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), 1, t.accent);
    const ImVec2 o(r.rect.Min.x + 4, r.rect.Min.y + 3);
    const std::string name = app::arp_label(e.name, offsets);
    if (view != 0) {
      // An unnamed arpeggio shows its offsets where the name would stand. The limit of 108 points
      // ends at 112 in the cell, clear of the delete x that starts at 115.
      if (!e.name.empty()) p.text(o, Anchor::LeftTop, name, prop, t.text);
      else draw_arp_offsets(p, o, e.arp, 1, 108, mono, t);
      const ImRect pic(ImVec2(o.x, o.y + hm + 2), ImVec2(o.x + 124, o.y + hm + 2 + picture));
      const std::vector<int> notes(offsets.begin(), offsets.end());
      if (view == 1) draw_arp_keyboard(p, pic, key_low, key_high, notes, 0, t);
      else draw_guitar_chord(p, pic, notes, 0, t);
    } else if (!e.name.empty()) {
      p.text(o, Anchor::LeftTop, name, prop, t.text);
      draw_arp_offsets(p, ImVec2(o.x, o.y + hm), e.arp, 1, 108, mono, t);
    } else {
      // Without a name the offsets may use both text lines; with one they get the second line
      // alone.
      draw_arp_offsets(p, o, e.arp, 2, 108, mono, t);
    }
    const std::string lanes = !is_own && e.lanes.size() >= 2 ? "  " + std::to_string(e.lanes.size()) + " lanes" : "";
    p.text(ImVec2(r.rect.Min.x + 4, r.rect.Max.y - 2), Anchor::LeftBottom, "x" + std::to_string(e.instruments) + lanes, prop, t.text);
    const std::string right = is_own ? more > 0 ? "this one, = " + std::to_string(more) + " more" : "this one"
                                     : "speed " + std::to_string(e.arp.speed);
    p.text(ImVec2(r.rect.Max.x - 4, r.rect.Max.y - 2), Anchor::RightBottom, right, prop, is_own && more > 0 ? t.accent : t.text_dim);
    // The x that deletes the arpeggio, refused while ARP commands play it.
    const ImRect x(ImVec2(r.rect.Max.x - 17, r.rect.Min.y + 3), ImVec2(r.rect.Max.x - 3, r.rect.Min.y + 17));
    ps.rects.emplace_back(rect_name("arp x", i), x);
    // The x is not an item of its own but a part of the cell's click area, so it is told apart by
    // the pointer's position.
    const bool over_x = r.hovered && x.Contains(ImGui::GetIO().MousePos);
    if (over_x) p.rect_filled(x.Min, x.Max, deckwork::Rounding::all(2), t.widget);
    // Red is kept for an x that would delete; with a refusal it stays grey and the hover text
    // gives the reason.
    const Color32 cross = over_x && !e.refusal ? Color32::hex(0xCC4646) : t.text_dim;
    p.line(ImVec2(x.Min.x + 4, x.Min.y + 4), ImVec2(x.Max.x - 4, x.Max.y - 4), 1.5f, cross);
    p.line(ImVec2(x.Max.x - 4, x.Min.y + 4), ImVec2(x.Min.x + 4, x.Max.y - 4), 1.5f, cross);
    if (over_x) {
      const std::string tip = e.refusal ? *e.refusal
                              : e.instruments > 0 ? "Delete this arpeggio from the song. The " + std::to_string(e.instruments) +
                                                        " instrument(s) playing it are left with none."
                                                  : std::string("Delete this arpeggio from the song. No instrument plays it.");
      deckwork::tooltip(tip);
    } else if (r.hovered) {
      std::string steps;
      // The hover text lists every step, including those the cell had to cut.
      for (int8_t v : offsets) steps += (steps.empty() ? "" : " ") + app::offset_text(v);
      const std::string summary = (name.empty() ? "" : name + ": ") + steps + ", speed " + std::to_string(e.arp.speed);
      const std::string players =
          e.players + (e.commands > 0 ? "\n" + std::to_string(e.commands) + " ARP command(s)" : std::string());
      std::string tip;
      if (is_own && more > 0)
        tip = summary + "\n\n" + std::to_string(more) +
              " other lane(s) hold this same arpeggio. Click to share it, so edits reach them all:\n" + e.players;
      else if (is_own) tip = summary + "\n\nThis instrument's arpeggio. Played by:\n" + players;
      else if (e.instruments > 0) tip = summary + "\n\nHover to hear it. Played by:\n" + players;
      else
        tip = summary + "\n\nHover to hear it. " + app::played_by_text(0, e.commands);
      deckwork::tooltip(tip);
    }
    // Pointing at the x is still pointing at the cell, so the hover is reported there as well.
    if (r.hovered) rep.hover = {uint8_t(is_own ? 1 : 2), i};
    // The x comes first because a click on it is also a click on the cell. The entry stands for
    // all lanes with the same arpeggio, so all of them are handed on for removal.
    if (r.clicked && over_x) rep.remove = e.lanes;
    else if (r.clicked && e.pick) rep.pick = *e.pick;
    if (++k % columns != 0) ImGui::SameLine(0, 6);
  }
  return rep;
}

}  // namespace

// Draws the button's background and arrow and leaves the content to the caller, whose width must
// include the arrow (one font size) and the frame padding on both sides.
deckwork::Response picker_button_frame(const char* id, ImVec2 size, bool open, bool left, const deckwork::Theme& t) {
  const deckwork::Response r = deckwork::area(id, size, deckwork::Sense::Click);
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), open ? t.accent : r.hovered ? t.widget_hover : t.widget);
  const float icon = ImGui::GetFontSize(), pad = ImGui::GetStyle().FramePadding.x;
  const float x = r.rect.Max.x - pad - icon / 2, y = r.rect.GetCenter().y, w = 0.3f * icon, d = left ? -1.0f : 1.0f;
  // d mirrors the triangle about its centre. With a 14-point font w is 4.2, so the tip lies about
  // 3.4 points to one side and the base 2.1 to the other.
  const ImVec2 tri[3] = {ImVec2(x - 0.5f * w * d, y - w), ImVec2(x + 0.8f * w * d, y), ImVec2(x - 0.5f * w * d, y + w)};
  p.convex_fill(tri, t.text);
  return r;
}

// Fades the scrollbar of the child list named id with the pointer. It must be created in the
// window and ID scope that begin the child, or the ID compared here is not the child's, and it has
// to live until the child has been drawn.
FlyoutStyle::FlyoutStyle(const char* id, const ImRect& area) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* held = g.ActiveIdWindow;
  const bool in_use = held && g.ActiveId != 0 && held->ChildId == ImGui::GetID(id) &&
                      g.ActiveId == ImGui::GetWindowScrollbarID(held, ImGuiAxis_Y);
  const bool near = ImGui::IsMousePosValid() && area.Contains(ImGui::GetIO().MousePos);
  // A drag keeps the bar at full strength even when the pointer leaves the area. Otherwise it
  // shows faintly while the pointer is inside and is transparent, yet still takes its 6 points,
  // outside.
  const float bar = in_use ? 0.7f : near ? 0.4f : 0.0f, handle = in_use ? 1.0f : near ? 0.6f : 0.0f;
  const auto push = [](ImGuiCol c, float alpha) {
    ImVec4 v = ImGui::GetStyleColorVec4(c);
    v.w = alpha;
    ImGui::PushStyleColor(c, v);
  };
  push(ImGuiCol_ScrollbarBg, bar);
  push(ImGuiCol_ScrollbarGrab, handle);
  // The hovered and active colours get the same alpha, since ImGui would otherwise switch to the
  // theme's own when the handle is touched.
  push(ImGuiCol_ScrollbarGrabHovered, handle);
  push(ImGuiCol_ScrollbarGrabActive, handle);
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 12);
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, 3);
}
FlyoutStyle::~FlyoutStyle() {
  // The counts must match the three variables and four colours pushed by the constructor.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(4);
}

// The key depends on the ID stack and the storage belongs to the current window, so the height
// must be read and stored from the same window and ID scope.
ImGuiID flyout_footer_key(const char* id) {
  ImGui::PushID(id);
  const ImGuiID key = ImGui::GetID("flyout_under");
  ImGui::PopID();
  return key;
}

// The height measured in an earlier frame, or 0 before the first measurement.
float flyout_footer_height(const char* id) { return ImGui::GetStateStorage()->GetFloat(flyout_footer_key(id), 0.0f); }

// Call with the cursor just below the footer; before is the cursor's screen y from where the
// footer began.
void flyout_footer_done(const char* id, float before) {
  const float h = ImGui::GetCursorScreenPos().y - before;
  // Changes of up to half a point are ignored, so rounding cannot cause endless repaints.
  if (std::abs(h - flyout_footer_height(id)) <= 0.5f) return;
  ImGui::GetStateStorage()->SetFloat(flyout_footer_key(id), h);
  // The layout uses the new height from the next frame on, so one is asked for at once instead of
  // waiting for input.
  deckwork::kit().repaint = true;
}

// Sets the position of the next window, so it has to be called just before the BeginPopup it is
// meant for. The height is counted from the button's top, because the list lines up with it.
Opening place_list(const ImRect& b) {
  const ImGuiViewport* v = ImGui::GetMainViewport();
  const ImRect w(v->WorkPos, ImVec2(v->WorkPos.x + v->WorkSize.x, v->WorkPos.y + v->WorkSize.y));
  Opening o{list_place(w.Max.x - b.Max.x, b.Min.x - w.Min.x), list_height(w.Max.y - b.Min.y)};
  // The pivot (1, 0) pins the list's top right corner, so it grows leftwards from 4 points beside
  // the button whatever its width.
  if (o.place.left) ImGui::SetNextWindowPos(ImVec2(b.Min.x - 4, b.Min.y), ImGuiCond_Always, ImVec2(1, 0));
  else ImGui::SetNextWindowPos(ImVec2(b.Max.x + 4, b.Min.y));
  return o;
}


void program_name_field(PickerState& ps, uint16_t lane, const std::string& current, float width, const char* hint,
                        const char* rect_name) {
  // While this lane's name is being typed, the field shows the typed text; an edit that belongs to
  // another lane is not shown here.
  const bool mine = ps.name_edit && ps.name_edit->first == lane;
  char buf[128];
  // Cuts a name longer than 127 bytes to the buffer and ends it with a null.
  std::snprintf(buf, sizeof buf, "%s", (mine ? ps.name_edit->second : current).c_str());
  ImGui::SetNextItemWidth(width);
  const bool changed = ImGui::InputTextWithHint("##name", hint, buf, sizeof buf);
  ps.rects.emplace_back(rect_name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  ps.name_frame = ImGui::GetFrameCount();
  // Focus alone records the current name, so leaving the field without typing hands the same text
  // back.
  if (ImGui::IsItemActivated()) ps.name_edit = std::pair<uint16_t, std::string>(lane, current);
  if (changed) ps.name_edit = std::pair<uint16_t, std::string>(lane, buf);
  if (ImGui::IsItemDeactivated() && ps.name_edit) {
    // The edit is taken out before it is stored, so it cannot be applied a second time. The lane
    // comes from the edit and not from the argument, since the text belongs to the lane it was
    // typed for.
    const auto [l, text] = *std::exchange(ps.name_edit, std::nullopt);
    name_program(l, text);
  }
}

void wave_picker(PickerState& ps, const deckwork::Theme& t, uint8_t instr, std::string_view users_detail) {
  const std::optional<WaveChoices> w = wave_program_list(instr);
  if (!w) return;
  const std::optional<std::size_t> own = own_entry(w->entries, w->own_lane);
  // own_entry found the own lane among these lanes, so there is at least one and the subtraction
  // cannot wrap.
  const std::size_t more = own ? w->entries[*own].lanes.size() - 1 : 0;
  const std::size_t users = lane_user_count(w->own_lane, instr, 1);
  const bool shared = users > 1;
  // The button: the program as it sounds now (the previewed one during a preview), its users.
  const std::optional<Song::WaveProgram> now = lib::with_song([&](const Song* s) -> std::optional<Song::WaveProgram> {
    if (!s || instr >= MAX_INSTRUMENTS) return std::nullopt;
    return s->wave_program(s->instr_lanes[instr][1]);
  });
  // OpenPopup, IsPopupOpen and BeginPopup find "popup" through the ID stack, so all three have to
  // stay between these pushes and their pops.
  ImGui::PushID("wavepick");
  ImGui::PushID(instr);
  const std::string text = "(used by " + std::to_string(users) + ")";
  const deckwork::FontId f = deckwork::prop_font(11);
  const ImVec2 ts = deckwork::measure_text(text, f);
  const float pad = ImGui::GetStyle().FramePadding.x, icon = ImGui::GetFontSize(), gap = ImGui::GetStyle().ItemInnerSpacing.x;
  const bool open = ImGui::IsPopupOpen("popup");
  const deckwork::Response b =
      picker_button_frame("button", ImVec2(2 * pad + ts.x + 120 + gap + gap + icon, std::max(2 * pad + ts.y, 28.0f)), open, false, t);
  ps.rects.emplace_back("wave picker", b.rect);
  const Painter p = Painter::window(b.rect.Min, b.rect.Max);
  if (now)
    draw_wave_thumbnail(p, ImRect(ImVec2(b.rect.Min.x + pad, b.rect.Min.y + 3), ImVec2(b.rect.Min.x + pad + 120, b.rect.Max.y - 3)),
                        now->steps, wave_loop_step(*now), t, false);
  p.text(ImVec2(b.rect.Min.x + pad + 120 + gap, b.rect.GetCenter().y), Anchor::LeftCenter, text, f, shared ? t.accent : t.text_dim);
  if (b.hovered && !open)
    deckwork::tooltip(with_users(
        "The waveform program this instrument plays. Hover one in the list to hear it.", users_detail));
  if (b.clicked) ImGui::OpenPopup("popup");
  // Runs whether or not the list is open; BeginPopup consumes the position in both cases, so it
  // does not pass to another window.
  const Opening o = place_list(b.rect);
  if (ImGui::BeginPopup("popup") && !list_closing(ps)) {
    const std::vector<std::size_t> order = [&] {
      std::vector<std::size_t> all(w->entries.size());
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
      // The own program first, then the rest in the song's order.
      return own_first_order(own, all);
    }();
    const int n = o.place.columns;
    WaveReport rep;
    // The cells are drawn inside the call, so rep is filled by the time it returns; three columns
    // make the list 408 points wide.
    const ImRect area = list_flyout("wavegallery", o.height, 138.0f * float(n) - 6, [&] { rep = wave_cells(ps, *w, order, own, more, n, t); });
    if (rep.click) {
      // The preview is marked as gone before the edit, so no state is left behind that still names
      // a previewed entry.
      ps.preview.state = 2;
      lib::join_waveform_program(instr, rep.click->lane, rep.click->set_first, rep.click->first);
      ImGui::CloseCurrentPopup();
    } else {
      preview_step(ps.preview, rep.hover, instr, 1, area, [&](std::size_t i) {
        // An entry with nothing to take ends the running audition, so the instrument's own program
        // is heard and not the entry pointed at before.
        if (const WaveTake* take = std::get_if<WaveTake>(&w->entries[i].take)) audition_wave_program(instr, *take);
        else lib::cancel_audition();
      });
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  ImGui::PopID();
  // Called after the pops, so its line still continues from the button.
  more_label(more, t, "waveform program");
}

void arp_picker(PickerState& ps, const deckwork::Theme& t, uint8_t instr, uint8_t& view, std::string_view users_detail) {
  const std::optional<ArpChoices> a = arpeggio_list(instr);
  if (!a) return;
  const std::optional<std::size_t> own = own_entry(a->entries, a->own_lane);
  const std::size_t more = own ? a->entries[*own].lanes.size() - 1 : 0;
  // The button: the arpeggio the instrument plays now (the previewed one during a preview).
  struct Now {
    Song::Arpeggio arp;
    std::string name;
  };
  const std::optional<Now> now = lib::with_song([&](const Song* s) -> std::optional<Now> {
    if (!s || instr >= MAX_INSTRUMENTS) return std::nullopt;
    const uint16_t lane = s->instr_lanes[instr][5];
    const std::optional<Song::Arpeggio> arp = s->arpeggio(lane);
    if (!arp) return std::nullopt;
    // The lane's name is read behind a range check; a lane outside the song gives an empty name.
    return Now{*arp, lane < s->lanes.size() ? s->lanes[lane].name : std::string()};
  });
  ImGui::PushID("arppick");
  ImGui::PushID(instr);
  const deckwork::FontId mono = deckwork::mono_font(11), prop = deckwork::prop_font(11);
  std::string head, line;
  if (now) {
    const std::vector<int8_t> offsets = offsets_of(now->arp);
    if (!now->name.empty()) head = app::arp_label(now->name, offsets) + "  ";
    // A named arpeggio shows up to 4 offsets beside its name, an unnamed one up to 8.
    line = offsets_line(offsets, now->name.empty() ? 8 : 4, 1e9f, mono);
  }
  // Users are counted for a lane that is among the entries; without one the button shows no user
  // text at all.
  const std::size_t lane_users = own ? lane_user_count(a->own_lane, instr, 5) : 0;
  const std::string users = own ? "(used by " + std::to_string(lane_users) + ")" : "";
  const float head_w = deckwork::measure_text(head, prop).x, line_w = now ? deckwork::measure_text(line, mono).x : deckwork::measure_text("none", prop).x;
  const float users_w = users.empty() ? 0 : 8 + deckwork::measure_text(users, prop).x;
  const float pad = ImGui::GetStyle().FramePadding.x, icon = ImGui::GetFontSize(), gap = ImGui::GetStyle().ItemInnerSpacing.x;
  const bool open = ImGui::IsPopupOpen("popup");
  // The width adds up the same pieces that are drawn below, including the 8 points before the user
  // text, so a change to either has to be made in both.
  const deckwork::Response b = picker_button_frame("button", ImVec2(2 * pad + head_w + line_w + users_w + gap + icon, 20), open, false, t);
  ps.rects.emplace_back("arp picker", b.rect);
  const Painter p = Painter::window(b.rect.Min, b.rect.Max);
  float x = b.rect.Min.x + pad;
  const float y = b.rect.GetCenter().y;
  if (!now) {
    p.text(ImVec2(x, y), Anchor::LeftCenter, "none", prop, t.text_dim);
    x += line_w;
  } else {
    x = p.text(ImVec2(x, y), Anchor::LeftCenter, head, prop, t.text).Max.x;
    // With an empty head the line starts at the padding, so nothing depends on the rectangle that
    // drawing an empty text returns.
    x = p.text(ImVec2(head.empty() ? b.rect.Min.x + pad : x, y), Anchor::LeftCenter, line, mono, t.text).Max.x;
  }
  if (!users.empty())
    p.text(ImVec2(x + 8, y), Anchor::LeftCenter, users, prop, lane_users > 1 ? t.accent : t.text_dim);
  if (b.hovered && !open)
    deckwork::tooltip(
        now ? with_users("The arpeggio this instrument plays. Open it to name it; hover one to hear it.",
                         users_detail)
                  .c_str()
            : "No arpeggio. Hover one in the list to hear it.");
  if (b.clicked) ImGui::OpenPopup("popup");
  // Keyboards and guitar charts of many arpeggios stand from the LANES column's top, as tall as
  // the column.
  ImRect anchor = b.rect;
  const bool pictures = view != 0 && ps.lanes_column;
  // From 7 entries on the list's top moves to the column's top, while left and right stay the
  // button's so it still opens beside it. The bottom is kept from lying above the new top.
  if (pictures && a->entries.size() >= 7)
    anchor = ImRect(ImVec2(b.rect.Min.x, ps.lanes_column->Min.y), ImVec2(b.rect.Max.x, std::max(b.rect.Max.y, ps.lanes_column->Min.y)));
  Opening o = place_list(anchor);
  if (pictures && a->entries.size() >= 9) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // From 9 entries on the list also grows to the column's height. Padding and border stand
    // outside the content and are taken off twice: a 600-point column with 8 and 1 leaves 582. The
    // larger value wins, so the usual height is not reduced.
    o.height = std::max(o.height, ps.lanes_column->GetHeight() - 2 * style.WindowPadding.y - 2 * style.PopupBorderSize);
  }
  if (ImGui::BeginPopup("popup") && !list_closing(ps)) {
    const int n = o.place.columns;
    const float width = 138.0f * float(n) - 6;
    const std::vector<std::size_t> order = arp_display_order(a->entries, own);
    ArpReport rep;
    const ImRect area = list_flyout("arpgallery", o.height, width, [&] {
      if (now && own) {
        // The field takes the name from the entries and not from now, so pointing at another
        // arpeggio does not swap the text for the auditioned one's name.
        program_name_field(ps, a->own_lane, a->entries[*own].name, width, "name this arpeggio", "arp name");
        ImGui::Dummy(ImVec2(0, 4));
      }
      // The tabs are drawn before the cells, so a changed view reaches them in this frame; the
      // list's position and height above were chosen with the old one and follow in the next.
      arp_view_tabs(t, view, width, "played from C", &ps.rects);
      ImGui::Dummy(ImVec2(0, 4));
      if (a->entries.empty()) label("The song has no arpeggio yet.", t.text_dim);
      rep = arp_cells(ps, *a, order, own, more, n, view, t);
    });
    ps.rects.emplace_back("arp list", area);
    // A removal leaves the list open, so several arpeggios can be deleted in a row; a pick closes
    // it.
    if (rep.remove) {
      ps.preview.state = 2;
      (void)lib::delete_arpeggio(*rep.remove);
    } else if (rep.pick) {
      ps.preview.state = 2;
      lib::pick_arpeggio(instr, *rep.pick);
      ImGui::CloseCurrentPopup();
    } else {
      preview_step(ps.preview, rep.hover, instr, 5, area, [&](std::size_t i) {
        // pick is empty when the entry has no lane besides the own one, and then there is nothing
        // else to audition.
        if (a->entries[i].pick) audition_arpeggio(instr, *a->entries[i].pick);
      });
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  ImGui::PopID();
  more_label(more, t, "arpeggio");
}

}  // namespace instrument
