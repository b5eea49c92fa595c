// The tab strip, the two sides, the divider and the splash of the middle panel. The pages
// themselves are drawn by their views; until a view is hosted its side stays empty.
#include "app/middle_panel.h"
#include "app/art/icons.h"
#include "app/frame_parts.h"
#include "ui/view_helpers.h"

#include "sidcore/store/lib.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/svg/icon_paint.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace app {

using deckwork::Anchor;
using deckwork::Painter;

namespace {

// Fills the body while no tab is shown. Sizes are worked out in physical pixels (points times ppp)
// and turned back into points for drawing, so that the picture's pixels fall on the screen's.
void draw_splash(App& a, const ImRect& r, WindowHost& host, const deckwork::Theme& t) {
  if (r.GetHeight() <= 0) return;
  a.load_splash_logo(host);
  const Painter p = Painter::window(r.Min, r.Max);
  // Tested after the load call: without a picture the plain panel colour is all that is drawn.
  if (!a.windows.splash) {
    p.rect_filled(r.Min, r.Max, {}, t.panel);
    return;
  }
  p.rect_filled(r.Min, r.Max, {}, a.windows.splash_bg);
  // A pixels_per_point that is not positive counts as 1, because the sizes below are divided by
  // it.
  const double ppp = deckwork::kit().pixels_per_point > 0 ? deckwork::kit().pixels_per_point : 1.0;
  const double w = a.windows.splash_w, h = a.windows.splash_h;
  // The largest scale at which the picture fits both ways, where 1 means half its stored width and
  // height.
  const double s0 = std::min(r.GetHeight() * ppp / (h / 2), r.GetWidth() * ppp / (w / 2));
  // Rounds down to a whole factor, or to one over a whole number when shrinking, so the picture
  // never outgrows the panel: 2.7 becomes 2, and 0.4 becomes 1/3 because 1/0.4 = 2.5 rounds up to
  // 3. The floor of 1e-6 avoids a division by zero in a panel without width.
  const double s = s0 >= 1 ? std::floor(s0) : 1.0 / std::ceil(1.0 / std::max(s0, 1e-6));
  const double pw = s * w / 2 / ppp, ph = s * h / 2 / ppp;
  // The corner is rounded to a whole physical pixel; a fractional position would blur the picture.
  const ImVec2 at(float(std::round((r.Min.x + (r.GetWidth() - pw) / 2) * ppp) / ppp),
                  float(std::round((r.Min.y + (r.GetHeight() - ph) / 2) * ppp) / ppp));
  const ImVec2 end(at.x + float(pw), at.y + float(ph));
  ImDrawList* dl = p.list();
  dl->PushClipRect(r.Min, r.Max, true);
  // The picture's edge columns run on to the panel's sides.
  const float u0 = 0.5f / float(w), u1 = 1.0f - 0.5f / float(w);
  // Both ends use the same u, so a single texel column is stretched across the gap. The half-texel
  // inset aims at that column's centre, which keeps filtering from mixing in a neighbour.
  dl->AddImage(a.windows.splash, ImVec2(r.Min.x, at.y), ImVec2(at.x, end.y), ImVec2(u0, 0), ImVec2(u0, 1));
  dl->AddImage(a.windows.splash, ImVec2(end.x, at.y), ImVec2(r.Max.x, end.y), ImVec2(u1, 0), ImVec2(u1, 1));
  dl->AddImage(a.windows.splash, at, end);
  dl->PopClipRect();
  // Sized by the picture alone: the font's size takes the text size's scale, which the picture's
  // height already holds.
  const float version_size = std::max(6.0f, float(ph) * 0.034f) / std::max(deckwork::ui_scale(), 0.01f);
  p.text(ImVec2((at.x + end.x) / 2, at.y + float(ph) * 0.88f), Anchor::Center, "Version 0.1.0",
         deckwork::prop_font(version_size), t.text);
}

// A hint centred in `r`, broken between words into lines centred one under another where `r` is
// too narrow for it on one line.
void centred_hint(const Painter& p, const ImRect& r, std::string_view text, const deckwork::Theme& t) {
  const deckwork::FontId font = deckwork::prop_font(13);
  // Leaves a margin of 8 scaled units on each side; both the one-line test and the line breaking
  // use this width.
  const float room = r.GetWidth() - 2 * deckwork::scaled(8);
  if (deckwork::measure_text(text, font).x <= room) {
    p.text(r.GetCenter(), Anchor::Center, text, font, t.text_dim);
    return;
  }
  const std::vector<std::string> lines = word_lines(text, font, room);
  // Measured on a fixed text with a tall and a hanging letter, so all lines are spaced alike
  // whatever they contain.
  const float lh = deckwork::measure_text("Ag", font).y;
  // Starts half the block above the centre: three lines of 16 begin 24 above it.
  float y = r.GetCenter().y - lh * float(lines.size()) / 2;
  for (const std::string& line : lines) {
    p.text(ImVec2(r.GetCenter().x, y), Anchor::CenterTop, line, font, t.text_dim);
    y += lh;
  }
}

// The button at the end of a strip whose tabs do not all fit: a click lists the tabs whose labels
// the strip's end cuts, and picking one does what a click on its tab does. Whether `sel` changed.
bool more_tabs(const ImRect& box, const std::vector<std::string>& labels, const std::vector<ImRect>& rects,
               std::optional<size_t>& sel, const deckwork::Theme& t) {
  const deckwork::FontId font = deckwork::prop_font(12);
  std::vector<size_t> cut;
  // Tests the label's right end, not the tab's, so a tab that loses just its padding is not
  // listed. With the tab's centre at 200 and a label 60 wide the label ends at 230: it counts as
  // cut if the button starts at 225, but not at 235.
  for (size_t i = 0; i < rects.size() && i < labels.size(); ++i)
    if (rects[i].GetCenter().x + deckwork::measure_text(labels[i], font).x / 2 > box.Min.x) cut.push_back(i);
  const bool shown_cut = sel && std::find(cut.begin(), cut.end(), *sel) != cut.end();
  const deckwork::Response r = deckwork::interact(ImGui::GetID("more_tabs"), box, deckwork::Sense::Click);
  const Painter p = Painter::window(box.Min, box.Max);
  p.rect_filled(box.Min, box.Max, deckwork::Rounding{4, 4, 0, 0}, r.hovered ? t.widget_hover : t.widget);
  p.line(ImVec2(box.Min.x, box.Min.y + 4), ImVec2(box.Min.x, box.Max.y - 1), 1, t.border_hi);
  p.line(ImVec2(box.Min.x, box.Max.y - 0.5f), ImVec2(box.Max.x, box.Max.y - 0.5f), 1, t.border);
  // Lit while the tab on show is one of those in the list.
  p.text(box.GetCenter(), Anchor::Center, "\u00bb", deckwork::prop_font(14),
         shown_cut   ? t.accent
         : r.hovered ? t.text
                     : t.text_dim);
  if (r.hovered) {
    deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
    deckwork::tooltip("The tabs that do not fit here");
  }
  // The popup's name is resolved in the current ID scope. The caller pushes the side's number
  // around this function, which keeps the lists of the two strips apart.
  if (r.clicked) ImGui::OpenPopup("more_tabs_list");
  // The list hangs from the button, or stands on it where the window has more room above; with
  // room for neither it scrolls.
  const float pad = deckwork::scaled(10), row_h = deckwork::scaled(24);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float need = float(cut.size()) * (row_h + style.ItemSpacing.y) + 2 * style.WindowPadding.y;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float below = vp->WorkPos.y + vp->WorkSize.y - box.Max.y, above = box.Min.y - vp->WorkPos.y;
  // Downwards is preferred when the list fits there or there is at least as much room as above.
  // Needing 120 with 80 below and 300 above, it goes up.
  const bool down = below >= need || below >= above;
  // The pivot's x of 1 puts the list's right edge on the button's right edge, so it grows to the
  // left; its y of 0 or 1 hangs or stands it.
  ImGui::SetNextWindowPos(ImVec2(box.Max.x, down ? box.Max.y : box.Min.y), ImGuiCond_Always,
                          ImVec2(1, down ? 0.0f : 1.0f));
  // At least one row stays visible even where there is hardly any room.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, std::max(down ? below : above, row_h)));
  // ImGui wants EndPopup only after a BeginPopup that returned true, so a closed list has to leave
  // here.
  if (!ImGui::BeginPopup("more_tabs_list")) return false;
  float w = 0;
  for (size_t i : cut) w = std::max(w, deckwork::measure_text(labels[i], font).x);
  bool changed = false;
  for (size_t i : cut) {
    const bool on = sel && *sel == i;
    // The ## hides the label from ImGui, leaving only an ID made from the tab's number; the text
    // is painted over the item below with the strip's own font and colours.
    if (ImGui::Selectable(("##more_tab_" + std::to_string(i)).c_str(), on, 0, ImVec2(w + 2 * pad, row_h))) {
      // Picking the tab that is already on show clears the selection, which closes the tab on that
      // side.
      sel = on ? std::nullopt : std::optional<size_t>(i);
      changed = true;
    }
    const ImRect item(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    Painter::window(item.Min, item.Max)
        .text(ImVec2(item.Min.x + pad, item.GetCenter().y), Anchor::LeftCenter, labels[i], font,
              on || ImGui::IsItemHovered() ? t.text : t.text_dim);
  }
  ImGui::EndPopup();
  return changed;
}

// Where the help lens sends a click on each tab: the tab's own page or section, as the Overview
// lists them.
constexpr std::array<const char*, kTabCount> kTabHelp{
    "clips.md",    "instrument.md", "follow.md#the-views", "daw.md#the-clip-list",
    "settings.md", "caps.md",       "export.md",           "import.md"};

}  // namespace

// Draws the close cross in a page's header and returns true only when the click took `tab` off a
// side. The page is left with no tab in its place; nothing else is chosen for it.
bool panel_header(App& a, const ImRect& header, uint8_t tab, const std::string& close_tip) {
  const float s = deckwork::scaled(20);
  const ImVec2 at(header.Max.x - deckwork::scaled(32), header.GetCenter().y - deckwork::scaled(10));
  const ImRect box(at, ImVec2(at.x + s, at.y + s));
  const deckwork::Response r = deckwork::interact(ImGui::GetID("panel_close"), box, deckwork::Sense::Click);
  // The colour follows the bare pointer position, while the tooltip and the click depend on the
  // interaction's result.
  const bool over = box.Contains(ImGui::GetIO().MousePos);
  Painter::window(header.Min, header.Max)
      .text(box.GetCenter(), Anchor::Center, "X", deckwork::prop_font(14),
            over ? deckwork::Color32::hex(0xFF5F5F) : deckwork::Color32::hex(0xCC4646));
  if (r.hovered && !close_tip.empty()) deckwork::tooltip(close_tip);
  if (!r.clicked) return false;
  // The left side is checked first. The right one counts only while side by side is on, since
  // right_tab has no place on the screen otherwise. A tab on neither side gives false even after a
  // click.
  if (a.tabs.left_tab == tab) a.tabs.left_tab = kNoTab;
  else if (a.tabs.side_by_side && a.tabs.right_tab == tab) a.tabs.right_tab = kNoTab;
  else return false;
  return true;
}

std::string tab_label(const App& a, uint8_t tab) {
  if (tab == kTabClip && a.selection.clip) {
    const uint64_t ref = *a.selection.clip;
    // A clip reference packs the voice into the upper 32 bits and the index within that voice into
    // the lower 32: 0x0000000100000002 is voice 1, index 2.
    const uint32_t voice = uint32_t(ref >> 32), index = uint32_t(ref);
    std::optional<std::string> name = lib::with_song([&](const Song* s) -> std::optional<std::string> {
      // The selection can outlast its clip, so the song, the voice (0 to 2) and the index are
      // checked before the lookup. A failed check, like an empty name, falls back to the general
      // label. The name is returned as a copy, usable after the callback ends.
      if (!s || voice > 2 || index >= s->arrangement[voice].size()) return std::nullopt;
      return s->arrangement[voice][index].name;
    });
    if (name && !name->empty()) return "Clip: " + *name;
  }
  // Indexed by the tab's number, as is kTabHelp above: a new or moved tab has to change both in
  // step. A number past the end gives an empty label.
  static constexpr std::array<const char*, 8> kLabels{"Clip editor", "Instrument", "Live clips", "Clip list",
                                                      "Song settings", "Capacity", "Export", "Import"};
  return tab < kLabels.size() ? kLabels[tab] : "";
}

void tabs_frame(App& a, const ImRect& area, WindowHost& host, const deckwork::Theme& t) {
  draw_middle_panel(a, area, host, t);
}

// Runs in order: the strips, the side-by-side button, then the bodies. The first two may change
// the tabs, and the bodies are drawn from the result in the same frame.
void draw_middle_panel(App& a, const ImRect& area, WindowHost& host, const deckwork::Theme& t, bool hold_clip_page) {
  const float h = deckwork::scaled(26);
  const float W = area.GetWidth();
  const float s = std::max(h - 2, 1.0f);
  // Keeps the room at the right end for the side-by-side button, so that neither strip runs under
  // it.
  const float strips_end = area.Max.x - (s + 4);
  std::vector<std::string> labels;
  for (uint8_t i = 0; i < kTabCount; ++i) labels.push_back(tab_label(a, i));
  const float R = std::max(W - 6, 0.0f);
  // The least width of a side: 560 scaled units, or half the room where both cannot have that.
  const float m = std::min(R / 2, deckwork::scaled(560));
  float left_w = a.tabs.divide * R;
  // Only the drawn width is clamped, not the stored fraction, so a wider panel gets the chosen
  // division back. With R 1200, m 560 and divide 0.2 the left side gets 560 instead of 240; with R
  // 1000, m is 500 and both sides are halves.
  left_w = std::max(m, std::min(R - m, left_w));

  // Draws one side's strip and applies what was picked. `sel` is a working copy that both the
  // strip and the list of cut tabs may change; the tab fields are written once, at the end.
  auto strip = [&](int side, float x0, float x1) {
    std::optional<size_t> sel;
    uint8_t& tab = side == 0 ? a.tabs.left_tab : a.tabs.right_tab;
    if (tab != kNoTab) sel = tab;
    // A row of tabs wider than the strip ends in a button that lists the tabs cut at its end.
    float row_w = 0;
    for (const float w : deckwork::tab_strip::tab_widths(labels)) row_w += w;
    // The half unit of slack keeps a rounding difference from bringing up the button.
    const bool overflow = row_w > x1 - x0 + 0.5f;
    const float tabs_end = overflow ? std::max(x0, x1 - h) : x1;
    ImGui::SetCursorScreenPos(ImVec2(x0, area.Min.y));
    ImGui::PushClipRect(ImVec2(x0, area.Min.y), ImVec2(tabs_end, area.Min.y + h), true);
    ImGui::BeginGroup();
    ImGui::PushItemWidth(x1 - x0);
    deckwork::TabStrip ts{sel, labels};
    // Both strips show the same name and labels, so the side's number is what keeps their IDs
    // apart.
    ImGui::PushID(side);
    ImGui::SetNextItemWidth(x1 - x0);
    auto [rects, resp] = ts.show("tabs", t);
    ImGui::PopID();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::PopClipRect();
    if (overflow) {
      ImGui::PushID(side);
      more_tabs(ImRect(ImVec2(tabs_end, area.Min.y), ImVec2(x1, area.Min.y + h)), labels, rects, sel, t);
      ImGui::PopID();
    }
    if (a.windows.lens_on)
      for (size_t i = 0; i < rects.size() && i < labels.size() && rects[i].Min.x < tabs_end; ++i) {
        LensLabel l;
        l.text = labels[i];
        l.rect = rects[i];
        l.target = std::string(side == 0 ? "A tab of the middle panel: a click shows it here."
                                         : "A tab of the right side: a click shows it there.");
        l.help = kTabHelp[i];
        a.add_lens_label(std::move(l));
      }
    const uint8_t now = sel ? uint8_t(*sel) : kNoTab;
    if (now == tab) return;
    if (!a.tabs.side_by_side) {
      tab = now;
      return;
    }
    uint8_t& other = side == 0 ? a.tabs.right_tab : a.tabs.left_tab;
    // A page is never shown on both sides: choosing the other side's tab swaps the two. With Clip
    // left and Export right, picking Export on the left puts Clip on the right. This must come
    // before `tab` is overwritten, because it hands over the old value.
    if (now != kNoTab && other == now) other = tab;
    tab = now;
    // The side last changed is the one whose tab stays when side by side is turned off.
    a.tabs.working_side = uint8_t(side);
  };
  if (!a.tabs.side_by_side) {
    strip(0, area.Min.x, strips_end);
  } else {
    strip(0, area.Min.x, area.Min.x + left_w);
    strip(1, area.Min.x + left_w + 6, strips_end);
  }
  // The side-by-side button.
  ImGui::SetCursorScreenPos(ImVec2(area.Max.x - 2 - s, area.Min.y + (h - s) / 2));
  deckwork::IconButton sb;
  // The icon may not be there yet, so the index is checked and the button gets a null pointer
  // instead.
  sb.icon = kIconSideBySide < a.icons.size() ? &a.icons[kIconSideBySide] : nullptr;
  sb.size = s;
  sb.on = a.tabs.side_by_side;
  const deckwork::Response sr = sb.show("side_by_side", t);
  if (sr.hovered) deckwork::tooltip("Side by side: two tabs at once. Double-click the divider for halves.");
  if (sr.clicked || sr.secondary_clicked) {
    if (a.tabs.side_by_side) {
      // Keeps the working side's tab, or the other one when that side is empty. It moves to
      // left_tab, since the single view reads no other field.
      uint8_t keep = a.tabs.working_side == 0 ? a.tabs.left_tab : a.tabs.right_tab;
      if (keep == kNoTab) keep = a.tabs.working_side == 0 ? a.tabs.right_tab : a.tabs.left_tab;
      a.tabs.left_tab = keep;
      a.tabs.right_tab = kNoTab;
      a.tabs.side_by_side = false;
      a.tabs.working_side = 0;
    } else {
      const uint8_t before = a.tabs.left_tab;
      a.tabs.side_by_side = true;
      a.tabs.left_tab = kTabInstrument;
      // The tab that was open moves to the right, beside the instrument. With none open, or the
      // instrument itself, the clip editor takes the right side, so the two sides differ.
      a.tabs.right_tab = before == kNoTab || before == kTabInstrument ? uint8_t(kTabClip) : before;
      // The working side follows the tab that was open: coming from Export it is the right (1),
      // while from Instrument or no tab it is the left (0).
      a.tabs.working_side = a.tabs.right_tab == before ? 1 : 0;
    }
  }
  const Painter p = Painter::window(area.Min, area.Max);
  p.line(ImVec2(strips_end, area.Min.y + h - 0.5f), ImVec2(area.Max.x, area.Min.y + h - 0.5f), 1, t.border);
  const ImRect body(ImVec2(area.Min.x, area.Min.y + h), area.Max);
  // right_tab counts only while side by side is on; a value left in it must not hold back the
  // splash.
  const bool any_tab = a.tabs.left_tab != kNoTab || (a.tabs.side_by_side && a.tabs.right_tab != kNoTab);
  if (!any_tab) {
    draw_splash(a, body, host, t);
    return;
  }
  // Fills one side with its page or a hint. The check for a missing clip comes before the one for
  // hold_clip_page, so the hint still shows while the page is held back.
  auto side_body = [&](const ImRect& r, uint8_t tab) {
    p.rect_filled(r.Min, r.Max, {}, t.panel);
    if (tab == kNoTab) {
      centred_hint(p, r, "Pick a tab above to show it here", t);
    } else if (tab == kTabClip && !a.selection.clip) {
      p.rect_filled(r.Min, r.Max, {}, t.inset);
      centred_hint(p, r, kClipEditorHint, t);
    } else if (tab == kTabClip && hold_clip_page) {
      // Shown in the next frame, in the room it then has.
    } else {
      draw_tab_page(a, tab, r, t);
    }
  };
  if (!a.tabs.side_by_side) {
    a.tabs.side_rects[0] = body;
    side_body(body, a.tabs.left_tab);
  } else {
    const ImRect l(body.Min, ImVec2(body.Min.x + left_w, body.Max.y));
    // The gap of 6 matches the one between the strips and the 6 taken off in R, so the bodies line
    // up with their tabs.
    const ImRect r(ImVec2(l.Max.x + 6, body.Min.y), body.Max);
    a.tabs.side_rects = {l, r};
    side_body(l, a.tabs.left_tab);
    side_body(r, a.tabs.right_tab);
    const ImRect grip(ImVec2(l.Max.x, body.Min.y), ImVec2(r.Min.x, body.Max.y));
    const deckwork::Response g = deckwork::interact(ImGui::GetID("divider"), grip, deckwork::Sense::ClickAndDrag);
    p.rect_filled(grip.Min, grip.Max, {}, g.hovered || g.dragged ? t.border_hi : t.border);
    // Starts from the clamped width on screen, not from the stored fraction, so the divider moves
    // from where it is seen. With R 1200, left_w 600 and a movement of 60 the result is 0.55. The
    // minimum widths are applied when left_w is next worked out.
    if (g.dragged) a.tabs.divide = std::max(0.0f, std::min(1.0f, (left_w + g.drag_delta.x) / std::max(R, 1.0f)));
    // Comes after the drag, so a double click ends at halves even if the pointer moved a little.
    if (g.double_clicked) a.tabs.divide = 0.5f;
  }
}

}  // namespace app
