// The offline render on the real assembler, player, CPU and chip: small songs packed by hand,
// their images built as the store builds one, rendered to real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/pack3/image/image_testing.h"
#include "sidcore/render/render.h"
#include "sidcore/render/render_testing.h"

namespace render {
namespace {

namespace fs = std::filesystem;

constexpr double kSamplesPerCycle = 48'000.0 / engine::kClockHz;

std::unique_ptr<engine::LivePlayer> player_of(pack3::Packed p) {
  auto img = pack3::PlayerImage::from_packed(std::move(p), 0x0800, pack3::SourceChoice::embedded);
  EXPECT_TRUE(img) << (img ? "" : img.error());
  auto lp = engine::LivePlayer::for_image(std::make_shared<const pack3::PlayerImage>(std::move(*img)));
  EXPECT_TRUE(lp) << (lp ? "" : lp.error());
  return std::move(*lp);
}

// Voice 0 plays three notes; voices 1 and 2 hold one. The tempo byte 3 is counted down to 0,
// so a tick takes 4 frames of one call.
pack3::Packed tune() {
  return player::testing::simple_song({0xA0, 0x81, 0x30, 0xA0, 0x81, 0x34, 0xA0, 0x81, 0x37, 0x00}, 3);
}

RenderOutput voices(uint8_t mask) {
  RenderOutput o;
  o.voices = mask;
  return o;
}
RenderOutput instruments(uint64_t set) {
  RenderOutput o;
  o.instruments = set;
  return o;
}

RenderPlan plan_of(std::vector<RenderOutput> outs, uint32_t end_tick) {
  RenderPlan p;
  p.outputs = std::move(outs);
  p.end_tick = end_tick;
  p.rate = 48'000;
  return p;
}

using render_testing::slurp;
using render_testing::TempDir;
using render_testing::wav_samples;
using morvane_testing::run_command;

TEST(Render, RefusesBadPlansAndCreatesNoFile) {
  TempDir dir;
  const auto a = dir.path / "a.wav", b = dir.path / "b.wav";
  struct Case {
    RenderPlan plan;
    std::vector<fs::path> files;
    std::string text;
  };
  RenderPlan loop = plan_of({{}}, 4);
  loop.loop_on = true;
  loop.loop_tick = 4;
  RenderPlan paced = plan_of({{}}, 4);
  paced.pace = std::vector<double>(4, 19'656.0);
  RenderPlan fast = plan_of({{}}, 4);
  fast.pace = std::vector<double>(5, 19'656.0 / 4);
  RenderPlan later = plan_of({{}}, 4);
  later.start_tick = 4;
  const std::vector<Case> cases = {
      {plan_of({{}, voices(1), voices(2)}, 4), {a, b}, "2 files for 3 outputs"},
      {later, {a}, "the render has no ticks to play"},
      {plan_of({}, 4), {}, "the render has no outputs"},
      {loop, {a}, "the locator loop point is not before the locator end point"},
      {paced, {a}, "a pace of 4 ticks for a render to tick 4"},
      {fast, {a}, "calls 4.0 times as often as the song's are too close together to play"},
  };
  for (const Case& c : cases) {
    auto r = render_song(player_of(tune()), c.plan, c.files, false, nullptr);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.text);
    EXPECT_TRUE(fs::is_empty(dir.path)) << c.text;
  }
}

// A rate the chip cannot resample to is refused before any file is made, in a sentence naming
// the rate and the range; the range's own edges render real samples.
TEST(Render, ARateTheChipRefusesIsRefusedBeforeAnyFile) {
  MORVANE_NEED_TOOL("soxi");
  TempDir dir;
  const auto [low, high] = chip_rate_range();
  // The chip's sinc resampler reaches about 493 Hz to 219,500 Hz at the PAL clock.
  EXPECT_GE(low, 400u);
  EXPECT_LE(low, 600u);
  EXPECT_GE(high, 150'000u);
  EXPECT_LE(high, 300'000u);
  auto with_commas = [](uint32_t n) {
    const std::string t = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (i > 0 && (t.size() - i) % 3 == 0) out += ',';
      out += t[i];
    }
    return out;
  };
  for (uint32_t rate : {0u, 100u, low - 1, high + 1, 1'000'000u}) {
    for (bool flac : {false, true}) {
      RenderPlan plan = plan_of({{}}, 4);
      plan.rate = rate;
      auto r = render_song(player_of(tune()), plan, {dir.path / (flac ? "r.flac" : "r.wav")}, flac,
                           nullptr);
      ASSERT_FALSE(r) << rate;
      EXPECT_EQ(r.error(), "a sample rate of " + with_commas(rate) +
                               " Hz is one the chip cannot render: it renders " + with_commas(low) +
                               " to " + with_commas(high) + " Hz");
      EXPECT_TRUE(fs::is_empty(dir.path)) << rate;
      // The frame loop refuses it as well, with nothing handed to the sink.
      auto player = player_of(tune());
      bool fed = false;
      auto loop = run_render(*player, plan, [&](std::size_t, std::span<const int16_t>) {
        fed = true;
        return morvane::Result<void>{};
      }, nullptr);
      EXPECT_FALSE(loop) << rate;
      EXPECT_FALSE(fed) << rate;
    }
  }
  for (uint32_t rate : {low, high}) {
    RenderPlan plan = plan_of({{}}, 6);
    plan.rate = rate;
    const fs::path out = dir.path / ("edge" + std::to_string(rate) + ".wav");
    ASSERT_TRUE(render_song(player_of(tune()), plan, {out}, false, nullptr)) << rate;
    int st = 0;
    EXPECT_EQ(run_command("soxi -r '" + out.string() + "'", &st), std::to_string(rate) + "\n");
    const std::string samples = run_command("soxi -s '" + out.string() + "'", &st);
    EXPECT_GT(std::stoll(samples), 0) << rate;
  }
}

TEST(Render, AWavHasTheLengthItsFramesImplyAndIsNotSilence) {
  TempDir dir;
  const auto out = dir.path / "mix.wav";
  // Ticks 0 to 5 take 24 frames; the frame that finds the end plays no call and no cycle.
  const uint64_t frames = 6 * 4;
  std::vector<float> seen;
  auto r = render_song(player_of(tune()), plan_of({{}}, 6), {out}, false, [&](float f) {
    seen.push_back(f);
    return true;
  });
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir.path / "mix.wav.tmp"));
  const auto s = wav_samples(out);
  const double want = double(frames * engine::kFrameCycles) * kSamplesPerCycle;
  EXPECT_LE(std::abs(double(s.size()) - want), 2.0) << s.size() << " samples, " << want << " wanted";
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(int{v}));
  EXPECT_GT(peak, 1000);
  // Progress every 32 frames: none in 24 frames, then the closing 1.0.
  EXPECT_EQ(seen, std::vector<float>{1.0f});

