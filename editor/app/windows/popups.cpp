// The bend-room warning, the popups' menu rows and bodies, and the placing of a popup area.
#include "app/windows/popups.h"

#include "app/windows/dialog_kit.h"
#include "app/hosts/keys_bridge.h"

#include "ui/actions.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>

namespace app {

using deckwork::Anchor;
using deckwork::Painter;
using deckwork::Rounding;

// ---- The bend-room warning

std::string bend_room_sentence(uint32_t room) {
  if (room == 0) return "It has no room left for bend lines.";
  if (room == 1) return "It has room for about one more bend line.";
  return "It has room for about " + std::to_string(room) + " more bend lines.";
}

namespace {

// The App's flag and the engine's change together here; the other functions of this file go
// through it so that the two can't disagree.
void arm(App& a, bool on) {
  a.transport.record = on;
  lib::set_record(on);
}

}  // namespace

// An unknown room figure never asks. 31 asks, 32 does not.
bool record_asks_first(std::optional<uint32_t> room, bool never_ask) { return room && *room < 32 && !never_ask; }

// When the warning is needed, only `bend_room` is set and recording stays off; draw_bend_room then
// shows it and answer_bend_room arms or not.
void record_pressed(App& a) {
  if (a.transport.record) {
    arm(a, false);
    return;
  }
  const std::optional<uint32_t> room = lib::bend_room();
  // The figure can be read without a further check, since record_asks_first is true only when
  // there is one.
  if (record_asks_first(room, a.windows.bend_room_never_ask)) a.windows.bend_room = *room;
  else arm(a, true);
}

void record_off(App& a) { arm(a, false); }

// A call with no warning pending changes nothing, so a stray answer can't arm recording.
void answer_bend_room(App& a, bool record) {
  if (!a.windows.bend_room) return;
  a.windows.bend_room.reset();
  // Once set, the flag stays until forget_song_popups clears it. A ticked box counts with Cancel
  // too: the next Record press then arms without asking.
  a.windows.bend_room_never_ask = a.windows.bend_room_never_ask || a.windows.bend_room_check;
  a.windows.bend_room_check = false;
  if (record) arm(a, true);
}

// Only the warning's state goes; whether recording is armed is left alone.
void forget_song_popups(App& a) {
  a.windows.bend_room.reset();
  a.windows.bend_room_never_ask = false;
  a.windows.bend_room_check = false;
}

ImVec2 bend_room_warning(const std::string& first, bool& checkbox, const deckwork::Theme& t,
                         std::optional<bool>& answer) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = deckwork::scaled(340);
  const Painter p = Painter::window(ImVec2(at.x - 100, at.y - 100), ImVec2(at.x + 4000, at.y + 4000));
  float y = p.text(at, Anchor::LeftTop, "The song is nearly out of room for bends", deckwork::prop_font(14),
                   t.text_strong).Max.y + 4;
  const std::string body = first +
                           " A take whose pitch-wheel bends need more gets fewer dots, or goes in without its bends "
                           "(B05). Its notes are recorded either way.";
  // The text wraps at the body's width.
  const float text_w = std::max(w, deckwork::scaled(420));
  y = wrapped_text(p, ImVec2(at.x, y), text_w, body, deckwork::prop_font(13), t.text);
  float right = at.x + text_w;
  y += 6;
  // The checkbox: a box and its label, one click target.
  const deckwork::FontId font = deckwork::prop_font(13);
  const char* label = "Don't show this again while the song is open";
  const ImVec2 ls = deckwork::measure_text(label, font);
  const float bs = deckwork::scaled(16);
  // The clickable area spans the box, the 6 pixel gap and the label, and is as tall as the larger
  // of the two.
  const ImRect hit(ImVec2(at.x, y), ImVec2(at.x + bs + 6 + ls.x, y + std::max(bs, ls.y)));
  const deckwork::Response r = deckwork::interact(ImGui::GetID("rec_room_check"), hit, deckwork::Sense::Click);
  // Toggled before the box is painted, so the tick shows in the frame of the click.
  if (r.clicked) checkbox = !checkbox;
  const ImVec2 b0(at.x, y + (hit.GetHeight() - bs) / 2), b1(b0.x + bs, b0.y + bs);
  p.rect_filled(b0, b1, Rounding::all(3), checkbox ? t.accent : r.hovered ? t.widget_hover : t.widget);
  p.rect_stroke(b0, b1, Rounding::all(3), 1, t.border_hi);
  if (checkbox) {
    // The tick's corners are fractions of the box, so it scales with it: in a 16 pixel box they
    // lie at about (3.5, 8.3), (6.7, 11.5) and (12.5, 4.5).
    const ImVec2 pts[3] = {ImVec2(b0.x + bs * 0.22f, b0.y + bs * 0.52f), ImVec2(b0.x + bs * 0.42f, b0.y + bs * 0.72f),
                           ImVec2(b0.x + bs * 0.78f, b0.y + bs * 0.28f)};
    p.polyline(pts, 2, t.text_strong, false);
  }
  p.text(ImVec2(b1.x + 6, hit.GetCenter().y), Anchor::LeftCenter, label, font, t.text);
  right = std::max(right, hit.Max.x);
  y = hit.Max.y + 8;
  float x = at.x;
  if (dialog_button("rec_room_record", "Record", ImVec2(x, y), t, x)) answer = true;
  if (dialog_button("rec_room_cancel", "Cancel", ImVec2(x + 6, y), t, x)) answer = false;
  y += deckwork::scaled(26);
  return ImVec2(right - at.x, y - at.y);
}

