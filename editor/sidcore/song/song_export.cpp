// The loop-range song of the PSID export.
#include "sidcore/song/song_export.h"

#include <algorithm>

#include "sidcore/song/song_clip_util.h"

namespace song {

std::vector<LaneEvent> map_lane_events(std::span<const LaneEvent> events,
                                       std::span<const TickSpan> spans) {
  std::vector<LaneEvent> out;
  for (const LaneEvent& e : events)
    for (const TickSpan& s : spans) {
      if (!(s.from <= e.tick && e.tick < s.to)) continue;
      const uint64_t tick = uint64_t{e.tick} - s.from + s.at;
      // LaneEvent keeps its tick in 16 bits, so a later tick would wrap round to the start of the
      // song.
      if (tick >= 65536) continue;
      LaneEvent copy = e;
      copy.tick = static_cast<uint16_t>(tick);
      out.push_back(copy);
    }
  return out;
}

}  // namespace song

namespace {

// The pieces of one clip inside the spans, cut where the loop point falls inside one.
void lay_out_clip(const Song& s, const ClipInst& c, std::span<const song::TickSpan> spans,
                  uint32_t loop_r, std::vector<ClipInst>& out) {
  const uint64_t end = uint64_t{c.start} + song_clip::length_of(s, c);
  for (const auto& span : spans) {
    const uint64_t a = std::max<uint64_t>(c.start, span.from);
    const uint64_t z = std::min<uint64_t>(span.to, end);
    // A loop point on the piece's very end also counts as a cut, but its second part is empty and
    // falls out below. When the loop point lies before the start point, neither span begins ahead
    // of it and nothing is cut.
    const bool cut = a < loop_r && loop_r <= z;
    const uint64_t pieces[3] = {a, cut ? loop_r : z, z};
    for (int k = 0; k < 2; ++k) {
      const uint64_t p = pieces[k], q = pieces[k + 1];
      // Also drops a clip that lies wholly outside the span.
      if (p >= q) continue;
      ClipInst piece = c;
      piece.start = static_cast<uint32_t>(p - span.from + span.at);
      // The offset advances by the part skipped, so the piece shows the same steps as before.
      piece.offset = static_cast<uint32_t>(c.offset + (p - c.start));
      // A length of 0, meaning up to the pattern's end, is replaced by an explicit one; otherwise
      // the first piece would run on past the cut.
      piece.len = static_cast<uint32_t>(q - p);
      out.push_back(std::move(piece));
    }
  }
}

}  // namespace

std::optional<Song::LoopRangeSong> Song::loop_range_song() const {
  if (!loop_on || !(loop_r < loop_b) || !(loop_a < loop_b)) return std::nullopt;
  std::vector<song::TickSpan> spans{{loop_a, loop_b, 0}};
  LoopRangeSong out;
  if (loop_r >= loop_a) {
    out.loop_tick = loop_r - loop_a;
    out.end_tick = loop_b - loop_a;
  } else {
    // With locators 16, 8 and 24 the spans are 16..24 at 0 and 8..24 at 8, which loops to tick 8
    // and ends at 24.
    spans.push_back({loop_r, loop_b, loop_b - loop_a});
    out.loop_tick = loop_b - loop_a;
    out.end_tick = (loop_b - loop_a) + (loop_b - loop_r);
  }
  out.song = *this;
  for (std::size_t v = 0; v < VOICES; ++v) {
    std::vector<ClipInst> laid;
    // Reads the clips of this song, not of the copy, whose voices are being replaced.
    for (const ClipInst& c : arrangement[v]) lay_out_clip(*this, c, spans, loop_r, laid);
    out.song.arrangement[v] = std::move(laid);
  }
  for (std::size_t l = 0; l < AUTOMATION_LANES; ++l)
    out.song.automation[l] = song::map_lane_events(automation[l], spans);
  // Tick 0 of the new song is loop_a, so commands given earlier would otherwise be lost.
  out.state = state_before(loop_a);
  return out;
}
