// The windows beside the main window, opened once a frame for every window that is open: each
// in a window of its own when the host has one, else as a floating panel of the main window with
// the same content, size and close handling. Their sizes and positions are kept between
// openings, and the keys typed in them act in the main window.
#include "app/windows/detached.h"

#include "app/app.h"
#include "app/bars/foot_band.h"
#include "app/frame_parts.h"
#include "app/windows/history_window.h"
#include "app/windows/inspector_host.h"
#include "app/windows/signal_host.h"

#include "views/toolbar/toolbar.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "deckwork/style.h"
#include "deckwork/theme.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

namespace app {

namespace {

enum class Forward : uint8_t { Never, Always, UnlessFocus, UnlessFocusOrPopup };

struct Drawn {
  WindowReport report;
  ImVec2 used{0, 0};  // the extent the content used, from the panel's corner, margin included
  bool shown = false;
};

float round_whole(float v) { return std::round(v); }

// Whether the content is being drawn in a window of its own (its own toolkit context, whose
// only window is the full-size panel) rather than in a floating panel of the main window.
bool own_context() {
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  return w && w->Name[0] == '#' && w->Name[1] == '#';
}

// The tooltips asked for in this frame are left out of it.
void hide_tooltips() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Flags & ImGuiWindowFlags_Tooltip) w->Hidden = true;
}