// The box has to be sized before its body is drawn, so it uses the size the body took last time,
// and a guess of 420 by 150 the first time. `bend_room` must be set: it is dereferenced for the
// sentence.
void draw_bend_room(App& a, const deckwork::Theme& t) {
  const ImGuiID size_key = ImHashStr("rec_room_size");
  const float m = std::round(deckwork::scaled(16));
  const ImVec2* last = deckwork::kit().temp.get<ImVec2>(size_key);
  const ImVec2 body = last ? *last : ImVec2(deckwork::scaled(420), deckwork::scaled(150));
  bool backdrop = false;
  const ImRect box = question_box("rec_room", ImVec2(body.x + 2 * m, body.y + 2 * m), t, backdrop);
  std::optional<bool> answer;
  ImGui::SetCursorScreenPos(ImVec2(box.Min.x + m, box.Min.y + m));
  const ImVec2 drawn = bend_room_warning(bend_room_sentence(*a.windows.bend_room), a.windows.bend_room_check, t, answer);
  // Closes the window question_box began; the body above has to be drawn before this.
  ImGui::End();
  // The half-pixel tolerance keeps tiny differences from asking for a repaint every frame. `last`
  // points into the store, so it is compared before the insert, which may replace what it points
  // at.
  if (!last || std::abs(last->x - drawn.x) > 0.5f || std::abs(last->y - drawn.y) > 0.5f) {
    deckwork::kit().temp.insert(size_key, drawn);
    deckwork::kit().repaint = true;
  }
  // Answered last, because answering empties `bend_room`, which the body reads.
  if (answer) answer_bend_room(a, *answer);
}

// ---- Menu rows

