// The one application object: everything the views remember between frames that is not the
// song itself (the song lives in the store). Built once by App::create, driven once a frame by
// App::frame, used on the UI thread only.
#pragma once

#include "app/parts/files_part.h"
#include "app/parts/transport_part.h"
#include "app/parts/tabs_part.h"
#include "app/parts/windows_part.h"
#include "app/view_state.h"
#include "app/windows/detached.h"
#include "app/windows/help_lens.h"

#include "ui/editor_prefs.h"
#include "ui/key_capture.h"
#include "ui/requests.h"
#include "ui/status.h"

#include "views/pages/audio_page.h"
#include "views/pages/editor_page.h"
#include "views/pages/keys_page.h"
#include "views/pages/shortcuts_page.h"
#include "views/signal/output_box.h"

#include "app/hosts/recovery_link.h"

#include "sidcore/files/records.h"
#include "sidcore/song/song.h"
#include "sidcore/store/command_values.h"

#include "deckwork/color.h"
#include "deckwork/png.h"
#include "deckwork/svg/svg_icon.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace deckwork { class Ui; }
namespace help { struct HelpState; class ViewerCache; }
namespace browser { struct FileWindow; }
namespace timeline { struct TimelineState; struct ClipListState; }
namespace toolbar { struct ToolbarState; }
namespace clip { struct ClipEditorState; }
namespace tracker { struct TrackerState; }
namespace live { struct LiveInput; }
namespace instrument { struct PageState; }
namespace pages { struct ImportPageState; struct ExportWindow; struct SettingsPageState; struct CapsPageState; }
namespace lib {
struct PackReport;
}

namespace app {

struct MidiState;

// What the App asks of the window it draws in. The program's host wraps the native window; the
// tests' host records what was asked.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void set_title(const std::string& title) = 0;
  // The user asked the window to close (and it has not been cancelled).
  virtual bool close_requested() const = 0;
  virtual void cancel_close() = 0;
  // The close was agreed: the window closes after this frame.
  virtual void close() = 0;
  virtual bool full_screen() const { return false; }
  virtual void set_full_screen(bool) {}
  // A texture from straight RGBA; null when the host makes none.
  virtual ImTextureID create_texture(const deckwork::Image&, bool /*nearest*/) { return nullptr; }
  virtual void destroy_texture(ImTextureID) {}
  // Files being dragged over the window and not yet dropped.
  virtual bool files_hovering() const { return false; }
  // Draws one frame of the further window `title` (opened at `size` the first time) with
  // `body`; false when its close button was used (the body did not run) or the host has none.
  virtual bool draw_window(const std::string& /*title*/, ImVec2 /*size*/,
                           const std::function<void(deckwork::Ui&)>& /*body*/) {
    return false;
  }
  // Closes the further window `title` when it is open; the next draw_window opens a new one.
  virtual void close_window(const std::string& /*title*/) {}
  // One frame of the window of its own that `want` describes, drawn by `body`. A host with no
  // windows of its own leaves the report's `own` false and runs nothing: the App then draws the
  // content as a floating panel of the main window.
  virtual WindowReport show_window(const WindowOptions& /*want*/,
                                   const std::function<void(deckwork::Ui&)>& /*body*/) {
    return {};
  }
};


struct SignalHost;
struct ToleranceState;

enum class EditRequest : uint8_t { Copy, Cut };

