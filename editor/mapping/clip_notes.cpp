/*
 * Turns a window of a pattern into drawable notes and works out when their glides arrive.
 * clip_notes makes two passes: the first collects the struck steps with the instrument heard on
 * each, the second gives each its length, delay, label, colour and glide arrival. An arrival comes
 * from glide_curve, which picks a rate, divides the frequency distance by it to get moving frames,
 * and hands those to glide_steps_for_rate to spread over the swing cycle. glide_rate_for_steps
 * goes the other way and tests its candidates with that same function, so both directions agree on
 * rounding. Song data is only read.
 */
#include "mapping/clip_notes.h"

#include <cmath>
#include <limits>

#include "mapping/strf.h"
#include "mapping/texts.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/tables/freq.h"

namespace app {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The mask drops the byte's top bit, so the index stays within 0 to 127.
uint32_t frequency(const pack3::FrequencyTable& t, uint8_t note) { return t.entry(note & 0x7F); }

// Moving frames of a tick of length L.
uint32_t moving(uint32_t len, bool moves_first_frame) { return moves_first_frame ? len : len - 1; }

}  // namespace

std::optional<PatternStep> pattern_step(const Song& song, std::size_t pattern, std::size_t step) {
  return song.pattern_step(pattern, step);
}

// An HSV to RGB conversion at fixed saturation 0.55 and value 0.82, so only the hue tells
// instruments apart; p is 0.82 * (1 - 0.55). Instrument 1 has hue 137.508, which is sector 2, and
// gives 94, 209, 127. Channels are truncated, not rounded.
Rgba instrument_colour(uint8_t instrument) {
  const float h = std::fmod(float(instrument) * 137.508f, 360.0f);
  const float x = h / 360.0f * 6.0f;
  const float fl = std::floor(x);
  const int sector = int(fl) % 6;
  const float u = x - fl;
  const float v = 0.82f, p = 0.369f;
  const float q = (1.0f - u * 0.55f) * 0.82f;
  const float t = (1.0f - (1.0f - u) * 0.55f) * 0.82f;
  float r = v, g = t, b = p;
  switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  auto ch = [](float c) {
    const float s = c * 255.0f;
    return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
  };
  return {ch(r), ch(g), ch(b), 255};
}

std::string note_label(const Song& song, uint32_t pitch, uint8_t instrument) {
  // Pitches count from 1 and the name function from 0, so pitch 25 reads C-2; pitch 0 is held at
  // the lowest name instead of wrapping.
  std::string out = note_name_from_zero(pitch == 0 ? 0 : pitch - 1) + "  " + strf("%02u", unsigned(instrument));
  if (instrument < song.names.size() && !song.names[instrument].empty()) out += ": " + song.names[instrument];
  return out;
}

bool glide_moves_first_frame() { return lib::image_glide_flag(); }

// Below 4096 there is no swing and the cycle is one tick of the plain speed. Otherwise the top
// four bits give the tick count, capped at 4, and each tick adds its own three bits, lowest first:
// 0x2020 at speed 4 gives 4 + 0 and 4 + 4. The sum wraps at a byte.
std::vector<uint32_t> swing_cycle(uint16_t swing, uint8_t speed) {
  std::vector<uint32_t> out;
  if (swing < 4096) {
    out.push_back(speed);
  } else {
    const unsigned k = std::min(unsigned(swing >> 12), 4u);
    for (unsigned i = 0; i < k; ++i) out.push_back((speed + ((swing >> (3 * i)) & 7u)) & 0xFFu);
  }
  // With 2 frames or more, each tick has a moving frame, which keeps the divisor in
  // glide_steps_for_rate above zero.
  for (uint32_t& l : out) l = std::max<uint32_t>(l, 2);
  return out;
}

double glide_steps_for_rate(uint16_t swing, uint8_t speed, uint64_t frames, bool moves_first_frame) {
  if (frames == 0) return 0;
  const std::vector<uint32_t> ticks = swing_cycle(swing, speed);
  const std::size_t k = ticks.size();
  uint64_t s = 0;
  for (uint32_t l : ticks) s += moving(l, moves_first_frame);
  // Whole cycles are skipped by division, so the loop below walks less than one cycle however long
  // the glide. Counting from frames - 1 finds the tick in which the last frame moves, not the one
  // after it.
  const uint64_t q = (frames - 1) / s;
  uint64_t g = (frames - 1) % s;
  std::size_t i = 0;
  double n = double(q) * double(k);
  while (g >= moving(ticks[i], moves_first_frame)) {
    g -= moving(ticks[i], moves_first_frame);
    n += 1;
    i = (i + 1) % k;
  }
  // Where the first frame stands still, the first moving frame is already one frame into its tick.
  // With ticks of 4 and 8 frames, 11 moving frames are one cycle of 10 plus one: 2 steps and 1/4.
  const double c = moves_first_frame ? 0 : 1;
  return n + (double(g) + c) / double(ticks[i]);
}

