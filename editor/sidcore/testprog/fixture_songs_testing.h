// The GoatTracker fixture songs the end-to-end tests run: each file imported and opened as a
// song, as `morvane --import` and the project reader make it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sidcore/base/fixtures.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/song/song.h"

namespace testprog {

struct FixtureSong {
  std::string name;
  Song song;
};

// The fixtures folder's GoatTracker songs; `absent` gets the reason when the folder is missing.
// A song that does not import or open is a failure.
inline std::vector<FixtureSong> goattracker_songs(std::string& absent) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "goattracker";
  std::vector<FixtureSong> out;
  if (!std::filesystem::exists(dir)) {
    absent = "the fixtures folder " + dir.string() + " is absent";
    return out;
  }
  for (const char* name : {"consultant.sng", "everlasting.sng", "tempo2test.sng", "wavecmdtest.sng"}) {
    std::ifstream in(dir / name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto imported = import::import_song(bytes, {});
    if (!imported) {
      ADD_FAILURE() << name << ": " << imported.error();
      continue;
    }
    auto save = read_project_value(std::move(imported->project));
    if (!save) {
      ADD_FAILURE() << name << ": " << save.error();
      continue;
    }
    out.push_back({name, Song::from_save(std::move(*save))});
  }
  return out;
}

}  // namespace testprog

// Ends the test when the GoatTracker fixtures are absent (a skip, or a failure under CI=true).
#define GOATTRACKER_SONGS_OR_SKIP(songs)                          \
  std::string songs##_absent;                                     \
  const auto songs = testprog::goattracker_songs(songs##_absent); \
  MORVANE_NEED_FIXTURE(!songs##_absent.empty(), songs##_absent)
