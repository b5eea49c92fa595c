// The file behind an audio writer: bytes go to NAME.tmp through an 8192-byte buffer and the file
// takes its real name only when it is complete, so a failed or unfinished export never destroys
// the previous good file nor leaves a partial one under the final name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sidcore/base/result.h"

namespace exporter {

class FileSink {
 public:
  // Creates PATH.tmp (an earlier leftover is truncated); the error is the file system's text.
  static morvane::Result<FileSink> create(const std::filesystem::path& path);
  FileSink(FileSink&& other) noexcept;
  FileSink& operator=(FileSink&& other) noexcept;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  // Releasing an unfinished sink closes and removes the temporary file.
  ~FileSink();

  morvane::Result<void> write(const void* bytes, std::size_t n);
  morvane::Result<void> flush();
  // Writes bytes at an absolute offset of the file (after flushing what is buffered).
  morvane::Result<void> write_at(uint64_t offset, const void* bytes, std::size_t n);
  // Flushes and closes the temporary file; it keeps its temporary name until commit().
  morvane::Result<void> close();
  // Moves the closed temporary file over the final name.
  morvane::Result<void> commit();

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& tmp_path() const { return tmp_; }

 private:
  FileSink(std::filesystem::path path, std::filesystem::path tmp, std::FILE* f);
  void discard() noexcept;

  std::filesystem::path path_;
  std::filesystem::path tmp_;
  std::FILE* file_ = nullptr;
  std::vector<uint8_t> buffer_;
  bool committed_ = false;
};

// The file system's text for an errno value ("No such file or directory").
std::string system_text(int err);

}  // namespace exporter
