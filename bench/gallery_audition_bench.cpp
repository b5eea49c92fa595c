// A gallery audition's start: a GoatTracker song imported, the instrument page open on its first
// instrument with the waveform program gallery open, and the pointer moved onto another
// program's cell. Timed in wall time from the frame that carries the hover to the moment the
// audio callback has taken the auditioned image (the engine plays it from that buffer on); the
// counters give the part until the image is ready for the callback, and one callback buffer of
// the engine's own clock to hold them against.
#if MORVANE_WITH_GUI

#include "app/app.h"
#include "app_bench_kit.h"
#include "app/hosts/instrument_host.h"
#include "bench_songs.h"

#include "views/instrument/instrument_page.h"
#include "views/instrument/picker.h"

#include "sidcore/engine/supervisor.h"
#include "sidcore/publish/publish.h"
#include "sidcore/store/lib.h"

#include "deckwork/kit.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace gallery_audition_bench {

using Clock = std::chrono::steady_clock;

struct Gallery {
  app_bench::BenchApp bench;
  void frame() {
    if (bench.fonts.needs_rebuild()) bench.fonts.rebuild();
    bench.ui->begin_frame(ImVec2(1920, 1440), 1.0f, 1.0f / 60.0f);
    bench.app->frame(*bench.ui, bench.host);
    bench.ui->end_frame();
  }
  void move(ImVec2 at) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(at.x), e.motion.y = int(at.y);
    bench.ui->queue().push(e);
  }
  void click(ImVec2 at) {
    move(at);
    frame();
    for (const bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = int(at.x), e.button.y = int(at.y);
      bench.ui->queue().push(e);
      frame();
    }
  }
  std::optional<ImRect> part(const std::string& name) const {
    for (const auto& [n, r] : bench.app->instrument_page->pickers.rects)
      if (n == name) return r;
    return std::nullopt;
  }
};

// The callback holds no image waiting and no data pass is due: it plays what was published last.
bool image_taken() {
  const bool waiting = lib::PUBLISHED.pending_image.with(
      [](const std::optional<std::shared_ptr<const lib::BuiltImage>>& p) { return p.has_value(); });
  return !waiting && !lib::PUBLISHED.data_pass_pending.load();
}

// Frames at the UI's pace (one each 16 ms) while polling `done` every half millisecond, for at
// most 5 s; when it came true, or none.
template <class F>
std::optional<Clock::time_point> poll_until(Gallery& g, F done) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  auto next_frame = Clock::now() + std::chrono::milliseconds(16);
  while (Clock::now() < end) {
    if (done()) return Clock::now();
    if (Clock::now() >= next_frame) {
      g.frame();
      next_frame += std::chrono::milliseconds(16);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::nullopt;
}

void BM_GalleryAuditionStart(benchmark::State& state) {
  static Gallery* g = new Gallery;
  auto song = bench_songs::goattracker_song("consultant.sng");
  if (!song) {
    state.SkipWithError(("no fixture song: " + song.error()).c_str());
    return;
  }
  lib::install_new(std::move(*song), "Load");
  app::open_instrument_page(*g->bench.app, 0);
  for (int i = 0; i < 30; ++i) g->frame();  // fonts baked, the first image taken, caches warm
  const std::optional<ImRect> button = g->part("wave picker");
  if (!button) {
    state.SkipWithError("the waveform program picker is not drawn");
    return;
  }
  g->click(button->GetCenter());
  g->frame();
  // The cells of programs the open instrument can join (not its own, no refusal).
  std::vector<ImRect> cells;
  if (const auto list = instrument::wave_program_list(0))
    for (std::size_t i = 0; i < list->entries.size(); ++i)
      if (std::holds_alternative<instrument::WaveTake>(list->entries[i].take) &&
          std::find(list->entries[i].lanes.begin(), list->entries[i].lanes.end(), list->own_lane) == list->entries[i].lanes.end())
        if (const auto r = g->part("wave cell " + std::to_string(i))) cells.push_back(*r);
  if (cells.empty()) {
    state.SkipWithError("the gallery shows no other waveform program");
    return;
  }
  if (cells.size() < 2) {
    state.SkipWithError("the gallery shows fewer than two other waveform programs");
    return;
  }
  // The pointer goes from cell to cell, as along the gallery: each hover auditions its program
  // afresh on the song as it was.
  g->move(cells[0].GetCenter());
  g->frame();
  g->frame();
  double ready_ms = 0, within = 0, taken_max_ms = 0;
  std::size_t k = 1, n = 0;
  for (auto _ : state) {
    // From rest: the callback playing the last hovered program's image.
    state.PauseTiming();
    (void)poll_until(*g, image_taken);
    const uint32_t serial = lib::PUBLISHED.image_serial.load();
    const ImVec2 at = cells[k++ % cells.size()].GetCenter();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    g->move(at);
    g->frame();  // the hover's request
    const auto ready = poll_until(*g, [&] { return lib::PUBLISHED.image_serial.load() != serial; });
    const auto taken = poll_until(*g, [&] { return lib::PUBLISHED.image_serial.load() != serial && image_taken(); });
    if (!ready || !taken || !lib::audition_active()) {
      const std::string why = std::string("the hovered program was not auditioned (") + (ready ? "" : "no new image, ") +
                              (taken ? "" : "not taken, ") + (lib::audition_active() ? "" : "no audition") + ")";
      state.SkipWithError(why.c_str());
      break;
    }
    const double r = std::chrono::duration<double, std::milli>(*ready - t0).count();
    ready_ms += r;
    within += r <= 1000.0 * engine::kClockFrames / engine::kClockRate;
    ++n;
    const double t = std::chrono::duration<double, std::milli>(*taken - t0).count();
    taken_max_ms = std::max(taken_max_ms, t);
    state.SetIterationTime(t / 1000);
  }
  lib::cancel_audition();
  g->frame();
  if (n > 0) {
    state.counters["buffer_ms"] = 1000.0 * engine::kClockFrames / engine::kClockRate;
    state.counters["ready_ms"] = ready_ms / double(n);
    state.counters["ready_within_buffer"] = within / double(n);
    state.counters["taken_max_ms"] = taken_max_ms;
  }
}
BENCHMARK(BM_GalleryAuditionStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace gallery_audition_bench

#endif