  MORVANE_NEED_TOOL("sox");
  EXPECT_EQ(run_command("sox --i -s '" + out.string() + "'"), std::to_string(s.size()) + "\n");
}

TEST(Render, ProgressComesEvery32FramesRisingToOne) {
  std::vector<float> seen;
  const RenderPlan plan = plan_of({{}}, 40);  // 160 frames
  auto lp = player_of(tune());
  auto cues = run_render(*lp, plan, [](std::size_t, std::span<const int16_t>) -> morvane::Result<void> {
    return {};
  }, [&](float f) {
    seen.push_back(f);
    return true;
  });
  ASSERT_TRUE(cues) << cues.error();
  ASSERT_EQ(seen.size(), 160u / 32 + 1);
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_NEAR(seen[i], float(i + 1) * 32 / 160, 0.03f) << i;
    EXPECT_LE(seen[i], seen[i + 1]);
  }
  EXPECT_EQ(seen.back(), 1.0f);
}

TEST(Render, TheMixAmongStemsIsTheMixAloneByteForByte) {
  TempDir dir;
  const RenderPlan alone = plan_of({{}}, 6);
  ASSERT_TRUE(render_song(player_of(tune()), alone, {dir.path / "alone.wav"}, false, nullptr));
  const RenderPlan set =
      plan_of({voices(1), {}, voices(2), instruments(~uint64_t{0}), voices(0)}, 6);
  const std::vector<fs::path> files = {dir.path / "v0.wav", dir.path / "mix.wav", dir.path / "v1.wav",
                                       dir.path / "all.wav", dir.path / "none.wav"};
  auto r = render_song(player_of(tune()), set, files, false, nullptr);
  ASSERT_TRUE(r) << r.error();
  const std::string mix = slurp(dir.path / "alone.wav");
  EXPECT_EQ(slurp(files[1]), mix);
  EXPECT_EQ(slurp(files[3]), mix);  // every instrument sounding is the mix
  // Only voice 0 plays notes (voices 1 and 2 rest): its stem is the mix, voice 1's stem is the
  // chip with no voice sounding, and that is not the mix.
  EXPECT_EQ(slurp(files[0]), mix);
  EXPECT_EQ(slurp(files[2]), slurp(files[4]));
  EXPECT_NE(wav_samples(files[2]), wav_samples(files[1]));
  auto peak = [](const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(int{v}));
    return p;
  };
  EXPECT_GT(peak(wav_samples(files[0])), 1000);
  // No instrument sounding silences the gates as muting the voices does.
  const RenderPlan none = plan_of({instruments(0), voices(0)}, 6);
  ASSERT_TRUE(render_song(player_of(tune()), none, {dir.path / "n0.wav", dir.path / "n1.wav"}, false,
                          nullptr));
  EXPECT_EQ(slurp(dir.path / "n0.wav"), slurp(dir.path / "n1.wav"));
}

