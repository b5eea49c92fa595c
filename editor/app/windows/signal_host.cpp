// The signal path's App side: the held-frame run's worker and channel, and the strip drawn from
// the engine's song capture or from the run.
#include "app/windows/signal_host.h"

#include "app/app.h"
#include "app/hosts/header_host.h"
#include "app/hosts/live_host.h"

#include "live/live_state.h"
#include "views/timeline/timeline.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/render/analysis/filter_response.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include "deckwork/controls/section.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace app {

namespace {

using signal_view::kFrameCycles;

// The note the still run and the audition play before a note was played or chosen: B-3.
constexpr uint8_t kDefaultNote = 48;

// The worker's body: one run on its own copy of the song, sent on the channel.
void still_worker_main(std::shared_ptr<StillChannel> channel, Song song, std::string project_text,
                       std::optional<uint32_t> hold, std::shared_ptr<std::atomic<bool>> cancel, uint64_t voice,
                       uint8_t instrument, uint8_t note) {
  auto result = still::run(song, project_text, instrument, note, hold, voice, *cancel);
  std::lock_guard g(channel->lock);
  channel->message = std::move(result);
  channel->sender_gone = true;
}

// The chip's output level and the run's data as the strip reads them.
std::vector<signal_view::VoicePoint> points_of(const std::vector<still::ChipPoint>& in) {
  std::vector<signal_view::VoicePoint> out;
  out.reserve(in.size());
  for (const still::ChipPoint& p : in)
    out.push_back({p.accumulator, p.pulse_width, p.envelope, p.control, p.envelope_state, p.sustain});
  return out;
}

}  // namespace

SignalHost& signal_host(App& a) {
  if (!a.signal_host) a.signal_host = std::make_shared<SignalHost>();
  return *a.signal_host;
}

StillRequest still_request(App& a, uint8_t instrument) {
  SignalHost& h = signal_host(a);
  StillRequest r;
  r.hold = h.view.hold;
  const uint8_t voices = headers(a).play_along_voices;
  r.voice = (voices & 1) ? 0 : (voices & 2) ? 1 : (voices & 4) ? 2 : 0;
  r.instrument = instrument;
  r.note = h.view.note;
  r.generation = lib::song_generation();
  return r;
}

void spawn_still_worker(App& a, uint8_t instrument) {
  SignalHost& h = signal_host(a);
  const StillRequest want = still_request(a, instrument);
  if (h.still_key && *h.still_key == want) return;
  // No run while a key, a play-along note or a pointer button is down: the one that follows
  // the gesture starts on the first frame after it.
  bool busy = false;
  {
    live::Shared& s = live::shared();
    std::lock_guard g(s.lock);
    busy = !s.state.held.empty();
    for (const live::HeldKey& k : s.state.sounding) busy = busy || !k.is_none();
  }
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer_down = io.MouseDown[0] || io.MouseDown[1] || io.MouseDown[2];
  if (busy || pointer_down) {
    deckwork::kit().repaint = true;
    return;
  }
  std::optional<Song> song = lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
  if (!song) return;
  auto channel = std::make_shared<StillChannel>();
  h.still_cancel->store(true);
  h.still_cancel = std::make_shared<std::atomic<bool>>(false);
  const uint8_t note = want.note ? want.note : kDefaultNote;
  std::thread(still_worker_main, channel, std::move(*song), std::string(), want.hold, h.still_cancel,
              want.voice, instrument, note)
      .detach();
  ++h.runs_started;
  h.still_key = want;
  h.still_rx = channel;
  deckwork::kit().repaint = true;
}

void poll_still_result(App& a) {
  SignalHost& h = signal_host(a);
  if (!h.still_rx) return;
  std::optional<std::variant<still::StillRun, std::string>> got;
  bool gone = false;
  {
    std::lock_guard g(h.still_rx->lock);
    got = std::move(h.still_rx->message);
    h.still_rx->message.reset();
    gone = h.still_rx->sender_gone;
  }
  if (!got) {
    if (gone) h.still_rx.reset();
    else deckwork::kit().repaint = true;  // polled again on the next frame
    return;
  }
  h.still_rx.reset();
  if (std::string* e = std::get_if<std::string>(&*got)) {
    h.still_run.reset();
    h.still_error = std::move(*e);
    return;
  }
  auto run = std::make_shared<const still::StillRun>(std::move(std::get<still::StillRun>(*got)));
  if (!h.still_run || h.still_run->instrument != run->instrument) {
    // Another instrument: the still window fits three frames before the note to the run's end.
    const auto [first, count] = run->view_span();
    const uint64_t park = first * kFrameCycles;
    const float zoom = std::max(1.0f, count);
    if (h.view.still) h.view.park = park, h.view.zoom = zoom;
    else h.view.park_other = park, h.view.zoom_other = zoom;
  }
  h.still_run = std::move(run);
  h.still_error.reset();
}

