// Load keys and Save keys: a .sidkeys file in place of the user's keys (one history step), and
// the keys written to one, with their status lines F09 ("Keys not loaded") and F10 ("Keys not
// saved"). UI thread.
#pragma once

#include "ui/status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Reads the file and installs it as one step labelled "Load keys {file name}". An unreadable
// file, one that is not UTF-8 or whose first non-blank line is not "Morvane keys" sets F09 to
// "{path}: {reason}" and changes nothing. A file taken clears a standing F09, also when lines or
// words of it could not be read and were skipped. Gives what was skipped.
std::vector<std::string> load_keys_file(const std::filesystem::path& path, Status& status);

struct SavedKeys {
  std::filesystem::path path;                    // with ".sidkeys" added when it had no extension
  std::optional<std::filesystem::path> save_dir; // the folder to offer next time; none when absent
  bool written = false;
};
// Writes "Morvane keys", a line feed and the keys text (through a .tmp name). A failure sets F10
// to "{path}: {reason}"; success clears a standing F10.
SavedKeys save_keys_file(std::filesystem::path path, Status& status);

}  // namespace app
