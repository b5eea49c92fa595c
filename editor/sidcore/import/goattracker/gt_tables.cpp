/*
 * Turns GoatTracker table programs into frame lists or curve rows with a loop index. The walkers
 * share one scheme: walk_from places a Walk on the start row, and its run method follows jumps and
 * finds the end while a lambda turns one table row into output. run notes how much output existed
 * when a row was first met, so a jump back to that row gives the loop as an index into the output.
 * Results are never empty, and a program that does not loop is made to loop on its last row.
 */
#include "sidcore/import/goattracker/gt_tables.h"
#include "sidcore/import/goattracker/gt_routines.h"

#include <map>

namespace import::gt {
namespace {

// Checked before a row is taken, so the row that crosses the limit is still emitted whole.
constexpr std::size_t kFrameLimit = 1024;
// Counts curve rows, not frames. A table row that splits into several ramps, or a closing row, can
// take the result past it.
constexpr std::size_t kCurveLimit = 120;
// Jumps followed in one whole walk, not in succession; the 64th ends it. This is what stops rows
// that jump to each other in a circle.
constexpr unsigned kMaxJumps = 63;
// Longest ramp put into one curve row; longer ones are split by add_ramps.
constexpr unsigned kPiece = 126;

// Loop means the walk came back to a visited row, and the walk's loop index is valid. Stop is an
// explicit $FF $00. Other covers the rest: no program, the end of the table, a limit, or a jump to
// itself.
enum class End { Loop, Stop, Other };

// The walk shared by every walker: follows jumps, spots a return to a visited row, and hands
// each other row to `emit` (which answers false when the program ends there).
struct Walk {
  Column left, right;
  std::size_t row;  // 0-based; SIZE_MAX-like values past the table end the walk
  // Table row to the output size at its first visit, which is the index of the first output row it
  // made. Jump rows are not entered.
  std::map<std::size_t, std::size_t> visited;
  std::size_t loop = 0;

