/*
 * Answers reads of the engine's readouts and the published image, and passes on live-note
 * requests. Sample and history reads copy out of a Slot inside its with or get call, so callers
 * hold plain vectors and numbers of their own; spectra and peaks are worked out on such a copy
 * afterwards. In the readouts, missing data gives an empty, zero or absent result, not an error.
 * Per-voice results are indexed 0 to 2, and the packed ones put voice 0 in the lowest byte.
 */
#include "sidcore/store/view_readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/export_audition.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/render/analysis/spectrum.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace lib {

namespace {

// Unrolls each ring from its read position, wrapping at the end of storage: size 4, read 3, count
// 3 takes indices 3, 0, 1. A count above the size is cut to the size, and empty storage gives an
// empty list without reaching the modulo by zero.
template <class T, class F>
std::array<std::vector<int16_t>, 3> ring_lists(const std::array<RingView<T>, 3>& rings, F convert) {
  std::array<std::vector<int16_t>, 3> out;
  for (std::size_t v = 0; v < 3; ++v) {
    const RingView<T>& r = rings[v];
    const std::size_t size = r.storage.size();
    const std::size_t n = size == 0 ? 0 : std::min(r.count, size);
    out[v].reserve(n);
    for (std::size_t i = 0; i < n; ++i) out[v].push_back(convert(r.storage[(r.read + i) % size]));
  }
  return out;
}

std::array<std::vector<int16_t>, 3> copy_set(Slot<engine::VoiceSamples>& slot) {
  return slot.with([](std::optional<engine::VoiceSamples>& q) {
    std::array<std::vector<int16_t>, 3> out;
    if (q)
      for (std::size_t v = 0; v < 3; ++v) out[v].assign((*q)[v].begin(), (*q)[v].end());
    return out;
  });
}

}  // namespace

// ---- Requests and jumps --------------------------------------------------------------------

bool try_live_note(uint8_t voice, uint8_t note, uint8_t instrument, uint8_t on, bool tie) {
  if (voice > 2) return false;
  // True means a request went out; if either check fails nothing is sent, a release included.
  if (!image_holds_instrument(instrument)) return false;
  if (on != 0)
    publish_live_note(voice, note, instrument, tie);
  else
    silence_voice(voice);
  return true;
}

std::vector<uint8_t> instruments_played(const Song& song) {
  std::vector<uint8_t> used;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const ClipInst& clip : song.arrangement[v]) {
      if (clip.seq >= song.pool.size()) continue;
      const std::vector<uint8_t>& steps = song.pool[clip.seq];
      // A trailing piece shorter than STEP_BYTES is left unread.
      for (std::size_t i = 0; i + STEP_BYTES <= steps.size(); i += STEP_BYTES) {
        const uint8_t note = steps[i];
        if (note == PatternStep::NOTE_EMPTY || note == PatternStep::NOTE_OFF) continue;
        if (std::find(used.begin(), used.end(), steps[i + 2]) == used.end()) used.push_back(steps[i + 2]);
      }
    }
  return used;
}

std::vector<uint8_t> played_instruments() { return PLAYED_INSTRUMENTS.get().value_or(std::vector<uint8_t>{}); }

// The room left under 255 by each count that applies, the tightest one deciding. For a 100, b 200,
// d 10, option_a off and option_b on: 155 / 2 = 77, then min(77, 55) = 55, then min(55, 245) = 55.
// A count above 255 gives 0 where the subtraction would wrap.
uint32_t bend_room_of(const BendCounts& k) {
  auto room = [](uint32_t x) { return x > 255 ? 0u : 255 - x; };
  const uint32_t r = room(k.d);
  uint32_t e = k.option_a ? room(k.c) : room(k.a) / 2;
  if (k.option_b) e = std::min(e, room(k.b));
  return std::min(e, r);
}

std::optional<uint32_t> bend_room() {
  if (pack_error()) return std::nullopt;
  // Holding the shared_ptr keeps the image alive while the raw player pointer is used.
  const std::shared_ptr<const BuiltImage> image = PUBLISHED.packed_image.get().value_or(nullptr);
  // A null image casts to null too, so one test covers no image and an image of another type.
  const auto* player = dynamic_cast<const pack3::PlayerImage*>(image.get());
  if (!player) return std::nullopt;
  const std::optional<Params> params = song_transport_params();
  BendCounts k;
  const pack3::Packed& p = player->packed;
  k.a = k.c = static_cast<uint32_t>(p.bend_points.size());
  k.b = static_cast<uint32_t>(p.bend_extras.size());
  k.d = static_cast<uint32_t>(p.bend_lines.size());
  // Without song parameters both options are off, which selects the halved room of a.
  k.option_a = params && params->bend_rule == 1;
  k.option_b = params && params->pitch_layer == 1;
  return bend_room_of(k);
}

