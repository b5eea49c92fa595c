/*
 * Buffers bytes for a temporary file and moves that file to its final name once it is closed.
 * Calls run create, then write, flush and write_at as needed, then close, then commit, which
 * refuses a file that is still open. file_ is non-null while the file is open, and committed_ is
 * true when this object has no temporary file left to remove. discard() reads both to clean up for
 * the destructor and for move assignment.
 */
#include "sidcore/export/file_sink.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "sidcore/base/replace_file.h"

namespace exporter {

namespace {
constexpr std::size_t kBufferBytes = 8192;
}

std::string system_text(int err) { return std::strerror(err); }

FileSink::FileSink(std::filesystem::path path, std::filesystem::path tmp, std::FILE* f)
    : path_(std::move(path)), tmp_(std::move(tmp)), file_(f) {
  buffer_.reserve(kBufferBytes);
}

morvane::Result<FileSink> FileSink::create(const std::filesystem::path& path) {
  std::filesystem::path tmp = morvane::tmp_path_for(path);
  std::FILE* f = std::fopen(tmp.c_str(), "w+b");
  if (f == nullptr) return morvane::fail(system_text(errno));
  return FileSink(path, std::move(tmp), f);
}

// The source is left with file_ null and committed_ true, so its destructor neither closes nor
// removes the file that now belongs to the new object.
FileSink::FileSink(FileSink&& o) noexcept
    : path_(std::move(o.path_)),
      tmp_(std::move(o.tmp_)),
      file_(std::exchange(o.file_, nullptr)),
      buffer_(std::move(o.buffer_)),
      committed_(std::exchange(o.committed_, true)) {}

FileSink& FileSink::operator=(FileSink&& o) noexcept {
  if (this != &o) {
    // The target's own unfinished file has to go first, while tmp_ still names it.
    discard();
    path_ = std::move(o.path_);
    tmp_ = std::move(o.tmp_);
    file_ = std::exchange(o.file_, nullptr);
    buffer_ = std::move(o.buffer_);
    committed_ = std::exchange(o.committed_, true);
  }
  return *this;
}

FileSink::~FileSink() { discard(); }

void FileSink::discard() noexcept {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!committed_ && !tmp_.empty()) {
    // The error_code form does not throw when the removal fails, as this noexcept function
    // requires.
    std::error_code ec;
    std::filesystem::remove(tmp_, ec);
  }
  committed_ = true;
}

morvane::Result<void> FileSink::write(const void* bytes, std::size_t n) {
  if (file_ == nullptr) return morvane::fail("the file is closed");
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    // A full buffer is flushed only when more bytes follow: 10,000 bytes into an empty one store
    // 8,192, flush, and leave 1,808 waiting.
    if (buffer_.size() == kBufferBytes) {
      if (auto r = flush(); !r) return r;
    }
    const std::size_t take = std::min(n, kBufferBytes - buffer_.size());
    buffer_.insert(buffer_.end(), p, p + take);
    p += take;
    n -= take;
  }
  return {};
}

morvane::Result<void> FileSink::flush() {
  if (file_ == nullptr) return morvane::fail("the file is closed");
  if (!buffer_.empty()) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      return morvane::fail(system_text(errno));
    buffer_.clear();
  }
  if (std::fflush(file_) != 0) return morvane::fail(system_text(errno));
  return {};
}

morvane::Result<void> FileSink::write_at(uint64_t offset, const void* bytes, std::size_t n) {
  // Buffered bytes belong at the end of the file, so they must go out before the position moves.
  if (auto r = flush(); !r) return r;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
    return morvane::fail(system_text(errno));
  if (std::fwrite(bytes, 1, n, file_) != n) return morvane::fail(system_text(errno));
  // Later flushes write wherever the stream stands; without this they would overwrite what follows
  // the patch.
  if (std::fseek(file_, 0, SEEK_END) != 0) return morvane::fail(system_text(errno));
  return {};
}

morvane::Result<void> FileSink::close() {
  if (auto r = flush(); !r) return r;
  const int rc = std::fclose(file_);
  // fclose ends the stream even when it fails, so the pointer is cleared before rc is looked at
  // and discard() cannot close it twice.
  file_ = nullptr;
  if (rc != 0) return morvane::fail(system_text(errno));
  return {};
}

morvane::Result<void> FileSink::commit() {
  if (file_ != nullptr) return morvane::fail("the file is still open");
  if (committed_) return morvane::fail("the file is already in place");
  // A failed move leaves committed_ false, so the destructor still removes the temporary file.
  if (auto moved = morvane::move_into_place(tmp_, path_); !moved)
    return morvane::fail(moved.error().reason());
  committed_ = true;
  return {};
}

}  // namespace exporter
