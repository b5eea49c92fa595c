// The X display's handler of errors while the window runs (window_main.h). Alone in its file:
// Xlib's macros (None, Status, Bool) would clash with the names of its neighbours.
#include "window_main.h"

#if MORVANE_WITH_X11

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace app {
namespace {

XErrorHandler earlier_x_handler = nullptr;

// SDL wakes its waiting event loop with a message sent, from a second connection, to a window of
// the program; a window closed in between (a detached window docked back) makes that message
// fail, and Xlib's default handler would end the program for it. The failed wake loses nothing:
// the loop is awake by then. Every other error goes on to the handler before (SDL's).
int x_error(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return earlier_x_handler ? earlier_x_handler(d, e) : 0;
}

}  // namespace

void guard_x_errors() {
  const XErrorHandler before = XSetErrorHandler(x_error);
  if (before != x_error) earlier_x_handler = before;
}

}  // namespace app

#else

namespace app {
void guard_x_errors() {}
}  // namespace app

#endif
