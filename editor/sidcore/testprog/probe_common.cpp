/*
 * Turns a path into a Song, guards a command's input against its own outputs and prints refusals.
 * Both routes of loading end in Song::from_save: a project is parsed from its text, while other
 * files are imported to a project value first. The psid and midi commands run the output check
 * before they load, and return what refuse gives as their exit status.
 */
#include <cstdio>
#include <filesystem>

#include "sidcore/base/read_file.h"

#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "probe_commands.h"

namespace probe {

morvane::Result<Song> load_song(const std::string& path) {
  // The one file reader: a folder, a pipe or a device is named at once, never waited on or read
  // without end.
  auto read = morvane::read_user_file(path);
  if (!read) return morvane::fail(path + ": " + read.error());
  const std::string text = std::move(*read);
  // The suffix alone picks the route, and case counts: tune.MORVANE goes to the importer.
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
      // This compares the files themselves, so a link or another spelling of the path matches too.
      // An output that does not exist yet gives false through ec instead of throwing.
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
