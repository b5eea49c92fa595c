/*
 * Plays timed events through detect_onsets and reduces the reported delays to one figure per table
 * cell. measure_live builds its own schedule on one image and fills its rows by frame position;
 * measure_song takes ready events and kinds, matched by index, and yields one value per row. For
 * stick, vib and bnd the delay is the first register difference between two runs. A failed or
 * cancelled run ends the measurement with that run's error.
 */
#include "sidcore/render/analysis/take_heard_runs.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "sidcore/render/analysis/detect_onsets.h"
#include "sidcore/render/analysis/take_heard.h"

namespace takeheard {
namespace {

// Half of the 19,656-cycle frame, equal to position_cycle(4); used for events that only set up or
// end a measured one.
constexpr uint32_t kMidFrame = 9828;

struct Measured {
  std::size_t row = 0, k = 0;
};

}  // namespace

morvane::Result<LiveRows> measure_live(const engine::ImageRef& image, uint8_t chip_model, std::size_t voice,
                                       uint8_t instrument, uint8_t note, const std::function<bool()>& cancel) {
  const auto* player = engine::player_image(image.get());
  if (!player) return morvane::fail("the image is not a player image");
  const auto& stick = player->packed.live_rows;
  // detect_onsets refuses a tie event on an image without this symbol, so none is scheduled then.
  const bool tie = player->symbols.map.count("chan_tick.tie") != 0;
  const uint8_t up = uint8_t(std::min<int>(note + 2, 95));

  std::vector<ProbeEvent> events;
  std::vector<std::optional<Measured>> measured;
  // Both lists grow together: measured[i] must describe events[i], because results are read back
  // by the same index.
  auto add = [&](uint64_t frame, uint32_t cycle, uint8_t kind, uint8_t value, uint8_t instr, uint8_t type,
                 std::optional<Measured> m = std::nullopt) {
    events.push_back({1, kind, value, instr, cycle, frame, voice, type});
    measured.push_back(m);
  };
  uint64_t f = 120;
  std::optional<uint64_t> stick_end;
  if (stick) {
    // Three sweeps give each position up to three samples, so the median can drop one stray value.
    for (int sweep = 0; sweep < 3; ++sweep)
      for (uint32_t k = 0; k <= 8; ++k, f += 20) {
        add(f, kMidFrame, 0, note, instrument, 0);
        // The stick moves six frames into a held note; the 20-frame block leaves six frames
        // between the release and the next note.
        add(f + 6, position_cycle(k), 3, stick->first, 0, 3, Measured{3, k});
        add(f + 12, kMidFrame, 3, stick->second, 0, 3);
        add(f + 14, kMidFrame, 2, 0, 0, 2);
      }
    stick_end = f;
  }
  for (int sweep = 0; sweep < 3; ++sweep)
    for (uint32_t k = 0; k <= 8; ++k) {
      add(f, position_cycle(k), 0, note, instrument, 0, Measured{0, k});
      add(f + 7, position_cycle(k), 2, 0, 0, 2, Measured{2, k});
      if (tie) {
        add(f + 16, kMidFrame, 0, note, instrument, 0);
        add(f + 21, position_cycle(k), 1, up, 0, 1, Measured{1, k});
        add(f + 27, kMidFrame, 2, 0, 0, 2);
        f += 36;
      } else {
        f += 16;
      }
    }

  auto first = detect_onsets(image, chip_model, events, f + 20, cancel);
  if (!first) return morvane::fail(first.error());
  std::array<std::array<std::vector<float>, 9>, 5> lists;
  // Row 3 is left out here because its delays come from the register comparison below.
  for (std::size_t i = 0; i < events.size(); ++i)
    if (measured[i] && measured[i]->row != 3 && first->heard[i].heard)
      lists[measured[i]->row][measured[i]->k].push_back(first->heard[i].delay_ms);

  // The stick: where the voice first differs from the same events played without it.
  if (stick_end) {
    // Dropping events shifts the indices, so the second run is read by voice only, never by event
    // index.
    std::vector<ProbeEvent> without;
    for (const ProbeEvent& e : events)
      if (e.kind != 3) without.push_back(e);
    auto second = detect_onsets(image, chip_model, without, *stick_end + 20, cancel);
    if (!second) return morvane::fail(second.error());
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (!measured[i] || measured[i]->row != 3 || !first->effect[i].took) continue;
      // Time counts from the cycle the stick took effect: a first difference 700 cycles later is
      // about 0.71 ms.
      const auto d = first_divergence(second->registers[voice], first->registers[voice], first->effect[i].cycle);
      if (d) lists[3][measured[i]->k].push_back(*d);
    }
  }

