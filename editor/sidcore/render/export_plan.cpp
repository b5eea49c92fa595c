/*
 * Turns a song into what a render takes: a live player built from its packed image, and a plan of
 * ticks, loop, pace and markers. plan_for_song() counts in song ticks; plan_for_export_image()
 * shifts such a plan so that the locator start becomes tick 0, laying out one lap in full when the
 * loop point lies before that start.
 */
#include "sidcore/render/export_plan.h"

#include "sidcore/pack3/image/image.h"

namespace render {

morvane::Result<engine::ImageRef> image_for_song(const Song& song) {
  // The embedded player, as the preview and the PSID export take it: PKX_FLAT never reaches a file.
  auto image = pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song), 0x0800,
                                               pack3::default_main_pass(),
                                               pack3::SourceChoice::embedded);
  if (!image) return morvane::fail(image.error());
  return engine::ImageRef(std::make_shared<const pack3::PlayerImage>(std::move(*image)));
}

morvane::Result<std::unique_ptr<engine::LivePlayer>> player_for_song(const Song& song) {
  auto image = image_for_song(song);
  if (!image) return morvane::fail(image.error());
  return engine::LivePlayer::for_image(std::move(*image));
}

RenderPlan plan_for_song(const Song& song, std::vector<RenderOutput> outputs) {
  const AudioExport& a = song.export_.audio;
  RenderPlan p;
  p.outputs = std::move(outputs);
  for (const ::Marker& m : song.markers) p.markers.push_back({m.tick, m.name});
  p.tail_seconds = a.tail;
  p.fade_seconds = a.fade;
  p.rate = a.rate;
  p.chip_model = song.params.sid_model;
  p.end_tick = song.end_tick();
  if (a.between_locators && song.loop_on && song.loop_a < song.loop_b) {
    p.start_tick = song.loop_a;
    p.end_tick = song.loop_b;
    // A loop point at or past the end leaves the loop off, and the range plays once.
    if (song.loop_r < song.loop_b) {
      p.loop_on = true;
      p.loop_tick = song.loop_r;
      p.laps = a.passes;
    }
  }
  return p;
}

RenderPlan plan_for_export_image(const Song& song, const RenderPlan& plan) {
  const uint32_t A = song.loop_a, R = song.loop_r, B = song.loop_b;
  if (!(song.loop_on && R < B && A < B)) return plan;
  const uint32_t S = B - A;
  RenderPlan p = plan;
  p.start_tick = 0;
  p.end_tick = S;
  if (!plan.loop_on) {
    p.loop_on = false;
  } else if (R >= A) {
    p.loop_tick = R - A;
  } else {
    // The image cannot loop back before its start, so one lap is laid out straight.
    p.end_tick = S + (B - R);
    // The stretch from R to B added above uses up one lap. With A 4, R 2, B 20 and three laps, the
    // end is 16 + 18 = 34 and two laps loop back to 16.
    if (plan.laps < 2) {
      p.loop_on = false;
    } else {
      p.loop_tick = S;
      p.laps = plan.laps - 1;
    }
  }
  const uint32_t E = p.end_tick;
  if (plan.pace && !plan.pace->empty()) {
    const auto& old = *plan.pace;
    auto at = [&](uint64_t t) { return old[std::min<uint64_t>(t, old.size() - 1)]; };
    // One entry more than the ticks, because the render refuses a pace that has none for end_tick;
    // the last takes the pace at B.
    std::vector<double> pace(std::size_t{E} + 1);
    for (uint32_t t = 0; t <= E; ++t)
      pace[t] = t < S ? at(uint64_t{A} + t) : t < E ? at(uint64_t{R} + (t - S)) : at(B);
    p.pace = std::move(pace);
  }
  p.markers.clear();
  for (const render::Marker& m : plan.markers) {
    if (A <= m.tick && m.tick < B) p.markers.push_back({m.tick - A, m.name});
    // A marker inside both stretches gets two places: with A 4, R 2 and B 20, tick 4 goes to 0 and
    // 18, while tick 3 goes to 17 alone.
    if (R < A && R <= m.tick && m.tick < B) p.markers.push_back({(m.tick - R) + S, m.name});
  }
  return p;
}

Song song_for_export(const Song& song, uint32_t min_ticks, const PlaybackCopy& playback_copy) {
  // An empty function counts as no change needed. Only the song of the returned pair is used; the
  // instrument list is dropped.
  if (playback_copy)
    if (auto copy = playback_copy(song, 0, min_ticks)) return std::move(copy->first);
  return song;
}

}  // namespace render
