// Clip text and paste: text -> clips -> pasted into a small song; the song must then save and
// reopen, its clips copy and paste again, and the clip text the program writes read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto clips = clipfile::read_clips(text);
  if (!clips) return 0;
  if (!*clips) {
    fuzzcheck::require(!clips->error().empty());
    return 0;
  }
  Song song = Song::new_song();
  auto placed = clipfile::paste_clips(song, **clips, size > 0 && (data[0] & 1));
  if (!placed) {
    fuzzcheck::require(!placed.error().empty());
    return 0;
  }
  for (auto& [voice, clip] : *placed)
    if (voice < VOICES) song.arrangement[voice].push_back(std::move(clip));
  fuzzcheck::opened_song(song);
  return 0;
}
