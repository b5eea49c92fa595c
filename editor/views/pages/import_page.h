// The Import tab: a picked GoatTracker, SID Factory II, SID-Wizard or MIDI file waiting with its
// options (subtune, multispeed, the MIDI parts and grid), the import that replaces the open song,
// and afterwards the report of where the song came from and what did not come across.
//
//   a file picked for import (file window, a dropped song, "Import again..."):
//       pages::import_song_file(st, path, subtune, multispeed)        (App::import_song_file)
//   each frame the tab shows:  pages::draw_import_tab(st, theme, requests)
//   after a frame: when st.waiting_open is set the converted song waits to be opened: the App
//       (which sets st.owner_opens) opens it as it opens any song (run_or_ask_save: asking first
//       when the open song has unsaved changes), calling pages::open_waiting_import(st), or
//       drops st.waiting_open when the user cancels. Without an owner the page opens it itself
//       unless the open song has unsaved changes. With an owner the tab's Import sets
//       requests.song to OpenImport and the owner runs the import (App::open_import), so that a
//       refusal shows on its status line.
//   "Choose a song..." / "Choose another song..." set requests.file to FileRequest::Import.
//
// Thread contract: UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/midi.h"

#include "ui/requests.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/theme.h"

namespace pages {

namespace fs = std::filesystem;

struct PendingImport {
  import::midi::MidiImportOptions midi;
  fs::path path;
  std::vector<uint8_t> bytes;
  morvane::Result<import::ImportInfo> info = morvane::fail("nothing read");
  std::optional<std::string> refusal;
  uint64_t subtune = 0;
  uint32_t multispeed = 1;
};

struct MidiMemory {
  std::vector<std::string> part_names;
  import::midi::MidiImportOptions options;
};

// An imported project waiting for the unsaved-changes question.
struct WaitingOpen {
  std::string stem;
  std::string project_text;
};

struct ImportPageState {
  std::optional<PendingImport> pending;
  std::map<fs::path, MidiMemory> midi_memory;
  std::optional<WaitingOpen> waiting_open;
  // The owner opens the converted song on its own path (the App: the live engine starts afresh
  // there, as for every song opened): "Import" then always leaves it waiting.
  bool owner_opens = false;
  // What the last frame drew, for tests and screenshots.
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, ImRect>> controls;
};

// Reads and probes the file and fills the waiting import (subtune limited to the file's count,
// the multispeed given, else the file's, else 1; MIDI options restored from memory when the
// file's parts are unchanged). A file that cannot be read still waits, with its sentence.
void import_song_file(ImportPageState& st, const fs::path& path, uint64_t subtune,
                      std::optional<uint32_t> multispeed);
// The tab's body: the waiting file, else the open song's report, else the introduction.
void draw_import_tab(ImportPageState& st, const deckwork::Theme& theme, app::Requests& requests);
// "Import": converts the waiting file, stamps the record and opens it (or leaves it waiting for
// the owner, or behind the unsaved-changes question).
void run_import(ImportPageState& st);
// Opens the project waiting behind the question; its sentence on failure (kept as the refusal).
morvane::Result<void> open_waiting_import(ImportPageState& st);

// The rows of the waiting file and the pieces of the report, each drawn where the cursor stands.
// "Multispeed": a number box 1 to 16 ("2x").
void import_multispeed_row(uint32_t& multispeed, const deckwork::Theme& theme);
// "Import" and "replaces the open song"; true when clicked.
bool import_button_row(const deckwork::Theme& theme, ImRect* drawn = nullptr);
// "Subtune": segments "1" to "N" below 6 subtunes, else a number box 1 to N; "of N".
void subtune_row(uint64_t subtunes, uint64_t& index, const deckwork::Theme& theme, ImRect* drawn = nullptr);
// "Import again..." when the report names its file, and "Choose another song..."; each flag is
// this frame's click.
void import_report_buttons(bool names_file, bool& again, bool& choose,
                           std::vector<std::pair<std::string, ImRect>>* drawn = nullptr);
// One line per note ("3 x what", or the what alone for a count of 0).
void import_report_notes(const std::vector<Note>& notes, const deckwork::Theme& theme,
                         std::vector<std::string>* lines = nullptr);

// "%Y-%m-%d %H:%M:%S %:z" in local time.
std::string format_import_time(std::chrono::system_clock::time_point t);
// The record as the project file's "import" object.
Json record_to_json(const Record& r);
// A MIDI note's name: note 60 is "C-4".
std::string midi_note_name(uint8_t n);

}  // namespace pages
