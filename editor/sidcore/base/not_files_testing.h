// For test programs only: what stands where a reader expects a file and is none (a folder, a
// pipe, a device), made in a test's own folder, with the reason the one file reader gives.
#pragma once

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>

namespace morvane_testing {

enum class NotAFile { Folder, Fifo, Device };
inline constexpr std::array<NotAFile, 3> kNotFiles = {NotAFile::Folder, NotAFile::Fifo, NotAFile::Device};

inline const char* not_a_file_name(NotAFile k) {
  return k == NotAFile::Folder ? "a folder" : k == NotAFile::Fifo ? "a FIFO" : "/dev/zero";
}

// Makes `path` (which must not exist) a folder, a FIFO or a link to /dev/zero; true when made.
inline bool make_not_a_file(const std::filesystem::path& path, NotAFile k) {
  std::error_code ec;
  switch (k) {
    case NotAFile::Folder: return std::filesystem::create_directory(path, ec);
    case NotAFile::Fifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case NotAFile::Device: std::filesystem::create_symlink("/dev/zero", path, ec); return !ec;
  }
  return false;
}

// The reason the file reader gives for it.
inline std::string not_a_file_reason(NotAFile k) {
  return k == NotAFile::Folder ? "it is a folder, not a file"
         : k == NotAFile::Fifo ? "it is a pipe, not a file"
                               : "it is a device, not a file";
}

}  // namespace morvane_testing