// Every output's samples of one run, gathered by a sink.
std::vector<std::vector<int16_t>> samples_of(const RenderPlan& plan) {
  std::vector<std::vector<int16_t>> out(plan.outputs.size());
  auto lp = player_of(tune());
  auto cues = run_render(*lp, plan, [&](std::size_t k, std::span<const int16_t> s) -> morvane::Result<void> {
    out[k].insert(out[k].end(), s.begin(), s.end());
    return {};
  }, nullptr);
  EXPECT_TRUE(cues) << cues.error();
  return out;
}

TEST(Render, NoiseSubtractionTailAndFade) {
  // The noise chip has every voice muted, as an output with no voice has.
  RenderOutput minus_noise;
  minus_noise.subtract_noise = true;
  const auto s = samples_of(plan_of({{}, voices(0), minus_noise}, 6));
  ASSERT_EQ(s[2].size(), s[0].size());
  for (std::size_t i = 0; i < s[0].size(); ++i)
    ASSERT_EQ(s[2][i], std::clamp(int{s[0][i]} - int{s[1][i]}, -32768, 32767)) << i;

  // Half a second of tail after the frame the song ended in.
  RenderPlan tailed = plan_of({{}}, 6);
  tailed.tail_seconds = 0.5;
  const auto t = samples_of(tailed);
  EXPECT_NEAR(double(t[0].size()), double(s[0].size()) + 24'000, 2.0);
  EXPECT_TRUE(std::equal(s[0].begin(), s[0].end(), t[0].begin()));

  // A fade longer than the render fades every sample, the first at full level.
  RenderPlan faded = plan_of({{}}, 6);
  faded.fade_seconds = 10;
  const auto f = samples_of(faded);
  ASSERT_EQ(f[0].size(), s[0].size());
  const double F = 480'000;
  for (std::size_t j = 0; j < f[0].size(); ++j)
    ASSERT_EQ(f[0][j], static_cast<int16_t>(std::round(s[0][j] * (F - double(j)) / F))) << j;
}

// FNV-1a over every output's samples in turn.
uint64_t hash_of(const std::vector<std::vector<int16_t>>& outputs) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const auto& samples : outputs)
    for (int16_t v : samples)
      for (int b = 0; b < 2; ++b) h = (h ^ ((static_cast<uint16_t>(v) >> (8 * b)) & 0xFFu)) * 0x100000001b3ull;
  return h;
}

// Renders the tune for the chip model through the mix, voice 1's stem and the mix less the noise
// (four chips), or the mix alone, in this process, whose first render it is, then exits 0 when the
// samples hash to `want` (else 1, naming the hash it got).
[[noreturn]] void render_and_exit(uint8_t model, bool stems, Threads threads, uint64_t want) {
  if (sid_model_ready(model)) std::exit(3);  // the render would not build them
  RenderOutput minus_noise;
  minus_noise.subtract_noise = true;
  RenderPlan plan = stems ? plan_of({{}, voices(2), minus_noise}, 6) : plan_of({{}}, 6);
  plan.chip_model = model;
  plan.rate = 44'100;
  std::vector<std::vector<int16_t>> out(plan.outputs.size());
  auto lp = player_of(tune());
  auto cues = run_render(*lp, plan, [&](std::size_t k, std::span<const int16_t> s) -> morvane::Result<void> {
    out[k].insert(out[k].end(), s.begin(), s.end());
    return {};
  }, nullptr, threads);
  if (!cues) std::exit(2);
  const uint64_t got = hash_of(out);
  std::fprintf(stderr, "hash 0x%016llx\n", static_cast<unsigned long long>(got));
  std::exit(got == want ? 0 : 1);
}

