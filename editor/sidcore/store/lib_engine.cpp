/*
 * Starts, halts and positions playback of the song, and keeps the packed image that the audio
 * callback plays in step with it. Setters store a value in shared atomics and slots, republish the
 * image when its content has to differ, and then raise song_edited. Count-in plans are worked out
 * on detached threads, while notes from other threads may need an instrument prepared; both leave
 * their results or requests in slots that poll_engine_jobs drains. A token ties each count-in plan
 * to the start that asked for it, so halting or restarting makes a late plan worthless. Timing
 * questions are answered from a cached table made by emulating the image.
 */
#include "sidcore/store/lib_engine.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>

#include "sidcore/engine/live_player.h"
#include "sidcore/engine/metro.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/measure/take_heard_job.h"

namespace lib {

namespace {

// Until mark_ui_thread runs this holds the default id, which equals no running thread, so
// on_ui_thread is false everywhere and post_live_note queues its requests.
std::atomic<std::thread::id> g_ui_thread{};

// Instruments live notes from other threads asked for, with the voice and serial of the note
// to post again once the image holds the instrument.
struct LiveRequest {
  uint8_t voice = 0, note = 0, instrument = 0;
  bool legato = false;
  uint32_t serial = 0;
};
// Filled by post_live_note off the UI thread; emptied by poll_engine_jobs or start_playback,
// whichever comes first.
Slot<std::vector<LiveRequest>> PREPARED_KEY_INSTRUMENTS;

// A count-in plan being worked out, and its result once the worker is done.
std::atomic<uint32_t> g_count_in_token{0};
// Set when a job starts and cleared by halting, a fresh start, a reset or the matching result. A
// superseded result leaves it alone, since by then it may belong to a newer job.
std::atomic<uint8_t> g_count_in_planning{0};
struct PlanResult {
  uint32_t token = 0;
  uint32_t from = 0;
  std::optional<engine::CountInPlan> plan;
};
// A queue, not a single value, because a superseded worker can still deliver beside the current
// one.
Slot<std::deque<PlanResult>> PLAN_RESULTS;

// Entry t is the number of player calls from the start of tick 0 to the start of tick t. With
// calls = 2 and entries 0, 12, 24, tick 1 starts 6 frames in.
struct TickTable {
  std::vector<uint32_t> entries;
  uint32_t generation = 0;
  uint8_t calls = 1;
  uint32_t song = 0;  // SONG_SERIAL of the song it was built for
};
Slot<TickTable> TICK_TABLE;

// Bit i stands for voice i: empty arrangements at 0 and 2 give 5.
uint8_t voices_without_clips(const Song& song) {
  uint8_t v = 0;
  for (std::size_t i = 0; i < VOICES; ++i)
    if (song.arrangement[i].empty()) v |= static_cast<uint8_t>(1u << i);
  return v;
}

// Both loop_a and loop_r must lie before loop_b; their order between each other does not matter.
bool locator_loop_valid(const Song& s) {
  return s.loop_on && s.loop_a < s.loop_b && s.loop_r < s.loop_b;
}

// Starting or stopping to play changes what the image carries only when it carries the
// play-along options.
void republish_for_transport() {
  if (PUBLISHED.live_options_built.load() == 0) {
    republish_current();
    TRANSPORT_SHARED.song_edited = 1;
  }
}

// The common steps of pause, stop and the output restart.
void halt(bool rewind) {
  engine::CALLBACK_REQUESTS.silence = 1;
  clear_count_in();
  // Moving the token on makes poll_engine_jobs drop the plan of a worker that is still running,
  // which could otherwise start a count-in after the halt.
  g_count_in_token.fetch_add(1);
  g_count_in_planning = 0;
  end_clip_loop();
  if (rewind) engine::CALLBACK_REQUESTS.rewind = 1;
  // 0 is stopped, 2 is paused and 1, set by start_playback, is playing. The state is stored before
  // the republish because engine_inputs reads it.
  TRANSPORT_SHARED.transport_state = rewind ? 0 : 2;
  republish_for_transport();
}

// A tick that was asked for outranks the callback's readout, which may still show the place before
// the jump.
uint32_t start_tick_now() {
  if (const auto asked = tick_asked_for()) return *asked;
  return engine::CALLBACK_READOUTS.play_tick.load();
}

std::vector<LiveRequest> take_prepared() {
  return PREPARED_KEY_INSTRUMENTS.take().value_or(std::vector<LiveRequest>{});
}

// Prepares the instruments of the requests and posts their notes again when nothing newer came
// on the voice meanwhile; whether anything was prepared.
bool prepare_requests(const std::vector<LiveRequest>& list) {
  // Two passes: all instruments are prepared before a note is posted again. The second pass asks
  // the image once more, because preparing can fail and then the note must stay unposted. The
  // result is true for any non-empty list, even if no instrument could be kept.
  for (const LiveRequest& r : list)
    if (!image_holds_instrument(r.instrument)) prepare_key_instrument(r.instrument);
  for (const LiveRequest& r : list)
    if (CONTROL.live_serial[r.voice].load() == r.serial && image_holds_instrument(r.instrument))
      engine::CALLBACK_REQUESTS.live_note[r.voice].new_event = 1;
  return !list.empty();
}

void start_count_in_job(Song song, uint32_t from, uint32_t ticks, uint32_t token) {
  // Raised before the thread exists, so that a very quick result cannot be polled first and leave
  // the flag standing.
  g_count_in_planning = 1;
  // The worker owns its song through the capture, so later edits do not reach it. It is detached
  // and reports through PLAN_RESULTS alone, also when there is no plan, because the song is
  // waiting for an answer.
  std::thread worker([song = std::move(song), from, ticks, token] {
    pthread_setname_np(pthread_self(), "count-in");
    PlanResult r{token, from, plan_count_in(song, from, ticks)};
    PLAN_RESULTS.with([&](std::optional<std::deque<PlanResult>>& q) {
      if (!q) q.emplace();
      q->push_back(std::move(r));
    });
  });
  worker.detach();
}

// Step 5 of Play with Record on: the take's start and the count-in.
void plan_take_start() {
  std::optional<Song> song = SONG.get();
  if (!song) return;
  const uint32_t d = start_tick_now();
  const std::optional<uint32_t> start = take_start(*song);
  // Nonzero only when playback begins ahead of the take: with a start of 96, playing from 48
  // stores 96, while playing from 100 stores 0.
  TRANSPORT_SHARED.record_start = start && d < *start ? *start : 0;
  const Params& p = song->params;
  const uint32_t g = p.count_in;
  if (g == 0) return;
  const uint32_t h = std::max<uint32_t>(p.time_sig[0], 1);
  const uint32_t l = std::max<uint32_t>(p.beat_ticks, 1);
  // Length of the count-in in ticks, as beats per bar times bars times ticks per beat: 4 * 2 * 16
  // = 128.
  const uint32_t m = h * g * l;
  // Clicks without the song are needed when there is too little song before the start tick, or
  // when count_song is off. Otherwise the song itself is played from m ticks earlier: for d = 200
  // and m = 128 it seeks to 72 and the metronome counts up to 200.
  if (d < m || p.count_song == 0) {
    // The long emulation runs on a worker; the song waits while engine::COUNT_IN_STATE.running is set.
    engine::COUNT_IN_STATE.running = 1;
    // fetch_add returns the old value, so the + 1 hands the job the token that is now current.
    start_count_in_job(std::move(*song), d, m, g_count_in_token.fetch_add(1) + 1);
  } else {
    seek(d - m);
    engine::METRO.count_in_end = d;
  }
}

// Returns a copy of the table reaching at least the tick asked for, or nothing. An outdated table
// is good enough unless the caller wants a fresh one; a table that is too short is rebuilt either
// way.
std::optional<std::pair<std::vector<uint32_t>, uint8_t>> served_table(
    uint32_t highest, bool fresh) {
  // Read before the image is fetched, so a generation that moves on during the emulation leaves
  // the new table marked stale.
  const uint32_t generation = PUBLISHED.song_generation.load();
  const uint32_t song = SONG_SERIAL.load();
  return TICK_TABLE.with([&](std::optional<TickTable>& t)
                             -> std::optional<std::pair<std::vector<uint32_t>, uint8_t>> {
    // A table of another song never serves: its tempo is not this song's.
    if (t && t->song != song) t.reset();
    const std::size_t old_len = t ? t->entries.size() : 0;
    const bool short_table = old_len <= highest;
    const bool stale = t && t->generation != generation;
    if (short_table || (stale && fresh)) {
      std::shared_ptr<const BuiltImage> image = PUBLISHED.packed_image.get().value_or(nullptr);
      if (image) {
        const uint32_t end = with_song([](const Song* s) { return s ? s->end_tick() : 0u; });
        // Covers the whole song and the tick asked for, and at least doubles a short table so that
        // slowly rising ticks do not cause a rebuild each time. With an end of 300, highest 500
        // and 400 old entries, n goes from 501 to 800.
        uint64_t n = std::max<uint64_t>(end, uint64_t{highest} + 1);
        if (short_table) n = std::max<uint64_t>(n, 2 * uint64_t{old_len});
        if (auto built = tick_frames(image, static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX))))
          t = TickTable{std::move(built->first), generation, built->second, song};
      }
    }
    // A failed rebuild leaves the earlier table in place, and it still serves if it is long
    // enough.
    if (!t || t->entries.size() <= highest) return std::nullopt;
    return std::make_pair(t->entries, t->calls);
  });
}

}  // namespace

