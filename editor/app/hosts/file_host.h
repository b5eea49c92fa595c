// The file window's host in the App (file_host.cpp). UI thread only.
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"

#include <filesystem>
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

}  // namespace app
