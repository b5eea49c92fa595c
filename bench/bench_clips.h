// The fixture songs the view benchmarks open, and the clip the clip editor's benchmarks open: the placed clip with the most struck notes
// among the fixture songs, with its song, imported as the Import page imports them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_songs.h"
#include "mapping/clip_ref.h"

namespace bench_clips {

struct Largest {
  std::optional<Song> song;
  app::ClipRef clip = 0;
  std::size_t notes = 0;
  std::string name;  // the fixture file's name
};

// Calls `f(song, file name)` for each fixture song that imports, as the Import page imports it.
template <class F>
void for_each_fixture_song(F&& f) {
  for (const char* folder : {"goattracker", "goattracker-old", "sf2", "swm", "midi"}) {
    const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const auto bytes = bench_songs::fixture_bytes(folder, e.path().filename().string());
      auto song = bench_songs::song_of(import::import_song(bytes, {}));
      if (song) f(*song, e.path().filename().string());
    }
  }
}

inline Largest largest_fixture_clip() {
  Largest best;
  for_each_fixture_song([&](const Song& song, const std::string& name) {
    for (std::size_t v = 0; v < 3; ++v)
      for (std::size_t i = 0; i < song.arrangement[v].size(); ++i) {
        const ClipInst& c = song.arrangement[v][i];
        std::size_t n = 0;
        for (uint32_t s = 0; s < song.clip_length(c); ++s)
          if (const auto st = song.pattern_step(c.seq, c.offset + s)) n += st->note >= 1 && st->note <= 95;
        if (n > best.notes) best.notes = n, best.clip = app::clip_ref(v, i), best.name = name, best.song = song;
      }
  });
  return best;
}

}  // namespace bench_clips
