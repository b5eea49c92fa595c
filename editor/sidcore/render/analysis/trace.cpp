/*
 * Steps a live player frame by frame and notes what happened. record_run samples ticks,
 * frequencies and effect codes, first_frames indexes such a run by tick, and tick_calls separately
 * finds the call that starts each tick. Both playing functions advance the caller's player, so it
 * must be restarted before each.
 */
#include "sidcore/render/analysis/trace.h"

#include <algorithm>

#include "sidcore/pack3/image/image.h"

namespace slides {

std::optional<RunRecord> record_run(engine::LivePlayer& player, uint32_t end_tick, bool with_writes,
                                    const std::atomic<bool>* stop) {
  const pack3::PlayerImage* image = player.image();
  if (!image) return std::nullopt;
  const auto fx = image->symbols.get("v_fx"), lo = image->symbols.get("v_freqlo"),
             hi = image->symbols.get("v_freqhi");
  if (!fx || !lo || !hi) return std::nullopt;
  RunRecord run;
  for (uint32_t f = 0; f < kMaxRunFrames; ++f) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    player.play_frame();
    const uint32_t tick = player.tick();
    // Checked before anything is stored, so the frame that ends the run leaves no entry in any
    // list.
    if (tick >= end_tick) break;
    if (!run.ticks.empty() && tick < run.ticks.back()) break;
    run.ticks.push_back(tick);
    std::array<uint32_t, 3> fr{};
    std::array<uint8_t, 3> fxs{};
    for (uint8_t v = 0; v < 3; ++v) {
      fr[v] = player.peek_voice(*lo, v) | uint32_t{player.peek_voice(*hi, v)} << 8;
      fxs[v] = player.peek_voice(*fx, v);
    }
    run.freqs.push_back(fr);
    run.fx.push_back(fxs);
    if (with_writes) {
      std::vector<envelope::Write> ws;
      const uint64_t start = player.frame_start();
      for (const engine::RegWrite& w : player.writes()) {
        const uint8_t r = w.reg;
        if (r > 20 || r % 7 < 4) continue;
        // A write stamped before the frame start counts as offset 0 instead of wrapping to a huge
        // unsigned number.
        const uint64_t c = w.cycle >= start ? w.cycle - start : 0;
        ws.push_back({uint32_t(std::min<uint64_t>(c, UINT32_MAX)), r, w.value});
      }
      run.writes.push_back(std::move(ws));
    }
  }
  return run;
}

std::unordered_map<uint32_t, std::size_t> first_frames(const RunRecord& run) {
  std::unordered_map<uint32_t, std::size_t> map;
  map.reserve(run.ticks.size() / 2 + 1);
  // Walking backwards lets the earliest frame overwrite later ones: ticks 0, 0, 1 map 0 to frame 0
  // and 1 to frame 2.
  for (std::size_t i = run.ticks.size(); i-- > 0;) map[run.ticks[i]] = i;
  return map;
}

std::vector<uint32_t> tick_calls(engine::LivePlayer& player, uint32_t count) {
  std::vector<uint32_t> calls;
  calls.reserve(count);
  const uint32_t n = player.one_call ? 1 : std::max<uint8_t>(1, player.calls_per_frame());
  uint32_t frame_first_call = 0;
  uint32_t quiet = 0;
  for (uint32_t f = 0; f < kMaxRunFrames * 4 && calls.size() < count && !player.ended(); ++f) {
    const uint32_t before = player.steps_started();
    player.play_frame();
    if (!player.fault().empty()) break;
    const uint32_t after = player.steps_started();
    if (after < before) break;  // the player went back to an earlier step
    if (after == before) {
      if (++quiet > kMaxRunFrames) break;
    } else {
      quiet = 0;
    }
    // Only the next expected step is taken, so calls[i] belongs to step i. At two calls a frame, a
    // mark at call 1 of the third frame gives 4 + 1 = 5.
    for (const auto& [call, step] : player.step_marks())
      if (step == calls.size() && calls.size() < count) calls.push_back(frame_first_call + call);
    // Steps a frame's marks could not hold start at the frame's first call.
    while (calls.size() < std::min(after, count)) calls.push_back(frame_first_call);
    frame_first_call += n;
  }
  // Missing ticks continue by the last gap: calls 0, 6, 12 with a count of 5 add 18 and 24. With
  // fewer than two known starts the gap is one frame's calls.
  const uint32_t length = calls.size() >= 2 ? std::max<uint32_t>(1, calls.back() - calls[calls.size() - 2])
                                            : std::max<uint32_t>(1, n);
  while (calls.size() < count)
    calls.push_back(calls.empty() ? 0 : calls.back() + length);
  return calls;
}

}  // namespace slides