void mark_ui_thread() { g_ui_thread = std::this_thread::get_id(); }
bool on_ui_thread() { return g_ui_thread.load() == std::this_thread::get_id(); }

// Take and record voices are silenced whatever they contain, a keys voice only when its
// arrangement is empty. With keys mask 6 and clips on voice 1 but not on voice 2, the keys add
// just 4.
uint8_t silenced_voices(const Song& song) {
  return static_cast<uint8_t>((CONTROL.take_voices.load() | CONTROL.record_voices.load() |
                               (engine::CALLBACK_REQUESTS.keys_voices.load() & voices_without_clips(song))) &
                              7);
}

EngineInputs engine_inputs() {
  EngineInputs in;
  in.play_state = TRANSPORT_SHARED.transport_state.load();
  in.option_mask = static_cast<uint8_t>((CONTROL.take_voices.load() | CONTROL.record_voices.load()) & 7);
  // Unlike in silenced_voices, the keys voices go in whether or not they have clips.
  in.voice_mask = static_cast<uint8_t>(engine::CALLBACK_REQUESTS.keys_voices.load() & 7);
  // The play-along options, which the republish packs only while the image is a live one.
  in.play_mode = CONTROL.legato_voices.load() != 0 ? 1 : 0;
  in.pair = stick_vibrato();
  return in;
}

