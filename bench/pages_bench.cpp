// UI frames of the export window (the Audio page of the largest GoatTracker fixture, every
// instrument listed) and of the Song settings tab with the Player options beside it, drawn in a
// headless toolkit context at 1920 x 1440: the frame budget is 4 ms of CPU.
#if __has_include("views/pages/export_window.h")

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "deckwork/headless.h"
#include "deckwork/theme.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/store/lib.h"
#include "views/pages/export_window.h"
#include "views/pages/settings_page.h"

namespace {

namespace fs = std::filesystem;

// Loads the fixture through the import and the project reader into the library's store. A
// non-empty MORVANE_FIXTURES in the environment takes precedence over the path compiled in. Every
// failure returns before install_new, so false means that this function has installed nothing.
bool install_fixture_song() {
  const char* env = std::getenv("MORVANE_FIXTURES");
  const fs::path song = (env && *env ? fs::path(env) : fs::path(MORVANE_FIXTURES)) / "goattracker" / "consultant.sng";
  std::ifstream in(song, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  auto imported = import::import_song(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), {});
  if (!imported) return false;
  auto save = read_project_value(std::move(imported->project));
  if (!save) return false;
  lib::install_new(Song::from_save(std::move(*save)), "Open");
  return true;
}

// Draws `body` inside one undecorated window that fills the display. A timed iteration is a whole
// frame, from the font check to end_frame, with a fixed time step of 1/60 s whatever the real
// speed.
template <class F>
void run_frames(benchmark::State& state, F&& body) {
  deckwork::Headless h;
  const ImVec2 size(1920, 1440);
  auto frame = [&] {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    // Dear ImGui applies these two calls to the next Begin only, so they are repeated in each
    // frame and must come before it.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body(size);
    // End has to be called whatever Begin returned, which is why that result is not tested.
    ImGui::End();
    h.ui().end_frame();
  };
  for (int i = 0; i < 3; ++i) frame();  // the first frame measures the song's tempo
  for (auto _ : state) frame();
}

// The store outlives a single benchmark, so it is reset before the song goes in and again at the
// end, to keep one benchmark's song out of the next.
void BM_ExportWindowAudioFrame(benchmark::State& state) {
  lib::reset_store();
  if (!install_fixture_song()) {
    state.SkipWithError("the fixture songs are not beside the checkout");
    return;
  }
  pages::ExportWindow w = pages::ExportWindow::make(pages::ExportTarget::Audio, "song", "/tmp", std::nullopt);
  // Sets all 64 bits of the instrument mask before the first frame, so the warm-up and the timed
  // frames draw the same selection.
  w.audio.instruments = ~uint64_t{0};
  // `w` is captured by reference and lives across the frames, so state that the window keeps
  // carries over as in the running program; the update's result is dropped.
  run_frames(state, [&](ImVec2 size) { (void)pages::export_window_update(w, deckwork::THEMES[0].theme, size); });
  lib::reset_store();
}
BENCHMARK(BM_ExportWindowAudioFrame)->Unit(benchmark::kMicrosecond);

void BM_ExportWindowSidFrame(benchmark::State& state) {
  lib::reset_store();
  if (!install_fixture_song()) {
    state.SkipWithError("the fixture songs are not beside the checkout");
    return;
  }
  pages::ExportWindow w = pages::ExportWindow::make(pages::ExportTarget::Sid, "song", "/tmp", std::nullopt);
  run_frames(state, [&](ImVec2 size) { (void)pages::export_window_update(w, deckwork::THEMES[0].theme, size); });
  lib::reset_store();
}
BENCHMARK(BM_ExportWindowSidFrame)->Unit(benchmark::kMicrosecond);

void BM_SongSettingsFrame(benchmark::State& state) {
  lib::reset_store();
  if (!install_fixture_song()) {
    state.SkipWithError("the fixture songs are not beside the checkout");
    return;
  }
  pages::SettingsPageState st;
  // The page state `st` persists between frames, while the environment is built anew in each,
  // inside the timing.
  run_frames(state, [&](ImVec2 size) {
    pages::SettingsEnv env{deckwork::THEMES[0].theme, false, 0.0, {}, std::nullopt};
    // ImRect takes two corners, not a position and a size; they coincide here because the area
    // starts at 0, 0.
    pages::draw_settings_tab(st, env, ImRect(ImVec2(0, 0), size), pages::SettingsPage::Song);
  });
  lib::reset_store();
}
BENCHMARK(BM_SongSettingsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
