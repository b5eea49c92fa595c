// For test programs only: the audio callback's image take with what the callback then does with
// it, for tests that stand in for the audio thread without a live player.
#pragma once

#include <memory>
#include <utility>

#include "sidcore/publish/publish.h"

namespace publish_testing {

using lib::BuiltImage;
using lib::RETIRED_IMAGES;

// Takes the pending image as the callback does (lib::take_pending_image); a new image replaces
// `playing`, which goes to the retire ring. True when an image was taken.
inline bool take_and_play(std::shared_ptr<const BuiltImage>& playing) {
  std::shared_ptr<const BuiltImage> next;
  if (!lib::take_pending_image(next) || !next) return false;
  if (playing) RETIRED_IMAGES.retire(playing);  // the take left room
  playing = std::move(next);
  return true;
}

}  // namespace publish_testing
