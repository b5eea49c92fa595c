// The one temp-and-rename writer: a file the user keeps is written whole to NAME.tmp, flushed to
// the disk and only then moved over NAME, so a crash or a full disk never destroys the file that
// was there. Callers word the failure themselves from the file and the system's error number.
//
// Thread contract: any thread; two threads must not write the same path at once.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "sidcore/base/result.h"

namespace morvane {

// Where a replacing write failed: the file it was at (the temporary while writing it, the
// target while moving it into place) and the system's error number (never 0).
struct WriteFault {
  std::filesystem::path file;
  int err = EIO;
  // The system's reason, as strerror words it.
  std::string reason() const { return std::strerror(err); }
};

// The longest name a folder entry takes (the system's NAME_MAX on every file system the program
// writes to).
inline constexpr std::size_t kMaxNameBytes = 255;

// The temporary name a replacing write uses for `path`: PATH.tmp, in the same folder so the move
// is one rename. Where NAME.tmp would pass the name limit that NAME itself keeps to, it is a short
// name of its own in that folder instead, ".morvane-" and 16 hex digits of a hash of NAME, then
// ".tmp": the same for the same NAME, so a write left unfinished is replaced by the next.
inline std::filesystem::path tmp_path_for(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.size() + 4 <= kMaxNameBytes) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    return tmp;
  }
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return path.parent_path() / (std::string(".morvane-") + hex + ".tmp");
}

// Moves a finished temporary file over `path` (an existing file there is replaced in one step).
// The temporary is left where it is on failure; the fault names `path`.
inline Expected<void, WriteFault> move_into_place(const std::filesystem::path& tmp,
                                                  const std::filesystem::path& path) {
  if (std::rename(tmp.c_str(), path.c_str()) != 0)
    return Unexpected<WriteFault>(WriteFault{path, errno != 0 ? errno : EIO});
  return {};
}

// The file a write to `path` replaces: a symbolic link's target (followed to the end, a relative
// target taken from the link's folder), so the link stays a link; `path` itself otherwise.
inline std::filesystem::path replaced_file(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(at, ec)) return at;
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) return at;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at;
}

// Writes `bytes` to PATH.tmp (created or truncated, mode 0666 less the umask, or the mode of the
// file it replaces), flushes it to the disk and moves it over `path`; a symbolic link at `path`
// is written through to its target. On any failure the temporary is removed and the file is as
// it was.
inline Expected<void, WriteFault> write_file_replacing(const std::filesystem::path& link_or_path,
                                                       std::string_view bytes) {
  const std::filesystem::path path = replaced_file(link_or_path);
  const std::filesystem::path tmp = tmp_path_for(path);
  auto fault = [&](const std::filesystem::path& at, int err) {
    return Unexpected<WriteFault>(WriteFault{at, err != 0 ? err : EIO});
  };
  struct stat old {};
  const bool had = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fault(tmp, errno);
  // The old file's permission bits carry over (a private 600 file stays private).
  if (had) (void)::fchmod(fd, old.st_mode & 07777);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fault(tmp, err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fault(tmp, err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fault(tmp, err);
  }
  if (auto moved = move_into_place(tmp, path); !moved) {
    ::unlink(tmp.c_str());
    return moved;
  }
  return {};
}

}  // namespace morvane
