// The editors' one check of an edit to a TMP or SWG value against the whole song: the player
// build's tempo rules (pack3::timing_refusal), asked of the song before and after the edit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace lib