// ---- Transport ---------------------------------------------------------------------------------

std::optional<uint32_t> take_start(const Song& s) {
  // rec_range wins over the loop in both branches. Without it, an active loop gives loop_a,
  // provided that lies before loop_b; otherwise there is no start and recording has nothing to
  // wait for.
  if (s.loop_on && s.loop_r < s.loop_b) {
    if (s.rec_range) return (*s.rec_range)[0];
    if (s.loop_a < s.loop_b) return s.loop_a;
    return std::nullopt;
  }
  if (s.rec_range) return (*s.rec_range)[0];
  return std::nullopt;
}

// Safe to call while playing: the pack check and the count-in are skipped then, but a file preview
// still ends and waiting instruments are still prepared.
void start_playback() {
  bool republished = false;
  if (TRANSPORT_SHARED.transport_state.load() != 1 && pack_error()) {
    // Instruments kept for live notes may be what makes the song too big: drop them and try.
    const bool had = !take_prepared().empty();
    // Both lists are emptied before either result is tested, so one attempt at packing drops
    // everything held for the keys.
    const bool kept = !PUBLISHED.keep_instruments.take().value_or(std::vector<uint8_t>{}).empty();
    if (had || kept) {
      republish_current();
      republished = true;
    }
    if (pack_error()) {
      // The transport state is left as it was; refused_plays is how a refusal shows.
      end_clip_loop();
      CONTROL.refused_plays.fetch_add(1);
      return;
    }
  }
  // The file preview owns the output while it plays; starting the song ends it.
  stop_file_preview();
  if (TRANSPORT_SHARED.transport_state.load() != 1) {
    clear_count_in();
    g_count_in_token.fetch_add(1);
    g_count_in_planning = 0;
    // Comes before the state changes to playing, so that the seek or the running count-in is in
    // place when the song is allowed to move.
    if (CONTROL.record_on.load()) plan_take_start();
  }
  TRANSPORT_SHARED.transport_state = 1;
  CONTROL.playback_starts.fetch_add(1);
  const bool prepared = prepare_requests(take_prepared());
  // Legato voices alone are reason enough, because engine_inputs turns them into play_mode.
  if (prepared || republished || CONTROL.legato_voices.load() != 0) {
    republish_current();
    TRANSPORT_SHARED.song_edited = 1;
  }
}

void hold_play_position() {
  // A seek the callback has not taken yet: resume_pos is its target, which the song goes to.
  if (TRANSPORT_SHARED.seek_pending.load()) return;
  // With a rewind still waiting, play_pos is the place being left, so the position to hold is 0.
  TRANSPORT_SHARED.resume_pos = engine::CALLBACK_REQUESTS.rewind.load() ? 0 : TRANSPORT_SHARED.play_pos.load();
}

void pause() { halt(false); }
void stop() { halt(true); }

void set_record(bool on) {
  const bool was = CONTROL.record_on.exchange(on ? 1 : 0) != 0;
  // Only switching from off to on during playback sets the take's start here. When not playing,
  // start_playback does it through plan_take_start.
  if (was || !on || TRANSPORT_SHARED.transport_state.load() != 1) return;
  const std::optional<uint32_t> start =
      with_song([](const Song* s) { return s ? take_start(*s) : std::nullopt; });
  const uint32_t now = engine::CALLBACK_READOUTS.play_tick.load();
  TRANSPORT_SHARED.record_start = start && now < *start ? *start : 0;
}

std::optional<uint32_t> count_in_beats_left() {
  // A planned count-in runs with the song waiting and keeps its own counter. One played over the
  // song has no counter, so its beats are derived below from the distance to count_in_end.
  if (engine::COUNT_IN_STATE.running.load()) {
    const uint32_t left = engine::COUNT_IN_STATE.left.load();
    return left == 0 ? std::nullopt : std::optional<uint32_t>(left);
  }
  const uint32_t end = engine::METRO.count_in_end.load();
  if (end == 0) return std::nullopt;
  const auto [b, n] = with_song([](const Song* s) -> std::pair<uint32_t, uint32_t> {
    if (!s) return {4, 16};
    const uint32_t beat = std::max<uint32_t>(s->params.beat_ticks, 1);
    const uint32_t bar = std::max<uint32_t>(s->params.time_sig[0], 1);
    return {beat, bar * s->params.count_in};
  });
  const uint32_t p = start_tick_now();
  // The + 1 keeps the last beat showing on the end tick itself. With end = 200 and 16 ticks a
  // beat, tick 184 gives k = 17 and 2 beats, tick 200 gives 1, and tick 201 gives none. At tick 72
  // the rounding yields 9, which the cap n = 8 corrects.
  const uint32_t k = p > end + 1 ? 0 : end + 1 - p;
  const uint32_t beats = std::min(n, (k + b - 1) / b);
  return beats == 0 ? std::nullopt : std::optional<uint32_t>(beats);
}

