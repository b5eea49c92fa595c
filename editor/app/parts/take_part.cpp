#include "app/parts/take_part.h"

#include "app/app.h"
#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"

#include "live/take_clips.h"
#include "live/take_land.h"

#include "views/timeline/timeline.h"

#include "mapping/clip_ref.h"
#include "mapping/texts.h"

#include "sidcore/engine/control.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/song/song_tempo.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <variant>

namespace app {

namespace {

using namespace std::chrono_literals;
constexpr uint8_t kGateOff = 96;
// How long an event or a loop jump may wait for the engine to tell where it was heard.
constexpr auto kHeardWait = 500ms;
// How close a take's bend points keep each note's bend line to the wheel as played.
constexpr float kTakeBendCents = 10.0f;

// Playing with Record on and voices armed, past the count-in (its clicks or the song's own
// bars before the take) and past any wait for the take's start point.
bool take_may_run(App& a) {
  return lib::transport_state() == lib::PlayState::playing && a.transport.record && headers(a).record_armed != 0 &&
         !lib::count_in_running() && !lib::pending_start_mark() && !lib::pending_end_mark();
}

double heard_now(live::Moment now) { return lib::heard_tick(now).tick; }

// Moves the play-along's log into the take's rings (only the armed voices' notes; an Arp
// chord is its lowest note with the chord's index in the take's chord list).
void collect_take_input(TakeState& take, live::Moment now, bool close_all) {
  std::vector<live::LiveEvent> log;
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    live::flush_strike_windows(live::shared().state, close_all ? std::nullopt : std::optional<live::Moment>(now));
    log.swap(live::shared().state.log);
  }
  for (live::LiveEvent& e : log) {
    TakeRingEvent r;
    const auto* chord = std::get_if<live::ChordEvent>(&e);
    if (chord)
      r.note = live::NoteEvent{chord->serial.value_or(0), chord->at, chord->voice, chord->heard, chord->change, chord->frame,
                               chord->base, chord->instrument};
    else
      r.note = std::get<live::NoteEvent>(e);
    if (r.note.voice > 2 || !(take.armed >> r.note.voice & 1)) continue;
    if (chord) r.chord = live::take_chord_index(take.chords, {chord->offsets, chord->speed});
    take.rings[r.note.voice].push_back(r);
  }
}

struct Drained {
  TakeRingEvent event;
  double position = 0;
  uint8_t frame = 0;
  bool heard = false;  // the engine told where it sounded
};

// The events that can be placed now, ring by ring in arrival order: where the engine sounded
// them, or their estimate once the engine has not told within the wait (or when forced). A ring
// stops at its first event still waiting.
std::vector<Drained> drain_take_rings(TakeState& take, live::Moment now, bool force,
                                      std::optional<live::Moment> before = std::nullopt) {
  std::optional<lib::Timeline> timeline;
  lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) { timeline = t; });
  const lib::TickFramesAt tick_frames = lib::TIMELINE_READOUTS.tick_frames_at.load();
  std::vector<Drained> out;
  for (uint8_t v = 0; v < 3; ++v) {
    auto& ring = take.rings[v];
    while (!ring.empty() && (!before || ring.front().note.at < *before)) {
      const live::NoteEvent& e = ring.front().note;
      const lib::HeardEvent h = e.serial ? lib::heard_event(v, e.serial) : lib::HeardEvent{};
      Drained d{ring.front(), e.heard, e.frame, false};
      const bool waited = force || now - e.at >= kHeardWait;
      if (h.found && !(h.flags & 0x80) && timeline) {
        // Its step's length is known once the next step has begun: till then the place within
        // the step would be a guess (it reads as the next step).
        const lib::MarkRing& ticks = timeline->ticks;
        if (!waited && (ticks.held() == 0 || ticks.newest(0).sample <= h.sample)) break;
        const lib::Heard at = lib::heard_tick_at(*timeline, double(h.sample), tick_frames);
        d.position = at.tick, d.frame = at.frame, d.heard = true;
      } else if (!waited) {
        break;
      }
      out.push_back(d);
      ring.pop_front();
    }
  }
  return out;
}

