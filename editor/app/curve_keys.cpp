#include "app/curve_keys.h"

#include "app/app.h"

#include "views/instrument/instrument_page.h"

#include <imgui.h>

namespace app {

bool curve_escape_closes(App& a) {
  if (!a.instrument_page) return false;
  curve::CurveEditorState& c = a.instrument_page->lanes.curve;
  // What an editor no longer drawn left open (its tab closed, another lane shown) is not on
  // screen: it is what the editor showed in the last frame that closes.
  if (c.drawn_frame + 1 < ImGui::GetFrameCount()) return false;
  const bool close_up = c.close_up.state != curve::CloseUp::None && c.close_up.drawn + 1 >= c.frame;
  if (!c.menu && !c.table_menu && !c.edit && !close_up) return false;
  c.escape = true;
  return true;
}

}  // namespace app