bool still_is_behind(App& a, uint8_t instrument) {
  SignalHost& h = signal_host(a);
  return h.still_rx || !h.still_key || !(*h.still_key == still_request(a, instrument));
}

void draw_signal_path(App& a, const deckwork::Theme& t, uint8_t instrument, float lowest_y) {
  SignalHost& h = signal_host(a);
  signal_view::SignalPathState& st = h.view;
  // The song capture runs only while the song source shows.
  if (st.still && engine::FRAME_FEED.signal_path_open.load()) lib::set_signal_path_open(false);
  if (st.still) {
    spawn_still_worker(a, instrument);
    poll_still_result(a);
  }
  const std::shared_ptr<const still::StillRun> run =
      st.still && h.still_run && h.still_run->instrument == instrument ? h.still_run : nullptr;
  const float longest = run ? std::max(signal_view::kSongLongestZoom, float(run->frames.size()))
                            : signal_view::kSongLongestZoom;

  // The voice: the run's, else the first voice that sounds the instrument, else the last shown.
  if (run) st.voice = run->voice;
  else {
    const std::array<uint8_t, 21> now = lib::voice_now();
    for (uint64_t v = 0; v < 3; ++v)
      if (now[v] == instrument) {
        st.voice = v;
        break;
      }
  }

  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const signal_view::Geometry g =
      signal_view::strip_geometry(at, width, lowest_y, st, a.windows.signal_window);
  ImGui::Dummy(ImVec2(width, std::max(lowest_y - at.y, 1.0f)));

  // The source's frames.
  uint64_t first = 0, count = 0;
  if (run) count = std::min<uint64_t>(run->frames.size(), run->chip.size());
  else std::tie(first, count) = lib::replay_trace_span();

  signal_view::StripInputs in;
  in.instrument = instrument;
  in.voice = st.voice;
  in.run_shown = run != nullptr;
  in.detached = a.windows.signal_window;
  in.hex = a.settings.hex_data;
  in.ui_time = a.frame_time;
  in.longest = longest;
  in.frame_count = count;
  if (st.still) in.behind = still_is_behind(a, instrument);
  in.window = signal_view::plan_window(st.zoom, st.park, first, count, g.plot_right - g.plot_left, longest);
  const signal_view::Window& w = in.window;
  if (count == 0) {
    if (st.still)
      in.message = h.still_error ? "this instrument cannot be run: " + *h.still_error
                   : h.still_rx  ? std::string("running the instrument...")
                                 : std::string("no run yet");
    else in.message = "no capture yet -- press play, or hold audition";
  } else if (run) {
    in.samples = points_of(run->voice_trace(w.first_frame, float(w.frames), st.voice, w.step));
    for (const still::Write& wr : run->writes(w.first_frame, float(w.frames)))
      in.writes.push_back({wr.time, wr.reg, wr.value});
    in.regs_at = [run](uint64_t f) {
      return f < run->frames.size() ? run->frames[size_t(f)].regs : signal_view::Registers{};
    };
    in.chip_out = [run](double from, double to) { return run->audio_range(from, to); };
  } else {
    for (const lib::TracePoint& p : lib::voice_traces(w.first_frame, w.frames, uint8_t(st.voice), w.step))
      in.samples.push_back({p.accumulator, p.pulse, p.envelope, p.control, p.phase, p.sustain});
    for (const uint64_t wr : lib::frame_writes(w.first_frame, w.frames))
      in.writes.push_back({uint32_t(wr & 0xFFFFFFFFu), uint8_t(wr >> 32), uint8_t(wr >> 40)});
    in.regs_at = [](uint64_t f) { return lib::frame_registers(f).value_or(signal_view::Registers{}); };
    in.step_marks = lib::frame_jumps();
  }
  in.per_frame = signal_view::samples_per_frame(w.step);
  const uint8_t model = lib::chip_model();
  in.wave = [model](uint8_t waveform, uint32_t acc, uint16_t pw) {
    return filtershape::combined_wave_output(model, waveform, acc, pw);
  };

  const signal_view::StripRequest r = signal_view::draw_strip(g, st, in, t);
  h.last = r;
  h.geometry = g;
  h.window = w;
  if (r.repaint) deckwork::kit().repaint = true;
  if (r.fan) st.fan = r.fan;
  else if (r.fan_clear) st.fan.reset();
  // The fan closes 0.6 s after the pointer left it: frames keep coming until then.
  if (r.repaint_in) deckwork::kit().repaint = true;

  // What the strip asked for.
  auto park_at = [&](uint64_t left) {
    st.park = left;
    if (!st.still) lib::set_signal_hold(true);
  };
  if (r.park) {
    if (r.zoom) st.zoom = *r.zoom;
    park_at(*r.park);
  }
  if (r.go_live) {
    st.park.reset();
    lib::set_signal_hold(false);
  }
  if (r.source_still) {
    st.still = *r.source_still;
    std::swap(st.zoom, st.zoom_other);
    std::swap(st.park, st.park_other);
    lib::set_signal_path_open(!st.still);
    if (st.still) h.still_key.reset();
    else st.park.reset();  // the song comes back live
  }
  if (r.toggle_detach) {
    a.windows.signal_window = !a.windows.signal_window;
    if (!a.windows.signal_window) a.tabs.layout.signal = true;
  }
  if (st.still) {
    const uint32_t run_hold = run ? run->hold : 8;
    if (r.hold_click) st.hold = st.hold ? std::nullopt : std::optional<uint32_t>(run_hold);
    if (r.note_click) st.note = a.last_note.value_or(kDefaultNote);
    if (r.fit && run) {
      const auto [ff, n] = run->view_span();
      st.zoom = std::clamp(n, 1.0f, longest);
      st.park = ff * kFrameCycles;
    }
    if (r.hold_drag || r.note_drag) {
      const bool hold = r.hold_drag.has_value();
      // A drag moves on from what the run plays: with no note chosen, the default note.
      if (!st.drag)
        st.drag = hold ? float(st.hold.value_or(run_hold)) : float(st.note ? st.note : kDefaultNote);
      *st.drag = std::clamp(*st.drag + (hold ? *r.hold_drag : *r.note_drag), 1.0f, hold ? 64.0f : 95.0f);
      if (hold) st.hold = uint32_t(std::lround(*st.drag));
      else st.note = uint8_t(std::lround(*st.drag));
    } else {
      st.drag.reset();
    }
  } else {
    // Audition: the note sounds while the button is held. The live keys take its voice while it
    // is held and for the release's tail after (a stopped engine sounds only the voices the
    // live keys hold).
    if (r.audition_held)
      hold_keys_voices(a, kHoldSignalAudition, uint8_t(1u << st.voice), a.frame_time + 0.8);
    if (r.audition_held && !st.audition) {
      st.audition = true;
      lib::prepare_key_instrument(instrument);
      live::audition_note(live::shared(), uint8_t(st.voice), a.last_note.value_or(kDefaultNote), instrument,
                          false);
      st.park.reset();
      lib::set_signal_hold(false);
    } else if (!r.audition_held && st.audition) {
      st.audition = false;
      lib::silence_voice(uint8_t(st.voice));
    }
  }
}

