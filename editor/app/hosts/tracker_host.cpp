#include "app/hosts/tracker_host.h"

#include "app/app.h"
#include "app/hosts/header_host.h"
#include "app/hosts/instrument_host.h"
#include "app/hosts/live_host.h"

#include "views/signal/output_box.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"
#include "views/tracker/tracker.h"

#include "live/live_state.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include "deckwork/kit.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The FFT picture's settings from the Preferences, and its lines for the scope box's height
// (labelled only in a box at least 80 high).
void fft_picture(const App& a, tracker::TrackerContext::Fft& f) {
  f.tilt = signal_view::tilt_db(a.settings.fft_tilt);
  f.smoothing = signal_view::smoothing_octaves(a.settings.fft_smooth);
  f.from = a.settings.fft_floor;
  f.to = a.settings.fft_top;
  f.axis = signal_view::fft_axis_marks();
  const float height = (a.tracker ? a.tracker->scope_band_height : 72) - 6;
  const float span = float(f.to - f.from);
  for (signal_view::LevelLine& l : signal_view::fft_level_lines(f.from, f.to, height, deckwork::ui_scale()))
    f.levels.push_back({span > 0 ? float(l.level - f.from) / span : 0.0f, height >= 80 ? std::move(l.label) : ""});
}

tracker::TrackerContext context_of(App& a) {
  tracker::TrackerContext c;
  c.playing = lib::transport_state() == lib::PlayState::playing;
  c.follow_playback = a.toolbar ? a.toolbar->follow_playback : true;
  // While playing each voice column rides its own voice, which can loop before the others: the
  // transport reads the voices' places once a frame.
  c.voice_positions = a.transport.voice_positions;
  c.playhead = a.transport.playhead;
  c.entry_octave = a.transport.entry_octave;
  c.entry_instrument = a.transport.entry_instrument;
  c.text_focus = a.text_focus;
  c.last_command_values = &a.last_command_values;
  c.voice_colours = a.settings.voice_colours;
  c.scopes_shown = a.toolbar ? a.toolbar->scopes_on : true;
  c.scope_mode = a.timeline ? a.timeline->scope_mode : a.settings.scope_mode;
  c.normalise_scopes = a.timeline && a.timeline->normalise_scopes;
  c.silenced = timeline::voice_mute_mask(headers(a));
  if (c.scope_mode == 3) fft_picture(a, c.fft);
  const deckwork::FrameInput& in = deckwork::kit().input;
  c.presses = in.presses;
  c.keys_down = ImGui::GetIO().KeysDown;
  // Shift + Delete and Shift + Insert are the Tracker's row keys, not the system's cut and paste.
  auto pressed = [&](SDL_Scancode code) {
    return std::any_of(in.presses.begin(), in.presses.end(),
                       [&](const deckwork::KeyPress& p) { return p.scancode == code && p.mods.shift && !p.mods.ctrl; });
  };
  // The instrument page below takes copy and paste while it was pressed last and shows: a key
  // goes to one place.
  const bool page_keys =
      a.tabs.focus_region == kInstrumentFocus &&
      (a.tabs.left_tab == kTabInstrument || (a.tabs.side_by_side && a.tabs.right_tab == kTabInstrument));
  for (const deckwork::ClipboardEvent& e : in.clipboard) {
    if (page_keys) break;
    if (e.kind == deckwork::ClipKind::Copy) c.copy = true;
    else if (e.kind == deckwork::ClipKind::Cut && !pressed(SDL_SCANCODE_DELETE)) c.cut = true;
    else if (e.kind == deckwork::ClipKind::Paste && !pressed(SDL_SCANCODE_INSERT)) c.paste = e.text;
  }
  return c;
}

constexpr double kNoteTail = 0.8;

