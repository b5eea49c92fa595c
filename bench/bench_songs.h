// The songs the benchmarks run, made as the editor makes them: the default song, a fixture file
// imported and read back as a project (as the Import page opens it), and a song's playback image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/files/default_song.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/song/song.h"

namespace bench_songs {

inline morvane::Result<Song> default_song() {
  auto save = files::default_save_file();
  if (!save) return morvane::fail(save.error());
  return Song::from_save(std::move(*save));
}

// The bytes of a file in the shared fixtures folder; none when it is absent.
inline std::vector<uint8_t> fixture_bytes(const std::string& folder, const std::string& name) {
  std::ifstream in(std::filesystem::path(MORVANE_FIXTURES) / folder / name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// An importer's project read back as a song, as the project reader opens it.
inline morvane::Result<Song> song_of(morvane::Result<import::ImportResult> imported) {
  if (!imported) return morvane::fail(imported.error());
  auto save = read_project_value(std::move(imported->project));
  if (!save) return morvane::fail(save.error());
  return Song::from_save(std::move(*save));
}

// A GoatTracker fixture song (a file name in goattracker/), imported and opened.
inline morvane::Result<Song> goattracker_song(const std::string& name) {
  const std::vector<uint8_t> bytes = fixture_bytes("goattracker", name);
  if (bytes.empty()) return morvane::fail("the fixture " + name + " is absent");
  return song_of(import::import_song(bytes, {}));
}

// The image the editor builds to play a song: the plain packing with the song's own options.
inline morvane::Result<std::shared_ptr<const pack3::PlayerImage>> playback_image(const Song& song) {
  auto img = pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song, ""), 0x0800);
  if (!img) return morvane::fail(img.error());
  return std::make_shared<const pack3::PlayerImage>(std::move(*img));
}

}  // namespace bench_songs
