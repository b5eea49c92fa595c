// The main window's frame, in its fixed order: look, closing, modal keys, drops and title,
// transport and input, history, shortcuts, frame keys, the status bar, the top bar, the
// recovery copy, the timeline area, the middle panel, and last the menus and dialogs.
#include "app/curve_keys.h"
#include "app/hosts/instrument_keys.h"
#include "app/hosts/instrument_host.h"
#include "app/hosts/clip_host.h"
#include "app/hosts/editor_prefs.h"
#include "app/frame_parts.h"
#include "app/menu_commands.h"
#include "app/hosts/file_host.h"
#include "app/bars/foot_band.h"
#include "app/hosts/header_host.h"
#include "app/hosts/help_host.h"
#include "app/hosts/learn_host.h"
#include "app/windows/help_lens.h"
#include "app/windows/detached.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"
#include "app/windows/new_song_dialog.h"
#include "app/windows/popups.h"
#include "app/windows/signal_host.h"
#include "app/windows/tolerance_window.h"
#include "app/hosts/prefs_host.h"
#include "app/hosts/slides_host.h"
#include "app/hosts/tracker_host.h"
#include "app/hosts/voice_menu_host.h"
#include "app/art/pictures.h"
#include "app/bars/toolbar_group.h"

#include "ui/editor_prefs.h"
#include "ui/key_capture.h"
#include "ui/keys.h"

#include "mapping/clip_notes.h"
#include "mapping/clip_ref.h"

#include "views/files/channel.h"
#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"
#include "views/instrument/instrument_page.h"
#include "views/pages/caps_page.h"
#include "views/toolbar/locators.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include "deckwork/kit.h"
#include "deckwork/lane/clip_lane.h"

#include <bit>
#include "deckwork/png.h"
#include "deckwork/style.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <cstdio>

