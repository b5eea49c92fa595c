/*
 * Keeps a copy of an unsaved song on disk and, at the next start, reopens the newest copy that no
 * running instance holds. Once a frame the trigger decides whether to write or remove the copy,
 * and a writer thread, reached through channels, makes the text and does that file work. An
 * instance holds a flock on its stem's lock file, which tells a crashed instance's copy from a
 * live one's. The keeper opens before the scan, so that the scan can leave out its stem. Closing
 * the keeper removes its files; merely destroying it leaves them to be found.
 */
#include "sidcore/store/recover.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "sidcore/base/read_file.h"
#include "sidcore/files/json_text.h"
#include "sidcore/store/lib.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// The names cleared for a stem: a new kind of file has to be added here, or it stays in the folder
// after the stem is dropped.
constexpr const char* STEM_FILES[] = {".morvane", ".path", ".lock", ".morvane.tmp", ".path.tmp"};

std::string system_error(int err) { return std::strerror(err); }

// The error code overload keeps a missing file or a refused removal from throwing; the outcome is
// dropped on purpose, as callers remove names that may not exist.
void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

void remove_stem_files(const fs::path& stem) {
  for (const char* ext : STEM_FILES) remove_quietly(stem_file(stem, ext));
}

// Through the one file reader: what stands in a copy's place and is no file is no copy, and a
// pipe there never holds up the start.
std::optional<std::string> read_text(const fs::path& p) {
  auto text = morvane::read_user_file(p);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Runs on the keeper's own thread until the channel gives no more messages. A write that repeats
// the last text and path is skipped without a status.
void writer_loop(std::shared_ptr<Channel<RecoverMsg>> in,
                 std::shared_ptr<Channel<RecoverStatus>> out, fs::path stem, CopyText text) {
  std::optional<std::string> last_text;
  // Two levels of none: the outer one means nothing is on disk from this thread yet, the inner one
  // that the last copy was written for a song without a path.
  std::optional<std::optional<std::string>> last_path;
  while (std::optional<RecoverMsg> msg = in->recv()) {
    if (std::holds_alternative<RecoverRemove>(*msg)) {
      remove_quietly(stem_file(stem, ".morvane"));
      remove_quietly(stem_file(stem, ".path"));
      // Forgetting both makes the next write go to disk even when its text equals the copy just
      // removed.
      last_text.reset();
      last_path.reset();
      continue;
    }
    RecoverWrite& w = std::get<RecoverWrite>(*msg);
    try {
      std::string t = text(w);
      if (last_text && *last_text == t && last_path && *last_path == w.path) continue;
      Result<void> outcome;
      // The path goes first and the song second: a failed path write leaves the previous song copy
      // untouched, and a path without a song is not taken for a copy by the scan.
      if (!w.path)
        remove_quietly(stem_file(stem, ".path"));
      else
        outcome = lib::write_replacing(stem_file(stem, ".path"), *w.path);
      if (outcome) outcome = lib::write_replacing(stem_file(stem, ".morvane"), t);
      // Remembered only when both files are written, so the same song sent again after a failure
      // is tried again and not skipped as a repeat.
      if (outcome) {
        last_text = std::move(t);
        last_path = w.path;
      }
      out->send(outcome ? RecoverStatus{} : RecoverStatus{false, outcome.error()});
    } catch (const std::exception& e) {
      out->send(RecoverStatus{false, e.what()});
    }
  }
}

// Opens a stem's lock file and takes its lock at once; none when the file cannot be opened
// (other than missing) or another instance holds the lock.
std::shared_ptr<HeldLock> take_left_lock(const fs::path& lock_path) {
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
  // A copy without a lock file: a lock made now is one this instance can take.
  if (fd < 0 && errno == ENOENT) fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  auto held = std::make_shared<HeldLock>(fd);
  // LOCK_NB makes a held lock fail at once instead of stalling the start. The system drops a flock
  // when its holder's process ends, so a crashed instance's lock can be taken here. On failure the
  // HeldLock closes the descriptor.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return nullptr;
  return held;
}

std::string local_time(fs::file_time_type t) {
  auto sys = std::chrono::file_clock::to_sys(t);
  std::time_t tt = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

RecoveryMessage status(const char* code, std::string text) { return RecoveryMessage{code, std::move(text)}; }

// The key of the song file's stamp in a copy: no project file has it, and their readers skip it.
constexpr const char* STAMP_KEY = "recovery_song_file";

// None when either the time or the size cannot be read, so a missing file gives no stamp rather
// than half of one.
std::optional<SongFileStamp> stamp_now(const fs::path& p) {
  std::error_code ec;
  SongFileStamp s;
  s.time = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  s.size = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return s;
}

// What the recovered song's Save checks its file against. A copy that carries the stamp its
// song had gives that stamp: a write by anyone since, before the crash or after it, makes Save
// ask. A copy without one (an older program's) gives the file as it is when the file was not
// written after the copy; a file written after the copy gets the copy's time, which it cannot
// match, so Save asks.
std::optional<SongFileStamp> recovered_stamp(const LeftOver& rec, std::string_view copy_text) {
  if (!rec.song_path) return std::nullopt;
  if (std::optional<SongFileStamp> kept = song_file_stamp_of(copy_text)) return kept;
  std::optional<SongFileStamp> now = stamp_now(fs::path(*rec.song_path));
  if (now && now->time > rec.written) now->time = rec.written;
  return now;
}

}  // namespace

// Works on the finished text, without parsing it: the field goes after the last value and before
// the white space ahead of the final brace. For example, {"version": 4} becomes an object whose 4
// is followed by a comma and the stamp's key. Text without a closing brace, or with an empty
// object, comes back unchanged, since the leading comma would have nothing to follow.
std::string with_song_file_stamp(std::string text, const std::optional<SongFileStamp>& stamp) {
  if (!stamp) return text;
  const std::size_t close = text.rfind('}');
  if (close == std::string::npos) return text;
  std::size_t end = close;
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (end == 0 || text[end - 1] == '{') return text;  // no object, or one without a key to follow
  // The file clock's count as text: a JSON number would not keep its nanoseconds.
  const std::string field = ",\n  \"" + std::string(STAMP_KEY) + "\": {\"time\": \"" +
                            std::to_string(stamp->time.time_since_epoch().count()) +
                            "\", \"size\": " + std::to_string(stamp->size) + "}";
  text.insert(end, field);
  return text;
}

// The reverse of with_song_file_stamp. The whole text must read as one object with nothing after
// it; a copy cut short gives none even if the stamp itself was intact.
std::optional<SongFileStamp> song_file_stamp_of(std::string_view text) {
  // One walk over the copy's top-level keys: every value but the stamp's is skipped unbuilt,
  // the song itself being read from the text by its own loader.
  json::TextReader r(text);
  if (r.peek_ws() != '{' || !r.take_depth()) return std::nullopt;
  r.eat();
  std::optional<Json> stamp;
  bool first = true, has = false;
  std::string key;
  for (;;) {
    if (!r.map_next_key(first, has, key)) return std::nullopt;
    if (!has) break;
    if (!r.colon()) return std::nullopt;
    if (key != STAMP_KEY) {
      if (!r.skip_value()) return std::nullopt;
      continue;
    }
    Json v;  // a repeated key keeps its last value
    if (!r.parse_value(v)) return std::nullopt;
    stamp = std::move(v);
  }
  r.give_depth();
  if (!r.end_map() || !r.end_of_text() || !stamp || !stamp->is_object()) return std::nullopt;
  const Json* it = &*stamp;
  auto time = it->find("time");
  auto size = it->find("size");
  // The time must be a string and the size an unsigned number, as they are written above; a stamp
  // of another shape counts as no stamp, and recovered_stamp then falls back to the file's present
  // state.
  if (time == it->end() || !time->is_string() || size == it->end() || !size->is_number_unsigned())
    return std::nullopt;
  const std::string& t = time->get_ref<const std::string&>();
  fs::file_time_type::rep count = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), count);
  // The whole string must be the number: "12x" stops at the x and is refused. A leading minus is
  // accepted, as times before the file clock's epoch count below zero.
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  SongFileStamp s;
  s.time = fs::file_time_type(fs::file_time_type::duration(count));
  s.size = size->get<std::uintmax_t>();
  return s;
}