// Plays a separately built image on its own LivePlayer, noting the player call at which each step
// begins, so the clicks follow the song's real tempo. Gives nothing without a backend, on a failed
// build, on a player fault, or when too few steps appear.
std::optional<engine::CountInPlan> plan_count_in(const Song& song, uint32_t from,
                                                 uint32_t ticks) {
  std::shared_ptr<ImageBackend> backend = current_image_backend();
  if (!backend || ticks == 0) return std::nullopt;
  BuildOptions options;
  BuildOutcome out = backend->build(song, options);
  if (!out.image || !engine::player_image(out.image.get())) return std::nullopt;
  auto made = engine::LivePlayer::for_image(out.image);
  if (!made) return std::nullopt;
  engine::LivePlayer& p = **made;
  if (locator_loop_valid(song)) p.loop_range = std::make_pair(song.loop_r, song.loop_b);
  if (from != 0) p.seek(from);
  const uint64_t c = std::max<uint8_t>(p.calls_per_frame(), 1);
  std::vector<uint64_t> starts;
  // Caps the emulation at 256 frames per tick on average, so an image that stops stepping cannot
  // loop forever.
  const uint64_t most = 256ull * ticks;
  // One start more than the count-in's ticks is needed, as the last one marks where the count-in
  // ends.
  for (uint64_t frame = 0; frame < most && starts.size() <= ticks; ++frame) {
    p.play_frame();
    if (!p.fault().empty()) return std::nullopt;
    for (const auto& [call, step] : p.step_marks()) starts.push_back(frame * c + call);
  }
  if (starts.size() <= ticks) return std::nullopt;
  const int64_t L = int64_t(starts[0]), N = int64_t(starts[ticks]);
  // L is the player's delay before its first step and N - L the count-in's length, both in calls.
  // The song waits t whole frames and sounds its first step L calls later; o shifts the clicks to
  // absorb the rounding. With c = 2, L = 3, N = 195: s = 189, t = 95, o = 1. The first step falls
  // on call 193, exactly 192 after the first click.
  const int64_t s = N - 2 * L;
  // When the delay alone is longer than the count-in the song need not wait at all, and o becomes
  // positive to hold the first click back.
  const int64_t t = N - L < L ? 0 : std::max<int64_t>(1, (s + int64_t(c) - 1) / int64_t(c));
  const int64_t o = 2 * L + int64_t(c) * t - N;
  const Params& pr = song.params;
  const uint32_t q = std::max<uint32_t>(pr.beat_ticks, 1);
  const uint32_t bar = std::max<uint32_t>(pr.time_sig[0], 1);
  engine::CountInPlan plan;
  plan.frames = static_cast<uint32_t>(t);
  for (uint32_t k = 0; uint64_t{k} * q < ticks; ++k) {
    // f counts calls from the start of the count-in and is split into a frame and a call within
    // it: 97 with c = 2 is frame 48, call 1. The last value marks the first beat of a bar.
    const int64_t f = std::max<int64_t>(0, o + int64_t(starts[uint64_t{k} * q]) - L);
    // A plan holds at most CountInPlan::kClicks clicks; a longer count-in keeps its length.
    if (!plan.add({static_cast<uint32_t>(f / int64_t(c)), static_cast<uint8_t>(f % int64_t(c)),
                   uint8_t(k % bar == 0 ? 1 : 0)}))
      break;
  }
  return plan;
}

bool count_in_planning() { return g_count_in_planning.load() != 0; }

// Must be called regularly: a planned count-in keeps the song waiting until its result is taken
// here. Returns how many pieces of work took effect; superseded plans do not count.
std::size_t poll_engine_jobs() {
  std::size_t done = 0;
  std::deque<PlanResult> results = PLAN_RESULTS.take().value_or(std::deque<PlanResult>{});
  for (PlanResult& r : results) {
    if (r.token != g_count_in_token.load()) continue;  // cleared or superseded meanwhile
    g_count_in_planning = 0;
    ++done;
    if (!r.plan) {
      engine::COUNT_IN_STATE.running = 0;  // no plan: the song plays at once
      continue;
    }
    if (r.from != 0) {
      seek(r.from);
    }
    // The count is read before the plan is moved out in the next step, and running is set last,
    // when both are in place.
    engine::COUNT_IN_STATE.left = r.plan->count;
    engine::COUNT_IN_STATE.plan.put(std::move(r.plan));
    engine::COUNT_IN_STATE.running = 1;
  }
  // The chip the callback swapped out is freed here, never on the audio thread.
  engine::collect_old_chip();
  std::vector<LiveRequest> asked = take_prepared();
  if (prepare_requests(asked)) ++done;
  return done;
}

// ---- Live notes ----------------------------------------------------------------------------

bool image_holds_instrument(uint8_t instrument) {
  return IMAGE_INSTRUMENTS.with([&](std::optional<std::vector<uint8_t>>& list) {
    return list && std::find(list->begin(), list->end(), instrument) != list->end();
  });
}

