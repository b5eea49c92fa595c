/*
 * Builds byte programs from curves, merges an instrument's pitch and waveform lanes into wave
 * rows, and words the place of a command or note in the song. The loop byte that curve_bytes
 * writes counts from the program's own start; CurveTable, given such a program, copies it to its
 * end and raises that byte by the 1-based position it got. The lane and place functions only read
 * the song.
 */
#include "sidcore/pack3/pass_standins.h"

#include "sidcore/pack3/hex_text.h"

namespace pack3::standin {

namespace {

// Works on a copy, so the caller's program keeps its relative jump. The sum is kept to one byte:
// jump byte 3 in a program at position 5 becomes 8, the 1-based place of the program's fourth
// byte. An index past the program changes nothing.
Bytes with_absolute_jump(const Bytes& program, bool has_jump, std::size_t jump_index,
                         uint32_t position) {
  Bytes b = program;
  if (has_jump && jump_index < b.size())
    b[jump_index] = static_cast<uint8_t>(b[jump_index] + position);
  return b;
}

}  // namespace

uint32_t CurveTable::intern(const Bytes& program, bool has_jump, std::size_t jump_index) {
  // The key holds the jump still relative, so equal programs match wherever the first was stored;
  // -1 keeps a program without a jump apart from one with the same bytes and a jump.
  auto key = std::make_pair(program, has_jump ? static_cast<int>(jump_index) : -1);
  if (auto it = known.find(key); it != known.end()) return it->second;
  // Taken before the insert, as it names the program's first byte: an empty table gives 1.
  const uint32_t pos = static_cast<uint32_t>(bytes.size() + 1);
  Bytes b = with_absolute_jump(program, has_jump, jump_index, pos);
  bytes.insert(bytes.end(), b.begin(), b.end());
  known.emplace(std::move(key), pos);
  placements.emplace_back(pos, static_cast<uint32_t>(program.size()));
  return pos;
}

bool CurveTable::contains(const Bytes& program, bool has_jump, std::size_t jump_index) const {
  return known.count({program, has_jump ? static_cast<int>(jump_index) : -1}) != 0;
}

// Leaves the known map alone, so intern and contains do not find this copy.
uint32_t CurveTable::append(const Bytes& program, bool has_jump, std::size_t jump_index) {
  const uint32_t pos = static_cast<uint32_t>(bytes.size() + 1);
  Bytes b = with_absolute_jump(program, has_jump, jump_index, pos);
  bytes.insert(bytes.end(), b.begin(), b.end());
  placements.emplace_back(pos, static_cast<uint32_t>(program.size()));
  return pos;
}

CurveBytes curve_bytes(const std::vector<CurveRow>& rows, std::optional<std::size_t> loop_row) {
  CurveBytes out;
  // Byte offset of each source row; a long ramp fills several byte rows, so the loop row's number
  // alone would not give its place.
  std::vector<std::size_t> row_at;
  for (const CurveRow& r : rows) {
    row_at.push_back(out.bytes.size());
    if (const auto* s = std::get_if<CurveSet>(&r)) {
      out.bytes.insert(out.bytes.end(), {0x80, static_cast<uint8_t>(s->value >> 8),
                                         static_cast<uint8_t>(s->value & 0xFF)});
    } else {
      const auto& m = std::get<CurveRamp>(r);
      uint32_t n = m.n;
      const auto d = static_cast<uint16_t>(m.d);
      // A length of 300 becomes counts 127, 127 and 46 with the same step; testing last lets a
      // length of 0 still write one row.
      do {  // a ramp longer than 127 frames takes several rows
        const uint32_t part = n > 127 ? 127 : n;
        out.bytes.insert(out.bytes.end(), {static_cast<uint8_t>(part),
                                           static_cast<uint8_t>(d >> 8),
                                           static_cast<uint8_t>(d & 0xFF)});
        n -= part;
      } while (n > 0);
    }
  }
  if (loop_row && *loop_row < row_at.size()) {
    out.bytes.push_back(0x7F);
    out.loops = true;
    out.jump_index = out.bytes.size();
    out.bytes.push_back(static_cast<uint8_t>(row_at[*loop_row]));
  } else {
    out.bytes.push_back(0xFF);
  }
  return out;
}

namespace {
// Lane 0 counts as no lane, as does a number out of range, a lane without data or one that has
// rows.
const Lane* lane_at(const Song& song, uint16_t n) {
  if (n == 0 || n >= song.lanes.size()) return nullptr;
  const Lane& l = song.lanes[n];
  if (l.data.empty() || !l.rows.empty()) return nullptr;
  return &l;
}
}  // namespace

Result<MergedWave> merge_wave(const Song& song, uint16_t pitch_lane, uint16_t wave_lane,
                              uint8_t first_wave) {
  MergedWave m;
  const Lane* w = lane_at(song, wave_lane);
  const Lane* p = lane_at(song, pitch_lane);
  if (w && (w->start >= w->data.size() || w->end >= w->data.size()))
    return morvane::fail("lane start outside its window");
  if (w && (w->repeat > w->end)) return morvane::fail("lane repeat outside its window");
  const std::size_t n = w ? std::size_t{w->end} - w->start + 1 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    WaveRow r;
    r.left = w ? w->data[w->start + i] : 0;
    // The pitch lane wraps on its own length and never changes the row count: with start 2 and
    // four values, rows read 2, 3, 0, 1.
    if (p && !p->data.empty()) r.right = p->data[(p->start + i) % p->data.size()];
    if (r.left == 0xFF) r.left = 0xFE;  // $ff is the jump marker
    m.rows.push_back(r);
  }
  // Rows count from 1, so start 4 and repeat 6 give 3; a repeat before the start, or no waveform
  // lane, gives 0.
  const uint16_t target =
      w && w->repeat >= w->start ? static_cast<uint16_t>(w->repeat - w->start + 1) : 0;
  m.rows.push_back({0xFF, target});
  m.first_wave = first_wave != 0 ? first_wave : (w ? w->data[w->start] : 0);
  return m;
}

