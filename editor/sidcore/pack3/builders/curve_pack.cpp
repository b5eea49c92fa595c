/*
 * Turns a lane's curve rows, or a table lane's frames, into byte rows and hands them to a
 * CurveTable, keeping the positions other code needs to find rows and frames again. A row's first
 * byte tells its kind: 0 sets a value, 1 to 126 ramps for that many frames, 0x7F jumps, 0x80 and
 * up is a control row, 0xFF ends the program. Vibrato goes through pack_curve, which has no set
 * rows; cutoff goes through build_curves, which calls frames_to_rows when the lane has no curve
 * rows. Positions count from the program's own first byte until interning gives it a base.
 */
#include "sidcore/pack3/builders/curve_pack.h"

#include <algorithm>
#include <map>
#include <variant>

#include "sidcore/pack3/dev_switches.h"

namespace pack3::curve {
namespace {

uint8_t lo(int32_t v) { return uint8_t(uint32_t(v) & 0xFF); }
uint8_t hi(int32_t v) { return uint8_t((uint32_t(v) >> 8) & 0xFF); }

bool is_set(const CurveRow& r) { return std::holds_alternative<CurveSet>(r); }

// Splits a ramp into triples of at most 126 frames, as a count of 127 would read as the jump byte:
// 300 frames become 126, 126 and 48. Each triple gets its own entry in `runs`, and 0 frames write
// nothing.
void ramp_bytes(std::vector<uint8_t>& out, std::vector<std::pair<std::size_t, uint32_t>>& runs,
                int32_t d, uint32_t frames) {
  while (frames > 0) {
    const uint32_t k = std::min<uint32_t>(frames, 126);
    runs.emplace_back(out.size(), k);
    out.insert(out.end(), {uint8_t(k), lo(d), hi(d)});
    frames -= k;
  }
}

}  // namespace

std::vector<CurveTriple> curve_rows(const Lane& lane) {
  std::vector<CurveTriple> out;
  out.reserve(lane.rows.size());
  for (const CurveRow& r : lane.rows) {
    if (const auto* s = std::get_if<CurveSet>(&r))
      out.push_back({false, int32_t(s->value), 1});
    else {
      const auto& ramp = std::get<CurveRamp>(r);
      out.push_back({true, int32_t(ramp.d), ramp.n});
    }
  }
  return out;
}

// Replaces each Set by a one-frame ramp holding its difference from the value reached so far,
// counting from 0. Those differences fit the first lap only, so a loop with a Set in it may need
// part of its second lap written out.
morvane::Result<PackedCurve> pack_curve(const Lane& lane, CurveTable& table, bool hold,
                                        std::optional<std::size_t> entry_row) {
  const std::size_t n = lane.rows.size();
  if (n == 0) return morvane::fail("vibrato lane has no curve rows");
  std::vector<CurveTriple> rows;
  // The value in force just before each row on the first lap.
  std::vector<uint16_t> before(n);
  uint16_t cur = 0;
  for (std::size_t i = 0; i < n; ++i) {
    before[i] = cur;
    if (const auto* s = std::get_if<CurveSet>(&lane.rows[i])) {
      // The difference wraps at 16 bits, so a large jump up may come out as a negative step: 0 to
      // 0xC000 is stored as -0x4000, and a 16-bit add still reaches 0xC000.
      rows.push_back({true, int32_t(int16_t(uint16_t(s->value - cur))), 1});
      cur = s->value;
    } else {
      const auto& r = std::get<CurveRamp>(lane.rows[i]);
      rows.push_back({true, r.d, r.n});
      // Unsigned arithmetic keeps the wrap at 65536 well defined for falling ramps too.
      cur = uint16_t(cur + uint32_t(r.n) * uint16_t(r.d));
    }
  }
  PackedCurve out;
  for (std::size_t i = 0; i < n; ++i) out.source_rows.push_back(uint16_t(i));
  std::size_t loop = lane.repeat;
  if (lane.repeat < n) {
    // Only the first Set in the loop matters: once it has played, the value is the same on every
    // lap, so the differences of later Sets hold.
    std::optional<std::size_t> u;
    for (std::size_t i = lane.repeat; i < n && !u; ++i)
      if (is_set(lane.rows[i])) u = i;
    if (u) {
      // Plays the second lap from the end value up to that Set, to see whether it arrives with the
      // first lap's value.
      uint16_t reached = cur;
      for (std::size_t i = lane.repeat; i < *u; ++i)
        reached = uint16_t(reached + rows[i].frames * uint16_t(rows[i].value));
      // Set 100 then five frames of +10, looping to row 0, ends at 150, where the Set's stored
      // +100 would give 250. A row of -50 is appended instead and the loop enters at row 1, just
      // after the original Set.
      if (reached != before[*u]) {
        for (std::size_t i = lane.repeat; i < *u; ++i) {
          rows.push_back(rows[i]);
          out.source_rows.push_back(uint16_t(i));
        }
        const uint16_t target = std::get<CurveSet>(lane.rows[*u]).value;
        rows.push_back({true, int32_t(int16_t(uint16_t(target - reached))), 1});
        out.source_rows.push_back(uint16_t(*u));
        loop = *u + 1;
      }
    }
  }
  RowBytes rb = rows_to_bytes(rows, loop, hold);
  if (rb.ending == RowBytes::Ending::Error) return morvane::fail(rb.error);
  std::vector<uint8_t> bytes = rb.bytes;
  std::optional<std::size_t> loop_entry;
  out.end = bytes.size();
  if (rb.ending == RowBytes::Ending::Hold) {
    bytes.push_back(0xFF);
  } else {
    bytes.push_back(0x7F);
    bytes.push_back(lo(int32_t(rb.loop_pos)));
    // The index of the jump's operand goes to intern along with the bytes; the operand itself
    // counts from this curve's first byte.
    loop_entry = bytes.size() - 1;
  }
  out.base = table.intern(bytes, loop_entry);
  out.entry = out.base;
  // Clamped to the lane's own rows, so an entry never falls on a row appended for the loop.
  if (entry_row) out.entry = out.base + rb.row_starts[std::min(*entry_row, n - 1)];
  out.size = bytes.size();
  out.row_starts = rb.row_starts;
  out.runs = rb.runs;
  return out;
}

// Writes one value per frame as set rows and constant-step ramps: 10, 12, 14, 16 held at the end,
// with no controls and not fine, become 00 0A, 03 00 02, FF. The shorter of the two input lists
// sets the frame count.
morvane::Result<TableRows> frames_to_rows(const std::vector<uint8_t>& values,
                                          const std::vector<std::pair<bool, uint8_t>>& controls,
                                          std::optional<std::size_t> loop_frame, bool holds,
                                          uint8_t routing, bool fine) {
  std::size_t n = std::min(values.size(), controls.size());
  auto same = [&](std::size_t a, std::size_t b) {
    return values[a] == values[b] && controls[a] == controls[b];
  };
  std::optional<std::size_t> loop;
  // A held ending needs no repeats of its last frame, so they are dropped, down to one frame;
  // `loop_frame` is ignored here.
  if (holds) {
    while (n > 1 && same(n - 1, n - 2)) --n;
  } else {
    if (!loop_frame) return morvane::fail("a loop entry on an unparked table");
    loop = loop_frame;
  }
  TableRows out;
  std::map<std::size_t, std::size_t> position;
  std::optional<uint8_t> last_ctl;
  auto set_row = [&](std::size_t i) {
    out.bytes.insert(out.bytes.end(), {0x00, values[i]});
    if (fine) out.bytes.push_back(0x00);
  };
  for (std::size_t i = 0; i < n;) {
    const std::size_t pos = out.bytes.size();
    // Taken before the control row, so a jump to this frame plays its control as well.
    position[i] = pos;
    // An unchanged control is left out, except on the loop frame: a later lap may arrive there
    // with another control in force.
    if (controls[i].first && (!last_ctl || controls[i].second != *last_ctl || i == loop)) {
      const uint8_t c = controls[i].second;
      // Three bits shifted by 3 reach at most 0xB8, so a control row's first byte can't be taken
      // for 0xFF.
      out.bytes.push_back(uint8_t(0x80 | ((c & 7) << 3)));
      out.bytes.push_back(uint8_t((c & 0xF0) | (routing & 0x0F)));
      last_ctl = c;
    }
    // These frames need an absolute value: frame 0 has no frame before it, and the loop frame is
    // reached both from its neighbour and from the last frame.
    if (i == 0 || i == loop) {
      set_row(i);
      out.frame_runs.push_back({pos, i, 1});
      ++i;
      continue;
    }
    // The step wraps at 8 bits and goes in the ramp's high byte. A run stops where the step or
    // control changes, and before the loop frame, which must begin a row of its own for the jump
    // to find it.
    const uint8_t step = uint8_t(values[i] - values[i - 1]);
    std::size_t run = 1;
    while (run < 126 && i + run < n && uint8_t(values[i + run] - values[i + run - 1]) == step &&
           controls[i + run] == controls[i] && !(loop && i < *loop && i + run >= *loop))
      ++run;
    if (run == 1)
      set_row(i);
    else
      out.bytes.insert(out.bytes.end(), {uint8_t(run), 0x00, step});
    out.frame_runs.push_back({pos, i, run});
    i += run;
  }
  if (!loop) {
    out.bytes.push_back(0xFF);
    return out;
  }
  auto at = position.find(*loop);
  // Reached when the loop frame lies past the last frame, or when there are no frames.
  if (at == position.end()) return morvane::fail("no entry found for key");
  out.bytes.push_back(0x7F);
  out.bytes.push_back(uint8_t(at->second & 0xFF));
  out.jump_operand = out.bytes.size() - 1;
  return out;
}

namespace {

// The one frame played ahead of the rows: a set row for Head, a ramp by 0 for Hold. Fold gets no
// bytes here because build_curves merges the start into the first ramp.
std::vector<uint8_t> head_of(CutoffSeed seed, uint8_t start, bool fine) {
  if (seed == CutoffSeed::Head) {
    std::vector<uint8_t> h = {0x00, start};
    if (fine) h.push_back(0x00);
    return h;
  }
  if (seed == CutoffSeed::Hold) return {0x01, 0x00, 0x00};
  return {};
}

void finish(PackedCurve& out, std::vector<uint8_t> bytes, std::optional<std::size_t> loop_entry,
            std::size_t end, CurveTable& first, CurveTable* second) {
  const auto [offset, paged] = intern_paged(first, second, bytes, loop_entry);
  out.base = out.entry = offset;
  out.size = bytes.size();
  out.end = end;
  out.second_page = paged;
}

}  // namespace

// Takes one of two routes. A lane without curve rows is rendered to frames and packed by
// frames_to_rows, filling the frame lists; otherwise the rows are written one by one, filling row
// starts, source rows and runs.
morvane::Result<PackedCurve> build_curves(const Lane& lane, uint8_t start, uint8_t routing,
                                          CurveTable& first, CurveTable* second, bool hold,
                                          CutoffSeed seed, std::vector<std::string>& notes,
                                          bool fine, bool stop_switch) {
  PackedCurve out;
  const std::vector<uint8_t> head = head_of(seed, start, fine);
  if (lane.rows.empty()) {
    if (lane.data.empty() || lane.len == 0) return morvane::fail("cutoff lane is empty");
    auto series = lane_frames(TableView{lane.data, lane.ctl, lane.start, lane.end, lane.repeat,
                                        lane.speed});
    if (!series) return morvane::fail(series.error());
    auto rows = frames_to_rows(series->values, series->controls, series->loop_frame,
                               series->holds, routing, fine);
    if (!rows) return morvane::fail(rows.error());
    std::vector<uint8_t> bytes = head;
    bytes.insert(bytes.end(), rows->bytes.begin(), rows->bytes.end());
    std::optional<std::size_t> loop_entry;
    if (rows->jump_operand) loop_entry = *rows->jump_operand + head.size();
    // Frame runs count from the first row, so they move past the head.
    for (FrameRun r : rows->frame_runs) {
      r.position += head.size();
      out.frame_runs.push_back(r);
    }
    out.frame_rows = series->rows;
    notes.push_back("cutoff TABLE lane packed as " + std::to_string(bytes.size()) + " bytes");
    // The terminator is two bytes for a jump and one for 0xFF.
    const std::size_t end = bytes.size() - (loop_entry ? 2 : 1);
    finish(out, std::move(bytes), loop_entry, end, first, second);
    return out;
  }

  const std::size_t n = lane.rows.size();
  const std::size_t repeat = lane.repeat;
  const bool has_ctl = lane.ctl.size() == n;
  // A row's route of 0, or none, falls back to the program's routing.
  auto route = [&](std::size_t r) -> uint8_t {
    return r < lane.routes.size() && lane.routes[r] != 0 ? uint8_t(lane.routes[r] & 0x0F)
                                                         : uint8_t(routing & 0x0F);
  };
  auto routes_differ = [&](std::size_t r) {
    if (r == 0) return false;
    const bool has_r = r < lane.routes.size(), has_p = r - 1 < lane.routes.size();
    return (has_r || has_p) && !(has_r && has_p && lane.routes[r] == lane.routes[r - 1]);
  };
  auto flat_ramp = [](const CurveRow& r) {
    const auto* ramp = std::get_if<CurveRamp>(&r);
    return ramp && ramp->d == 0;
  };
  // The loop would change nothing: it is a single closing Set, or, with `hold`, only ramps of 0.
  // Such a program ends in 0xFF instead of a jump.
  bool flat = false;
  if (repeat < n) {
    flat = (repeat + 1 == n && is_set(lane.rows[repeat])) ||
           (hold && std::all_of(lane.rows.begin() + std::ptrdiff_t(repeat), lane.rows.end(), flat_ramp));
  }
  const bool stop = flat && stop_switch;

  std::vector<uint8_t> bytes;
  int last_ctl = -1;  // the control byte in force, -1 none
  uint8_t fraction = 0;
  // The start's low byte, kept from a fold whose ramp has no frame left to carry it: it rides on
  // the next ramp frame once, not on every lap of a loop, and a zero-frame ramp passes it on.
  bool fold_fraction = false;
  std::optional<std::size_t> loop_pos;
  // Where the first lap plays frames its later laps play otherwise (the fold's set row, the carry
  // of its low byte), the loop is entered after them and each lap ends with their plain form.
  struct Replay {
    std::size_t row = 0;
    bool control = false;
    uint8_t c0 = 0, c1 = 0;
    uint32_t frames = 0;
    int32_t d = 0;
  };
  std::vector<Replay> replay;
  bool replaying = false;
  std::vector<uint16_t> replay_rows;  // the source row of each row start the replay adds
  auto control_row = [&](std::size_t r) {
    const uint8_t c = lane.ctl[r];
    const uint8_t c0 = uint8_t(0x80 | ((c & 7) << 3)), c1 = uint8_t((c & 0xF0) | route(r));
    // A control row takes no frame of its own, hence the run of 0.
    out.runs.emplace_back(bytes.size(), 0);
    bytes.insert(bytes.end(), {c0, c1});
    last_ctl = c;
    if (replaying) replay.push_back({r, true, c0, c1, 0, 0});
  };
  auto replay_frame = [&](std::size_t r, int32_t d) {
    if (!replay.empty() && !replay.back().control && replay.back().row == r && replay.back().d == d)
      ++replay.back().frames;
    else
      replay.push_back({r, false, 0, 0, 1, d});
  };
  auto close_replay = [&] {
    replaying = false;
    loop_pos = bytes.size();
  };
  for (std::size_t r = 0; r < n; ++r) {
    out.row_starts.push_back(bytes.size());
    if (r == repeat) {
      loop_pos = bytes.size();
      // Forgetting the control makes the loop's first row write it again, since a lap may end with
      // a different one.
      if (!stop) last_ctl = -1;
      // Starts recording when the loop's first frames differ on the first lap: the fold is on row
      // 0, or its low byte is still waiting.
      replaying = !flat && ((r == 0 && seed == CutoffSeed::Fold) || fold_fraction);
    }
    if (replaying && is_set(lane.rows[r])) close_replay();  // a Set plays the same on every lap
    const bool ctl_changes = has_ctl && int(lane.ctl[r]) != last_ctl;
    // The row start is already recorded, so a skipped row still has a position.
    if (stop && r >= repeat && flat_ramp(lane.rows[r]) && !ctl_changes && !routes_differ(r))
      continue;  // a flat ramp after the loop adds nothing while the program stops
    if (has_ctl && (ctl_changes || routes_differ(r))) control_row(r);
    if (const auto* s = std::get_if<CurveSet>(&lane.rows[r])) {
      // The value's low 12 bits are spread over two bytes: 0x7A5 gives 0x7A and 0x50. Without
      // `fine` the set row has no room for the second, which waits in `fraction` for the next
      // ramp.
      const uint32_t v = s->value;
      out.runs.emplace_back(bytes.size(), 1);
      bytes.push_back(0x00);
      bytes.push_back(uint8_t((v >> 4) & 0xFF));
      if (fine)
        bytes.push_back(uint8_t((v << 4) & 0xFF));
      else
        fraction = uint8_t((v << 4) & 0xFF);
      fold_fraction = false;
      continue;
    }
    const auto& ramp = std::get<CurveRamp>(lane.rows[r]);
    const int32_t d = ramp.d;
    uint32_t left = ramp.n;
    // The head's frame and the ramp's first step become one set row: start 0x40 with d = -0x10
    // gives 0x3F and low byte 0xF0, which is 0x4000 - 0x10.
    if (r == 0 && seed == CutoffSeed::Fold) {
      out.runs.emplace_back(bytes.size(), 1);
      bytes.push_back(0x00);
      bytes.push_back(uint8_t(start + hi(d)));
      if (fine)
        bytes.push_back(lo(d));
      else
        fraction = lo(d);
      // A ramp of 0 frames still gives the head its frame; nothing more of it is written.
      left = left > 0 ? left - 1 : 0;
      if (replaying) replay_frame(r, d);  // later laps play the head's frame as a step
      fold_fraction = fraction != 0 && left == 0;
    }
    // The waiting low byte is added to one frame's step, which needs a triple of its own: after a
    // Set of 0x7A5, three frames of 0x20 become 01 70 00 and 02 20 00.
    if (fraction != 0 && left > 0) {
      const int32_t s = d + fraction;
      out.runs.emplace_back(bytes.size(), 1);
      bytes.insert(bytes.end(), {0x01, lo(s), hi(s)});
      --left;
      if (replaying) replay_frame(r, d);
      fold_fraction = false;
    }
    // Nothing special is left to play, so the loop enters here, possibly partway through a row;
    // the frames already passed are appended at the end of the lap.
    if (replaying && !fold_fraction) close_replay();
    ramp_bytes(bytes, out.runs, d, left);
    // Cleared so that the low byte is added once; a fold's byte that found no frame stays for the
    // next row.
    if (!fold_fraction) fraction = 0;
  }
  // Must come before the head is added: `loop_pos` has a value only when the repeat row was met.
  if (repeat >= n)
    return morvane::fail("cutoff curve repeat row " + std::to_string(repeat) + " past its " +
                         std::to_string(n) + " rows");
  if (!head.empty()) {
    // Everything recorded so far moves by the head's length, the loop position too, so the head
    // plays once and not on each lap.
    for (auto& p : out.row_starts) p += head.size();
    for (auto& run : out.runs) run.first += head.size();
    out.runs.insert(out.runs.begin(), {0, 1});
    *loop_pos += head.size();
    bytes.insert(bytes.begin(), head.begin(), head.end());
  }
  // The replay's rows in their plain form; `carry` rides on its first frame.
  auto write_replay = [&](uint8_t carry) {
    std::optional<std::size_t> row;
    // Each entry is copied because its frame count is reduced below, and the same list may be
    // written a second time.
    for (Replay op : replay) {
      if (op.row != row) {
        out.row_starts.push_back(bytes.size());
        replay_rows.push_back(uint16_t(op.row));
        row = op.row;
      }
      out.runs.emplace_back(bytes.size(), op.frames);
      if (op.control) {
        bytes.insert(bytes.end(), {op.c0, op.c1});
        continue;
      }
      if (carry != 0) {
        const int32_t s = op.d + carry;
        out.runs.back().second = 1;
        bytes.insert(bytes.end(), {0x01, lo(s), hi(s)});
        carry = 0;
        if (--op.frames == 0) continue;
        out.runs.emplace_back(bytes.size(), op.frames);
      }
      // One triple is enough: a row records at most two equal frames, the fold's and the one with
      // the low byte.
      bytes.insert(bytes.end(), {uint8_t(op.frames), lo(op.d), hi(op.d)});
    }
  };
  std::optional<std::size_t> loop_entry;
  std::size_t end = 0;
  if (flat) {
    end = bytes.size();
    bytes.push_back(0xFF);
  } else {
    // The first lap ended with the fold's low byte still to carry: the second lap's first frame
    // takes it, and the loop starts after that lap.
    if (replaying) {
      // Start 0x40 with a single looping frame of 0x130 writes 00 41, then 01 60 01 with the
      // carried 0x30, then 01 30 01, and the jump goes to that last triple at position 5.
      write_replay(fraction);
      loop_pos = bytes.size();
    }
    write_replay(0);
    end = bytes.size();
    bytes.push_back(0x7F);
    bytes.push_back(uint8_t(*loop_pos & 0xFF));
    loop_entry = bytes.size() - 1;
  }
  // The first n row starts are the lane's own rows in order; those after them come from the replay
  // and point back to the rows they repeat.
  for (std::size_t k = 0; k < out.row_starts.size(); ++k)
    out.source_rows.push_back(k < n ? uint16_t(k) : replay_rows[k - n]);
  finish(out, std::move(bytes), loop_entry, end, first, second);
  return out;
}

// Reads whether the switch is present, not what value it has.
morvane::Result<PackedCurve> build_curves(const Lane& lane, uint8_t start, uint8_t routing,
                                          CurveTable& first, CurveTable* second, bool hold,
                                          CutoffSeed seed, std::vector<std::string>& notes,
                                          bool fine) {
  return build_curves(lane, start, routing, first, second, hold, seed, notes, fine,
                      dev_switches().filt_stop.has_value());
}

}  // namespace pack3::curve
