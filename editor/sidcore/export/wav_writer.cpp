/*
 * Builds the file front to back: create writes a 44-byte header with provisional sizes,
 * write_samples appends little-endian samples and counts their bytes, and finish_uncommitted adds
 * the marker chunks and patches the sizes. The running byte count decides both whether the file
 * still fits 32-bit sizes and what is patched in. Markers are read only at that last step, so they
 * can be filled in at any time before it.
 */
#include "sidcore/export/wav_writer.h"

#include <array>
#include <cstring>

namespace exporter {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_id(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

std::array<uint8_t, 4> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

}  // namespace

// Marker i has id i + 1 in both chunks, which ties a label to its cue point. Two markers give a
// cue size of 4 + 24 * 2 = 52.
std::vector<uint8_t> wav_marker_chunks(const std::vector<WavMarker>& markers) {
  std::vector<uint8_t> out;
  if (markers.empty()) return out;
  put_id(out, "cue ");
  put32(out, static_cast<uint32_t>(4 + 24 * markers.size()));
  put32(out, static_cast<uint32_t>(markers.size()));
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const auto pos = static_cast<uint32_t>(markers[i].position);  // low 32 bits
    put32(out, static_cast<uint32_t>(i + 1));
    put32(out, pos);
    put_id(out, "data");
    put32(out, 0);
    put32(out, 0);
    put32(out, pos);
  }
  std::vector<uint8_t> body;
  put_id(body, "adtl");
  for (std::size_t i = 0; i < markers.size(); ++i) {
    // A label ends at its first zero byte, so zeros inside a name are dropped.
    std::string text;
    for (char c : markers[i].name)
      if (c != '\0') text.push_back(c);
    const auto size = static_cast<uint32_t>(5 + text.size());
    put_id(body, "labl");
    put32(body, size);
    put32(body, static_cast<uint32_t>(i + 1));
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    // Chunks start at even offsets. The pad byte is left out of the label's own size but counts in
    // the LIST size: "Lead" has size 9 and takes 10 bytes.
    if (size % 2 == 1) body.push_back(0);
  }
  put_id(out, "LIST");
  put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

morvane::Result<WavWriter> WavWriter::create(const std::filesystem::path& path, uint32_t rate) {
  auto sink = FileSink::create(path);
  if (!sink) return morvane::fail(sink.error());
  std::vector<uint8_t> h;
  put_id(h, "RIFF");
  put32(h, 36);
  put_id(h, "WAVE");
  put_id(h, "fmt ");
  put32(h, 16);
  put16(h, 1);
  put16(h, 1);
  put32(h, rate);
  put32(h, rate * 2);
  put16(h, 2);
  put16(h, 16);
  put_id(h, "data");
  put32(h, 0);
  if (auto r = sink->write(h.data(), h.size()); !r) return morvane::fail(r.error());
  return WavWriter(std::move(*sink));
}

morvane::Result<void> WavWriter::write_samples(std::span<const int16_t> samples) {
  // The length grows before the check and is not rolled back, so after this failure
  // finish_uncommitted fails too.
  data_length_ += 2 * static_cast<uint64_t>(samples.size());
  if (data_length_ >= kWavDataLimit) return morvane::fail(kWavTooLong);
  uint8_t bytes[512];
  std::size_t n = 0;
  for (int16_t s : samples) {
    const auto u = static_cast<uint16_t>(s);
    bytes[n++] = static_cast<uint8_t>(u);
    bytes[n++] = static_cast<uint8_t>(u >> 8);
    // n grows by 2, so it meets 512 exactly, after 256 samples.
    if (n == sizeof bytes) {
      if (auto r = sink_.write(bytes, n); !r) return r;
      n = 0;
    }
  }
  if (n > 0) return sink_.write(bytes, n);
  return {};
}

morvane::Result<void> WavWriter::finish_uncommitted() {
  if (data_length_ >= kWavDataLimit) return morvane::fail(kWavTooLong);
  const std::vector<uint8_t> chunks = wav_marker_chunks(markers);
  // 36 is the 44-byte header less the 8 bytes of the RIFF id and size.
  const uint64_t riff = 36 + data_length_ + chunks.size();
  if (riff >= (uint64_t{1} << 32)) return morvane::fail(kWavTooLong);
  if (auto r = sink_.write(chunks.data(), chunks.size()); !r) return r;
  if (auto r = sink_.write_at(4, le32(static_cast<uint32_t>(riff)).data(), 4); !r) return r;
  if (auto r = sink_.write_at(40, le32(static_cast<uint32_t>(data_length_)).data(), 4); !r)
    return r;
  return sink_.close();
}

morvane::Result<void> WavWriter::finish() {
  if (auto r = finish_uncommitted(); !r) return r;
  return commit();
}

}  // namespace exporter
