/*
 * Turns the toolkit's mouse state into a Response for one widget id per call. A press over a
 * hovered widget claims the context's single Gesture and the toolkit's active id; later calls with
 * the same id follow it until the button goes up, when on_release settles it as a click or the end
 * of a drag. A widget must therefore be called each frame with a stable id. The hover texts at the
 * end are separate from this and end in one wrapped tooltip.
 */
#include "deckwork/interact.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace deckwork {

namespace {

float dist_sq(ImVec2 a, ImVec2 b) {
  const float x = a.x - b.x, y = a.y - b.y;
  return x * x + y * y;
}

bool wants_click(Sense s) { return (uint8_t(s) & 1) != 0; }
bool wants_drag(Sense s) { return (uint8_t(s) & 2) != 0; }

void on_release(Gesture& g, Response& r, const ImGuiIO& io, Sense sense) {
  // The farthest excursion counts, not just the release point: a pointer that went 20 points away
  // and came back has 400 > 36 and does not click.
  const float moved = std::max(io.MouseDragMaxDistanceSqr[g.button], dist_sq(io.MousePos, g.origin));
  const bool within = moved <= kClickDistance * kClickDistance;
  if (g.dragging) {
    r.drag_stopped = true;
    r.drag_button = g.button;
  } else if (within && wants_click(sense) && r.hovered) {
    if (g.button == 0) {
      r.clicked = true;
      r.double_clicked = g.double_press;
    } else if (g.button == 1) {
      r.secondary_clicked = true;
    } else if (g.button == 2) {
      r.middle_clicked = true;
    }
  }
  // Cleared last, because the branches above still read the button and the double press from it.
  g = Gesture{};
  ImGui::ClearActiveID();
}

}  // namespace

Response interact(ImGuiID id, const ImRect& rect, Sense sense) {
  Response r;
  r.id = id;
  r.rect = rect;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = g.IO;
  r.pointer = io.MousePos;
  // A widget scrolled out of view still ends its own gesture.
  const bool visible = ImGui::ItemAdd(rect, id);
  Kit& k = kit();
  Gesture& ge = k.gesture;
  // Both must agree: the toolkit may have given the active id to something else while the gesture
  // still names this widget.
  const bool mine = ge.id == id && g.ActiveId == id;
  if ((g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0) {
    // A press held when the widget turned disabled ends without a click or a drag.
    r.disabled = true;
    if (mine || ge.id == id) {
      ge = Gesture{};
      if (g.ActiveId == id) ImGui::ClearActiveID();
    }
    return r;
  }
  if (mine) ImGui::KeepAliveID(id);
  r.hovered = visible && (ImGui::ItemHoverable(rect, id) || (mine && rect.Contains(io.MousePos)));
  if (sense == Sense::Hover) return r;
  if (!mine && r.hovered) {
    for (int b = 0; b < 3; ++b)
      if (io.MouseClicked[b]) {
        // The double click is noted at the press, since the toolkit flags it only in that frame
        // and the click is reported at the release.
        ge = Gesture{id, b, io.MouseClickedPos[b], false, io.MouseDoubleClicked[b]};
        ImGui::SetActiveID(id, g.CurrentWindow);
        ImGui::FocusWindow(g.CurrentWindow);
        break;
      }
  }
  // Tested afresh instead of through `mine`, which was taken before a press could be claimed just
  // above.
  if (ge.id != id || g.ActiveId != id) return r;
  r.press_origin = ge.origin;
  if (!ge.dragging && wants_drag(sense) &&
      dist_sq(io.MousePos, ge.origin) > kDragThreshold * kDragThreshold) {
    ge.dragging = true;
    r.drag_started = true;
  }
  if (ge.dragging) {
    r.dragged = true;
    r.drag_button = ge.button;
    r.drag_delta = io.MouseDelta;
  }
  // Comes after the drag test, so a pointer that passes the threshold in the release frame itself
  // reports a drag started and stopped together, not a click.
  if (!io.MouseDown[ge.button]) on_release(ge, r, io, sense);
  return r;
}

Response area(std::string_view id, ImVec2 size, Sense sense) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 sz(size.x > 0 ? size.x : avail.x, size.y > 0 ? size.y : avail.y);
  const ImRect rect(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + sz.x, w->DC.CursorPos.y + sz.y));
  ImGui::ItemSize(sz);
  return interact(w->GetID(id.data(), id.data() + id.size()), rect, sense);
}

void tooltip(std::string_view text) {
  const ImGuiStyle& st = ImGui::GetStyle();
  const float room =
      ImGui::GetMainViewport()->Size.x - 2 * (st.DisplaySafeAreaPadding.x + st.WindowPadding.x);
  ImGui::BeginTooltipEx(ImGuiTooltipFlags_OverridePreviousTooltip, ImGuiWindowFlags_None);
  // At least 1, because the toolkit reads a wrap position of 0 as the window's edge and a negative
  // one as no wrapping.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(room, 1.0f));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

void tooltipf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The first vsnprintf uses up `args`, so a second pass needs its own copy.
  va_list again;
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) {
    // A format the C library cannot write shows an empty hover text, as the toolkit's own does.
    va_end(again);
    tooltip({});
    return;
  }
  // The count leaves out the terminator: 511 characters fit in the buffer, 512 take the second
  // pass.
  if (size_t(n) < sizeof small) {
    va_end(again);
    tooltip(std::string_view(small, size_t(n)));
    return;
  }
  std::string text(size_t(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  tooltip(text);
}

}  // namespace deckwork
