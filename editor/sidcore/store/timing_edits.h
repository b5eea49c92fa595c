// The editors' one check of an edit that places or changes a TMP or SWG, against the whole song:
// the player build's tempo rules (pack3::timing_refusal), asked of the song before and after it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "sidcore/base/result.h"
#include "sidcore/pack3/pass/timing.h"
#include "sidcore/song/song.h"

namespace lib {

// An edit the editors refuse, with the status text they show (code C02).
struct TimingEditRefusal {
  pack3::TimingRefusal::Kind kind = pack3::TimingRefusal::Kind::both;
  std::string text;
};
// When `before` plays its tempos and swings and `after` (the same song with the edit to a
// command of `kind`) does not, why: "No TMP here: ..." naming the rule broken. None when the
// edit keeps the song playable, or when the song was refused before it (an edit there is how a
// musician mends it).
std::optional<TimingEditRefusal> timing_edit_refusal(const Song& before, const Song& after, uint8_t kind);

// `edit` applied to a copy of `song`: the edited copy, or the refusal above when `edit` places
// or changes a command of `kind` (TMP or SWG) after which the song no longer plays the tempos
// and swings it played. An edit of any other kind is not checked.
morvane::Expected<Song, TimingEditRefusal> timing_checked_edit(const Song& song, uint8_t kind,
                                                               const std::function<void(Song&)>& edit);
// The refusal alone: none for a kind other than TMP or SWG, for which `song` is not copied.
std::optional<TimingEditRefusal> timing_edit_refusal_on(const Song& song, uint8_t kind,
                                                        const std::function<void(Song&)>& edit);
// The first TMP or SWG among command cells of CMD_BYTES each (a pattern's, a pasted block's): the
// kind to check an edit for that puts those cells where the song plays them, as a paste does;
// none when they hold neither, and such an edit needs no check.
std::optional<uint8_t> timing_kind_in_cells(std::span<const uint8_t> cells);

// As timing_edit_refusal, for an edit that changes which command cells the song plays (a clip
// moved, resized or deleted) and may bring a TMP or a SWG into hearing: a song that already
// changes its swing is refused a TMP, one that changes its tempo a SWG; otherwise `kind` names
// what is refused.
std::optional<TimingEditRefusal> heard_cells_edit_refusal(const Song& before, const Song& after,
                                                          uint8_t kind);

// The same of the song held now; none where there is no song. UI thread only, outside a read of
// the song.
std::optional<TimingEditRefusal> timing_edit_refusal_now(uint8_t kind,
                                                         const std::function<void(Song&)>& edit);

}  // namespace lib
