#include "views/curve/lane_live.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/publish/publish.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/view_readouts.h"

#include <algorithm>
#include <memory>

namespace curve {

namespace {

std::shared_ptr<const pack3::PlayerImage> published_image() {
  const std::optional<std::shared_ptr<const lib::BuiltImage>> p = lib::PUBLISHED.packed_image.get();
  if (!p || !*p) return nullptr;
  return std::dynamic_pointer_cast<const pack3::PlayerImage>(*p);
}

// The lane row a wave program's packed row `pointer` plays, from the maps of pitch (slot 0) or
// waveform lane `lane`.
std::optional<std::size_t> wave_row(const pack3::Packed& packed, uint8_t slot, uint16_t lane, uint8_t pointer) {
  for (const place::WaveRowMap& m : packed.wave_maps) {
    if ((slot == 0 ? m.pitch_lane : m.wave_lane) != lane || pointer < m.start_row) continue;
    const std::size_t i = std::size_t(pointer - m.start_row);
    if (i >= m.spans.size()) continue;
    const place::RowSpan& s = slot == 0 ? m.spans[i].first : m.spans[i].second;
    if (!s.lane_rows.empty()) return s.lane_rows.front();
  }
  return std::nullopt;
}

struct CurveHit {
  std::size_t row = 0;
  std::size_t offset = 0;  // bytes into the program from the first byte a lane row plays
};

// The lane row a curve or table program's byte `pointer` plays, from the maps of lane `lane`.
std::optional<CurveHit> curve_row(const pack3::Packed& packed, uint16_t lane, uint8_t pointer) {
  for (const place::CurveRowMap& m : packed.curve_maps) {
    if (m.lane != lane || pointer < m.base || pointer >= m.base + m.size) continue;
    const std::size_t rel = std::size_t(pointer - m.base);
    std::optional<std::size_t> first;
    const place::RowSpan* last = nullptr;
    for (const place::RowSpan& s : m.spans)
      if (!s.lane_rows.empty()) {
        if (!first) first = s.at;
        last = &s;
        if (s.at <= rel && rel < std::size_t(s.at) + std::max<uint16_t>(s.span, 1))
          return CurveHit{s.lane_rows.front(), rel >= *first ? rel - *first : 0};
      }
    // A program that holds at its end stops on its end mark, past its last row.
    if (last && rel >= std::size_t(last->at) + last->span) return CurveHit{last->lane_rows.front(), rel - *first};
  }
  return std::nullopt;
}

}  // namespace

uint8_t sounding_voices() {
  const std::array<uint8_t, 25> regs = lib::sid_registers_now();
  const uint32_t env = lib::envelope_now();
  const std::array<float, 3> held = lib::envelope_hold_times();
  uint8_t out = 0;
  for (uint8_t v = 0; v < 3; ++v)
    if ((regs[4 + 7 * v] & 1) || (env >> (8 * v) & 0xFF) != 0 || held[v] < 0.3f) out |= uint8_t(1u << v);
  return out;
}

std::vector<LiveSpot> live_lane_spots(uint8_t slot, uint16_t lane,
                                      const std::array<std::optional<uint8_t>, 3>& voice_instrument) {
  std::vector<LiveSpot> out;
  if (slot > 5 || lane == 0) return out;
  // Which voices' instruments play this lane, and a copy of a curve's rows.
  std::array<bool, 3> plays{};
  std::vector<CurveRow> rows;
  lib::with_song([&](const Song* s) {
    if (!s || lane >= s->lanes.size()) return;
    for (uint8_t v = 0; v < 3; ++v)
      plays[v] = voice_instrument[v] && *voice_instrument[v] < MAX_INSTRUMENTS && s->instr_lanes[*voice_instrument[v]][slot] == lane;
    rows = s->lanes[lane].rows;
  });
  if (!plays[0] && !plays[1] && !plays[2]) return out;
  const std::shared_ptr<const pack3::PlayerImage> image = published_image();
  if (!image) return out;
  const uint8_t sounding = sounding_voices();
  const uint32_t states = lib::lane_states(slot);
  const std::array<uint8_t, 18> pointers = lib::live_voice_bytes();
  const std::array<std::optional<uint16_t>, 3> positions = lib::lane_positions(slot);
  const std::vector<song::RowOffset> offsets = song::curve_row_offsets(rows);
  for (uint8_t v = 0; v < 3; ++v) {
    const uint8_t code = uint8_t(states >> (8 * v) & 0xFF);
    if (!plays[v] || !(sounding >> v & 1) || (code != 1 && code != 2)) continue;
    const uint8_t p = pointers[slot * 3 + v];
    if (p == 0) continue;
    LiveSpot spot{v, code == 2, 0, 0};
    if (slot <= 1) {
      const std::optional<std::size_t> r = wave_row(image->packed, slot, lane, p);
      if (!r) continue;
      spot.row = *r;
    } else {
      const std::optional<CurveHit> hit = curve_row(image->packed, lane, p);
      if (!hit) continue;
      spot.row = hit->row;
      if (!rows.empty()) {
        if (spot.row >= rows.size()) continue;
        spot.frame = offsets[spot.row].first_frame;
        // The engine names the row this lane's program plays and the frames the chip has
        // played of it (a frame the player held included).
        if (positions[v] == lane) {
          const uint8_t row = engine::PLAYBACK_READOUTS.lane_rows[slot][v].load();
          if (row < rows.size() && offsets[row].frames > 0) {
            spot.row = row;
            spot.frame = offsets[row].first_frame +
                         std::min<uint32_t>(engine::PLAYBACK_READOUTS.lane_times[slot][v].load(), offsets[row].frames - 1);
          }
        }
      }
    }
    out.push_back(spot);
  }
  return out;
}

}  // namespace curve
