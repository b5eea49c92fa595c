/*
 * Turns merged per-frame pitch and control bytes into wave table rows, and replays those rows to
 * prove them. pack_wave_program drives it: it merges the lanes, encodes them with wave_rows, tries
 * earlier loop starts that need fewer rows, and keeps a result only after simulated playback
 * agrees. Rows are numbered from 1 inside a program, so a jump to 0 can mean stop.
 * intern_wave_rows comes last and turns those numbers into rows of the shared table.
 */
#include "sidcore/pack3/builders/wave_rows.h"

#include <string>

#include "sidcore/tables/words.h"

namespace pack3 {
namespace {

// Delay rows covering `frames` frames, 16 at most a row.
void cover(std::vector<WaveRow>& rows, std::size_t frames) {
  // A delay row with L lasts L + 1 frames, so 20 frames become $0F and $03. Zero frames add no
  // row.
  while (frames > 0) {
    const std::size_t chunk = std::min<std::size_t>(frames, 16);
    rows.push_back({uint8_t(chunk - 1), 0});
    frames -= chunk;
  }
}

}  // namespace

// Frame 0 gets no row: its control byte is returned in first_frame and the rows play from frame 1.
// A row is written only where something changes, at the loop frame or at full_row, which writes
// both pitch and control byte whatever was in force.
morvane::Result<WaveProgram> wave_rows(const std::vector<MergedFrame>& frames,
                                       std::optional<std::size_t> loop,
                                       std::optional<std::size_t> full_row, bool player_accumulates,
                                       uint8_t top_note, uint8_t first_mode) {
  const std::size_t n = frames.size();
  WaveProgram out;
  if (n == 0) {
    out.rows.push_back({0xFF, 0});
    return out;
  }
  // Frame 0 has no row to jump to, so a loop must start at frame 1 or later.
  if (loop && (*loop == 0 || *loop >= n))
    return morvane::fail("wave program loops to frame " + std::to_string(*loop) + " outside its " +
                         std::to_string(n) + " frames");
  out.first_frame = frames[0].wave;
  auto starts_row = [&](std::size_t k) {
    if (k == 1) return true;
    const MergedFrame& f = frames[k];
    const MergedFrame& p = frames[k - 1];
    return k == loop || k == full_row || (f.flags & 2) || f.value != p.value ||
           (f.flags & 1) != (p.flags & 1) || f.wave != p.wave;
  };
  // Control byte the player holds before the first row. With first_mode $FE or $FF it stays
  // unknown, which forces the first row to write one.
  std::optional<uint8_t> wave_in_force;
  if (first_mode == 0)
    wave_in_force = frames[0].wave;
  else if (first_mode != 0xFE && first_mode != 0xFF)
    wave_in_force = first_mode;
  const MergedFrame& last = frames[n - 1];
  uint8_t last_rel = 0;
  std::size_t prev = 0;
  std::optional<std::size_t> loop_row;
  for (std::size_t k = 1; k < n; ++k) {
    if (!starts_row(k)) continue;
    const MergedFrame& f = frames[k];
    const std::size_t gap = k - prev - 1;
    const bool at_loop = k == loop;
    // The loop row is reached both from the frame before it and from the last frame. If either
    // leaves another control byte or pitch behind, the row has to write its own.
    const bool write_wave = !wave_in_force || k == full_row || f.wave != *wave_in_force ||
                            (at_loop && *wave_in_force != last.wave);
    const MergedFrame& before = frames[k - 1];
    const bool write_pitch =
        k == 1 || k == full_row || (f.flags & 2) || f.value != before.value ||
        (f.flags & 1) != (before.flags & 1) ||
        (at_loop && (f.value != last.value || (f.flags & 1) != (last.flags & 1)));
    uint16_t r = 0;
    if (write_pitch) {
      if (f.flags & 1) {
        uint8_t note = f.value;
        // Lowering comes before the range test, so 126 with a top note of 95 passes as 95. A fixed
        // note 0 is refused because R = 0 means no pitch write.
        if (note > top_note) note = top_note, ++out.clamped;
        if (note < 1 || note > 125)
          return morvane::fail("fixed pitch row " + std::to_string(note) + " out of range");
        r = note;
      } else if (player_accumulates) {
        // The difference wraps in seven bits: from 12 down to 0 gives $F4, and 12 + $74 = 128,
        // which is 0 again. Fixed notes leave last_rel alone, as the simulated accumulator does.
        r = uint16_t((uint8_t(f.value - last_rel)) | 0x80);
        last_rel = f.value;
      } else {
        r = uint16_t(f.value | 0x80);
      }
    }
    if (write_wave || at_loop) {
      // A waveform row has no room for a delay, so the wait goes into rows before it. The loop row
      // is split off the same way, or each pass would repeat the lead-in's wait.
      cover(out.rows, gap);
      if (at_loop) loop_row = out.rows.size() + 1;
      if (!write_wave) {
        out.rows.push_back({0, r});
      } else if (f.wave < 0xE0) {
        out.rows.push_back({uint8_t(f.wave + 0x10), r});
      } else {
        out.rows.push_back({uint8_t(0x10 | (f.wave & 0x0F)), r});
        ++out.high_waves;
      }
    } else {
      // The final row carries the rest of the wait and acts on the frame after it: a gap of 18
      // becomes $0F and then $02 with the pitch, 16 + 3 = 19 frames.
      std::size_t g = gap;
      while (g > 15) {
        out.rows.push_back({0x0F, 0});
        g -= 16;
      }
      out.rows.push_back({uint8_t(g), r});
    }
    wave_in_force = f.wave;
    prev = k;
  }
  if (!loop) {
    out.rows.push_back({0xFF, 0});
    return out;
  }
  // Holds the last state to the end of the cycle, so that the jump comes after exactly n - 1
  // frames.
  cover(out.rows, n - 1 - prev);
  if (!loop_row)  // the loop frame always starts a row; a caller's bad frame list lands here
    return morvane::fail("wave program loops to frame " + std::to_string(*loop) +
                         ", which starts no row");
  // The loop is a single row here, played every frame. It is accepted only when each pass moves
  // the pitch: $81 climbs by one a frame, $80 is refused.
  if (*loop_row == out.rows.size()) {
    const uint16_t r = out.rows.back().right;
    if (!(player_accumulates && (r & 0x80) && (r & 0x7F)))
      return morvane::fail(
          "self-loop wave row for a non-accumulating or zero-delta program (row $" +
          hex2(r, false) + ")");
  }
  out.rows.push_back({0xFF, uint16_t(*loop_row)});
  return out;
}

// Frame 0 is the untouched state; rows act from frame 1. Pointer 0 means stopped, after which the
// last state is held with wrote false.
std::vector<WaveState> simulate_wave_rows(const std::vector<WaveRow>& rows, std::size_t frames) {
  std::vector<WaveState> out;
  if (frames == 0) return out;
  out.reserve(frames);
  out.push_back(WaveState{});
  std::size_t pointer = 1;
  unsigned wait = 0;
  uint8_t acc = 0;
  // A pointer resting on a jump row follows it (bounded: a ring of jumps stops the program).
  auto settle = [&](std::size_t p) -> std::size_t {
    for (int guard = 0; p != 0 && guard < 256; ++guard) {
      if (p > rows.size()) return 0;
      if (rows[p - 1].left != 0xFF) return p;
      p = rows[p - 1].right;
    }
    return p != 0 && p <= rows.size() && rows[p - 1].left != 0xFF ? p : 0;
  };
  pointer = settle(pointer);
  for (std::size_t f = 1; f < frames; ++f) {
    WaveState s = out.back();
    s.wrote = false;
    if (pointer != 0) {
      const WaveRow& row = rows[pointer - 1];
      if (row.left == wait || row.left > 0x0F) {
        if (row.left >= 0x10 && row.left <= 0xFE) s.control = row.left;
        // Jumps are followed in the same frame as the row before them, so they take no playing
        // time.
        pointer = pointer + 1 > rows.size() ? 0 : settle(pointer + 1);
        wait = 0;
        if (row.right != 0) {
          if (row.right & 0x80) {
            acc = uint8_t((acc + (row.right & 0x7F)) & 0x7F);
            s.mode = 0, s.note = acc;
          } else {
            s.mode = 1, s.note = uint8_t(row.right);
          }
          s.wrote = true;
        }
      } else {
        ++wait;
      }
    }
    out.push_back(s);
  }
  return out;
}

// Compares pitch only, and only for an accumulating player. A looping program is run two cycles
// past its frames, since a wrong sum may show only once the loop repeats.
bool check_wave_rows(const LaneWalk<PitchStep>& pitch, bool pitch_accumulates, uint8_t top_note,
                     bool player_accumulates, std::size_t frame_count,
                     std::optional<std::size_t> loop, const std::vector<WaveRow>& rows) {
  if (!player_accumulates) return true;
  std::size_t n = frame_count + 2;
  if (loop) {
    const std::size_t c = frame_count > *loop ? frame_count - *loop : 0;
    n = frame_count + 2 * std::max<std::size_t>(1, c);
  }
  const auto want = pitch_frames(pitch, n, pitch_accumulates);
  const auto sim = simulate_wave_rows(rows, n);
  for (std::size_t f = 1; f < n; ++f) {
    if (want[f].flags & 1) {
      if (sim[f].mode != 1 || sim[f].note != std::min(want[f].value, top_note)) return false;
    } else if (sim[f].mode != 0 || sim[f].note != (want[f].value & 0x7F)) {
      return false;
    }
  }
  return true;
}

namespace {
// The simulator adds up relative pitches for either kind of player. Equal notes and equal write
// frames therefore also mean equal written values.
bool same_play(const std::vector<WaveState>& a, const std::vector<WaveState>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].control != b[i].control || a[i].wrote != b[i].wrote) return false;
    if ((a[i].mode == 2) != (b[i].mode == 2)) return false;
    if (a[i].mode != 2 && (a[i].mode != b[i].mode || a[i].note != b[i].note)) return false;
  }
  return true;
}
}  // namespace

