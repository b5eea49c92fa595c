// The windows that stand apart from the main window (help, history, signal path, transport,
// spectrum, Inspector) and the floating panels inside it: what the App keeps for them between
// frames, what it asks of the window host, and the frame step that opens them. UI thread only.
#pragma once

#include "deckwork/input.h"

#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace deckwork { struct Theme; }

namespace app {

// A window of its own as the App asks the host for it: sizes in the screen's window units (the
// App's points times the window's zoom), the position the outer top-left corner on the screen.
struct WindowOptions {
  std::string id, title;
  ImVec2 size{400, 300};               // inner size when it opens (every frame: size_every_frame)
  std::optional<ImVec2> min_size;
  std::optional<ImVec2> position;      // where it opens; none: where the system puts it
  bool resizable = true, on_top = false, size_every_frame = false;
};

// What the host did with it this frame, in window units.
struct WindowReport {
  bool own = false;              // drawn in a window of its own (false: the host has none)
  bool close_requested = false;  // its close button was used (the body did not run)
  std::optional<ImVec2> inner_size, position;
};

// One window's kept geometry: the size it last had, the size latched for the current opening
// (both in points), the kept position and the one reported in the last frame it was shown.
struct KeptWindow {
  KeptWindow() = default;
  explicit KeptWindow(ImVec2 first) : size(first) {}
  ImVec2 size{0, 0};
  std::optional<ImVec2> latch, position, pending;
};

// The windows a frame can open, in the order it opens them.
enum class Detached : uint8_t { Help, History, SignalPath, Transport, Spectrum, Inspector };

struct DetachedInfo {
  const char* id;
  const char* title;
  float w, h;          // inner size on the first opening
  float min_w, min_h;  // 0 x 0: none
};
inline constexpr std::array<DetachedInfo, 6> kDetached{{
    {"morvane_help", "Morvane - Help", 1000, 760, 480, 320},
    {"morvane_history", "Morvane - History", 380, 560, 280, 240},
    {"morvane_signal_path", "Morvane - Signal Path", 760, 300, 560, 240},
    {"morvane_transport", "Morvane - Transport", 340, 40, 0, 0},
    {"morvane_spectrum", "Morvane - Spectrum", 480, 200, 240, 80},
    {"morvane_inspector", "Morvane - Inspector", 320, 420, 240, 160},
}};
inline const DetachedInfo& detached_info(Detached w) { return kDetached[size_t(w)]; }

struct DetachedWindows {
  KeptWindow signal{ImVec2(760, 300)}, transport{ImVec2(340, 40)}, spectrum{ImVec2(480, 200)},
      inspector{ImVec2(320, 420)};
  bool inspector_detached = false;  // false: the Inspector is a floating panel of the main window
  // Each window of its own as last drawn: the zoom and the points it held (zoom 0: none). At
  // another zoom it is resized to hold the same points, as it would open at that zoom.
  struct Zoomed {
    float zoom = 0;
    ImVec2 points{0, 0};
  };
  std::array<Zoomed, 6> zoomed{};
  // The windows shown in the last frame, each with whether it had a window of its own.
  std::array<bool, 6> shown{}, own{};
};

struct App;
class WindowHost;

// The history, signal path, transport, spectrum and Inspector windows of one frame, in that
// order, after the main window's panels and before the Preferences window and the modals (a
// floating panel that first shows in the frame a modal opens begins ahead of the modal).
void detached_windows_frame(App& a, WindowHost& host, const deckwork::Theme& t);

// Key presses, typed text and clipboard commands kept aside for a later frame of the main window.
struct KeptInput {
  std::vector<deckwork::KeyPress> presses;
  std::string text;
  std::vector<deckwork::ClipboardEvent> clipboard;
};

// A window of its own hands its key presses and its copy, cut and paste commands to the main
// window (kept in `kept`); content drawn inside the main window forwards nothing. True when
// anything was kept.
bool forward_window_input(KeptInput& kept, const deckwork::FrameInput& in, bool own_window);
// At the start of the main window's frame: the forwarded input joins the frame's own.
void take_forwarded_input(KeptInput& kept, deckwork::FrameInput& main);

}  // namespace app
