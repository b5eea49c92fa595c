// Order lists, playback positions, the state before a tick and free automation ticks.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "sidcore/song/song.h"

namespace {

constexpr uint32_t U32_MAX = std::numeric_limits<uint32_t>::max();
constexpr uint32_t PIECE_MAX = 255;  // the player's order list counts a piece's steps in a byte

// Compares before adding, because an unsigned sum would wrap to a small tick; once the limit is
// reached the result stays there.
uint32_t add_saturating(uint32_t a, uint32_t b) { return b > U32_MAX - a ? U32_MAX : a + b; }

// Appends pieces of at most 255 ticks covering `ticks` ticks.
void push_pieces(std::vector<OrderPiece>& pieces, int32_t clip, uint32_t ticks) {
  // The test is strictly greater, so 255 ticks stay one piece, 300 become 255 and 45, and 0 adds
  // nothing.
  while (ticks > PIECE_MAX) {
    pieces.push_back({clip, PIECE_MAX});
    ticks -= PIECE_MAX;
  }
  if (ticks > 0) pieces.push_back({clip, ticks});
}

// Picks the commands that state_before collects; CMD_ARP counts only when the song's arp_sticky
// parameter is set.
bool is_state_kind(uint8_t kind, uint8_t p1, bool arp_sticky) {
  switch (kind) {
    case CMD_TMP:
    case CMD_VOL:
    case CMD_FLT:
    case CMD_SWG:
    case CMD_CTO:
    case CMD_FRT: return true;
    case CMD_RPT: return p1 == 3;  // only a filter re-point sets state
    case CMD_ARP: return arp_sticky;
    default: return false;
  }
}

// The source numbers also rank ties: at one tick and voice the sort puts a higher source later,
// and the later entry wins.
struct StateEntry {
  uint32_t tick;
  uint8_t voice;
  uint8_t source;  // 0 global lane, 1 clip cell, 2 voice lane
  uint8_t kind, p1, p2;
};

}  // namespace

// Turns each voice's visible spans into pieces, with clip -1 for silence. The walk relies on the
// spans coming in tick order without overlap, since a gap is measured from the end of the span
// before it.
OrderLists Song::order_lists() const {
  std::optional<uint32_t> fill_end;
  // The loop locators count only if both the start and the restart lie before the end.
  if (params.last_clip_wins || (loop_on && loop_r < loop_b && loop_a < loop_b))
    fill_end = end_tick();
  OrderLists out;
  for (std::size_t v = 0; v < VOICES; ++v) {
    OrderList& list = out[v];
    const std::optional<std::size_t> restart = restart_clip(v);
    bool restart_set = false;
    uint32_t covered = 0;
    for (const VisibleSpan& span : visible_spans(v)) {
      if (span.tick > covered) push_pieces(list.pieces, -1, span.tick - covered);
      // A clip may show as several spans, and only its first sets the restart. The index is read
      // after the gap pieces are pushed, so it names the clip's own first piece.
      if (restart && span.clip == *restart && !restart_set) {
        list.restart = static_cast<uint8_t>(list.pieces.size());
        restart_set = true;
      }
      push_pieces(list.pieces, static_cast<int32_t>(span.clip), span.len);
      covered = add_saturating(span.tick, span.len);
    }
    if (fill_end && !list.pieces.empty()) {
      // Pads with silence up to the fill end and restarts from piece 0. A clip covering ticks 32
      // to 64 with a fill end of 128 gets 64 silent ticks.
      if (*fill_end > covered) push_pieces(list.pieces, -1, *fill_end - covered);
      list.restart = 0;
    }
    // An empty voice still gets one silent tick, so no list is empty and its total length is not
    // zero.
    if (list.pieces.empty()) list.pieces.push_back({-1, 1});
  }
  return out;
}

std::array<OrderTiming, VOICES> Song::order_timing() const {
  const OrderLists lists = order_lists();
  std::array<OrderTiming, VOICES> out;
  for (std::size_t v = 0; v < VOICES; ++v) {
    const auto& pieces = lists[v].pieces;
    OrderTiming& t = out[v];
    t.runs.resize(pieces.size());
    uint32_t tick = 0;
    for (std::size_t i = 0; i < pieces.size();) {
      std::size_t j = i;
      uint32_t run = 0;
      // Joins neighbouring pieces of the same clip, so each of the pieces 255, 255 and 90 reports
      // the whole run of 600 ticks from its first tick.
      while (j < pieces.size() && pieces[j].clip == pieces[i].clip)
        run = add_saturating(run, pieces[j++].steps);
      for (std::size_t k = i; k < j; ++k) t.runs[k] = {tick, run};
      tick = add_saturating(tick, run);
      i = j;
    }
    const std::size_t before = std::min<std::size_t>(lists[v].restart, pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      t.lengths.push_back(pieces[i].steps);
      t.total = add_saturating(t.total, pieces[i].steps);
      if (i < before) t.loop_start = add_saturating(t.loop_start, pieces[i].steps);
    }
  }
  return out;
}