bool walk_accumulates(const Song& song, uint16_t pitch_lane) {
  const Lane* p = lane_at(song, pitch_lane);
  if (!p) return false;
  for (uint8_t b : p->data)
    if (b != 0 && b < 0x80) return true;  // a relative step that is not zero adds up
  return false;
}

std::string command_site(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2) {
  std::optional<uint32_t> best;
  std::string text;
  for (std::size_t v = 0; v < VOICES; ++v) {
    for (const VisibleSpan& s : song.visible_spans(v)) {
      if (s.clip >= song.arrangement[v].size()) continue;
      const ClipInst& c = song.arrangement[v][s.clip];
      if (c.seq >= song.cmds.size()) continue;
      const auto& cells = song.cmds[c.seq];
      for (uint32_t k = 0; k < s.len; ++k) {
        const std::size_t at = (std::size_t{s.step} + k) * 3;
        if (at + 3 > cells.size()) break;
        if (cells[at] == kind && cells[at + 1] == p1 && cells[at + 2] == p2) {
          const uint32_t tick = s.tick + k;
          if (!best || tick < *best) {
            best = tick;
            text = " in clip " + hex2_upper(c.seq) + " (voice " + std::to_string(v + 1) + ", tick " +
                   std::to_string(tick) + ")";
          }
          // Ticks rise with k, so no later cell of this span can be earlier.
          break;
        }
      }
    }
  }
  for (std::size_t lane = 0; lane < AUTOMATION_LANES; ++lane) {
    for (const LaneEvent& e : song.automation[lane]) {
      if (e.kind != kind || e.p1 != p1 || e.p2 != p2) continue;
      if (!best || e.tick < *best) {
        best = e.tick;
        text = " at tick " + std::to_string(e.tick) + " on " +
               (lane == 3 ? std::string("the global automation lane")
                          : "voice " + std::to_string(lane + 1) + "'s automation lane");
      }
    }
  }
  return text;
}

std::string note_place(const Song& song, std::size_t voice, uint32_t tick) {
  for (const VisibleSpan& s : song.visible_spans(voice)) {
    // Testing the lower bound first keeps the unsigned difference from wrapping.
    if (tick >= s.tick && tick - s.tick < s.len && s.clip < song.arrangement[voice].size())
      return " in clip " + hex2_upper(song.arrangement[voice][s.clip].seq) + " (voice " +
             std::to_string(voice + 1) + ", tick " + std::to_string(tick) + ")";
  }
  return " on voice " + std::to_string(voice + 1) + " at tick " + std::to_string(tick);
}




}  // namespace pack3::standin