namespace {

// Whether prepare_key_instrument keeps the instrument in the image for the keys.
bool kept_for_keys(uint8_t instrument) {
  // Asks what was requested for the keys, not what the image holds; an instrument the song itself
  // uses can be in the image without being listed here.
  return PUBLISHED.keep_instruments.with([&](std::optional<std::vector<uint8_t>>& keep) {
    return keep && std::find(keep->begin(), keep->end(), instrument) != keep->end();
  });
}

}  // namespace

// Off the UI thread the note is published at once and a request is queued, so the caller does not
// wait for a republish; prepare_requests posts it again later. The serial is 0 for a voice above
// 2.
uint32_t post_live_note(uint8_t voice, uint8_t note, uint8_t instrument, bool legato) {
  if (voice > 2) return 0;
  // Tested once, before any preparing, so that both branches below act on the same answer.
  const bool held = image_holds_instrument(instrument);
  if (!held && on_ui_thread()) prepare_key_instrument(instrument);
  const uint32_t serial = publish_live_note(voice, note, instrument, legato);
  if (!held && !on_ui_thread())
    PREPARED_KEY_INSTRUMENTS.with([&](std::optional<std::vector<LiveRequest>>& list) {
      if (!list) list.emplace();
      list->push_back({voice, note, instrument, legato, serial});
    });
  return serial;
}

// Refuses an instrument that is not on the keep list instead of having it prepared.
bool post_prepared_note(uint8_t voice, uint8_t note, uint8_t instrument, bool legato) {
  if (voice > 2 || !kept_for_keys(instrument)) return false;
  return post_live_note(voice, note, instrument, legato) != 0;
}

uint32_t live_note_legato(uint8_t voice, uint8_t note, uint8_t instrument) {
  return post_live_note(voice, note, instrument, true);
}
uint32_t live_note_strike(uint8_t voice, uint8_t note, uint8_t instrument) {
  return post_live_note(voice, note, instrument, false);
}
void live_note_off(uint8_t voice) { silence_voice(voice); }

// Tries the instrument in the image and undoes it if the song no longer packs: the number leaves
// the keep list and a second republish builds without it. An image that already fails to pack is
// not touched.
bool prepare_key_instrument(uint8_t instrument) {
  if (pack_error()) return false;
  PUBLISHED.keep_instruments.with([&](std::optional<std::vector<uint8_t>>& keep) {
    if (!keep) keep.emplace();
    keep->push_back(instrument);
  });
  republish_current();
  if (pack_error()) {
    PUBLISHED.keep_instruments.with([&](std::optional<std::vector<uint8_t>>& keep) {
      if (keep) std::erase(*keep, instrument);
    });
    republish_current();
    return false;
  }
  TRANSPORT_SHARED.song_edited = 1;
  return true;
}

void prepare_instrument(uint8_t instrument) {
  // The check spares a republish and a second entry in the keep list.
  if (!kept_for_keys(instrument)) prepare_key_instrument(instrument);
}

// ---- Voice masks and play options ------------------------------------------------------------

namespace {

// Republishes only if the set of silenced voices really changes; giving the keys a voice that has
// clips, for example, does not. The result is the record and keys masks together, not just the one
// that was set.
uint8_t set_mask_republishing(std::atomic<uint8_t>& slot, uint8_t mask) {
  std::optional<Song> copy;
  uint8_t before = 0, after = 0;
  // Old and new masks are compared against the same song in one visit, and the copy lets the
  // republish run after the slot is released.
  SONG.with([&](std::optional<Song>& s) {
    if (!s) {
      slot = static_cast<uint8_t>(mask & 7);
      return;
    }
    before = silenced_voices(*s);
    slot = static_cast<uint8_t>(mask & 7);
    after = silenced_voices(*s);
    if (after != before) copy = *s;
  });
  if (copy) {
    republish_song(*copy);
    // Cuts just the voices that became silent: 6 after 2 before gives 4.
    CONTROL.voice_cut.fetch_or(static_cast<uint8_t>(silenced_voices(*copy) & ~before));
    TRANSPORT_SHARED.song_edited = 1;
  }
  return static_cast<uint8_t>(CONTROL.record_voices.load() | engine::CALLBACK_REQUESTS.keys_voices.load());
}

}  // namespace

uint8_t set_record_voices(uint8_t mask) { return set_mask_republishing(CONTROL.record_voices, mask); }
uint8_t set_keys_voices(uint8_t mask) { return set_mask_republishing(engine::CALLBACK_REQUESTS.keys_voices, mask); }

void set_take_voices(uint8_t mask) {
  const uint8_t now = static_cast<uint8_t>(mask & 7);
  const uint8_t old = CONTROL.take_voices.exchange(now);
  if (old == now) return;
  std::optional<Song> copy;
  SONG.with([&](std::optional<Song>& s) {
    if (!s) return;
    // The position is stored before image_stale is raised, because the position readers switch to
    // resume_pos as soon as they see that flag.
    hold_play_position();
    TRANSPORT_SHARED.image_stale = 1;
    copy = *s;
  });
  if (!copy) return;
  republish_song(*copy);
  CONTROL.voice_cut.fetch_or(static_cast<uint8_t>(now & ~old));
  TRANSPORT_SHARED.song_edited = 1;
}

