// The curve editor's share of the main frame's Escape: an open curve menu or typed row field.
#pragma once

namespace app {

struct App;

// Escape, pressed while the curve editor shows a menu or a typed field: it closes that (in the
// editor's next drawing, this frame) and takes the Escape.
bool curve_escape_closes(App& a);

}  // namespace app