  LiveRows rows{};
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t k = 0; k < 9; ++k) rows[r][k] = median(lists[r][k]);
  // Must follow the medians: without tie support row 1 copies the stick's delays, which are NaN
  // when the image has no stick rows.
  if (!tie) rows[1] = rows[3];
  rows[4] = {};
  return rows;
}

morvane::Result<SongValues> measure_song(const engine::ImageRef& a, const engine::ImageRef& b, uint8_t chip_model,
                                         std::span<const ProbeEvent> events, std::span<const ProbeKind> kinds,
                                         const std::function<bool()>& cancel) {
  uint64_t highest = 0;
  for (const ProbeEvent& e : events)
    if (e.source == 0) highest = std::max<uint64_t>(highest, e.when);
  const uint64_t frames = events.empty() ? 512 : 512 + 64 * highest;
  auto run_a = detect_onsets(a, chip_model, events, frames, cancel);
  if (!run_a) return morvane::fail(run_a.error());

  // Only vib and bnd need image B, so its run stops 64 frames after the last of them took effect:
  // frame 100 gives 164 frames.
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < kinds.size() && i < events.size(); ++i)
    if (kinds[i].kind == ProbeKind::vib || kinds[i].kind == ProbeKind::bnd) last = i;
  std::optional<OnsetRun> run_b;
  if (last) {
    const auto& took = run_a->effect[*last];
    const uint64_t b_frames = took.took ? took.cycle / kFrameCycles + 64 : frames;
    auto r = detect_onsets(b, chip_model, events.first(*last + 1), b_frames, cancel);
    if (!r) return morvane::fail(r.error());
    run_b = std::move(*r);
  }

  std::array<std::vector<float>, 5> lists;
  for (std::size_t i = 0; i < kinds.size() && i < events.size(); ++i) {
    const std::size_t v = std::min<std::size_t>(events[i].voice, 2);
    switch (kinds[i].kind) {
      case ProbeKind::plain:
        if (run_a->heard[i].heard) lists[0].push_back(run_a->heard[i].delay_ms);
        break;
      case ProbeKind::tied:
        if (run_a->heard[i].heard) lists[1].push_back(run_a->heard[i].delay_ms);
        break;
      case ProbeKind::release: {
        const std::size_t j = kinds[i].note_index;
        if (j >= events.size() || !run_a->effect[i].took || !run_a->effect[j].took) break;
        // The window opens on a frame boundary, kind + 1 frames past the frame in which the note
        // took effect: frame 10 with kind 2 opens at the start of frame 13.
        const uint64_t open = (run_a->effect[j].cycle / kFrameCycles + events[j].kind + 1) * kFrameCycles;
        if (auto d = release_delay(run_a->gates[v], open, run_a->effect[i].cycle)) lists[2].push_back(*d);
        break;
      }
      case ProbeKind::vib:
      case ProbeKind::bnd: {
        if (!run_b || !run_a->effect[i].took) break;
        const auto d = first_divergence(run_b->registers[v], run_a->registers[v], run_a->effect[i].cycle);
        if (d) lists[kinds[i].kind == ProbeKind::vib ? 3 : 4].push_back(*d);
        break;
      }
      default: break;
    }
  }
  // Plain notes use the lower quartile and the rest the median; an empty list gives NaN.
  return SongValues{lower_quartile(lists[0]), median(lists[1]), median(lists[2]), median(lists[3]),
                    median(lists[4])};
}

}  // namespace takeheard
