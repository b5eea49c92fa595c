// The whole action table walked through the real App: every one of its rows, from the state it
// starts from, set off as a musician sets it off (its shipped key through the input queue, or,
// for a row without one, through the App's request queue the views use), and what the musician
// then sees change: the song or its history, the playhead or the transport, a window or tab, a
// setting, the status line's code. A row whose effect belongs to an open issue names it and must
// change nothing yet; an action of the table with no row here fails.
#include "app/app_testing.h"
#include "app/hosts/clip_host.h"
#include "app/hosts/instrument_host.h"

#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"

#include "live/live_state.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/metro.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "ui/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

namespace app {
namespace {

using testing::Driver;
using testing::two_clips_back_to_back;
using Snapshot = std::map<std::string, std::string>;

constexpr std::string_view kInstrumentEditor =
    "issue 56: The instrument editor I: the instrument list, envelope, flags, vibrato, pulse and filter sweeps, "
    "speed table, pickers and galleries";
constexpr std::string_view kMidi =
    "issue 59: Live input and devices: MIDI ports, takes, MIDI learn, the KONTROL reader, the Preferences window";

template <class T>
std::string text(const T& v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

std::string clipboard_text;  // what the App last put on the clipboard

// What a musician can see of the App and the song, by name.
Snapshot snapshot(Driver& d) {
  App& a = d.app();
  Snapshot s;
  const auto [labels, cursor] = lib::history_labels();
  std::string h;
  for (const std::string& l : labels) h += l + "|";
  s["history"] = h + text(cursor);
  s["playhead"] = text(a.transport.playhead);
  s["transport"] = text(int(lib::transport_state()));
  s["clip_loop"] = text(int(lib::CONTROL.clip_loop.load()));
  s["loop"] = text(lib::loop_on());
  s["chase"] = text(lib::chase_notes());
  s["metronome"] = text(int(metro::is_on()));
  s["record"] = text(a.transport.record) + text(a.windows.bend_room.has_value());
  const lib::Locators l = lib::locators();
  s["locators"] = text(l.loop_a) + "," + text(l.loop_r) + "," + text(l.loop_b) + "," + text(l.loop_on);
  const auto range = lib::record_range();
  s["record_range"] = range ? text((*range)[0]) + "," + text((*range)[1]) : "none";
  s["octave"] = text(int(a.transport.entry_octave));
  s["instrument"] = text(int(a.transport.entry_instrument)) + "," + text(a.transport.open_instrument);
  if (a.timeline) {
    const timeline::HeaderState& h = a.timeline->headers;
    s["legato"] = text(int(h.legato_voices));
    s["armed"] = text(int(h.record_armed));
    s["play_along"] = text(int(h.keys_voices));
    s["arp"] = text(int(h.arp_voices));
    s["mute"] = text(h.voice_mute[0]) + text(h.voice_mute[1]) + text(h.voice_mute[2]);
    s["solo"] = text(h.voice_solo[0]) + text(h.voice_solo[1]) + text(h.voice_solo[2]);
  }
  s["anchor"] = text(a.settings.anchor);
  s["view"] = text(int(a.tabs.view));
  s["tabs"] = text(int(a.tabs.left_tab)) + "," + text(int(a.tabs.right_tab)) + "," + text(a.selection.clip.value_or(~0ull));
  s["page"] = text(int(a.tabs.current_page)) + "," + text(a.tabs.view_history_pos);
  s["fill"] = text(a.tabs.fill_page);
  s["history_window"] = text(a.windows.history_shown);
  s["preferences"] = text(int(a.windows.prefs_page));
  s["shortcuts_page"] = text(a.windows.shortcuts_page.has_value());
  s["new_song_dialog"] = text(a.windows.new_song_dialog.has_value());
  s["file_request"] = a.files.file_request ? text(int(a.files.file_request->kind)) : "none";
  s["file_window"] = text(a.files.file_window != nullptr) + text(a.files.pending_request.has_value());
  std::string windows;
  for (const auto& [title, w] : d.host().windows) windows += title + "|";
  s["windows"] = windows;
  s["full_screen"] = text(d.host().full);
  s["closed"] = text(d.host().closed);
  s["lens"] = text(a.windows.lens_on);
  s["transport_window"] = text(a.windows.transport_detached);
  s["inspector"] = text(a.windows.inspector_open);
  s["status"] = a.status.message() ? std::string(status_code_text(a.status.message()->code)) : "none";
  std::string picks;
  if (a.timeline)
    for (uint64_t p : a.timeline->picked_clips) picks += text(p) + ",";
  s["picks"] = picks;
  if (a.timeline) {
    const timeline::TimelineState& t = *a.timeline;
    s["paste_place"] = t.paste_place ? text(t.paste_place->voice) + "@" + text(t.paste_place->tick) : "none";
    s["zoom"] = text(t.lane.px_per_tick) + "," + text(t.lane.row_height);
  }
  s["clipboard"] = clipboard_text;
  if (a.tracker) {
    const tracker::TrackerState& t = *a.tracker;
    s["tracker_cursor"] = text(int(t.cursor.voice)) + "," + text(int(t.cursor.column)) + "," + text(t.cursor.row);
    s["tracker_block"] = t.block ? text(t.block->anchor) + "-" + text(t.block->moving) + "," +
                                       text(int(t.block->anchor_lane)) + "-" + text(int(t.block->moving_lane))
                                 : "none";
  }
  lib::with_song([&](const Song* song) {
    std::string bytes;
    if (song && !song->pool.empty()) bytes = std::string(song->pool[0].begin(), song->pool[0].end());
    if (song && !song->cmds.empty()) bytes += "|" + std::string(song->cmds[0].begin(), song->cmds[0].end());
    s["pattern_0"] = bytes;
  });
  // The clip editor: its picked notes, its view and the lit fit buttons, its switches.
  std::string notes;
  for (uint64_t p : a.selection.picks[0]) notes += text(p) + ",";
  s["clip_picks"] = notes;
  if (a.clip_editor) {
    const clip::ClipEditorState& c = *a.clip_editor;
    s["clip_view"] = text(c.roll.scroll_tick) + "," + text(c.roll.px_per_tick) + "," + text(c.roll.row_height) + "," +
                     text(c.roll.top_pitch) + "," + text(c.fit.fit_width) + text(c.fit.fit_height) +
                     text(c.fit.zoom_picked);
  }
  const ViewSettings& v = a.settings;
  s["clip_switches"] =
      text(v.clip_hear) + text(v.clip_follow) + text(v.clip_shadows) + text(v.clip_arp) + text(v.clip_drums);
  {
    live::Shared& sh = live::shared();
    std::lock_guard lock(sh.lock);
    s["live"] = text(sh.state.held.size());
  }
  return s;
}

Song current_song() {
  return lib::with_song([](const Song* s) { return *s; });
}

uint32_t second_start() { return current_song().arrangement[0][1].start; }

// The first clip picked on the timeline.
void pick_first(Driver& d) {
  two_clips_back_to_back(d);
  d.app().timeline->picked_clips = {clip_ref(0, 0)};
  d.frames(1);
}

// The Tracker in front: voice 1 plays one 32-step pattern from tick 0 with a note (C-3,
// instrument 01) on step 4, the other voices nothing; the cursor on that note.
void tracker_on_a_note(Driver& d) {
  lib::edit_song("Set up", [](Song& s) {
    testing::one_pattern_on_voice_1(s);
    s.pool[0][4 * 4] = 37;
    s.pool[0][4 * 4 + 2] = 1;
  });
  d.app().tabs.view = EditorMode::Tracker;
  d.frames(2);
  d.app().tracker->cursor = {0, 0, 4};
  d.app().transport.playhead = 4;
  d.frames(1);
}

// Eight instruments, the toolbar's Instr on the fifth.
void instruments(Driver& d) {
  lib::edit_song("Instruments", [](Song& s) {
    while (s.names.size() < 8) s.add_instrument();
  });
  d.app().transport.entry_instrument = 4;
  d.frames(1);
}

void with_markers(Driver& d) {
  lib::edit_song("Markers", [](Song& s) {
    s.markers.clear();
    for (uint32_t i = 0; i < 9; ++i) s.markers.push_back({8 + 8 * i, "m"});
  });
  d.app().transport.playhead = 30;
  d.frames(1);
}

void one_edit(Driver& d) {
  lib::edit_song("An edit", [](Song& s) { s.markers.push_back({4, "x"}); });
  d.frames(1);
}

// A stored page in every slot, and the playhead off them, so that each recall shows one.
void pages_everywhere(Driver& d) {
  for (auto& p : d.app().tabs.pages)
    if (!p) p = d.app().capture_view();
}

// The default song's first clip open in the clip editor with C-3 on step 2 (a gate off on 5) and
// E-3 on step 8, two frames late, the notes last clicked and the note on `pick` picked.
std::function<void(Driver&)> clip_editor_open(uint64_t pick) {
  return [pick](Driver& d) {
    lib::edit_song("Notes", [](Song& s) {
      std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
      p[4 * 2] = 37, p[4 * 5] = PatternStep::NOTE_OFF;
      p[4 * 8] = 41, p[4 * 8 + 1] = 0x04, p[4 * 10] = PatternStep::NOTE_OFF;
    });
    d.frames(1);
    open_clip(d.app(), clip_ref(0, 0));
    d.app().tabs.focus_region = 1;
    d.frames(2);
    d.app().selection.picks[0] = {pick};
    d.frames(1);
  };
}

struct Row {
  std::string_view id;
  std::function<void(Driver&)> setup;  // from the start state when none
  std::vector<std::string_view> changes;  // what must change; empty with `open_issue`
  std::string_view open_issue = {};
  // Set off through the request queue even where the row has a key: L, R, M and S play notes
  // while their note-key section is on.
  bool by_queue = false;
};

std::vector<Row> rows() {
  auto none = std::function<void(Driver&)>();
  auto at = [](double tick) { return [tick](Driver& d) { d.app().transport.playhead = tick; }; };
  auto playhead_in_second = [](Driver& d) {
    two_clips_back_to_back(d);
    d.app().transport.playhead = second_start() + 1;
  };
  auto locators_away = [](Driver& d) {
    lib::set_locators(8, 16, 400, false);
    d.app().transport.playhead = 100;
    d.frames(1);
  };
  auto playing = [](Driver& d) {
    lib::start_playback();
    d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; });
  };
  auto voices_on = [](Driver& d) {
    d.app().timeline->headers.keys_voices = 3;
  };
  std::vector<Row> r = {
      {"play", none, {"transport"}},
      {"play_top", at(40), {"transport", "playhead"}},
      {"play_clip", playhead_in_second, {"transport", "clip_loop"}},
      {"stop", playing, {"transport"}},
      {"to_start", at(40), {"playhead"}},
      {"clip_back", playhead_in_second, {"playhead"}},
      {"clip_next", [](Driver& d) { two_clips_back_to_back(d); }, {"playhead"}},
      {"loop_start", locators_away, {"playhead"}},
      {"loop_end", locators_away, {"playhead"}},
      {"marker_prev", with_markers, {"playhead"}},
      {"marker_next", with_markers, {"playhead"}},
  };
  for (int m = 1; m <= 9; ++m) r.push_back({"", with_markers, {"playhead"}});
  r.insert(r.end(), {
      {"record", none, {"record"}},
      {"metronome", none, {"metronome"}},
      {"loop", none, {"loop"}},
      {"chase", none, {"chase"}},
      {"set_start", at(40), {"locators", "history"}},
      {"set_loop", at(40), {"locators", "history"}},
      {"set_end", at(4), {"locators", "history"}},
      {"rec_start", at(40), {"record_range", "history"}},
      {"rec_end", at(40), {"record_range", "history"}},
      {"arm", voices_on, {"play_along"}},
      {"arm_v1", voices_on, {"play_along"}},
      {"arm_v2", none, {"play_along"}},
      {"arm_v3", none, {"play_along"}},
      {"oct_down", none, {"octave"}},
      {"oct_up", none, {"octave"}},
      {"instr_down", instruments, {"instrument"}},
      {"instr_up", instruments, {"instrument"}},
      {"octave", none, {}, kMidi},
      {"instr", none, {}, kMidi},
      {"legato_v1", none, {"legato"}},
      {"legato_v2", none, {"legato"}},
      {"legato_v3", none, {"legato"}},
      {"arp_v1", none, {"arp"}},
      {"arp_v2", none, {"arp"}},
      {"arp_v3", none, {"arp"}},
      {"arp_speed_v1", none, {}, kMidi},
      {"arp_speed_v2", none, {}, kMidi},
      {"arp_speed_v3", none, {}, kMidi},
      {"rec_arm_v1", none, {"armed"}},
      {"rec_arm_v2", none, {"armed"}},
      {"rec_arm_v3", none, {"armed"}},
      {"voices_legato", voices_on, {"legato"}, {}, true},
      {"voices_rec_arm", voices_on, {"armed"}, {}, true},
      {"voices_mute", voices_on, {"mute"}, {}, true},
      {"voices_solo", voices_on, {"solo"}, {}, true},
      {"env_attack", none, {}, kMidi},
      {"env_decay", none, {}, kMidi},
      {"env_sustain", none, {}, kMidi},
      {"env_release", none, {}, kMidi},
      {"vib_rate", none, {}, kMidi},
      {"vib_depth", none, {}, kMidi},
      {"vib_delay", none, {}, kMidi},
      {"undo", one_edit, {"history"}},
      {"redo", [](Driver& d) { one_edit(d); lib::undo(); d.frames(1); }, {"history"}},
      {"flip", [](Driver& d) { one_edit(d); lib::undo(); d.frames(1); }, {"history"}},
      {"history", none, {"history_window"}},
      {"preferences", none, {"preferences"}},
      {"copy", pick_first, {"clipboard"}},
      {"cut", pick_first, {"clipboard", "history"}},
      {"paste", [](Driver& d) {
         pick_first(d);
         const std::string t = timeline::copy_clips(*d.app().timeline, false);
         d.ui().kit().get_clipboard = [t] { return t; };
         d.app().transport.playhead = 512;
       }, {"history"}},
      {"copy_with", pick_first, {"clipboard"}},
      {"delete", pick_first, {"history"}},
      {"select_all", [](Driver& d) { two_clips_back_to_back(d); }, {"picks"}},
      {"duplicate", pick_first, {"history"}},
      {"duplicate_linked", pick_first, {"history"}},
      {"anchor", none, {"anchor"}},
      {"new", none, {"new_song_dialog"}},
      {"new_instance", none, {"instance"}},
      {"open", none, {"file_window"}},
      {"save", none, {"file_window"}},
      {"save_as", none, {"file_window"}},
      {"quit", none, {"closed"}},
      {"help", none, {"windows"}},
      {"lens", none, {"lens"}},
      {"full_screen", none, {"full_screen"}},
      {"fill", none, {"fill"}},
      {"transport_window", none, {"transport_window"}},
      {"inspector", none, {"inspector"}},
      {"close", [](Driver& d) { d.app().open_tab(kTabSettings); d.frames(1); }, {"tabs"}},
      {"fit", [](Driver& d) { two_clips_back_to_back(d); }, {"zoom"}},
      {"fit_rows", [](Driver& d) { two_clips_back_to_back(d); }, {"zoom"}},
      {"flash", [](Driver& d) { d.app().open_tab(kTabInstrument); d.frames(1); }, {}, kInstrumentEditor},
  });
  for (int p = 1; p <= 10; ++p) r.push_back({"", pages_everywhere, {"page"}});
  r.insert(r.end(), {
      {"pages", none, {"shortcuts_page"}},
      {"page_back", [](Driver& d) { d.app().recall_page(1); d.frames(1); }, {"page"}},
      {"page_fwd", [](Driver& d) { d.app().recall_page(1); d.app().page_step(-1); d.frames(1); }, {"page"}},
      {"tl_left", [](Driver& d) { two_clips_back_to_back(d); d.app().timeline->paste_place = timeline::PastePlace{0, double(second_start()) + 1}; }, {"picks", "paste_place"}},
      {"tl_right", [](Driver& d) { two_clips_back_to_back(d); d.app().timeline->paste_place = timeline::PastePlace{0, 0}; }, {"picks", "paste_place"}},
      {"tl_up", [](Driver& d) { two_clips_back_to_back(d); d.app().timeline->paste_place = timeline::PastePlace{1, 0}; }, {"picks", "paste_place"}},
      {"tl_down", [](Driver& d) { two_clips_back_to_back(d); d.app().timeline->paste_place = timeline::PastePlace{0, 0}; }, {"paste_place"}},
      {"tl_add_left", [](Driver& d) { pick_first(d); d.app().timeline->paste_place = timeline::PastePlace{0, double(second_start()) + 1}; }, {"paste_place"}},
      {"tl_add_right", [](Driver& d) { pick_first(d); d.app().timeline->paste_place = timeline::PastePlace{0, 0}; }, {"picks", "paste_place"}},
      {"tl_add_up", [](Driver& d) { pick_first(d); d.app().timeline->paste_place = timeline::PastePlace{1, 0}; }, {"paste_place"}},
      {"tl_add_down", [](Driver& d) { pick_first(d); d.app().timeline->paste_place = timeline::PastePlace{0, 0}; }, {"paste_place"}},
      {"open_at", [](Driver& d) { two_clips_back_to_back(d); d.app().transport.playhead = 1; }, {"tabs"}},
      {"open_selected", pick_first, {"tabs"}},
  });
  for (std::string_view id : {"notes_up", "notes_down", "notes_oct_up", "notes_oct_down", "notes_earlier",
                              "notes_later", "tie", "glide", "quantize"})
    r.push_back({id, clip_editor_open(8), {"history"}});
  r.insert(r.end(), {
      {"notes_prev", clip_editor_open(8), {"clip_picks"}},
      {"notes_next", clip_editor_open(2), {"clip_picks"}},
      {"notes_sel_prev", clip_editor_open(8), {"clip_picks"}},
      {"notes_sel_next", clip_editor_open(2), {"clip_picks"}},
      {"clip_zoom_sel", clip_editor_open(8), {"clip_view"}},
      {"clip_voice_up", clip_editor_open(8), {"tabs"}},
      {"clip_voice_down", clip_editor_open(8), {"tabs"}},
  });
  for (std::string_view id : {"clip_fit", "clip_fit_rows"}) r.push_back({id, clip_editor_open(8), {"clip_view"}});
  for (std::string_view id : {"clip_hear", "clip_shadows", "clip_arp", "clip_drums", "clip_follow"})
    r.push_back({id, clip_editor_open(8), {"clip_switches"}});
  // The instrument page of eight instruments open on the fifth, the page clicked last.
  for (std::string_view id : {"instr_prev", "instr_next"})
    r.push_back({id, [](Driver& d) { instruments(d); open_instrument_page(d.app(), 4); d.app().tabs.focus_region = kInstrumentFocus; d.frames(1); }, {"instrument"}});
  // The Tracker's keys, the cursor on a note in the middle of its clip.
  for (std::string_view id : {"row_up", "row_down", "rows_up", "rows_down", "clip_start", "clip_end", "song_start",
                              "song_end"})
    r.push_back({id, tracker_on_a_note, {"tracker_cursor", "playhead"}});
  for (std::string_view id : {"col_left", "col_right"}) r.push_back({id, tracker_on_a_note, {"tracker_cursor"}});
  for (std::string_view id : {"sel_up", "sel_down"})
    r.push_back({id, tracker_on_a_note, {"tracker_cursor", "playhead", "tracker_block"}});
  for (std::string_view id : {"sel_left", "sel_right"}) r.push_back({id, tracker_on_a_note, {"tracker_block"}});
  for (std::string_view id : {"row_ins", "row_del", "rows_ins", "rows_del", "clear", "retro_tie", "retro_glide"})
    r.push_back({id, tracker_on_a_note, {"pattern_0", "history"}});
  for (std::string_view id : {"gate_off", "gate_on"})
    r.push_back({id, tracker_on_a_note, {"pattern_0", "history", "tracker_cursor", "playhead"}});
  return r;
}

// The rows by id; the family members (markers, pages, notes) by their ids.
std::map<std::string, Row> rows_by_id() {
  std::map<std::string, Row> out;
  int marker = 0, page = 0;
  for (Row& row : rows()) {
    std::string id(row.id);
    if (id.empty() && row.changes == std::vector<std::string_view>{"playhead"}) id = "marker_" + std::to_string(++marker);
    else if (id.empty()) id = "page_" + std::to_string(++page);
    out.emplace(id, std::move(row));
  }
  // The 29 note keys each play a note on the play-along voice while held.
  for (int n = 0; n < 29; ++n) out.emplace("note_" + std::to_string(n), Row{"", {}, {"live"}});
  return out;
}

// The SDL key code that types a key of the table; 0 for none.
SDL_Keycode keycode_of(uint8_t key) {
  static const std::map<uint8_t, SDL_Keycode> codes = [] {
    std::map<uint8_t, SDL_Keycode> m;
    std::vector<SDL_Keycode> all = {SDLK_RETURN, SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_TAB, SDLK_SPACE, SDLK_DELETE,
                                    SDLK_INSERT, SDLK_HOME, SDLK_END, SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_LEFT,
                                    SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_MINUS, SDLK_PLUS, SDLK_EQUALS};
    for (SDL_Keycode c = SDLK_a; c <= SDLK_z; ++c) all.push_back(c);
    for (SDL_Keycode c = SDLK_0; c <= SDLK_9; ++c) all.push_back(c);
    for (SDL_Keycode c : {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10,
                          SDLK_F11, SDLK_F12})
      all.push_back(c);
    for (SDL_Keycode c : all) {
      const uint8_t k = keys::key_from_keycode(c);
      if (k != keys::key::kNone && !m.count(k)) m[k] = c;
    }
    return m;
  }();
  auto it = codes.find(key);
  return it == codes.end() ? 0 : it->second;
}

uint16_t sdl_mods(uint8_t mods) {
  uint16_t m = 0;
  if (mods & keys::kCtrl) m |= KMOD_LCTRL;
  if (mods & keys::kShift) m |= KMOD_LSHIFT;
  if (mods & keys::kAlt) m |= KMOD_LALT;
  return m;
}

// Sets the row's action off: its first shipped chord (or fixed key) pressed, else the request
// queue. Returns how it was set off.
std::string set_off(Driver& d, const keys::ActionDef& def, const Row& row) {
  std::optional<keys::KeyChord> chord;
  if (!def.shipped.empty()) chord = def.shipped.front();
  else chord = keys::fixed_chord_of(def);
  if (chord && (chord->mods & keys::kPlace)) chord.reset();
  const SDL_Keycode code = chord ? keycode_of(chord->key) : 0;
  if (code && !row.by_queue && row.open_issue.empty()) {
    d.push_key_event(true, code, sdl_mods(chord->mods));
    d.frame();
    if (def.action.is_note()) return "key (held)";
    d.push_key_event(false, code, 0);
    d.frame();
    return "key";
  }
  d.app().requests.run(def.action);
  d.frames(2);
  return "request";
}

TEST(ActionTable, EveryActionOfTheTableHasARow) {
  const std::map<std::string, Row> table = rows_by_id();
  for (const keys::ActionDef& def : keys::action_rows())
    EXPECT_TRUE(table.count(std::string(def.id))) << def.id << " has no row";
  EXPECT_EQ(table.size(), keys::kActionRows) << "a row for an action the table does not have";
}

TEST(ActionTable, EachActionChangesWhatAMusicianSeesOrWaitsOnItsIssue) {
  const std::map<std::string, Row> table = rows_by_id();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("morvane-actions-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const keys::ActionDef& def : keys::action_rows()) {
    auto it = table.find(std::string(def.id));
    if (it == table.end()) continue;
    const Row& row = it->second;
    SCOPED_TRACE(std::string(def.id));
    Driver d;
    clipboard_text.clear();
    d.ui().kit().set_clipboard = [](const std::string& t) { clipboard_text = t; };
    d.frames(2);
    if (row.setup) row.setup(d);
    d.frames(1);
    // Another instance is this test program started again: told to run nothing and to leave its
    // report where the row looks for it.
    const std::filesystem::path report = dir / (std::string(def.id) + ".xml");
    if (def.id == "new_instance") {
      ::setenv("GTEST_FILTER", "NoTest.None", 1);
      ::setenv("GTEST_OUTPUT", ("xml:" + report.string()).c_str(), 1);
    }
    const Snapshot before = snapshot(d);
    const std::string how = set_off(d, def, row);
    Snapshot after = snapshot(d);
    std::string why;  // what the App said of an instance that never wrote its report
    if (def.id == "new_instance") {
      const bool started = d.frames_until([&] { return std::filesystem::exists(report); });
      after["instance"] = started ? "started" : "";
      ::unsetenv("GTEST_FILTER");
      ::unsetenv("GTEST_OUTPUT");
      // A refused start names its reason on the status line (a test program rebuilt under the
      // run is no longer at /proc/self/exe); a silent one never wrote the report.
      if (!started) {
        const std::optional<StatusMessage>& m = d.app().status.message();
        std::error_code ec;
        why = m ? "; the status line says " + std::string(status_code_text(m->code)) + " " + m->text
                : "; the status line says nothing (/proc/self/exe: " +
                      std::filesystem::read_symlink("/proc/self/exe", ec).string() + ")";
      }
    }
    if (!row.open_issue.empty()) {
      for (const auto& [name, value] : before)
        EXPECT_EQ(after[name], value) << def.id << " (" << how << ") waits on " << row.open_issue << " but changed "
                                      << name;
      continue;
    }
    ASSERT_FALSE(row.changes.empty()) << def.id;
    for (std::string_view name : row.changes)
      EXPECT_NE(before.count(std::string(name)) ? before.at(std::string(name)) : "", after[std::string(name)])
          << def.id << " (" << how << ") changed no " << name << why;
    if (lib::transport_state() != lib::PlayState::stopped) lib::stop();
    if (def.action.is_note()) {
      d.push_key_event(false, keycode_of(def.shipped.front().key), 0);
      d.frame();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace app
