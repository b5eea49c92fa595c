// The App's windows: the help window and the lens, the history window, About and the start-up
// splash, the detached and floating windows, the Preferences window's page, the dialogs and
// prompts, the menus and the Shortcuts popup.
#pragma once

#include "app/parts/files_part.h"
#include "app/windows/detached.h"
#include "app/windows/help_lens.h"

#include "ui/editor_prefs.h"
#include "ui/requests.h"

#include "deckwork/color.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace help { struct HelpState; }
namespace deckwork { struct Theme; }

namespace app {

struct App;
class WindowHost;
struct ToleranceState;

// Shared with the history window: the moves asked for there, its kept row, its close request.
struct HistoryWindowState {
  std::mutex lock;
  std::deque<std::pair<HistoryMove, uint64_t>> moves;
  std::atomic<int64_t> index{-1};
  std::atomic<bool> close_request{false};
};

// A menu entry drawn this frame, for the menus' own hit tests and the tests' driver.
struct MenuState {
  int open = -1;          // 0 File, 1 Edit, 2 View, 3 Help; -1 none
  ImVec2 at{0, 0};        // the open menu's top-left corner
  bool opened_this_frame = false;
};

struct WindowsPart {
  bool help_shown = false, lens_on = false, history_shown = false;  // help_shown: the help window is open
  // The help window's page, search, jumps and reading positions, kept for the whole run.
  std::unique_ptr<help::HelpState> help;
  unsigned help_last_context = 0;
  std::shared_ptr<HistoryWindowState> history_window = std::make_shared<HistoryWindowState>();
  bool about_open = true;
  bool splash_up = true;  // the About window showing is the start-up splash (until it first closes)
  uint32_t about_page = 0;
  float about_height = 0;  // the About page's height, which the licence pages take
  bool splash_loaded = false;
  ImTextureID splash = nullptr;
  int splash_w = 0, splash_h = 0;
  deckwork::Color32 splash_bg = deckwork::Color32::rgb(0, 0, 0);
  bool transport_detached = false, inspector_open = false;
  bool signal_window = false, spectrum_window = false;
  // The detached and floating windows' kept sizes, positions and latches.
  DetachedWindows detached;
  std::shared_ptr<ToleranceState> tolerance_state;  // the Tolerance window; null while it does not show
  // The lens labels the views registered in this frame (while the lens is on).
  std::vector<LensLabel> lens_labels;
  std::optional<std::string> lens_help;  // the manual section of the nearest label of the last frame
  // The window-state lines waiting for their second of standing still, and the frame's wake.
  PendingLines window_lines;
  std::optional<double> window_lines_wake;
  std::optional<NewSongSettings> new_song_dialog;
  ImRect new_song_bpm_box;                        // its typed BPM box, as last drawn
  uint8_t prefs_page = 255, last_prefs_page = 0;  // Preferences: 0 Editor, 1 Audio, 2 MIDI, 3 Keys
  ImVec2 prefs_close_at{-1, -1};                 // the middle of its close button, as last drawn
  ImVec2 prefs_help_at{-1, -1};                  // the middle of its header's Help switch, as last drawn
  std::optional<uint32_t> bend_room;
  bool bend_room_never_ask = false;
  bool bend_room_check = false;  // the warning's "Don't show this again" box
  bool exit_confirmed = false;
  MenuState menu;
  // The answer rows of the unsaved-changes prompt this frame (drawn by the dialog host).
  std::optional<int> ask_save_answer;
  std::optional<ImVec2> shortcuts_page;  // the Shortcuts popup is open at this point

  WindowsPart();
  WindowsPart(const WindowsPart&) = delete;
  WindowsPart& operator=(const WindowsPart&) = delete;
  ~WindowsPart();
};

// The windows' work at the frame's start: the window's close, the splash giving way, the keys
// of an open modal question.
void windows_frame_start(App& app, WindowHost& host);
// After the main window's panels: the Preferences window, the Shortcuts popup, the open menu and
// the dialogs.
void windows_frame(App& app, WindowHost& host, const deckwork::Theme& theme);
// Last of the frame, after the file window: the help window and the help lens.
void windows_frame_end(App& app, WindowHost& host, const deckwork::Theme& theme, bool help_pressed);

}  // namespace app