void act_on(App& a, const tracker::TrackerRequests& out) {
  // The keys move the cursor and the playhead together, the wheel the playhead alone, a click or
  // a drag the cursor alone; Play starts from the cursor's row.
  if (out.seek || out.seek_only) {
    const uint32_t row = out.seek ? *out.seek : *out.seek_only;
    a.transport.playhead = row;
    if (out.seek) a.transport.tracker_row = row;
    a.transport.voice_positions = {a.transport.playhead, a.transport.playhead, a.transport.playhead};
    lib::seek(row);
  }
  if (out.cursor_row) a.transport.tracker_row = *out.cursor_row;
  if (out.status) a.set_status(out.status->first, out.status->second);
  if (out.clipboard && deckwork::kit().set_clipboard) deckwork::kit().set_clipboard(*out.clipboard);
  if (out.audition) {
    // The entry note sounds on the cursor's voice beside the armed (or play-along) voices.
    const uint8_t voices = uint8_t(headers(a).play_along_voices | (1u << out.audition->voice));
    hold_keys_voices(a, kHoldTrackerNote, voices, a.frame_time + kNoteTail);
    live::audition_note(live::shared(), out.audition->voice, out.audition->note, out.audition->instrument);
  }
  if (out.silence) live::silence_voice(live::shared(), *out.silence);
  // A scope box's click mutes its voice as the voice header's mute does: one mute state.
  if (out.flip_mute) timeline::toggle_mute(*a.timeline, *out.flip_mute);
  if (out.scope_mode) {
    if (a.timeline) a.timeline->scope_mode = *out.scope_mode;
    lib::set_scope_mode(*out.scope_mode);
  }
}

// The entry note's voices stay the live keys' while its key is held and for a release's tail
// after; the live keys hand them back then.
void hold_entry_note_voices(App& a, const tracker::TrackerState& s) {
  const KeysVoicesHold& h = a.transport.keys_holds[kHoldTrackerNote];
  if (s.sounding && a.frame_time < h.until) hold_keys_voices(a, kHoldTrackerNote, h.voices, a.frame_time + kNoteTail);
}

}  // namespace

void tracker_action(App& a, uint8_t kind) {
  if (a.tabs.view == EditorMode::Tracker) keys::push_held(keys::Action{kind, 0});
}

void tracker_frame(App& a, const ImRect& area, const deckwork::Theme& t) {
  if (!a.tracker) {
    a.tracker = std::make_unique<tracker::TrackerState>();
    a.tracker->show_automation = a.settings.tracker_auto;
    a.tracker->show_tables = a.settings.tracker_table;
    a.tracker->cursor.row = a.transport.tracker_row;
  }
  tracker::TrackerState& s = *a.tracker;
  // Tab moves the Tracker's cursor: the toolkit's tabbing to the next text field is called off.
  const bool tab = std::any_of(deckwork::kit().input.presses.begin(), deckwork::kit().input.presses.end(),
                               [](const deckwork::KeyPress& p) { return p.key == SDLK_TAB; });
  if (tab && !a.text_focus) ImGui::NavMoveRequestCancel();
  a.settings.table_w = std::clamp(a.settings.table_w, 160.0f, 640.0f);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImRect view = area, tables;
  if (s.show_tables) {
    // In a narrow window the table column gives up width, down to its least, so that a voice
    // column fits beside it.
    const float table_w =
        std::clamp(area.GetWidth() - spacing - tracker::voice_column_width(s), 160.0f, a.settings.table_w);
    view.Max.x = area.Min.x + std::max(area.GetWidth() - table_w - spacing, 240.0f);
    tables = ImRect(ImVec2(view.Max.x + spacing, area.Min.y), area.Max);
  }
  const tracker::TrackerRequests out = tracker::draw_tracker_view(s, context_of(a), view, t);
  act_on(a, out);
  hold_entry_note_voices(a, s);
  if (s.show_tables) {
    const float drag = tracker::draw_tables_column(s, tables, t, a.settings.voice_colours);
    a.settings.table_w = std::clamp(a.settings.table_w - drag, 160.0f, 640.0f);
  }
  a.transport.tracker_voice = s.cursor.voice;
  a.settings.tracker_auto = s.show_automation;
  a.settings.tracker_table = s.show_tables;
}

}  // namespace app