// ---- Small reads ---------------------------------------------------------------------------

bool first_build_ok() { return PUBLISHED.first_build_ok.load() != 0; }
bool export_image_mode() { return engine::AUDITION.export_audition.load() != 0; }
uint8_t published_image_byte() { return PUBLISHED_IMAGE_BYTE.load(); }
void publish_image_byte(const BuiltImage& image) {
  const auto* img = dynamic_cast<const pack3::PlayerImage*>(&image);
  // A call count of 0 is published as 1; an image of another type leaves the byte as it was.
  if (img) PUBLISHED_IMAGE_BYTE = std::max<uint8_t>(img->packed.ms_calls, 1);
}

OutputDeviceNames output_device_names(engine::OutputHost& host) {
  OutputDeviceNames out;
  if (engine::SUPERVISOR.silent.load() != 0) return out;
  auto list = host.list();
  if (!list) return out;
  const std::optional<uint32_t> def = host.default_output();
  for (const engine::DeviceInfo& d : *list) {
    if (!d.name || d.channels == 0) continue;
    if (std::find(out.names.begin(), out.names.end(), *d.name) == out.names.end()) out.names.push_back(*d.name);
    // Matched by id, so the default is found even when another device has already listed the same
    // name.
    if (def && d.id == *def && !out.default_name) out.default_name = d.name;
  }
  return out;
}

// ---- Scope rings ---------------------------------------------------------------------------

std::array<std::vector<int16_t>, 3> scope_samples_from_bytes(const std::array<RingView<uint8_t>, 3>& rings) {
  // Shifting by 7 keeps the result non-negative within int16_t: 255 becomes 32640.
  return ring_lists(rings, [](uint8_t b) { return static_cast<int16_t>(b << 7); });
}

std::array<std::vector<int16_t>, 3> scope_samples_copy(const std::array<RingView<int16_t>, 3>& rings) {
  return ring_lists(rings, [](int16_t s) { return s; });
}

std::array<std::vector<int16_t>, 3> voice_scope_samples() {
  switch (lib::CONTROL.scope_mode.load()) {
    case 0: return copy_set(engine::SCOPE_READOUTS.scope_wave);
    case 2:
      return engine::SCOPE_READOUTS.envelope_history.with([](std::optional<std::array<std::deque<uint8_t>, 3>>& h) {
        std::array<std::vector<int16_t>, 3> out;
        if (h)
          for (std::size_t v = 0; v < 3; ++v)
            for (uint8_t b : (*h)[v]) out[v].push_back(static_cast<int16_t>(b << 7));
        return out;
      });
    default: return copy_set(engine::SCOPE_READOUTS.scope_out);
  }
}

uint32_t envelope_now() {
  std::array<uint8_t, 3> newest{};
  engine::SCOPE_READOUTS.envelope_history.with([&](std::optional<std::array<std::deque<uint8_t>, 3>>& h) {
    if (!h) return;
    for (std::size_t v = 0; v < 3; ++v)
      if (!(*h)[v].empty()) newest[v] = (*h)[v].back();
  });
  // Values 1, 2, 3 for voices 0 to 2 pack as 0x030201; a voice without history leaves its byte 0.
  return uint32_t(newest[0]) | uint32_t(newest[1]) << 8 | uint32_t(newest[2]) << 16;
}

std::array<std::vector<float>, 3> voice_spectra(uint32_t points, float tilt, float smoothing,
                                                float floor_db, float top_db) {
  const std::array<std::vector<int16_t>, 3> rings = copy_set(engine::SCOPE_READOUTS.scope_out_long);
  std::array<std::vector<float>, 3> out;
  for (std::size_t v = 0; v < 3; ++v) {
    if (rings[v].empty()) {
      // A voice with no samples still gets the requested number of points, all zero.
      out[v].assign(points, 0.0f);
      continue;
    }
    out[v] = spectrum::analyzer_levels(rings[v].data(), rings[v].size(), points, tilt, smoothing,
                                       floor_db, top_db);
  }
  return out;
}

