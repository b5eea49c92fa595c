// One output file of an audio export, WAV or FLAC as the export settings chose. Errors carry the
// output path: "{path}: {reason}". Files are written under NAME.tmp; finish() moves the finished
// file into place, and a set of files can be finished first and committed together.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/export/flac_writer.h"
#include "sidcore/export/wav_writer.h"

namespace exporter {

class AudioFileWriter {
 public:
  static morvane::Result<AudioFileWriter> create(const std::filesystem::path& path, bool flac,
                                                 uint32_t rate);
  // A WAV writer's marker list becomes a copy of these; a FLAC writer ignores markers.
  void set_markers(const std::vector<WavMarker>& markers);
  morvane::Result<void> write_samples(std::span<const int16_t> samples);
  // Completes the file under its temporary name; commit() moves it over the final name.
  morvane::Result<void> finish_uncommitted();
  morvane::Result<void> commit();
  morvane::Result<void> finish();

  const std::filesystem::path& path() const { return path_; }
  bool is_flac() const { return std::holds_alternative<std::unique_ptr<FlacWriter>>(w_); }

 private:
  AudioFileWriter(std::filesystem::path path, std::variant<WavWriter, std::unique_ptr<FlacWriter>> w)
      : path_(std::move(path)), w_(std::move(w)) {}
  morvane::Result<void> with_path(morvane::Result<void> r) const;
  static WavWriter& deref(WavWriter& w) { return w; }
  static FlacWriter& deref(std::unique_ptr<FlacWriter>& w) { return *w; }

  std::filesystem::path path_;
  std::variant<WavWriter, std::unique_ptr<FlacWriter>> w_;
};

// Finishes every writer, then moves them all into place: when one fails nothing is committed,
// so a set of stems is never left half old and half new.
morvane::Result<void> finish_all(std::vector<AudioFileWriter>& writers);

}  // namespace exporter