morvane::Result<WaveProgram> pack_wave_program(const LaneWalk<PitchStep>& pitch,
                                               const LaneWalk<uint8_t>& wave,
                                               bool pitch_accumulates, bool player_accumulates,
                                               std::size_t frame_limit, uint8_t top_note,
                                               uint8_t first_mode, std::size_t earliest_loop) {
  // The second try plays one cycle before the loop. A lane rising by one from 2 would loop on $82
  // and play 2, 4, 6; unrolled, it plays $82 once and then loops on $81.
  for (unsigned u = 0; u <= 1; ++u) {
    auto merged = merge_program(pitch, wave, pitch_accumulates, u, frame_limit);
    if (!merged) return morvane::fail(merged.error());
    const auto& frames = merged->frames;
    auto first = wave_rows(frames, merged->loop, merged->loop, player_accumulates, top_note,
                           first_mode);
    if (!first) return morvane::fail(first.error());
    std::optional<WaveProgram> best;
    std::size_t best_frames = 0, best_loop = 0;
    if (merged->loop) {
      const std::size_t n = frames.size(), l = *merged->loop, c = n - l;
      const std::size_t m = std::max<std::size_t>(1, earliest_loop);
      // Moves the loop back while the frame before it equals the one a cycle later, which leaves
      // the sequence of frames unchanged.
      std::size_t r = l;
      while (r >= 1 && r - 1 >= m && frames[r - 1] == frames[r - 1 + c]) --r;
      // Earliest start whose cut still contains frame l, where the full row goes: l = 6 and c = 4
      // give 3, and the cut ends on frame 6. The test on c keeps the unsigned subtraction from
      // wrapping.
      const std::size_t s = c > l + 1 ? m : std::max(m, l + 1 - c);
      std::vector<std::pair<std::size_t, std::size_t>> candidates = {{r, r}, {s, l}, {s + 1, l}};
      if (l >= c && l - c >= m) candidates.push_back({l - c, l - c});
      const auto reference = simulate_wave_rows(first->rows, 3 * n + 8);
      for (const auto& [start, full] : candidates) {
        if (!(start < l && start >= m)) continue;
        const std::vector<MergedFrame> cut(frames.begin(), frames.begin() + (start + c));
        auto cand = wave_rows(cut, start, full, player_accumulates, top_note, first_mode);
        if (!cand) continue;
        // Only a strictly shorter program replaces the best so far, so on a tie the earlier
        // candidate stays.
        const std::size_t have = best ? best->rows.size() : first->rows.size();
        if (cand->rows.size() >= have) continue;
        if (!same_play(simulate_wave_rows(cand->rows, 3 * n + 8), reference)) continue;
        best = std::move(*cand);
        best_frames = start + c;
        best_loop = start;
      }
    }
    if (best && check_wave_rows(pitch, pitch_accumulates, top_note, player_accumulates,
                                best_frames, best_loop, best->rows)) {
      best->unrolled = uint8_t(u);
      return *best;
    }
    if (check_wave_rows(pitch, pitch_accumulates, top_note, player_accumulates, frames.size(),
                        merged->loop, first->rows)) {
      first->unrolled = uint8_t(u);
      return *first;
    }
  }
  return morvane::fail(
      "the emitted merged table does not reproduce the accumulating pitch lane, even with one "
      "cycle unrolled into the preamble");
}

