// The Markers row: numbered labels with their names and remove marks, the hover texts, the
// presses that move, remove, add and name markers, and the rename field.
#include "views/timeline/timeline.h"

#include "ui/view_helpers.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace timeline {
namespace {

// Whitespace is matched byte by byte, without the locale, so bytes of multi-byte characters are
// never trimmed. Text that is all whitespace comes back empty.
std::string trim(std::string_view t) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && ws(t.front())) t.remove_prefix(1);
  while (!t.empty() && ws(t.back())) t.remove_suffix(1);
  return std::string(t);
}

// The clamp comes before the cast because converting an out-of-range double to uint32_t is
// undefined. So -3.2 gives 0 and 95.5 gives 96.
uint32_t tick_of(double t) { return uint32_t(std::clamp(std::round(t), 0.0, 4294967295.0)); }

// Searches only the hits draw_markers left for the markers in view, so a marker scrolled out of
// sight gives nullopt.
std::optional<MarkerHit> hit_of(const TimelineState& s, uint32_t tick) {
  for (const MarkerHit& h : s.marker_hits)
    if (h.tick == tick) return h;
  return std::nullopt;
}

}  // namespace

// Returns whether the song's marker list differs afterwards, which the caller uses to decide on an
// undo step. A tick without a marker renames nothing.
bool rename_marker(uint32_t tick, std::string_view name) {
  bool changed = false;
  lib::set_song_quietly([&](Song& song) {
    const std::vector<Marker> before = song.markers;
    for (Marker& m : song.markers)
      if (m.tick == tick) {
        m.name = trim(name);
        break;
      }
    // Leaves the list in tick order with one marker per tick. The stable sort keeps the first of
    // equal ticks in front and unique keeps that one, which is also the one the loop renamed.
    std::stable_sort(song.markers.begin(), song.markers.end(), [](const Marker& a, const Marker& b) { return a.tick < b.tick; });
    song.markers.erase(std::unique(song.markers.begin(), song.markers.end(),
                                   [](const Marker& a, const Marker& b) { return a.tick == b.tick; }),
                       song.markers.end());
    changed = song.markers != before;
  });
  return changed;
}

