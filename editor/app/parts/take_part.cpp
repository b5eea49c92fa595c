#include "app/parts/take_part.h"

#include "app/app.h"
#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"
#include "app/windows/popups.h"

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
#include "sidcore/store/measure/take_heard_job.h"
#include "sidcore/store/measure/take_timing.h"
#include "sidcore/store/view_readouts.h"

#include <algorithm>
#include <bit>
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
// Keys let go within this of each other count as let go together.
constexpr auto kTogether = 50ms;
// How close a take's bend points keep each note's bend line to the wheel as played.
constexpr float kTakeBendCents = 10.0f;

// Playing with Record on and voices armed, past the count-in (its clicks or the song's own
// bars before the take) and past any wait for the take's start point.
bool take_may_run(App& a) {
  return lib::transport_state() == lib::PlayState::playing && a.transport.record && headers(a).record_armed != 0 &&
         !lib::count_in_running() && !lib::pending_start_mark() && !lib::pending_end_mark();
}

double heard_now(live::Moment now) { return lib::heard_tick(now).tick; }

// The ring of the vibrato stick and of the bends (the engine's channels for them).
constexpr std::size_t kStickRing = 3, kBendRing = 4;

// A stick switch or a bend as it waits to be timed: its serial, its moment and the position
// heard then (kept when the engine cannot tell), on the take's first armed voice.
TakeRingEvent control_ring_event(const TakeState& take, uint8_t kind, uint32_t serial, live::Moment at) {
  TakeRingEvent r;
  r.kind = kind;
  r.onset = kind == TakeRingEvent::stick_kind ? 5 : 6;
  r.note.serial = serial;
  r.note.at = at;
  r.note.voice = uint8_t(std::countr_zero(unsigned(take.armed & 7) | 8u));
  r.voice_instrument = take.play_instrument[std::min<uint8_t>(r.note.voice, 2)];
  const lib::Heard h = lib::heard_tick(at);
  r.note.heard = h.tick, r.note.frame = h.frame;
  return r;
}

// Each voice's play-along instrument: its own when it has one, else the toolbar's.
std::array<uint8_t, 3> play_instruments(App& a) {
  std::array<uint8_t, 3> out{};
  for (uint8_t v = 0; v < 3; ++v) out[v] = headers(a).voice_instr[v].value_or(a.transport.entry_instrument);
  return out;
}

// While a voice is armed, the heard tables wanted: each armed voice with its play-along
// instrument and each voice of the running take with the instrument it last started. The
// worker measures those the present image has no table for.
void watch_take_heard(App& a, const std::array<uint8_t, 3>& play) {
  const uint8_t armed = headers(a).record_armed & 7;
  if (!armed) return;
  std::vector<takeheard::HeardPair> pairs;
  for (uint8_t v = 0; v < 3; ++v)
    if (armed >> v & 1) pairs.push_back({v, play[v]});
  if (const TakeState* take = a.transport.take.get())
    for (uint8_t v = 0; v < 3; ++v)
      if (take->armed >> v & 1) pairs.push_back({v, take->voice_instrument[v]});
  takeheard::request(std::move(pairs));
}

// Moves the play-along's log into the take's rings (only the armed voices' notes; an Arp
// chord is its lowest note with the chord's index in the take's chord list; the bends).
void collect_take_input(TakeState& take, live::Moment now, bool close_all) {
  std::vector<live::LiveEvent> log;
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    live::flush_strike_windows(live::shared().state, close_all ? std::nullopt : std::optional<live::Moment>(now));
    log.swap(live::shared().state.log);
  }
  for (live::LiveEvent& e : log) {
    if (const auto* bend = std::get_if<live::BendEvent>(&e)) {
      TakeRingEvent r = control_ring_event(take, TakeRingEvent::bend_kind, bend->serial, bend->at);
      r.value = bend->mask, r.semitones = bend->semitones;
      take.rings[kBendRing].push_back(r);
      continue;
    }
    TakeRingEvent r;
    const auto* chord = std::get_if<live::ChordEvent>(&e);
    if (chord)
      r.note = live::NoteEvent{chord->serial.value_or(0), chord->at, chord->voice, chord->heard, chord->change, chord->frame,
                               chord->base, chord->instrument};
    else
      r.note = std::get<live::NoteEvent>(e);
    if (r.note.voice > 2 || !(take.armed >> r.note.voice & 1)) continue;
    if (chord) r.chord = live::take_chord_index(take.chords, {chord->offsets, chord->speed});
    r.onset = r.note.note == kGateOff ? 2 : chord ? uint8_t(3 + (r.note.tie ? 1 : 0)) : uint8_t(r.note.tie ? 1 : 0);
    if (r.note.note != kGateOff) take.voice_instrument[r.note.voice] = r.note.instrument;
    r.voice_instrument = take.voice_instrument[r.note.voice];
    take.rings[r.note.voice].push_back(r);
  }
}

