// The song store: the one current song, the audition backup and the undo history, each in a
// process-wide slot, and the entry points through which every view reads and changes the song.
// Thread contract: UI thread only (every function here). The three slots are never held two
// at a time; when a sequence needs more than one it takes them in the order backup, song,
// history. The changes given to the edit functions run outside every store lock, on a copy, and
// may read the store; only the readers of the with_song family run under the song's lock, and a
// reader that calls back into the store there is stopped with a message (Slot::with), never
// left to hang.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/version.h"
#include "sidcore/store/history.h"
#include "sidcore/store/republish.h"
#include "sidcore/publish/slot.h"
#include "sidcore/store/state.h"
#include "sidcore/song/song.h"

namespace lib {


// Per-song state beside the Song value.
inline Slot<Json> UI_STATE;
inline Slot<Record> IMPORT_RECORD;

using Change = std::function<void(Song&)>;

// Ends a running audition: the backup becomes the current song again and is republished.
void end_audition();
inline void cancel_audition() { end_audition(); }
bool audition_active();

// Runs reader(const Song*) on the current song (null without one); sees an auditioned variant.
// The reader runs under the song's lock: it must not call into the store.
template <class F>
decltype(auto) with_song(F&& reader) {
  return SONG.with([&](std::optional<Song>& s) -> decltype(auto) {
    return std::forward<F>(reader)(s ? &*s : static_cast<const Song*>(nullptr));
  });
}

// Ends the audition, then runs reader(Song*) that may change the song in place (unrecorded),
// under the song's lock: it must not call into the store.
template <class F>
decltype(auto) with_song_audition_ended(F&& reader) {
  end_audition();
  return SONG.with([&](std::optional<Song>& s) -> decltype(auto) {
    return std::forward<F>(reader)(s ? &*s : static_cast<Song*>(nullptr));
  });
}

// Runs reader(const Song*) on the song as it was before the running audition, under the lock
// of the slot that holds it: it must not call into the store.
template <class F>
auto with_song_before_audition(F&& reader) {
  using R = decltype(reader(static_cast<const Song*>(nullptr)));
  std::optional<R> from_backup = AUDITION_BACKUP.with([&](std::optional<Song>& b) {
    return b ? std::optional<R>(reader(&*b)) : std::optional<R>();
  });
  if (from_backup) return std::move(*from_backup);
  return SONG.with([&](std::optional<Song>& s) {
    return reader(s ? &*s : static_cast<const Song*>(nullptr));
  });
}

// One labelled undoable change, republished before it returns. The change runs on a copy of
// the song outside the store's locks, so it may read the store (it sees the song before it).
void edit_song(std::string_view label, const Change& change);
// One labelled undoable change of what the player image does not depend on; no republish.
void edit_song_no_rebuild(std::string_view label, const Change& change);
// A change while a gesture runs: no undo step, a quiet republish.
void set_song_quietly(const Change& change);
// Previews a change on the pre-audition song without recording it.
void audition_song(const Change& change);
// Records the current song as a step after quiet changes.
void record_undo_step(std::string_view label);
// Records a step carrying the key-binding text; the song does not change.
void record_keys_step(std::string label, std::string keys_text);
// A labelled change that check(const Song*) may refuse first, on the pre-audition song; a
// refused edit changes nothing and records no step.
std::optional<std::string> guarded_edit(
    std::string_view label, const std::function<std::optional<std::string>(const Song*)>& check,
    const Change& change);

// Whether the change would alter the song the next labelled edit changes (the one before a
// running audition), tried on a copy that is then dropped; false without a song. An edit that
// changes nothing is best left unrecorded: an Undo must always give something back. The change
// runs under that song's lock: it must not call into the store.
bool would_change(const Change& change);

struct Locators {
  uint32_t loop_a = 0, loop_r = 0, loop_b = 16;
  bool loop_on = false;
  bool operator==(const Locators&) const = default;
};
Locators locators();
void set_locators(uint32_t loop_a, uint32_t loop_r, uint32_t loop_b, bool loop_on);
// UI thread: the transport's Loop switch, which is the song's locators on (read it with
// lib::loop_on): the points kept, one undo step "Toggle loop".
void set_loop_on(bool on);
void set_record_range(std::optional<std::array<uint32_t, 2>> range);
std::optional<std::array<uint32_t, 2>> record_range();
std::optional<Params> song_transport_params();
inline uint32_t song_generation() { return PUBLISHED.song_generation.load(); }

// Makes a song taken from the history current; false when given none.
bool install_song(std::optional<Song> song);

// Undo history.
bool undo();
bool redo();
bool flip();
bool go_to_step(std::size_t index);
uint64_t history_step_id();
// Every step's id, oldest first (ids grow along the history).
std::vector<uint64_t> history_ids();
std::optional<std::size_t> history_previous();
uint64_t history_moves();
std::pair<std::vector<std::optional<std::string>>, std::size_t> history_notes();
std::pair<std::vector<std::string>, std::size_t> history_labels();
bool has_unsaved_changes();
void mark_saved();
void forget_saved();

// New, open and save.
void new_song(Song song);
// Installs a song as the current one with a fresh one-step history under the label.
void install_new(Song song, std::string label);
Song default_song();
// Installs the built-in default song with the history step "Open" (the start of the program).
void start_with_default_song();
Result<void> load_song_text(std::string_view text, std::string name);
Result<void> load_project_file(const std::filesystem::path& path);
inline Result<void> open_song_file(const std::filesystem::path& path) {
  return load_project_file(path);
}
void load_save_file(SaveFile save);
std::string song_json(const Song& song, std::optional<Json> ui, std::optional<Record> import);
Result<void> save_song(const std::filesystem::path& path);
std::optional<Json> ui_state();
void set_ui_state(std::optional<Json> ui);
std::optional<Record> import_record();

// Writes bytes to path + ".tmp" and moves it over path, so a failed write never destroys the
// old file; the system's error text on failure.
Result<void> write_via_tmp(const std::filesystem::path& path, std::string_view bytes);
// As write_via_tmp, with "{path}: {reason}" on failure.
Result<void> write_replacing(const std::filesystem::path& path, std::string_view bytes);
// The path with the extension added when it has none.
std::filesystem::path with_default_extension(std::filesystem::path path, std::string_view ext);
// Writes instruments as a .sidins file (the extension added when missing); refuses an empty list.
Result<std::filesystem::path> save_instruments(std::filesystem::path path,
                                               const std::vector<InstrData>& instruments);
// The instruments a save writes: the one given, or every instrument of the song, as the song was
// before any audition; those that exist, in order.
std::vector<InstrData> instruments_to_save(std::optional<std::size_t> one);
// Writes a .sidkeys file: "Morvane keys", a line feed, then the keys text. The refusals of
// these two are the system's text; the caller puts the path before it.
Result<std::filesystem::path> save_keys(std::filesystem::path path, std::string_view keys_text);

// The sentences of refused project versions.
using files::version_refusal;

// Empties the three slots and the per-song state (tests and the end of the program).
void reset_store();

}  // namespace lib

namespace app {
// A file-name stem made from a name: unusable characters become underscores, white space is
// trimmed from both ends, then full stops from the end.
std::string export_file_stem(std::string_view text);
}  // namespace app