std::array<OrderPosition, VOICES> Song::order_positions(uint32_t tick) const {
  const std::array<OrderTiming, VOICES> timing = order_timing();
  std::array<OrderPosition, VOICES> out{};
  for (std::size_t v = 0; v < VOICES; ++v) {
    const OrderTiming& t = timing[v];
    if (t.lengths.empty()) continue;
    uint32_t at = tick;
    // Wraps a tick past the end into the loop. With a loop start of 16 and a total of 48, tick 100
    // becomes 16 + 84 % 32 = 36. The last condition keeps the modulo from dividing by zero.
    if (at >= t.total && t.total > 0 && t.loop_start < t.total)
      at = t.loop_start + (at - t.loop_start) % (t.total - t.loop_start);
    // A 64-bit sum cannot wrap when the lengths come near the 32-bit limit.
    uint64_t start = 0;
    bool found = false;
    for (std::size_t i = 0; i < t.lengths.size(); ++i) {
      if (start + t.lengths[i] > at) {
        out[v] = {static_cast<uint8_t>(i), static_cast<uint16_t>(at - start)};
        found = true;
        break;
      }
      start += t.lengths[i];
    }
    // Nothing matched, so the position rests on the last tick of the last piece.
    if (!found) {
      const uint32_t last = t.lengths.back();
      out[v] = {static_cast<uint8_t>(t.lengths.size() - 1),
                static_cast<uint16_t>(last > 0 ? last - 1 : 0)};
    }
  }
  return out;
}

// Goes the opposite way to order_positions, from piece and step to clip and tick. The step is
// added without a check against the piece's length, and a piece past the list gives clip -1 after
// all the lengths.
OrderEntry Song::order_entry_at(std::size_t voice, uint8_t piece, uint16_t step) const {
  if (voice >= VOICES) return {-1, step};
  const OrderList list = std::move(order_lists()[voice]);
  OrderEntry out;
  out.clip = piece < list.pieces.size() ? list.pieces[piece].clip : -1;
  out.tick = step;
  const std::size_t before = std::min<std::size_t>(piece, list.pieces.size());
  for (std::size_t i = 0; i < before; ++i) out.tick = add_saturating(out.tick, list.pieces[i].steps);
  return out;
}

StateBefore Song::state_before(uint32_t tick) const {
  const bool sticky = params.arp_sticky != 0;
  std::vector<StateEntry> entries;
  for (std::size_t v = 0; v < VOICES; ++v) {
    for (const VisibleSpan& span : visible_spans(v)) {
      if (span.tick >= tick) continue;
      const uint8_t seq = arrangement[v][span.clip].seq;
      if (seq >= cmds.size()) continue;
      const uint32_t cells = static_cast<uint32_t>(cmds[seq].size() / CMD_BYTES);
      // Without this test the subtraction below could go under zero. The cap on n also ensures
      // that pattern_command has a cell to return when its result is dereferenced.
      if (span.step >= cells) continue;
      // Steps past the pattern's cells hold no command, so the walk stops at the last cell.
      const uint32_t n = std::min({span.len, tick - span.tick, cells - span.step});
      for (uint32_t j = 0; j < n; ++j) {
        const PatternCommand c = *pattern_command(seq, span.step + j);
        if (is_state_kind(c.kind, c.p1, sticky))
          entries.push_back({span.tick + j, static_cast<uint8_t>(v), 1, c.kind, c.p1, c.p2});
      }
    }
  }
  for (std::size_t lane = 0; lane < AUTOMATION_LANES; ++lane) {
    // The last automation lane is the global one, and its events are filed under voice 0.
    const bool global = lane == AUTOMATION_LANES - 1;
    for (const LaneEvent& e : automation[lane]) {
      if (e.tick >= tick || !is_state_kind(e.kind, e.p1, sticky)) continue;
      entries.push_back({e.tick, static_cast<uint8_t>(global ? 0 : lane),
                         static_cast<uint8_t>(global ? 0 : 2), e.kind, e.p1, e.p2});
    }
  }
  // The sort is stable, so entries equal in tick, voice and source keep their list order and the
  // later one wins.
  std::stable_sort(entries.begin(), entries.end(), [](const StateEntry& a, const StateEntry& b) {
    return std::tie(a.tick, a.voice, a.source) < std::tie(b.tick, b.voice, b.source);
  });
  StateBefore out;
  // With no earlier swing command, the count runs from tick 0.
  out.since_swing = tick;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->kind == CMD_SWG) {
      out.since_swing = tick - it->tick;
      break;
    }
  }
  // The last entry of each (voice, kind) wins; keep the winners in sorted order.
  std::set<std::pair<uint8_t, uint8_t>> seen;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (seen.insert({it->voice, it->kind}).second)
      out.commands.push_back({it->voice, it->kind, it->p1, it->p2});
  std::reverse(out.commands.begin(), out.commands.end());
  return out;
}

std::optional<uint16_t> Song::free_lane_tick(std::size_t lane, uint16_t start,
                                             uint16_t span) const {
  if (lane >= AUTOMATION_LANES) return std::nullopt;
  std::unordered_set<uint16_t> taken;
  for (const LaneEvent& e : automation[lane]) taken.insert(e.tick);
  // The range includes both ends and stops at the last 16-bit tick. The counter below is 32 bits
  // wide because a 16-bit one could never pass 65535 to end the loop.
  const uint32_t last = std::min<uint32_t>(uint32_t{start} + span, 65535);
  for (uint32_t c = start; c <= last; ++c)
    if (!taken.contains(static_cast<uint16_t>(c))) return static_cast<uint16_t>(c);
  return std::nullopt;
}
