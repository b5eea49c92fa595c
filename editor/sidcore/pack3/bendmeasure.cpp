/*
 * Measures the bends of a song by running its player on the emulated 6502. A probe pack is placed
 * in memory and traced frame by frame, the trace is reduced to one timing for each voice and start
 * tick, and a second pack uses these timings. prepare_export passes just the timings on to the
 * caller's options. If the second pack fails, that is no error: the result is empty and measuring
 * is switched off.
 */
#include "sidcore/pack3/bendmeasure.h"

#include <algorithm>
#include <memory>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/song/song_tempo.h"

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

// Bounds the trace when the last tick is never reached, for instance when the image has no
// speed_counter.
constexpr uint32_t kTraceFrames = 60000;

uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

std::vector<LineSpan> line_spans(const Packed&) { return {}; }

// Runs init once, then records one entry per frame after that frame's play calls. A tick_limit of
// 0 gives an empty trace.
Result<std::vector<TraceFrame>> trace_voices(const PlayerImage& image, uint32_t tick_limit,
                                             uint32_t max_frames, uint8_t calls) {
  auto fx = image.symbols.get("v_fx"), lo = image.symbols.get("v_freqlo"),
       hi = image.symbols.get("v_freqhi");
  if (!fx || !lo || !hi) return fail("the probe image has no effect code");
  auto init = image.symbols.get("init"), play = image.symbols.get("play");
  if (!init) return fail("player3 has no `init`");
  if (!play) return fail("player3 has no `play`");
  auto counter = image.symbols.get("speed_counter");
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(image.memory.begin(), image.memory.end(), mem->ram.begin());
  cpu6502::Cpu6502 cpu;
  if (auto ok = cpu.run_call(*mem, *init); !ok) return fail(ok.error());
  std::vector<TraceFrame> trace;
  uint32_t tick = 0;
  for (uint32_t f = 0; f < max_frames; ++f) {
    // A counter at zero before play means that this frame begins a new tick. Frame 0 is left out
    // so that the first tick is 0.
    if (f > 0 && counter && mem->ram[*counter] == 0) ++tick;
    if (tick >= tick_limit) break;
    for (uint8_t c = 0; c < std::max<uint8_t>(calls, 1); ++c) {
      if (auto ok = cpu.run_call(*mem, *play); !ok) return fail(ok.error());
      // The register writes are not used, and the log would otherwise grow over the whole trace.
      mem->log.clear();
    }
    TraceFrame t;
    t.tick = tick;
    for (int v = 0; v < 3; ++v) {
      // The variables of the voices lie 7 bytes apart, so voice 2 is read at +14. The cast keeps
      // the index within 64K.
      t.freq[v] = static_cast<uint16_t>(mem->ram[static_cast<uint16_t>(*hi + 7 * v)] << 8 |
                                        mem->ram[static_cast<uint16_t>(*lo + 7 * v)]);
      t.fx[v] = mem->ram[static_cast<uint16_t>(*fx + 7 * v)];
    }
    trace.push_back(t);
  }
  return trace;
}

std::map<uint32_t, std::size_t> first_frames(const std::vector<TraceFrame>& trace) {
  std::map<uint32_t, std::size_t> out;
  // emplace leaves an existing key alone, so the first frame of a tick wins: ticks 0, 0, 1 give 0
  // at index 0 and 1 at index 2.
  for (std::size_t i = 0; i < trace.size(); ++i) out.emplace(trace[i].tick, i);
  return out;
}

