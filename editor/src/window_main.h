// The window-mode path of the entry point: environment switches, frame pacing, the window
// with its icon and size, and the frame loop.
#pragma once

namespace app {

// Runs the window until it closes. 0 after the window closed; 1 when the window system
// could not start (the reason is on standard error, one line).
int run_window();

// Keeps a message to a window that has just closed from ending the program (the X display's
// handler of errors, wrapping the one before it); nothing without X11. Called once SDL's video
// has started on X11.
void guard_x_errors();

// Whether a key press or a MIDI note waits for the UI thread: either ends the frame pacer's wait,
// so a note whose instrument the player lacks starts in this frame, not the next.
bool frame_input_waiting();

}  // namespace app