fs::path stem_file(const fs::path& stem, const char* ext) {
  fs::path p = stem;
  p += ext;
  return p;
}

HeldLock::~HeldLock() {
  if (fd >= 0) ::close(fd);
}

// Closing the channel lets the writer's loop end, so it must come before the join, which would
// otherwise wait forever. The lock goes last, once nothing writes under the stem. The files stay
// on disk.
RecoveryKeeper::~RecoveryKeeper() {
  if (messages) messages->close();
  if (writer.joinable()) writer.join();
  if (lock_fd >= 0) ::close(lock_fd);
}

Result<std::unique_ptr<RecoveryKeeper>> open_recovery_keeper(const fs::path& folder,
                                                             CopyText text) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return morvane::fail(folder.string() + ": " + ec.message());
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  auto keeper = std::make_unique<RecoveryKeeper>();
  // Start second and process id together: instances 41 and 42 started in second 1000 get 1000-41
  // and 1000-42. A clock set before 1970 counts as second 0.
  keeper->stem = folder / (std::to_string(std::max<long long>(0, seconds)) + "-" +
                           std::to_string(::getpid()));
  fs::path lock = stem_file(keeper->stem, ".lock");
  int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return morvane::fail(system_error(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before the close, which may itself change errno.
    int err = errno;
    ::close(fd);
    return morvane::fail(system_error(err));
  }
  keeper->lock_fd = fd;
  // Both channels must exist before the thread starts, since it is given its own shared hold on
  // them.
  keeper->status = std::make_shared<Channel<RecoverStatus>>();
  keeper->messages = std::make_shared<Channel<RecoverMsg>>();
  try {
    keeper->writer = std::thread(writer_loop, keeper->messages, keeper->status, keeper->stem,
                                 std::move(text));
  } catch (const std::system_error& e) {
    // The half-built keeper is destroyed on this return, which closes the lock; its thread was
    // never joinable, so there is no join.
    return morvane::fail(e.code().message());
  }
  pthread_setname_np(keeper->writer.native_handle(), "recover");
  return keeper;
}