// The settings the App keeps from editor.txt's view keys.
struct ViewSettings {
  bool snap = true, anchor = true;
  float wave_h = 88, scope_w = 300, table_w = 360;
  std::optional<float> lanes_w;
  bool cmd_keep = false;
  bool clip_arp = false, clip_shadows = true, clip_hear = true, clip_drums = false;
  bool clip_follow = false;
  std::array<bool, 4> clip_rows{true, true, false, false};
  uint8_t fft_tilt = 0, fft_smooth = 2;
  int32_t fft_floor = -84, fft_top = -12;
  uint8_t scope_mode = 1, output_view = 0, spectrum_view = 1;
  uint8_t arp_view = 0;
  bool arp_names = true;
  uint16_t arp_window = 40;
  bool vbc_rows = false, clock_bars = false, raster_bars = false, tracker_auto = false;
  bool tracker_table = true, settings_help = true, help_follow = true;
  bool hex_data = false;
  uint8_t export_kind = 0;
  std::optional<std::filesystem::path> load_dir, save_dir;
  std::vector<std::filesystem::path> recent_dirs;
  uint8_t files_sort = 0;
  bool files_down = false;
  std::optional<std::pair<float, float>> files_size;
  std::array<deckwork::Color32, 3> voice_colours{};
  std::optional<uint8_t> metronome_note, metronome_volume;
};

struct SlidesWorker;

struct App {
  // ---- Files: the song's path, its requests, the file window, import, export, recovery
  FilesPart files;

  // ---- Selection
  // The picked clips are the timeline's (timeline->picked_clips), the picked patterns the Clip
  // list's (clip_list->picks).
  NoteSelection selection;  // the clip editor's (no clip editor yet: stays empty)
  std::map<uint64_t, std::pair<NoteSelection, NoteSelection>> step_selections;
  uint64_t step_seen = 0;
  NoteSelection selection_seen;
  // The history steps that renumbered the instruments (a sort's old-to-new map, or the number
  // taken out), by step id: an undo or redo through them moves the App's instrument numbers
  // with the instruments.
  struct InstrumentRenumber {
    std::vector<uint8_t> sorted;
    std::optional<uint8_t> removed;
  };
  std::map<uint64_t, InstrumentRenumber> instrument_renumbers;
  uint64_t history_moves_seen = 0;

  // ---- Settings
  ViewSettings settings;
  std::optional<std::string> pending_settings_text;  // lines for editor.txt at exit

  // ---- Views and pages: the view, the tabs and sides, the stored pages and their history
  TabsPart tabs;

  // ---- The views' states
  // The Clip list tab's picks, rename field and drags (made when the tab first shows), and the
  // list's rectangle in the last frame it showed.
  std::shared_ptr<timeline::ClipListState> clip_list;
  ImRect clip_list_rect;
  // The DAW timeline's state (its lane's scroll and zoom, headers, picks and drags).
  std::unique_ptr<timeline::TimelineState> timeline;
  // The instrument page's picks, rename, folds and staged edit (made when the tab first shows).
  std::shared_ptr<instrument::PageState> instrument_page;
  // The Tracker view's cursor, block, own copy and toggles (made when the view first shows).
  std::unique_ptr<tracker::TrackerState> tracker;
  // The (p1, p2) last given to each command kind in this run, which a new command of the kind
  // starts on: written and read by the Tracker, the clip editor and the timeline.
  lib::LastCommandValues last_command_values;
  // The toolbar row beside the transport row.
  std::unique_ptr<toolbar::ToolbarState> toolbar;
  // The clip editor's view state and widget memory (made when it first draws); the open clip
  // is `selection.clip`.
  std::shared_ptr<clip::ClipEditorState> clip_editor;
  uint64_t last_dot_pick = 0;                       // the roll's dot pick number seen last frame
  deckwork::Ui* frame_ui = nullptr;  // the main window's toolkit context, for the frame's widgets
  std::optional<double> toolbar_wake;
  std::optional<double> pulse_wake;  // the picks' pulse wants its next frame then
  static constexpr double kPulseRate = 20;  // frames a second for the pulsing outlines
  // The pulses move for kPulseSeconds after the last input or change of the picks, then hold
  // still at their brightest (deckwork::Kit::pulses_still), so that a window at rest asks for no frames.
  static constexpr double kPulseSeconds = 6;
  double pulse_since = 0;
  uint64_t pulse_seen = 0;  // a fingerprint of the picks and the pointer's place the pulses last saw
  float toolbar_height = 0;
  // The slides measurement and its worker (slides_host.h).
  std::shared_ptr<SlidesWorker> slides_worker;
  pages::ShortcutsPageState shortcuts;