void draw_markers(TimelineState& s, const ImRect& r, const deckwork::LaneView& v, const deckwork::Painter& p,
                  const deckwork::Theme& t) {
  // During a drag view_markers holds the moved positions, which the song doesn't have until
  // release. Reading the song then would throw them away.
  if (!s.marker_drag)
    s.view_markers = lib::with_song([](const Song* song) { return song ? song->markers : std::vector<Marker>{}; });
  s.marker_hits.clear();
  // The second value is the part under the pointer: 0 a marker, 1 its remove mark, 2 the empty
  // row, where the tick means nothing.
  s.marker_hover = {0, 2};
  const ImVec2 m = ImGui::GetIO().MousePos;
  // Nothing in front of the row there (a popup over it keeps the row's hover text away).
  const bool on_row = ImGui::IsMousePosValid(&m) && r.Contains(m) && app::pointer_over(r);
  const float y0 = r.Min.y, y1 = r.Max.y, h = y1 - y0 - 2;
  const auto x_of = [&](uint32_t tick) { return std::round(float((double(tick) - v.scroll_tick) * v.px_per_tick) + v.lanes_left); };
  const deckwork::FontId num_font = deckwork::mono_font(10), name_font = deckwork::prop_font(11);
  for (std::size_t i = 0; i < s.view_markers.size(); ++i) {
    const Marker& mk = s.view_markers[i];
    const float x = x_of(mk.tick);
    // A marker may reach to one pixel before the next one, the last one to the row's right edge.
    // This relies on view_markers being in tick order.
    const float limit = i + 1 < s.view_markers.size() ? x_of(s.view_markers[i + 1].tick) - 1 : r.Max.x;
    const std::string num = std::to_string(i + 1);
    const float badge_end = x + 1 + deckwork::measure_text(num, num_font).x + 6;
    const float E = mk.name.empty() ? badge_end : badge_end + deckwork::measure_text(mk.name, name_font).x + 6;
    // With E = 100, h = 16 and limit = 90 the marker ends at 90, not 118, and its name is clipped
    // there. It never gets narrower than one pixel.
    const float R = std::max(std::min(E + 2 + h, limit), x + 1);
    if (x > r.Max.x || R < r.Min.x) continue;
    // The zone starts 3 pixels left of the line, so it can overlap the end of the marker before.
    // There the later marker takes marker_hover.
    s.marker_hits.push_back({mk.tick, ImRect(ImVec2(x - 3, y0), ImVec2(R, y1))});
    const bool hovered = on_row && m.x >= x - 3 && m.x <= R;
    const bool on_x = hovered && m.x >= E + 2 && m.x <= E + 2 + h && m.y >= y0 + 1 && m.y <= y1 - 1;
    if (hovered) s.marker_hover = {mk.tick, uint8_t(on_x ? 1 : 0)};
    const bool dragged = s.marker_drag && s.marker_drag->part == 0 && s.marker_drag->to == mk.tick;
    const deckwork::Color32 c = hovered || dragged ? t.accent_hi : t.accent;
    const deckwork::Painter cp = p.clipped(ImVec2(r.Min.x, y0), ImVec2(R, y1));
    cp.rect_filled(ImVec2(x, y0), ImVec2(x + 1, y1), {}, c);
    cp.rect_filled(ImVec2(x + 1, y0 + 1), ImVec2(badge_end, y1 - 1), deckwork::Rounding::all(2), c);
    cp.text(ImVec2((x + 1 + badge_end) / 2, (y0 + y1) / 2), deckwork::Anchor::Center, num, num_font,
            deckwork::Color32::rgb(234, 242, 255));
    if (!mk.name.empty()) cp.text(ImVec2(badge_end + 3, (y0 + y1) / 2), deckwork::Anchor::LeftCenter, mk.name, name_font, t.text);
    if (hovered)
      cp.text(ImVec2(E + 2 + h / 2, (y0 + y1) / 2), deckwork::Anchor::Center, "x", deckwork::prop_font(12),
              on_x ? t.warn : t.text_dim);
  }
  if (on_row && !s.marker_edit && !ImGui::IsAnyMouseDown()) {
    static constexpr const char* kTips[3] = {"Click: the playhead here. Drag it to move it, right-click to name it.",
                                             "Takes the marker off.", "Double-click: a marker here."};
    deckwork::tooltip(kTips[std::min<uint8_t>(s.marker_hover.second, 2)]);
  }
}

