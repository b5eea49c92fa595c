/*
 * Puts the clips of a recorded take into a song and, when the song's tables have no room, thins
 * out the take's bends until it builds. Chords become arpeggio lanes of the song first, then the
 * clips' ARP cells are rewritten to those lanes, and the clips are added last. The same path runs
 * on a throwaway copy of the song to learn whether a build would be refused. That answer drives
 * the bend fitting, which starts again from the wheel kept in each clip.
 */
#include "live/take_land.h"

#include "live/take_ops.h"

#include "sidcore/render/export_plan.h"
#include "sidcore/song/chords.h"
#include "sidcore/store/preview_build.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>

namespace live {

namespace {

constexpr uint8_t kLandArp = 16;  // the ARP command's kind
constexpr uint8_t kLandGateOff = 96;

// A tied note (flag 0x80) does not count, so an arpeggio runs on through it.
bool struck(const TakeClip& c, std::size_t k) {
  const uint8_t note = c.steps[k * STEP_BYTES];
  return note >= 1 && note <= 95 && !(c.steps[k * STEP_BYTES + 1] & 0x80);
}

bool cell_empty(const TakeClip& c, std::size_t k) { return c.cells[k * 3] == 0; }

void put_arp_stop(TakeClip& c, std::size_t k) {
  c.cells[k * 3] = kLandArp, c.cells[k * 3 + 1] = 0, c.cells[k * 3 + 2] = 0;
}

}  // namespace

// Gives one entry per chord, in order, so that a chord's place in the list still finds its lane. A
// chord with no lane, or one past 255 that a cell's byte can't hold, gets a false entry instead of
// being skipped.
std::vector<std::pair<bool, uint8_t>> map_take_chords(Song& song, const std::vector<TakeChord>& chords, bool name) {
  std::vector<std::pair<bool, uint8_t>> out;
  for (const TakeChord& c : chords) {
    const std::vector<uint8_t> steps(c.offsets.begin(), c.offsets.end());
    const std::optional<uint16_t> lane = song.arpeggio_for_chord(steps, c.speed);
    if (!lane || *lane > 255) {
      out.emplace_back(false, 0);
      continue;
    }
    // A lane that already has a name keeps it.
    if (name && song.lanes[*lane].name.empty())
      if (const auto chord = song::chord_name(c.offsets)) song.name_arpeggio(*lane, *chord);
    out.emplace_back(true, uint8_t(*lane));
  }
  return out;
}

void stop_take_arps(std::vector<TakeClip>& clips) {
  // Sorts indices, not the clips, since apply_take_to_song returns its results in the clips'
  // order.
  std::vector<std::size_t> order(clips.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(clips[a].voice, clips[a].start) < std::pair(clips[b].voice, clips[b].start);
  });
  std::map<uint8_t, bool> running;  // per voice: an arpeggio plays
  for (const std::size_t i : order) {
    TakeClip& c = clips[i];
    // Carried from clip to clip of a voice, so an arpeggio begun in one is stopped in the next.
    bool& on = running[c.voice];
    const std::size_t n = std::min(c.steps.size() / STEP_BYTES, c.cells.size() / 3);
    for (std::size_t k = 0; k < n; ++k) {
      if (c.steps[k * STEP_BYTES] == kLandGateOff) {
        // With the cell taken, the arpeggio still counts as running and the next struck note deals
        // with it.
        if (on && cell_empty(c, k)) put_arp_stop(c, k), on = false;
      } else if (struck(c, k)) {
        if (c.cells[k * 3] == kLandArp) {
          on = c.cells[k * 3 + 1] != 0;
        } else if (on) {
          // The first free cell from the note up to the next struck one takes the stop: with a BND
          // on the note's step 4, it goes to step 5.
          for (std::size_t j = k; j < n && (j == k || !struck(c, j)); ++j)
            if (cell_empty(c, j)) {
              put_arp_stop(c, j);
              break;
            }
          on = false;
        }
      }
    }
  }
}

