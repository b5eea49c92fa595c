// For tests of the signal path on the real App: its window's title, View > Signal Path picked so
// that it opens in a window of its own, and the process-wide switches it leaves set.
#pragma once

#include "app/app_testing.h"

#include "sidcore/store/lib.h"

namespace app::testing {

inline constexpr const char* kSignalTitle = "Morvane - Signal Path";

// The signal path's hold and open switches as a fresh App finds them.
inline void forget_signal_path() {
  lib::set_signal_hold(false);
  lib::set_signal_path_open(false);
}

// Leaves the signal path's switches as a fresh App finds them when it goes.
struct SignalPathReset {
  ~SignalPathReset() { forget_signal_path(); }
};

// View > Signal Path picked with the host's windows of their own on; the window opens in the
// next frame. False where the menu or its entry was not drawn.
inline bool pick_signal_path(Driver& d) {
  d.host().own_windows = true;
  d.frame();
  return d.click("View") && d.click("Signal Path");
}

}  // namespace app::testing
