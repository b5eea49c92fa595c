// The window's start-up and idle cost: from nothing to the first presented frame, and the
// CPU time of one frame of the empty window. Both need a display (run under xvfb-run).
#if MORVANE_WITH_GUI

#include "deckwork/shell.h"
#include "deckwork/style.h"
#include "deckwork/theme.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One frame of the bare window: the theme applied and the window cleared (the App's own frame
// is measured in app_bench.cpp).
void start_frame(deckwork::Shell& shell) {
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  shell.pump_events();
  shell.begin_frame();
  deckwork::apply_theme(shell.ui().context(), theme);
  shell.set_clear_color(theme.bg);
  shell.end_frame();
}

deckwork::ShellOptions options() {
  deckwork::ShellOptions o;
  o.vsync = false;
  return o;
}

// Start of the window system to the first frame on screen, as the program does it.
void BM_WindowFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    auto shell = deckwork::Shell::open(options());
    if (!shell) {
      state.SkipWithError(shell.error().c_str());
      return;
    }
    start_frame(**shell);
  }
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// CPU time of one frame of the empty window (all threads of the process, the GL driver's
// too). Idle: nothing changed, so the frame is laid out but not drawn again; drawn: forced.
void window_frame_cpu(benchmark::State& state, bool force) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  auto shell = deckwork::Shell::open(options());
  if (!shell) {
    state.SkipWithError(shell.error().c_str());
    return;
  }
  for (int i = 0; i < 5; ++i) start_frame(**shell);  // fonts baked, caches warm
  for (auto _ : state) {
    if (force) (*shell)->force_present();
    const double c0 = cpu_seconds();
    start_frame(**shell);
    state.SetIterationTime(cpu_seconds() - c0);
  }
}
void BM_WindowIdleFrameCpu(benchmark::State& state) { window_frame_cpu(state, false); }
void BM_WindowDrawnFrameCpu(benchmark::State& state) { window_frame_cpu(state, true); }
BENCHMARK(BM_WindowIdleFrameCpu)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
BENCHMARK(BM_WindowDrawnFrameCpu)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

}  // namespace

#endif