// Acts on the marker_hover that draw_markers worked out, so the row must be drawn before its
// events are handled.
void markers_pointer(TimelineState& s, const deckwork::ClipLaneEvent& e) {
  const auto [tick, part] = s.marker_hover;
  switch (e.phase) {
    case 0:  // press
      // The last value is how far from the marker's tick it was grabbed, so it doesn't jump to the
      // pointer. Pressed at 100.5, a marker on 96 keeps 4.5, and a pointer at 148.5 then asks for
      // 144 before snapping.
      s.marker_drag = MarkerDrag{part, tick, tick, false, part == 2 ? 0.0 : e.tick2 - double(tick)};
      return;
    case 1: {  // drag: a marker itself, never onto another
      if (!s.marker_drag || s.marker_drag->part != 0) return;
      MarkerDrag& d = *s.marker_drag;
      const uint32_t wanted = tick_of(s.lane.snap_tick(e.tick2 - d.grab));
      // Set even when snapping leaves the marker in place, so the release doesn't count as a click
      // and move the playhead.
      d.moved = true;
      if (wanted == d.to) return;
      // On an occupied tick the marker stays at the last free one it had.
      if (std::any_of(s.view_markers.begin(), s.view_markers.end(), [&](const Marker& m) { return m.tick == wanted; })) return;
      for (Marker& m : s.view_markers)
        if (m.tick == d.to) m.tick = wanted;
      std::stable_sort(s.view_markers.begin(), s.view_markers.end(), [](const Marker& a, const Marker& b) { return a.tick < b.tick; });
      d.to = wanted;
      return;
    }
    case 2: {  // release
      if (!s.marker_drag) return;
      // Copied first, since the reset destroys the drag. After it draw_markers reads the song
      // again.
      const MarkerDrag d = *s.marker_drag;
      s.marker_drag.reset();
      if (d.part == 1) {
        // Removal needs the release on the same remove mark as the press, so sliding off it
        // cancels.
        if (part == 1 && tick == d.from) {
          // With the marker gone, a quick second click lands on the empty row. The double-click
          // case checks this time and adds no marker within a second.
          s.last_remove_click = ImGui::GetTime();
          if (remove_marker_at(d.from)) lib::record_undo_step("Remove marker");
        }
      } else if (d.part == 0 && d.moved) {
        if (d.to != d.from && move_marker(d.from, d.to)) lib::record_undo_step("Move marker");
      } else if (d.part == 0) {
        // A click: the playhead on the marker, the view scrolled to it when it is out of sight.
        s.playhead_request = d.from;
        lib::seek(d.from);
        const float w = std::max(1.0f, s.timeline_rect.GetWidth() - s.lane.header_width - s.lane.side_width);
        const double shown = double(w) / double(std::max(s.lane.px_per_tick, 1e-6f));
        // At 1000 pixels and 0.5 pixels per tick, 2000 ticks show. From scroll 0 a marker at 5000
        // is past 1800, so the view scrolls to 4500, leaving the marker a quarter in.
        if (d.from < s.lane.scroll_tick || d.from > s.lane.scroll_tick + 0.9 * shown)
          s.lane.scroll_tick = std::max(0.0, double(d.from) - 0.25 * shown);
      }
      return;
    }
    case 3:  // double-click
      if (part != 2) {
        if (remove_marker_at(tick)) lib::record_undo_step("Remove marker");
      } else if (ImGui::GetTime() - s.last_remove_click >= 1.0) {
        if (add_marker_at(tick_of(s.lane.snap_tick(e.tick2)))) lib::record_undo_step("Add marker");
      }
      return;
    case 4:  // right-click: the name editor
      if (part != 2) {
        for (const Marker& m : s.view_markers)
          if (m.tick == tick) s.marker_edit = m.name;
        s.marker_edit_tick = tick;
        s.marker_edit_focus = true;
      }
      return;
    default:
      return;
  }
}

void draw_marker_editor(TimelineState& s) {
  if (!s.marker_edit) return;
  const auto hit = hit_of(s, s.marker_edit_tick);
  // Closing before the field is submitted drops the typed text, so Escape renames nothing.
  if (!hit || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    s.marker_edit.reset();
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(hit->rect.Min.x + 3, hit->rect.Min.y));
  ImGui::SetNextItemWidth(std::max(hit->rect.GetWidth(), deckwork::scaled(140)));
  if (s.marker_edit_focus) ImGui::SetKeyboardFocusHere();
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s", s.marker_edit->c_str());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, std::max(0.0f, (hit->rect.GetHeight() - ImGui::GetFontSize()) / 2)));
  ImGui::InputTextWithHint("##marker_name", "no name", buf, sizeof buf,
                           s.marker_edit_focus ? ImGuiInputTextFlags_AutoSelectAll : ImGuiInputTextFlags_None);
  ImGui::PopStyleVar();
  *s.marker_edit = buf;
  // Leaving the field, by Enter or a click elsewhere, commits the name. The frame that asks for
  // focus is left out.
  const bool done = ImGui::IsItemDeactivated() && !s.marker_edit_focus;
  s.marker_edit_focus = false;
  if (!done) return;
  // Copied before the reset, which destroys the string.
  const std::string name = *s.marker_edit;
  s.marker_edit.reset();
  if (rename_marker(s.marker_edit_tick, name)) lib::record_undo_step("Rename marker");
}

}  // namespace timeline