// One window this frame: its content in one panel with an inner margin, in a window of its own
// or in a floating panel of the main window.
Drawn show(KeptInput& kept, DetachedWindows::Zoomed& zoomed, WindowHost& host, const WindowOptions& want,
           float margin, const deckwork::Theme& t, Forward forward, const std::function<void()>& content) {
  Drawn d;
  bool forwarded = false;
  auto panel = [&](bool own) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    content();
    const ImVec2 far = ImGui::GetCurrentWindow()->DC.CursorMaxPos;
    d.used = ImVec2(far.x - origin.x + margin, far.y - origin.y + margin);
    const bool focus = ImGui::GetIO().WantTextInput;
    const bool popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    bool send = false;
    switch (forward) {
      case Forward::Never: break;
      case Forward::Always: send = true; break;
      case Forward::UnlessFocus: send = !focus; break;
      case Forward::UnlessFocusOrPopup: send = !focus && !popup; break;
    }
    if (send) forwarded = forward_window_input(kept, deckwork::kit().input, own) || forwarded;
  };
  // A window of its own follows the main window's zoom (its frame takes the zoom of the frame it
  // is drawn in): the host opens and sizes it in window units, a point being `zoom` of them, so
  // it holds the points its content is laid out for.
  const float zoom = deckwork::window_zoom(deckwork::kit());
  WindowOptions in_units = want;
  in_units.size = ImVec2(want.size.x * zoom, want.size.y * zoom);
  if (want.min_size) in_units.min_size = ImVec2(want.min_size->x * zoom, want.min_size->y * zoom);
  if (!want.size_every_frame && zoomed.zoom > 0 && zoomed.zoom != zoom && zoomed.points.x > 0 &&
      zoomed.points.y > 0) {
    in_units.size = ImVec2(zoomed.points.x * zoom, zoomed.points.y * zoom);
    in_units.size_every_frame = true;  // once: it keeps its points at the new zoom
  }
  d.report = host.show_window(in_units, [&](deckwork::Ui&) {
    deckwork::apply_theme(ImGui::GetCurrentContext(), t);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(("##" + want.id).c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(2);
    const ImVec2 hi(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
    deckwork::Painter::window(vp->Pos, hi).rect_filled(vp->Pos, hi, {}, t.panel);
    panel(true);
    ImGui::End();
  });
  if (forwarded) deckwork::kit().repaint = true;  // the main window acts on them
  zoomed = {};
  if (d.report.own) {
    if (d.report.inner_size) {
      d.report.inner_size = ImVec2(d.report.inner_size->x / zoom, d.report.inner_size->y / zoom);
      if (!d.report.close_requested) zoomed = {zoom, *d.report.inner_size};
    }
    d.shown = !d.report.close_requested;
    return d;
  }
  // No window of its own: a floating panel of the main window.
  bool open = true;
  if (want.position) ImGui::SetNextWindowPos(*want.position, ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(want.size, want.size_every_frame ? ImGuiCond_Always : ImGuiCond_Appearing);
  if (want.min_size) ImGui::SetNextWindowSizeConstraints(*want.min_size, ImVec2(FLT_MAX, FLT_MAX));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  const bool visible =
      ImGui::Begin((want.title + "###" + want.id).c_str(), &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                       (want.resizable ? 0 : ImGuiWindowFlags_NoResize) | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  if (visible) panel(false);
  d.report.inner_size = ImGui::GetWindowSize();
  d.report.position = ImGui::GetWindowPos();
  d.report.close_requested = !open;
  ImGui::End();
  d.shown = open;
  return d;
}

WindowOptions options_of(Detached w) {
  const DetachedInfo& i = detached_info(w);
  WindowOptions s;
  s.id = i.id;
  s.title = i.title;
  s.size = ImVec2(i.w, i.h);
  if (i.min_w > 0 || i.min_h > 0) s.min_size = ImVec2(i.min_w, i.min_h);
  return s;
}

// The size of this opening: the kept size, latched at the first frame and held while open.
ImVec2 latched(KeptWindow& k, ImVec2 fallback) {
  if (!k.latch) k.latch = k.size.x > 0 && k.size.y > 0 ? k.size : fallback;
  return *k.latch;
}

void keep_size(KeptWindow& k, const Drawn& d) {
  if (d.shown && d.report.inner_size) k.size = *d.report.inner_size;
}

// The spectrum's display modes in its own window: the spectrum views 1 to 4, never the wave.
uint8_t next_spectrum_mode(uint8_t m) { return m == 0 || m >= 4 ? 1 : uint8_t(m + 1); }

}  // namespace

bool forward_window_input(KeptInput& kept, const deckwork::FrameInput& in, bool own_window) {
  if (!own_window || (in.presses.empty() && in.clipboard.empty())) return false;
  kept.presses.insert(kept.presses.end(), in.presses.begin(), in.presses.end());
  kept.clipboard.insert(kept.clipboard.end(), in.clipboard.begin(), in.clipboard.end());
  return true;
}

void take_forwarded_input(KeptInput& kept, deckwork::FrameInput& main) {
  main.presses.insert(main.presses.end(), kept.presses.begin(), kept.presses.end());
  main.clipboard.insert(main.clipboard.end(), kept.clipboard.begin(), kept.clipboard.end());
  kept.presses.clear();
  kept.clipboard.clear();
}

void detached_windows_frame(App& a, WindowHost& host, const deckwork::Theme& t) {
  DetachedWindows& w = a.windows.detached;
  std::array<bool, 6> shown{}, own{};
  auto note = [&](Detached which, const Drawn& d) {
    shown[size_t(which)] = d.shown;
    own[size_t(which)] = d.report.own;
  };

  // History: a close asked for by its content counts as its close button.
  if (a.windows.history_shown && a.windows.history_window->close_request.exchange(false)) a.windows.history_shown = false;
  if (a.windows.history_shown) {
    ImGuiContext* main = ImGui::GetCurrentContext();
    bool repaint = false;
    const Drawn d = show(a.forwarded_input, w.zoomed[size_t(Detached::History)], host,
                         options_of(Detached::History), 8, t, Forward::Never,
                         [&] { repaint = draw_history_window(a, t, ImGui::GetCurrentContext() != main); });
    if (repaint) deckwork::kit().repaint = true;  // the main window's frame carries the moves out
    if (d.report.close_requested) a.windows.history_shown = false;
    note(Detached::History, d);
  }

  // Signal path: closing it while the instrument tab does not show the strip stops its replay.
  if (a.windows.signal_window) {
    WindowOptions s = options_of(Detached::SignalPath);
    s.size = latched(w.signal, s.size);
    const Drawn d =
        show(a.forwarded_input, w.zoomed[size_t(Detached::SignalPath)], host, s, 8, t, Forward::Never, [&] {
          const float bottom = ImGui::GetCursorScreenPos().y + ImGui::GetContentRegionAvail().y;
          draw_signal_path(a, t, uint8_t(a.transport.open_instrument), bottom);
        });
    keep_size(w.signal, d);
    if (d.report.close_requested) {
      a.windows.signal_window = false;
      if (!a.tabs.layout.signal) lib::set_signal_path_open(false);
    }
    note(Detached::SignalPath, d);
  }
  if (!shown[size_t(Detached::SignalPath)]) w.signal.latch.reset();

  // Transport: follows its content, stays on top, never resized by hand.
  if (a.windows.transport_detached) {
    WindowOptions s = options_of(Detached::Transport);
    s.size = w.transport.size;
    s.size_every_frame = true;
    s.resizable = false;
    s.on_top = true;
    s.position = w.transport.position;
    ImVec2 row(0, 0);
    const Drawn d = show(a.forwarded_input, w.zoomed[size_t(Detached::Transport)], host, s, 6, t,
                         Forward::UnlessFocusOrPopup, [&] {
                           const ImVec2 at = ImGui::GetCursorScreenPos();
                           row = ImVec2(draw_transport_row(a, at, t) - at.x, a.transport.transport_height);
                           // A window that follows its row shows no tooltips: there is no room for them.
                           if (own_context()) hide_tooltips();
                         });
    if (d.shown) {
      // The row in its 6-point margin, and 6 more each way.
      w.transport.size = ImVec2(round_whole(row.x + 6 + 6), round_whole(row.y + 6 + 6));
      w.transport.pending = d.report.position;
    }
    if (d.report.close_requested) a.windows.transport_detached = false;  // the buttons return to the toolbar
    note(Detached::Transport, d);
  }
  if (!shown[size_t(Detached::Transport)] && w.transport.pending)
    w.transport.position = std::exchange(w.transport.pending, std::nullopt);

  // Spectrum: a click steps its display mode.
  if (a.windows.spectrum_window) {
    WindowOptions s = options_of(Detached::Spectrum);
    s.size = latched(w.spectrum, s.size);
    s.position = w.spectrum.position;
    const Drawn d =
        show(a.forwarded_input, w.zoomed[size_t(Detached::Spectrum)], host, s, 4, t, Forward::Always, [&] {
          if (draw_spectrum_body(a, t))
            a.settings.spectrum_view = next_spectrum_mode(a.settings.spectrum_view);
        });
    keep_size(w.spectrum, d);
    if (d.shown) w.spectrum.pending = d.report.position;
    if (d.report.close_requested) a.windows.spectrum_window = false;
    note(Detached::Spectrum, d);
  }
  if (!shown[size_t(Detached::Spectrum)]) {
    w.spectrum.latch.reset();
    if (w.spectrum.pending) w.spectrum.position = std::exchange(w.spectrum.pending, std::nullopt);
  }

  // Inspector: a window of its own while detached, else a floating panel titled "Inspector".
  const bool inspector_was_open = a.windows.inspector_open;
  bool held = false;
  if (a.windows.inspector_open && w.inspector_detached) {
    WindowOptions s = options_of(Detached::Inspector);
    s.size = latched(w.inspector, s.size);
    const Drawn d = show(a.forwarded_input, w.zoomed[size_t(Detached::Inspector)], host, s, 8, t,
                         Forward::UnlessFocus, [&] { held = inspector_body(a, t); });
    keep_size(w.inspector, d);
    if (d.report.close_requested) a.windows.inspector_open = false;  // it stays detached for the next opening
    note(Detached::Inspector, d);
  } else if (a.windows.inspector_open) {
    held = inspector_panel(a, t);
  }
  if (inspector_was_open) inspector_release_step(a, held);
  if (!a.windows.inspector_open) w.inspector.latch.reset();

  // A window not opened this frame goes; the next opening makes a new one.
  for (size_t i = size_t(Detached::History); i < kDetached.size(); ++i)
    if (!shown[i]) {
      host.close_window(kDetached[i].title);
      w.zoomed[i] = {};
    }
  w.shown = shown;
  w.own = own;
}

}  // namespace app
