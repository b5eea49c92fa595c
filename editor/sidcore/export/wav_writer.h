// A streaming writer of one mono 16-bit PCM WAV file with the song's markers as cue points and
// text labels ("cue " and "LIST"/"adtl" chunks after the data). The two size fields of the
// header are written last, when the writer finishes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/export/file_sink.h"

namespace exporter {

// A marker of an audio export: a position in samples from the first sample, and a name.
struct WavMarker {
  uint64_t position = 0;
  std::string name;
  bool operator==(const WavMarker&) const = default;
};

inline constexpr uint64_t kWavDataLimit = 4294967260ull;  // 2^32 - 36 bytes of samples
inline constexpr const char* kWavTooLong = "longer than a WAV file can hold";

class WavWriter {
 public:
  static morvane::Result<WavWriter> create(const std::filesystem::path& path, uint32_t rate);
  morvane::Result<void> write_samples(std::span<const int16_t> samples);
  // Completes the file under its temporary name; commit() then moves it into place.
  morvane::Result<void> finish_uncommitted();
  morvane::Result<void> commit() { return sink_.commit(); }
  morvane::Result<void> finish();

  std::vector<WavMarker> markers;
  uint64_t data_length() const { return data_length_; }

 private:
  explicit WavWriter(FileSink sink) : sink_(std::move(sink)) {}
  FileSink sink_;
  uint64_t data_length_ = 0;
};

// The "cue " and "LIST" chunks of a marker list, as they follow the data; empty without markers.
std::vector<uint8_t> wav_marker_chunks(const std::vector<WavMarker>& markers);

}  // namespace exporter