namespace app {

using deckwork::Painter;

void App::load_splash_logo(WindowHost& host) {
  if (windows.splash_loaded) return;
  windows.splash_loaded = true;
  auto img = deckwork::decode_png(splash_png());
  if (!img) {
    std::fprintf(stderr, "splash logo: %s\n", img.error().c_str());
    return;
  }
  windows.splash_bg = img->rgba.size() >= 4 ? deckwork::Color32::rgb(img->rgba[0], img->rgba[1], img->rgba[2])
                                    : deckwork::Color32::rgb(0, 0, 0);
  if (windows.splash) host.destroy_texture(windows.splash);
  windows.splash = host.create_texture(*img, true);
  windows.splash_w = img->width;
  windows.splash_h = img->height;
}

namespace {

bool escape_pressed() {
  for (const deckwork::KeyPress& k : deckwork::kit().input.presses)
    if (k.key == SDLK_ESCAPE && !k.repeat) return true;
  return false;
}

// Whether a menu or list of the toolkit was on screen last frame (one a view opened, such as
// the clip editor's note menu).
bool toolkit_popup_shown() {
  bool shown = false;
  for (const ImGuiPopupData& p : GImGui->OpenPopupStack)
    shown = shown || (p.Window && p.Window->WasActive && !(p.Window->Flags & ImGuiWindowFlags_Modal));
  return shown;
}

// Escape over such a menu or list closes it and nothing else.
bool toolkit_popup_escape() {
  const bool shown = toolkit_popup_shown();
  if (shown) ImGui::ClosePopupsExceptModals();
  return shown;
}

// Takes the frame's Escape press out of the input, and out of the toolkit's key state for this
// frame (its fields read the key there); whether there was one.
bool take_escape_press() {
  auto& presses = deckwork::kit().input.presses;
  const auto esc = std::find_if(presses.begin(), presses.end(), [](const deckwork::KeyPress& k) {
    return k.key == SDLK_ESCAPE && !k.repeat;
  });
  if (esc == presses.end()) return false;
  presses.erase(esc);
  // Down a moment already: not pressed in this frame, nor again in the next while it is held.
  float& down_for = ImGui::GetIO().KeysDownDuration[ImGui::GetKeyIndex(ImGuiKey_Escape)];
  if (down_for == 0.0f) down_for = FLT_MIN;
  return true;
}

// The page shortcuts popup closes, unless a key's name is being typed.
bool shortcuts_escape_closes(App& a) {
  if (!a.windows.shortcuts_page || a.shortcuts.rename) return false;
  a.windows.shortcuts_page.reset();
  return true;
}

// A clip drag given up: the clip lane forgets it and the clips show where the song has them
// (the song view is built again); nothing is edited.
bool clip_drag_escape_closes(App& a) {
  if (!a.timeline || (!a.timeline->drag && !a.timeline->lane.drag)) return false;
  timeline::TimelineState& s = *a.timeline;
  s.drag.reset();
  s.lane.cancel_drag();
  s.seen_generation = UINT32_MAX;
  timeline::refresh(s);
  return true;
}

// A panel of the instrument page lifted by its header drops back into its place.
bool panel_lift_escape_closes(App& a) {
  if (!a.instrument_page || !a.instrument_page->lifted) return false;
  a.instrument_page->lifted.reset();
  return true;
}

// The Tolerance window drawn last frame closes; a tolerance it changed is one undo step.
bool tolerance_escape_closes(App& a) {
  if (!a.windows.tolerance_state || !a.windows.tolerance_state->rect) return false;
  if (a.windows.tolerance_state->changed) lib::record_undo_step("Tolerance");
  a.windows.tolerance_state.reset();
  return true;
}

void swallow_keyboard() {
  deckwork::FrameInput& in = deckwork::kit().input;
  in.presses.clear();
  in.clipboard.clear();
  in.text.clear();
}

// The start-up splash (the About window as the program opens) gives way to the first drop or key,
// which then acts as it would without it; a modifier pressed alone does not count.
void splash_gives_way(App& a) {
  if (!a.windows.about_open) a.windows.splash_up = false;
  if (!a.windows.splash_up) return;
  const deckwork::FrameInput& in = deckwork::kit().input;
  bool key = false;
  for (const deckwork::KeyPress& k : in.presses)
    key = key || !(k.key == SDLK_LCTRL || k.key == SDLK_RCTRL || k.key == SDLK_LSHIFT || k.key == SDLK_RSHIFT ||
                   k.key == SDLK_LALT || k.key == SDLK_RALT || k.key == SDLK_LGUI || k.key == SDLK_RGUI);
  if (!key && in.dropped_files.empty()) return;
  a.windows.about_open = false;
  a.windows.splash_up = false;
}

void modal_keyboard(App& a) {
  const bool modal = a.files.pending_request || a.files.replace_question || a.windows.about_open ||
                     a.windows.bend_room || a.windows.new_song_dialog;
  if (!modal) return;
  const bool esc = escape_pressed();
  const bool enter = !a.files.pending_request && !a.windows.bend_room && a.windows.new_song_dialog && new_song_enter_pressed(a);
  swallow_keyboard();
  if (enter) answer_new_song(a, true);
  if (!esc) return;
  // The topmost answers: the prompt, the replace question, the bend-room warning, the New song dialog, About.
  if (a.files.pending_request) a.files.pending_request.reset();
  else if (a.files.replace_question) answer_replace_question(a, false, nullptr);
  else if (a.windows.bend_room) answer_bend_room(a, false);
  else if (a.windows.new_song_dialog) { if (!a.text_focus) answer_new_song(a, false); }
  else if (a.windows.about_open) a.windows.about_open = false;
}

void closing(App& a, WindowHost& host) {
  // A close confirmed away from the window closes it now: the unsaved-changes question's Save of
  // a song without a file writes from the file window's pick, which has no window at hand.
  if (a.windows.exit_confirmed) {
    host.close();
    return;
  }
  if (!host.close_requested()) return;
  if (lib::has_unsaved_changes()) {
    host.cancel_close();
    if (!a.files.pending_request) {
      PendingRequest r;
      r.kind = SongRequest::CloseWindow;
      a.files.pending_request = r;
    }
    return;
  }
  a.windows.exit_confirmed = true;
  host.close();
}

// The audio output's status, re-read only when its change counter moved.
void output_status(App& a) {
  const auto [out, generation] = lib::open_output();
  if (generation == a.output_generation_seen) return;
  a.output_generation_seen = generation;
  if (out.kind == engine::OpenOutput::Kind::failed) {
    a.set_status(StatusCode::D02, "Nothing plays: the output could not be opened: " + out.error);
  } else if (out.kind == engine::OpenOutput::Kind::open && out.missing) {
    const std::string plays = lib::interface_driver_on() ? out.name : std::string("the system's default device");
    a.set_status(StatusCode::D01, *out.missing + " was not found, so " + plays + " plays (Preferences > Audio > Device)");
  } else if (out.kind == engine::OpenOutput::Kind::open) {
    a.status.clear_if({StatusCode::D01, StatusCode::D02});
  }
}

}  // namespace

void windows_frame_start(App& a, WindowHost& host) {
  closing(a, host);
  splash_gives_way(a);
  modal_keyboard(a);
  windows_take_keys(a);
}

// The executor's copy, cut and paste become this frame's clipboard events, as the system's
// Ctrl+C, Ctrl+X and Ctrl+V are, so that every view reads them in one place and the view with the
// keys acts: one event of a kind (a key that is both the event and the action makes one). A paste
// carries the clipboard's text, or the App's own last copy where none can be read. A request made
// after the views read the input (an entry of the menu bar) reaches them in the next frame.
void edit_requests_to_input(App& a) {
  std::vector<deckwork::ClipboardEvent>& events = deckwork::kit().input.clipboard;
  const auto event_of = [&events](deckwork::ClipKind k) {
    return std::find_if(events.begin(), events.end(), [k](const deckwork::ClipboardEvent& e) { return e.kind == k; });
  };
  for (const EditRequest r : std::exchange(a.edit_requests, {})) {
    const deckwork::ClipKind k = r == EditRequest::Copy ? deckwork::ClipKind::Copy : deckwork::ClipKind::Cut;
    if (event_of(k) == events.end()) events.push_back({k, {}});
  }
  if (!std::exchange(a.paste_requested, false)) return;
  auto paste = event_of(deckwork::ClipKind::Paste);
  if (paste == events.end()) {
    events.push_back({deckwork::ClipKind::Paste, deckwork::kit().get_clipboard ? deckwork::kit().get_clipboard() : ""});
    paste = events.end() - 1;
  }
  if (paste->text.empty() && a.timeline) paste->text = a.timeline->kept_copy_text;
}

namespace {

// Whether a held key sets its action off again: not for the ones that open a window of their own.
bool repeats(uint8_t kind) { return kind != keys::kind::NewInstance; }

// The place that has the keys (a bit of ActionDef::views): the Tracker in its view; in the DAW
// view the clip editor or the instrument editor after a press in the panels below while its tab
// shows, else the timeline.
uint8_t keys_place(const App& a) {
  if (a.tabs.view == EditorMode::Tracker) return keys::kTracker;
  auto shows = [&a](uint8_t tab) { return a.tabs.left_tab == tab || (a.tabs.side_by_side && a.tabs.right_tab == tab); };
  // A press anywhere on the instrument page (a row of its list or the list's empty part) gives
  // it the keys, beside the clip editor too.
  if (a.tabs.focus_region == kInstrumentFocus && shows(kTabInstrument)) return keys::kInstrumentEditor;
  if (a.tabs.focus_region == kClipListFocus) return keys::kTimeline;  // the list reads the timeline's keys
  if (a.tabs.focus_region != 0 && a.selection.clip && shows(kTabClip)) return keys::kClipEditor;
  if (a.tabs.focus_region != 0 && shows(kTabInstrument)) return keys::kInstrumentEditor;
  return keys::kTimeline;
}

// The input dispatcher: every key of this frame that sets off an action of the table read where
// the keys are runs it through the executor, in table order. Note keys are the play-along's;
// while a text field has the keyboard only full screen is taken; an Escape a menu or the
// timeline took closes no tab.
void run_pressed_actions(App& a, bool esc_taken) {
  const deckwork::FrameInput& input = deckwork::kit().input;
  if (input.presses.empty()) return;
  const uint8_t place = keys_place(a);
  for (const keys::ActionDef& row : keys::action_rows()) {
    const keys::Action act = row.action;
    if (act.is_note() || row.fixed.key == keys::kValueKnob || !(row.views & place)) continue;
    if (a.text_focus && act.kind != keys::kind::FullScreen) continue;
    if (act.kind == keys::kind::Close && esc_taken) continue;
    if (act.kind == keys::kind::Arm && a.timeline && a.timeline->drag) continue;
    if (!keys::action_triggered(input, act, repeats(act.kind))) continue;
    // The Preferences key closes the window it opened (the menu entry only opens it).
    if (act.kind == keys::kind::Preferences && a.windows.prefs_page <= 3) {
      a.windows.prefs_page = 255;
      continue;
    }
    run_action(a, act.kind, act.param, a.frame_time);
  }
}

}  // namespace

void App::recovery_step(WindowHost&) {
  if (!files.recovery) return;
  const bool recording = transport.record && headers(*this).record_armed != 0 && lib::transport_state() == lib::PlayState::playing;
  std::optional<std::string> path;
  if (files.song_path) path = files.song_path->string();
  std::optional<RecoveryNote> change = files.recovery->frame(frame_time, recording, header_ui_object(*this), path);
  if (!change) return;
  if (change->code.empty()) status.clear_if(StatusCode::R03);
  else if (auto code = status_code_from_text(change->code)) set_status(*code, change->text);
}

// What the views asked for in the last frame: each field acted on and emptied.
void App::apply_requests(WindowHost& host) {
  Requests& r = requests;
  if (r.file) files.file_request = std::exchange(r.file, std::nullopt);
  if (r.song) {
    PendingRequest p;
    p.kind = *r.song;
    if (r.open_path) p.path = *r.open_path;
    r.song.reset();
    r.open_path.reset();
    if (p.kind == SongRequest::CloseWindow) {
      if (lib::has_unsaved_changes()) files.pending_request = p;
      else open_or_new_song(p, &host);
    } else if (p.kind == SongRequest::OpenImport) {
      open_import();
    } else if (p.kind != SongRequest::OpenFile || !p.path.empty()) {
      run_or_ask_save(std::move(p));
    }
  }
  if (r.history) {
    // The history window's moves: undo, redo and flip are actions; a jump to a step is not.
    switch (r.history->move) {
      case HistoryMove::Undo: run_action(*this, keys::kind::Undo, 0, frame_time); break;
      case HistoryMove::Redo: run_action(*this, keys::kind::Redo, 0, frame_time); break;
      case HistoryMove::Flip: run_action(*this, keys::kind::Flip, 0, frame_time); break;
      case HistoryMove::JumpTo: queue_history_move(HistoryMove::JumpTo, r.history->step); break;
    }
    r.history.reset();
  }
  if (r.help) {
    open_help_request(*this, *r.help);
    r.help.reset();
  }
  if (r.tab) {
    if (*r.tab < kTabCount) open_tab(*r.tab, kNoTab);
    r.tab.reset();
  }
  if (r.page) {
    recall_page(*r.page);
    r.page.reset();
  }
  if (r.transport) {
    switch (*r.transport) {
      case TransportRequest::Play:
        if (lib::transport_state() != lib::PlayState::playing) play_pause();
        break;
      case TransportRequest::Pause:
        if (lib::transport_state() == lib::PlayState::playing) lib::pause();
        break;
      case TransportRequest::PlayPause: play_pause(); break;
      case TransportRequest::Stop: stop_pressed(); break;
      case TransportRequest::ToStart: rewind(); break;
      case TransportRequest::PlayTop: run_action(*this, keys::kind::PlayTop, 0, frame_time); break;
      case TransportRequest::PlayClip: run_action(*this, keys::kind::PlayClip, 0, frame_time); break;
    }
    r.transport.reset();
  }
  if (r.seek_tick) {
    transport.playhead = *r.seek_tick;
    lib::seek(*r.seek_tick);
    r.seek_tick.reset();
  }
  r.apply_status(status);
  std::vector<keys::Action> actions = std::move(r.actions);
  r.actions.clear();
  for (const keys::Action& a : actions) run_action(*this, a.kind, a.param, frame_time);
}

namespace {

// Whether the frame brings presses of the pointer's buttons or the keys, text or scrolling.
bool frame_has_presses() {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseWheel != 0 || io.MouseWheelH != 0) return true;
  for (bool down : io.MouseDown)
    if (down) return true;
  const deckwork::FrameInput& in = deckwork::kit().input;
  return !in.presses.empty() || !in.text.empty() || in.scroll.x != 0 || in.scroll.y != 0;
}

// The pulses move again on input (a press, or the pointer anywhere else) or a change of the
// picks; kPulseSeconds later they hold still.
void pulses_frame_start(App& a) {
  uint64_t seen = 1469598103934665603ull;
  auto mix = [&seen](uint64_t v) { seen = (seen ^ v) * 1099511628211ull; };
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  mix(uint64_t(std::bit_cast<uint32_t>(pointer.x)) << 32 | std::bit_cast<uint32_t>(pointer.y));
  if (a.timeline)
    for (const ClipRef c : a.timeline->picked_clips) mix(c);
  if (seen != a.pulse_seen || frame_has_presses()) a.pulse_since = a.frame_time;
  a.pulse_seen = seen;
  deckwork::kit().pulses_still = a.frame_time - a.pulse_since >= App::kPulseSeconds;
}

// Where the last press landed: the timeline's area (in the Tracker view the Tracker's: a press
// there takes the keys from a page below), or in the DAW view the panels below it; not a floating
// panel over them (the docked Inspector shows what was picked where the user worked before).
void press_region(App& a, const ImRect& area) {
  const ImGuiWindow* over = ImGui::GetCurrentContext()->HoveredWindow;
  const bool over_main = !over || over->RootWindow == ImGui::GetCurrentWindow()->RootWindow;
  if (!over_main ||
      !(ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)))
    return;
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (a.tabs.view == EditorMode::Tracker) {
    if (area.Contains(m)) a.tabs.focus_region = 0;
  } else if (area.Contains(m))
    a.tabs.focus_region = 0, a.tabs.timeline_clicked = true;
  else if (m.y >= area.Max.y)
    a.tabs.focus_region = 1;
}