  // ---- Windows, dialogs and prompts: help, lens, history, About, detached windows, menus
  WindowsPart windows;

  // ---- The Inspector, the signal strip, the settings pages
  // The Inspector's quiet change still to be recorded as an undo step, its gate lead waiting for
  // the pointer's release (instruments, value), and the instruments picked in the instrument list.
  std::optional<std::string> pending_undo_label;
  std::optional<std::pair<std::vector<uint64_t>, uint8_t>> pending_gate_lead;
  uint64_t instrument_picks = 0;
  // The signal path strip and its held-frame run (made when the strip first draws).
  std::shared_ptr<SignalHost> signal_host;
  // The last note played on the keys, over MIDI or typed into the Tracker (none before one).
  std::optional<uint8_t> last_note;
  void add_lens_label(LensLabel label) { windows.lens_labels.push_back(std::move(label)); }
  keys::ListenState listen;      // the Keys page's listening row
  pages::KeysPageState keys_page;
  pages::EditorPageState editor_page;
  pages::AudioPageState audio_page;
  std::shared_ptr<MidiState> midi;  // MIDI settings, ports and the MIDI page (midi_host.h)
  std::unique_ptr<help::ViewerCache> settings_help_cache;  // the manual beside a settings page
  // The Song settings tab; the Capacity tab.
  std::unique_ptr<pages::SettingsPageState> song_settings;
  std::unique_ptr<pages::CapsPageState> caps_page;
  bool text_focus = false;

  // The request fields the views set; the frame acts on them and empties them.
  Requests requests;

  // ---- Transport and live: the playhead, record, the entry keys, the piano, the live input
  TransportPart transport;

  // ---- Keys and requests
  double frame_time = 0;
  // The executor's copy, cut and paste, until edit_requests_to_input puts them in the frame's input.
  std::vector<EditRequest> edit_requests;
  bool paste_requested = false;
  bool help_key = false, full_screen_request = false;  // the help and full-screen actions, for the frame
  std::optional<std::pair<uint8_t, double>> flash_request;
  using TransportPopup = app::TransportPopup;
  // ---- The foot band: the piano-keys bar, the output box, the maximised voice scope
  signal_view::OutputBoxState output_box, spectrum_box;
  float scope_peak = 0;  // the maximised scope's smoothed peak (WAVE, normalised)
  uint32_t output_generation_seen = 0;

  // ---- Appearance and status
  // 0 Grey, 1 Navy: the Preferences' theme.
  int theme_index() const { return editor_txt.prefs.theme == 1 ? 1 : 0; }
  std::vector<deckwork::SvgIcon> icons;
  Status status;
  // The pack's cutoff-wrap list as the last frame's check saw it (C03 is raised on a change), and
  // the build report it was read from: the list is read again only from another report. Held
  // weakly, so that the App keeps no old report alive; one gone never equals the one in force.
  std::vector<CutoffWrap> cutoff_wraps_seen;
  std::weak_ptr<const lib::PackReport> cutoff_report_seen;
  // The window's zoom last put on the toolkit (none before the first frame), and the text size
  // the timeline's rows were last sized for.
  std::optional<float> zoom_sent;
  float ui_scale_seen = 1.0f;

