// The recovery copy: while the song has unsaved changes each running instance keeps a copy of
// it in the folder "recover", named after its instance stem "<seconds>-<process id>", beside a
// lock file it holds exclusively for its whole run. A copy whose lock is free was left by an
// instance that ended without cleaning up; the next start reopens the newest one.
// Thread contract: every function here runs on the UI thread; the writer thread "recover" is the
// only thread that writes the copy, and it never takes a store lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/song/song.h"

namespace app {

// A mutex-guarded queue; recv waits, try_recv never does; recv gives none once closed and empty.
template <class T>
class Channel {
 public:
  void send(T v) {
    {
      std::lock_guard<std::mutex> lock(m_);
      q_.push_back(std::move(v));
    }
    cv_.notify_one();
  }
  void close() {
    {
      std::lock_guard<std::mutex> lock(m_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  std::optional<T> recv() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return closed_ || !q_.empty(); });
    return pop();
  }
  std::optional<T> try_recv() {
    std::lock_guard<std::mutex> lock(m_);
    return pop();
  }

 private:
  std::optional<T> pop() {
    if (q_.empty()) return std::nullopt;
    T v = std::move(q_.front());
    q_.pop_front();
    return v;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<T> q_;
  bool closed_ = false;
};

// The song's own file as the song read or last wrote it: its modification time and size.
struct SongFileStamp {
  std::filesystem::file_time_type time;
  std::uintmax_t size = 0;
  bool operator==(const SongFileStamp&) const = default;
};

struct RecoverWrite {
  Song song;
  std::optional<Json> ui;
  std::optional<Record> import;
  std::optional<std::string> path;  // the song's own file
  std::optional<SongFileStamp> stamp;  // that file as the song knows it; none when unknown
};
struct RecoverRemove {};
using RecoverMsg = std::variant<RecoverWrite, RecoverRemove>;

// The writer's report of one write.
struct RecoverStatus {
  bool written = true;
  std::string error;
  bool operator==(const RecoverStatus&) const = default;
};

// Makes the text of a copy.
using CopyText = std::function<std::string(const RecoverWrite&)>;
// The project text of the copy's song with its ui value and import record (lib::song_json), and
// the song file's stamp as its last key.
CopyText project_copy_text();

// A copy's text with the song file's stamp added as one more key of its object, which readers of
// project files skip; the text as it is without a stamp or when it is no object.
std::string with_song_file_stamp(std::string text, const std::optional<SongFileStamp>& stamp);
// The stamp a copy's text carries; none in a copy written without one (or by an older program).
std::optional<SongFileStamp> song_file_stamp_of(std::string_view text);

struct RecoveryKeeper {
  std::shared_ptr<Channel<RecoverStatus>> status;
  std::shared_ptr<Channel<RecoverMsg>> messages;  // none once the keeper closed
  std::filesystem::path stem;
  int lock_fd = -1;
  std::thread writer;
  bool copy_sent = false;
  bool last_status_failed = false;

  RecoveryKeeper() = default;
  RecoveryKeeper(const RecoveryKeeper&) = delete;
  RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;
  ~RecoveryKeeper();
};

// An open lock file held exclusively; closing it lets the lock go.
struct HeldLock {
  int fd = -1;
  explicit HeldLock(int f) : fd(f) {}
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock();
};

// A copy left by an instance that is gone. Its lock stays held by this instance while the record
// lives, so no other instance starting at the same time can take the same copy.
struct LeftOver {
  std::filesystem::path stem;
  std::optional<std::string> song_path;
  std::filesystem::file_time_type written;
  std::shared_ptr<HeldLock> lock;
};

// The stem file with an extension appended to its whole name (".lock", ".morvane", ...).
std::filesystem::path stem_file(const std::filesystem::path& stem, const char* ext);

Result<std::unique_ptr<RecoveryKeeper>> open_recovery_keeper(const std::filesystem::path& folder,
                                                             CopyText text);
void send_recovery_copy(RecoveryKeeper& keeper, Song song, std::optional<Json> ui,
                        std::optional<Record> import, std::optional<std::string> path,
                        std::optional<SongFileStamp> stamp = std::nullopt);
void send_recovery_remove(RecoveryKeeper& keeper);
// The first report whose kind differs from the last one reported, or none.
std::optional<RecoverStatus> poll_recovery_status(RecoveryKeeper& keeper);
// Left-over copies, newest first; own_stem (this instance's) is never looked at.
std::vector<LeftOver> scan_recovery_folder(const std::filesystem::path& folder,
                                           const std::filesystem::path& own_stem = {});
Result<void> adopt_recovery_copy(RecoveryKeeper& keeper, const LeftOver& found);
void close_recovery_keeper(RecoveryKeeper& keeper);

// A status message for the status bar.
struct RecoveryMessage {
  std::string code;
  std::string text;
  bool operator==(const RecoveryMessage&) const = default;
};

// What the start-up did with the newest left-over copy.
struct Reopened {
  RecoveryMessage status;
  bool restored = false;
  std::optional<std::string> song_path;
  // What Save checks the song file against: the stamp the copy carries; without one, the file as
  // it is when it was not written after the copy, else the copy's time (so Save asks).
  std::optional<SongFileStamp> song_stamp;
  std::optional<uint64_t> moves_on_disk;  // the copy on disk is that of this history state
};
std::optional<Reopened> reopen_left_over(RecoveryKeeper* keeper,
                                         const std::vector<LeftOver>& found);

// Decides once a frame whether a Write or a Remove is due.
class RecoveryTrigger {
 public:
  enum class Action { none, write, remove };
  static constexpr double MIN_GAP_SECONDS = 60.0;

  Action due(bool unsaved, bool recording, uint64_t moves, double now, bool copy_sent);
  void sent(uint64_t moves, double now);
  void adopted(uint64_t moves) { last_moves_ = moves; }
  // When a due write waits for its minute, the moment it may go.
  std::optional<double> wake_at() const { return wake_at_; }

 private:
  std::optional<uint64_t> last_moves_;
  std::optional<double> last_write_;
  std::optional<double> wake_at_;
};

// The main window's once-a-frame step: polls the writer, sends what is due. Gives the status
// change: R03 set (a failure) or cleared (empty code: clear R03 if shown).
std::optional<RecoveryMessage> recovery_frame(RecoveryKeeper& keeper, RecoveryTrigger& trigger, double now,
                                              bool recording, const std::optional<Json>& ui,
                                              const std::optional<std::string>& song_path,
                                              const std::optional<SongFileStamp>& song_stamp = std::nullopt);

// Start-up: opens the keeper on the recover folder, then reopens the newest left-over copy.
struct RecoveryStart {
  std::unique_ptr<RecoveryKeeper> keeper;
  std::optional<RecoveryMessage> status;
  std::optional<std::string> song_path;
  std::optional<SongFileStamp> song_stamp;
  RecoveryTrigger trigger;
};
RecoveryStart start_recovery(const std::filesystem::path& folder, CopyText text);

}  // namespace app
