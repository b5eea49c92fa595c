// morvane_probe render SONG OUT.wav|OUT.flac [--seconds N] [--stems]: the song's audio export
// through the offline render on the real player, CPU and chip. With --stems the three voices
// also go to OUT-voice1, OUT-voice2 and OUT-voice3 beside the mix. --seconds N ends the render
// at the first tick boundary at or after N seconds of song, with no tail.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "probe_commands.h"
#include "sidcore/render/export_plan.h"

namespace probe {
namespace {

namespace fs = std::filesystem;

bool is_ext(const fs::path& p, std::string_view ext) {
  std::string e = p.extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ext;
}

fs::path stem_path(const fs::path& out, int voice) {
  fs::path p = out;
  p.replace_filename(out.stem().string() + "-voice" + std::to_string(voice) + out.extension().string());
  return p;
}

// The first tick at or after `seconds` of song from the plan's start, not past its end.
uint32_t tick_at_seconds(const engine::ImageRef& image, const render::RenderPlan& plan, double seconds) {
  auto player = engine::LivePlayer::for_image(image);
  if (!player) return plan.end_tick;
  const std::vector<uint32_t> starts = (*player)->tick_frames(plan.end_tick);
  const pack3::Packed& pk = engine::player_image(image.get())->packed;
  const bool inst_ms = pk.axes.MULSPEED && pk.axes.MS_SCHED;
  const double calls = inst_ms ? 1.0 : std::max<double>(1, pack3::calls_per_frame(pk));
  const double want = seconds * engine::kClockHz / engine::kFrameCycles * calls;
  for (uint32_t t = plan.start_tick; t < plan.end_tick; ++t)
    if (double(starts[t] - starts[plan.start_tick]) >= want) return std::max(t, plan.start_tick + 1);
  return plan.end_tick;
}

}  // namespace

int render(Args args) {
  const fs::path out = args[1];
  bool stems = false;
  std::optional<double> seconds;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--stems") {
      stems = true;
    } else if (a == "--seconds" && i + 1 < args.size()) {
      char* end = nullptr;
      const double s = std::strtod(args[++i], &end);
      if (!end || *end != 0 || !(s > 0) || !std::isfinite(s)) return kUsageError;
      seconds = s;
    } else {
      return kUsageError;
    }
  }
  std::vector<std::string> written{out.string()};
  if (stems)
    for (int v = 1; v <= 3; ++v) written.push_back(stem_path(out, v).string());
  if (writes_over_song(args[0], written)) return kSaid;

  const bool flac = is_ext(out, ".flac");
  if (!flac && !is_ext(out, ".wav")) return refuse(out.string() + ": the render writes .wav or .flac files");

  auto song = load_song(args[0]);
  if (!song) return refuse(song.error());
  auto image = render::image_for_song(*song);
  if (!image) return refuse(image.error());
  auto player = engine::LivePlayer::for_image(*image);
  if (!player) return refuse(player.error());

  std::vector<render::RenderOutput> outputs(1);
  std::vector<fs::path> files{out};
  if (stems)
    for (int v = 0; v < 3; ++v) {
      render::RenderOutput o;
      o.voices = static_cast<uint8_t>(1u << v);
      outputs.push_back(o);
      files.push_back(stem_path(out, v + 1));
    }
  render::RenderPlan plan = render::plan_for_song(*song, std::move(outputs));
  if (seconds && plan.end_tick > plan.start_tick) {
    const uint32_t end = tick_at_seconds(*image, plan, *seconds);
    if (end < plan.end_tick) {
      plan.end_tick = end;
      plan.tail_seconds = 0;
      plan.loop_on = false;
      plan.laps = 0;
    }
  }
  auto done = render::render_song(std::move(*player), plan, files, flac, nullptr);
  if (!done) return refuse(done.error());
  for (const fs::path& f : files) std::printf("%s\n", f.string().c_str());
  return 0;
}

}  // namespace probe
