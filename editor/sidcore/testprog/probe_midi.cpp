// The probe's `midi` command: the song's Standard MIDI export written to a file.
//   morvane_probe midi SONG OUT.mid
// The stretch is the one an export plays (the locators when they are on, else the whole song);
// the settings are the song's own MIDI export settings; the conductor track falls back to the
// song file's name.
#include <filesystem>
#include <string>

#include "probe_commands.h"
#include "sidcore/export/midi_file.h"
#include "sidcore/render/analysis/midi_song.h"

namespace probe {

int midi(Args args) {
  const std::string path = args[0];
  if (writes_over_song(path, {args[1]})) return kSaid;
  auto song = load_song(path);
  if (!song) return refuse(song.error());
  const auto [start, end] = song->export_range();
  const std::string stem = std::filesystem::path(path).stem().string();
  auto bytes = midifile::export_midi(*song, start, end, stem, song->export_.midi);
  if (!bytes) return refuse(bytes.error());
  auto written = midifile::write_midi_file(args[1], *bytes);
  if (!written) return refuse(std::string(args[1]) + ": " + written.error());
  return 0;
}

}  // namespace probe
