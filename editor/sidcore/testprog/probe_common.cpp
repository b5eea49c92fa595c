#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "probe_commands.h"

namespace probe {

morvane::Result<Song> load_song(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return morvane::fail(path + ": cannot open the file");
  std::string text;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  // (a folder opens, and its first read fails)
  if (err != 0) return morvane::fail(path + ": cannot read the file: " + std::strerror(err));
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

bool writes_over_song(const std::string& song, const std::vector<std::string>& outputs) {
  for (const std::string& out : outputs)
    for (const std::string& name : {out, out + ".tmp"}) {
      std::error_code ec;
      if (!std::filesystem::equivalent(song, name, ec)) continue;
      std::fprintf(stderr, "%s: is the song being read; the export must go to another file\n",
                   name.c_str());
      return true;
    }
  return false;
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

}  // namespace probe
