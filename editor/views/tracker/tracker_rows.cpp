/*
 * Turns a song's clip arrangement into the values the tracker draws and edits. The functions that
 * take a song build on one another: step_at_tick feeds the voice rows and gate spans,
 * clip_at_row_of feeds both span lookups. The rest read inside a lib::with_song callback and
 * return values, so no result points into the song. Where clips on a voice overlap, the one later
 * in the arrangement wins.
 */
#include "views/tracker/tracker_rows.h"

#include "sidcore/store/lib.h"

#include <algorithm>

namespace tracker {

namespace {

// The clip's span [start, start + length) with length 0 read as up to its pattern's end.
bool covers(const Song& song, const ClipInst& c, int64_t tick) {
  // Summed in 64 bits, so a clip near the top of the 32-bit range cannot wrap and miss its ticks.
  return tick >= int64_t(c.start) && tick < int64_t(c.start) + int64_t(song.clip_length(c));
}

}  // namespace

StepAtTick step_at_tick(const Song& song, std::size_t voice, int64_t tick) {
  StepAtTick r;
  if (voice >= VOICES || tick < 0) return r;
  for (const ClipInst& c : song.arrangement[voice]) {
    // A clip with a pattern number out of range is passed over, so an earlier clip under it can
    // still supply the step.
    if (!covers(song, c, tick) || c.seq >= song.pattern_count()) continue;
    // A clip starting at 16 with offset 4 gives step 6 at tick 18: step bytes 24 to 27, command
    // bytes 18 to 20.
    const uint64_t s = uint64_t(tick - int64_t(c.start)) + c.offset;
    const std::vector<uint8_t>& steps = song.pool[c.seq];
    if (steps.size() < 4 * s + 4) continue;
    // Clears what an earlier clip left, since this clip may have no command cells to overwrite
    // kind, p1 and p2.
    r = {};
    r.found = true;
    r.note = steps[4 * s];
    r.flags = steps[4 * s + 1];
    r.instr = steps[4 * s + 2];
    if (c.seq < song.cmds.size()) {
      const std::vector<uint8_t>& cells = song.cmds[c.seq];
      // The command array may be shorter than the steps; bytes past its end read as 0.
      auto at = [&](uint64_t i) { return i < cells.size() ? cells[i] : uint8_t(0); };
      r.kind = at(3 * s), r.p1 = at(3 * s + 1), r.p2 = at(3 * s + 2);
    }
  }
  return r;
}

OrderList order_list_of(const Song& song) {
  // Seeding with 0, and end with 1, gives even an empty song one row, at tick 0.
  std::vector<uint32_t> ticks{0};
  uint32_t end = 1;
  for (const auto& voice : song.arrangement)
    for (const ClipInst& c : voice) {
      ticks.push_back(c.start);
      end = std::max(end, song.clip_end(c));
    }
  ticks.push_back(end);
  std::sort(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  OrderList out;
  out.end = ticks.back();
  // The last tick is the song end and gets no row: ticks 0, 32 and 64 make rows at 0 and 32.
  for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
    OrderRow row;
    row.tick = ticks[i];
    for (std::size_t v = 0; v < VOICES; ++v)
      for (const ClipInst& c : song.arrangement[v])
        if (c.start == row.tick) row.has_clip[v] = true, row.pattern[v] = c.seq;
    out.rows.push_back(row);
  }
  return out;
}

std::optional<ClipAtRow> clip_at_row_of(const Song& song, std::size_t voice, int64_t row) {
  if (voice >= VOICES) return std::nullopt;
  const auto& clips = song.arrangement[voice];
  // Walks backwards so the first hit is the clip placed last. The step it returns is not checked
  // against the pattern's size.
  for (std::size_t i = clips.size(); i-- > 0;)
    if (covers(song, clips[i], row))
      return ClipAtRow{i, clips[i].seq, uint32_t(row - int64_t(clips[i].start) + clips[i].offset),
                       int8_t(clips[i].transpose)};
  return std::nullopt;
}

std::optional<ClipSpan> clip_span_at_row_of(const Song& song, std::size_t voice, int64_t row) {
  const auto at = clip_at_row_of(song, voice, row);
  if (!at) return std::nullopt;
  const ClipInst& c = song.arrangement[voice][at->index];
  // Both ends are inclusive: start 32 with length 16 gives 32 to 47. A covering clip has length 1
  // or more, so the subtraction cannot wrap.
  return ClipSpan{c.start, c.start + song.clip_length(c) - 1};
}

std::optional<ClipSpan> clip_run_at_row_of(const Song& song, std::size_t voice, int64_t row) {
  const auto at = clip_at_row_of(song, voice, row);
  if (!at) return std::nullopt;
  const auto& clips = song.arrangement[voice];
  ClipSpan run{clips[at->index].start, clips[at->index].start + song.clip_length(clips[at->index]) - 1};
  // A clip placed later does not cover the row (it would play there): it lies wholly before the
  // row or wholly after it, and ends the run on that side.
  for (std::size_t j = at->index + 1; j < clips.size(); ++j) {
    const uint32_t length = song.clip_length(clips[j]);
    // An empty clip covers no row, yet its start would otherwise cut the run.
    if (length == 0) continue;
    const int64_t first = clips[j].start, last = first + int64_t(length) - 1;
    if (last < row && last >= int64_t(run.first)) run.first = uint32_t(last + 1);
    if (first > row && first <= int64_t(run.last)) run.last = uint32_t(first - 1);
  }
  return run;
}

Cell read_cell_of(const Song& song, uint8_t pattern, uint32_t step) {
  Cell c;
  // Step and command are looked up separately; whichever is absent stays zero.
  if (auto s = song.pattern_step(pattern, step)) c.step = {s->note, s->flags, s->instr, s->vel};
  if (auto k = song.pattern_command(pattern, step)) c.cmd = {k->kind, k->p1, k->p2};
  return c;
}

// Walks each voice tick by tick and records a span from the latest gate start to the note-off that
// ends it. A note at 4 with its off at 8 gives 4 to 8; a bare tie at 10 and an off at 12 then add
// 10 to 12. A span still open at end is not reported.
std::array<std::vector<GateOffSpan>, 3> gate_off_spans_of(const Song& song, uint32_t end) {
  std::array<std::vector<GateOffSpan>, 3> out;
  for (std::size_t v = 0; v < VOICES; ++v) {
    bool open = false, gate_down = false, seen_note = false;
    uint32_t start = 0;
    for (uint32_t t = 0; t < end; ++t) {
      const StepAtTick s = step_at_tick(song, v, t);
      if (!s.found) continue;
      if (s.note == PatternStep::NOTE_OFF) {
        if (open) out[v].push_back({start, t});
        open = false;
        gate_down = true;
      } else if (s.note == 0) {
        if (s.flags & PatternStep::TIE) {
          // A tie without a note starts a new span only if the gate was down after some earlier
          // note; otherwise the running span keeps its start.
          if (seen_note && gate_down) open = true, start = t;
          gate_down = false;
        }
      } else {
        seen_note = true, open = true, start = t;
        if (s.flags & PatternStep::TIE) {
          if (s.flags & 0x01) gate_down = false;
        } else if (!(s.flags & PatternStep::GLIDE)) {
          // A note with neither TIE nor GLIDE sets the gate state afresh from its instrument; a
          // glide leaves it as it was.
          gate_down = s.instr < MAX_INSTRUMENTS && song.instr_fw[s.instr] == 0xFE;
        }
      }
    }
  }
  return out;
}

std::array<std::vector<VoiceRow>, 3> voice_rows_of(const Song& song, const std::array<int64_t, 3>& focus,
                                                   int64_t above, int64_t below, uint32_t end) {
  std::array<std::vector<VoiceRow>, 3> out;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (int64_t t = focus[v] - above; t <= focus[v] + below; ++t) {
      // Ticks outside the song are dropped, not padded, so columns can differ in length. Place
      // rows by their tick, not their index.
      if (t < 0 || t >= int64_t(end)) continue;
      VoiceRow r;
      r.tick = t;
      r.step = step_at_tick(song, v, t);
      for (const ClipInst& c : song.arrangement[v])
        if (int64_t(c.start) == t) r.clip_start = true, r.pattern = c.seq;
      out[v].push_back(r);
    }
  return out;
}

LaneMaps lane_event_maps_of(const Song& song) {
  LaneMaps out;
  for (std::size_t l = 0; l < AUTOMATION_LANES; ++l)
    for (const LaneEvent& e : song.automation[l]) out[l][e.tick] = {e.kind, e.p1, e.p2};
  return out;
}

std::optional<OrderList> order_list_rows() {
  // Without a song the result is nullopt, distinct from an empty song's single row.
  return lib::with_song([](const Song* s) { return s ? std::optional<OrderList>(order_list_of(*s)) : std::nullopt; });
}

std::optional<std::array<std::vector<VoiceRow>, 3>> tracker_voice_rows(const std::array<int64_t, 3>& focus,
                                                                      int64_t above, int64_t below,
                                                                      uint32_t end) {
  return lib::with_song([&](const Song* s) -> std::optional<std::array<std::vector<VoiceRow>, 3>> {
    if (!s) return std::nullopt;
    return voice_rows_of(*s, focus, above, below, end);
  });
}

std::optional<std::array<std::vector<GateOffSpan>, 3>> gate_off_spans(uint32_t end) {
  return lib::with_song([&](const Song* s) -> std::optional<std::array<std::vector<GateOffSpan>, 3>> {
    if (!s) return std::nullopt;
    return gate_off_spans_of(*s, end);
  });
}

std::optional<ClipAtRow> clip_at_row(std::size_t voice, int64_t row) {
  return lib::with_song([&](const Song* s) { return s ? clip_at_row_of(*s, voice, row) : std::nullopt; });
}

std::optional<ClipSpan> clip_span_at_row(std::size_t voice, int64_t row) {
  return lib::with_song([&](const Song* s) { return s ? clip_span_at_row_of(*s, voice, row) : std::nullopt; });
}

std::optional<ClipSpan> clip_run_at_row(std::size_t voice, int64_t row) {
  return lib::with_song([&](const Song* s) { return s ? clip_run_at_row_of(*s, voice, row) : std::nullopt; });
}

Cell read_cell(uint8_t pattern, uint32_t step) {
  // Without a song this is an all-zero cell, which callers cannot tell from an empty one.
  return lib::with_song([&](const Song* s) { return s ? read_cell_of(*s, pattern, step) : Cell{}; });
}

std::optional<LaneCommand> lane_event_at(std::size_t lane, int64_t row) {
  // Checked before the lane indexes the automation array.
  if (lane >= AUTOMATION_LANES || row < 0 || row >= 65536) return std::nullopt;
  return lib::with_song([&](const Song* s) -> std::optional<LaneCommand> {
    if (!s) return std::nullopt;
    for (const LaneEvent& e : s->automation[lane])
      if (e.tick == row) return LaneCommand{e.kind, e.p1, e.p2};
    return std::nullopt;
  });
}

LaneMaps lane_event_maps() {
  return lib::with_song([](const Song* s) { return s ? lane_event_maps_of(*s) : LaneMaps{}; });
}

}  // namespace tracker