double glide_curve(const Song& song, uint8_t prev_note, uint8_t note, uint8_t flags, uint8_t fourth,
                   uint8_t instrument, bool moves_first_frame) {
  uint32_t rate = 0;
  // The fourth byte is here a table index counted from 1, and 0 means no entry. An entry of zero
  // or with its top bit set gives no rate either.
  if (flags & PatternStep::GLIDE_SPEED) {
    if (fourth == 0 || fourth > song.speeds.size()) return kInfinity;
    const auto& e = song.speeds[fourth - 1u];
    const uint32_t value = uint32_t(e[0]) * 256 + e[1];
    if (value == 0 || (e[0] & 0x80)) return kInfinity;
    rate = value;
  } else if (fourth != 0) {
    rate = fourth;
  } else {
    if (instrument >= MAX_INSTRUMENTS || song.instr_glide[instrument] == 0) return kInfinity;
    rate = song.instr_glide[instrument];
  }
  const pack3::FrequencyTable table = pack3::song_frequency_table(song.params);
  const int64_t d = std::abs(int64_t(frequency(table, note)) - int64_t(frequency(table, prev_note)));
  // Rounded up, since a last partial stride still takes a frame. Equal notes give 0 frames and so
  // arrive at once.
  const uint64_t m = uint64_t((d + rate - 1) / rate);
  return glide_steps_for_rate(song.params.swing, song.params.speed, m, moves_first_frame);
}

uint32_t glide_rate_for_steps(const Song& song, uint8_t prev_note, uint8_t note, uint64_t wanted,
                              bool moves_first_frame) {
  const pack3::FrequencyTable table = pack3::song_frequency_table(song.params);
  // At least 1, so that equal notes still give a rate of 1 or more.
  const uint64_t d = std::max<int64_t>(
      std::abs(int64_t(frequency(table, note)) - int64_t(frequency(table, prev_note))), 1);
  const std::vector<uint32_t> ticks = swing_cycle(song.params.swing, song.params.speed);
  uint64_t n = 0;
  for (uint64_t i = 0; i < wanted; ++i) n += moving(ticks[i % ticks.size()], moves_first_frame);
  if (wanted == 0 || n == 0) n = 1;
  // The exact rate d / n is seldom whole, so its floor and ceiling are both timed and the closer
  // one wins; on a tie the ceiling does.
  const uint64_t r1 = std::max<uint64_t>(d / n, 1);
  const uint64_t r2 = (d + n - 1) / n;
  auto steps = [&](uint64_t r) {
    return glide_steps_for_rate(song.params.swing, song.params.speed, (d + r - 1) / r, moves_first_frame);
  };
  const double c = double(wanted);
  const double a1 = steps(r1), a2 = steps(r2);
  const uint64_t rate = std::abs(a2 - c) > std::abs(a1 - c) ? r1 : r2;
  return uint32_t(std::min<uint64_t>(rate, 32767));
}

std::vector<ClipNote> clip_notes(const Song& song, std::size_t pattern, uint64_t first, uint64_t count,
                                 bool moves_first_frame) {
  std::vector<ClipNote> out;
  if (pattern >= song.pool.size()) return out;
  const uint64_t steps = song.pattern_step_count(pattern);
  const uint64_t end = first < steps ? std::min(count, steps - first) : 0;  // steps the window holds
  const double divisor = song.params.speed == 0 ? 1.0 : double(song.params.speed);
  struct Found {
    uint64_t j;
    PatternStep s;
    uint8_t heard;
  };
  std::vector<Found> found;
  uint8_t heard = 0;
  for (uint64_t j = 0; j < end; ++j) {
    const PatternStep s = *song.pattern_step(pattern, first + j);
    if (!strikes(s.note)) continue;
    // A gliding note keeps the instrument already sounding. Before any note without a glide that
    // is 0.
    if (!(s.flags & PatternStep::GLIDE)) heard = s.instr;
    found.push_back({j, s, heard});
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Found& f = found[i];
    ClipNote n;
    n.step = f.j;
    n.start = double(f.j);
    // With no later note byte, the note runs to the end of the asked window, even where the
    // pattern stops sooner.
    n.length = double(count - f.j);
    for (uint64_t k = f.j + 1; k < end; ++k) {
      const uint8_t note = song.pattern_step(pattern, first + k)->note;
      if (note != PatternStep::NOTE_EMPTY) {
        n.length = double(k - f.j);
        n.open = note != PatternStep::NOTE_OFF;
        break;
      }
    }
    n.delay = double((f.s.flags >> 1) & 7) / divisor;
    n.pitch = f.s.note;
    n.instrument = f.heard;
    n.colour = instrument_colour(f.heard);
    n.label = note_label(song, f.s.note, f.heard);
    n.glide = (f.s.flags & PatternStep::GLIDE) != 0;
    n.tie = (f.s.flags & PatternStep::TIE) != 0;
    if (i > 0) n.prev_step = found[i - 1].j;
    if (glides_untied(f.s.flags)) {
      // The window's first note has no predecessor here, so it glides from its own pitch and
      // arrives at 0 if a rate applies.
      const uint8_t prev = i > 0 ? found[i - 1].s.note : f.s.note;
      n.glide_arrival = glide_curve(song, prev, f.s.note, f.s.flags, f.s.vel, f.heard, moves_first_frame);
    }
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace app
