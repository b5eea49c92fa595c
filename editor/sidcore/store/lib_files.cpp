// Opening songs: the built-in default song, project text and project files.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sidcore/files/default_song.h"
#include "sidcore/files/read_text.h"
#include "sidcore/store/lib.h"
#include "sidcore/tables/vibrato.h"

namespace lib {

namespace {

// Fills the settings a file older than them leaves at 0, from what the text implies.
void fill_old_settings(SaveFile& save, std::string_view text) {
  Params& p = save.params;
  if (p.adsr_sf2 != 0 && p.origin != 0) return;
  uint8_t code = pack3::adsr_sf2_of_save_text(std::string(text));
  static constexpr uint8_t ADSR_SF2[4] = {2, 1, 3, 0};
  static constexpr uint8_t ORIGIN[4] = {2, 1, 3, 0};
  if (p.adsr_sf2 == 0) {
    p.adsr_sf2 = ADSR_SF2[code & 3];
    if (p.arp_first == 0) p.arp_first = 1;
  }
  if (p.origin == 0) {
    p.origin = ORIGIN[code & 3];
    if (p.filter_law == 0) p.filter_law = 1;
  }
}

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return morvane::fail(std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return morvane::fail(std::strerror(errno));
  return std::move(s).str();
}

}  // namespace

Song default_song() {
  std::string_view text = files::default_song_text();
  json::ReadResult<SaveFile> read = read_project_text(text);
  // The text is part of the program; were it ever unreadable the program starts on a new song.
  if (!read) return Song::new_song();
  fill_old_settings(*read, text);
  return Song::from_save(std::move(*read));
}

void start_with_default_song() { install_new(default_song(), "Open"); }

Result<void> load_song_text(std::string_view text, std::string name) {
  json::ReadResult<SaveFile> read = read_project_text(text);
  if (!read) return morvane::fail(read.error().text());
  SaveFile save = std::move(*read);
  if (save.version == 0 || save.version > 4) return morvane::fail(version_refusal(save.version));
  fill_old_settings(save, text);
  SONG_NAME.put(std::move(name));
  set_ui_state(save.ui);
  IMPORT_RECORD.put(save.import);
  load_save_file(std::move(save));
  return {};
}

Result<void> load_project_file(const std::filesystem::path& path) {
  Result<std::string> text = read_file(path);
  if (!text) return morvane::fail(text.error());
  if (!json::valid_utf8(*text)) return morvane::fail(std::string(json::kNotUtf8));
  return load_song_text(*text, path.stem().string());
}

void load_save_file(SaveFile save) { install_new(Song::from_save(std::move(save)), "Load"); }

}  // namespace lib
