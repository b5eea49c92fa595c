/*
 * Splits the files' work in a frame into a start half for input, arrived reads and the title, and
 * an end half for the windows.
 */
#include "app/parts/files_part.h"

#include "app/app.h"
#include "app/frame_parts.h"
#include "app/hosts/file_host.h"

#include "deckwork/kit.h"

#include "views/files/file_window.h"
#include "views/pages/export_window.h"
#include "views/pages/import_page.h"
#include "views/pages/settings_page.h"

namespace app {

// The header only forward-declares types its unique_ptr members delete, so both are defined here,
// where the includes complete them.
FilesPart::FilesPart() = default;
FilesPart::~FilesPart() = default;

void files_frame_start(App& a, WindowHost& host) {
  file_window_take_keys(a);
  take_song_read(a);
  if (!deckwork::kit().input.dropped_files.empty()) a.handle_drops(deckwork::kit().input.dropped_files, host);
  const std::string title = a.window_title();
  // Compared with the last title sent, so the host is called only on a change.
  if (title != a.files.title_sent) {
    host.set_title(title);
    a.files.title_sent = title;
  }
}

void files_frame(App& a, const deckwork::Theme& t) {
  export_window_frame(a, t);
  file_window_open_step(a);
  file_window_frame(a, t);
}

}  // namespace app