void set_legato_voices(uint8_t mask) {
  const uint8_t now = static_cast<uint8_t>(mask & 7);
  // The exchange comes first so the mask is stored even when the image has no live options;
  // start_playback picks it up later.
  if (CONTROL.legato_voices.exchange(now) == now || PUBLISHED.live_options_built.load() == 0) return;
  republish_current();
  TRANSPORT_SHARED.song_edited = 1;
}

std::array<uint8_t, 2> stick_vibrato() noexcept {
  const uint16_t v = CONTROL.stick_vibrato.load();
  return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

void set_stick_vibrato(uint8_t p1, uint8_t p2) {
  // Both bytes share one atomic word, so a reader cannot see one new and one old value: 3 and 5
  // are stored as 773 and split again by stick_vibrato.
  const uint16_t now = static_cast<uint16_t>(p1 << 8 | p2);
  if (CONTROL.stick_vibrato.exchange(now) == now || PUBLISHED.live_options_built.load() == 0) return;
  republish_current();
  TRANSPORT_SHARED.song_edited = 1;
}

// ---- Audio output settings ---------------------------------------------------------------------

namespace {

void output_restart() {
  // Without a wake function nothing is halted. Otherwise playback stops and rewinds before the
  // supervisor is woken.
  auto wake = SUPERVISOR_WAKE.load();
  if (!wake) return;
  halt(true);
  wake();
}

bool output_faulty() {
  return SUPERVISOR.open_output.with([](std::optional<OpenOutput>& o) { return o && o->faulty(); });
}

// Stores a name; whether it changed (or the output needs opening again anyway).
bool store_name(Slot<std::string>& slot, std::optional<std::string> name) {
  return slot.with([&](std::optional<std::string>& held) {
    // An unchanged name still counts as a change while the output is faulty, so choosing the same
    // device again retries it.
    if (held == name && !output_faulty()) return false;
    held = std::move(name);
    return true;
  });
}

}  // namespace

void set_output_device(std::optional<std::string> name) {
  if (!store_name(SUPERVISOR.output_device_name, std::move(name))) return;
  // Counted before the wake, so the supervisor finds the request when it runs.
  SUPERVISOR.output_reopens.fetch_add(1);
  output_restart();
}

void set_interface_name(std::optional<std::string> name) {
  if (!store_name(SUPERVISOR.interface_name, std::move(name))) return;
  // The name is kept for later, but the output is disturbed only if the interface driver is in
  // use.
  if (SUPERVISOR.interface_driver.load() != 1) return;
  SUPERVISOR.output_reopens.fetch_add(1);
  output_restart();
}

void set_interface_driver(uint8_t on) {
  if (SUPERVISOR.interface_driver.exchange(on) == on) return;
  SUPERVISOR.output_reopens.fetch_add(1);
  output_restart();
}

// Restarts the output without counting a reopen, unlike the device and interface setters.
void set_low_latency(bool on) {
  if (SUPERVISOR.low_latency.exchange(on ? 1 : 0) == (on ? 1 : 0)) return;
  output_restart();
}

// ---- The loop, positions and the play range ----------------------------------------------------

void sync_locators() {
  // What the image must be built with: length is the minimum play length, 0 when the song's own
  // end suffices.
  struct Sync {
    uint32_t length = 0;
    uint8_t end_mode = 0;
  };
  std::optional<Sync> sync = with_song([](const Song* s) -> std::optional<Sync> {
    if (!s) return std::nullopt;
    uint32_t a = s->loop_a, r = s->loop_r, b = s->loop_b;
    bool on = s->loop_on;
    // A clip loop replaces the locators for the callback only; the length and end mode below still
    // follow the song's own loop.
    if (CONTROL.clip_loop.load()) {
      a = r = CONTROL.play_range_start.load();
      b = CONTROL.play_range_end.load();
      on = true;
    }
    CONTROL.loop_end = b;
    CONTROL.loop_repeat = r;
    CONTROL.loop_start = a;
    CONTROL.loop_active = on && r < b && a < b;
    // Raised after the four loop values, so whoever reacts to it finds them already written.
    CONTROL.loop_changed = 1;
    const bool valid = locator_loop_valid(*s);
    std::optional<uint32_t> target;
    // Recording can run past the song's end, so the image must reach ahead of the position, or to
    // the loop's end when still before it. A pending seek counts as already done, and a count-in
    // as already finished.
    if (CONTROL.record_on.load() || CONTROL.take_voices.load() || CONTROL.record_voices.load()) {
      uint32_t p = TRANSPORT_SHARED.seek_pending.load() ? TRANSPORT_SHARED.resume_pos.load() : TRANSPORT_SHARED.play_pos.load();
      p = std::max(p, engine::METRO.count_in_end.load());
      target = valid && p < s->loop_b ? s->loop_b : p + 128;
    } else if (valid) {
      target = s->loop_b;
    }
    const uint32_t e = s->end_tick();
    Sync out;
    // Extends the end in whole steps of 255, so a moving position does not force a republish on
    // each call. With e = 300 and a target of 400 the length is 555, and it stays so until the
    // target passes 555.
    if (target && *target > e) out.length = e + (*target - e + 254) / 255 * 255;
    out.end_mode = (s->params.last_clip_wins || valid) ? 1 : 0;
    return out;
  });
  if (!sync) return;
  const uint32_t old = PUBLISHED.play_min_len.exchange(sync->length);
  // Compares with what was last set and built, so calls that change nothing cost no republish.
  if (old != sync->length || PUBLISHED.end_mode_built.load() != sync->end_mode) {
    republish_current();
    TRANSPORT_SHARED.song_edited = 1;
  }
}

std::array<VoicePosition, 3> voice_positions_at(uint32_t tick) {
  std::optional<std::array<VoicePosition, 3>> from_map =
      PUBLISHED.playback_map.with([&](std::optional<PlaybackMap>& map) -> std::optional<std::array<VoicePosition, 3>> {
        if (!map) return std::nullopt;
        std::array<VoicePosition, 3> out{};
        for (std::size_t v = 0; v < VOICES; ++v) {
          const OrderTiming& t = map->timing[v];
          // Ticks past the end are folded into the loop: with total 100 and loop_start 20, tick
          // 130 becomes 20 + 110 % 80 = 50. Piece lengths 32, 32, 36 then give piece 1, step 18.
          // If there is no loop to fold into, the walk runs off the end and the clip is -1.
          uint32_t at = tick;
          if (t.total > 0 && at >= t.total && t.loop_start < t.total)
            at = t.loop_start + (at - t.loop_start) % (t.total - t.loop_start);
          uint32_t start = 0;
          std::size_t piece = 0;
          while (piece < t.lengths.size() && at >= start + t.lengths[piece]) start += t.lengths[piece++];
          const auto& pieces = map->lists[v].pieces;
          VoicePosition& p = out[v];
          p.clip = piece < pieces.size() && piece < t.lengths.size() ? pieces[piece].clip : -1;
          p.step = static_cast<uint16_t>(at - start);
          p.tick = start + p.step;
        }
        return out;
      });
  if (from_map) return *from_map;
  // Before a playback map exists the positions come from the song's own arrangement.
  return with_song([&](const Song* s) {
    std::array<VoicePosition, 3> out{};
    if (!s) return out;
    const auto pos = s->order_positions(tick);
    for (std::size_t v = 0; v < VOICES; ++v) {
      const OrderEntry e = s->order_entry_at(v, pos[v].piece, pos[v].step);
      out[v] = {e.clip, pos[v].step, e.tick};
    }
    return out;
  });
}

// Gives the tick being heard at the given moment, which trails the one the callback has reached.
// Pending jumps and count-ins are answered first, since the timeline's marks do not describe them.
uint32_t heard_playhead_tick(Instant now) {
  const bool stale = TRANSPORT_SHARED.image_stale.load() != 0;
  if (engine::COUNT_IN_STATE.running.load()) {
    if (stale) return TRANSPORT_SHARED.resume_pos.load();
    if (const auto asked = tick_asked_for()) return *asked;
    return TRANSPORT_SHARED.play_pos.load();
  }
  if (const auto asked = tick_asked_for()) return *asked;
  // Marks of an earlier run than the callback's newest restart: that restart's tick (the seek
  // let go, the marks not caught up yet).
  std::optional<uint32_t> heard = TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& t) -> std::optional<uint32_t> {
    if (const auto tick = restart_awaited(t)) return tick;
    if (!t || t->ticks.count == 0) return std::nullopt;
    const auto s = timeline_sample(*t, now);
    if (!s) return std::nullopt;
    const std::size_t held = t->ticks.held();
    // Goes from the newest mark back to the first one not later than the sample heard now; if all
    // are later, the oldest one held is used.
    std::size_t k = 0;
    while (k + 1 < held && double(t->ticks.newest(k).sample) > *s) ++k;
    return t->ticks.newest(k).tick;
  });
  // While the image is stale the playhead may not show a place beyond the position being held.
  if (heard) return stale ? std::min(*heard, TRANSPORT_SHARED.resume_pos.load()) : *heard;
  return stale ? TRANSPORT_SHARED.resume_pos.load() : TRANSPORT_SHARED.play_pos.load();
}

