/*
 * Looks for whatever already competes with a bend point, a pasted command or a velocity at a clip
 * step, and returns the reason as text without changing the song. Each check reads the song
 * through lib::with_song and leaves the actual search to the app helpers. An empty result means no
 * competitor was found, which includes having no song or a step out of range, so callers can't
 * take it as proof that the step exists.
 */
#include "mapping/note_moves.h"
#include "mapping/store_reads.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "views/clip/clip_edits.h"

namespace clip {

std::optional<std::string> bend_point_competition_text(const Song& song, uint8_t pattern, uint64_t step) {
  // Without this test the cast below would wrap, and step 2^32 + 3 would be judged as step 3.
  if (step > UINT32_MAX) return std::nullopt;
  return app::bend_point_tooltip(song, pattern, uint32_t(step));
}

std::optional<std::string> bend_point_refusal_at(uint8_t pattern, uint64_t offset, int64_t clip_step) {
  // A negative step would turn into a huge unsigned number in the sum below.
  if (clip_step < 0) return std::nullopt;
  return lib::with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    return bend_point_competition_text(*s, pattern, offset + uint64_t(clip_step));
  });
}

std::optional<std::string> moved_bend_points_refusal(uint8_t pattern, const std::vector<uint8_t>& cells,
                                                     const std::vector<uint64_t>& dot_steps, uint64_t first,
                                                     int64_t shift) {
  return lib::with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s || pattern >= s->pattern_count() || pattern >= s->cmds.size()) return std::nullopt;
    // The check runs on a copy holding the cells as they would be after the move, so points that
    // have left their old cells no longer count there.
    Song copy = *s;
    copy.cmds[pattern] = cells;
    for (const uint64_t d : dot_steps) {
      // With first 4, dot 2 and shift -3 the point is checked at step 3. Targets before step 0 are
      // skipped, not refused, so the caller has to check the range itself.
      const int64_t at = int64_t(first + d) + shift;
      if (at < 0) continue;
      if (auto text = bend_point_competition_text(copy, pattern, uint64_t(at))) return text;
    }
    return std::nullopt;
  });
}

bool step_has_bend(uint8_t pattern, uint64_t step) {
  return lib::with_song([&](const Song* s) {
    if (!s) return false;
    const auto c = s->pattern_command(pattern, step);
    // A BND of 0, 0 is a point at the note's own pitch, so it doesn't count as a bend.
    return c && c->kind == CMD_BND && (c->p1 != 0 || c->p2 != 0);
  });
}

std::optional<std::string> first_competing_in_block(std::size_t voice, std::size_t clip,
                                                    const std::vector<PatternCommand>& block,
                                                    uint64_t first) {
  return lib::with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s || voice >= VOICES || clip >= s->arrangement[voice].size() || block.empty()) return std::nullopt;
    const uint8_t pattern = s->arrangement[voice][clip].seq;
    for (std::size_t i = 0; i < block.size(); ++i) {
      const PatternCommand& row = block[i];
      const uint64_t step = first + i;
      // Empty rows place no command, so they can't compete.
      if (row.kind == 0 || step > UINT32_MAX) continue;
      // The pasted row replaces the cell there, so that cell does not count.
      const auto text = app::first_competitor(*s, app::CommandPlace::clip_step(pattern, uint32_t(step)),
                                              {false, row.kind, row.p1},
                                              app::skip_own_clip_command(pattern, uint32_t(step)));
      if (text) return lib::no_command_here(row.kind, *text);
    }
    return std::nullopt;
  });
}

std::optional<std::string> velocity_competitor(uint8_t pattern, uint64_t step) {
  if (step > UINT32_MAX) return std::nullopt;
  return lib::with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    // The velocity already on this step is skipped, otherwise it could be reported as competing
    // with its own replacement.
    return app::first_competitor(*s, app::CommandPlace::clip_step(pattern, uint32_t(step)), {true, 0, 0},
                                 app::skip_own_velocity(pattern, uint32_t(step)));
  });
}

std::optional<std::string> velocity_competition_text(uint8_t pattern, uint64_t step) {
  const auto text = velocity_competitor(pattern, step);
  if (!text) return std::nullopt;
  return lib::no_velocity_here(*text);
}

}  // namespace clip