void send_recovery_copy(RecoveryKeeper& keeper, Song song, std::optional<Json> ui,
                        std::optional<Record> import, std::optional<std::string> path,
                        std::optional<SongFileStamp> stamp) {
  // Means handed to the writer, not written: the outcome comes back later through
  // poll_recovery_status.
  keeper.copy_sent = true;
  if (!keeper.messages) return;
  keeper.messages->send(
      RecoverWrite{std::move(song), std::move(ui), std::move(import), std::move(path), std::move(stamp)});
}

void send_recovery_remove(RecoveryKeeper& keeper) {
  keeper.copy_sent = false;
  if (keeper.messages) keeper.messages->send(RecoverRemove{});
}

// Empties the channel and reports only a turn from good to failed or back. Three failures in a row
// give one report; a failure and then a success waiting together give just the success.
std::optional<RecoverStatus> poll_recovery_status(RecoveryKeeper& keeper) {
  std::optional<RecoverStatus> result;
  while (std::optional<RecoverStatus> s = keeper.status->try_recv()) {
    if (!s->written == keeper.last_status_failed) continue;
    keeper.last_status_failed = !s->written;
    result = std::move(s);
  }
  return result;
}

std::vector<LeftOver> scan_recovery_folder(const fs::path& folder, const fs::path& own_stem) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  // A set, because a stem usually shows up twice, by its lock and by its copy.
  std::set<fs::path> stems;
  for (const fs::directory_entry& e : it) {
    fs::path p = e.path();
    if (p.extension() != ".lock" && p.extension() != ".morvane") continue;
    p.replace_extension();
    // Without a keeper own_stem is empty and leaves nothing out.
    if (p != own_stem) stems.insert(p);
  }
  std::vector<LeftOver> found;
  for (const fs::path& stem : stems) {
    std::shared_ptr<HeldLock> lock = take_left_lock(stem_file(stem, ".lock"));
    if (!lock) continue;  // its owner runs, or the lock file cannot be opened at all
    std::error_code mec;
    fs::file_time_type written = fs::last_write_time(stem_file(stem, ".morvane"), mec);
    if (mec) {
      remove_stem_files(stem);
      continue;
    }
    // The lock travels with the entry, so no other instance can take this copy while the list is
    // alive.
    found.push_back(LeftOver{stem, read_text(stem_file(stem, ".path")), written, lock});
  }
  // Newest first, as reopen_left_over takes the front one.
  std::stable_sort(found.begin(), found.end(),
                   [](const LeftOver& a, const LeftOver& b) { return a.written > b.written; });
  return found;
}

