// App::create: the settings file, the keys file, the start song and the engine, the state,
// the pages, then the recovery copy of an instance that did not close.
#include "app/app.h"
#include "views/pages/editor_page.h"
#include "app/hosts/editor_prefs.h"
#include "app/hosts/header_host.h"
#include "app/hosts/help_host.h"
#include "app/art/icons.h"

#include "audio/rtaudio_host.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include "ui/editor_prefs.h"
#include "ui/keys.h"

#include "views/files/file_window.h"
#include "views/help/help_window.h"
#include "views/pages/export_window.h"
#include "views/pages/caps_page.h"
#include "views/pages/import_page.h"
#include "views/pages/settings_page.h"
#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"
#include "views/toolbar/toolbar.h"

#include "live/input_frame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace app {

App::~App() { keys::leave_store(&keys_store); }

std::unique_ptr<App> App::create(const Options& o) {
  // The App is built and framed on the UI thread: live notes posted here prepare their
  // instruments at once.
  lib::mark_ui_thread();
  auto app = std::make_unique<App>();
  App& a = *app;
  a.files.config_dir = o.config_dir;

  // Step 1: the preference keys of editor.txt; the others wait for the state.
  SettingPairs pending;
  if (o.config_dir)
    if (auto pairs = read_editor_prefs(a.editor_txt)) pending = pairs_of(*pairs);

  // Step 2: the keys file, into this App's own store (it starts from the shipped keys).
  keys::use_store(&a.keys_store);
  // What keys.txt could not give (a line, or the whole file when a folder or a pipe stands there)
  // is said on the log; the rest is in force.
  if (o.config_dir)
    for (const std::string& line : keys::load_keys_txt()) std::fprintf(stderr, "%s\n", line.c_str());

  // Step 3: the start song with its one step "Open", and the engine.
  if (o.start_engine) lib::engine_start(lib::default_song(), audio::rtaudio_hosts());
  else lib::start_with_default_song();

  // Step 4: the engine's switches: scope mode wave, the frame capture, the scope feed.
  lib::set_scope_mode(1);
  lib::set_scope_frames(true);
  lib::set_scopes_shown(1);

  // Step 5: the state.
  a.icons = parse_icons();
  a.windows.about_open = o.splash;
  a.settings.voice_colours = pages::default_voice_colours();

  // Steps 7 and 8: the view keys, the pages and the start view.
  apply_view_settings(a, pending);
  apply_page_settings(a, pending);
  ensure_help_state(a);

  // Step 9: recovery, only with a configuration folder.
  if (o.config_dir) {
    RecoveryLink::Started r = RecoveryLink::start(*o.config_dir / "recover");
    a.files.recovery = std::move(r.link);
    if (r.note)
      if (auto code = status_code_from_text(r.note->code)) a.set_status(*code, r.note->text);
    if (r.song_path) a.files.song_path = std::filesystem::path(*r.song_path);
    a.files.song_stamp = r.song_stamp;
    if (a.files.recovery) a.files.recovery->follow_stamp(&a.files.song_stamp);
  }
  // The start song's (or the recovered song's) header state.
  read_header_state(a);
  a.step_seen = lib::history_step_id();
  a.history_moves_seen = lib::history_moves();
  return app;
}

deckwork::Color32 App::clear_color() const {
  return theme_index() == 1 ? deckwork::Color32::rgb(11, 15, 23) : deckwork::Color32::rgb(15, 15, 15);
}

}  // namespace app