  template <class Size, class Emit>
  End run(Size out_size, std::size_t limit, Emit emit) {
    unsigned jumps = 0;
    // The shorter column bounds the walk, so both reads below stay in range.
    const std::size_t n = std::min(left.size(), right.size());
    while (true) {
      if (row >= n || out_size() >= limit) return End::Other;
      const uint8_t l = left[row], r = right[row];
      if (l == 0xFF) {
        if (r == 0) return End::Stop;
        // Jump targets count from 1 and rows from 0, hence r - 1.
        if (std::size_t(r - 1) == row) return End::Other;
        if (auto it = visited.find(r - 1); it != visited.end()) {
          loop = it->second;
          return End::Loop;
        }
        if (++jumps > kMaxJumps) return End::Other;
        row = r - 1;
        continue;
      }
      // A visited row can also be reached by stepping. A program starting at row 3, with a jump in
      // row 4 back to row 1, runs through rows 1 and 2 and falls into row 3 again.
      if (auto it = visited.find(row); it != visited.end()) {
        loop = it->second;
        return End::Loop;
      }
      // Must come before emit, which grows the output. The step to the next row must come after
      // it, since emit may itself move row past a cutoff row.
      visited[row] = out_size();
      if (!emit(l, r)) return End::Other;
      ++row;
    }
  }
};

Walk walk_from(Column left, Column right, std::size_t start) {
  // Start 0 becomes SIZE_MAX, which is past the end of the table, so run returns at once with no
  // output.
  return Walk{left, right, start == 0 ? SIZE_MAX : start - 1, {}, 0};
}

// The row after the current one is a set-cutoff row: it is taken with it, on the same frame.
bool take_cutoff_row(Walk& w, std::size_t at, uint8_t& cutoff) {
  const std::size_t next = w.row + 1;
  if (next >= w.left.size() || next >= w.right.size() || w.left[next] != 0) return false;
  // Recorded under the control row's output index, so a later jump straight to the cutoff row
  // loops to the frame that took it. emplace keeps an earlier entry if there is one.
  w.visited.emplace(next, at);
  cutoff = w.right[next];
  ++w.row;
  return true;
}

// Splits a slide into pieces of at most kPiece frames at the same speed: 256 frames become 126,
// 126 and 4.
template <class Rows>
void add_ramps(Rows& rows, int32_t d, unsigned frames) {
  while (frames > 0) {
    const unsigned n = std::min(frames, kPiece);
    rows.push_back(CurveRamp{int16_t(d), uint8_t(n)});
    frames -= n;
  }
}

// The frames of a pulse modulation step: its time, where GoatTracker's player counts a time of
// $00 down through 256 frames.
unsigned sweep_frames(uint8_t time) { return time == 0 ? 256u : time; }

}  // namespace

WaveFrames wave_frames(Column left, Column right, std::size_t start, uint8_t first_wave) {
  WaveFrames out;
  Walk w = walk_from(left, right, start);
  auto pitched = [](WaveRow row, uint8_t r) {
    // $80 leaves the pitch alone. Lower values are relative notes passed on as they are; higher
    // ones are absolute and shifted by one, so $85 gives 6.
    if (r == 0x80) return row;
    row.has_pitch = 1;
    row.pitch = r < 0x80 ? r : uint8_t((r & 0x7F) + 1);
    row.absolute = r > 0x80 ? 1 : 0;
    return row;
  };
  const End end = w.run([&] { return out.rows.size(); }, kFrameLimit, [&](uint8_t l, uint8_t r) {
    if (l < 0x10) {
      // A wait of l frames, then the row's own frame with its pitch: $02 makes three frames.
      out.rows.insert(out.rows.end(), l, WaveRow{});
      out.rows.push_back(pitched(WaveRow{}, r));
    } else if (l < 0xF0) {
      out.rows.push_back(pitched(WaveRow{1, uint8_t(l < 0xE0 ? l : l - 0xE0), 0, 0, 0}, r));
    } else {
      // $F0 to $FE are commands. They are not carried out, but each takes a blank frame to keep
      // the timing and is counted; $FF was handled by run.
      out.rows.push_back(WaveRow{});
      ++out.command_rows;
    }
    return true;
  });
  out.loop = w.loop;
  if (out.rows.empty()) out.rows.push_back(WaveRow{});
  // A program that ends gets a blank frame to loop on, which holds the last waveform and pitch.
  if (end != End::Loop) {
    out.rows.push_back(WaveRow{});
    out.loop = out.rows.size() - 1;
  }
  uint8_t g = first_wave;
  // 0 takes the program's first waveform, $FE that waveform with the low nibble cleared, and $FF
  // the same with the gate bit set: from $21 they give $21, $20 and $21. A program without a
  // waveform counts as $10.
  if (first_wave == 0 || first_wave >= 0xFE) {
    uint8_t wave = 0x10;
    for (const WaveRow& row : out.rows)
      if (row.has_wave) {
        wave = row.wave;
        break;
      }
    g = first_wave == 0 ? wave : first_wave == 0xFE ? uint8_t(wave & 0xF0) : uint8_t((wave & 0xF0) + 1);
  }
  out.rows.insert(out.rows.begin(), WaveRow{1, g, 1, 0, 0});
  // The frame inserted at the front moves the others up by one, and the loop index with them.
  ++out.loop;
  return out;
}

PulseFrames pulse_frames(Column left, Column right, std::size_t start) {
  std::vector<uint16_t> widths;
  uint16_t w12 = 0;
  Walk w = walk_from(left, right, start);
  const End end = w.run([&] { return widths.size(); }, kFrameLimit, [&](uint8_t l, uint8_t r) {
    if (l >= 0x80) {
      w12 = uint16_t((l & 0x0F) << 8 | r);
      widths.push_back(w12);
    } else {
      for (unsigned k = 0; k < sweep_frames(l); ++k) {
        // The speed is signed and the width wraps within 12 bits: $FFF + 1 gives 0.
        w12 = uint16_t((w12 + int8_t(r)) & 0xFFF);
        widths.push_back(w12);
      }
    }
    return true;
  });
  PulseFrames out;
  out.loop = w.loop;
  if (widths.empty()) widths.push_back(0);
  // Looping on the last frame holds its width. The index is taken from widths but also serves the
  // rows, which hold one byte a frame.
  if (end != End::Loop) out.loop = widths.size() - 1;
  out.rows = pulse_to_bytes(widths);
  return out;
}

// The same walk as pulse_frames, but a sweep stays a ramp row and is not written out frame by
// frame.
CurveProgram pulse_curve(Column left, Column right, std::size_t start) {
  CurveProgram out;
  Walk w = walk_from(left, right, start);
  const End end = w.run([&] { return out.rows.size(); }, kCurveLimit, [&](uint8_t l, uint8_t r) {
    if (l >= 0x80) out.rows.push_back(CurveSet{uint16_t((l & 0x0F) << 8 | r)});
    else add_ramps(out.rows, int8_t(r), sweep_frames(l));
    return true;
  });
  out.loop = w.loop;
  // Looping on a ramp would keep sliding after the program stopped, so a one-frame ramp of speed 0
  // is added to hold the width. A final set row needs none, as repeating it changes nothing.
  if (end == End::Stop && !out.rows.empty() && std::holds_alternative<CurveRamp>(out.rows.back()))
    out.rows.push_back(CurveRamp{0, 1});
  if (out.rows.empty()) out.rows.push_back(CurveSet{0});
  if (end != End::Loop) out.loop = out.rows.size() - 1;
  return out;
}

FilterWalk walk_table(Column left, Column right, std::size_t start) {
  FilterWalk out;
  // Carried from row to row; an output frame is a full copy, so it shows cutoff and control even
  // where its table row set only one of them.
  FilterFrame state;
  Walk w = walk_from(left, right, start);
  const End end = w.run([&] { return out.rows.size(); }, kFrameLimit, [&](uint8_t l, uint8_t r) {
    if (l == 0) {
      state.cutoff = r;
      out.rows.push_back(state);
    } else if (l < 0x80) {
      for (unsigned k = 0; k < l; ++k) {
        // Modulo 256, so a speed of $FF lowers the cutoff by 1.
        state.cutoff = uint8_t(state.cutoff + r);
        out.rows.push_back(state);
      }
    } else {
      // Taken before the frame is pushed, so control and cutoff change together in one frame.
      take_cutoff_row(w, out.rows.size(), state.cutoff);
      state.ctl = uint8_t((l >> 4 & 7) | (r & 0xF0));
      state.ctl_set = 1;
      out.ctl_seen = true;
      out.routing = r;
      out.rows.push_back(state);
    }
    return true;
  });
  out.loop = w.loop;
  if (out.rows.empty()) out.rows.push_back(FilterFrame{});
  if (end != End::Loop) out.loop = out.rows.size() - 1;
  return out;
}

FilterCurve filter_curve(Column left, Column right, std::size_t start, bool filter_stop) {
  FilterCurve out;
  std::array<uint8_t, 2> ctl{0, 0};
  uint8_t nibble = 0;
  std::vector<uint8_t> nibbles;
  // The one place that adds a row. It keeps rows, controls and nibbles the same length, so that
  // one index serves the three lists.
  auto add = [&](CurveRow row) {
    out.rows.push_back(row);
    out.controls.push_back(ctl);
    nibbles.push_back(nibble);
  };
  Walk w = walk_from(left, right, start);
  const End end = w.run([&] { return out.rows.size(); }, kCurveLimit, [&](uint8_t l, uint8_t r) {
    if (l == 0) {
      add(CurveSet{uint16_t(r * 16)});
    } else if (l < 0x80) {
      std::vector<CurveRow> ramps;
      // Even the lowest speed, -128 x 256 = -32768, still fits the ramp's 16 bits.
      add_ramps(ramps, int8_t(r) * 256, l);
      for (const CurveRow& row : ramps) add(row);
    } else {
      // Set before add, so the row that follows already carries the new control byte. Band bits
      // come from bits 4 to 6 of the left byte, resonance from the high nibble of the right: $90
      // $F1 gives $F1.
      ctl = {1, uint8_t((l >> 4 & 7) | (r & 0xF0))};
      nibble = r & 0x0F;
      out.ctl_seen = true;
      out.routing = r;
      uint8_t cutoff = 0;
      if (take_cutoff_row(w, out.rows.size(), cutoff)) add(CurveSet{uint16_t(cutoff * 16)});
      else add(CurveRamp{0, 1});
    }
    return true;
  });
  out.loop = w.loop;
  if (end != End::Loop) {
    // An empty program does not count as ending on a set, so it gets the hold row even with
    // filter_stop.
    const bool ends_on_set = !out.rows.empty() && std::holds_alternative<CurveSet>(out.rows.back());
    if (!(filter_stop && ends_on_set)) add(CurveRamp{0, 1});
    out.loop = out.rows.size() - 1;
  }
  // Rows before the first control row carry nibble 0, so a control row that comes late with other
  // routing also makes the list necessary.
  for (uint8_t v : nibbles)
    if (v != nibbles.front()) {
      out.routes = nibbles;
      break;
    }
  return out;
}

}  // namespace import::gt