signal_view::FrameRows read_frame_rows(const still::StillRun& run, bool arp_on) {
  std::vector<signal_view::RunFrame> frames;
  const size_t end = std::min(run.frames.size(), run.lanes.size());
  for (size_t f = size_t(run.note_frame); f < end; ++f) {
    signal_view::RunFrame r;
    r.regs = run.frames[f].regs;
    r.tick = run.lanes[f].step;
    frames.push_back(std::move(r));
  }
  // The Pitch and Arp steps each frame plays, named as the lane view names them.
  lib::with_song([&](const Song* s) {
    if (!s) return;
    const std::vector<signal_view::FrameLaneSteps> steps = signal_view::frame_lane_steps(*s, run.instrument, frames.size());
    for (size_t f = 0; f < frames.size(); ++f)
      for (const uint8_t kind : {signal_view::kLanePitch, signal_view::kLaneArp}) {
        const signal_view::LaneStep& e = steps[f][kind];
        if (e.state == 2 || e.lane == 0 || e.lane >= s->lanes.size()) continue;
        const Lane& lane = s->lanes[e.lane];
        if (!lane.rows.empty() || e.position >= lane.data.size()) continue;
        const bool fixed = e.position < lane.fixed.size() && lane.fixed[e.position] != 0;
        (kind == signal_view::kLanePitch ? frames[f].pitch : frames[f].arp) =
            signal_view::pitch_step_text(lane.data[e.position], fixed, false);
      }
  });
  return signal_view::build_frame_rows(frames, run.voice, arp_on);
}

