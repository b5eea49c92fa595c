// The window's notice of song changes: once a frame it compares the store's song generation and
// published image serial with those it saw last, and on a change asks for the onset measurement
// of the new image (which starts a job only when that image and output rate are not measured).
// Thread contract: UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace app {

class SongChangeWatch {
 public:
  // Whether the pair differs from the one seen last (always, the first time); remembers it.
  bool changed(uint32_t generation, uint32_t image_serial) {
    const std::pair<uint32_t, uint32_t> now{generation, image_serial};
    if (seen_ == now) return false;
    seen_ = now;
    return true;
  }

 private:
  std::optional<std::pair<uint32_t, uint32_t>> seen_;
};

// Once a frame: lib::request_onsets when the song or its published image changed since the
// watch last looked; true when it asked. Two atomic reads otherwise.
bool notice_song_change(SongChangeWatch& watch);

}  // namespace app
