// A streaming writer of one mono 16-bit FLAC stream, blocks of 4096 samples, through libFLAC's
// stream encoder. The encoder writes the stream header with placeholders first and seeks back
// to fill in the sample count, frame sizes and MD5 when the writer finishes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include <FLAC/stream_encoder.h>

#include "sidcore/base/result.h"
#include "sidcore/export/file_sink.h"


namespace exporter {

inline constexpr uint32_t kFlacBlock = 4096;

class FlacWriter {
 public:
  static morvane::Result<std::unique_ptr<FlacWriter>> create(const std::filesystem::path& path,
                                                              uint32_t rate);
  FlacWriter(const FlacWriter&) = delete;
  FlacWriter& operator=(const FlacWriter&) = delete;
  // Releasing an unfinished writer drops the pending samples and removes the temporary file.
  ~FlacWriter();

  morvane::Result<void> write_samples(std::span<const int16_t> samples);
  // Encodes the pending block (1 to 4096 samples) as the next frame.
  morvane::Result<void> encode_block();
  morvane::Result<void> finish_uncommitted();
  morvane::Result<void> commit() { return sink_.commit(); }
  morvane::Result<void> finish();

  uint64_t samples_taken() const { return taken_; }

 private:
  explicit FlacWriter(FileSink sink);
  std::string encoder_error() const;

  friend struct FlacIo;  // libFLAC's callbacks: writes go to the current position

  FileSink sink_;
  FLAC__StreamEncoder* encoder_ = nullptr;
  std::vector<int32_t> pending_;
  uint64_t taken_ = 0;
  uint64_t pos_ = 0;
  uint64_t end_ = 0;
  bool discarding_ = false;
  bool audio_started_ = false;  // a frame has been written
  std::string io_error_;
};

}  // namespace exporter
