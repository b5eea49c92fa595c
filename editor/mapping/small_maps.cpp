/*
 * Stateless helpers that turn song data, samples and colours into what the views draw. Drum notes
 * get their colour by a trip through HSL: the voice's colour is converted, turned and lightened by
 * the drum's rank, and converted back. Picker entries combine a lane's offsets, a list of
 * instrument names and the answer to whether a lane can be shared. What has to last between calls,
 * such as the scope's peak, is held by the caller.
 */
#include "mapping/small_maps.h"

#include <algorithm>
#include <cmath>

#include "mapping/strf.h"

namespace app {
namespace {

struct Hsl {
  float h = 0, s = 0, l = 0;
};

Hsl to_hsl(Rgba c) {
  const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl o;
  o.l = (mx + mn) / 2;
  const float d = mx - mn;
  // Grey has no hue, so hue and saturation stay 0. Leaving here also avoids dividing by zero, both
  // by d and, for black or white, in the saturation below.
  if (d == 0) return o;
  o.s = d / (1 - std::fabs(2 * o.l - 1));
  float h;
  if (mx == r) h = std::fmod((g - b) / d, 6.0f);
  else if (mx == g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  h *= 60;
  // Only the red case can be negative: with blue at full and green at none it gives -1, so -60,
  // which becomes 300.
  if (h < 0) h += 360;
  o.h = h;
  return o;
}

float grid_position(float f) { return std::log(f / 40.0f) / 5.9914646f; }

}  // namespace

Rgba rgba_of_hsl(float h, float s, float l) {
  const float k = (1 - std::fabs(2 * l - 1)) * s;
  // Each sixth of the hue circle has one channel at k, one at x and one at 0. Hue 120 at full
  // saturation and lightness 0.5 gives k 1, x 0 and m 0, so pure green. Hue 360 falls into the
  // last branch with x 0 and equals hue 0.
  const float hp = h / 60.0f;
  const float x = k * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
  float r = 0, g = 0, b = 0;
  if (hp < 1) r = k, g = x;
  else if (hp < 2) r = x, g = k;
  else if (hp < 3) g = k, b = x;
  else if (hp < 4) g = x, b = k;
  else if (hp < 5) r = x, b = k;
  else r = k, b = x;
  const float m = l - k / 2;
  auto ch = [](float v) {
    const float s = std::round(v * 255.0f);
    return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
  };
  return {ch(r + m), ch(g + m), ch(b + m), 255};
}

std::optional<uint8_t> migrate_command_kind(uint8_t kind, uint32_t version) {
  if (version >= 4) return kind;
  // Only the step from version 1 to 2 renumbers; 2 to 3 and 3 to 4 change nothing.
  if (version >= 2) return kind;
  if (kind <= 3 || kind >= 21) return kind;
  // Five kinds are dropped here, so those above them close up: 12 becomes 7 and 20 becomes 15.
  // Version 0 is treated like version 1.
  if (kind == 4 || (kind >= 7 && kind <= 9) || kind == 11) return std::nullopt;
  if (kind == 5) return 4;
  if (kind == 6) return 5;
  if (kind == 10) return 6;
  return uint8_t(kind - 5);  // 12 to 20
}

float scope_gain(uint8_t mode, bool normalise, const std::array<std::vector<int16_t>, 3>& samples, float& peak) {
  // The early returns leave peak untouched, so a normalised trace later resumes from the old
  // value.
  if (mode != 1) return 0.9f;
  if (!normalise) return 1.9f;
  float loudest = 0;
  for (const auto& v : samples) {
    if (v.empty()) continue;
    double sum = 0;
    for (int16_t x : v) sum += double(x) * double(x);
    // Loudness is the root mean square of a voice as a fraction of full scale; voices without
    // samples are skipped, which also avoids dividing by zero.
    loudest = std::max(loudest, float(std::sqrt(sum / double(v.size())) / 32768.0));
  }
  const float L = 2.5f * loudest;
  // NaN marks a peak not yet set. After that it rises at once but falls by at most a tenth per
  // call, so the gain does not jump when the sound stops.
  peak = std::isnan(peak) ? L : std::max(L, 0.9f * peak);
  // The floor keeps silence from dividing by zero and limits the gain to 23. A loudest level of
  // 0.2 gives a peak of 0.5 and a gain of 1.84.
  return 0.92f / std::max(peak, 0.04f);
}

std::vector<GridLine> spectrum_grid() {
  static constexpr float kHz[8] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
  static constexpr const char* kLabels[8] = {"", "100", "", "", "1k", "", "", "10k"};
  std::vector<GridLine> out;
  for (int i = 0; i < 8; ++i) out.push_back({grid_position(kHz[i]), kLabels[i]});
  return out;
}

std::vector<GridLine> spectrum_grid_fitted(float size) {
  auto out = spectrum_grid();
  // Written as a negation so that a NaN size also loses the labels; the lines themselves stay.
  if (!(size >= 40))
    for (GridLine& g : out) g.label.clear();
  return out;
}

std::vector<std::vector<std::pair<uint32_t, uint32_t>>> written_runs(const Song& song,
                                                                     const std::vector<std::size_t>& voices) {
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> out;
  // With a valid loop or last_clip_wins set, the closing run of every voice starts at the song's
  // end instead of the voice's own last clip end.
  const bool song_wide = (song.loop_on && song.loop_a < song.loop_b && song.loop_r < song.loop_b) ||
                         song.params.last_clip_wins;
  for (const std::size_t v : voices) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    if (v < VOICES) {
      for (const VisibleSpan& span : song.visible_spans(v)) {
        const uint8_t p = song.arrangement[v][span.clip].seq;
        // Counted in 64 bits so that tick plus length cannot wrap.
        for (uint64_t t = span.tick; t < uint64_t(span.tick) + span.len; ++t) {
          const uint64_t step = span.step + (t - span.tick);
          bool written = false;
          // One nonzero byte is enough to count as written; the command is looked up only when the
          // step itself is empty.
          if (const auto s = song.pattern_step(p, step)) written = s->note || s->flags || s->instr || s->vel;
          if (!written)
            if (const auto c = song.pattern_command(p, step)) written = c->kind || c->p1 || c->p2;
          if (!written) continue;
          // A run grows while ticks follow on directly, even across the border between two spans.
          if (!runs.empty() && runs.back().second == t) ++runs.back().second;
          else runs.push_back({uint32_t(t), uint32_t(t + 1)});
        }
      }
    }
    uint32_t end = 0;
    if (song_wide) {
      end = song.end_tick();
    } else if (v < VOICES) {
      for (const ClipInst& c : song.arrangement[v]) end = std::max(end, song.clip_end(c));
    }
    // The closing run is not merged with the one before it, so each voice has at least this one. A
    // voice out of range has nothing else, and starts it at 0 unless the song's end applies.
    runs.push_back({end, UINT32_MAX});
    out.push_back(std::move(runs));
  }
  return out;
}

std::optional<std::pair<uint8_t, Rgba>> drum_shade(const DrumTable& table, std::size_t voice,
                                                   const VoiceColours& colours, std::size_t instrument) {
  static constexpr float kTurn[9] = {0, 14, -14, -14, 14, 0, 0, 14, -14};
  static constexpr float kLight[9] = {0, 0.14f, -0.16f, 0.14f, -0.16f, -0.16f, 0.14f, 0, 0};
  if (instrument >= table.size() || !table[instrument].drum) return std::nullopt;
  unsigned k = 0;
  // The shade depends on how many drums have lower instrument numbers, so making an instrument a
  // drum or not shifts the shades of the drums after it. From the tenth drum on the nine shades
  // repeat.
  for (std::size_t i = 0; i < instrument; ++i) k += table[i].drum ? 1 : 0;
  k %= 9;
  Hsl c = to_hsl(colours[std::min<std::size_t>(voice, 2)]);
  // Adding 360 keeps the result from going negative: hue 5 turned by -14 gives 351.
  c.h = std::fmod(c.h + kTurn[k] + 360.0f, 360.0f);
  c.l = std::clamp(c.l + kLight[k], 0.35f, 0.82f);
  return std::make_pair(table[instrument].note, rgba_of_hsl(c.h, c.s, c.l));
}

std::vector<ClipNote> drum_view_notes(std::vector<ClipNote> notes, const DrumTable& table, std::size_t voice,
                                      const VoiceColours& colours) {
  for (ClipNote& n : notes)
    if (const auto shade = drum_shade(table, voice, colours, n.instrument)) {
      n.drum_row = shade->first;
      n.colour = shade->second;
    }
  return notes;
}

std::optional<std::pair<std::vector<int8_t>, int>> arp_cycle(const Song& song, uint16_t lane) {
  if (lane >= song.lanes.size()) return std::nullopt;
  const Lane& l = song.lanes[lane];
  if (!l.rows.empty() || l.data.empty()) return std::nullopt;
  // Guards the reads below: the positions must be in order and end must lie inside the data.
  if (!(l.start <= l.repeat && l.repeat <= l.end && l.end < l.data.size())) return std::nullopt;
  // With start 4, repeat 6 and end 8 the offsets are those at 5 to 8, and the second value
  // returned is 2.
  const std::size_t from = l.start + (l.start != l.repeat ? 1 : 0);
  std::vector<int8_t> out;
  for (std::size_t i = from; i <= l.end; ++i) out.push_back(int8_t(l.data[i]));
  return std::make_pair(out, int(l.repeat) - int(l.start));
}

std::vector<ProgramEntry> program_entries(const Song& song, const std::vector<ProgramGroup>& groups,
                                          uint16_t own_lane, std::size_t instrument) {
  std::vector<ProgramEntry> out;
  for (const ProgramGroup& g : groups) {
    ProgramEntry e;
    e.lanes = g.lanes;
    if (!g.lanes.empty())
      if (const auto cycle = arp_cycle(song, g.lanes[0])) {
        e.offsets = cycle->first;
        const int diff = cycle->second;
        // The offsets begin one past start when repeat differs, so the repeat position has index
        // diff - 1: with start 4 and repeat 6 that is 1, the offset at position 6.
        e.loop_back = diff > 0 ? std::size_t(diff - 1) : 0;
      }
    for (std::size_t i = 0; i < g.instruments.size(); ++i) {
      const uint8_t n = g.instruments[i];
      const std::string name = n < song.names.size() && !song.names[n].empty() ? song.names[n]
                                                                                 : strf("instrument %02X", unsigned(n));
      if (i) e.instrument_text += "\n";
      e.instrument_text += strf("%02X  ", unsigned(n)) + name;
    }
    e.instrument_count = g.instruments.size();
    std::vector<uint16_t> others;
    for (uint16_t l : g.lanes)
      if (l != own_lane) others.push_back(l);
    // When the group has no lane besides own_lane, sharing stays empty and no question is asked.
    if (!others.empty()) {
      const auto r = song.pick_shared_wave_lane(instrument, others);
      if (r) e.sharing = r->lane;
      else e.sharing = r.error();
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace app