// One placed event into the lap's notes: one heard before the take began lands on its first
// step (a release there is dropped).
void push_event(TakeState& take, const Drained& d, double position, uint8_t frame) {
  const live::NoteEvent& e = d.event.note;
  if (position < take.start_heard) {
    if (e.note == kGateOff) return;
    position = std::floor(take.start_heard), frame = 0;
  }
  std::vector<live::TakeNote>& notes = take.notes[e.voice];
  // A release heard after the next note began ends where that note begins.
  if (e.note != kGateOff && !notes.empty() && notes.back().note == kGateOff && notes.back().position > position)
    notes.back().position = position, notes.back().frame = 0;
  notes.push_back(live::TakeNote{position, e.tie, frame, e.note, e.note == kGateOff ? uint8_t(0) : e.instrument,
                                 e.note == kGateOff ? uint8_t(0) : d.event.chord});
}

bool locators_usable(const lib::Locators& l) { return l.loop_on && l.loop_r < l.loop_b && l.loop_a < l.loop_b; }

// The steps the lap's clips span: the record range, else the locators' A to B while the lap lies
// within reach of them; a later lap starts at the loop point, a lap begun inside the window where
// it began. None: the clips span only what was played.
std::optional<std::pair<uint32_t, uint32_t>> lap_window(const TakeState& take) {
  const lib::Locators l = lib::locators();
  const bool usable = locators_usable(l);
  std::optional<std::pair<uint32_t, uint32_t>> w;
  if (const auto range = lib::record_range()) w = std::pair<uint32_t, uint32_t>{(*range)[0], (*range)[1]};
  else if (!usable || double(l.loop_b) <= take.lap_start || take.last_heard + 1 < double(l.loop_a)) return std::nullopt;
  else w = std::pair<uint32_t, uint32_t>{l.loop_a, l.loop_b};
  uint32_t& start = w->first;
  if (usable && take.later_lap && std::fabs(take.lap_start - double(l.loop_r)) < 1.5)
    start = std::max(l.loop_r, start);
  else if (take.lap_start >= double(start) + 1)
    start = uint32_t(std::clamp(std::floor(take.lap_start), 0.0, 4294967295.0));
  start = std::min(start, w->second);
  return w;
}

// How the song lets notes land: with Quantize off (note_delay 1) a note keeps the frames it was
// played late by, up to the longest delay the packed player allows.
live::TakeTiming take_timing() {
  return lib::with_song([](const Song* s) {
    live::TakeTiming t;
    if (!s || s->params.note_delay != 1) return t;
    t.delays = true;
    t.longest = lib::NOTE_DELAY_LIMIT.load();
    t.scale = std::max<uint8_t>(song::song_calls_per_frame(s->params), 1);
    return t;
  });
}

// The current lap's notes as clips and a lap record; with One take a lap that made clips
// replaces the earlier laps' clips, unless it stopped short of the window's end.
void land_take(TakeState& take, bool cut_short) {
  live::TakeLogLap lap;
  lap.span = lap_window(take);
  lap.finish = take.last_heard;
  lap.notes = take.notes;
  lap.midi = std::exchange(take.midi, {});
  // The range the phrase is looked for in: the window, else what was played.
  uint32_t first = UINT32_MAX, last = 0;
  if (lap.span) {
    first = lap.span->first, last = lap.span->second;
  } else {
    for (const auto& voice : take.notes)
      for (const live::TakeNote& n : voice) {
        const uint32_t s = uint32_t(std::max(0.0, std::round(n.position)));
        first = std::min(first, s), last = std::max(last, s);
      }
    last = std::max<uint32_t>(last, uint32_t(std::max(0.0, take.last_heard)));
  }
  if (first <= last)
    lap.grid = lib::with_song([&](const Song* s) { return s ? live::take_phrase(*s, first, last, take.armed) : live::TakePhrase{}; });
  // A key played a little before the window's start (up to half a beat) lands on it.
  const uint8_t beat = lib::with_song([](const Song* s) { return s ? s->params.beat_ticks : uint8_t(4); });
  lap.lead = beat > 3 ? beat / 2u : 1u;
  lap.timing = take_timing();
  std::vector<live::TakeBend> bends;
  for (const TakeBendIn& b : take.bends) bends.push_back(b.bend);
  for (uint8_t v = 0; v < 3; ++v) {
    if (!(take.armed >> v & 1)) continue;
    if (lap.span) lap.notes[v] = live::take_notes_in_window(lap.notes[v], lap.span->first, lap.lead);
    auto clips = live::take_events_to_clips(v, lap.notes[v], lap.span, take.last_heard, lap.grid, lap.timing);
    lap.wheel[v] = live::take_bend_line(v, take.lap_bend, bends);
    live::add_take_bends(clips, lap.wheel[v], kTakeBendCents);
    lap.clips.insert(lap.clips.end(), clips.begin(), clips.end());
  }
  lap.kept = !lap.clips.empty();
  if (lap.kept && take.one_take) {
    // A lap stopped short of the window's end keeps the earlier take; a full one replaces it.
    const bool short_of_end = cut_short && (!lap.span || double(lap.span->second) > take.last_heard + 1);
    if (short_of_end && !take.clips.empty()) {
      lap.clips.clear(), lap.kept = false;
    } else {
      take.clips.clear();
      for (live::TakeLogLap& l : take.laps) l.kept = false;
    }
  }
  take.clips.insert(take.clips.end(), lap.clips.begin(), lap.clips.end());
  take.laps.push_back(std::move(lap));
  for (auto& voice : take.notes) voice.clear();
  if (!take.bends.empty()) take.lap_bend = take.bends.back().bend;
  take.bends.clear();
}

