// A GoatTracker fixture song for the App's tests, as `morvane --import` and the project reader
// make it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "sidcore/base/fixtures.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/song/song.h"

namespace app::testing {

// The fixtures folder's GoatTracker song `name`; none when the file is absent. A song that does
// not import or open is a failure.
inline std::optional<Song> goattracker_song(const char* name) {
  std::ifstream in(std::filesystem::path(MORVANE_FIXTURES) / "goattracker" / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto imported = import::import_song(bytes, {});
  if (!imported) {
    ADD_FAILURE() << name << ": " << imported.error();
    return std::nullopt;
  }
  auto save = read_project_value(std::move(imported->project));
  if (!save) {
    ADD_FAILURE() << name << ": " << save.error();
    return std::nullopt;
  }
  return Song::from_save(std::move(*save));
}

}  // namespace app::testing
