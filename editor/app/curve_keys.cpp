#include "app/curve_keys.h"

#include "app/app.h"

#include "views/instrument/instrument_page.h"

namespace app {

bool curve_escape_closes(App& a) {
  if (!a.instrument_page) return false;
  curve::CurveEditorState& c = a.instrument_page->lanes.curve;
  const bool close_up = c.close_up.state != curve::CloseUp::None && c.close_up.drawn + 1 >= c.frame;
  if (!c.menu && !c.table_menu && !c.edit && !close_up) return false;
  c.escape = true;
  return true;
}

}  // namespace app
