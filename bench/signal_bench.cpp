// The signal path's speed: the UI thread's CPU for one frame of the strip (its reads of the song
// capture and its drawing) at its widest window, 512 frames across a 1920-point strip, while a
// held note plays and the capture holds more than those frames. The rest of the App's frame runs
// between the timed strips and is not counted.
#if MORVANE_WITH_GUI

#include "app/app.h"
#include "app_bench_kit.h"
#include "app/windows/signal_host.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"

#include "deckwork/kit.h"
#include "deckwork/theme.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace signal_bench {

double thread_cpu_seconds() { return app_bench::cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }

using Strip = app_bench::BenchApp;

// One App for the benchmarks of this file.
Strip* bench_app() {
  static Strip* s = new Strip;
  return s;
}

void BM_SignalPathWidestFrameCpu(benchmark::State& state) {
  Strip* s = bench_app();
  deckwork::Ui& ui = *s->ui;
  app::App* a = s->app.get();
  app::SignalHost& h = app::signal_host(*a);
  h.view.zoom = 512;
  lib::set_signal_path_open(true);
  double strip_cpu = 0;
  auto frame = [&](bool timed) {
    if (s->fonts.needs_rebuild()) s->fonts.rebuild();
    ui.begin_frame(ImVec2(1920, 1440), 1.0f, 1.0f / 60.0f);
    a->frame(ui, s->host);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 320));
    ImGui::Begin("bench strip", nullptr, ImGuiWindowFlags_NoDecoration);
    const double c0 = thread_cpu_seconds();
    app::draw_signal_path(*a, deckwork::THEMES[0].theme, 0, 310);
    if (timed) strip_cpu = thread_cpu_seconds() - c0;
    ImGui::End();
    ui.end_frame();
  };
  SDL_Event z{};
  z.type = SDL_KEYDOWN;
  z.key.keysym.sym = SDLK_z;
  z.key.keysym.scancode = SDL_SCANCODE_Z;
  ui.queue().push(z);
  // The capture fills at 50 frames a second: past 514 frames the window is at its widest.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (lib::replay_trace_span().second < 520 && std::chrono::steady_clock::now() < until) {
    frame(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (h.window.frames < 512) {
    const std::string why = "the capture never reached 514 frames: " + std::to_string(lib::replay_trace_span().second) +
                            " held, " + std::to_string(h.window.frames) + " in the window";
    state.SkipWithError(why.c_str());
  }
  for (auto _ : state) {
    frame(true);
    state.SetIterationTime(strip_cpu);
  }
  z.type = SDL_KEYUP;
  ui.queue().push(z);
  frame(false);
  lib::set_signal_path_open(false);
}
BENCHMARK(BM_SignalPathWidestFrameCpu)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

// The frames view's Graph: the UI thread's CPU for one frame of it (the model kept, every row
// drawn, the pointer over a frame) over a held-frame run of the note held 64 steps, in a panel
// 1920 points wide.
void BM_FramesGraphFrameCpu(benchmark::State& state) {
  Strip* s = bench_app();
  deckwork::Ui& ui = *s->ui;
  app::App* a = s->app.get();
  app::SignalHost& h = app::signal_host(*a);
  h.view.hold = 64;
  a->tabs.layout.framesform = true;
  double graph_cpu = 0;
  auto frame = [&](bool timed) {
    if (s->fonts.needs_rebuild()) s->fonts.rebuild();
    ui.begin_frame(ImVec2(1920, 1440), 1.0f, 1.0f / 60.0f);
    a->frame(ui, s->host);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 700));
    ImGui::Begin("bench graph", nullptr, ImGuiWindowFlags_NoDecoration);
    const double c0 = thread_cpu_seconds();
    app::draw_frames_view(*a, deckwork::THEMES[0].theme, 0, 680);
    if (timed) graph_cpu = thread_cpu_seconds() - c0;
    ImGui::End();
    ui.end_frame();
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!h.graph_last && std::chrono::steady_clock::now() < until) {
    frame(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!h.graph_last) state.SkipWithError(h.still_error.value_or("the run never arrived").c_str());
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 600;
  m.motion.y = 300;
  ui.queue().push(m);
  frame(false);
  for (auto _ : state) {
    frame(true);
    state.SetIterationTime(graph_cpu);
  }
  state.counters["frames"] = double(h.graph_last ? h.graph_last->last_drawn + 1 : 0);
}
BENCHMARK(BM_FramesGraphFrameCpu)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace signal_bench

#endif
