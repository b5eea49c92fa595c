// This instance's recovery copy as the App holds it: the keeper of the store's recovery folder
// (its lock, the "recover" writer) and the trigger that decides when a copy is due. Kept behind
// this small interface so that the App's headers need not see the store's recovery types.
// UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sidcore/files/json.h"

namespace app {

// A file's modification time and size: a save checks that the song's file is still the one it
// read or last wrote, and the recovery copy keeps it for the song it brings back.
struct FileStamp {
  std::filesystem::file_time_type time;
  std::uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// A status change the recovery asks for: the three-letter code and the text; an empty code
// asks to clear R03 when it shows.
struct RecoveryNote {
  std::string code, text;
};

class RecoveryLink {
 public:
  // Opens this instance's folder in `folder` (the "recover" folder of the configuration folder)
  // and reopens the newest copy left by an instance that did not close.
  struct Started {
    std::unique_ptr<RecoveryLink> link;  // none when the folder or lock could not be made
    std::optional<RecoveryNote> note;
    std::optional<std::string> song_path;
    // What the reopened song's Save checks its file against (see reopen_left_over).
    std::optional<FileStamp> song_stamp;
  };
  static Started start(const std::filesystem::path& folder);
  // The song file's stamp each copy carries, read when the copy is sent: the owner's, which
  // outlives this link. None: copies carry no stamp.
  void follow_stamp(const std::optional<FileStamp>* stamp) { stamp_ = stamp; }

  ~RecoveryLink();
  // Once a frame: polls the writer's replies and sends a copy or a removal when one is due.
  std::optional<RecoveryNote> frame(double now, bool recording, const std::optional<Json>& ui,
                                    const std::optional<std::string>& song_path);
  // When a copy waits only for its minute, the moment it may go.
  std::optional<double> wake_at() const;
  // Stops the writer and removes this instance's recovery files.
  void end_session();
  // This instance's folder stem (tests).
  std::filesystem::path stem() const;

 private:
  RecoveryLink();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  const std::optional<FileStamp>* stamp_ = nullptr;
};

}  // namespace app
