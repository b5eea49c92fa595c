// What an audio export renders: the song's live player as the render plays it, the plan of a
// song's export range, and a plan re-based for a render of the exported player image, which
// starts at the locator start point.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/render/render.h"
#include "sidcore/song/song.h"

namespace render {

// Worker thread: the song packed with its own options and its player image built; or the
// packer's or the build's text.
morvane::Result<engine::ImageRef> image_for_song(const Song& song);
// Worker thread: a live player of the song's image, restarted; or the first error text.
morvane::Result<std::unique_ptr<engine::LivePlayer>> player_for_song(const Song& song);

// The store's playback copy (song, voice mask, minimum length in ticks): none when the song needs
// no change, else the changed copy and the instruments the masked voices used. It lives in the
// song store, a layer above the render, so the caller hands it in.
using PlaybackCopy =
    std::function<std::optional<std::pair<Song, std::vector<uint8_t>>>(const Song&, uint8_t, uint32_t)>;

// Any thread: the song the export renders and measures: the playback copy with no voice masked
// and `min_ticks` as the minimum length when that changes the song, else a full copy.
Song song_for_export(const Song& song, uint32_t min_ticks, const PlaybackCopy& playback_copy);

// The plan of the song's audio export settings: between the locators (with their loop and
// passes) when asked and the locators make a range, else the whole song once; the song's
// markers, chip, rate, tail and fade; `outputs` as given.
RenderPlan plan_for_song(const Song& song, std::vector<RenderOutput> outputs);

// The plan in the ticks of the exported image, which plays from the locator start point A:
// unchanged unless the locators are on with A and the loop point R before the end point B.
RenderPlan plan_for_export_image(const Song& song, const RenderPlan& plan);

}  // namespace render