// Moves the copy under this keeper's stem by renaming, so it is never absent from the folder. If
// the first rename fails, the left-over files are untouched.
Result<void> adopt_recovery_copy(RecoveryKeeper& keeper, const LeftOver& found) {
  if (std::rename(stem_file(found.stem, ".morvane").c_str(),
                  stem_file(keeper.stem, ".morvane").c_str()) != 0)
    return morvane::fail(system_error(errno));
  std::error_code ec;
  // The error is ignored: a song that was never saved has no path file to move.
  fs::rename(stem_file(found.stem, ".path"), stem_file(keeper.stem, ".path"), ec);
  remove_stem_files(found.stem);
  // Lets the trigger remove the adopted copy once the song has no unsaved changes.
  keeper.copy_sent = true;
  return {};
}

void close_recovery_keeper(RecoveryKeeper& keeper) {
  if (keeper.messages) {
    keeper.messages->close();
    keeper.messages.reset();
  }
  // The writer has to be finished before the files go, or a write still under way could put them
  // back.
  if (keeper.writer.joinable()) keeper.writer.join();
  remove_stem_files(keeper.stem);
  if (keeper.lock_fd >= 0) ::close(keeper.lock_fd);
  // Keeps the destructor from closing the same descriptor number again.
  keeper.lock_fd = -1;
}

// Tries one copy per start; older ones stay in the folder for later starts. A copy that does not
// load is left in place and its location told.
std::optional<Reopened> reopen_left_over(RecoveryKeeper* keeper,
                                         const std::vector<LeftOver>& found) {
  if (found.empty()) return std::nullopt;
  const LeftOver& rec = found.front();
  fs::path copy = stem_file(rec.stem, ".morvane");
  Reopened out;
  Result<std::string> text = morvane::read_user_file(copy);
  std::string name = rec.song_path ? fs::path(*rec.song_path).stem().string() : std::string();
  Result<void> loaded = text ? lib::load_song_text(*text, name) : Result<void>(morvane::fail(text.error()));
  if (!loaded) {
    out.status = status("R02", "Morvane found a recovery copy of a song and cannot open it: " +
                                   loaded.error() + " -- it is at " + copy.string());
    return out;
  }
  out.restored = true;
  out.song_path = rec.song_path;
  out.song_stamp = recovered_stamp(rec, *text);
  lib::forget_saved();
  std::string shown = rec.song_path ? fs::path(*rec.song_path).filename().string() : "the song";
  std::string when = local_time(rec.written);
  if (keeper) {
    Result<void> adopted = adopt_recovery_copy(*keeper, rec);
    if (!adopted) {
      out.status = status("R03", "Restored " + shown + " as it was at " + when +
                                     ". Its recovery copy couldn't be reused, so none is kept "
                                     "until your next change: " +
                                     adopted.error());
      return out;
    }
    // Set only after the adoption, when the disk does hold this state of the song; start_recovery
    // passes it to the trigger.
    out.moves_on_disk = lib::history_moves();
  }
  out.status = status(
      "R01", "Restored " + shown + " as it was at " + when + ", before Morvane closed without saving it");
  return out;
}