// The loop jumped back: what was played before the jump (and heard before it) goes with the
// old lap, which lands; the rest starts the new one.
void wrap_take_lap(TakeState& take, live::Moment now) {
  const auto [seen, heard_after] = *take.wrap;
  std::vector<Drained> old_lap = drain_take_rings(take, now, true, seen);
  std::vector<Drained> new_lap;
  for (const Drained& d : old_lap)
    if (d.heard && d.position + 0.5 < d.event.note.heard) new_lap.push_back(d);  // heard after the jump
  std::erase_if(old_lap, [](const Drained& d) { return d.heard && d.position + 0.5 < d.event.note.heard; });
  for (const Drained& d : old_lap) push_event(take, d, d.position, d.frame);
  // The wheel moved after the jump bends the new lap.
  std::vector<TakeBendIn> new_bends;
  for (const TakeBendIn& b : take.bends)
    if (b.at >= seen) new_bends.push_back(b);
  std::erase_if(take.bends, [&](const TakeBendIn& b) { return b.at >= seen; });
  land_take(take, false);
  take.later_lap = true;
  take.last_heard = take.lap_start = heard_after;
  take.wrap.reset();
  for (const Drained& d : new_lap) push_event(take, d, d.position, d.frame);
  for (TakeBendIn& b : new_bends) {
    b.bend.position = std::max(b.bend.position, take.lap_start);
    take.bends.push_back(b);
  }
}

void start_take(App& a, live::Moment now) {
  auto t = std::make_unique<TakeState>();
  t->begun = now;
  t->wall = std::chrono::system_clock::now();
  // Heard now lags what plays: a take that waited for a step starts there.
  // (the playhead's tick counts a seek still waiting as done).
  const double heard = std::min(heard_now(now), double(lib::heard_playhead_tick(now)));
  t->start_heard = std::max(heard, a.transport.take_wait_mark ? double(*a.transport.take_wait_mark) : 0.0);
  a.transport.take_wait_mark.reset();
  t->last_heard = t->lap_start = t->start_heard;
  t->armed = headers(a).record_armed & 7;
  t->one_take = lib::with_song([](const Song* s) { return s && s->params.loop_take == 1; });
  t->vib = lib::stick_vibrato();
  {
    // A key held into the take is in it from the take's first position.
    std::lock_guard<std::mutex> g(live::shared().lock);
    live::LiveState& s = live::shared().state;
    s.log.clear();
    for (uint8_t v = 0; v < 3; ++v) {
      if (!(t->armed >> v & 1)) continue;
      if (live::open_take_window(s, v, t->start_heard) || s.sounding[v].is_none()) continue;
      const int note = std::clamp(int(live::key_note(s.sounding[v], s.octave[v])) + s.transpose, 1, 94);
      t->notes[v].push_back(live::TakeNote{t->start_heard, 0, 0, uint8_t(note), s.instrument[v], 0});
    }
    s.log_mask = t->armed;
    // The wheel held when the take began bends its first notes.
    t->lap_bend = live::TakeBend{t->start_heard, s.posted_bend, s.posted_bend_mask};
  }
  a.transport.take = std::move(t);
  a.transport.take_message.reset();
  lib::set_take_voices(a.transport.take->armed);
}