struct Drained {
  TakeRingEvent event;
  double position = 0;
  uint8_t frame = 0;
  bool heard = false;  // the engine told where it sounded
  // The engine sounded it while the song held (a count-in) before the take's start.
  bool before_start = false;
  uint64_t sample = 0;  // then: the output clock at which the engine took it, within its frame
};

// A key or a release the engine played in the tick after which its played steps jump back to
// `step` at `jump`, yet placed on the pass the jump begins: on that step's start (heard from the
// tick's second half on, nearer the jump than its own step) or within that step (heard after
// the jump). It was heard in that pass. Without the tick marks to tell, only the first counts.
bool heard_after_jump(const TakeRingEvent& r, double position, uint8_t frame, uint64_t played, uint64_t jump,
                      uint32_t step) {
  if (r.kind != TakeRingEvent::note_kind || played >= jump || position < double(step) ||
      position >= double(step) + 1)
    return false;
  const std::optional<lib::TickTiming> tick = lib::tick_timing_at(double(played));
  if (!tick) return frame == 0 && position == double(step);
  return tick->next == step && tick->tick + 1 != step && position + 0.5 < double(tick->tick);
}

// The events that can be placed now, ring by ring (V1 to V3, the stick, the bends) in arrival
// order: where the engine sounded them once that has been heard (by the heard table of the
// voice's instrument when it has one, lib::event_heard_at), or their estimate when they carry
// no serial or the engine has not told within the wait. A ring stops at its first event
// still waiting. `force_heard` takes every event the engine has sounded, heard yet or not (a
// loop lap splits); `force_all` takes every event (the take ends). With `back` a ring also stops
// at an event placed behind the position the take heard last (on a pass the take has not split
// off): one sounded past the engine's jump back and after the clock the take last heard, and
// `held` tells that one did; or a key or a release played just before that jump but heard after
// it, which waits for the lap to split (with `force_heard`, `held` tells of it too).
struct JumpBack {
  uint64_t jump = 0;   // the jump's clock
  uint32_t step = 0;   // the step it jumped to
  double clock = 0;    // the output sample the take last heard
  double heard = 0;    // the position it heard then
};
std::vector<Drained> drain_take_rings(TakeState& take, live::Moment now, bool force_all, bool force_heard = false,
                                      std::optional<JumpBack> back = std::nullopt, bool* held = nullptr) {
  force_heard = force_heard || force_all;
  std::vector<Drained> out;
  for (uint8_t c = 0; c < take.rings.size(); ++c) {
    auto& ring = take.rings[c];
    while (!ring.empty()) {
      const TakeRingEvent& r = ring.front();
      const live::NoteEvent& e = r.note;
      Drained d{r, e.heard, e.frame};
      if (e.serial != 0) {
        const bool waited = force_all || now - e.at >= kHeardWait;
        const lib::EventHeard h = lib::event_heard_at(c, e.serial, r.onset, e.voice, r.voice_instrument, force_heard || waited);
        const bool heard = h.state == lib::EventHeard::State::heard;
        if (heard && h.held && take.start && h.played < take.start->clock) {
          d.before_start = true, d.sample = h.played;
        } else if (heard && !h.held) {
          if (back && h.position + 0.5 < back->heard) {
            const bool past = h.played >= back->jump && double(h.played) >= back->clock;
            if (past || heard_after_jump(r, h.position, h.frame, h.played, back->jump, back->step)) {
              if (held && (past || force_heard)) *held = true;
              break;
            }
          }
          d.position = h.position, d.frame = h.frame, d.heard = true, d.sample = h.played;
          // A legato note the player could not tie was struck afresh: the take keeps what sounded.
          if (r.onset == 1 && !h.tied) d.event.note.tie = 0;
        } else if (!waited) {
          break;
        }
      }
      out.push_back(d);
      ring.pop_front();
    }
  }
  return out;
}

// Where a drained event lands: its estimate when the engine could not tell; where it was
// heard, except that one the engine played before the take's start lands on the start's step
// (a release there is dropped: none).
std::optional<std::pair<double, uint8_t>> drained_place(const TakeState& take, const Drained& d) {
  if (!d.heard && !d.before_start) return std::pair{d.position, d.frame};
  if (take.start && d.sample < take.start->clock) {
    if (d.event.kind == TakeRingEvent::note_kind && d.event.note.note == kGateOff) return std::nullopt;
    return std::pair{double(take.start->step), uint8_t(0)};
  }
  return std::pair{d.position, d.frame};
}

