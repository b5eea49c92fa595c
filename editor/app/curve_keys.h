// The curve editor's share of the main frame's Escape: an open curve menu, typed row field or
// close-up of a row.
#pragma once

namespace app {

struct App;

// Escape, pressed while the curve editor drawn in the last frame shows a menu, a typed field or a
// close-up: it closes that (in the editor's next drawing, this frame) and takes the Escape.
bool curve_escape_closes(App& a);

}  // namespace app
