#include "app/hosts/header_host.h"
#include "app/hosts/instrument_host.h"

#include "app/app.h"
#include "app/hosts/chord_learn.h"
#include "app/hosts/keys_bridge.h"
#include "app/hosts/learn_host.h"
#include "app/windows/signal_host.h"

#include "views/instrument/instrument_page.h"
#include "views/timeline/timeline.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/render/analysis/filter_response.h"
#include "sidcore/store/lib.h"

#include "ui/actions.h"
#include "ui/editor_prefs.h"
#include "ui/keys.h"

#include <algorithm>
#include <vector>

namespace app {

namespace {

// The instrument solo and mute sets live in the timeline's headers; the engine gets each change.
void set_solo(App& a, uint64_t set) {
  if (a.timeline) a.timeline->headers.instr_solo = set;
  lib::set_instrument_solos(set);
}
void set_mute(App& a, uint64_t set) {
  if (a.timeline) a.timeline->headers.instr_mute = set;
  lib::set_instrument_mutes(set);
}

void open(App& a, uint8_t n) {
  a.transport.open_instrument = n;
  a.transport.entry_instrument = n;
}

uint64_t solo_set(const App& a) { return a.timeline ? a.timeline->headers.instr_solo : lib::instrument_solos(); }
uint64_t mute_set(const App& a) { return a.timeline ? a.timeline->headers.instr_mute : lib::instrument_mutes(); }

// A 64-bit set with a clear bit put in at `i`: the bits from `i` on move up one.
uint64_t insert_bit(uint64_t set, uint8_t i) {
  if (i >= 64) return set;
  const uint64_t below = i == 0 ? 0 : set & ((uint64_t(1) << i) - 1);
  return below | ((set >> i) << (i + 1));
}

// The App's instrument numbers moved as a renumbering step moves the instruments (`back`: as
// its undo moves them back). A sort maps each number through its map (or the inverse map); a
// removal moves the numbers above the instrument taken out down one (the open instrument, when
// it was the one taken out, to the one above it) and drops its bits; its undo moves them up
// one again.
void renumber(App& a, const App::InstrumentRenumber& step, bool back) {
  if (!a.instrument_page) a.instrument_page = std::make_shared<instrument::PageState>();
  instrument::PageState& st = *a.instrument_page;
  if (step.removed) {
    const uint8_t n = *step.removed;
    if (!back) {
      a.forget_instrument(n);
      st.picked = instrument::drop_bit(st.picked, n);
      set_solo(a, instrument::drop_bit(solo_set(a), n));
      set_mute(a, instrument::drop_bit(mute_set(a), n));
    } else {
      auto up = [n](auto& x) {
        if (x >= n && x < 63) ++x;
      };
      up(a.transport.open_instrument);
      up(a.transport.entry_instrument);
      for (auto& v : headers(a).voice_instr)
        if (v) up(*v);
      st.picked = insert_bit(st.picked, n);
      set_solo(a, insert_bit(solo_set(a), n));
      set_mute(a, insert_bit(mute_set(a), n));
    }
    st.rename_row.reset();
    return;
  }
  std::vector<uint8_t> map = step.sorted;
  if (back) {
    map.assign(step.sorted.size(), 0);
    for (size_t j = 0; j < step.sorted.size(); ++j)
      if (step.sorted[j] < map.size()) map[step.sorted[j]] = uint8_t(j);
  }
  auto through = [&](uint64_t n) { return n < map.size() ? map[n] : n; };
  a.transport.open_instrument = through(a.transport.open_instrument);
  a.transport.entry_instrument = uint8_t(through(a.transport.entry_instrument));
  st.pick_anchor = uint8_t(through(st.pick_anchor));
  for (auto& v : headers(a).voice_instr)
    if (v) v = uint8_t(through(*v));
  st.picked = instrument::map_bits(st.picked, map);
  set_solo(a, instrument::map_bits(solo_set(a), map));
  set_mute(a, instrument::map_bits(mute_set(a), map));
  st.rename_row.reset();
  st.scroll_to_open = true;
}

// The renumbering the edit just made, applied and kept under the step it recorded.
void renumbered(App& a, App::InstrumentRenumber step) {
  renumber(a, step, false);
  a.instrument_renumbers[lib::history_step_id()] = std::move(step);
}

// The "On a note" strip: the open instrument's held-note run asked for and taken in, drawn with
// the song's chip's loudness; a hold chosen on it makes the next run.
void note_strip(App& a, const deckwork::Theme& t, uint8_t open, instrument::EnvStripCache& cache) {
  spawn_still_worker(a, open);
  poll_still_result(a);
  SignalHost& h = signal_host(a);
  const std::optional<Params> params = lib::song_transport_params();
  const std::array<float, 256> loud = filtershape::dac_levels(params && params->sid_model == 1 ? 1 : 0, lib::CONTROL.dac_leakage.load());
  const instrument::NoteStripInputs in{&t, open, h.still_run, h.still_error, !still_is_behind(a, open), &loud,
                                       params ? std::max<uint32_t>(params->speed, 1) : 6};
  if (const std::optional<uint32_t> hold = instrument::draw_note_strip(in, cache)) h.view.hold = *hold;
}

// The frames view's side of the page: its flags, the frame it points at (for the curve plot's
// head), and its body drawn with the lane step hovered in LANES.
void frames_inputs(App& a, const deckwork::Theme& t, instrument::PageInputs& in) {
  in.frames_shown = a.tabs.layout.frames;
  in.frames_graph = a.tabs.layout.framesform;
  in.lanes_width = a.settings.lanes_w;
  SignalHost& h = signal_host(a);
  if (h.hovered_frame && h.frames_cache && h.frames_cache->graph && *h.hovered_frame < h.frames_cache->graph->lane_steps.size()) {
    instrument::PageInputs::FramesHead head;
    head.instrument = h.frames_cache->instrument;
    const signal_view::FrameLaneSteps& steps = h.frames_cache->graph->lane_steps[size_t(*h.hovered_frame)];
    for (size_t k = 0; k < steps.size(); ++k)
      if (steps[k].state == 1) head.curves[k] = std::pair<uint16_t, uint32_t>(steps[k].lane, steps[k].value_index);
    in.frames_head = head;
  }
  in.frames_view = [&a, &t, open = in.open](float height, const std::optional<signal_view::HoveredLaneStep>& hovered,
                                            uint8_t open_slot) -> std::optional<uint8_t> {
    SignalHost& sh = signal_host(a);
    sh.hovered_lane_step = hovered;
    sh.open_lane = open_slot;
    draw_frames_view(a, t, open, height);
    if (sh.open_lane != open_slot) return sh.open_lane;
    return std::nullopt;
  };
}

}  // namespace

void open_instrument_page(App& a, uint8_t n) {
  open(a, n);
  if (!a.instrument_page) a.instrument_page = std::make_shared<instrument::PageState>();
  a.instrument_page->picked = uint64_t(1) << (n & 63);
  a.instrument_page->pick_anchor = n;
  a.instrument_page->scroll_to_open = true;
  a.open_tab(kTabInstrument);
}

void follow_instrument_renumbers(App& a, uint64_t from, uint64_t to) {
  if (from == to || a.instrument_renumbers.empty()) return;
  const std::vector<uint64_t> ids = lib::history_ids();
  const auto f = std::find(ids.begin(), ids.end(), from), t = std::find(ids.begin(), ids.end(), to);
  if (f == ids.end() || t == ids.end()) return;
  // Back from `from` to `to`: each step after `to` up to `from` undone, newest first; forward:
  // each step after `from` up to `to` redone, oldest first.
  if (t < f) {
    for (auto it = f; it != t; --it)
      if (auto s = a.instrument_renumbers.find(*it); s != a.instrument_renumbers.end()) renumber(a, s->second, true);
  } else {
    for (auto it = f + 1; it != t + 1; ++it)
      if (auto s = a.instrument_renumbers.find(*it); s != a.instrument_renumbers.end()) renumber(a, s->second, false);
  }
  // Steps no longer in the history (an undone branch replaced, the oldest dropped) go.
  std::erase_if(a.instrument_renumbers,
                [&](const auto& e) { return std::find(ids.begin(), ids.end(), e.first) == ids.end(); });
}

void instrument_tab(App& a, const ImRect& r, const deckwork::Theme& t) {
  if (!a.instrument_page) a.instrument_page = std::make_shared<instrument::PageState>();
  instrument::PageState& st = *a.instrument_page;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseClicked[0] && r.Contains(io.MousePos)) a.tabs.focus_region = kInstrumentFocus;
  instrument::PageInputs in;
  in.theme = &t;
  in.open = uint8_t(std::min<uint64_t>(a.transport.open_instrument, 63));
  if (a.timeline) in.solo = a.timeline->headers.instr_solo, in.mute = a.timeline->headers.instr_mute;
  const std::array<uint8_t, 21> now = lib::voice_now();
  const bool sounding = lib::transport_state() == lib::PlayState::playing || headers(a).play_along_voices != 0;
  for (size_t v = 0; v < 3; ++v)
    if (sounding && now[v] < 64) in.voice_instrument[v] = now[v];
  in.voice_colours = a.settings.voice_colours;
  in.hex_data = a.settings.hex_data;
  in.keys = a.tabs.focus_region == kInstrumentFocus && !a.text_focus;
  in.delete_request = keys::action_active(keys::Action{keys::kind::Delete, 0});  // run_action's, this frame
  in.insert_pastes = a.tabs.view != EditorMode::Tracker;  // there Shift+Insert is the Tracker's row key
  in.layout = {a.tabs.layout.folds, a.tabs.layout.panels, a.tabs.layout.column_break};
  in.arp_view = a.settings.arp_view;
  in.curve_relative = a.editor_txt.prefs.curve_relative;
  in.learn = [&a](const ImRect& r, bool right_clicked, std::span<const keys::LearnEntry> entries) {
    midi_learn_control(a, r, right_clicked, entries);
  };
  in.note_strip = [&a, &t, open = in.open](instrument::EnvStripCache& c) { note_strip(a, t, open, c); };
  frames_inputs(a, t, in);
  // The SIGNAL PATH panel at the page's foot while the strip is shown here.
  const float signal_h = signal_panel_height(a, r.GetHeight());
  const ImRect page(r.Min, ImVec2(r.Max.x, signal_h > 0 ? r.Max.y - signal_h - 6 : r.Max.y));
  const instrument::PageRequest out = instrument::draw_instrument_page(st, in, page);
  chord_learn_clicks(a);
  if (signal_h > 0) draw_signal_path_panel(a, ImRect(ImVec2(r.Min.x, r.Max.y - signal_h), r.Max), t);
  if (out.layout) {
    a.tabs.layout.folds = out.layout->folds;
    a.tabs.layout.panels = out.layout->order;
    a.tabs.layout.column_break = out.layout->split;
  }
  if (out.arp_view) a.settings.arp_view = *out.arp_view;
  if (out.frames_graph) a.tabs.layout.framesform = *out.frames_graph;
  if (out.lanes_width) a.settings.lanes_w = *out.lanes_width;
  if (out.curve_relative) {
    a.editor_txt.prefs.curve_relative = *out.curve_relative;
    (void)save_editor_prefs(a.editor_txt);
  }
  if (out.open) open(a, *out.open);
  if (out.solo) set_solo(a, *out.solo);
  if (out.mute) set_mute(a, *out.mute);
  if (out.removed) renumbered(a, {{}, *out.removed});
  if (!out.sorted.empty()) renumbered(a, {out.sorted, std::nullopt});
  if (out.status) a.set_status(StatusCode::I01, *out.status);
  if (out.coded_status) a.set_status(out.coded_status->code, out.coded_status->text);
  if (out.file)
    a.files.file_request = FileRequestField{out.file->first ? FileRequest::LoadInstruments : FileRequest::SaveInstrument, out.file->second};
  if (out.close) a.close_tab(kTabInstrument);
}

}  // namespace app
