/*
 * Times bend lines by packing the song as a probe, tracing the probe's image and packing again
 * with what the trace showed. measure_bend_lines runs that chain, and time_lines does the
 * arithmetic over the frames that first_frames locates. prepare_export settles the question before
 * the export's builds and leaves the outcome in the caller's options: either line_timings is set
 * or measure_lines is cleared, and each of these stops a later build from measuring again.
 */
#include "sidcore/pack3/image/bendmeasure.h"

#include <algorithm>
#include <memory>

#include "sidcore/song/song_tempo.h"

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

const PackLog& quiet() {
  static const PackLog log = [](const std::string&) {};
  return log;
}

}  // namespace

std::map<uint32_t, std::size_t> first_frames(const std::vector<TraceFrame>& trace) {
  std::map<uint32_t, std::size_t> out;
  // emplace keeps an entry that is already there, so later frames of the same tick do not replace
  // the first.
  for (std::size_t i = 0; i < trace.size(); ++i) out.emplace(trace[i].tick, i);
  return out;
}

LineTimings time_lines(const std::vector<TraceFrame>& trace, const std::vector<BendExtra>& lines,
                       uint8_t bend_code, uint32_t tolerance) {
  LineTimings out;
  const std::map<uint32_t, std::size_t> first = first_frames(trace);
  if (first.empty()) return out;
  for (const BendExtra& l : lines) {
    auto o = first.find(l.start_tick);
    if (o == first.end()) continue;
    const std::size_t begin = o->second;
    std::size_t end = 0;
    // The end is exclusive. The trace stops short of the largest end tick, so the line that ends
    // last finds no frame there; a frame on the tick before shows that the trace covered the line.
    if (auto p = first.find(l.end_tick); p != first.end())
      end = p->second;
    else if (l.end_tick > 0 && first.count(l.end_tick - 1))
      end = trace.size();
    else
      continue;
    const auto key = std::make_pair(static_cast<uint8_t>(l.voice), l.start_tick);
    if (begin >= end) {
      // A timing of 0 steps is recorded, unlike the untraced lines above, which get no entry.
      out[key] = {0, std::nullopt};
      continue;
    }
    uint64_t frames = 0;
    std::optional<uint16_t> start;
    const std::size_t v = l.voice < 3 ? static_cast<std::size_t>(l.voice) : 2;
    for (std::size_t x = begin; x < end; ++x) {
      // Frame 0 is compared with itself, so it adds no movement.
      const std::size_t xp = x == 0 ? x : x - 1;
      if (trace[x].fx[v] != bend_code && trace[xp].fx[v] != bend_code) continue;
      const uint32_t now = trace[x].freq[v], before = trace[xp].freq[v];
      // The probe crawls by one a call, so the distance moved is the number of steps. With start
      // 1000 and tolerance 1, going from 0 to 1000 adds 0 and names 1000 the start, then 1000 to
      // 1001 adds 1.
      const uint32_t d = distance(now, before);
      if (d > tolerance) {
        // A jump: it counts only when it lands on the line's start.
        const uint32_t landing = distance(now, l.start_freq);
        if (landing <= tolerance) {
          frames += landing;
          if (!start) start = l.start_freq;
        }
      } else {
        frames += d;
        // Without a jump onto the start, the value before the first movement is taken as the
        // start.
        if (d != 0 && !start) start = static_cast<uint16_t>(before);
      }
    }
    out[key] = {static_cast<uint32_t>(std::min<uint64_t>(frames, 0xFFFFFFFFu)), start};
  }
  return out;
}

// Refusals of the probe packing, its placing or the trace are passed on, but a refused second
// packing gives an empty result, so the caller can keep the packing it has.
Result<Measured> measure_bend_lines(const Song& song, const PackOptions& options,
                                    uint16_t player_addr, CapacitySlot* report,
                                    const MainPass& main, const FrameTrace& trace) {
  if (!trace) return Measured{};
  PackOptions kept = options;
  PackOptions probe = options;
  probe.probe = true;
  CapacitySlot own;
  auto packed = pack(song, probe, quiet(), &own, main);
  if (!packed) return fail(packed.error());
  // Copied out here because placing the image moves the packed song away.
  const std::vector<BendExtra> lines = packed->bend_extras;
  auto image = PlayerImage::place(std::move(*packed), player_addr);
  if (!image) return fail(image.error());
  const auto bend = image->symbols.get("fxtbl_bend"), table = image->symbols.get("fxtbl");
  if (image->symbols.empty() || !bend || !table) return fail("the probe image has no bend line");
  // Only low bytes are subtracted and the result wraps to eight bits, so a table that crosses a
  // page still works: $12fc and $1305 give 9.
  const uint8_t code = static_cast<uint8_t>((*bend & 0xFF) - (*table & 0xFF));
  if (!image->symbols.get("v_fx") || !image->symbols.get("v_freqlo") ||
      !image->symbols.get("v_freqhi"))
    return fail("the probe image has no effect code");
  uint32_t limit = 0;
  for (const BendExtra& l : lines) limit = std::max(limit, l.end_tick);
  auto frames = trace(*image, limit);
  if (!frames) return fail(frames.error());
  const uint32_t tolerance = std::max<uint32_t>(1, song::song_calls_per_frame(song.params));
  kept.line_timings =
      std::make_shared<const LineTimings>(time_lines(*frames, lines, code, tolerance));
  CapacitySlot second;
  auto again = pack(song, kept, quiet(), &second, main);
  if (!again) return Measured{};
  if (report) *report = std::move(second);
  return Measured{std::make_pair(std::move(kept), std::move(*again))};
}

// The first packing only shows whether the song has bend lines; its result and its capacity report
// are dropped. When there are none, the options stay as they were.
Result<void> PlayerImage::prepare_export(const Song& song, PackOptions& options,
                                         uint16_t player_addr, const MainPass& main,
                                         const FrameTrace& trace) {
  if (!options.measure_lines || options.probe || options.line_timings) return {};
  PackOptions copy = options;
  CapacitySlot dropped;
  auto packed = pack(song, copy, quiet(), &dropped, main);
  if (!packed) return fail(packed.error());
  if (packed->bend_extras.empty()) return {};
  // Without a trace no line can be measured: the builds take the bend packer's own lengths.
  if (!trace) {
    options.measure_lines = false;
    return {};
  }
  auto measured = measure_bend_lines(song, options, player_addr, nullptr, main, trace);
  if (!measured) return fail(measured.error());
  if (!*measured)
    options.measure_lines = false;
  else
    options.line_timings = (*measured)->first.line_timings;
  return {};
}

}  // namespace pack3
