// The live engine's audio callback on the default song's real image: a steady 1,024-frame
// buffer at 48 kHz on the 6581 with its filter, and a 256-frame buffer that takes a new image and
// seeks in the same call. The counter "budget_pct" is the share of the buffer's real-time length
// the callback took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_songs.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/voice_state.h"

namespace {

// A song's image as the editor builds it for playback, and the song's length in ticks; `error`
// gets the reason when there is none.
std::shared_ptr<const lib::BuiltImage> image_of(const morvane::Result<Song>& song, std::string& error,
                                                uint32_t* end_tick) {
  if (!song) {
    error = song.error();
    return nullptr;
  }
  if (end_tick) *end_tick = song->end_tick();
  auto img = bench_songs::playback_image(*song);
  if (!img) {
    error = img.error();
    return nullptr;
  }
  return *img;
}

// The default song's image (the plain packing of the song with its own options).
std::shared_ptr<const lib::BuiltImage> engine_image(std::string& error, uint32_t* end_tick = nullptr) {
  return image_of(bench_songs::default_song(), error, end_tick);
}

// A real song in full: the GoatTracker fixture "consultant.sng" imported as the Import page
// imports it.
std::shared_ptr<const lib::BuiltImage> fixture_image(std::string& error, uint32_t* end_tick = nullptr) {
  return image_of(bench_songs::goattracker_song("consultant.sng"), error, end_tick);
}

// A playing state on the 6581 at 48 kHz with the image loaded and a few buffers warmed up.
std::unique_ptr<engine::PlaybackState> playing_state(const std::shared_ptr<const lib::BuiltImage>& image,
                                                     std::vector<float>& buffer,
                                                     std::string& error) {
  auto st = engine::make_playback_state(48'000, 2, 1);
  if (!st) {
    error = st.error();
    return nullptr;
  }
  lib::drain_retired_images();
  lib::PUBLISHED.pending_image.put(image);
  engine::CALLBACK_REQUESTS.restart = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  for (int i = 0; i < 8; ++i)
    engine::stream_callback(**st, engine::SampleFormat::f32, buffer.data(), buffer.size(), false, 0);
  if (!(*st)->has_player) {
    error = "the image did not load: " + engine::status_line(**st);
    return nullptr;
  }
  return std::move(*st);
}

void report_budget(benchmark::State& state, double seconds, std::size_t frames) {
  const double budget = double(frames) / 48'000.0 * double(state.iterations());
  state.counters["budget_pct"] = seconds / budget * 100.0;
}

// Steady playback: one 1,024-frame buffer a call.
void steady(benchmark::State& state, const std::shared_ptr<const lib::BuiltImage>& image, std::string error) {
  std::vector<float> buffer(1024 * 2);
  auto st = image ? playing_state(image, buffer, error) : nullptr;
  if (!st) {
    state.SkipWithError(error.c_str());
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    engine::stream_callback(*st, engine::SampleFormat::f32, buffer.data(), buffer.size(), false, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(buffer.data());
  }
  report_budget(state, seconds, 1024);
  lib::TRANSPORT_SHARED.transport_state = 0;
  lib::drain_retired_images();
}

void BM_EngineCallback1024(benchmark::State& state) {
  std::string error;
  auto image = engine_image(error);
  steady(state, image, error);
}
BENCHMARK(BM_EngineCallback1024)->Unit(benchmark::kMicrosecond);

// The same buffer on a busy imported song (three voices of notes, effects and filter sweeps).
void BM_EngineCallback1024Fixture(benchmark::State& state) {
  std::string error;
  auto image = fixture_image(error);
  steady(state, image, error);
}
BENCHMARK(BM_EngineCallback1024Fixture)->Unit(benchmark::kMicrosecond);

// Each call takes a freshly published image (swapped in keeping the place) and seeks to a
// tick of a fixed sequence spread over the song; the image is put and the retire ring drained
// outside the timing.
void swap_and_seek(benchmark::State& state, std::shared_ptr<const lib::BuiltImage> image,
                   std::shared_ptr<const lib::BuiltImage> other, uint32_t end, std::string error) {
  std::vector<float> buffer(256 * 2);
  auto st = image && other ? playing_state(image, buffer, error) : nullptr;
  if (!st) {
    state.SkipWithError(error.c_str());
    return;
  }
  static constexpr uint32_t kTicks[] = {3, 17, 40, 9, 120, 64, 1, 250};
  const uint32_t length = end == 0 ? 1 : end;
  double seconds = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    lib::PUBLISHED.pending_image.put((i & 1) ? image : other);
    lib::TRANSPORT_SHARED.image_ready = 1;
    lib::TRANSPORT_SHARED.song_edited = 1;
    lib::TRANSPORT_SHARED.resume_pos = std::max<uint32_t>(1, kTicks[i % std::size(kTicks)] % length);
    lib::TRANSPORT_SHARED.seek_pending = 1;
    ++i;
    const auto t0 = std::chrono::steady_clock::now();
    engine::stream_callback(*st, engine::SampleFormat::f32, buffer.data(), buffer.size(), false, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(buffer.data());
    if (lib::RETIRED_IMAGES.size() > 8) lib::drain_retired_images();
  }
  report_budget(state, seconds, 256);
  lib::TRANSPORT_SHARED.transport_state = 0;
  lib::drain_retired_images();
}

void BM_EngineCallback256SwapAndSeek(benchmark::State& state) {
  std::string error;
  uint32_t end = 0;
  auto image = engine_image(error, &end);
  auto other = engine_image(error);
  swap_and_seek(state, image, other, end, error);
}
BENCHMARK(BM_EngineCallback256SwapAndSeek)->Unit(benchmark::kMicrosecond);

void BM_EngineCallback256SwapAndSeekFixture(benchmark::State& state) {
  std::string error;
  uint32_t end = 0;
  auto image = fixture_image(error, &end);
  auto other = fixture_image(error);
  swap_and_seek(state, image, other, end, error);
}
BENCHMARK(BM_EngineCallback256SwapAndSeekFixture)->Unit(benchmark::kMicrosecond);

// The callback's per-frame readout of the player (voices, lanes, filter) on the busy imported
// song, 300 frames in; "curve_maps" counts the image's row maps the lane readout looks through.
void BM_ReadVoiceStateFixture(benchmark::State& state) {
  std::string error;
  auto built = fixture_image(error);
  auto image = std::dynamic_pointer_cast<const pack3::PlayerImage>(built);
  if (!image) {
    state.SkipWithError(error.empty() ? "no player image" : error.c_str());
    return;
  }
  auto made = engine::LivePlayer::for_image(image);
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  engine::LivePlayer& player = **made;
  for (int f = 0; f < 300; ++f) player.play_frame();
  for (auto _ : state) benchmark::DoNotOptimize(engine::read_voice_state(player));
  state.counters["curve_maps"] = double(image->packed.curve_maps.size());
}
BENCHMARK(BM_ReadVoiceStateFixture)->Unit(benchmark::kNanosecond);

}  // namespace
