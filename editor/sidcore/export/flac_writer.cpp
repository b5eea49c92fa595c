/*
 * Collects 16-bit samples into blocks, passes them to libFLAC and stores the encoded bytes through
 * a FileSink. write_samples() fills pending_ and encode_block() hands it to the encoder, which
 * calls back into FlacIo with its output. pos_ is where the encoder stands in the stream and end_
 * is the stream's length so far: when they are equal a write appends, otherwise it overwrites
 * earlier bytes. finish() encodes the remainder, lets the encoder complete its header, then closes
 * and commits the file.
 */
#include "sidcore/export/flac_writer.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>

namespace exporter {

FlacWriter::FlacWriter(FileSink sink) : sink_(std::move(sink)) { pending_.reserve(kFlacBlock); }

FlacWriter::~FlacWriter() {
  // Deleting libFLAC's encoder finishes its stream: let those last writes go nowhere, since the
  // temporary file is removed with the sink.
  discarding_ = true;
  // This runs before sink_ is destroyed, so callbacks made during the deletion still find a live
  // writer. encoder_ is null when create() failed before making one.
  if (encoder_ != nullptr) FLAC__stream_encoder_delete(encoder_);
}

// The callbacks get the FlacWriter through self. Only write reaches the sink; seek and tell work
// on pos_ alone.
struct FlacIo {
  static FLAC__StreamEncoderWriteStatus write(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                              size_t bytes, uint32_t samples, uint32_t, void* self) {
    auto* w = static_cast<FlacWriter*>(self);
    if (w->discarding_) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    // libFLAC always adds a VORBIS_COMMENT block after STREAMINFO; the stream carries STREAMINFO
    // alone, so that block is left out and STREAMINFO marked the last one. Both are appended
    // before the first frame; the encoder finds STREAMINFO again at the position tell gave it.
    const bool header = samples == 0 && !w->audio_started_ && w->pos_ == w->end_;
    // The low seven bits of the first byte are the block type, the top bit marks the last block.
    // Returning before pos_ moves keeps tell in step with the file: the 4-byte stream marker and
    // the 38-byte STREAMINFO block bring pos_ to 42, and the first frame starts there.
    if (header && bytes >= 4 && (buffer[0] & 0x7F) == 4) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    // Declared outside the branch because buffer may point into it until the sink write is done.
    // Its 38 bytes are a 4-byte block header and the 34-byte STREAMINFO body.
    std::array<FLAC__byte, 38> info;
    if (header && bytes == info.size() && (buffer[0] & 0x7F) == 0) {
      std::copy(buffer, buffer + bytes, info.begin());
      info[0] |= 0x80;
      buffer = info.data();
    }
    if (samples > 0) w->audio_started_ = true;
    morvane::Result<void> r = w->pos_ == w->end_ ? w->sink_.write(buffer, bytes)
                                                 : w->sink_.write_at(w->pos_, buffer, bytes);
    if (!r) {
      // libFLAC learns only that the callback failed, so the sink's own text is kept for
      // encoder_error().
      w->io_error_ = r.error();
      return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    w->pos_ += bytes;
    w->end_ = std::max(w->end_, w->pos_);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
  static FLAC__StreamEncoderSeekStatus seek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                            void* self) {
    auto* w = static_cast<FlacWriter*>(self);
    // Moving to end_ itself is allowed and returns to appending; a position beyond it would leave
    // a gap.
    if (offset > w->end_) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    w->pos_ = offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamEncoderTellStatus tell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                            void* self) {
    *offset = static_cast<FlacWriter*>(self)->pos_;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }
};

namespace {

// Works from the right so that the insert positions still to come stay valid: 44100 has five
// digits, gets a comma at index 2 and becomes 44,100. The index is signed because numbers of up to
// three digits start at zero or below.
std::string thousands(uint64_t n) {
  std::string s = std::to_string(n);
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
  return s;
}

// The encoder's state in a sentence of ours (libFLAC names it by its enum).
std::string state_sentence(FLAC__StreamEncoderState st) {
  switch (st) {
    case FLAC__STREAM_ENCODER_OK: return "the FLAC encoder stopped without saying why";
    case FLAC__STREAM_ENCODER_UNINITIALIZED: return "the FLAC encoder was not set up";
    case FLAC__STREAM_ENCODER_OGG_ERROR: return "the FLAC encoder's Ogg layer failed";
    case FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR:
    case FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA:
      return "the FLAC encoder's check of its own output failed";
    case FLAC__STREAM_ENCODER_CLIENT_ERROR: return "the FLAC stream could not be written";
    case FLAC__STREAM_ENCODER_IO_ERROR: return "the FLAC stream could not be written to the file";
    case FLAC__STREAM_ENCODER_FRAMING_ERROR: return "the FLAC encoder could not frame the samples";
    case FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR: return "the FLAC encoder ran out of memory";
  }
  return "the FLAC encoder failed";
}

std::string init_sentence(FLAC__StreamEncoderInitStatus st, uint32_t rate) {
  switch (st) {
    case FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE:
      return "FLAC carries sample rates of 1 to " + thousands(FLAC__MAX_SAMPLE_RATE) +
             " Hz, not " + thousands(rate) + " Hz";
    case FLAC__STREAM_ENCODER_INIT_STATUS_UNSUPPORTED_CONTAINER:
      return "this libFLAC was built without the container asked for";
    case FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED:
      return "the FLAC encoder was set up twice";
    default: return "the FLAC encoder refused its settings (mono, 16 bits, " + thousands(rate) +
                    " Hz, blocks of " + std::to_string(kFlacBlock) + " samples)";
  }
}

}  // namespace

// The sink's text comes first because it names the cause, where the encoder's state would only say
// that writing failed. With io_error_ empty, encoder_ must not be null.
std::string FlacWriter::encoder_error() const {
  if (!io_error_.empty()) return io_error_;
  return state_sentence(FLAC__stream_encoder_get_state(encoder_));
}

morvane::Result<std::unique_ptr<FlacWriter>> FlacWriter::create(const std::filesystem::path& path,
                                                                 uint32_t rate) {
  // Checked before the sink exists, so a refused rate does not truncate an earlier temporary file.
  if (rate == 0 || !FLAC__format_sample_rate_is_valid(rate))
    return morvane::fail(init_sentence(FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE, rate));
  auto sink = FileSink::create(path);
  if (!sink) return morvane::fail(sink.error());
  // From here the writer owns the sink, so each failing return below destroys it and removes the
  // temporary file.
  std::unique_ptr<FlacWriter> w(new FlacWriter(std::move(*sink)));
  w->encoder_ = FLAC__stream_encoder_new();
  if (w->encoder_ == nullptr) return morvane::fail("the FLAC encoder could not be made");
  FLAC__StreamEncoder* e = w->encoder_;
  bool ok = FLAC__stream_encoder_set_channels(e, 1) &&
            FLAC__stream_encoder_set_bits_per_sample(e, 16) &&
            FLAC__stream_encoder_set_sample_rate(e, rate) &&
            FLAC__stream_encoder_set_blocksize(e, kFlacBlock) &&
            FLAC__stream_encoder_set_compression_level(e, 5);  // libFLAC always keeps the MD5
  if (!ok) return morvane::fail(w->encoder_error());
  // The encoder keeps w.get() for its callbacks, so the writer must stay at this heap address. The
  // stream header already passes through FlacIo::write during this call, which is why the sink has
  // to be open by now.
  const FLAC__StreamEncoderInitStatus st = FLAC__stream_encoder_init_stream(
      e, &FlacIo::write, &FlacIo::seek, &FlacIo::tell, nullptr, w.get());
  if (st != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    // This status says only that the encoder itself failed; the reason is in io_error_ or in the
    // encoder's state.
    if (st == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) return morvane::fail(w->encoder_error());
    return morvane::fail(init_sentence(st, rate));
  }
  return w;
}

// Samples leave pending_ and count in taken_ only once the encoder has accepted them. After 5,000
// samples written, taken_ is 4,096 and 904 wait in pending_ for the finish.
morvane::Result<void> FlacWriter::encode_block() {
  if (pending_.empty()) return {};
  const FLAC__int32* channels[1] = {pending_.data()};
  if (!FLAC__stream_encoder_process(encoder_, channels, static_cast<uint32_t>(pending_.size())))
    return morvane::fail(encoder_error());
  taken_ += pending_.size();
  pending_.clear();
  return {};
}

morvane::Result<void> FlacWriter::write_samples(std::span<const int16_t> samples) {
  for (int16_t s : samples) {
    pending_.push_back(s);
    if (pending_.size() == kFlacBlock) {
      if (auto r = encode_block(); !r) return r;
    }
  }
  return {};
}

morvane::Result<void> FlacWriter::finish_uncommitted() {
  if (auto r = encode_block(); !r) return r;
  // Finishing seeks back to fill in the header, so it must come before the sink is closed.
  if (!FLAC__stream_encoder_finish(encoder_)) return morvane::fail(encoder_error());
  return sink_.close();
}

morvane::Result<void> FlacWriter::finish() {
  if (auto r = finish_uncommitted(); !r) return r;
  return commit();
}

}  // namespace exporter
