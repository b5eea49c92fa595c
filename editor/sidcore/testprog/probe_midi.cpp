// The probe's `midi` command: the song's Standard MIDI export written to a file.
//   morvane_probe midi SONG OUT.mid
// The stretch is the one an export plays (the locators when they are on, else the whole song);
// the settings are the song's own MIDI export settings; the conductor track falls back to the
// song file's name. Exit status 0 on success, 1 on a refusal, 2 on a usage error.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "sidcore/export/midi_file.h"
#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/render/analysis/midi_song.h"

namespace {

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

}  // namespace

int probe_midi(int argc, char** argv) {
  if (argc != 4) return std::fputs("usage: morvane_probe midi SONG OUT.mid\n", stderr), 2;
  auto song = load_song(argv[2]);
  if (!song) return std::fprintf(stderr, "%s\n", song.error().c_str()), 1;
  const auto [start, end] = song->export_range();
  const std::string stem = std::filesystem::path(argv[2]).stem().string();
  auto bytes = midifile::export_midi(*song, start, end, stem, song->export_.midi);
  if (!bytes) return std::fprintf(stderr, "%s\n", bytes.error().c_str()), 1;
  auto written = midifile::write_midi_file(argv[3], *bytes);
  if (!written) return std::fprintf(stderr, "%s\n", written.error().c_str()), 1;
  return 0;
}
