// A finished take put into the song: its Arp chords found among the song's arpeggios (or added,
// named by their chord on request), its ARP cells pointed at them, the arpeggios stopped where
// the take stopped them when the song keeps an ARP playing, and its clips placed as new clips
// named "Take", each on a new pattern.
//
// Threads: any; works on the song it is given (the store's edit hands it the current one).
#pragma once

#include "live/take_clips.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace live {

// Per chord, in order: (found, the song's arpeggio number); found is false when the song had
// no room for a new one. With `name`, a new or unnamed arpeggio gets the chord's name.
std::vector<std::pair<bool, uint8_t>> map_take_chords(Song& song, const std::vector<TakeChord>& chords, bool name);

// With the song's Sticky ARP on: each voice's clips in order of their start, an arpeggio that a
// chord started is stopped (an ARP 0 0) on the gate off or the first free cell of the next
// plain note, so that what the take played as a single note plays as one.
void stop_take_arps(std::vector<TakeClip>& clips);

struct AddedTakeClip {
  bool added = false;
  uint8_t voice = 0;
  std::size_t clip = 0;  // the new clip's place in the voice's list
  bool operator==(const AddedTakeClip&) const = default;
};
// The whole change of the "Record" edit; one entry a clip, in order.
std::vector<AddedTakeClip> apply_take_to_song(Song& song, std::vector<TakeClip> clips,
                                              const std::vector<TakeChord>& chords, bool name);

// The clip's bend points fitted again, note by note, from the wheel kept with it, to
// `tolerance` cents: its BND cells cleared and set anew (other commands keep their cells).
// A clip that kept no wheel is left as it is.
void refit_take_bends(TakeClip& clip, float tolerance);

// The song's refusal of the take with these clips placed on it, none when it builds.
using TakeBuildRefusal = std::function<std::optional<std::string>(const std::vector<TakeClip>&)>;

// UI thread: the refusal of the song with the take placed on it (`apply_take_to_song`, no
// arpeggio names): the packer's or the player's for the song's own image, as export writes it,
// else the preview's as it would play now; none when both build.
std::optional<std::string> take_song_refusal(Song song, const std::vector<TakeClip>& clips,
                                             const std::vector<TakeChord>& chords);

// When the song cannot hold the take's bend points (fitted to `recorded` cents): the clips'
// bends fitted again at 20, 40 and then 80 cents until one builds, else left out, else put back
// as recorded. The message that says which, none when the bends stayed as recorded.
std::optional<std::string> fit_take_bends_to_room(std::vector<TakeClip>& clips, float recorded,
                                                  const TakeBuildRefusal& refusal);

}  // namespace live