std::optional<size_t> menu_rows(const char* id, const std::vector<MenuRow>& rows, const deckwork::Theme& t,
                                ImVec2& size) {
  // Two passes: the first measures all rows, the second draws them. The hover fill and the
  // right-aligned shortcuts need the full width before the first row is drawn.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const deckwork::FontId font = deckwork::prop_font(13);
  const float row = deckwork::scaled(22), pad = deckwork::scaled(10), sep_h = deckwork::scaled(7);
  float label_w = 0, key_w = 0, height = 0;
  for (const MenuRow& e : rows) {
    if (e.separator) {
      height += sep_h;
      continue;
    }
    label_w = std::max(label_w, deckwork::measure_text(e.label, font).x);
    if (!e.shortcut.empty()) key_w = std::max(key_w, deckwork::measure_text(e.shortcut, font).x);
    height += row;
  }
  // The shortcut column and its gap are added only if some row has a shortcut. At scale 1, labels
  // 80 wide and shortcuts 40 wide give 10 + 80 + 28 + 40 + 10 = 168.
  const float width = rows.empty() ? 0 : pad + label_w + (key_w > 0 ? deckwork::scaled(28) + key_w : 0) + pad;
  size = ImVec2(width, height);
  const Painter p = Painter::window(at, ImVec2(at.x + width, at.y + height));
  // Rows are identified by index alone, so the menu's own id keeps equal indexes of two menus in
  // one window apart.
  ImGui::PushID(id);
  std::optional<size_t> clicked;
  float y = at.y;
  for (size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& e = rows[i];
    if (e.separator) {
      p.line(ImVec2(at.x + 4, y + sep_h / 2), ImVec2(at.x + width - 4, y + sep_h / 2), 1, t.border);
      y += sep_h;
      continue;
    }
    const ImRect r(ImVec2(at.x, y), ImVec2(at.x + width, y + row));
    // The index is cast to a pointer only to be hashed into an id and is never dereferenced;
    // adding 1 keeps the first row's from being null.
    const deckwork::Response resp = deckwork::interact(ImGui::GetID(reinterpret_cast<const void*>(i + 1)), r, deckwork::Sense::Click);
    if (resp.hovered && e.enabled) p.rect_filled(r.Min, r.Max, Rounding::all(3), t.widget_hover);
    p.text(ImVec2(r.Min.x + pad, r.GetCenter().y), Anchor::LeftCenter, e.label, font, e.enabled ? t.text : t.text_dim);
    if (!e.shortcut.empty())
      p.text(ImVec2(r.Max.x - pad, r.GetCenter().y), Anchor::RightCenter, e.shortcut, font, t.text_dim);
    // A disabled row still shows its hover text, though it gets no highlight and can't be clicked.
    if (resp.hovered && !e.hover.empty()) deckwork::tooltip(e.hover);
    if ((resp.clicked || resp.secondary_clicked) && e.enabled) clicked = i;
    y += row;
  }
  ImGui::PopID();
  // The rows are placed by hand, so the layout cursor is moved below them for whatever the caller
  // draws next.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + height));
  return clicked;
}

std::vector<MenuRow> action_menu_rows(const ActionMenu& menu) {
  std::vector<MenuRow> rows;
  for (size_t i = 0; i < menu.size() && menu[i].code != -1; ++i) {
    // A separator is added only together with the entry it precedes, so a list of three entries
    // doesn't end in a line. A full menu of 11 entries gives 14 rows. Moving entries in an
    // ActionMenu shifts them between these groups.
    if (i == 3 || i == 8 || i == 10) rows.push_back(MenuRow{.label = {}, .shortcut = {}, .hover = {},
                                                            .enabled = false, .separator = true});
    const ActionMenuEntry& e = menu[i];
    rows.push_back(MenuRow{.label = e.label, .shortcut = e.shortcut, .hover = e.hover, .enabled = e.enabled,
                           .separator = false});
  }
  return rows;
}

int64_t action_menu_body(const ActionMenu& menu, const deckwork::Theme& t, ImVec2& size) {
  const std::vector<MenuRow> rows = action_menu_rows(menu);
  const std::optional<size_t> clicked = menu_rows("action_menu", rows, t, size);
  // -1 can't be mistaken for an entry, since that code ends the list and never becomes a row.
  if (!clicked) return -1;
  // The row's entry: rows before it, less the separators.
  size_t entry = 0;
  // A click on row 5 has rows 0 to 4 before it, of which row 3 is a separator, so it means entry
  // 4. The clicked row is never a separator itself, as menu_rows skips those.
  for (size_t i = 0; i < *clicked; ++i)
    if (!rows[i].separator) ++entry;
  return menu[entry].code;
}

bool paste_here_popup(bool something_copied, const deckwork::Theme& t, ImVec2& size) {
  // With no shortcut for Paste the text is empty and the row has no shortcut column. With nothing
  // copied the row is disabled, so the result stays false.
  const std::vector<MenuRow> rows{MenuRow{.label = "Paste here", .shortcut = shortcut_text(keys::kind::Paste).value_or(""),
                                          .hover = {}, .enabled = something_copied, .separator = false}};
  return menu_rows("paste_here", rows, t, size).has_value();
}