// The index stores starts with base already added, so one index belongs to one table and one base.
// left and right must have equal lengths.
uint32_t intern_wave_rows(const std::vector<WaveRow>& rows, std::vector<uint8_t>& left,
                          std::vector<uint16_t>& right, WaveIndex& index, uint32_t base,
                          bool inside) {
  if (auto it = index.find(rows); it != index.end()) return it->second;
  // Program row numbers become table rows: at offset 2 with base 100, a jump to row 1 becomes 103.
  // A stop keeps its 0.
  const auto target = [&](const WaveRow& row, uint32_t at) {
    return row.left == 0xFF && row.right != 0 ? uint16_t(at + base + row.right) : row.right;
  };
  // (only a program that ends in its jump: the walker reads no row past that)
  if (inside && !rows.empty() && rows.back().left == 0xFF)
    for (uint32_t at = 0; at + rows.size() <= left.size(); ++at) {
      bool same = true;
      for (std::size_t i = 0; same && i < rows.size(); ++i)
        same = left[at + i] == rows[i].left && right[at + i] == target(rows[i], at);
      if (same) {
        // Remembered under its own rows, so the next lookup needs no scan.
        index.emplace(rows, at + base + 1);
        return at + base + 1;
      }
    }
  const uint32_t p = uint32_t(left.size());
  for (const WaveRow& row : rows) {
    left.push_back(row.left);
    right.push_back(target(row, p));
  }
  const uint32_t start = p + base + 1;
  index.emplace(rows, start);
  return start;
}

// The count is of rows, so a byte written on two rows counts twice.
std::optional<std::string> high_wave_note(uint32_t high_waves, uint8_t instrument) {
  if (high_waves == 0) return std::nullopt;
  return "instrument " + hex2(instrument, true) + ": " + std::to_string(high_waves) +
         " waveform row" + (high_waves == 1 ? "" : "s") +
         " with a control byte of $e0 or above play without the waveform bits (the wave table "
         "holds control bytes $00-$df; these keep only their low four bits)";
}

}  // namespace pack3
