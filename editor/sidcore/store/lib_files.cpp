// Opening songs: the built-in default song, project text and project files.
#include <mutex>

#include "sidcore/base/read_file.h"
#include "sidcore/files/default_song.h"
#include "sidcore/files/read_text.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_open.h"
#include "sidcore/tables/vibrato.h"

namespace lib {

namespace {

// Fills the settings a file older than them leaves at 0, from what its `params` record held.
void fill_old_settings(SaveFile& save, const ParamsSeen& seen) {
  Params& p = save.params;
  if (p.adsr_sf2 != 0 && p.origin != 0) return;
  const uint8_t code = pack3::adsr_sf2_of_settings(
      p.origin, seen.adsr_sf2 ? std::optional<uint8_t>(p.adsr_sf2) : std::nullopt);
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

std::mutex open_report_lock;
std::vector<std::string> last_open_report;

// The song of a saved record, keeping the lines of what opening it mended.
Song song_of_save(SaveFile save) {
  std::vector<std::string> mended;
  Song s = Song::from_save(std::move(save), mended);
  std::lock_guard lock(open_report_lock);
  last_open_report = std::move(mended);
  return s;
}

}  // namespace

Song default_song() {
  std::string_view text = files::default_song_text();
  ParamsSeen seen;
  json::ReadResult<SaveFile> read = read_project_text(text, seen);
  // The text is part of the program; were it ever unreadable the program starts on a new song.
  if (!read) return Song::new_song();
  fill_old_settings(*read, seen);
  return Song::from_save(std::move(*read));
}

// The default song holds no ui object: none is left from a song installed before.
void start_with_default_song() {
  set_ui_state(std::nullopt);
  install_new(default_song(), "Open");
}

namespace {

constexpr const char* kNotText = "the file is not text: a Morvane project holds its song as UTF-8 text";

// The project text read, its version checked and its old settings filled in.
Result<SaveFile> save_of_project_text(std::string_view text) {
  ParamsSeen seen;
  json::ReadResult<SaveFile> read = read_project_text(text, seen);
  if (!read) {
    // In the musician's terms: a text that ends too soon is cut short, one that goes wrong is
    // damaged where it does; the reader's own words only for a record it could not take.
    const json::ReadError& e = read.error();
    if (e.msg == json::kNotUtf8) return morvane::fail(kNotText);
    const std::string line = "line " + std::to_string(e.line);
    std::string what;
    if (e.line != 0)
      what = e.is_eof() ? "cut short at " + line : "damaged at " + line + ", column " + std::to_string(e.column);
    const std::string sentence = what.empty() ? "the project is damaged: " + e.msg : "the project is " + what;
    return morvane::fail(morvane::RefusalKind::project_text, sentence, what);
  }
  SaveFile save = std::move(*read);
  if (save.version == 0 || save.version > 4) return morvane::fail(version_refusal(save.version));
  fill_old_settings(save, seen);
  return save;
}

}  // namespace

Result<void> load_song_text(std::string_view text, std::string name) {
  Result<SaveFile> read = save_of_project_text(text);
  if (!read) return morvane::fail(read.error());
  SaveFile save = std::move(*read);
  PUBLISHED.song_name.put(std::move(name));
  set_ui_state(save.ui);
  IMPORT_RECORD.put(save.import);
  load_save_file(std::move(save));
  return {};
}

Result<Song> song_of_project_text(std::string_view text) {
  Result<SaveFile> read = save_of_project_text(text);
  if (!read) return morvane::fail(read.error());
  std::vector<std::string> mended;
  return Song::from_save(std::move(*read), mended);
}

Result<std::string> read_project_file(const std::filesystem::path& path) {
  Result<std::string> text = morvane::read_user_file(path);
  if (!text) return morvane::fail(text.error());
  if (!json::valid_utf8(*text)) return morvane::fail(kNotText);
  return text;
}

Result<void> load_project_file(const std::filesystem::path& path) {
  Result<std::string> text = read_project_file(path);
  if (!text) return morvane::fail(text.error());
  return load_song_text(*text, path.stem().string());
}

void load_save_file(SaveFile save) { install_new(song_of_save(std::move(save)), "Load"); }

std::vector<std::string> open_report() {
  std::lock_guard lock(open_report_lock);
  return last_open_report;
}

}  // namespace lib
