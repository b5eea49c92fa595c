// What the song mapping's tests share: hand-built songs through the song model's own
// operations, and the fixture songs imported through the core's importer.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "mapping/texts.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/files/default_song.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/song/song.h"

namespace mapping_testing {

struct Step {
  uint8_t note = 0, flags = 0, instr = 0, vel = 0;
};
struct Cell {
  uint8_t kind = 0, p1 = 0, p2 = 0;
};

inline std::vector<uint8_t> step_bytes(std::initializer_list<Step> steps) {
  std::vector<uint8_t> out;
  for (const Step& s : steps) out.insert(out.end(), {s.note, s.flags, s.instr, s.vel});
  return out;
}

// A song of the new-song settings with no clips placed (its three patterns stay).
inline Song empty_song() {
  Song s = Song::new_song();
  for (auto& v : s.arrangement) v.clear();
  return s;
}

// Places a clip of `n` empty steps on a voice and gives its pattern number.
inline uint8_t add_clip(Song& s, std::size_t voice, uint32_t start, uint32_t n, int8_t transpose = 0,
                        std::string name = {}) {
  s.add_clip(voice, start, std::vector<uint8_t>(n * 4, 0), std::vector<uint8_t>(n * 3, 0), transpose,
             std::move(name));
  return s.arrangement[voice].back().seq;
}

inline void set_step(Song& s, uint8_t pattern, std::size_t step, Step v) {
  auto& p = s.pool[pattern];
  p[4 * step] = v.note, p[4 * step + 1] = v.flags, p[4 * step + 2] = v.instr, p[4 * step + 3] = v.vel;
}

inline void set_cell(Song& s, uint8_t pattern, std::size_t step, Cell c) {
  auto& p = s.cmds[pattern];
  p[3 * step] = c.kind, p[3 * step + 1] = c.p1, p[3 * step + 2] = c.p2;
}

// Sets the hex preference for one scope.
struct HexData {
  bool was;
  explicit HexData(bool on) : was(app::hex_data()) { app::set_hex_data(on); }
  ~HexData() { app::set_hex_data(was); }
};

inline std::filesystem::path fixture_dir() { return std::filesystem::path(MORVANE_FIXTURES) / "goattracker"; }

inline std::optional<Song> gt_song(const std::string& name) {
  std::ifstream in(fixture_dir() / name, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto imported = import::import_song(bytes, {});
  if (!imported) return std::nullopt;
  auto save = read_project_value(std::move(imported->project));
  if (!save) return std::nullopt;
  return Song::from_save(std::move(*save));
}

inline Song default_song() { return Song::from_save(std::move(*files::default_save_file())); }

inline const std::vector<std::string>& gt_names() {
  static const std::vector<std::string> names{"consultant.sng", "everlasting.sng", "tempo2test.sng",
                                              "wavecmdtest.sng"};
  return names;
}

}  // namespace mapping_testing