// The Tracker's rows that it keeps in a short window before the page below keeps its room.
constexpr int kTrackerLeastRows = 3;

// The timeline's height with the rows that have no height of their own at `row`: with every
// row, or with `first_voice` the rows down to the first voice track.
float timeline_height_at(const timeline::TimelineState& s, float row, bool first_voice = false) {
  float h = s.lane.strip_height + s.lane.ruler_height + s.lane.scrollbar_height;
  for (std::size_t i = 0; i < s.lane_rows.size(); ++i) {
    const deckwork::LaneRow& r = s.lane_rows[i];
    h += r.height ? *r.height : row;
    if (first_voice && i < s.rows.size() && s.rows[i].kind == 1) break;
  }
  return h;
}

// The least row height at which a voice header keeps its buttons, at the header width in use;
// the least row (12 points) when they fit there or at no height.
float button_row_height(const timeline::TimelineState& s) {
  const float least = deckwork::clip_lane::least_height_with_buttons(s.lane.header_width);
  const float lo = deckwork::scaled(12), hi = deckwork::scaled(120);
  return least > lo && least <= hi ? least : lo;
}

// The least the DAW view's timeline keeps: its ruler and the rows down to the first voice track,
// at the least row height.
float timeline_least_height(const timeline::TimelineState& s) {
  return timeline_height_at(s, deckwork::scaled(12), true);
}