  // ---- Kept between frames for this App alone (so that an App made after another starts clean)
  EditorTxt editor_txt;                  // editor.txt's preferences and view lines (ui/editor_prefs.h)
  keys::Store keys_store;                // the bindings, mouse keys and held actions, in force while the App lives
  std::array<ImRect, 4> menu_buttons{};  // the menu bar's buttons as last laid out: a press on one is not "elsewhere"
  KeptInput file_window_keys;            // the frame's keyboard, kept aside while the file window is open
  std::optional<KeptInput> prefs_keys;   // the frame's keyboard, kept aside for the Preferences window
  std::optional<KeptInput> export_keys;  // the frame's keyboard, kept aside for the Export window
  KeptInput forwarded_input;             // what the windows of their own handed to the main window

  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Construction: editor.txt, keys.txt, the default song and the engine (unless the store
  // already holds a song and the engine runs: tests start it once), the state, the pages and
  // the recovery copy. Never fails.
  struct Options {
    std::optional<std::filesystem::path> config_dir;  // none: no settings, no recovery
    bool start_engine = true;
    bool splash = true;                               // the About window opens at start
  };
  static std::unique_ptr<App> create(const Options& options);

  // One frame of the main window, inside the toolkit's frame of `ui`.
  void frame(deckwork::Ui& ui, WindowHost& host);
  // Once, when the window is about to close after the close was agreed.
  void on_exit();

  // ---- The help lens
  // Appends a label, its text with every run of white space made one space, the ends trimmed.
  void add_lens_label(const ImRect& rect, std::string_view text, std::optional<std::string> card = std::nullopt);

  // ---- Status
  void set_status(StatusCode code, std::string text) { status.set(code, std::move(text)); }

  // ---- Song files
  void run_or_ask_save(PendingRequest request);
  void open_or_new_song(const PendingRequest& request, WindowHost* host);
  void save_song();
  void save_as(const std::filesystem::path& path);
  void import_song_file(const std::filesystem::path& path, uint64_t subtune,
                        std::optional<uint32_t> multiplier);
  // An instrument file (or a song's instruments) into the slot: one instrument goes in as the
  // undo step "Load instrument"; gives the error text when nothing went in.
  std::optional<std::string> load_instrument_file(const std::filesystem::path& path, uint8_t slot);
  // The Import page's Open: converts the requested file and makes it the song (asking first
  // when the song has unsaved changes).
  void open_import();
  // The Import tab's state, made on first use; the App opens the songs it converts.
  pages::ImportPageState& import_page_state();
  void new_instance();
  void handle_drops(const std::vector<std::string>& paths, WindowHost& host);
  std::string window_title() const;
  std::string song_display_name() const;

  // ---- History
  bool history_step(HistoryMove move, uint64_t target, std::optional<NoteSelection>& slot);
  // The history window's and the frame's moves by number: 0 jump, 1 undo, 2 redo, 3 flip; any
  // other asks for nothing.
  bool history_step_kind(uint8_t kind, uint64_t target, std::optional<NoteSelection>& slot);
  void queue_history_move(HistoryMove move, uint64_t target = 0);

  // ---- Pages
  ViewState capture_view() const;
  void apply_view(const ViewState& v);
  void visit_page(uint8_t page, const ViewState& v);
  void recall_page(uint8_t slot);
  void page_step(int delta);  // Back (-1) and Forward (+1)
  void restore_default_pages();
  std::string pages_text() const;  // the editor.txt lines of the pages
  void open_tab(uint8_t tab);
  // Opens `tab` asked for by the tab `asker` (kNoTab from outside the middle panel): where it
  // shows, beside the asker, on a stored page that shows it, or on a free or idle side.
  void open_tab(uint8_t tab, uint8_t asker);
  // A tab's X: the main slot empties when it shows the tab, else the second slot beside it.
  void close_tab(uint8_t tab);
  // The instruments a clean-up keeps whatever they play: the open one, the toolbar's Instr, each
  // voice's own; and, after instrument `n` was taken out, the App's numbers above it move down.
  std::vector<uint8_t> unused_exceptions() const;
  void forget_instrument(uint8_t n);

  // ---- Transport
  void play_pause();
  void stop_pressed();
  void toggle_record();
  void rewind();

  // ---- Splash
  void load_splash_logo(WindowHost& host);
  deckwork::Color32 clear_color() const;

  // ---- Frame pieces (frame.cpp and friends)
  void frame_keys_and_history(WindowHost& host);
  void apply_requests(WindowHost& host);
  void recovery_step(WindowHost& host);
  bool wants_repaint() const;  // playing, or a timer waits
  std::optional<double> wake_at() const;
};

// Runs one action: the one executor every key, menu entry and button goes through.
void run_action(App& app, uint8_t kind, uint8_t param, double event_time);

}  // namespace app