// Measures the farthest sample from the mean, so a constant offset reads as 0: samples 1000 and
// 3000 have mean 2000 and give 1000 / 32768, about 0.03. A lopsided signal can go above 1, as that
// distance may exceed 32768.
std::array<float, 3> peaks_of(const std::array<std::vector<int16_t>, 3>& rings) {
  std::array<float, 3> out{};
  for (std::size_t v = 0; v < 3; ++v) {
    const std::vector<int16_t>& r = rings[v];
    if (r.empty()) continue;
    double sum = 0;
    for (int16_t s : r) sum += s;
    const double mean = sum / double(r.size());
    double most = 0;
    for (int16_t s : r) most = std::max(most, std::fabs(double(s) - mean));
    out[v] = static_cast<float>(most / 32768.0);
  }
  return out;
}

std::array<float, 3> voice_peaks() { return peaks_of(copy_set(engine::SCOPE_READOUTS.scope_out)); }

uint32_t voice_envelope_phases() {
  const std::array<uint8_t, 3> p = engine::SCOPE_READOUTS.envelope_states.get().value_or(std::array<uint8_t, 3>{});
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

// ---- The signal path -----------------------------------------------------------------------

std::vector<TracePoint> voice_traces(uint64_t first, uint64_t count, uint8_t voice, uint32_t step) {
  std::vector<TracePoint> out;
  if (voice > 2) return out;
  // A step of 0 is read as 1; otherwise the division below would be by zero and the loop would not
  // advance.
  const uint32_t s = std::max<uint32_t>(step, 1);
  // Rounded up to match the loop: step 3 visits 0, 3 and so on to 126, which is 43 points.
  const std::size_t per_frame = 128 / s + (128 % s != 0 ? 1 : 0);
  engine::REPLAY_TRACE.with([&](std::optional<std::deque<engine::ReplayFrame>>& t) {
    const uint64_t base = engine::REPLAY_TRACE_BASE.load();
    // A span that starts before base gives nothing at all, not its later part.
    if (!t || first < base) return;
    const uint64_t held = t->size();
    const uint64_t from = first - base;
    if (from >= held) return;
    // With base 100, 50 frames held, first 120 and count 40, from is 20 and n is 30. Comparing
    // with held - from avoids a sum that a huge count could overflow.
    const uint64_t n = std::min(count, held - from);
    out.reserve(static_cast<std::size_t>(n) * per_frame);
    for (uint64_t j = 0; j < n; ++j) {
      const auto& points = (*t)[static_cast<std::size_t>(from + j)][voice];
      for (uint32_t i = 0; i < 128; i += s) {
        const engine::ReplaySample& p = points[i];
        out.push_back({p.accumulator, p.pulse_width, p.envelope, p.control, p.envelope_state, p.sustain});
      }
    }
  });
  return out;
}

std::vector<std::pair<uint16_t, uint16_t>> frame_jumps() {
  drain_replay_frames();
  return REPLAY_HISTORY.with([](std::optional<FrameHistory>& h) {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    if (!h) return out;
    out.reserve(h->held);
    // Held frames are numbered on from dropped: 10 dropped and 3 held means frames 10 to 12. A
    // frame that find has no record for is skipped, so an index in the list is not a frame offset.
    for (uint64_t f = h->dropped; f < h->dropped + h->held; ++f)
      if (const engine::FrameRecord* r = h->find(f)) out.emplace_back(r->largest_step, r->half_steps);
    return out;
  });
}

// ---- Look-ups ------------------------------------------------------------------------------

Result<uint16_t> player_symbol(const pack3::Symbols& symbols, std::string_view name) {
  const auto it = symbols.map.find(name);
  if (it == symbols.map.end()) return morvane::fail("the player has no `" + std::string(name) + "`");
  return it->second;
}

PlacedRowCell row_frame_values(uint16_t row, uint16_t frames, uint64_t first,
                               const std::optional<pack3::LaneOrder>& walk) {
  PlacedRowCell cell;
  cell.row = row;
  cell.frames = frames;
  if (!walk) return cell;
  for (uint64_t f = first; f < first + frames; ++f) {
    const uint16_t* v = walk->at(f);
    // Stops at the first frame the walk has no value for, so values may cover less than the row.
    if (!v) break;
    cell.values.push_back(*v);
  }
  // A value held throughout is kept once: 5, 5, 5 becomes 5, while 5, 5, 6 stays as three. The
  // length of values is thus not the row's length; cell.frames is.
  if (!cell.values.empty() &&
      std::all_of(cell.values.begin(), cell.values.end(), [&](uint16_t v) { return v == cell.values[0]; }))
    cell.values.resize(1);
  return cell;
}

}  // namespace lib