live::TakeLog take_log_of(App& a, const TakeState& take, const std::optional<std::string>& message) {
  live::TakeLog log;
  log.bend_range = midi_state(a).settings.bend_range;
  log.low_latency = lib::low_latency();
  if (const auto latency = lib::output_latency()) log.key_delay_ms = *latency * 1000.0;
  log.not_written = message;
  if (a.files.song_path) log.song_file = a.files.song_path->filename().string();
  log.song = lib::with_song([](const Song* s) -> std::optional<live::TakeLogSong> {
    if (!s) return std::nullopt;
    const Params& p = s->params;
    return live::TakeLogSong{p.loop_take, p.multispeed_mode, p.note_delay, p.speed, std::max<uint8_t>(p.multispeed, 1), p.swing};
  });
  log.ports = take.ports;
  log.chords = take.chords;
  log.started = take.wall;
  log.laps = take.laps;
  log.vib = take.vib;
  log.voices = take.armed;
  return log;
}

void write_take_log(App& a, const TakeState& take, const std::optional<std::string>& message) {
  if (!midi_state(a).settings.take_logs) return;
  const live::TakeLog log = take_log_of(a, take, message);
  if (!live::take_log_worth_writing(log)) return;
  if (!a.files.config_dir) {
    a.set_status(StatusCode::T02, "the take's log was not written: there is no config folder to keep it in");
    return;
  }
  const live::TakeLogWritten w = live::write_take_log_file(*a.files.config_dir / "takes", log);
  if (w.name) a.set_status(StatusCode::T01, *w.name + " is in the take logs folder");
  else a.set_status(StatusCode::T02, "the take's log was not written: " + w.error);
}

void finish_take(App& a, live::Moment now) {
  std::unique_ptr<TakeState> owned = std::move(a.transport.take);
  TakeState& take = *owned;
  collect_take_input(take, now, true);
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    live::shared().state.log_mask = 0;
  }
  if (take.wrap) wrap_take_lap(take, now);
  for (const Drained& d : drain_take_rings(take, now, true)) push_event(take, d, d.position, d.frame);
  const lib::Locators l = lib::locators();
  land_take(take, l.loop_on && double(l.loop_b) > take.last_heard + 1);
  lib::set_take_voices(0);
  const std::size_t patterns = lib::with_song([](const Song* s) { return s ? s->pattern_count() : std::size_t(MAX_PATTERNS); });
  const std::size_t room = patterns < MAX_PATTERNS ? MAX_PATTERNS - patterns : 0;
  if (take.clips.size() > room)
    a.transport.take_message = "Take not kept: it needs " + std::to_string(take.clips.size()) +
                               " clips and the song has room for " + std::to_string(room);
  else
    a.transport.take_message.reset();
  const bool landed = !take.clips.empty() && !a.transport.take_message;
  std::optional<std::string> bend_message;
  if (landed) {
    // The clip recorded last: of the last kept lap's clips the one starting latest.
    const live::TakeClip* last = nullptr;
    for (auto lap = take.laps.rbegin(); lap != take.laps.rend() && !last; ++lap)
      if (lap->kept)
        for (const live::TakeClip& c : lap->clips)
          if (!last || c.start > last->start || (c.start == last->start && c.voice <= last->voice)) last = &c;
    std::optional<std::size_t> last_index;
    for (std::size_t i = 0; i < take.clips.size() && last && !last_index; ++i)
      if (take.clips[i] == *last) last_index = i;
    // Bend points the song's tables cannot hold get fewer, or go: each trial builds a copy of
    // the song with the take on it.
    const std::optional<Song> song = lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
    if (song)
      bend_message = live::fit_take_bends_to_room(take.clips, kTakeBendCents, [&](const std::vector<live::TakeClip>& clips) {
        return live::take_song_refusal(*song, clips, take.chords);
      });
    std::vector<ClipRef> added;
    std::optional<ClipRef> first;
    lib::edit_song("Record", [&](Song& s) {
      added.clear(), first.reset();
      const std::vector<live::AddedTakeClip> placed = live::apply_take_to_song(s, take.clips, take.chords, a.settings.arp_names);
      for (std::size_t i = 0; i < placed.size() && i < take.clips.size(); ++i) {
        if (!placed[i].added) continue;
        const ClipRef ref = clip_ref(placed[i].voice, placed[i].clip);
        if (last_index == i) first = ref;
        else added.push_back(ref);
      }
    });
    // The new clips become the timeline's picks, the one recorded last first, and the timeline
    // takes the keys (Enter opens that clip).
    if (first) added.insert(added.begin(), *first);
    if (a.timeline && !added.empty()) {
      a.timeline->picked_clips = added;
      a.tabs.focus_region = 0;
    }
  }
  // The instruments whose vibrato a bend line stops, read before the log may set the status.
  const std::vector<uint8_t> stopped =
      landed ? lib::with_song([&](const Song* s) { return s ? live::take_bends_stopping_vibrato(*s, take.clips) : std::vector<uint8_t>{}; })
             : std::vector<uint8_t>{};
  write_take_log(a, take, a.transport.take_message);
  if (!stopped.empty()) {
    std::string names;
    for (const uint8_t i : stopped) names += (names.empty() ? "" : ", ") + hex_byte_text(i);
    a.set_status(StatusCode::B04, "with Layered pitch off, each bend line in the take stops instrument " + names +
                                      "'s vibrato while it runs");
  }
  if (bend_message) a.set_status(StatusCode::B05, *bend_message);
  // An Arp voice's chords land as their first notes; with the song's Arpeggio lane off an ARP
  // would play nothing, which the status line says.
  const uint8_t arp = headers(a).arp_voices;
  const bool on_arp = std::any_of(take.clips.begin(), take.clips.end(), [&](const live::TakeClip& c) { return arp >> c.voice & 1; });
  if (on_arp && !a.transport.take_message && !lib::with_song([](const Song* s) { return !s || pack3::rule_on_for_song(*s); }))
    a.set_status(StatusCode::M01,
                 "the take kept the first note of each Arp chord: this song's Arpeggio lane is off, so an ARP would play nothing");
}

}  // namespace

