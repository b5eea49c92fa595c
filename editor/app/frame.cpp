// The main window's frame, in its fixed order: look, closing, modal keys, drops and title,
// transport and input, history, shortcuts, frame keys, the status bar, the top bar, the
// recovery copy, the timeline area, the middle panel, and last the menus and dialogs.
#include "app/hosts/clip_host.h"
#include "app/hosts/editor_prefs.h"
#include "app/frame_parts.h"
#include "app/hosts/file_host.h"
#include "app/bars/foot_band.h"
#include "app/hosts/help_host.h"
#include "app/windows/help_lens.h"
#include "app/windows/detached.h"
#include "app/hosts/live_host.h"
#include "app/windows/new_song_dialog.h"
#include "app/windows/popups.h"
#include "app/hosts/prefs_host.h"
#include "app/hosts/keys_bridge.h"
#include "app/art/pictures.h"
#include "app/bars/toolbar_group.h"

#include "ui/editor_prefs.h"
#include "ui/key_capture.h"

#include "views/files/channel.h"
#include "views/timeline/timeline.h"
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
#include "deckwork/png.h"
#include "deckwork/style.h"

#include <cmath>
#include <utility>
#include <cstdio>

namespace app {

using deckwork::Painter;

void App::load_splash_logo(WindowHost& host) {
  if (splash_loaded) return;
  splash_loaded = true;
  auto img = deckwork::decode_png(splash_png());
  if (!img) {
    std::fprintf(stderr, "splash logo: %s\n", img.error().c_str());
    return;
  }
  splash_bg = img->rgba.size() >= 4 ? deckwork::Color32::rgb(img->rgba[0], img->rgba[1], img->rgba[2])
                                    : deckwork::Color32::rgb(0, 0, 0);
  if (splash) host.destroy_texture(splash);
  splash = host.create_texture(*img, true);
  splash_w = img->width;
  splash_h = img->height;
}

namespace {

bool escape_pressed() {
  for (const deckwork::KeyPress& k : deckwork::kit().input.presses)
    if (k.key == SDLK_ESCAPE && !k.repeat) return true;
  return false;
}

void swallow_keyboard() {
  deckwork::FrameInput& in = deckwork::kit().input;
  in.presses.clear();
  in.clipboard.clear();
  in.text.clear();
}

void modal_keyboard(App& a) {
  const bool modal = a.pending_request || a.about_open || a.bend_room || a.new_song_dialog;
  if (!modal) return;
  const bool esc = escape_pressed();
  const bool enter = !a.pending_request && !a.bend_room && a.new_song_dialog && new_song_enter_pressed(a);
  swallow_keyboard();
  if (enter) answer_new_song(a, true);
  if (!esc) return;
  // The topmost answers: the prompt, the bend-room warning, the New song dialog, About.
  if (a.pending_request) a.pending_request.reset();
  else if (a.bend_room) answer_bend_room(a, false);
  else if (a.new_song_dialog) { if (!a.text_focus) answer_new_song(a, false); }
  else if (a.about_open) a.about_open = false;
}

void closing(App& a, WindowHost& host) {
  if (!host.close_requested()) return;
  if (a.exit_confirmed) {
    host.close();
    return;
  }
  if (lib::has_unsaved_changes()) {
    host.cancel_close();
    if (!a.pending_request) {
      PendingRequest r;
      r.kind = SongRequest::CloseWindow;
      a.pending_request = r;
    }
    return;
  }
  a.exit_confirmed = true;
  host.close();
}

void playhead_sync(App& a) {
  const lib::PlayState state = lib::transport_state();
  const bool playing = state == lib::PlayState::playing;
  if (playing || (a.was_playing && state == lib::PlayState::paused)) {
    const double heard = double(lib::heard_playhead_tick(std::chrono::steady_clock::now()));
    a.playhead = heard;
  }
  a.voice_positions = {a.playhead, a.playhead, a.playhead};
  a.was_playing = playing;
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

void file_shortcuts(App& a) {
  if (action_fired(act::new_song)) a.new_song_dialog = new_song_dialog_defaults();
  if (action_fired(act::new_instance, 0, false)) a.new_instance();
  if (action_fired(act::open)) {
    PendingRequest r;
    r.kind = SongRequest::Open;
    a.run_or_ask_save(r);
  }
  const bool save_as = action_fired(act::save_as);
  if (save_as) a.file_request = FileRequestField{FileRequest::SaveAs, 0};
  if (!save_as && action_fired(act::save)) a.save_song();
}

void frame_consumed_actions(App& a) {
  static constexpr uint8_t kinds[] = {act::stop, act::to_start, act::record, act::metronome, act::loop,
                                      act::chase, act::rec_start, act::rec_end, act::set_start, act::set_loop,
                                      act::set_end};
  for (uint8_t k : kinds)
    if (action_fired(k)) run_action(a, k, 0, a.frame_time);
  for (uint8_t v = 0; v < 3; ++v) {
    if (action_fired(act::legato, v)) run_action(a, act::legato, v, a.frame_time);
  }
  for (uint8_t v = 0; v < 3; ++v)
    if (action_fired(act::rec_arm, v)) run_action(a, act::rec_arm, v, a.frame_time);
  static constexpr uint8_t groups[] = {act::voices_legato, act::voices_rec_arm, act::voices_mute,
                                       act::voices_solo, act::anchor, act::transport_window, act::inspector};
  for (uint8_t k : groups)
    if (action_fired(k)) run_action(a, k, 0, a.frame_time);
}

void page_keys(App& a) {
  for (uint8_t slot = 0; slot < 10; ++slot)
    if (action_fired(act::page, slot)) a.recall_page(slot);
  if (action_fired(act::pages)) a.shortcuts_page = ImGui::GetIO().MousePos;
  if (action_fired(act::preferences)) a.prefs_page = a.last_prefs_page;
  if (action_fired(act::page_back)) a.page_step(-1);
  if (action_fired(act::page_fwd)) a.page_step(1);
}

void frame_keys(App& a) {
  // Escape closes one thing a press: an open menu first.
  bool esc_taken = menu_escape(a);
  // Then the timeline's context menu or its event popup.
  if (!esc_taken && a.timeline && escape_pressed()) esc_taken = timeline::escape_closes(*a.timeline);
  if (!a.text_focus && !esc_taken && action_fired(act::close)) {
    uint8_t& tab = a.side_by_side && a.working_side == 1 ? a.right_tab : a.left_tab;
    if (tab == kTabClip) a.selection.clip.reset();
    tab = kNoTab;
  }
  if (a.text_focus) return;
  if (action_fired(act::lens)) a.lens_on = !a.lens_on;
  if (action_fired(act::oct_down)) run_action(a, act::oct_down, 0, a.frame_time);
  if (action_fired(act::oct_up)) run_action(a, act::oct_up, 0, a.frame_time);
  if (action_fired(act::instr_down)) run_action(a, act::instr_down, 0, a.frame_time);
  if (action_fired(act::instr_up)) run_action(a, act::instr_up, 0, a.frame_time);
  if (action_fired(act::flash) && (a.left_tab == kTabInstrument || (a.side_by_side && a.right_tab == kTabInstrument)))
    a.flash_request = std::pair<uint8_t, double>(uint8_t(a.open_instrument), a.frame_time);
}

}  // namespace

void App::frame_transport_keys() {
  if (action_fired(act::play)) play_pause();
  if (action_fired(act::play_top)) run_action(*this, act::play_top, 0, frame_time);
  if (action_fired(act::play_clip)) push_held(act::play_clip, 0);
}

void App::recovery_step(WindowHost&) {
  if (!recovery) return;
  const bool recording = record && armed_voices != 0 && lib::transport_state() == lib::PlayState::playing;
  std::optional<std::string> path;
  if (song_path) path = song_path->string();
  std::optional<RecoveryNote> change = recovery->frame(frame_time, recording, lib::ui_state(), path);
  if (!change) return;
  if (change->code.empty()) status.clear_if(StatusCode::R03);
  else if (auto code = status_code_from_text(change->code)) set_status(*code, change->text);
}

// What the views asked for in the last frame: each field acted on and emptied.
void App::apply_requests(WindowHost& host) {
  Requests& r = requests;
  if (r.file) file_request = std::exchange(r.file, std::nullopt);
  if (r.song) {
    PendingRequest p;
    p.kind = *r.song;
    if (r.open_path) p.path = *r.open_path;
    r.song.reset();
    r.open_path.reset();
    if (p.kind == SongRequest::CloseWindow) {
      if (lib::has_unsaved_changes()) pending_request = p;
      else open_or_new_song(p, &host);
    } else if (p.kind == SongRequest::OpenImport) {
      open_import();
    } else if (p.kind != SongRequest::OpenFile || !p.path.empty()) {
      run_or_ask_save(std::move(p));
    }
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
      case TransportRequest::PlayTop: run_action(*this, act::play_top, 0, frame_time); break;
      case TransportRequest::PlayClip: push_held(act::play_clip, 0); break;
    }
    r.transport.reset();
  }
  if (r.seek_tick) {
    playhead = *r.seek_tick;
    lib::seek(*r.seek_tick);
    r.seek_tick.reset();
  }
  r.apply_status(status);
  std::vector<keys::Action> actions = std::move(r.actions);
  r.actions.clear();
  for (const keys::Action& a : actions) run_action(*this, a.kind, a.param, frame_time);
}

bool App::wants_repaint() const {
  return lib::transport_state() == lib::PlayState::playing || pending_request.has_value();
}

std::optional<double> App::wake_at() const {
  std::optional<double> at = recovery ? recovery->wake_at() : std::nullopt;
  if (toolbar_wake && (!at || *toolbar_wake < *at)) at = toolbar_wake;
  if (window_lines_wake && (!at || *window_lines_wake < *at)) at = window_lines_wake;
  if (const auto ear = clip_ear_wake(*this); ear && (!at || *ear < *at)) at = ear;
  return at;
}

void App::frame(deckwork::Ui& ui, WindowHost& host) {
  frame_ui = &ui;
  // 1 to 5: the clock and the look.
  frame_time = ImGui::GetTime();
  // What the engine's workers finished: a count-in plan, the instruments live notes from the
  // MIDI threads asked for, the chip the callback handed back.
  lib::poll_engine_jobs();
  lens_labels.clear();
  theme_index = app::theme_index() == 1 ? 1 : 0;  // Preferences may switch it
  const deckwork::Theme& t = theme_of(*this);
  deckwork::apply_theme(ImGui::GetCurrentContext(), t);
  // 6 and 7: closing, and the keys of an open modal question.
  closing(*this, host);
  modal_keyboard(*this);
  file_window_take_keys(*this);
  // 10 and 11: files dropped on the window; the title.
  if (!deckwork::kit().input.dropped_files.empty()) handle_drops(deckwork::kit().input.dropped_files, host);
  const std::string title = window_title();
  if (title != title_sent) {
    host.set_title(title);
    title_sent = title;
  }
  // Keys typed in the windows of their own act here; a press under the lens is the lens's.
  take_forwarded_input(deckwork::kit().input);
  help_lens_take_click(*this);
  // 12 to 16: transport, the held actions, queued requests, full screen.
  // The Keys page's listening row takes its key first; then the held actions are emptied.
  keys_frame_start(listen, prefs_page == 3, deckwork::kit().input, status, &ImGui::GetIO());
  // 12: the input dispatcher: the play-along's note keys.
  live_input_frame(*this);
  lib::sync_locators();
  edit_requests.clear();
  paste_requested = false;
  output_status(*this);
  apply_requests(host);
  if (action_fired(act::full_screen)) host.set_full_screen(!host.full_screen());
  // 23 to 26: the playhead, then the history.
  playhead_sync(*this);
  frame_keys_and_history(host);
  // 27 to 32: shortcuts, only while no text field has the keyboard.
  if (!text_focus) {
    file_shortcuts(*this);
    frame_transport_keys();
    frame_consumed_actions(*this);
    page_keys(*this);
    if (view == EditorMode::Daw && action_fired(act::fill)) fill_page = !fill_page;
  }
  // 34: frame keys.
  frame_keys(*this);
  const bool help_key = !text_focus && action_fired(act::help);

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
  const float tool_h = std::max(transport_height, toolbar_height) + 8;
  p.rect_filled(ImVec2(lo.x, tool_top), ImVec2(hi.x, tool_top + tool_h), {}, t.inset);
  const float transport_end = transport_detached ? lo.x : draw_transport_row(*this, ImVec2(lo.x + 6, tool_top + 4), t);
  toolbar_frame(*this, ImVec2(transport_end + 12, tool_top + 4), hi.x - transport_end - 18, t);
  p.line(ImVec2(lo.x, tool_top + tool_h - 0.5f), ImVec2(hi.x, tool_top + tool_h - 0.5f), 1, t.border);
  // 40: the window state for editor.txt; 41: the recovery copy.
  window_state_step(*this);
  recovery_step(host);
  // 42: the timeline area.
  // The foot band (piano keys or output box) over the status bar.
  const float band_h = foot_band_height(*this);
  const float body_top = tool_top + tool_h, body_bottom = hi.y - status_h - band_h;
  const float timeline_h = std::round((body_bottom - body_top) * 0.42f);
  const ImRect timeline(ImVec2(lo.x, body_top), ImVec2(hi.x, body_top + timeline_h));
  p.rect_filled(timeline.Min, timeline.Max, {}, t.panel);
  timeline_frame(*this, timeline, t);
  p.line(ImVec2(lo.x, timeline.Max.y - 0.5f), ImVec2(hi.x, timeline.Max.y - 0.5f), 1, t.border);
  // 44: the tab strip and the middle panel.
  draw_middle_panel(*this, ImRect(ImVec2(lo.x, timeline.Max.y + 2), ImVec2(hi.x, body_bottom)), host, t);
  draw_foot_band(*this, ImRect(ImVec2(lo.x, body_bottom), ImVec2(hi.x, body_bottom + band_h)), t);
  ImGui::End();
  // The Preferences window and the Shortcuts popup, then 45: the open menu and the dialogs.
  draw_preferences(*this, t);
  draw_shortcuts_popup(*this, t);
  draw_open_menu(*this, host);
  draw_menus_and_dialogs(*this, host, t);
  // The Export window, then the file window over it all, with the frame's keys.
  export_window_frame(*this, t);
  file_window_open_step(*this);
  file_window_frame(*this, t);
  // The help window, after the main window's panels so that it follows what they show.
  help_frame(*this, host, help_key);
  // The other windows beside the main window and its floating panels, then the help lens.
  detached_windows_frame(*this, host, t);
  help_lens_frame(*this, t);
}

void toolbar_frame(App& a, ImVec2 at, float width, const deckwork::Theme& t) {
  if (!a.toolbar) {
    a.toolbar = std::make_unique<toolbar::ToolbarState>();
    a.toolbar->snap = a.settings.snap;
    a.toolbar->anchor = a.settings.anchor;
    a.toolbar->clock_bars = a.settings.clock_bars;
    a.toolbar->raster_bars = a.settings.raster_bars;
  }
  toolbar::ToolbarState& s = *a.toolbar;
  uint8_t view = uint8_t(a.view);
  toolbar::ToolbarContext ctx(a.playhead, view, a.entry_octave, a.entry_instrument, a.open_instrument,
                              a.voice_instrument, a.left_tab, a.right_tab);
  ctx.split_panes = a.side_by_side;
  ctx.right_pane_active = a.working_side == 1;
  ctx.play_along_voices = a.play_along_voices;
  ctx.voice_colours = a.settings.voice_colours;
  ctx.transport_height = a.transport_height;
  ctx.transport_detached = a.transport_detached;
  ctx.listen_mode = a.listen.mode;
  ctx.midi_learn_target = a.listen.midi_learn_target;
  ctx.picked_clips = a.picked_clips;
  ctx.clip_drag_running = a.timeline && a.timeline->drag.has_value();
  ctx.hex_data = a.settings.hex_data;
  ctx.ui_time = a.frame_time;
  auto icon = [&a](size_t i) { return i < a.icons.size() ? &a.icons[i] : nullptr; };
  ctx.icons.snap = icon(10);
  ctx.icons.anchor = icon(20);
  ctx.icons.fill = icon(21);
  ctx.icons.scopes = icon(18);
  ctx.icons.signal = icon(24);
  ctx.right_group = [&a, &t](ImVec2 right_top, float row_height) {
    return draw_merge_and_lens(a, t, right_top, row_height);
  };
  toolbar::ToolbarRequests out;
  const double playhead_before = a.playhead;
  a.toolbar_height = toolbar::draw_toolbar(s, ctx, a.requests, out, t, at, width);
  register_toolbar_lens_labels(a);
  a.view = EditorMode(view);
  if (a.playhead != playhead_before) lib::seek(uint32_t(std::max(0.0, a.playhead)));
  a.settings.snap = s.snap;
  a.settings.anchor = s.anchor;
  a.settings.clock_bars = s.clock_bars;
  a.settings.raster_bars = s.raster_bars;
  if (out.clear_status) a.status.clear();
  if (out.pick_capacity_over) {
    a.open_tab(kTabCapacity, kNoTab);
    if (!a.caps_page) a.caps_page = std::make_unique<pages::CapsPageState>();
    pages::select_first_over(*a.caps_page, pages::capacity_view());
  }
  a.toolbar_wake.reset();
  if (out.repaint_in) {
    if (*out.repaint_in <= 0.02) deckwork::kit().repaint = true;
    else a.toolbar_wake = a.frame_time + *out.repaint_in;
  }
}

void timeline_frame(App& a, const ImRect& area, const deckwork::Theme& t) {
  if (!a.timeline) a.timeline = std::make_unique<timeline::TimelineState>();
  timeline::TimelineState& s = *a.timeline;
  s.status = &a.status;
  s.anchor = a.settings.anchor;
  // The toolbar's Snap and Follow switches: snapping to the grid the ruler shows, or not at all.
  s.lane.snap = a.settings.snap ? 1.0 : 0.0;
  if (a.toolbar) s.follow_playback = a.toolbar->follow_playback, s.scopes_shown = a.toolbar->scopes_on;
  s.scope_width = a.settings.scope_w;
  s.voice_playheads = a.voice_positions;
  // The maximised scope is the App's layout: the timeline's maximise buttons set it.
  s.max_scope = a.layout.max && *a.layout.max < 3 ? std::optional<std::size_t>(*a.layout.max) : std::nullopt;
  s.max_scope_icon = a.icons.size() > 18 ? &a.icons[18] : nullptr;
  s.voice_colours = a.settings.voice_colours;
  // The voice headers show the toolbar's Instr and Oct where a voice has none of its own.
  if (s.headers.entry_instrument != a.entry_instrument || s.headers.entry_octave != a.entry_octave) {
    s.headers.entry_instrument = a.entry_instrument, s.headers.entry_octave = a.entry_octave;
    timeline::timeline_tracks(s);
  }
  // One mute and solo state: the maximised scope flips the App's, the headers the timeline's.
  s.headers.voice_mute = a.voice_mute;
  s.headers.voice_solo = a.voice_solo;
  timeline::refresh(s);
  timeline::live_header_fields(s, lib::voice_peaks(), lib::sid_registers_now());
  const bool follow = lib::transport_state() == lib::PlayState::playing;
  const std::vector<deckwork::ClipLaneEvent> events = timeline::draw_timeline(s, area, follow, t);
  s.moved_clips.clear();
  timeline::apply_timeline_events(s, events);
  // The clip open in the clip editor follows a move to its new place.
  for (const auto& [from, to] : s.moved_clips)
    if (a.selection.clip == from) {
      a.selection.clip = to;
      break;
    }
  a.settings.scope_w = s.scope_width;  // as the grip left it, for editor.txt
  // Where the last press landed: the timeline, or the panels below it.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (area.Contains(m)) a.focus_region = 0, a.timeline_clicked = true;
    else if (m.y >= area.Max.y) a.focus_region = 1;
  }
  const bool clip_tab = a.left_tab == kTabClip || (a.side_by_side && a.right_tab == kTabClip);
  const bool keys_here = !s.drag && !a.text_focus && !(a.selection.clip && clip_tab && a.focus_region != 0);
  if (keys_here) {
    timeline::TimelineKeyInput in;
    for (const deckwork::ClipboardEvent& c : deckwork::kit().input.clipboard) {
      if (c.kind == deckwork::ClipKind::Copy) in.copy = true;
      else if (c.kind == deckwork::ClipKind::Cut) in.cut = true;
      else in.paste = c.text;
    }
    for (EditRequest r : a.edit_requests) (r == EditRequest::Copy ? in.copy : in.cut) = true;
    if (a.paste_requested && !in.paste && deckwork::kit().get_clipboard) in.paste = deckwork::kit().get_clipboard();
    timeline::timeline_keys(s, in, a.playhead);
    for (const uint8_t k : {act::open_at, act::open_selected})
      if (action_fired(k)) run_action(a, k, 0, a.frame_time);
  }
  if (!s.drag && !a.text_focus) {
    timeline::fit_keys(s);
    // The arm keys, wherever the focus is: V1 to V3, and 3 the focused voice.
    for (uint8_t v = 0; v < 4; ++v)
      if (action_fired(act::arm, v)) run_action(a, act::arm, v, a.frame_time);
  }
  timeline::draw_context_menus(s);
  if (s.locator_request) {
    const auto [which, tick] = *std::exchange(s.locator_request, std::nullopt);
    toolbar::set_locator_point(which, tick, false);
  }
  if (s.max_scope) a.layout.max = uint8_t(*s.max_scope);
  timeline::draw_event_popup(s);
  if (s.playhead_request) a.playhead = *std::exchange(s.playhead_request, std::nullopt);
  if (s.open_request) open_clip(a, *std::exchange(s.open_request, std::nullopt));
  a.picked_clips = s.picked_clips;
  a.voice_mute = s.headers.voice_mute;
  a.voice_solo = s.headers.voice_solo;
}

void App::on_exit() {
  browser::wait_for_readers();
  // A change to the window state made less than a second before closing is kept.
  window_state_exit(*this);
  if (recovery) {
    recovery->end_session();
    recovery.reset();
  }
}

}  // namespace app
