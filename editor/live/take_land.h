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

}  // namespace live
