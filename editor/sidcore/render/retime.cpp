/*
 * Measures a song's BPM by playing it and counting the player calls each tick lasts, then retimes
 * a copy to a target BPM. The factor b, measured BPM over target BPM, drives everything: speed,
 * swing and the commands carrying them are rescaled to whole calls, the result is played again,
 * and a pace per tick makes up what rounding left. The range search measures once and then repeats
 * the retiming with trial targets, so an acceptable BPM is one the retiming does not refuse.
 */
#include "sidcore/render/retime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sidcore/render/export_plan.h"

namespace render {
namespace {

constexpr double kFramesAMinute = 3007.4743928910593;

// Halves away from zero; a negative value gives 0.
double rnd(double x) { return x > 0 ? std::round(x) : 0; }

morvane::Result<std::vector<uint32_t>> tick_lengths(const Song& song, uint32_t ticks) {
  auto player = player_for_song(song);
  if (!player) return morvane::fail(player.error());
  const std::vector<uint32_t> starts = (*player)->tick_frames(ticks);
  std::vector<uint32_t> lengths;
  lengths.reserve(ticks);
  // k starts give k - 1 lengths; writing i + 1 on the left keeps an empty list from wrapping below
  // zero.
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) lengths.push_back(starts[i + 1] - starts[i]);
  return lengths;
}

}  // namespace

// `lengths` must reach tick s + n - 1, as the reads are unchecked. Groups overlap, sliding one
// tick at a time: 6, 6, 6, 7 has shares 3/4, 2/3, 1/2 and 1/1 for w = 1 to 4, so the single sum 25
// wins and gives 6.25.
double mean_tick_length(const std::vector<uint32_t>& lengths, uint32_t s, uint32_t n) {
  double best_share = -1, mean = 0;
  for (uint32_t w = 1; w <= std::min<uint32_t>(n, 4); ++w) {
    std::vector<std::pair<uint64_t, uint32_t>> counts;  // in order of first appearance
    for (uint32_t i = s; i + w <= s + n; ++i) {
      uint64_t sum = 0;
      for (uint32_t j = 0; j < w; ++j) sum += lengths[i + j];
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == sum; });
      if (it == counts.end())
        counts.emplace_back(sum, 1);
      else
        ++it->second;
    }
    // On a tie the first maximum is taken, so the sum that appeared earliest wins.
    const auto top = std::max_element(counts.begin(), counts.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
    const double share = double(top->second) / double(n + 1 - w);
    if (best_share < 0 || share > best_share + 1e-9) {
      best_share = share;
      mean = double(top->first) / w;
    }
  }
  return mean;
}

namespace {

uint32_t song_calls(const Params& p) { return p.multispeed_mode == 1 ? 1u : std::max<uint32_t>(p.multispeed, 1); }

}  // namespace

// The clamp comes before the cast, so the value always fits the byte.
uint8_t rescale_tempo(uint32_t t, double b) {
  return static_cast<uint8_t>(std::min(128.0, std::max(2.0, rnd(double(t) * b))));
}

uint16_t rescale_swing(uint16_t word, uint32_t s, uint8_t s2, double b) {
  if (word == 0) return 0;
  // The top four bits hold the step count, with three bits per step from bit 0 up. A count of 0 is
  // handled as 1 and one above 4 as 4, but the count bits themselves are kept as they were.
  uint32_t count = (word >> 12) & 0xF;
  count = count == 0 ? 1 : std::min<uint32_t>(count, 4);
  uint16_t out = word & 0xF000;
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t v = (word >> (3 * j)) & 7;
    // Subtracting the rounded s2 lets the step absorb the tempo's rounding: s = 6, b = 0.75 gives
    // s2 = 5, and v = 2 gives 8 x 0.75 = 6, so step 1.
    const int step = int(rescale_tempo(s + v, b)) - int(s2);
    out = static_cast<uint16_t>(out | (std::clamp(step, 0, 7) << (3 * j)));
  }
  return out;
}

morvane::Result<SongTempo> song_tempo(const Song& song, uint32_t start, uint32_t end) {
  auto lengths = tick_lengths(song, end);
  if (!lengths) return morvane::fail(lengths.error());
  SongTempo t;
  t.tick_lengths = std::move(*lengths);
  t.start = start;
  t.end = end;
  // A start past the end leaves no ticks to measure, and the song's speed stands in for the mean.
  const uint32_t s = std::min(start, end), n = end - s;
  const double mean = n > 0 ? mean_tick_length(t.tick_lengths, s, n) : double(song.params.speed);
  const Params& p = song.params;
  // Calls a minute over calls a quarter note; a longer mean tick gives a lower BPM.
  t.bpm = kFramesAMinute * song_calls(p) / (double(p.time_sig[1]) * p.beat_ticks * 0.25 * mean);
  return t;
}