// The least the page under the timeline keeps: its tab strip and three rows of fields; with the
// clip editor, its header and footer bands and a piano roll of three note rows over the lanes at
// their least (the lane rows' switches), as clip::draw_clip_editor lays them out.
float panel_least_height(const App& a) {
  const float tabs = deckwork::scaled(26) + 2;
  const bool clip = a.selection.clip &&
                    (a.tabs.left_tab == kTabClip || (a.tabs.side_by_side && a.tabs.right_tab == kTabClip));
  if (!clip) return tabs + 3 * deckwork::scaled(24);
  return tabs + 2 * deckwork::scaled(24) + deckwork::scaled(16) + deckwork::scaled(clip::kNotesLeast) +
         clip::lanes_least();
}

// The note rows the clip editor wants on a short screen, each with its key name: the pitches its
// view fits to when it opens, the open clip's notes with two rows each way, or for an empty
// clip the two octaves from the entry octave's C; at least a dozen and at most those two
// octaves (a wider clip's rows are lower), at the roll's first row height.
constexpr int kClipNoteRowsLeast = 12, kClipNoteRowsMost = 25;
constexpr float kClipNoteRowWanted = 11;

int open_clip_rows(const App& a) {
  int rows = kClipNoteRowsMost;
  if (!a.selection.clip) return rows;
  const std::size_t voice = ref_voice(*a.selection.clip), index = ref_index(*a.selection.clip);
  lib::with_song([&](const Song* song) {
    if (!song || voice > 2 || index >= song->arrangement[voice].size()) return;
    const ClipInst& c = song->arrangement[voice][index];
    const std::vector<ClipNote> notes = clip_notes(*song, c.seq, c.offset, song->clip_length(c));
    if (notes.empty()) return;
    const auto [lo, hi] = std::minmax_element(notes.begin(), notes.end(),
                                              [](const ClipNote& x, const ClipNote& y) { return x.pitch < y.pitch; });
    rows = std::clamp(int(hi->pitch - lo->pitch) + 5, kClipNoteRowsLeast, kClipNoteRowsMost);
  });
  return rows;
}

// Whether the clip editor shows, as the front tab or on one of the two sides, with a clip open.
bool clip_page_shows(const App& a) {
  return a.selection.clip &&
         (a.tabs.left_tab == kTabClip || (a.tabs.side_by_side && a.tabs.right_tab == kTabClip));
}

// The height the clip editor open on a clip wants before the timeline takes its share, side by
// side or not: the tab strip, its bands, ruler and lane rows as it lays them out, and its note
// rows; 0 while it does not show.
float clip_page_wanted_height(const App& a) {
  if (!clip_page_shows(a)) return 0;
  const auto lane_rows =
      std::max<std::ptrdiff_t>(std::count(a.settings.clip_rows.begin(), a.settings.clip_rows.end(), true), 1);
  const float lanes = std::max(float(lane_rows) * 50, 84.0f);
  return deckwork::scaled(26) + 2 + 2 * deckwork::scaled(24) + deckwork::scaled(16) +
         float(open_clip_rows(a)) * deckwork::scaled(kClipNoteRowWanted) + deckwork::scaled(lanes);
}

// The instrument page's panels it wants in view: the ENVELOPE panel's knobs and curve beside
// the LANES panel's lane switches and wave rows.
constexpr float kInstrumentPanelsWanted = 360;

// The height the instrument page wants, side by side or not: the tab strip, its header strip and
// its first panels; 0 while it does not show.
float instrument_page_wanted_height(const App& a) {
  if (a.tabs.left_tab != kTabInstrument && !(a.tabs.side_by_side && a.tabs.right_tab == kTabInstrument)) return 0;
  return deckwork::scaled(26) + 2 + deckwork::scaled(24) + 6 + deckwork::scaled(kInstrumentPanelsWanted) + 6;
}

// The least height of the DAW view's body: the timeline's voice tracks at the least row height
// (as many as 140 points hold, the first always) and the page's least, or the one of them that
// fills the window.
float daw_body_least(const App& a) {
  if (!a.timeline) return 0;
  const timeline::TimelineState& s = *a.timeline;
  const float timeline = std::ceil(std::min(timeline_height_at(s, deckwork::scaled(12)),
                                            std::max(140.0f, timeline_least_height(s)))),
              panel = std::ceil(panel_least_height(a));
  if (a.tabs.fill_page) return timeline_fills(a.tabs) ? timeline : panel;
  return timeline + 2 + panel;
}

}  // namespace

bool App::wants_repaint() const {
  return lib::transport_state() == lib::PlayState::playing || files.pending_request.has_value();
}

std::optional<double> App::wake_at() const {
  std::optional<double> at = files.recovery ? files.recovery->wake_at() : std::nullopt;
  if (pulse_wake && (!at || *pulse_wake < *at)) at = pulse_wake;
  if (toolbar_wake && (!at || *toolbar_wake < *at)) at = toolbar_wake;
  if (windows.window_lines_wake && (!at || *windows.window_lines_wake < *at)) at = windows.window_lines_wake;
  if (const auto ear = clip_ear_wake(*this); ear && (!at || *ear < *at)) at = ear;
  return at;
}

