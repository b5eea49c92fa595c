#include "sidcore/store/preview_build.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "sidcore/publish/publish.h"
#include "sidcore/store/republish.h"

namespace lib {

std::optional<std::string> build_error_for(Song song) {
  std::shared_ptr<ImageBackend> backend = current_image_backend();
  if (!backend) return std::string("no player image builder is installed");
  const EngineInputs in = backend->engine();
  const uint8_t mask = effective_mask(song, in);
  auto playback = song_for_playback(song, mask, PLAY_MIN_LEN.load());
  const Song& to_pack = playback ? playback->first : song;

  BuildOptions options;
  options.name = SONG_NAME.get().value_or(std::string());
  options.keep = KEEP_INSTRUMENTS.get().value_or(std::vector<uint8_t>{});
  if (playback)
    for (uint8_t i : playback->second)
      if (std::find(options.keep.begin(), options.keep.end(), i) == options.keep.end())
        options.keep.push_back(i);
  if (in.play_state != 1 || mask != 0) {
    options.play_mode = in.play_mode != 0;
    options.live_input = true;
    options.pair = in.pair;
    options.live_extra = true;
  }
  // The live-input options are given up one by one while the player refuses the song.
  BuildOutcome out = backend->build(to_pack, options);
  if (!out.image && options.live_input) {
    options.live_input = false;
    out = backend->build(to_pack, options);
  }
  if (!out.image && options.live_extra) {
    options.live_extra = false;
    out = backend->build(to_pack, options);
  }
  if (!out.image) return out.refusal;
  // The background pass the preview starts next may still refuse what the first build took.
  if (out.image->data_pass_material) {
    options.data_pass = true;
    out = backend->build(to_pack, options);
    if (!out.image) return out.refusal;
  }
  return std::nullopt;
}

}  // namespace lib
