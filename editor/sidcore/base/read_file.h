// The one reader of files the user gives (songs, imports, instruments, keys, settings): only a
// regular file is read, and only up to a size no song reaches, so a folder, a pipe, a device or a
// runaway file is answered with a sentence rather than ending, freezing or filling the program.
// The refusal is the reason alone, in words a caller puts after the file's name ("NAME: reason").
//
// A user file that could not be read whole is set aside under a name of its own (set_aside)
// rather than written over.
//
// Thread contract: any thread. Never waits on a pipe: it is opened without blocking and refused.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "sidcore/base/result.h"

namespace morvane {

// The largest file read: far past any song, instrument, keys or settings file (a project of
// 100,000 clips is about 20 MB).
inline constexpr std::size_t kMaxUserFileBytes = std::size_t{64} << 20;

// The sentence for a file past the cap.
inline std::string too_large_reason(std::size_t cap) {
  const std::string size = cap >= (std::size_t{1} << 20) ? std::to_string(cap >> 20) + " MB"
                                                          : std::to_string(cap) + " bytes";
  return "it is larger than " + size + ", more than any song holds";
}

// What a mode that is not a regular file's is, as a reason.
inline std::string not_a_file_reason(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return "it is a pipe, not a file";
  return "it is a device, not a file";
}

// The whole of the regular file at `path`, at most `cap` bytes; otherwise the reason it is not
// read (the system's words for a file that cannot be opened or read).
inline Result<std::string> read_user_file(const std::filesystem::path& path,
                                          std::size_t cap = kMaxUserFileBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno != 0 ? errno : EIO));
  auto refuse = [fd](std::string reason) {
    ::close(fd);
    return fail(std::move(reason));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(not_a_file_reason(st.st_mode));
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > cap)
    return refuse(too_large_reason(cap));
  std::string out;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  // A file that grows while read is read to the cap and one byte past, which refuses it.
  for (;;) {
    if (have == out.size()) {
      if (out.size() > cap) return refuse(too_large_reason(cap));
      out.resize(std::min(cap + 1, std::max<std::size_t>(out.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(std::strerror(errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(have);
  return out;
}

// The name a damaged user file is set aside under: the first of NAME.bad, NAME.bad.2,
// NAME.bad.3 ... that nothing holds, so that no copy set aside earlier is ever replaced.
inline std::filesystem::path set_aside_name(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  p += ".bad";
  for (unsigned long n = 2;; ++n) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return p;
    p = path;
    p += ".bad." + std::to_string(n);
  }
}

// Moves the user file at `path` that could not be read whole to set_aside_name(path), so that no
// write puts the program's own text over it; gives the name it now has. Only a regular file (or a
// link to one) is moved: a folder, a pipe or a device holds no text of the user's and stays where
// it is, refused with what it is; otherwise a refusal is the system's words.
inline Result<std::filesystem::path> set_aside(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno != 0 ? errno : EIO));
  if (!S_ISREG(st.st_mode)) return fail(not_a_file_reason(st.st_mode));
  const std::filesystem::path aside = set_aside_name(path);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) return fail(ec.message());
  return aside;
}

}  // namespace morvane