uint8_t take_voices(const App& a) { return a.transport.take ? a.transport.take->armed : 0; }

void note_take_midi(App& a, const live::MidiEvent& e) {
  if (!a.transport.take || !e.port) return;
  TakeState& take = *a.transport.take;
  auto port = std::find(take.ports.begin(), take.ports.end(), *e.port);
  if (port == take.ports.end()) port = take.ports.insert(port, *e.port);
  const lib::Heard h = lib::heard_tick(e.time);
  live::TakeRawMidi m;
  m.micros = uint64_t(std::max<int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(e.time - take.begun).count(), 0));
  m.position = h.tick, m.frame = h.frame;
  m.port = uint32_t(port - take.ports.begin());
  m.kind = uint8_t(e.kind);
  m.channel = e.channel;
  if (e.kind == live::MidiEventKind::Bend) m.data = e.bend();
  else if (e.kind == live::MidiEventKind::Control) m.data = e.data1 | e.data2 << 8;
  else m.data = e.data1;
  take.midi.push_back(m);
}

void note_take_bend(App& a, const live::MidiEvent& e) {
  if (!a.transport.take) return;
  TakeState& take = *a.transport.take;
  live::TakeBend b;
  b.position = lib::heard_tick(e.time).tick;
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    const live::LiveState& s = live::shared().state;
    b.semitones = float(e.bend()) * (1.0f / 8192.0f) * float(std::clamp<uint8_t>(s.bend_range, 1, 24));
    b.mask = s.posted_bend_mask;
  }
  // The lap start's wheel is the bend in force; one heard before it moves onto it.
  b.position = std::max(b.position, take.lap_start);
  take.bends.push_back({e.time, b});
}

void take_frame_step(App& a) {
  const live::Moment now = live::Clock::now();
  const bool may_run = take_may_run(a);
  if (a.transport.take && (!may_run || (headers(a).record_armed & 7) != a.transport.take->armed)) finish_take(a, now);
  if (!a.transport.take) {
    if (lib::transport_state() != lib::PlayState::playing) a.transport.take_wait_mark.reset();
    else if (const auto mark = lib::pending_end_mark() ? lib::pending_end_mark() : lib::pending_start_mark()) a.transport.take_wait_mark = mark;
    if (may_run) start_take(a, now);
    return;
  }
  TakeState& take = *a.transport.take;
  collect_take_input(take, now, false);
  const double heard = heard_now(now);
  // The song went back: a loop lap, split once the engine tells where the jump was heard. In a
  // lap with nothing in it yet (as when the heard position settles after Play) nothing splits.
  const bool lap_empty = std::all_of(take.notes.begin(), take.notes.end(), [](const auto& v) { return v.empty(); }) &&
                         std::all_of(take.rings.begin(), take.rings.end(), [](const auto& r) { return r.empty(); }) &&
                         take.midi.empty() && !take.later_lap;
  if (!take.wrap && take.last_heard > heard + 0.5 && !lap_empty) take.wrap = {now, heard};
  if (take.wrap && now - take.wrap->first >= kHeardWait) wrap_take_lap(take, now);
  if (take.wrap) return;
  for (const Drained& d : drain_take_rings(take, now, false)) push_event(take, d, d.position, d.frame);
  take.last_heard = heard;
}

}  // namespace app