std::vector<AddedTakeClip> apply_take_to_song(Song& song, std::vector<TakeClip> clips,
                                              const std::vector<TakeChord>& chords, bool name) {
  // ARP cells hold 1-based chord indices until here; 0 and unmapped ones are cleared.
  std::vector<std::pair<bool, uint8_t>> table{{false, 0}};
  // The entry already at 0 makes the 1-based indices fit: if the first chord got lane 5, table[1]
  // is 5 and a cell holding 1 becomes 5.
  for (const auto& m : map_take_chords(song, chords, name)) table.push_back(m);
  std::vector<std::vector<uint8_t>> cells;
  for (const TakeClip& c : clips) cells.push_back(c.cells);
  cells = remap_arp_cells(cells, table);
  for (std::size_t i = 0; i < clips.size(); ++i) clips[i].cells = std::move(cells[i]);
  // Must follow the remap, which would clear the stops, as their index is 0.
  if (song.params.arp_sticky) stop_take_arps(clips);
  std::vector<AddedTakeClip> out;
  for (TakeClip& c : clips) {
    AddedTakeClip a;
    // A clip with no steps adds nothing without a refusal: the clip count tells.
    const std::size_t before = c.voice < VOICES ? song.arrangement[c.voice].size() : 0;
    if (c.voice < VOICES && song.add_clip(c.voice, c.start, std::move(c.steps), std::move(c.cells), 0, "Take") &&
        song.arrangement[c.voice].size() > before) {
      a = {true, c.voice, before};
      // The wheel as played stays with the new pattern, for fitting its bend points again.
      if (!c.wheel.empty())
        song.set_take_wheel(song.arrangement[c.voice][before].seq,
                            std::make_shared<const TakeWheel>(TakeWheel{std::move(c.wheel), c.tolerance}));
    }
    out.push_back(a);
  }
  return out;
}

namespace {

bool has_take_bends(const TakeClip& c) {
  for (std::size_t k = 0; k * 3 < c.cells.size(); ++k)
    if (c.cells[k * 3] == CMD_BND) return true;
  return false;
}

void clear_take_bends(TakeClip& c) {
  for (std::size_t k = 0; k * 3 + 2 < c.cells.size(); ++k)
    if (c.cells[k * 3] == CMD_BND) std::fill_n(c.cells.begin() + std::ptrdiff_t(k * 3), 3, uint8_t(0));
}

std::string cents_text(float cents) { return std::to_string(std::lround(cents)); }

}  // namespace

void refit_take_bends(TakeClip& clip, float tolerance) {
  if (clip.wheel.empty()) return;
  clear_take_bends(clip);
  // The kept wheel counts from the clip's start; the fitting reads song positions.
  std::vector<std::pair<double, float>> line;
  // In a clip starting at 32, a wheel point at 4 becomes 36.
  for (const auto& [t, v] : clip.wheel) line.emplace_back(t + double(clip.start), v);
  std::vector<TakeClip> one{std::move(clip)};
  refit_take_bends_on_notes(one, line, tolerance);
  clip = std::move(one.front());
}

// Works on its own copy of the song, so the caller's stays as it was.
std::optional<std::string> take_song_refusal(Song song, const std::vector<TakeClip>& clips,
                                             const std::vector<TakeChord>& chords) {
  apply_take_to_song(song, clips, chords, false);
  if (auto image = render::image_for_song(song); !image) return image.error();
  return lib::build_error_for(std::move(song));
}

// Returns a message only if the bends were changed. Nothing returned means either that the clips
// fit or that they are refused even without bends, so the caller can't take it as success.
std::optional<std::string> fit_take_bends_to_room(std::vector<TakeClip>& clips, float recorded,
                                                  const TakeBuildRefusal& refusal) {
  if (std::none_of(clips.begin(), clips.end(), has_take_bends)) return std::nullopt;
  const std::optional<std::string> reason = refusal(clips);
  if (!reason) return std::nullopt;
  const std::vector<TakeClip> as_recorded = clips;
  // Each round fits from the kept wheel, not from the round before, so errors don't add up.
  for (const float cents : {20.0f, 40.0f, 80.0f}) {
    for (TakeClip& c : clips) refit_take_bends(c, cents);
    if (!refusal(clips))
      return "the take's bends got fewer dots, each line within " + cents_text(cents) + " cents of what you played instead of " +
             cents_text(recorded) + ", since the song's tables had no room for more: " + *reason;
  }
  // Without bends the pattern keeps no wheel: there are no dots to fit again.
  for (TakeClip& c : clips) clear_take_bends(c), c.wheel.clear(), c.tolerance = 0;
  if (!refusal(clips)) return "the take's bends were left out, since the song's tables had no room for them: " + *reason;
  // Bends weren't the cause, so the take gets them back.
  clips = as_recorded;
  return std::nullopt;
}

}  // namespace live
