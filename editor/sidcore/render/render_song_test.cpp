// The offline render of the default song (with notes put in), packed and built as an export
// builds it, played by the live player on the CPU, sounded by the chip, written to real files
// and judged by outside tools. The fixture songs are rendered by the probe's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sidcore/base/fixtures.h"
#include "sidcore/files/default_song.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/render/render.h"
#include "sidcore/render/render_testing.h"

namespace render {
namespace {

namespace fs = std::filesystem;

constexpr double kSamplesPerCycle48k = 48'000.0 / engine::kClockHz;

Song default_song() {
  auto save = files::default_save_file();
  EXPECT_TRUE(save) << save.error();
  return Song::from_save(save ? std::move(*save) : SaveFile{});
}

// The default song with voice 1 playing `note` on each of `ticks` (its 16-step clip).
Song default_with_notes(std::initializer_list<uint32_t> ticks, uint8_t note = 49) {
  Song s = default_song();
  for (uint32_t t : ticks) {
    s.pool[0][4 * t] = note;
    s.pool[0][4 * t + 2] = 0;
  }
  return s;
}

using render_testing::slurp;
using render_testing::TempDir;
using render_testing::wav_samples;
using morvane_testing::run_command;

std::unique_ptr<engine::LivePlayer> player_of(const Song& song) {
  auto p = player_for_song(song);
  EXPECT_TRUE(p) << (p ? "" : p.error());
  return p ? std::move(*p) : nullptr;
}

RenderPlan plan_48k(const Song& song, std::vector<RenderOutput> outputs) {
  RenderPlan p = plan_for_song(song, std::move(outputs));
  p.rate = 48'000;
  p.tail_seconds = 0;
  return p;
}

RenderOutput voice(uint8_t v) {
  RenderOutput o;
  o.voices = static_cast<uint8_t>(1u << v);
  return o;
}

int peak(std::span<const int16_t> s) {
  int p = 0;
  for (int16_t v : s) p = std::max(p, std::abs(int{v}));
  return p;
}

// The chip's output stage lets the step of the volume write at the start die away: after
// 0.6 s it is within about 130 of its resting level, 0.
constexpr std::size_t kSettled = 28'800;

// The largest distance from the resting level once the start has died away.
int swing(std::span<const int16_t> s) {
  int p = 0;
  for (std::size_t i = kSettled; i < s.size(); ++i) p = std::max(p, std::abs(int{s[i]}));
  return p;
}

TEST(RenderSong, TheDefaultSongWithNotesHasItsLengthAndItsFirstNoteOnItsTick) {
  // Six frames a tick (speed 6), sixteen ticks; the first note on tick 8, frame 48.
  const Song song = default_with_notes({8, 12});
  ASSERT_EQ(song.end_tick(), 16u);
  TempDir dir;
  const fs::path mix = dir.path / "mix.wav";
  auto r = render_song(player_of(song), plan_48k(song, {{}}), {mix}, false, nullptr);
  ASSERT_TRUE(r) << r.error();
  const auto s = wav_samples(mix);
  const double frame = engine::kFrameCycles * kSamplesPerCycle48k;
  EXPECT_NEAR(double(s.size()), 16 * 6 * frame, 2.0);
  EXPECT_GT(swing(s), 2000);
  EXPECT_LT(peak(s), 32767);
  // Before the first note the chip is at rest.
  const std::size_t first = static_cast<std::size_t>(8 * 6 * frame);
  const int rest = swing(std::span(s.data(), first - 2));
  EXPECT_LT(rest, 200);
  std::size_t onset = kSettled;
  while (onset < s.size() && std::abs(int{s[onset]}) <= rest + 200) ++onset;
  EXPECT_GE(onset + 2, first);
  // The gate goes on in the tick's first frame; the envelope's first step may then wait for its
  // 15-bit rate counter to wrap (the chip's ADSR delay), up to 32,767 cycles.
  EXPECT_LT(double(onset), double(first) + (engine::kFrameCycles + 32'767) * kSamplesPerCycle48k);

  MORVANE_NEED_TOOL("sox");
  EXPECT_EQ(run_command("sox --i -s '" + mix.string() + "'"), std::to_string(s.size()) + "\n");
}

TEST(RenderSong, ChipThreadsGiveTheBytesOfOneThreadAndTheMixIsTheAllVoicesStem) {
  const Song song = default_with_notes({0, 3, 6, 9, 12});
  TempDir dir;
  const std::vector<RenderOutput> outs = {{}, voice(0), voice(1), voice(2), RenderOutput{{}, false, 7}};
  auto files_in = [&](const std::string& tag) {
    std::vector<fs::path> f;
    for (std::size_t k = 0; k < outs.size(); ++k) f.push_back(dir.path / (tag + std::to_string(k) + ".wav"));
    return f;
  };
  const auto threaded = files_in("t"), single = files_in("s");
  ASSERT_TRUE(render_song(player_of(song), plan_48k(song, outs), threaded, false, nullptr, Threads::per_chip));
  ASSERT_TRUE(render_song(player_of(song), plan_48k(song, outs), single, false, nullptr, Threads::one));
  for (std::size_t k = 0; k < outs.size(); ++k) EXPECT_EQ(slurp(threaded[k]), slurp(single[k])) << k;
  EXPECT_EQ(slurp(threaded[0]), slurp(threaded[4]));
  EXPECT_EQ(slurp(threaded[0]), slurp(threaded[1]));  // voice 1 alone plays notes
  EXPECT_GT(swing(wav_samples(threaded[1])), 2000);
  EXPECT_LT(swing(wav_samples(threaded[2])), 200);
}

TEST(RenderSong, MarkersAreCuesThatOutsideToolsListAndTheFlacHoldsTheWavsSamples) {
  Song song = default_with_notes({0, 8});
  song.markers = {{0, "Start"}, {8, "Second note"}};
  TempDir dir;
  const fs::path wav = dir.path / "m.wav", flac = dir.path / "m.flac";
  ASSERT_TRUE(render_song(player_of(song), plan_48k(song, {{}}), {wav}, false, nullptr));
  ASSERT_TRUE(render_song(player_of(song), plan_48k(song, {{}}), {flac}, true, nullptr));
  const auto s = wav_samples(wav);
  MORVANE_NEED_TOOL("sndfile-info");
  const std::string info = run_command("sndfile-info -c '" + wav.string() + "'");
  EXPECT_NE(info.find("Start"), std::string::npos) << info;
  EXPECT_NE(info.find("Second note"), std::string::npos) << info;
  // Tick 8 begins at frame 48.
  const long at = std::lround(48 * engine::kFrameCycles * kSamplesPerCycle48k);
  EXPECT_TRUE(info.find(std::to_string(at)) != std::string::npos ||
              info.find(std::to_string(at + 1)) != std::string::npos ||
              info.find(std::to_string(at - 1)) != std::string::npos)
      << at << "\n" << info;
  MORVANE_NEED_TOOL("flac");
  MORVANE_NEED_TOOL("metaflac");
  MORVANE_NEED_TOOL("sox");
  EXPECT_EQ(std::system(("flac -s -t '" + flac.string() + "'").c_str()), 0);
  EXPECT_EQ(run_command("metaflac --show-total-samples '" + flac.string() + "'"), std::to_string(s.size()) + "\n");
  const fs::path raw = dir.path / "wav.raw", back = dir.path / "flac.raw";
  run_command("sox '" + wav.string() + "' -t raw '" + raw.string() + "'");
  run_command("sox '" + flac.string() + "' -t raw -e signed -b 16 -L '" + back.string() + "'");
  EXPECT_EQ(slurp(back), slurp(raw));
  EXPECT_EQ(run_command("metaflac --show-md5sum '" + flac.string() + "'"),
            run_command("md5sum < '" + raw.string() + "' | cut -d' ' -f1"));
}

}  // namespace
}  // namespace render
