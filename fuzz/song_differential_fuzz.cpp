// Random songs from the input bytes, built as the player's differential test builds them (the
// first byte picks the table a song is pushed near the cap of, and whether it changes player
// settings and may hold any command): each is refused with a sentence, or packs, assembles in
// the preview and the compact export, and both play alike and as its notes say for gates
// (where they rise and where they fall), pitches and the filter programs' rows (a song exported
// from a start point read from there on).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "player/check/random_song_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace player::testing;
  if (size == 0) return 0;
  const Built b = fuzzed_song(std::span<const uint8_t>(data, size));
  const Verdict v = check_song(b.song, 150);
  if (!v.faults.empty()) {
    std::fprintf(stderr, "%s: %s\n", b.what.c_str(), v.faults.front().c_str());
    __builtin_trap();
  }
  return 0;
}
