// Export tempo: a song's BPM measured from how its live player plays it, the highest BPM it can
// be exported at, and the song retimed to a BPM: its tempo and swing rescaled toward it and the
// rest made up exactly by a pace, the CPU cycles between two player calls for every tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/song/song.h"

namespace render {

struct SongTempo {
  std::vector<uint32_t> tick_lengths;  // song-stepping calls of ticks 0 to end - 1
  double bpm = 0;
  uint32_t start = 0, end = 0;
};

struct RetimedSong {
  Song song;
  std::vector<double> pace;  // per tick, the cycles between two play calls
};

struct BpmRange {
  double own = 0;      // the song's BPM
  double lower = 0;    // the caller's lower value, passed through
  double highest = 0;  // the highest BPM the song can be exported at
};

// Worker thread, for all four: each builds and plays the song's player image, so each may take
// a while; the packer's or the player's text is returned unchanged.
morvane::Result<SongTempo> song_tempo(const Song& song, uint32_t start, uint32_t end);
morvane::Result<double> song_bpm(const Song& song, uint32_t start, uint32_t end);
// The pace covers the ticks `tempo` measured: to render up to tick E, measure up to E + 1.
morvane::Result<RetimedSong> retime_song(const SongTempo& tempo, const Song& song, double target_bpm);
morvane::Result<RetimedSong> song_at_bpm(const Song& song, uint32_t start, uint32_t end,
                                         double target_bpm);
// `lower` passes through; the highest BPM is at most `upper`.
morvane::Result<BpmRange> bpm_range(const Song& song, uint32_t start, uint32_t end, double lower,
                                    double upper);

// The mean tick length over ticks s to s + n - 1 (n above 0): the most frequent sum of w
// consecutive ticks over w, for the group size w (1 to 4) whose most frequent sum has the largest
// share; a larger group wins only with a clearly larger share.
double mean_tick_length(const std::vector<uint32_t>& lengths, uint32_t s, uint32_t n);

// A tempo t rescaled by b: rnd(t x b) kept within 2 to 128.
uint8_t rescale_tempo(uint32_t t, double b);
// A swing word rescaled by b about the tempo s (rescaled s2): each step in use keeps
// s2 + its frames near (s + its frames) x b, within 0 to 7; unused steps become 0.
uint16_t rescale_swing(uint16_t word, uint32_t s, uint8_t s2, double b);

}  // namespace render
