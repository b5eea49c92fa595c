// One frame of the file window open over a folder of 10,000 files (songs, instruments and other
// files with seeded sizes and times, and 200 sub-folders), headless at 1920 x 1440: the list
// drawn, the preview panel of a song, and the same with the type-to-find box open, which matches
// every visible name in each frame; each with All files and with the instruments' kind filter. The toolkit's draw lists are built; nothing is rendered.
#if __has_include("views/files/file_window.h")

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "deckwork/headless.h"
#include "deckwork/style.h"
#include "views/files/file_window.h"

namespace {

namespace fs = std::filesystem;

// The folder, made once a run under TMPDIR and removed at the end.
struct BigFolder {
  fs::path dir;
  BigFolder() {
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("morvane_files_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(34);
    static const char* const kExt[] = {"morvane", "sng", "sidins", "mid", "txt", "sf2", "wav"};
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 10'000; ++i) {
      if (i % 50 == 0) {
        fs::create_directories(dir / ("Folder " + std::to_string(i / 50)));
        continue;
      }
      const fs::path p = dir / ("tune " + std::to_string(rng() % 100000) + "_" + std::to_string(i) + "." + kExt[rng() % 7]);
      std::ofstream(p) << std::string(rng() % 4096, 'x');
      fs::last_write_time(p, now - std::chrono::minutes(rng() % 100000));
    }
  }
  ~BigFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BigFolder& folder() {
  static BigFolder f;
  return f;
}

void frame(deckwork::Headless& h, browser::FileWindow& w, double now) {
  if (h.fonts().needs_rebuild()) h.fonts().rebuild();
  h.ui().begin_frame(ImVec2(1920, 1440), 1.0f, 1.0f / 60.0f);
  benchmark::DoNotOptimize(browser::file_window_update(w, deckwork::THEMES[0].theme, now));
  h.ui().end_frame();
}

void BM_FilesWindowFrame10000(benchmark::State& state) {
  const bool searching = state.range(0) != 0;
  const bool kind_filter = state.range(1) != 0;
  deckwork::Headless h;
  deckwork::apply_theme(h.ui().context(), deckwork::THEMES[0].theme);
  browser::FileRequest r = browser::load_instruments_request();
  r.start_folder = folder().dir;
  browser::FileWindow w = browser::FileWindow::open(std::move(r), {}, std::nullopt, {});
  // All files shows every entry; the kind filter (instruments) is what a musician opens with, and
  // it filters again only when the listing or the filter changes.
  w.filter = kind_filter ? 0 : w.request.filters.size();
  double now = 0;
  while (w.listing_rx || w.places_rx) {
    frame(h, w, now);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (w.entries.size() != 10'000) state.SkipWithError("the folder did not list in full");
  // A file selected: its row highlighted, its preview in the info column.
  for (const browser::FileEntry& e : w.entries)
    if (!e.is_dir && browser::matches_filter(e.path, {"sidins"})) {
      w.select_entry(e);
      break;
    }
  while (w.preview_rx) {
    frame(h, w, now);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 5; ++i) frame(h, w, now);
  for (auto _ : state) {
    if (searching) {
      w.search = "tune 9";
      w.search_time = now;
    }
    frame(h, w, now);
  }
  state.counters["entries"] = double(w.entries.size());
}
BENCHMARK(BM_FilesWindowFrame10000)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"search", "kind_filter"})
    ->Unit(benchmark::kMicrosecond);

// The frame in which the listing of the 10,000 entries arrives (taken, lower-cased and sorted),
// and the frame after a click on a column heading (sorted again).
void BM_FilesWindowListingArrives10000(benchmark::State& state) {
  const bool resort = state.range(0) != 0;
  deckwork::Headless h;
  deckwork::apply_theme(h.ui().context(), deckwork::THEMES[0].theme);
  browser::FileRequest r = browser::load_instruments_request();
  r.start_folder = folder().dir;
  browser::FileWindow w = browser::FileWindow::open(std::move(r), {}, std::nullopt, {});
  w.filter = w.request.filters.size();
  while (w.listing_rx || w.places_rx) {
    frame(h, w, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 3; ++i) frame(h, w, 0);
  for (auto _ : state) {
    if (resort) {
      w.sort_key = uint8_t((w.sort_key + 1) % 3);
      w.resort = true;
    } else {
      // The real lister's message, made on this thread outside the timing.
      state.PauseTiming();
      auto [tx, rx] = browser::Channel<browser::FolderListing>::make();
      browser::list_folder(std::move(tx), w.folder, w.sort_key, w.sort_desc);
      w.listing_rx.emplace(std::move(rx));
      state.ResumeTiming();
    }
    frame(h, w, 0);
  }
}
BENCHMARK(BM_FilesWindowListingArrives10000)->Arg(0)->Arg(1)->ArgName("resort")->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