// The run's pulse and filter readouts, frame by frame from the note's first.
std::vector<signal_view::FrameCurveReadings> curve_readings(const still::StillRun& run, size_t end) {
  auto reading = [](const std::optional<engine::LaneReadout>& r) -> std::optional<signal_view::CurveReading> {
    if (!r || !(r->program_word & 1) || !r->label || !r->elapsed) return std::nullopt;
    return signal_view::CurveReading{uint16_t(r->program_word >> 16), *r->label, *r->elapsed};
  };
  std::vector<signal_view::FrameCurveReadings> out;
  for (size_t f = size_t(run.note_frame); f < end; ++f) {
    const still::LaneSnapshot& l = run.lanes[f];
    out.push_back({reading(l.voice_state.pulse),
                   l.filter_state ? reading(l.filter_state->lane) : std::optional<signal_view::CurveReading>()});
  }
  return out;
}

std::optional<signal_view::GraphModel> graph_lanes(const still::StillRun& run, bool arp_on, bool hex,
                                                   const std::vector<signal_view::FrameChip>& chip) {
  const size_t end = std::min(run.frames.size(), run.lanes.size());
  const size_t frames = end > run.note_frame ? end - size_t(run.note_frame) : 0;
  const std::vector<signal_view::FrameCurveReadings> readings = curve_readings(run, end);
  return lib::with_song([&](const Song* s) -> std::optional<signal_view::GraphModel> {
    if (!s) return std::nullopt;
    signal_view::GraphModel g =
        signal_view::build_graph_model(*s, run.instrument, run.note, frames, arp_on, &readings, &chip);
    g.hex = hex;
    return g;
  });
}

void draw_frames_view(App& a, const deckwork::Theme& t, uint8_t instrument, float height) {
  SignalHost& h = signal_host(a);
  spawn_still_worker(a, instrument);
  poll_still_result(a);
  const std::shared_ptr<const still::StillRun> run = h.still_run;
  if (!run || run->instrument != instrument) {
    h.hovered_frame.reset();
    h.frames_last.reset();
    h.graph_last.reset();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::Dummy(ImVec2(w, deckwork::scaled(22)));
    deckwork::Painter::window(at, ImVec2(at.x + w, at.y + deckwork::scaled(22)))
        .text(ImVec2(at.x + 4, at.y + deckwork::scaled(11)), deckwork::Anchor::LeftCenter,
              h.still_error ? *h.still_error : std::string("playing the note ..."), deckwork::prop_font(11),
              h.still_error ? t.warn : t.text_dim);
    return;
  }
  const bool arp_on = lib::with_song([](const Song* s) { return s && s->params.arp_lane != 0; });
  // A new run, the Arp lane turned on or off, or hex data switched (the Graph's values are written
  // in the base it was built with) builds the model again.
  if (!h.frames_cache || h.frames_cache->run != run || h.frames_cache->arp_on != arp_on ||
      h.frames_cache->graph->hex != a.settings.hex_data) {
    if (h.frames_cache && h.frames_cache->instrument != run->instrument) {
      h.frames_list.scroll = 0;
      h.graph = {};
    }
    auto rows = std::make_shared<const signal_view::FrameRows>(read_frame_rows(*run, arp_on));
    std::optional<signal_view::GraphModel> g = graph_lanes(*run, arp_on, a.settings.hex_data, rows->chip);
    h.frames_cache = SignalHost::FramesCache{
        run, arp_on, run->instrument, std::move(rows),
        std::make_shared<const signal_view::GraphModel>(g ? std::move(*g) : signal_view::GraphModel{})};
  }
  const bool behind = still_is_behind(a, instrument);
  if (a.tabs.layout.framesform) {
    h.frames_last.reset();
    signal_view::GraphInputs in;
    in.rows = h.frames_cache->rows.get();
    in.model = h.frames_cache->graph.get();
    in.behind = behind;
    in.open_lane = h.open_lane;
    in.hovered_step = h.hovered_lane_step;
    in.hovered_frame = h.hovered_frame;
    in.height = height;
    const signal_view::GraphResult r = signal_view::draw_frames_graph(h.graph, in, t);
    if (r.repaint) deckwork::kit().repaint = true;
    if (r.open_lane) h.open_lane = *r.open_lane;
    h.hovered_frame = r.hovered_frame;
    h.graph_last = r;
    return;
  }
  h.graph_last.reset();
  // The frames that play the step hovered in LANES are lit.
  std::vector<bool> lit;
  if (h.hovered_lane_step)
    lit = signal_view::lit_frames(*h.frames_cache->graph, *h.hovered_lane_step, 0, h.frames_cache->rows->frames());
  const signal_view::FrameListResult r =
      signal_view::draw_frame_list(h.frames_list, *h.frames_cache->rows, behind, h.open_lane, height, t, lit);
  if (r.hovered_frame != h.hovered_frame) deckwork::kit().repaint = true;
  h.hovered_frame = r.hovered_frame;
  h.frames_last = r;
}

