// The live engine's audio callback: a steady 1,024-frame buffer at 48 kHz on the 6581 with a
// filtered song, and a 256-frame buffer that takes a new image and seeks in the same call. The
// counter "budget_pct" is the share of the buffer's real-time length the callback took.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "player/player_testing.h"
#include "sidcore/engine/callback.h"
#include "sidcore/pack3/image.h"

namespace {

// A three-voice song with hard restart, vibrato, pulse and a filter program, voice 0 routed
// through the filter; built by hand until songs can be packed here.
pack3::Packed engine_song() {
  pack3::Packed p = player::testing::simple_song({0xA0, 0x81, 0x30, 0x81, 0x34, 0x83, 0x37, 0x00});
  player::testing::two_instruments(p);
  p.sequences = {{0xA0, 0x81, 0x30, 0x81, 0x34, 0x83, 0x37, 0x00},
                 {0xA0, 0x83, 0x24, 0x81, 0x7F, 0x00},
                 {0xA0, 0x81, 0x3C, 0x81, 0x40, 0x00}};
  p.orderlists = {pack3::Bytes{0x00, 0xFF, 0x00}, pack3::Bytes{0x01, 0xFF, 0x00},
                  pack3::Bytes{0x02, 0x01, 0xFF, 0x00}};
  return p;
}

std::shared_ptr<const lib::BuiltImage> engine_image(std::string& error) {
  auto img = pack3::PlayerImage::from_packed(engine_song(), 0x0800, pack3::SourceChoice::embedded);
  if (!img) {
    error = img.error();
    return nullptr;
  }
  return std::make_shared<const pack3::PlayerImage>(std::move(*img));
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
  lib::PENDING_IMAGE.put(image);
  engine::RESTART_REQUEST = 1;
  lib::TRANSPORT_STATE = 1;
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

void BM_EngineCallback1024(benchmark::State& state) {
  std::string error;
  auto image = engine_image(error);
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
  lib::TRANSPORT_STATE = 0;
  lib::drain_retired_images();
}
BENCHMARK(BM_EngineCallback1024)->Unit(benchmark::kMicrosecond);

// Each call takes a freshly published image (swapped in keeping the place) and seeks to a
// tick of a fixed sequence; the image is put and the retire ring drained outside the timing.
void BM_EngineCallback256SwapAndSeek(benchmark::State& state) {
  std::string error;
  auto image = engine_image(error);
  auto other = engine_image(error);
  std::vector<float> buffer(256 * 2);
  auto st = image && other ? playing_state(image, buffer, error) : nullptr;
  if (!st) {
    state.SkipWithError(error.c_str());
    return;
  }
  static constexpr uint32_t kTicks[] = {3, 17, 40, 9, 120, 64, 1, 250};
  double seconds = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    lib::PENDING_IMAGE.put((i & 1) ? image : other);
    lib::IMAGE_READY = 1;
    lib::SONG_EDITED = 1;
    lib::RESUME_POS = kTicks[i % std::size(kTicks)];
    lib::SEEK_PENDING = 1;
    ++i;
    const auto t0 = std::chrono::steady_clock::now();
    engine::stream_callback(*st, engine::SampleFormat::f32, buffer.data(), buffer.size(), false, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(buffer.data());
    if (lib::RETIRED_IMAGES.size() > 8) lib::drain_retired_images();
  }
  report_budget(state, seconds, 256);
  lib::TRANSPORT_STATE = 0;
  lib::drain_retired_images();
}
BENCHMARK(BM_EngineCallback256SwapAndSeek)->Unit(benchmark::kMicrosecond);

}  // namespace
