/*
 * Builds phrases that name the place of a command or note in the song. Both functions walk a
 * voice's visible spans; the command search covers every voice and then the automation lanes for
 * the earliest match, while the note search stops at the first span that covers the tick and falls
 * back to naming the voice and tick.
 */
#include "sidcore/pack3/places.h"

#include <optional>

#include "sidcore/pack3/hex_text.h"

namespace pack3 {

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
        // Cells are three bytes each: step 4 with k 2 starts at byte 18.
        const std::size_t at = (std::size_t{s.step} + k) * 3;
        if (at + 3 > cells.size()) break;
        if (cells[at] == kind && cells[at + 1] == p1 && cells[at + 2] == p2) {
          const uint32_t tick = s.tick + k;
          if (!best || tick < *best) {
            best = tick;
            text = " in clip " + hex2_upper(c.seq) + " (voice " + std::to_string(v + 1) +
                   ", tick " + std::to_string(tick) + ")";
          }
          break;  // the span's first match is its earliest
        }
      }
    }
  }
  for (std::size_t lane = 0; lane < AUTOMATION_LANES; ++lane) {
    for (const LaneEvent& e : song.automation[lane]) {
      if (e.kind != kind || e.p1 != p1 || e.p2 != p2) continue;
      // Only a strictly earlier event replaces the place found, so a clip wins over a lane at the
      // same tick.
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
    // A span at tick 10 of length 4 covers ticks 10 to 13.
    if (tick >= s.tick && tick - s.tick < s.len && s.clip < song.arrangement[voice].size())
      return " in clip " + hex2_upper(song.arrangement[voice][s.clip].seq) + " (voice " +
             std::to_string(voice + 1) + ", tick " + std::to_string(tick) + ")";
  }
  return " on voice " + std::to_string(voice + 1) + " at tick " + std::to_string(tick);
}

}  // namespace pack3
