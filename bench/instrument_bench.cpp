// The instrument page's speed: the CPU of one App frame at 1920 x 1440 with the instrument page
// open, every panel unfolded and a note held on the computer keyboard, in a window-less toolkit
// context (the frame's own work: the page, the list, the panels and the rest of the main window).
#if MORVANE_WITH_GUI

#include "app/app.h"
#include "app_bench_kit.h"
#include "app/hosts/instrument_host.h"

#include "views/instrument/instrument_page.h"

#include "sidcore/store/engine_start.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include "deckwork/kit.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <memory>

namespace instrument_bench {

double cpu_seconds() { return app_bench::cpu_seconds(CLOCK_PROCESS_CPUTIME_ID); }

using Page = app_bench::BenchApp;

void BM_InstrumentPageFrameCpu(benchmark::State& state) {
  static Page* page = new Page;
  deckwork::FontCache& fonts = page->fonts;
  deckwork::Ui& ui = *page->ui;
  app_bench::NoWindow& host = page->host;
  app::App* a = page->app.get();
  // Eight named instruments, the page open on the first with every panel unfolded.
  lib::edit_song("Bench instruments", [](Song& s) {
    while (s.names.size() < 8) s.add_instrument();
    for (std::size_t i = 0; i < 8; ++i) s.names[i] = "instrument " + std::to_string(i);
  });
  app::open_instrument_page(*a, 0);
  auto frame = [&] {
    if (fonts.needs_rebuild()) fonts.rebuild();
    ui.begin_frame(ImVec2(1920, 1440), 1.0f, 1.0f / 60.0f);
    a->frame(ui, host);
    ui.end_frame();
  };
  SDL_Event z{};
  z.type = SDL_KEYDOWN;
  z.key.keysym.sym = SDLK_z;
  z.key.keysym.scancode = SDL_SCANCODE_Z;
  ui.queue().push(z);
  for (int i = 0; i < 30; ++i) frame();  // fonts baked, the note sounding, caches warm
  // The filter response's measurement runs on workers once per run: timed frames come after it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (a->instrument_page->filter_points.empty() && std::chrono::steady_clock::now() < until) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto _ : state) {
    const double c0 = cpu_seconds();
    frame();
    state.SetIterationTime(cpu_seconds() - c0);
  }
  z.type = SDL_KEYUP;
  ui.queue().push(z);
  frame();
}
BENCHMARK(BM_InstrumentPageFrameCpu)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

}  // namespace instrument_bench

#endif
