/*
 * Decides whether an edit turns a playable song into one whose tempos or swings the player build
 * refuses, and words the refusal. The wrappers that take an edit callback run it on a copy and
 * compare the two songs through timing_edit_refusal, so the original stays as it was.
 * heard_cells_edit_refusal starts from two finished songs instead, since there the command at
 * fault may differ from the kind passed in.
 */
#include "sidcore/store/timing_edits.h"

#include <string_view>

#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"

namespace lib {

std::optional<TimingEditRefusal> timing_edit_refusal(const Song& before, const Song& after, uint8_t kind) {
  std::optional<pack3::TimingRefusal> why = pack3::timing_refusal(after);
  // The song before is examined only if the one after is refused, which spares a second whole-song
  // check for edits that play.
  if (!why || pack3::timing_refusal(before)) return std::nullopt;
  if (why->kind == pack3::TimingRefusal::Kind::tick) {
    // The player build's sentence brings its own full stop.
    std::string_view sentence = why->sentence;
    if (sentence.ends_with('.')) sentence.remove_suffix(1);
    return TimingEditRefusal{why->kind, no_command_here(kind, sentence)};
  }
  const std::string other = kind == CMD_TMP ? "swing" : "tempo";
  return TimingEditRefusal{why->kind,
                           no_command_here(kind,
                                           "a song changes its tempo with TMP or its swing with SWG, "
                                           "not both, and this one already changes the " +
                                               other)};
}

morvane::Expected<Song, TimingEditRefusal> timing_checked_edit(const Song& song, uint8_t kind,
                                                               const std::function<void(Song&)>& edit) {
  Song after = song;
  edit(after);
  // Other kinds come back edited without a check, even when the result would be refused.
  if (kind == CMD_TMP || kind == CMD_SWG)
    if (auto r = timing_edit_refusal(song, after, kind)) return morvane::unexpected(std::move(*r));
  return after;
}

std::optional<TimingEditRefusal> timing_edit_refusal_on(const Song& song, uint8_t kind,
                                                        const std::function<void(Song&)>& edit) {
  if (kind != CMD_TMP && kind != CMD_SWG) return std::nullopt;
  auto after = timing_checked_edit(song, kind, edit);
  if (!after) return std::move(after.error());
  return std::nullopt;
}

std::optional<uint8_t> timing_kind_in_cells(std::span<const uint8_t> cells) {
  // Steps from kind byte to kind byte, so a value byte equal to CMD_TMP is passed over.
  for (std::size_t at = 0; at < cells.size(); at += CMD_BYTES)
    if (cells[at] == CMD_TMP || cells[at] == CMD_SWG) return cells[at];
  return std::nullopt;
}

std::optional<TimingEditRefusal> timing_edit_refusal_now(uint8_t kind,
                                                         const std::function<void(Song&)>& edit) {
  if (kind != CMD_TMP && kind != CMD_SWG) return std::nullopt;
  return with_song([&](const Song* s) -> std::optional<TimingEditRefusal> {
    if (!s) return std::nullopt;
    return timing_edit_refusal_on(*s, kind, edit);
  });
}

std::optional<TimingEditRefusal> heard_cells_edit_refusal(const Song& before, const Song& after,
                                                          uint8_t kind) {
  auto r = timing_edit_refusal(before, after, kind);
  // Only a clash of both needs the kind worked out again; a tick refusal keeps the kind passed in.
  if (!r || r->kind != pack3::TimingRefusal::Kind::both) return r;
  // Which of the two the song changed before: the other is the one the edit brings in.
  const auto changes = [&](uint8_t k) {
    return pack3::first_place(before,
                              [&](const PatternCommand& c) {
                                if (c.kind != k) return false;
                                // A command repeating the song's own value is no change. Swing is
                                // compared as one 16-bit number with p1 as the low byte: 0x12,
                                // 0x20 reads as 0x2012.
                                return k == CMD_TMP ? c.p1 != before.params.speed
                                                    : uint16_t(c.p1 | c.p2 << 8) != before.params.swing;
                              })
        .has_value();
  };
  // With neither changed before, kind stands.
  const uint8_t brought = changes(CMD_SWG) ? uint8_t(CMD_TMP) : changes(CMD_TMP) ? uint8_t(CMD_SWG) : kind;
  return brought == kind ? r : timing_edit_refusal(before, after, brought);
}

}  // namespace lib