void App::frame(deckwork::Ui& ui, WindowHost& host) {
  frame_ui = &ui;
  // 1 to 5: the clock and the look.
  frame_time = ImGui::GetTime();
  pulses_frame_start(*this);
  // What the engine's workers finished: a count-in plan, the instruments live notes from the
  // MIDI threads asked for, the chip the callback handed back.
  lib::poll_engine_jobs();
  windows.lens_labels.clear();
  window_zoom_step(*this);
  const deckwork::Theme& t = theme_of(*this);
  deckwork::apply_theme(ImGui::GetCurrentContext(), t);
  ui_scale_step(*this);
  // 6 and 7: closing, and the keys of an open modal question.
  windows_frame_start(*this, host);
  // 10 and 11: the file window's keys, files dropped on the window, the title.
  files_frame_start(*this, host);
  // Keys typed in the windows of their own act here; a press under the lens is the lens's.
  take_forwarded_input(forwarded_input, deckwork::kit().input);
  help_lens_take_click(*this);
  instrument_pick_take_click(*this);
  // 12 to 16: transport, the held actions, queued requests, full screen.
  // The Keys page's listening row takes its key first; then the held actions are emptied.
  // A menu or list of the toolkit open over a listening row takes the Escape before the row,
  // which goes on listening.
  if (listen.listening() && toolkit_popup_shown() && take_escape_press()) ImGui::ClosePopupsExceptModals();
  keys_frame_start(listen, windows.prefs_page == 3, deckwork::kit().input, status, &ImGui::GetIO());
  // 12: the input dispatcher: what the MIDI ports received, then the play-along's note keys.
  transport_frame_input(*this);
  slides_frame(*this);
  lib::sync_locators();
  output_status(*this);
  apply_requests(host);
  // 20: a change of the tabs in front forgets that the timeline was clicked.
  if (tabs.tabs_seen != tabs_in_front(tabs)) {
    tabs.tabs_seen = tabs_in_front(tabs);
    tabs.timeline_clicked = false;
  }
  // 23 to 34: the playhead, then the keys' actions, then the history they and the menus moved.
  transport_frame_playhead(*this);
  // Escape closes one thing a press, the innermost first. The step that closes something takes
  // the press out of the input, so that no view or field later in the frame acts on it as well
  // (the Tracker dropping its block, a field ending its typing, the tab closing).
  bool esc_taken = false;
  const bool timeline_shown = timeline && tabs.view != EditorMode::Tracker;
  const auto esc = [&esc_taken] { return !esc_taken && escape_pressed(); };
  const auto take = [&esc_taken](bool closed) {
    if (closed && !esc_taken) esc_taken = take_escape_press();
  };
  // The popups the frame hosts: the menu bar's menu, an instrument file's list, the command
  // entry list, the page shortcuts (a rename in it ends with the Escape instead).
  take(menu_escape(*this));
  if (esc()) take(instrument_pick_escape(*this, true));
  if (esc()) take(clip_escape_closes(*this));
  if (esc()) take(shortcuts_escape_closes(*this));
  // A clip drag, then a panel lifted by its header, given up where they were.
  if (esc()) take(clip_drag_escape_closes(*this));
  if (esc()) take(panel_lift_escape_closes(*this));
  // A program list of the LANES panel (with the audition it plays), the timeline's context
  // menus, then any other menu or list of the toolkit; not while a field in one is typed into.
  take(picker_escape_closes(*this, esc()));
  if (esc() && timeline_shown && !text_focus) take(timeline::escape_closes(*timeline));
  if (esc() && !text_focus && toolkit_popup_escape()) {
    take(true);
    if (timeline) timeline->track_picker_lane.reset();  // the add-track list would open again
  }
  // Preferences, unless a field in it is typed into, a Keys row listens (the listening row took
  // its Escape above, with the keys' capture) or a MIDI learn waits (it ends first, below).
  if (esc() && listen.midi_learn_target.is_none()) take(prefs_escape_closes(*this));
  // The curve editor's menu, field or close-up; the Tolerance window; a MIDI learn waiting.
  if (esc()) take(curve_escape_closes(*this));
  if (esc() && !text_focus) take(tolerance_escape_closes(*this));
  if (esc() && !listen.midi_learn_target.is_none()) {
    cancel_midi_learn(*this);
    take(true);
  }
  // The add-track list asked for but not shown yet, then the automation lane event popup (not
  // while a field in it is typed into: Escape ends the typing). The Tracker view shows neither.
  if (esc() && timeline_shown && timeline->track_picker_lane) {
    timeline->track_picker_lane.reset();
    take(true);
  }
  if (esc() && timeline_shown && !text_focus) take(timeline::escape_closes_event_popup(*timeline));
  // In the Tracker view, last, the marked block.
  if (esc() && !text_focus && tabs.view == EditorMode::Tracker && tracker && tracker->block) {
    tracker->block.reset();
    take(true);
  }
  run_pressed_actions(*this, esc_taken);
  if (std::exchange(full_screen_request, false)) host.set_full_screen(!host.full_screen());
  frame_keys_and_history(host);
  const bool help_pressed = std::exchange(help_key, false);

  // The window's one full-size area, painted from the top down.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(2);
  const ImVec2 lo = vp->Pos, hi(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  const Painter p = Painter::window(lo, hi);
  p.rect_filled(lo, hi, {}, t.bg);
  const float bar_h = std::round(deckwork::scaled(22));
  const float status_h = std::round(status_bar_height());
  // 38: the status bar along the foot.
  const StatusBarResult sb = draw_status_bar(ImRect(lo, hi), status, t);
  if (sb.open_help) open_help_for_code(*this, *sb.open_help);
  // 39: the top bar: menus, then the toolbar row with the transport.
  const ImRect menu_bar(lo, ImVec2(hi.x, lo.y + bar_h));
  show_menu_bar(*this, menu_bar, host);
  const float tool_top = menu_bar.Max.y;
  const float tool_full = std::max(transport.transport_height, toolbar_height) + 8;
  // In the DAW view the timeline keeps its ruler and first voice track and the page below its
  // tabs and a few rows: the toolbar's wrapped lines give way first, down to its first line, and
  // scroll with the wheel in the room left (the foot band below gives way too).
  const bool daw = tabs.view == EditorMode::Daw;
  const float body_least = daw ? daw_body_least(*this) : 0;
  const float first_line = toolbar ? std::min(toolbar->row_height + 8, tool_full) : tool_full;
  const float tool_room = hi.y - status_h - tool_top - body_least;
  const bool tool_scrolls = tool_full > tool_room && first_line < tool_full;
  const float tool_h = tool_scrolls ? first_line : tool_full;  // no line cut through
  p.rect_filled(ImVec2(lo.x, tool_top), ImVec2(hi.x, tool_top + tool_h), {}, t.inset);
  float tool_y = tool_top;
  if (tool_scrolls) {
    ImGui::SetCursorScreenPos(ImVec2(lo.x, tool_top));
    ImGui::BeginChild("toolbar_box", ImVec2(hi.x - lo.x, tool_h), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    tool_y = ImGui::GetCursorScreenPos().y;  // the box's top less its scroll
  }
  const float transport_end =
      windows.transport_detached ? lo.x : draw_transport_row(*this, ImVec2(lo.x + 6, tool_y + 4), t);
  toolbar_frame(*this, ImVec2(transport_end + 12, tool_y + 4), hi.x - transport_end - 18, t);
  if (tool_scrolls) {
    ImGui::SetCursorScreenPos(ImVec2(lo.x, tool_y + tool_full - 1));
    ImGui::Dummy(ImVec2(1, 1));  // the wrapped lines' whole height, to scroll through
    ImGui::EndChild();
  }
  p.line(ImVec2(lo.x, tool_top + tool_h - 0.5f), ImVec2(hi.x, tool_top + tool_h - 0.5f), 1, t.border);
  // 40: the window state for editor.txt; 41: the recovery copy.
  window_state_step(*this);
  recovery_step(host);
  // 42: the timeline area.
  // The foot band (piano keys or output box) over the status bar.
  // The timeline and the middle panel want 140 points each; in a short window the band leaves
  // them that, or three quarters of the room when there is less.
  const float body_top = tool_top + tool_h;
  const float part_min = 140;
  const float room = std::max(hi.y - status_h - body_top, 0.0f);
  const float band_h =
      std::max(std::min({foot_band_height(*this), std::round(room - std::min(2 * part_min, room * 3 / 4)),
                         daw ? std::floor(room - body_least) : FLT_MAX}),
               0.0f);
  const float body_bottom = hi.y - status_h - band_h;
  // The timeline takes its share, or the room its rows ask for. The middle panel below gives up
  // its room down to 140 points grown with the text (at most half the body), then the rows
  // shrink, down to where the voice headers keep their buttons while that leaves the panel 140
  // points. When it does not, the rows shrink to their least and then the timeline gives up the
  // rows under its first voice track, down to 140 points, before the panel goes under its share;
  // below that the panel keeps its tab strip and a row of its page.
  const float body_h = std::max(body_bottom - body_top, 0.0f);
  const float share =
      std::max(body_h * 0.42f, this->timeline ? timeline::wanted_timeline_height(*this->timeline) : 0.0f);
  float keep = 0;
  if (this->timeline) {
    const float buttons = std::ceil(timeline_height_at(*this->timeline, button_row_height(*this->timeline)));
    const float rows_least = timeline_height_at(*this->timeline, deckwork::scaled(12));
    const float voice_least = timeline_height_at(*this->timeline, deckwork::scaled(12), true);
    keep = body_h - buttons >= part_min ? std::min(buttons, share)
                                        : std::min(rows_least, std::max(part_min, voice_least));
  }
  const float panel_want = std::max(part_min, std::min(deckwork::scaled(part_min), body_h / 2));
  const float panel_floor = std::min(deckwork::scaled(52), body_h / 2);
  float timeline_floor = std::min(keep, body_h - panel_floor);
  float panel_min = std::max(panel_floor, std::min(panel_want, body_h - timeline_floor));
  if (daw && this->timeline) {
    // Whatever the room, the ruler and first voice track first, then the page's tabs and rows.
    const float timeline_least = std::min(std::ceil(timeline_least_height(*this->timeline)), body_h);
    panel_min = std::max(panel_min, std::min(std::ceil(panel_least_height(*this)), body_h - timeline_least));
    // The open editor gets the room it wants first. The clip editor's roll takes it down to the
    // timeline's ruler and first voice track, whose tracks then scroll; the instrument page down
    // to the voice tracks at the least height that keeps their header buttons (or, with no
    // room for that, their least beside 140 points of page).
    panel_min = std::max(panel_min, std::min(std::ceil(clip_page_wanted_height(*this)), body_h - timeline_least));
    panel_min = std::max(panel_min, std::min(std::ceil(instrument_page_wanted_height(*this)),
                                             body_h - std::max(timeline_floor, timeline_least)));
    timeline_floor = std::min(std::max(timeline_floor, timeline_least), body_h - panel_min);
  }
  float timeline_h = std::round(std::clamp(share, timeline_floor, body_h - panel_min));
  // In the Tracker view the page below gives up its room, its tab strip last, before the Tracker
  // shows fewer than a few rows: where the strip does not fit beside them the Tracker takes the
  // whole body.
  bool panel_fits = true;
  if (tabs.view == EditorMode::Tracker) {
    const float strip = deckwork::scaled(26) + 2;
    const float rows =
        std::ceil(tracker::height_for_rows(tracker ? *tracker : tracker::TrackerState{},
                                           toolbar ? toolbar->scopes_on : true, kTrackerLeastRows));
    if (timeline_h < rows) {
      timeline_h = std::min(rows, body_h);
      panel_fits = body_h - timeline_h >= strip;
      if (!panel_fits) timeline_h = body_h;
    }
  }
  // Fill the window in the DAW view: one part takes the whole body and the other is not drawn.
  const bool filling = tabs.view == EditorMode::Daw && tabs.fill_page;
  const bool show_timeline = !filling || timeline_fills(tabs);
  const bool show_panel = (!filling || !timeline_fills(tabs)) && panel_fits;
  const ImRect timeline(ImVec2(lo.x, body_top), ImVec2(hi.x, body_top + (show_panel ? timeline_h : body_h)));
  // The copy, cut and paste asked for since the views last read them reach each of them in this
  // frame's input; the view that has the keys acts on them.
  edit_requests_to_input(*this);
  if (show_timeline) {
    p.rect_filled(timeline.Min, timeline.Max, {}, t.panel);
    if (tabs.view == EditorMode::Tracker) {
      tracker_frame(*this, timeline, t);
      press_region(*this, timeline);
    } else {
      timeline_frame(*this, timeline, t);
    }
  }
  if (show_timeline && show_panel)
    p.line(ImVec2(lo.x, timeline.Max.y - 0.5f), ImVec2(hi.x, timeline.Max.y - 0.5f), 1, t.border);
  // 44: the tab strip and the middle panel.
  const ImRect panel(ImVec2(lo.x, show_timeline ? timeline.Max.y + 2 : body_top), ImVec2(hi.x, body_bottom));
  // A clip opened in the timeline this frame, whose editor wants more room than the layout made
  // before it opened, shows from the next frame on, when it has that room: its view is set up
  // for the room it is shown in.
  bool hold_clip_page = false;
  if (show_panel && daw && this->timeline && clip_page_shows(*this) &&
      (!clip_editor || clip_editor->view_clip != selection.clip)) {
    const float timeline_least = std::min(std::ceil(timeline_least_height(*this->timeline)), body_h);
    const float wanted = std::min(std::ceil(clip_page_wanted_height(*this)), body_h - timeline_least);
    hold_clip_page = panel.GetHeight() + 2 < wanted - 0.5f;
    if (hold_clip_page) deckwork::kit().repaint = true;
  }
  if (show_panel) draw_middle_panel(*this, panel, host, t, hold_clip_page);
  draw_foot_band(*this, ImRect(ImVec2(lo.x, body_bottom), ImVec2(hi.x, body_bottom + band_h)), t);
  ImGui::End();
  // The learn menu a control opened and the MIDI-learn callout, first of the layers above.
  midi_learn_frame_end(*this, t);
  tolerance_window_frame_end(*this, t);
  instrument_pick_frame(*this, t);
  // The picked clips' pulsing outline and the Merge button's pulse move at kPulseRate frames a
  // second, not at the display's: the idle loop wakes for them.
  if (this->timeline && !this->timeline->picked_clips.empty() && !deckwork::kit().pulses_still)
    pulse_wake = frame_time + 1.0 / kPulseRate;
  else pulse_wake.reset();
  // The windows beside the main window and its floating panels, before the modals: a panel that
  // first shows in the frame a modal opens must begin ahead of it, or the toolkit finds the modal
  // it should go behind not yet shown.
  detached_windows_frame(*this, host, t);
  // The Preferences window and the Shortcuts popup, then 45: the open menu and the dialogs.
  windows_frame(*this, host, t);
  // The Export window, then the file window over it all, with the frame's keys.
  files_frame(*this, t);
  // The help window, after the main window's panels so that it follows what they show, then the
  // help lens.
  windows_frame_end(*this, host, t, help_pressed);
}

void toolbar_frame(App& a, ImVec2 at, float width, const deckwork::Theme& t) {
  if (!a.toolbar) {
    a.toolbar = std::make_unique<toolbar::ToolbarState>();
    a.toolbar->stick_vib = lib::stick_vibrato();  // as the engine plays it, which midi.txt may have set
    a.toolbar->scopes_on = a.tabs.layout.scopes;  // as the view on screen has them
  }
  toolbar::ToolbarState& s = *a.toolbar;
  toolbar::ToolbarContext ctx;
  ctx.playhead = a.transport.playhead;
  ctx.view = uint8_t(a.tabs.view);
  ctx.entry_octave = a.transport.entry_octave;
  ctx.entry_instrument = a.transport.entry_instrument;
  ctx.open_instrument = a.transport.open_instrument;
  ctx.voice_instrument = headers(a).voice_instr;
  ctx.tab_left = a.tabs.left_tab;
  ctx.tab_right = a.tabs.right_tab;
  ctx.snap = a.settings.snap;
  ctx.anchor = a.settings.anchor;
  ctx.clock_bars = a.settings.clock_bars;
  ctx.raster_bars = a.settings.raster_bars;
  ctx.split_panes = a.tabs.side_by_side;
  ctx.fill_on = a.tabs.fill_page;
  ctx.play_along_voices = headers(a).play_along_voices;
  ctx.voice_colours = a.settings.voice_colours;
  ctx.transport_height = a.transport.transport_height;
  ctx.transport_detached = a.windows.transport_detached;
  ctx.signal_open = a.tabs.layout.signal;
  ctx.signal_detached = a.windows.signal_window;
  ctx.frames_open = a.tabs.layout.frames;
  ctx.listen_mode = a.listen.mode;
  ctx.midi_learn_target = a.listen.midi_learn_target;
  ctx.learn_marked = midi_state(a).learn.seen_last;
  ctx.learn = [&a](const ImRect& r, bool right_clicked, std::span<const keys::LearnEntry> entries) {
    midi_learn_control(a, r, right_clicked, entries);
  };
  if (a.timeline) ctx.picked_clips = a.timeline->picked_clips;
  ctx.clip_drag_running = a.timeline && a.timeline->drag.has_value();
  ctx.hex_data = a.settings.hex_data;
  ctx.ui_time = a.frame_time;
  ctx.status = &a.status.message();  // the Raster box shows a failed read or write's code
  // The take recorder's: a running take, and why the last one was not kept.
  ctx.take_running = a.transport.take != nullptr;
  s.take_warning = a.transport.take_message;
  auto icon = [&a](size_t i) { return i < a.icons.size() ? &a.icons[i] : nullptr; };
  ctx.icons.snap = icon(10);
  ctx.icons.follow = icon(19);  // the cross-hair circle
  ctx.icons.anchor = icon(20);
  ctx.icons.fill = icon(21);
  ctx.icons.scopes = icon(18);
  ctx.icons.signal = icon(24);
  ctx.icons.frames = icon(25);  // a grid: the frames view is a table of frames
  ctx.right_group = [&a, &t](ImVec2 right_top, float row_height) {
    return draw_merge_and_lens(a, t, right_top, row_height);
  };
  toolbar::ToolbarRequests out;
  a.toolbar_height = toolbar::draw_toolbar(s, ctx, a.requests, out, t, at, width);
  // The Scopes switch is the view's scopes flag, which a recalled page sets and a stored one keeps.
  a.tabs.layout.scopes = s.scopes_on;
  register_toolbar_lens_labels(a);
  // What the toolbar's controls changed: each value has its one owner here.
  if (out.view) a.tabs.view = EditorMode(*out.view);
  if (out.playhead) {
    a.transport.playhead = *out.playhead;
    lib::seek(uint32_t(std::max(0.0, a.transport.playhead)));
  }
  if (out.entry_octave) a.transport.entry_octave = *out.entry_octave;
  if (out.entry_instrument) a.transport.entry_instrument = *out.entry_instrument;
  if (out.open_instrument) a.transport.open_instrument = *out.open_instrument;
  if (out.voice_instrument) headers(a).voice_instr = *out.voice_instrument;
  if (out.snap) a.settings.snap = *out.snap;
  if (out.anchor) a.settings.anchor = *out.anchor;
  if (out.raster_bars) a.settings.raster_bars = *out.raster_bars;
  if (out.open_tab) a.open_tab(*out.open_tab, kNoTab);
  // After the tab, whose page may carry its own switches: the click holds.
  if (out.signal_open) set_signal_open(a, *out.signal_open);
  if (out.frames_open) a.tabs.layout.frames = *out.frames_open;
  if (out.clear_status) a.status.clear();
  if (out.fill) run_action(a, keys::kind::Fill, 0, a.frame_time);
  if (out.stick_vib_sent) save_midi_settings(a);
  if (out.pick_capacity_over) {
    if (!a.caps_page) a.caps_page = std::make_unique<pages::CapsPageState>();
    pages::select_first_over(*a.caps_page, pages::capacity_view());
  }
  a.toolbar_wake.reset();
  if (out.repaint_in) {
    if (*out.repaint_in <= 0.02) deckwork::kit().repaint = true;
    else a.toolbar_wake = a.frame_time + *out.repaint_in;
  }
}

void make_timeline(App& a) {
  if (a.timeline) return;
  a.timeline = std::make_unique<timeline::TimelineState>();
  a.timeline->last_command_values = &a.last_command_values;
}

timeline::TimelineInputs timeline_inputs(const App& a) {
  timeline::TimelineInputs in;
  in.snap = a.settings.snap;
  in.anchor = a.settings.anchor;
  if (a.toolbar) in.follow_playback = a.toolbar->follow_playback;
  in.scopes_shown = a.tabs.layout.scopes;  // the toolbar's Scopes switch
  in.scope_width = a.settings.scope_w;
  in.voice_playheads = a.transport.voice_positions;
  // The maximised scope is the App's layout: the timeline's maximise buttons set it.
  in.max_scope = a.tabs.layout.max && *a.tabs.layout.max < 3 ? std::optional<std::size_t>(*a.tabs.layout.max) : std::nullopt;
  in.max_scope_icon = a.icons.size() > 18 ? &a.icons[18] : nullptr;
  in.voice_colours = a.settings.voice_colours;
  in.entry_instrument = a.transport.entry_instrument, in.entry_octave = a.transport.entry_octave;
  in.open_clip = a.selection.clip;
  return in;
}

void take_timeline_refusal(App& a) {
  if (!a.timeline) return;
  if (auto r = std::exchange(a.timeline->refusal, std::nullopt)) a.status.set(r->code, std::move(r->text));
}

void timeline_frame(App& a, const ImRect& area, const deckwork::Theme& t) {
  make_timeline(a);
  timeline::TimelineState& s = *a.timeline;
  const timeline::TimelineInputs in = timeline_inputs(a);
  timeline::refresh(s);
  timeline::live_header_fields(s, lib::voice_peaks(), lib::sid_registers_now());
  const bool follow = lib::transport_state() == lib::PlayState::playing;
  const std::vector<deckwork::ClipLaneEvent> events = timeline::draw_timeline(s, in, area, follow, t);
  s.moved_clips.clear();
  timeline::apply_timeline_events(s, in, events);
  take_timeline_refusal(a);
  take_voice_menu_request(a);
  take_header_request(a);
  // The clip open in the clip editor follows a move to its new place.
  for (const auto& [from, to] : s.moved_clips)
    if (a.selection.clip == from) {
      a.selection.clip = to;
      break;
    }
  // What the scope column asked for: the grip's width (kept in editor.txt), a maximised box.
  if (const auto w = std::exchange(s.scope_width_request, std::nullopt)) a.settings.scope_w = *w;
  if (const auto v = std::exchange(s.maximise_request, std::nullopt)) a.tabs.layout.max = uint8_t(*v);
  press_region(a, area);
  // The context menus first: an entry that is an action of the table runs through the executor
  // here and is read with the keys below, as its key would be.
  timeline::draw_context_menus(s);
  take_timeline_refusal(a);
  const std::optional<keys::Action> menu_action = std::exchange(s.action_request, std::nullopt);
  if (menu_action) {
    run_action(a, menu_action->kind, menu_action->param, a.frame_time);
    edit_requests_to_input(a);  // a copy, cut or paste of the menu is read below
  }
  const bool clip_tab = a.tabs.left_tab == kTabClip || (a.tabs.side_by_side && a.tabs.right_tab == kTabClip);
  // The keys are the timeline's unless the clip editor, the instrument page or the Clip list was
  // clicked last (a Delete there must not take the clips picked here too).
  const bool list_keys = a.tabs.focus_region == kClipListFocus &&
                         (a.tabs.left_tab == kTabClipList || (a.tabs.side_by_side && a.tabs.right_tab == kTabClipList));
  const bool keys_here = menu_action || (!s.drag && !a.text_focus && !list_keys &&
                                         !(a.selection.clip && clip_tab && a.tabs.focus_region != 0) &&
                                         keys_place(a) != keys::kInstrumentEditor);
  if (keys_here) {
    timeline::TimelineKeyInput keys_in;
    keys_in.anchor = in.anchor;
    for (const deckwork::ClipboardEvent& c : deckwork::kit().input.clipboard) {
      if (c.kind == deckwork::ClipKind::Copy) keys_in.copy = true;
      else if (c.kind == deckwork::ClipKind::Cut) keys_in.cut = true;
      else keys_in.paste = c.text;
    }
    timeline::timeline_keys(s, keys_in, a.transport.playhead);
    take_timeline_refusal(a);
    for (const uint8_t k : {keys::kind::OpenAt, keys::kind::OpenSelected})
      if (action_fired(k)) run_action(a, k, 0, a.frame_time);
  }
  if (!s.drag && !a.text_focus) timeline::fit_keys(s);
  voice_menu_frame(a, t);
  timeline::draw_event_popup(s, t);
  if (s.playhead_request) a.transport.playhead = *std::exchange(s.playhead_request, std::nullopt);
  if (s.command_request) run_timeline_command(a, *std::exchange(s.command_request, std::nullopt));
  take_timeline_refusal(a);
}

void App::on_exit() {
  browser::wait_for_readers();
  // A change to the window state made less than a second before closing is kept.
  window_state_exit(*this);
  if (files.recovery) {
    files.recovery->end_session();
    files.recovery.reset();
  }
}

}  // namespace app