std::array<VoicePosition, 3> playhead_positions() {
  return voice_positions_at(heard_playhead_tick(std::chrono::steady_clock::now()));
}

uint32_t position_readout_tick() {
  if (TRANSPORT_SHARED.image_stale.load()) return TRANSPORT_SHARED.resume_pos.load();
  // During a count-in over the song the readout stands at the tick where the count-in ends, not at
  // the ticks running by.
  if (engine::COUNT_IN_STATE.running.load() || engine::METRO.count_in_end.load()) {
    if (const auto asked = tick_asked_for()) return *asked;
    if (const uint32_t end = engine::METRO.count_in_end.load(); end != 0) return end;
  }
  return TRANSPORT_SHARED.play_pos.load();
}

void set_clip_loop(uint32_t from, uint32_t to) {
  CONTROL.play_range_start = from;
  CONTROL.play_range_end = to;
  // An empty or reversed range switches the clip loop off. The bounds are stored first so the flag
  // does not expose old ones.
  CONTROL.clip_loop = from < to ? 1 : 0;
  sync_locators();
}

void play_range(uint32_t from, uint32_t to) {
  // Seeking first lets sync_locators and start_playback work from the new position. A refused
  // start ends the clip loop again.
  seek(from);
  set_clip_loop(from, to);
  start_playback();
}