// The rendered samples of both models, on the chips' own threads and on one, each in a process
// of its own so that the model's filter tables are built during the render (as in a fresh export
// or the probe): the hashes are the samples of the render when the chips took their tables before
// they settled, and a render that takes them later must give every sample the same.
TEST(RenderDeathTest, EverySampleOfBothModelsIsPinnedWhileTheTablesBuildDuringTheRender) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    uint8_t model;
    bool stems;
    Threads threads;
    uint64_t want;
  } cases[] = {
      {1, true, Threads::per_chip, 0x59e04622b27b0c01ull},
      {2, true, Threads::per_chip, 0x7e52f6dc8966484cull},
      {1, false, Threads::one, 0x7a8bc7c7ec963e4cull},
      {2, false, Threads::one, 0x92d5213a5523a1d1ull},
      {1, true, Threads::one, 0x59e04622b27b0c01ull},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(render_and_exit(c.model, c.stems, c.threads, c.want), testing::ExitedWithCode(0), "")
        << "model " << int{c.model} << (c.stems ? ", four chips" : ", one chip")
        << (c.threads == Threads::one ? " on one thread" : " on their threads");
}

TEST(Render, AFailureHalfwayLeavesThePreviousFilesUntouched) {
  TempDir dir;
  const std::vector<fs::path> files = {dir.path / "mix.wav", dir.path / "v0.wav"};
  const RenderPlan plan = plan_of({{}, voices(1)}, 40);
  ASSERT_TRUE(render_song(player_of(tune()), plan, files, false, nullptr));
  const std::string old_mix = slurp(files[0]), old_v0 = slurp(files[1]);
  RenderPlan longer = plan;
  longer.end_tick = 80;
  int calls = 0;
  auto r = render_song(player_of(tune()), longer, files, false, [&](float) { return ++calls < 3; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the render was cancelled");
  EXPECT_EQ(slurp(files[0]), old_mix);
  EXPECT_EQ(slurp(files[1]), old_v0);
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    ++entries;
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
  EXPECT_EQ(entries, 2u);
}

TEST(Render, MarkersBecomeCuesAtTheirTicksSamples) {
  RenderPlan plan = plan_of({{}}, 6);
  plan.markers = {{0, "A"}, {2, "B"}, {9, "never"}};
  auto lp = player_of(tune());
  uint64_t total = 0;
  auto cues = run_render(*lp, plan, [&](std::size_t, std::span<const int16_t> s) -> morvane::Result<void> {
    total += s.size();
    return {};
  }, nullptr);
  ASSERT_TRUE(cues) << cues.error();
  ASSERT_EQ(cues->size(), 2u);
  EXPECT_EQ((*cues)[0], (CuePoint{0, "A"}));
  EXPECT_EQ((*cues)[1].name, "B");
  // Tick 2 begins with frame 8.
  EXPECT_NEAR(double((*cues)[1].sample), 8 * engine::kFrameCycles * kSamplesPerCycle, 1.5);
  EXPECT_GT(total, (*cues)[1].sample);
}

TEST(Render, AFlacPassesTheDecodersTestAndHoldsTheWavsSamples) {
  TempDir dir;
  const RenderPlan plan = plan_of({{}}, 6);
  ASSERT_TRUE(render_song(player_of(tune()), plan, {dir.path / "m.wav"}, false, nullptr));
  auto r = render_song(player_of(tune()), plan, {dir.path / "m.flac"}, true, nullptr);
  ASSERT_TRUE(r) << r.error();
  MORVANE_NEED_TOOL("flac");
  EXPECT_EQ(std::system(("flac -s -t '" + (dir.path / "m.flac").string() + "'").c_str()), 0);
  EXPECT_EQ(run_command("metaflac --show-total-samples '" + (dir.path / "m.flac").string() + "'"),
            std::to_string(wav_samples(dir.path / "m.wav").size()) + "\n");
}

}  // namespace
}  // namespace render