// The voice's last note took over from another and is a key that sounded earlier since the
// voice's last release: a held key sounding again.
bool sounds_again(const std::vector<live::TakeNote>& notes) {
  if (notes.size() < 3) return false;
  const std::size_t last = notes.size() - 1;
  if (notes[last].note == kGateOff || notes[last].chord != 0 || notes[last - 1].note == kGateOff)
    return false;
  for (std::size_t i = last - 1; i-- > 0 && notes[i].note != kGateOff;)
    if (notes[i].note == notes[last].note) return true;
  return false;
}

// One placed event into the lap: a stick switch or a bend (one heard before the lap began
// counts from its start); a note on its voice's list.
void push_event(TakeState& take, const Drained& d, double position, uint8_t frame) {
  const live::NoteEvent& e = d.event.note;
  if (d.event.kind == TakeRingEvent::stick_kind) {
    take.stick.push_back(live::TakeStick{std::max(position, take.lap_start), d.event.value});
    return;
  }
  if (d.event.kind == TakeRingEvent::bend_kind) {
    take.bends.push_back(live::TakeBend{std::max(position, take.lap_start), d.event.semitones, d.event.value});
    return;
  }
  std::vector<live::TakeNote>& notes = take.notes[e.voice];
  std::optional<live::Moment>& took_over = take.took_over_at[e.voice];
  // A release heard after the next note began ends where that note begins.
  if (e.note != kGateOff && !notes.empty() && notes.back().note == kGateOff && notes.back().position > position)
    notes.back().position = position, notes.back().frame = 0;
  // Two keys let go together on one voice: the older key sounded again only for the moment
  // before its own release, so the release ends the note before it (the moment would otherwise
  // land as a note of its own a step long).
  if (e.note == kGateOff && took_over && e.at - *took_over < kTogether && sounds_again(notes))
    notes.pop_back();
  took_over = e.note != kGateOff && !notes.empty() && notes.back().note != kGateOff && d.event.chord == 0
                  ? std::optional<live::Moment>(e.at)
                  : std::nullopt;
  notes.push_back(live::TakeNote{position, e.tie, frame, e.note, e.note == kGateOff ? uint8_t(0) : e.instrument,
                                 e.note == kGateOff ? uint8_t(0) : d.event.chord});
}

