// The store's entry points and the history moves.
#include "sidcore/store/lib.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib_engine.h"

namespace lib {

namespace {

std::optional<Song> copy_current() { return SONG.get(); }

// Does nothing when there is no song or no history. Otherwise the history takes the copy over and
// drops its redo part.
void push_step(std::optional<Song> copy, std::string label,
               std::optional<std::string> note = std::nullopt) {
  if (!copy) return;
  HISTORY.with([&](std::optional<History>& h) {
    if (h) h->push(std::move(*copy), std::move(label), std::move(note));
  });
}

// Choosing the target and moving the cursor happen in one visit to the HISTORY slot, so the index
// cannot go out of date in between. The song is installed after that visit ends. A move between a
// key step and its base changes the cursor only, with no rebuild, and still counts as success.
template <class F>
bool move_cursor(F target) {
  auto move = HISTORY.with([&](std::optional<History>& h) -> std::optional<History::Move> {
    if (!h) return std::nullopt;
    return h->move_to(target(*h));
  });
  if (!move) return false;
  if (move->song_changes) return install_song(std::move(move->song));
  return true;
}

// The result is returned by value, so nothing points into the history after the slot is released.
template <class R, class F>
R read_history(R none, F fn) {
  return HISTORY.with([&](std::optional<History>& h) { return h ? fn(*h) : none; });
}

}  // namespace

// Puts back the song from before the audition. Taking the backup also empties its slot, so a call
// with no audition running returns at once and other entry points can call this unconditionally.
void end_audition() {
  std::optional<Song> taken = AUDITION_BACKUP.take();
  if (!taken) return;
  // The auditioned variant leaves in `taken` and is dropped outside the lock.
  SONG.with([&](std::optional<Song>& s) {
    if (s) std::swap(*s, *taken);
  });
  taken.reset();
  republish_current();
  TRANSPORT_SHARED.image_ready = 1;
}

bool audition_active() {
  return AUDITION_BACKUP.with([](std::optional<Song>& b) { return b.has_value(); });
}

// The caller's change runs on a copy, outside every store lock, so that it may read the store;
// the changed copy then replaces the current song.
void edit_song(std::string_view label, const Change& change) {
  // An edit during an audition builds on the backup, not on the variant: if A is auditioned as B,
  // the result is the change applied to A, and B is discarded.
  std::optional<Song> backup = AUDITION_BACKUP.take();
  std::optional<Song> work;
  if (!backup) {
    work = copy_current();
  } else if (with_song([](const Song* s) { return s != nullptr; })) {
    // If a backup exists but the current song is gone, work stays empty and nothing is edited or
    // recorded.
    work = std::move(backup);  // the change applies to the song before the audition
  }
  backup.reset();
  if (work) {
    change(*work);
    hold_play_position();
    TRANSPORT_SHARED.image_stale = 1;
    // The slot gets a copy because work is still needed for the rebuild and is moved into the
    // history only at the end.
    SONG.put(*work);  // the song replaced (an auditioned variant too) is dropped outside the lock
    republish_song(*work);
    push_step(std::move(work), std::string(label));
  }
  TRANSPORT_SHARED.song_edited = 1;
}

// The song and the history advance but the edit itself does not rebuild the image. An audition
// ended on the way in does republish, before the change is made.
void edit_song_no_rebuild(std::string_view label, const Change& change) {
  end_audition();
  std::optional<Song> work = copy_current();
  if (!work) return;
  change(*work);
  SONG.put(*work);
  push_step(std::move(work), std::string(label));
}

// Leaves no undo step. The republish and the ready flag follow even when there is no song to
// change.
void set_song_quietly(const Change& change) {
  end_audition();
  if (std::optional<Song> work = copy_current()) {
    change(*work);
    SONG.put(std::move(work));
  }
  republish_quietly();
  TRANSPORT_SHARED.image_ready = 1;
}

void audition_song(const Change& change) {
  // Reads the backup without emptying it, so each new variant starts from the same base: raising a
  // value by 1 and then by 2 auditions a rise of 2, not 3.
  std::optional<Song> base = AUDITION_BACKUP.get();
  if (!base) {
    base = copy_current();
    if (!base) return;
    AUDITION_BACKUP.put(*base);
  }
  change(*base);
  bool installed = SONG.with([&](std::optional<Song>& s) {
    if (!s) return false;
    // The swap brings the replaced song out in base, so it is destroyed after the slot is
    // released.
    std::swap(*s, *base);
    return true;
  });
  base.reset();
  if (!installed) return;
  republish_quietly();
  TRANSPORT_SHARED.image_ready = 1;
}

void record_undo_step(std::string_view label) {
  end_audition();
  push_step(copy_current(), std::string(label));
  // The exchange reads and clears the flag in one operation, so one deferral leads to one rebuild
  // here.
  if (PUBLISHED.pack_job_deferred.exchange(0) != 0) {
    republish_current();
    TRANSPORT_SHARED.image_ready = 1;
  }
}

// The note marks the step as sharing the song of the step before it. The history relies on that,
// so a song changed without a step needs a step of its own before this is called.
void record_keys_step(std::string label, std::string keys_text) {
  end_audition();
  push_step(copy_current(), std::move(label), std::move(keys_text));
}

std::optional<std::string> guarded_edit(
    std::string_view label, const std::function<std::optional<std::string>(const Song*)>& check,
    const Change& change) {
  // The check sees the song before the audition, the same one edit_song will build on. A refusal
  // returns before anything is touched, so a running audition goes on.
  std::optional<std::string> refusal = with_song_before_audition(check);
  if (refusal) return refusal;
  edit_song(label, change);
  return std::nullopt;
}

// Tries the change on a copy and compares by value, so a change that writes back equal values
// counts as none. No song also gives false.
bool would_change(const Change& change) {
  return with_song_before_audition([&](const Song* song) {
    if (!song) return false;
    Song copy = *song;
    change(copy);
    return copy != *song;
  });
}

Locators locators() {
  return with_song([](const Song* s) {
    if (!s) return Locators{};
    return Locators{s->loop_a, s->loop_r, s->loop_b, s->loop_on};
  });
}

// Writes the four fields in place, with no undo step and no rebuild of its own; a caller that
// wants the change undoable records a step afterwards, as set_loop_on does.
void set_locators(uint32_t loop_a, uint32_t loop_r, uint32_t loop_b, bool loop_on) {
  end_audition();
  bool written = false;
  SONG.with([&](std::optional<Song>& s) {
    if (!s) return;
    s->loop_a = loop_a;
    s->loop_r = loop_r;
    s->loop_b = loop_b;
    s->loop_on = loop_on;
    written = true;
  });
  // The transport's Loop switch is the song's locators on.
  if (written && lib::loop_on() != loop_on) lib::set_loop(loop_on);
}

void set_loop_on(bool on) {
  const Locators l = locators();
  set_locators(l.loop_a, l.loop_r, l.loop_b, on);
  record_undo_step("Toggle loop");
}

void set_record_range(std::optional<std::array<uint32_t, 2>> range) {
  end_audition();
  SONG.with([&](std::optional<Song>& s) {
    if (!s) return;
    // An empty or reversed range, such as 8 to 8 or 9 to 4, clears the stored one.
    s->rec_range = range && (*range)[0] < (*range)[1] ? range : std::nullopt;
    // Zero means no record start is set, and changing the range does not set one.
    if (TRANSPORT_SHARED.record_start.load() == 0) return;
    std::optional<uint32_t> candidate;
    if (s->rec_range)
      candidate = (*s->rec_range)[0];
    else if (s->loop_on && s->loop_r < s->loop_b && s->loop_a < s->loop_b)
      candidate = s->loop_a;
    // The current position is the resume position while a seek is pending, 0 when the transport
    // state is 0, and the play position otherwise.
    uint32_t now = TRANSPORT_SHARED.seek_pending.load()      ? TRANSPORT_SHARED.resume_pos.load()
                   : TRANSPORT_SHARED.transport_state.load() == 0 ? 0
                                                 : TRANSPORT_SHARED.play_pos.load();
    // Only a start strictly ahead is kept: a candidate of 96 stays at position 48 but becomes 0 at
    // position 96.
    TRANSPORT_SHARED.record_start.store(candidate && *candidate > now ? *candidate : 0, std::memory_order_release);
  });
}

std::optional<std::array<uint32_t, 2>> record_range() {
  return with_song([](const Song* s) { return s ? s->rec_range : std::nullopt; });
}

std::optional<Params> song_transport_params() {
  return with_song([](const Song* s) { return s ? std::optional<Params>(s->params) : std::nullopt; });
}

// Replaces the whole song without adding a history step, which is what lets the cursor moves use
// it: a push here would erase the redo part.
bool install_song(std::optional<Song> song) {
  if (!song) return false;
  // The backup is thrown away, not restored, since it belongs to the song being replaced.
  AUDITION_BACKUP.take();
  SONG.with([&](std::optional<Song>& s) {
    // The position is held and the image marked stale before the swap and under the same lock, so
    // code that finds the new song there also finds the flag raised.
    hold_play_position();
    TRANSPORT_SHARED.image_stale = 1;
    std::swap(s, song);
  });
  song.reset();
  republish_current();
  TRANSPORT_SHARED.song_edited = 1;
  return true;
}

bool undo() {
  return move_cursor([](const History& h) { return h.undo_target(); });
}
bool redo() {
  return move_cursor([](const History& h) { return h.redo_target(); });
}
// A move records the cursor it left, so flipping twice returns: cursor 5 with previous 2 becomes
// cursor 2 with previous 5.
bool flip() {
  return move_cursor([](const History& h) { return h.previous; });
}
// The current step's own index and an index past the end both give false and change nothing.
bool go_to_step(std::size_t index) {
  return move_cursor([index](const History&) { return std::optional<std::size_t>(index); });
}

// Gives 0 without a history, which no real step id equals.
uint64_t history_step_id() {
  return read_history(uint64_t{0}, [](const History& h) { return h.ids[h.cursor]; });
}
std::vector<uint64_t> history_ids() {
  return read_history(std::vector<uint64_t>(), [](const History& h) { return h.ids; });
}
std::optional<std::size_t> history_previous() {
  return read_history(std::optional<std::size_t>(), [](const History& h) { return h.previous; });
}
uint64_t history_moves() {
  return read_history(uint64_t{0}, [](const History& h) { return h.moves; });
}
// Notes and cursor are read in one visit, so the index always fits the list returned with it.
// Without a history the list is empty and the index 0.
std::pair<std::vector<std::optional<std::string>>, std::size_t> history_notes() {
  using R = std::pair<std::vector<std::optional<std::string>>, std::size_t>;
  return read_history(R{}, [](const History& h) { return R{h.notes, h.cursor}; });
}
std::pair<std::vector<std::string>, std::size_t> history_labels() {
  using R = std::pair<std::vector<std::string>, std::size_t>;
  return read_history(R{}, [](const History& h) { return R{h.labels(), h.cursor}; });
}
// Without a history nothing counts as unsaved.
bool has_unsaved_changes() {
  return read_history(false, [](const History& h) { return h.unsaved(); });
}
void mark_saved() {
  HISTORY.with([](std::optional<History>& h) {
    if (h) h->saved = h->cursor;
  });
}
// With no mark, the song counts as unsaved wherever the cursor stands, until mark_saved sets one
// again.
void forget_saved() {
  HISTORY.with([](std::optional<History>& h) {
    if (h) h->saved.reset();
  });
}

// Empties the songs, history and published values and zeroes the transport. The step id counter is
// left running, so ids stay unique across resets, and the installed image backend is not removed.
void reset_store() {
  AUDITION_BACKUP.put(std::nullopt);
  SONG.put(std::nullopt);
  HISTORY.put(std::nullopt);
  // Reset in place: GCC 12 misreads a moved-in empty Json optional as uninitialised.
  UI_STATE.with([](std::optional<Json>& ui) { ui.reset(); });
  IMPORT_RECORD.put(std::nullopt);
  PUBLISHED.song_name.put(std::nullopt);
  PUBLISHED.keep_instruments.put(std::nullopt);
  PUBLISHED.pack_report.put(std::nullopt);
  PUBLISHED.pack_error.put(std::nullopt);
  PUBLISHED.packed_image.put(std::nullopt);
  PUBLISHED.pending_image.put(std::nullopt);
  drain_retired_images();
  PUBLISHED.playback_map.put(std::nullopt);
  for (auto* flag : {&TRANSPORT_SHARED.song_edited, &TRANSPORT_SHARED.image_stale, &TRANSPORT_SHARED.image_ready, &TRANSPORT_SHARED.seek_pending, &TRANSPORT_SHARED.transport_state,
                     &PUBLISHED.pack_job_deferred, &PUBLISHED.data_pass_pending})
    flag->store(0);
  TRANSPORT_SHARED.play_pos = 0;
  TRANSPORT_SHARED.resume_pos = 0;
  TRANSPORT_SHARED.record_start = 0;
  PUBLISHED.play_min_len = 0;
  TRANSPORT_SHARED.chip_model = 2;
}

}  // namespace lib
