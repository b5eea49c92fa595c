// Areas that sense the pointer, per widget id: a click is a release within the click
// distance of the press; a drag starts once the pointer passes the drag threshold.
#pragma once

#include "deckwork/kit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

namespace deckwork {

enum class Sense : uint8_t { Hover = 0, Click = 1, Drag = 2, ClickAndDrag = 3 };

struct Response {
  ImGuiID id = 0;
  ImRect rect;
  bool hovered = false;
  bool clicked = false;            // primary button
  bool double_clicked = false;     // primary button, the second click of a double click
  bool secondary_clicked = false;  // secondary button
  bool middle_clicked = false;
  bool drag_started = false;
  bool dragged = false;            // being dragged this frame (from the frame it started)
  bool drag_stopped = false;
  int drag_button = -1;
  ImVec2 press_origin{0, 0};
  ImVec2 pointer{0, 0};
  ImVec2 drag_delta{0, 0};         // pointer movement in this frame while dragged
  bool changed = false;            // for the widget to set
  // Placed between the toolkit's BeginDisabled and EndDisabled (its disabled item flag): the
  // widget senses nothing, as the toolkit's own disabled items, and is painted faded.
  bool disabled = false;
};

// Takes `size` points at the layout cursor (0 takes the available width or height).
Response area(std::string_view id, ImVec2 size, Sense sense);
// Senses the pointer over `rect` for `id` without moving the layout cursor.
Response interact(ImGuiID id, const ImRect& rect, Sense sense);

// The toolkit's hover text beside the pointer (in place of one set earlier this frame), its
// lines broken at spaces to the width of the window less its margins: the toolkit keeps a
// tooltip inside the window only when it is no wider than the window.
void tooltip(std::string_view text);
// The same for a printf-style format and its arguments, formatted in full (no length cap).
void tooltipf(const char* fmt, ...) IM_FMTARGS(1);

}  // namespace deckwork
