// Saving: the project text of a song, the project file, and instrument files.
#include "sidcore/files/writer.h"
#include "sidcore/docs/instrfile.h"
#include "sidcore/store/lib.h"

namespace lib {

std::string song_json(const Song& song, std::optional<Json> ui, std::optional<Record> import) {
  return song::project_text(song.to_save(), std::move(ui), std::move(import));
}

Result<void> save_song(const std::filesystem::path& path) {
  // The page state and import record are fetched before the song closure is entered, then moved
  // into it.
  std::optional<Json> ui = ui_state();
  std::optional<Record> import = import_record();
  std::optional<std::string> text = with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    return song_json(*s, std::move(ui), std::move(import));
  });
  // An absent text can only mean there was no song, and the file has not been touched yet.
  if (!text) return morvane::fail("no song loaded");
  // Written under a temporary name and moved into place: a failed save keeps the old file.
  Result<void> written = write_via_tmp(path, *text);
  if (!written) return written;
  // Reached only after a successful write, so a failed save does not mark the song as saved.
  mark_saved();
  return {};
}

Result<std::filesystem::path> save_instruments(std::filesystem::path path,
                                               const std::vector<InstrData>& instruments) {
  // The returned path carries any extension added here, so callers should go on with it and not
  // with the one they passed.
  path = with_default_extension(std::move(path), ".sidins");
  if (instruments.empty()) return morvane::fail("there is no instrument to save");
  Result<void> written = write_via_tmp(path, instrfile::write(instruments));
  if (!written) return morvane::fail(written.error());
  return path;
}

std::vector<InstrData> instruments_to_save(std::optional<std::size_t> one) {
  return with_song_before_audition([&](const Song* s) {
    std::vector<InstrData> out;
    if (!s) return out;
    // With one = 5 the range is 5 up to 6; without it, every named instrument. Numbers that yield
    // no data are skipped, so the list can come back empty, which save_instruments refuses.
    std::size_t first = one.value_or(0);
    std::size_t last = one ? *one + 1 : s->names.size();
    for (std::size_t i = first; i < last; ++i)
      if (auto d = s->instrument_data(i)) out.push_back(std::move(*d));
    return out;
  });
}

}  // namespace lib