// A drained event into the lap at its place, unless that drops it.
void push_placed(TakeState& take, const Drained& d) {
  if (const auto place = drained_place(take, d)) push_event(take, d, place->first, place->second);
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
  // The range the other voices' clip grid is read in: the window, else the whole lap as heard,
  // from where it began to the step after the last one heard (not just from its first note: the
  // clips the others play before it count too).
  uint32_t first = 0, last = 0;
  if (lap.span) {
    first = lap.span->first, last = lap.span->second;
  } else {
    const auto whole_step = [](double at) { return uint32_t(std::clamp(std::floor(at), 0.0, 4294967294.0)); };
    first = whole_step(take.lap_start);
    last = std::max(first, whole_step(take.last_heard) + 1);
  }
  lap.grid = lib::with_song(
      [&](const Song* s) { return s ? live::take_phrase(*s, first, last, take.armed) : live::TakePhrase{}; });
  // A key played a little before the window's start (up to half a beat) lands on it.
  const uint8_t beat = lib::with_song([](const Song* s) { return s ? s->params.beat_ticks : uint8_t(4); });
  lap.lead = beat > 3 ? beat / 2u : 1u;
  lap.timing = take_timing();
  // The stick plays its vibrato in the take only while the player image can carry it.
  lap.stick = take.stick;
  lap.stick_held = take.stick_now;
  const bool stick_fits = lib::PUBLISHED.live_options_built.load() != 0;
  // The song as the lap saw it: with New take each lap, the earlier laps' clips on it too.
  lap.plays = lib::with_song([&](const Song* s) {
    return s ? live::voice_play_stretches(*s, take.one_take ? std::vector<live::TakeClip>{} : take.clips)
             : std::array<std::vector<std::pair<uint32_t, uint32_t>>, 3>{};
  });
  for (uint8_t v = 0; v < 3; ++v) {
    if (!(take.armed >> v & 1)) continue;
    if (lap.span) lap.notes[v] = live::take_notes_in_window(lap.notes[v], lap.span->first, lap.lead);
    auto clips = live::take_events_to_clips(v, lap.notes[v], lap.span, take.last_heard, lap.grid, lap.timing);
    lap.wheel[v] = live::take_bend_line(v, take.lap_bend, take.bends);
    live::add_take_bends(clips, lap.wheel[v], kTakeBendCents);
    if (stick_fits) live::add_take_stick(clips, take.stick, take.stick_now, take.vib);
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
  if (!take.bends.empty()) take.lap_bend = take.bends.back();
  take.bends.clear();
  if (!take.stick.empty()) take.stick_now = take.stick.back().state != 0;
  take.stick.clear();
}

// Where the engine's played steps jumped back for a loop lap: the clock of the frame the jump
// began with and its step; not known when the engine's history holds no jump.
struct LapPoint {
  bool known = false;
  uint64_t sample = 0;
  uint32_t step = 0;
};

LapPoint lap_point_of(const lib::PlayJump& j) { return LapPoint{true, j.clock, j.step}; }

// The lap point of a pending wrap, once it can be told: the engine's first jump at or after the
// wrap's clock (that of the last frame heard before the song went back); from half a second on,
// else its newest jump, unless the audio now is past the wrap's clock while the engine has not
// played that far (then the take waits on).
std::optional<LapPoint> lap_point(const TakeWrap& w, live::Moment now) {
  if (const auto j = lib::play_jump_after(w.clock)) return lap_point_of(*j);
  if (now - w.at < kHeardWait) return std::nullopt;
  const std::optional<double> clock_now = lib::audio_clock_at(now);
  const std::optional<double> played = lib::audio_clock_played();
  if (clock_now && *clock_now > w.clock && (!played || *played < w.clock)) return std::nullopt;
  if (const auto j = lib::last_play_jump()) return lap_point_of(*j);
  return LapPoint{};
}

// The loop jumped back at the lap point: what the engine sounded before the jump goes with the
// old lap, which lands; what it sounded from the jump on starts the new one, where it was heard,
// and a key played just before the jump but heard after it lands on the new lap's first step.
// Events it cannot time stay with the old lap at their estimate; those not sounded yet wait in
// their rings for the new lap, whose start is the lap point.
void wrap_take_lap(TakeState& take, live::Moment now, LapPoint point) {
  std::vector<Drained> next_lap;
  for (const Drained& d : drain_take_rings(take, now, false, true)) {
    if (d.heard && point.known && d.sample >= point.sample) {
      next_lap.push_back(d);
    } else if (d.heard && point.known &&
               heard_after_jump(d.event, d.position, d.frame, d.sample, point.sample, point.step)) {
      // A key lands on the new lap's first step; a release of the old lap heard only then is
      // dropped (its note holds to the old lap's end).
      if (d.event.note.note == kGateOff) continue;
      Drained first = d;
      first.position = double(point.step), first.frame = 0;
      next_lap.push_back(first);
    } else {
      push_placed(take, d);
    }
  }
  land_take(take, false);
  take.later_lap = true;
  take.last_heard = take.lap_start = take.wrap->heard;
  take.wrap.reset();
  for (const Drained& d : next_lap) push_event(take, d, d.position, d.frame);
  if (point.known) take.start = lib::PlayJump{point.sample, 0, point.step};
}

// A jump back of the engine's played steps while the take has not heard the song go back: the
// heard position and an event's place are read from the output clock apart, so an event the
// engine sounded after it jumped back can be heard on the new pass while the position is not
// yet seen to go back. The events before such a one are placed; at one, the lap splits at that
// jump now. `force_heard` as drain_take_rings takes it. True when the lap split.
bool split_at_unheard_jump(TakeState& take, live::Moment now, std::optional<lib::PlayJump> jump, bool force_heard) {
  std::optional<JumpBack> back;
  if (jump && take.last_clock > 0 && double(jump->step) + 0.5 < take.last_heard)
    back = JumpBack{jump->clock, jump->step, take.last_clock, take.last_heard};
  bool held = false;
  for (const Drained& d : drain_take_rings(take, now, false, force_heard, back, &held)) push_placed(take, d);
  if (!held) return false;
  take.wrap = TakeWrap{now, take.last_clock, double(jump->step)};
  wrap_take_lap(take, now, lap_point_of(*jump));
  return true;
}

// The take ends with a wrap pending: split at the jump found so far.
void wrap_take_lap(TakeState& take, live::Moment now) {
  const auto j = lib::play_jump_after(take.wrap->clock);
  wrap_take_lap(take, now, j ? lap_point_of(*j) : LapPoint{});
}

// The start becomes known once the engine has played up to the take's beginning: where its
// newest run of consecutive steps began. A key held into the take, placed before that step,
// moves onto it.
void settle_take_start(TakeState& take) {
  if (!take.start_pending) return;
  const std::optional<double> played = lib::audio_clock_played();
  if (!played || *played < *take.start_pending) return;
  take.start = lib::last_play_jump();
  if (!take.start) return;
  take.start_pending.reset();
  for (auto& voice : take.notes)
    for (live::TakeNote& n : voice)
      if (n.position < double(take.start->step)) n.position = double(take.start->step), n.frame = 0;
}

void start_take(App& a, live::Moment now) {
  auto t = std::make_unique<TakeState>();
  t->begun = now;
  t->wall = std::chrono::system_clock::now();
  // Heard now lags what plays: a take that waited for a step starts there.
  t->start_heard = std::max(heard_now(now), a.transport.take_wait_mark ? double(*a.transport.take_wait_mark) : 0.0);
  t->start_pending = lib::audio_clock_at(now);
  a.transport.take_wait_mark.reset();
  t->last_heard = t->lap_start = t->start_heard;
  t->armed = headers(a).record_armed & 7;
  t->one_take = lib::with_song([](const Song* s) { return s && s->params.loop_take == 1; });
  t->vib = lib::stick_vibrato();
  t->play_instrument = t->voice_instrument = play_instruments(a);
  t->stick_now = lib::CONTROL.stick_on.load() != 0;
  t->last_clock = lib::audio_clock_at(now).value_or(0);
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
      t->voice_instrument[v] = s.instrument[v];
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
  settle_take_start(take);
  // A pending wrap splits at the jump found so far; else an event the engine sounded past a jump
  // back the take has not heard yet starts the next lap, as it would have a frame later. The
  // first run the engine began after the clock last heard is that jump: Stop's rewind, which
  // hides the newest run from last_play_jump, plays no frame and so begins none.
  if (take.wrap) wrap_take_lap(take, now);
  else if (!take.start_pending) split_at_unheard_jump(take, now, lib::play_jump_after(take.last_clock), true);
  for (const Drained& d : drain_take_rings(take, now, true)) push_placed(take, d);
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

// Stopping or pausing turns Record off, whichever way it came (Space, Stop, a MIDI or KONTROL
// button, the engine stopping at the song's end): on the first frame the transport is neither
// playing nor as the frame before saw it. Record pressed while stopped or paused stays on for the
// next Play.
void record_follows_transport(App& a) {
  const uint8_t state = uint8_t(lib::transport_state());
  const uint8_t seen = std::exchange(a.transport.transport_seen, state);
  if (a.transport.record && seen != 0xFF && state != seen && state != uint8_t(lib::PlayState::playing))
    record_off(a);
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

void note_take_stick(App& a, uint32_t serial, bool on, live::Moment at) {
  if (!a.transport.take || !(a.transport.take->armed & 7)) return;
  TakeState& take = *a.transport.take;
  TakeRingEvent r = control_ring_event(take, TakeRingEvent::stick_kind, serial, at);
  r.value = on ? 1 : 0;
  take.rings[kStickRing].push_back(r);
}

void take_frame_step(App& a) {
  record_follows_transport(a);
  const std::array<uint8_t, 3> play = play_instruments(a);
  watch_take_heard(a, play);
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
  take.play_instrument = play;
  collect_take_input(take, now, false);
  settle_take_start(take);
  const double heard = heard_now(now);
  // The song went back: a loop lap, split once the engine tells where the jump was heard. In a
  // lap with nothing in it yet (as when the heard position settles after Play) nothing splits.
  const bool lap_empty = std::all_of(take.notes.begin(), take.notes.end(), [](const auto& v) { return v.empty(); }) &&
                         std::all_of(take.rings.begin(), take.rings.end(), [](const auto& r) { return r.empty(); }) &&
                         take.stick.empty() && take.bends.empty() && take.midi.empty() && !take.later_lap;
  if (!take.wrap && take.last_heard > heard + 0.5 && !lap_empty) take.wrap = TakeWrap{now, take.last_clock, heard};
  // The lap splits where the engine's played steps jumped.
  if (take.wrap)
    if (const auto point = lap_point(*take.wrap, now)) wrap_take_lap(take, now, *point);
  if (take.wrap) return;
  if (!take.start_pending && split_at_unheard_jump(take, now, lib::last_play_jump(), false)) return;
  take.last_heard = heard;
  take.last_clock = lib::audio_clock_at(now).value_or(take.last_clock);
}

}  // namespace app
