// The window-mode path of the entry point: environment switches, frame pacing, the window
// with its icon and size, and the frame loop.
#pragma once

namespace app {

// Runs the window until it closes. 0 after the window closed; 1 when the window system
// could not start (the reason is on standard error, one line).
int run_window();

}  // namespace app
