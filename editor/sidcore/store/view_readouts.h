// Small engine-side reads and requests the views call: a live note that only sounds when the
// image already holds its instrument, the next jump in the played ticks, the instruments the
// song's own notes play, the scope rings and the signal path's traces as the views draw them,
// and the few look-ups other parts call (a player symbol, a program row's frame values).
//
// Thread contract: UI thread unless a function says otherwise. Each reader copies under one
// lock at a time and releases it at once; the writers (the audio callback, the scope and replay
// threads) only ever try those locks or hold them briefly.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/device.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/builders/lane_walk.h"
#include "sidcore/publish/slot.h"
#include "sidcore/song/song.h"

namespace lib {

// ---- Requests and jumps --------------------------------------------------------------------

// Any thread (the UI and the MIDI input thread): a live note (on; tied to the sounding one with
// `tie`) or its release (on 0) posted only when the image holds the instrument; never adds it
// (that costs a republish). Whether it was posted.
bool try_live_note(uint8_t voice, uint8_t note, uint8_t instrument, uint8_t on, bool tie = false);

// The instruments the song's own notes play, copied from each image the republish builds.
inline Slot<std::vector<uint8_t>> PLAYED_INSTRUMENTS;
// Any thread: the instruments the notes of every voice play, in order of first use.
std::vector<uint8_t> instruments_played(const Song& song);
// UI thread: a copy of PLAYED_INSTRUMENTS (empty before the first image).
std::vector<uint8_t> played_instruments();

// The four bend-table counts of a packed song and the song's two bend modes that bend_room reads.
struct BendCounts {
  uint32_t a = 0;  // bend points (a bend takes two)
  uint32_t b = 0;  // bend extras, which the effect-bend table is made from
  uint32_t c = 0;  // bend points, when each bend takes one (bend_rule 1)
  uint32_t d = 0;  // bend lines
  bool option_a = false;  // the song's bend_rule is 1
  bool option_b = false;  // the song's pitch_layer is 1
};
// Any thread: min(e, r) with r = 255 - d; e = 255 - c under option a, else (255 - a) / 2,
// lowered to 255 - b under option b; each 255 - x is 0 when x exceeds 255.
uint32_t bend_room_of(const BendCounts& counts);
// UI thread: how many more bend lines the packed song has room for; none while the song does
// not pack or before an image is published.
std::optional<uint32_t> bend_room();

// ---- Small reads ---------------------------------------------------------------------------

// UI thread: whether the last republish's first build (with the live-input options) succeeded.
bool first_build_ok();
// UI thread: whether the engine plays the export image.
bool export_image_mode();
// The last good image's calls a frame byte (the packed song's multispeed count), raised to at
// least 1; 1 before the first image. Written by the republish and the background pack.
inline std::atomic<uint8_t> PUBLISHED_IMAGE_BYTE{1};
// Any thread: PUBLISHED_IMAGE_BYTE.
uint8_t published_image_byte();
// The republish's side: publishes the byte of a good image (nothing for another kind of image).
void publish_image_byte(const BuiltImage& image);

struct OutputDeviceNames {
  std::vector<std::string> names;  // each once, in the host's order
  std::optional<std::string> default_name;
  bool operator==(const OutputDeviceNames&) const = default;
};
// UI thread: the names of the host's output devices and the default one; nothing with the
// silent switch on or when the host cannot list them.
OutputDeviceNames output_device_names(engine::OutputHost& host);

// ---- Scope rings ---------------------------------------------------------------------------

// One voice's ring as stored: the storage, the read position (the oldest value) and the count;
// the values run from the read position to the end of the storage and on from its start.
template <class T>
struct RingView {
  std::span<const T> storage;
  std::size_t read = 0;
  std::size_t count = 0;
};
// Any thread (the caller holds the set's lock): bytes b as 16-bit samples b x 128, oldest
// first, one list a voice in voice order.
std::array<std::vector<int16_t>, 3> scope_samples_from_bytes(const std::array<RingView<uint8_t>, 3>& rings);
// Any thread (the caller holds the set's lock): the samples unchanged, oldest first.
std::array<std::vector<int16_t>, 3> scope_samples_copy(const std::array<RingView<int16_t>, 3>& rings);

// UI thread: the voice scopes' samples for the scope mode (CONTROL.scope_mode), one list a voice,
// oldest first, copied under the ring's lock: "OSC" (0) the waveform tap (SCOPE_READOUTS.scope_wave), "ENV"
// (2) the envelope readings (SCOPE_READOUTS.envelope_history) as bytes x 128, "WAVE" and "FFT" the voice's
// output (SCOPE_READOUTS.scope_out).
std::array<std::vector<int16_t>, 3> voice_scope_samples();
// UI thread: each voice's level from the short output ring: the largest distance from the
// ring's mean, times 2^-15; 0 for an empty ring.
std::array<float, 3> voice_peaks();
// Any thread: the same for three given rings.
std::array<float, 3> peaks_of(const std::array<std::vector<int16_t>, 3>& rings);
// UI thread: the newest envelope reading of each voice in SCOPE_READOUTS.envelope_history (0 when none),
// voice 1 in bits 0-7, voice 2 in 8-15, voice 3 in 16-23; a non-zero byte is a sounding voice.
uint32_t envelope_now();
// UI thread: each voice's analyser levels (0 to 1, `points` of them) over its newest output
// samples in the long output ring: tilt in dB an octave, smoothing as a width in octaves (0
// off), the range from floor_db to top_db. A voice without samples gives `points` zeros.
std::array<std::vector<float>, 3> voice_spectra(uint32_t points, float tilt, float smoothing,
                                                float floor_db, float top_db);
// UI thread: the envelope phases the scope thread last stored (0 attack, 1 decay and sustain,
// 2 release), voice 1 in bits 0-7, voice 2 in 8-15, voice 3 in 16-23.
uint32_t voice_envelope_phases();

// ---- The signal path -----------------------------------------------------------------------

struct TracePoint {
  uint32_t accumulator = 0;
  uint16_t pulse = 0;
  uint8_t envelope = 0;
  uint8_t control = 0;
  uint8_t phase = 0;
  uint8_t sustain = 0;
  bool operator==(const TracePoint&) const = default;
};
// UI thread: the points 0, s, 2s, ... below 128 of a voice in `count` frames from `first` (s 0
// counts as 1); empty for a voice above 2 or a first frame no longer held.
std::vector<TracePoint> voice_traces(uint64_t first, uint64_t count, uint8_t voice, uint32_t step);
// UI thread: per recorded frame, oldest first, its largest step between output samples and how
// many steps reached half of it.
std::vector<std::pair<uint16_t, uint16_t>> frame_jumps();

// ---- Look-ups ------------------------------------------------------------------------------

// Any thread: a symbol of the assembled player, compared byte for byte; "the player has no
// `{name}`" when the map lacks it.
Result<uint16_t> player_symbol(const pack3::Symbols& symbols, std::string_view name);

struct PlacedRowCell {
  std::vector<uint16_t> values;
  std::vector<uint16_t> second;  // always empty here
  uint16_t row = 0;
  uint16_t one = 1;
  uint16_t frames = 1;
  bool operator==(const PlacedRowCell&) const = default;
};
// Any thread: the cell of one program-table row (its number, frame count n and first frame t)
// and a lane walk: the walk's values at frames t .. t + n - 1, one value when all agree; no
// values without a walk. A walk that runs out past its lead gives the frames it has.
PlacedRowCell row_frame_values(uint16_t row, uint16_t frames, uint64_t first,
                               const std::optional<pack3::LaneOrder>& walk);

}  // namespace lib
