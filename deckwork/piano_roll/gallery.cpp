/*
 * Builds a made-up clip from a seeded generator, so the same arguments give the same clip. The
 * notes come first, and their final tick sets the clip length and bounds the loops for lane marks,
 * gate ticks and shadow notes. All random choices draw from one generator in turn, so adding or
 * moving a draw changes everything generated after it.
 */
#include "deckwork/piano_roll/gallery.h"

#include <cmath>
#include <limits>
#include <random>

namespace piano_roll {

SampleClip sample_clip(size_t count, uint32_t seed, bool dense) {
  SampleClip s;
  std::mt19937 rng(seed);
  const Color32 colours[4] = {Color32::rgb(214, 120, 58), Color32::rgb(90, 160, 220),
                              Color32::rgb(120, 200, 110), Color32::rgb(230, 200, 90)};
  const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  uint64_t tick = 0;
  int32_t pitch = 60;
  for (size_t i = 0; i < count; ++i) {
    RollNote n;
    // The id doubles as the start tick. It is unique because tick grows by at least 1 per note,
    // and the velocity marks below rely on it for their step.
    n.id = tick;
    n.start = double(tick);
    n.len = dense ? 1 : double(1 + rng() % 6);
    // The pitch walks by -3 to +3 a note and is held within 40 to 80.
    pitch = std::max(40, std::min(80, pitch + int32_t(rng() % 7) - 3));
    n.pitch = pitch;
    n.colour = colours[(rng() >> 4) % 4];
    // Pitch 60 on the first note gives "C5 01 Lead"; the number cycles through 01, 02 and 03.
    n.label = std::string(names[pitch % 12]) + std::to_string(pitch / 12) + " 0" +
              std::to_string(1 + i % 3) + " Lead";
    if (i > 0) n.prev_note = s.notes.back().id;
    const unsigned kind = rng() % 8;
    // Ties and glides need a note before them, so a first note that draws kind 0 or 1 stays plain,
    // as do kinds 5 to 7.
    if (kind == 0 && i > 0) {
      n.tied = true;
      n.faint_label = true;
    } else if (kind == 1 && i > 0) {
      n.glide = kind == 1 && rng() % 3 == 0 ? std::numeric_limits<double>::infinity() : 1.5;
      n.faint_label = true;
    } else if (kind == 2) {
      // The last tail point lies 4 past the note's length, so this tail outlasts its note, while
      // the bare one below ends with it.
      n.tail = {{0, 1.0f}, {n.len + 2, 0.4f}, {n.len + 4, 0.0f}};
    } else if (kind == 3) {
      n.bare = true;
      n.tail = {{0, 1.0f}, {n.len, 0.2f}};
    } else if (kind == 4) {
      BendPoint a, b;
      a.owner = b.owner = n.id;
      a.id = n.id + 1;
      a.tick = int64_t(n.id) + 1;
      a.pitch = float(pitch);
      b.id = n.id + 2;
      b.tick = int64_t(n.id) + 2;
      b.pitch = float(pitch) + 0.75f;
      s.bends.points.push_back(a);
      s.bends.points.push_back(b);
      // The line passes through both points: level for one tick, then up by 0.75 at the second.
      s.bends.lines.push_back({{n.start, float(pitch)}, {n.start + 1, float(pitch)},
                               {n.start + 2, float(pitch) + 0.75f}, {n.start + n.len, float(pitch) + 0.5f}});
    }
    s.notes.push_back(n);
    tick += dense ? 1 : 1 + rng() % 6;
  }
  s.clip_len = double(tick + 4);
  // A crowded lane: up to three marks a step on the first row, velocities on the second.
  uint64_t id = 1;
  for (uint64_t t = 0; t < tick; ++t) {
    const unsigned k = rng() % 4;
    for (unsigned j = 0; j < k; ++j) {
      LaneMark m;
      m.id = id++;
      m.step = int64_t(t);
      m.row = 0;
      m.label = j == 0 ? "VOL" : j == 1 ? "FLT" : "TMP";
      m.text = m.label + " " + std::to_string(rng() % 16);
      m.colour = colours[j % 4];
      m.operands = {{"value", true, uint8_t(rng() % 16), 0, 15}};
      s.marks.push_back(m);
    }
  }
  for (const RollNote& n : s.notes) {
    LaneMark v;
    // Ids continue from the command marks, so no two marks share one.
    v.id = id++;
    v.step = int64_t(n.id);
    v.row = 1;
    v.kind = 1;
    v.min = 0;
    v.max = 127;
    // The range is 40 to 127, which ends exactly at max.
    v.value = uint8_t(40 + rng() % 88);
    v.label = "v";
    v.colour = Color32::rgb(61, 165, 191);
    s.marks.push_back(v);
  }
  // Offs fall on 7, 30, 53 and ons on 13, 44, 75; the two first share a tick at 168.
  for (uint64_t t = 7; t < tick; t += 23) s.gate_offs.push_back(t);
  for (uint64_t t = 13; t < tick; t += 31) s.gate_ons.push_back(t);
  // The clips around: one before (song ticks below 0 are not shown) and one after the end.
  for (int k = 0; k < 8; ++k) {
    RollNote n;
    n.id = 9;
    n.start = s.clip_len + 2 + k * 3;
    n.len = 2;
    n.pitch = 55 + k;
    n.colour = colours[k % 4];
    s.context.neighbour_notes.push_back(n);
  }
  // The region carries the id of the neighbour notes above. The last of them ends 25 ticks after
  // the clip, well inside the 64.
  s.context.regions.push_back({9, s.clip_len, s.clip_len + 64, "Next clip"});
  for (uint64_t t = 2; t < tick; t += 9) {
    RollNote n;
    n.id = 5;
    n.start = double(t);
    n.len = 3;
    n.pitch = 48 + int32_t(t % 12);
    n.colour = Color32::rgb(160, 160, 160);
    n.label = "Voice 2";
    s.context.shadow_notes.push_back(n);
  }
  return s;
}

}  // namespace piano_roll
