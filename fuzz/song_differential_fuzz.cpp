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
  const auto kinds = static_cast<uint8_t>(NearCap::count);
  const auto near = static_cast<NearCap>(data[0] % kinds);
  const bool wide = (data[0] / kinds) & 1;
  ByteDice dice(std::span<const uint8_t>(data + 1, size - 1));
  const Built b = random_song(dice, near, wide);
  const Verdict v = check_song(b.song, 150);
  if (!v.faults.empty()) {
    std::fprintf(stderr, "%s: %s\n", b.what.c_str(), v.faults.front().c_str());
    __builtin_trap();
  }
  return 0;
}
