#include <cstdio>
#include <fstream>
#include <iterator>

#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "probe_commands.h"

namespace probe {

morvane::Result<Song> load_song(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return morvane::fail(path + ": cannot open the file");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (!path.ends_with(".morvane")) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    auto imported = import::import_song(bytes, {});
    if (!imported) return morvane::fail(path + ": " + imported.error());
    auto save = read_project_value(std::move(imported->project));
    if (!save) return morvane::fail(path + ": " + save.error());
    return Song::from_save(std::move(*save));
  }
  auto save = open_project_text(text);
  if (!save) return morvane::fail(path + ": " + save.error());
  return Song::from_save(std::move(*save));
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

}  // namespace probe