void note_played(App& a, uint8_t note) {
  a.last_note = note;
  signal_host(a).view.note = note;
}

void forget_song_capture(App& a) {
  SignalHost& h = signal_host(a);
  // The song source goes live on the new song; a held window of the old one goes with it.
  (h.view.still ? h.view.park_other : h.view.park).reset();
  h.view.fan.reset();
  lib::set_signal_hold(false);
  lib::clear_signal_rings();
}

void set_signal_open(App& a, bool on) {
  SignalHost& h = signal_host(a);
  a.tabs.layout.signal = on;
  a.windows.signal_window = false;
  h.view.park.reset();
  lib::set_signal_hold(false);
  lib::set_signal_path_open(on && !h.view.still);
}

float signal_panel_height(App& a, float page_height) {
  if (!a.tabs.layout.signal || a.windows.signal_window) return 0;
  // The strip's own scale follows its height: a third of the page, at least what it needs to draw
  // at the text size (with the title bar and the body's margins, as wide and as tall as the panel
  // last drew them), and never more than the page: a page too short shows the strip's height
  // message.
  SignalHost& h = signal_host(a);
  const float strip = std::max(
      150.0f, signal_view::strip_least_height(h.panel_width > 0 ? h.panel_width : 10000, h.view, false));
  const float chrome = h.panel_chrome > 0 ? h.panel_chrome : deckwork::scaled(22) + 20;
  const float least = chrome + strip, most = std::max(page_height - 160, 160.0f);
  return std::min(std::max(least, std::min(page_height * 0.36f, most)), std::max(page_height - 6, 0.0f));
}

void draw_signal_path_panel(App& a, const ImRect& r, const deckwork::Theme& t) {
  const deckwork::Painter p = deckwork::Painter::window(r.Min, r.Max);
  p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(5), t.panel);
  p.rect_stroke(r.Min, r.Max, deckwork::Rounding::all(5), 1, t.border);
  ImGui::SetCursorScreenPos(r.Min);
  ImGui::BeginChild("signal_path_panel", r.GetSize(), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  bool power = false, header = false;
  deckwork::header_switch(t, "SIGNAL PATH", 1, "", std::nullopt, 255, power, header, std::nullopt, false);
  // The body inside a margin of 10.
  const ImVec2 body = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(body.x + 10, body.y + 10));
  signal_host(a).panel_width = r.GetWidth() - 20;
  signal_host(a).panel_chrome = body.y + 20 - r.Min.y;
  ImGui::BeginChild("signal_path_body", ImVec2(r.GetWidth() - 20, std::max(r.Max.y - 10 - (body.y + 10), 1.0f)), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  draw_signal_path(a, t, uint8_t(a.transport.open_instrument & 0xFF), r.Max.y - 10);
  ImGui::EndChild();
  ImGui::EndChild();
  if (power) {
    // The switch turns the signal path off: the song capture's replay stops, the view goes live.
    a.tabs.layout.signal = false;
    lib::set_signal_path_open(false);
    lib::set_signal_hold(false);
    signal_host(a).view.park.reset();
  }
}

}  // namespace app
