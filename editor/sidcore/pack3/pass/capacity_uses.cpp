/*
 * Collects where the song uses its sequences, command rows, orderlists and swing programs, and
 * turns those places into the report's detail lists. note_row_use fills st.row_uses during the
 * pass; the four detail functions only read the pass state, so it must be complete before they
 * run. Each of them builds rows through a report function and sends them through span_of, which
 * adds the clip indexes.
 */
#include "sidcore/pack3/pass/capacity_uses.h"

#include <algorithm>
#include <string>

namespace pack3 {

namespace {

// Each voice's visible clip stretches (the pass's own, made once), to find the clip that plays
// a tick.
struct ClipFinder {
  // A reference into the pass state, which therefore has to outlive the finder.
  const std::array<std::vector<VisibleSpan>, 3>& spans;
  explicit ClipFinder(const PassState& st) : spans(st.spans) {}
  // (the stretches follow each other in tick order without overlapping: the one that may hold
  // the tick is the last to start at or before it)
  std::optional<uint32_t> clip_at(std::size_t voice, uint32_t tick) const {
    if (voice >= 3) return std::nullopt;
    const auto& list = spans[voice];
    // Finds the first stretch starting after the tick, then steps back one. With stretches at 0
    // and 8, each 4 long, tick 9 lands in the second, while tick 5 steps back to the first and
    // fails the length test, being in the gap.
    auto it = std::upper_bound(list.begin(), list.end(), tick,
                               [](uint32_t t, const VisibleSpan& sp) { return t < sp.tick; });
    if (it == list.begin()) return std::nullopt;
    const VisibleSpan& sp = *--it;
    // The stretch starts at or before the tick, so the unsigned difference cannot wrap, and no end
    // tick is computed that might overflow.
    if (tick - sp.tick < sp.len) return static_cast<uint32_t>(sp.clip);
    return std::nullopt;
  }
  // Gives each place a clip plays the clip's index.
  void resolve(std::vector<RowPlace>& places) const {
    // Places marked "--" belong to no clip and keep their index unset.
    for (RowPlace& p : places)
      if (p.clip != "--") p.clip_index = clip_at(p.voice, p.tick);
  }
};

// The use holds voice, clip number and tick in that order; 255 in the middle means no clip.
RowPlace sequence_place(const std::array<uint32_t, 3>& use) {
  RowPlace at;
  at.clip = use[1] == 255 ? std::string("--") : hex2_upper(static_cast<uint8_t>(use[1]));
  at.tick = use[2];
  at.voice = static_cast<uint8_t>(use[0]);
  return at;
}

// (the row is taken over: its places move into the span)
PlacementRow span_of(CapacityRow&& r, const ClipFinder& clips) {
  // The indexes must be filled in before the places are moved out of the row.
  clips.resolve(r.places);
  return PlacementRow{r.start, r.len, std::move(r.owners), std::move(r.places), r.bytes};
}

}  // namespace

void note_row_use(PassState& st, uint32_t row, std::size_t voice, const Placement& p, uint32_t tick,
                  std::optional<PatternCommand> cell, bool automation) {
  // Rows count from 1 and 0 means no row. The list grows only as far as the highest row noted, so
  // it can be shorter than st.rows.
  if (row == 0) return;
  if (st.row_uses.size() < row) st.row_uses.resize(row);
  RowPlace at;
  at.clip = p.clip ? hex2_upper(p.pattern) : std::string("--");
  at.cell = cell;
  at.tick = tick;
  at.source = automation ? 1 : 0;
  at.voice = static_cast<uint8_t>(voice);
  st.row_uses[row - 1].push_back(std::move(at));
}

std::vector<CapacityDetail> sequence_details(const PassState& st) {
  const ClipFinder clips(st);
  Places places(st.seq_uses.size());
  for (std::size_t i = 0; i < st.seq_uses.size(); ++i) {
    places[i].reserve(st.seq_uses[i].size());
    for (const auto& u : st.seq_uses[i]) places[i].push_back(sequence_place(u));
  }
  // The count comes from the sequences themselves, so one without uses still gets its entry.
  std::vector<CapacityRow> rows = report_sequence_rows(st.sequences, std::move(places), st.sequences.size());
  std::vector<CapacityDetail> out;
  out.reserve(rows.size());
  for (CapacityRow& r : rows)
    out.push_back({span_of(std::move(r), clips), CapacityDetail::Line::sequence, {}});
  return out;
}

std::vector<CapacityDetail> command_details(const PassState& st) {
  const ClipFinder clips(st);
  std::vector<CapacityRow> rows = report_command_rows(st.row_uses, st.rows.size());
  std::vector<CapacityDetail> out;
  out.reserve(rows.size());
  for (CapacityRow& r : rows) {
    // The start counts from 1, so row 1 reads st.rows[0]. The key lives in the pass state and
    // stays valid when the row is moved away.
    const RowKey& k = st.rows[r.start - 1].first;
    out.push_back({span_of(std::move(r), clips), CapacityDetail::Line::command, {k.kind, k.p1, k.p2}});
  }
  return out;
}

std::vector<CapacityDetail> orderlist_details(const PassState& st) {
  const ClipFinder clips(st);
  // Each voice's sequences in play order: one orderlist entry each.
  std::array<std::vector<RowPlace>, 3> places;
  // The uses are grouped by sequence, so they are dealt out by voice here and must then be sorted
  // by tick to regain play order.
  for (const auto& uses : st.seq_uses)
    for (const auto& u : uses)
      if (u[0] < 3) places[u[0]].push_back(sequence_place(u));
  for (auto& list : places)
    std::stable_sort(list.begin(), list.end(),
                     [](const RowPlace& a, const RowPlace& b) { return a.tick < b.tick; });
  std::vector<CapacityDetail> out;
  for (CapacityRow& r : report_orderlist_rows(st.orderlists, std::move(places)))
    out.push_back({span_of(std::move(r), clips), CapacityDetail::Line::orderlist, {}});
  return out;
}

std::vector<CapacityDetail> swing_details(const PassState& st) {
  const ClipFinder clips(st);
  std::vector<uint32_t> programs;
  for (const SwingProgram& p : st.swings) programs.push_back(p.offset);
  std::vector<SwingRowRef> command_rows;
  for (const auto& [k, h] : st.rows) command_rows.push_back({k.kind, k.p1});
  // st.row_uses runs parallel to command_rows, both in the order of st.rows.
  auto rows = report_swing_rows(programs, command_rows, st.row_uses);
  std::vector<CapacityDetail> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Pairs row i with swing program i, which relies on the report returning its rows in the order
    // of the offsets passed in.
    const SwingProgram& p = st.swings[i];
    out.push_back(
        {span_of(std::move(rows[i]), clips), CapacityDetail::Line::swing, {p.tempo, p.word, p.length}});
  }
  return out;
}

}  // namespace pack3