bool copy_to_vib_popup(const deckwork::Theme& t, ImVec2& size) {
  const std::vector<MenuRow> rows{MenuRow{.label = "Copy to Vib", .shortcut = {},
                                          .hover = "The toolbar's Vib, which the mod wheel plays and records.",
                                          .enabled = true, .separator = false}};
  return menu_rows("copy_to_vib", rows, t, size).has_value();
}

bool copy_link_menu(const std::string& address, const deckwork::Theme& t, ImVec2& size) {
  const std::vector<MenuRow> rows{
      MenuRow{.label = "Copy link", .shortcut = {}, .hover = {}, .enabled = true, .separator = false}};
  if (!menu_rows("copy_link", rows, t, size)) return false;
  // The kit's clipboard hook is preferred when one is set; ImGui's clipboard is the fallback.
  if (deckwork::kit().set_clipboard) deckwork::kit().set_clipboard(address);
  else ImGui::SetClipboardText(address.c_str());
  return true;
}

bool control_menu_settings(const std::vector<MenuRow>& learn_rows, const deckwork::Theme& t, ImVec2& size) {
  std::vector<MenuRow> rows{MenuRow{.label = "Settings", .shortcut = {}, .hover = {}, .enabled = true,
                                    .separator = false}};
  if (!learn_rows.empty()) {
    rows.push_back(MenuRow{.label = {}, .shortcut = {}, .hover = {}, .enabled = false, .separator = true});
    rows.insert(rows.end(), learn_rows.begin(), learn_rows.end());
  }
  const std::optional<size_t> clicked = menu_rows("control_menu", rows, t, size);
  // "Settings" is row 0 with or without learning rows. Those begin at index 2, after the
  // separator, and a click on one gives false.
  return clicked && *clicked == 0;
}

// ---- Placing a popup area

ImVec2 place_popup(ImVec2 at, const ImRect& r) {
  // 320 by 220 is a fixed allowance, as the popup's real size isn't known yet. On a 1280 by 800
  // screen starting at 0, (1200, 700) moves to (960, 580). On one only 300 wide, x drops to -20
  // and the later lower bound brings it back to 4, so the order of the two steps matters.
  at.x = std::min(at.x, r.Max.x - 320);
  at.y = std::min(at.y, r.Max.y - 220);
  at.x = std::max(at.x, r.Min.x + 4);
  at.y = std::max(at.y, r.Min.y + 4);
  return at;
}

void begin_popup_area(const char* id, ImVec2 at, const deckwork::Theme& t) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The work area leaves out main menu and status bars, so a popup isn't placed over them.
  const ImRect screen(vp->WorkPos, ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y));
  ImGui::SetNextWindowPos(place_popup(at, screen));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(t.inset.to_imgui()));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(t.border.to_imgui()));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
  // Begin has already taken the colours and the padding, so they are popped here and don't reach
  // windows opened from the body, such as tooltips.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();
  // The window doesn't take focus when it appears, so it is raised explicitly, and on every frame;
  // this changes the drawing order, not the focus.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

// Must follow begin_popup_area and the body in the same frame, since it ends the window begun
// there.
bool end_popup_area(ImVec2 size, bool body_closes, bool opened_this_frame) {
  // An item of no height at the cursor the body left: it tells the auto-resizing window the body's
  // width and how far down it reaches.
  ImGui::Dummy(ImVec2(size.x, 0));
  // Read before End, after which the current window is no longer the popup.
  const ImRect area(ImGui::GetWindowPos(),
                    ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                           ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
  ImGui::End();
  const ImGuiIO& io = ImGui::GetIO();
  // The click that opened the popup usually lies outside it and would close it at once, hence the
  // exception for the opening frame. Left and right clicks count, other buttons don't.
  const bool outside = !opened_this_frame && (io.MouseClicked[0] || io.MouseClicked[1]) && !area.Contains(io.MousePos);
  return body_closes || key_pressed(SDLK_ESCAPE) || outside;
}

}  // namespace app
