/*
 * Sends an export's samples to the WAV or FLAC writer held in one variant and puts the output path
 * in front of errors. The overloaded deref() lets the same visitor reach a writer held by value or
 * by pointer. Calls run create, write_samples, then finish_uncommitted and commit, or finish for
 * both.
 */
#include "sidcore/export/audio_writer.h"

namespace exporter {

morvane::Result<AudioFileWriter> AudioFileWriter::create(const std::filesystem::path& path,
                                                         bool flac, uint32_t rate) {
  if (flac) {
    auto w = FlacWriter::create(path, rate);
    if (!w) return morvane::fail(path.string() + ": " + w.error());
    return AudioFileWriter(path, std::move(*w));
  }
  auto w = WavWriter::create(path, rate);
  if (!w) return morvane::fail(path.string() + ": " + w.error());
  return AudioFileWriter(path, std::move(*w));
}

morvane::Result<void> AudioFileWriter::with_path(morvane::Result<void> r) const {
  if (!r) return morvane::fail(path_.string() + ": " + r.error());
  return {};
}

void AudioFileWriter::set_markers(const std::vector<WavMarker>& markers) {
  if (auto* wav = std::get_if<WavWriter>(&w_)) wav->markers = markers;
}

morvane::Result<void> AudioFileWriter::write_samples(std::span<const int16_t> samples) {
  return with_path(std::visit([&](auto& w) { return deref(w).write_samples(samples); }, w_));
}

morvane::Result<void> AudioFileWriter::finish_uncommitted() {
  return with_path(std::visit([](auto& w) { return deref(w).finish_uncommitted(); }, w_));
}

morvane::Result<void> AudioFileWriter::commit() {
  return with_path(std::visit([](auto& w) { return deref(w).commit(); }, w_));
}

morvane::Result<void> AudioFileWriter::finish() {
  // A failure here returns before commit(), so an unfinished file is not moved over the final
  // name.
  if (auto r = finish_uncommitted(); !r) return r;
  return commit();
}

morvane::Result<void> finish_all(std::vector<AudioFileWriter>& writers) {
  for (AudioFileWriter& w : writers)
    if (auto r = w.finish_uncommitted(); !r) return r;
  // Committing waits for a second loop because the first may still fail on a later writer, after
  // earlier ones have finished.
  for (AudioFileWriter& w : writers)
    if (auto r = w.commit(); !r) return r;
  return {};
}

}  // namespace exporter