RecoveryTrigger::Action RecoveryTrigger::due(bool unsaved, bool recording, uint64_t moves,
                                             double now, bool copy_sent) {
  // Worked out anew on each call, so an old wake time never outlives the wait it was for.
  wake_at_.reset();
  if (!unsaved) return copy_sent ? Action::remove : Action::none;
  // Both parts are needed: after a removal copy_sent is false, and the same move count is then
  // written again.
  if (recording || (copy_sent && last_moves_ == moves)) return Action::none;
  // With a gap of g seconds and a write at 100, a change at 100 + g/2 waits and sets the wake time
  // to 100 + g.
  if (last_write_ && now - *last_write_ < MIN_GAP_SECONDS) {
    wake_at_ = *last_write_ + MIN_GAP_SECONDS;
    return Action::none;
  }
  return Action::write;
}

void RecoveryTrigger::sent(uint64_t moves, double now) {
  last_moves_ = moves;
  last_write_ = now;
}

// None means the message shown need not change; an empty message means the writer has recovered
// and the old one can go.
std::optional<RecoveryMessage> recovery_frame(RecoveryKeeper& keeper, RecoveryTrigger& trigger, double now,
                                              bool recording, const std::optional<Json>& ui,
                                              const std::optional<std::string>& song_path,
                                              const std::optional<SongFileStamp>& song_stamp) {
  std::optional<RecoveryMessage> change;
  if (std::optional<RecoverStatus> s = poll_recovery_status(keeper))
    change = s->written ? RecoveryMessage{}
                        : status("R03", "The recovery copy of the song was not written: " + s->error);
  uint64_t moves = lib::history_moves();
  switch (trigger.due(lib::has_unsaved_changes(), recording, moves, now, keeper.copy_sent)) {
    case RecoveryTrigger::Action::write: {
      // The song is copied out inside with_song and sent after it, so making the text does not
      // happen within the store's access.
      std::optional<Song> song = lib::with_song(
          [](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
      // Leaves without calling sent, so the trigger's record stays as it was.
      if (!song) break;
      send_recovery_copy(keeper, std::move(*song), ui, lib::import_record(), song_path, song_stamp);
      trigger.sent(moves, now);
      break;
    }
    case RecoveryTrigger::Action::remove:
      send_recovery_remove(keeper);
      break;
    case RecoveryTrigger::Action::none:
      break;
  }
  return change;
}

RecoveryStart start_recovery(const fs::path& folder, CopyText text) {
  RecoveryStart out;
  auto keeper = open_recovery_keeper(folder, std::move(text));
  if (keeper) {
    out.keeper = std::move(*keeper);
  } else {
    // Not fatal: a left-over song can still be reopened, and its status then replaces this one.
    out.status = status("R03", "The recovery copy of the song cannot be written: " + keeper.error());
  }
  fs::path own = out.keeper ? out.keeper->stem : fs::path();
  std::optional<Reopened> r = reopen_left_over(out.keeper.get(), scan_recovery_folder(folder, own));
  if (r) {
    out.status = r->status;
    out.song_path = r->song_path;
    out.song_stamp = r->song_stamp;
    if (r->moves_on_disk) out.trigger.adopted(*r->moves_on_disk);
  }
  return out;
}

}  // namespace app