// ---- The tick table ----------------------------------------------------------------------------

std::optional<std::pair<std::vector<uint32_t>, uint8_t>> tick_frames(
    std::shared_ptr<const BuiltImage> image, uint32_t ticks) {
  // Emulates the image from its beginning and records when each tick starts, in player calls.
  // Gives nothing if the player faults, ends or hits the frame cap before enough ticks were seen.
  if (!engine::player_image(image.get())) return std::nullopt;
  auto made = engine::LivePlayer::for_image(std::move(image));
  if (!made) return std::nullopt;
  engine::LivePlayer& p = **made;
  const uint8_t c = std::max<uint8_t>(p.calls_per_frame(), 1);
  std::vector<uint32_t> entries;
  entries.reserve(ticks);
  const uint64_t most = 256ull * std::max<uint32_t>(ticks, 1);
  for (uint64_t frame = 0; frame < most && entries.size() < ticks; ++frame) {
    p.play_frame();
    if (!p.fault().empty() || p.ended()) break;
    // Only the next expected step is recorded, so repeated or out-of-order marks are passed over
    // and the index of an entry is its tick.
    for (const auto& [call, step] : p.step_marks())
      if (step == entries.size() && entries.size() < ticks)
        entries.push_back(static_cast<uint32_t>(frame * c + call));
  }
  if (entries.size() < ticks) return std::nullopt;
  // Removes the player's delay before the first step: starts at 3, 15, 27 become 0, 12, 24.
  const uint32_t first = entries.empty() ? 0 : entries[0];
  for (uint32_t& e : entries) e -= first;
  return std::make_pair(std::move(entries), c);
}

std::optional<std::vector<uint32_t>> packed_image_view(uint32_t first, uint32_t count, bool fresh) {
  // Both ends are included, so first = 10 with count = 3 yields the four entries 10 to 13 and the
  // last tick's length can be read. A sum that wraps puts last before first and gives nothing.
  const uint32_t last = first + count;
  if (first > last + 1 && last + 1 != 0) return std::nullopt;
  auto t = served_table(std::max(first, last), fresh);
  if (!t || first > last) return std::nullopt;
  return std::vector<uint32_t>(t->first.begin() + first, t->first.begin() + last + 1);
}

std::optional<double> tick_frames_at(uint32_t tick) {
  // The next tick is needed for the difference, and here tick + 1 would wrap to 0.
  if (tick == UINT32_MAX) return std::nullopt;
  auto t = served_table(tick + 1, true);
  if (!t) return std::nullopt;
  return double(t->first[tick + 1] - t->first[tick]) / t->second;
}

// Answers from a table that is already there and current, and does not build one, so it costs no
// emulation.
std::optional<double> known_tick_frames(uint32_t tick) {
  if (tick == UINT32_MAX) return std::nullopt;
  const uint32_t generation = PUBLISHED.song_generation.load();
  return TICK_TABLE.with([&](std::optional<TickTable>& t) -> std::optional<double> {
    if (!t || t->generation != generation || t->entries.size() <= std::size_t{tick} + 1 || t->calls == 0)
      return std::nullopt;
    return double(t->entries[tick + 1] - t->entries[tick]) / t->calls;
  });
}

// The timeline gets the variant that does not build, so its lookups cannot set off an emulation
// run.
void install_tick_lengths() { TIMELINE_READOUTS.tick_frames_at = &known_tick_frames; }

std::optional<double> tick_time(uint32_t tick, bool fresh) {
  auto t = served_table(tick, fresh);
  if (!t) return std::nullopt;
  // Seconds from the start of tick 0: calls become frames, then clock cycles, then time. Entry 24
  // with 2 calls a frame is 12 frames.
  return double(t->first[tick]) / t->second * double(engine::kFrameCycles) / engine::kClockHz;
}

void reset_tick_table() { TICK_TABLE.put(std::nullopt); }

// ---- Small reads ---------------------------------------------------------------------------

std::optional<InstrData> instrument_before_audition(std::size_t instrument) {
  return with_song_before_audition([&](const Song* s) -> std::optional<InstrData> {
    return s ? s->instrument_data(instrument) : std::nullopt;
  });
}

// An empty result means the layout works; a string is the reason it does not.
std::optional<std::string> check_export_layout(const ExportSettings& settings) {
  pack3::export_::LayoutOptions options;
  options.base = settings.base;
  options.zp = settings.zp;
  options.compact = settings.compact;
  return with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::string("no song loaded");
    auto laid = pack3::export_::compact_layout(*s, options);
    return laid ? std::nullopt : std::optional<std::string>(laid.error());
  });
}

void reset_engine_side() {
  reset_file_preview();
  // The token moves on before the results are cleared, so a worker that delivers after the reset
  // is still ignored by poll_engine_jobs.
  g_count_in_token.fetch_add(1);
  g_count_in_planning = 0;
  PLAN_RESULTS.put(std::nullopt);
  PREPARED_KEY_INSTRUMENTS.put(std::nullopt);
  reset_tick_table();
  clear_count_in();
  reset_requests();
}

}  // namespace lib
