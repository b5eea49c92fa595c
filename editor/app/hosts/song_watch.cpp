/*
 * Hands two separate atomic loads to the watch, which remembers them before the onset request goes
 * out.
 */
#include "app/hosts/song_watch.h"

#include "sidcore/publish/publish.h"
#include "sidcore/store/onset_delays.h"

namespace app {

bool notice_song_change(SongChangeWatch& watch) {
  if (!watch.changed(lib::PUBLISHED.song_generation.load(), lib::PUBLISHED.image_serial.load())) return false;
  lib::request_onsets();
  return true;
}

}  // namespace app
