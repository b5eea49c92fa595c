// Random songs from the input bytes, built as the player's differential test builds them (the
// first byte picks the table a song is pushed near the cap of): each is refused with a
// sentence, or packs, assembles in the preview and the compact export, and both play alike and
// as the song's notes say for gates and pitches.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "player/random_song_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace player::testing;
  if (size == 0) return 0;
  const auto near = static_cast<NearCap>(data[0] % static_cast<uint8_t>(NearCap::count));
  ByteDice dice(std::span<const uint8_t>(data + 1, size - 1));
  const Built b = random_song(dice, near);
  const Verdict v = check_song(b.song, 150);
  if (!v.faults.empty()) {
    std::fprintf(stderr, "%s: %s\n", b.what.c_str(), v.faults.front().c_str());
    __builtin_trap();
  }
  return 0;
}
