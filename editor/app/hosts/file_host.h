// The file window's host in the App (file_host.cpp). UI thread only.
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// Opens the file window for a waiting file request (none while one is open).
void file_window_open_step(App& a);
// Opens it for the Export window's Choose... (filter 0 PSID, 1 MIDI, 2 WAV, 3 FLAC).
void open_export_target_window(App& a, uint8_t filter, const std::string& name, const std::filesystem::path& folder);
// While the window is open: keeps the frame's keys aside from the App's own shortcuts.
void file_window_take_keys(App& a);
// The window's frame at the top level with the frame's keys; acts on its outcome. The window of
// the Export window's Choose... is left to export_file_window_frame while that window is open.
void file_window_frame(App& a, const deckwork::Theme& t);
// That window's frame, drawn inside the Export window's popup so that it stacks over it.
void export_file_window_frame(App& a, const deckwork::Theme& t);
// Whether the window open is Choose...'s, over the Export window.
bool file_window_over_export(const App& a);
// A path dropped while the window is open: true when the window took it.
bool file_window_offer_drop(App& a, const std::filesystem::path& path);

// The file's modification time and size now; none when it cannot be read (a file that is gone).
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);
// The program New Instance starts, from what /proc/self/exe links to: that path, or, when the
// program's file was replaced or removed since it started, the file now at its path, else the
// running image itself ("/proc/self/exe").
std::string instance_program(std::string self);
// Whether Save would write over a file someone else saved since this song read or last wrote
// it: the file is there and its time or size is no longer the song's stamp. False without a
// path or a stamp.
bool song_file_replaced(const App& a);
// Writes the song to `path` without the check: on success it becomes the song's path, the stamp
// is taken anew, F07 goes and a request waiting on the save runs (through `host` when there is
// one); a failure shows F07 and drops the waiting request. True when the file was written.
bool write_song_file(App& a, std::filesystem::path path, WindowHost* host);
// The question's answer: Replace writes; Keep it writes nothing, the song stays unsaved and the
// status line says so.
void answer_replace_question(App& a, bool replace, WindowHost* host);

}  // namespace app