// Adds up, for each line, the frequency changes made while the bend effect is active. A line whose
// start tick was not traced gets no entry.
LineTimings time_lines(const std::vector<TraceFrame>& trace, const std::vector<LineSpan>& lines,
                       uint8_t bend_code, uint32_t tolerance) {
  LineTimings out;
  std::map<uint32_t, std::size_t> first = first_frames(trace);
  if (first.empty()) return out;
  for (const LineSpan& l : lines) {
    auto o = first.find(l.start);
    if (o == first.end()) continue;
    std::size_t O = o->second, P = 0;
    // The end tick is exclusive. The trace stops before its tick limit, so a line ending there has
    // no frame for its end and runs to the end of the trace instead.
    if (auto p = first.find(l.end); p != first.end())
      P = p->second;
    else if (l.end > 0 && first.count(l.end - 1))
      P = trace.size();
    else
      continue;
    auto key = std::make_pair(l.voice, l.start);
    if (O >= P) {
      out[key] = {0, std::nullopt};
      continue;
    }
    uint64_t frames = 0;
    std::optional<uint16_t> start;
    const std::size_t v = l.voice < 3 ? l.voice : 2;
    for (std::size_t x = O; x < P; ++x) {
      std::size_t xp = x == 0 ? x : x - 1;
      // Looking at the frame before as well keeps the change that shows up just as the effect code
      // goes away.
      if (trace[x].fx[v] != bend_code && trace[xp].fx[v] != bend_code) continue;
      uint32_t now = trace[x].freq[v], before = trace[xp].freq[v];
      uint32_t d = distance(now, before);
      // A change above the tolerance is a jump, not a bend step, and counts only when it lands
      // near f0, with its distance from f0. With tolerance 2 and f0 1000, 5000 to 1001 adds 1,
      // 1001 to 1003 adds 2, and 5000 to 3000 adds nothing.
      if (d > tolerance) {
        uint32_t landing = distance(now, l.f0);
        if (landing <= tolerance) {
          frames += landing;
          if (!start) start = l.f0;
        }
      } else {
        frames += d;
        if (d != 0 && !start) start = static_cast<uint16_t>(before);
      }
    }
    out[key] = {static_cast<uint32_t>(std::min<uint64_t>(frames, 0xFFFFFFFFu)), start};
  }
  return out;
}

Result<Measured> measure_bend_lines(const Song& song, const PackOptions& options,
                                    uint16_t player_addr, CapacitySlot* report,
                                    const MainPass& main) {
  PackOptions kept = options;
  PackOptions probe = options;
  probe.probe = true;
  PackLog quiet = [](const std::string&) {};
  CapacitySlot own;
  auto packed = pack(song, probe, quiet, &own, main);
  if (!packed) return fail(packed.error());
  std::vector<LineSpan> lines = line_spans(*packed);
  auto image = PlayerImage::place(std::move(*packed), player_addr);
  if (!image) return fail(image.error());
  auto bend = image->symbols.get("fxtbl_bend"), table = image->symbols.get("fxtbl");
  if (image->symbols.empty() || !bend || !table) return fail("the probe image has no bend line");
  // The code is the distance from fxtbl to fxtbl_bend modulo 256, so low bytes suffice even across
  // a page: $1105 and $10F0 give $15.
  uint8_t code = static_cast<uint8_t>((*bend & 0xFF) - (*table & 0xFF));
  uint32_t limit = 0;
  for (const LineSpan& l : lines) limit = std::max(limit, l.end);
  auto trace = trace_voices(*image, limit, kTraceFrames, calls_per_frame(image->packed));
  if (!trace) return fail(trace.error());
  uint32_t tolerance = std::max<uint32_t>(1, song::song_calls_per_frame(song.params));
  kept.line_timings = std::make_shared<const LineTimings>(time_lines(*trace, lines, code, tolerance));
  CapacitySlot second;
  auto again = pack(song, kept, quiet, &second, main);
  if (!again) return Measured{};
  // The caller's report is written only once the second pack has succeeded.
  if (report) *report = std::move(second);
  return Measured{std::make_pair(std::move(kept), std::move(*again))};
}

Result<void> PlayerImage::prepare_export(const Song& song, PackOptions& options,
                                         uint16_t player_addr, const MainPass& main) {
  // Timings already present, or a probe pack, end it here, so a second call does not measure
  // again.
  if (!options.measure_lines || options.probe || options.line_timings) return {};
  PackOptions copy = options;
  CapacitySlot dropped;
  auto packed = pack(song, copy, [](const std::string&) {}, &dropped, main);
  if (!packed) return fail(packed.error());
  if (line_spans(*packed).empty()) return {};
  auto measured = measure_bend_lines(song, options, player_addr, nullptr, main);
  if (!measured) return fail(measured.error());
  if (!*measured)
    options.measure_lines = false;
  else
    options.line_timings = (*measured)->first.line_timings;
  return {};
}

}  // namespace pack3