morvane::Result<double> song_bpm(const Song& song, uint32_t start, uint32_t end) {
  auto t = song_tempo(song, start, end);
  if (!t) return morvane::fail(t.error());
  return t->bpm;
}

morvane::Result<RetimedSong> retime_song(const SongTempo& tempo, const Song& song, double target_bpm) {
  const double b = tempo.bpm / target_bpm;
  RetimedSong out{song, {}};
  Params& p = out.song.params;
  const uint32_t s = p.speed;
  const uint8_t s2 = rescale_tempo(s, b);
  p.speed = s2;
  p.swing = rescale_swing(p.swing, s, s2, b);
  // Kind 1 carries a tempo in its first byte, kind 5 a swing word with the low byte first; other
  // kinds stay untouched.
  auto rescale_command = [&](uint8_t kind, uint8_t& p1, uint8_t& p2) {
    if (kind == 1) {
      p1 = rescale_tempo(p1, b);
    } else if (kind == 5) {
      const uint16_t w = rescale_swing(static_cast<uint16_t>(p1 | (p2 << 8)), s, s2, b);
      p1 = static_cast<uint8_t>(w & 0xFF);
      p2 = static_cast<uint8_t>(w >> 8);
    }
  };
  for (auto& cells : out.song.cmds)
    for (std::size_t i = 0; i + 2 < cells.size(); i += 3) rescale_command(cells[i], cells[i + 1], cells[i + 2]);
  for (auto& lane : out.song.automation)
    for (LaneEvent& e : lane) rescale_command(e.kind, e.p1, e.p2);

  // The rescaled song is played again because rounding and limits make its ticks differ from
  // length x b.
  auto heard = tick_lengths(out.song, tempo.end);
  if (!heard) return morvane::fail(heard.error());
  const double J = double(engine::kFrameCycles) / song_calls(song.params);
  const std::size_t n = std::min(heard->size(), tempo.tick_lengths.size());
  out.pace.resize(n);
  // Keeps calls x pace equal to the old tick's time x b: 6 calls at b = 0.75, heard as 5, give 4.5
  // / 5 = 0.9 J.
  for (std::size_t i = 0; i < n; ++i)
    out.pace[i] = double(tempo.tick_lengths[i]) * J * b / double(std::max<uint32_t>((*heard)[i], 1));
  // The check starts one tick before `start`. Its negated form also refuses a NaN pace.
  for (std::size_t i = std::max<uint32_t>(tempo.start, 1) - 1; i < std::min<std::size_t>(tempo.end, n); ++i)
    if (!(out.pace[i] / J >= 0.5)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "at %.3f BPM the player's calls on tick %zu would come %.1f times as often as "
                    "the song has them, too close together to play",
                    target_bpm, i, J / out.pace[i]);
      return morvane::fail(text);
    }
  return out;
}

morvane::Result<RetimedSong> song_at_bpm(const Song& song, uint32_t start, uint32_t end,
                                         double target_bpm) {
  auto tempo = song_tempo(song, start, end);
  if (!tempo) return morvane::fail(tempo.error());
  return retime_song(*tempo, song, target_bpm);
}

morvane::Result<BpmRange> bpm_range(const Song& song, uint32_t start, uint32_t end, double lower,
                                    double upper) {
  auto tempo = song_tempo(song, start, end);
  if (!tempo) return morvane::fail(tempo.error());
  const double d = tempo->bpm;
  uint32_t h = 0;
  for (uint32_t i = std::max<uint32_t>(start, 1) - 1; i < end && i < tempo->tick_lengths.size(); ++i)
    h = h == 0 ? tempo->tick_lengths[i] : std::min(h, tempo->tick_lengths[i]);
  if (h == 0) h = 1;
  const double m = std::min(d, upper);
  // Speed-up is capped at the shortest tick's length in calls: with 6 calls, at most six times the
  // song's BPM.
  const double o = std::min(upper, std::max(m, double(h) * d));
  BpmRange r{d, lower, o};
  if (retime_song(*tempo, song, o)) return r;
  double lo = d, hi = o;
  // Each halving retimes and plays the song again; a span of 600 BPM takes 16.
  while (hi - lo > 0.01) {
    const double mid = (hi + lo) * 0.5;
    (retime_song(*tempo, song, mid) ? lo : hi) = mid;
  }
  r.highest = lo;
  return r;
}

}  // namespace render
