// The hosted pages of the middle panel (Import, Song settings) and the Export window.
#include "app/file_host.h"
#include "app/frame_parts.h"
#include "app/help_host.h"

#include "views/files/file_window.h"
#include "views/help/help_window.h"
#include "views/pages/caps_page.h"
#include "views/pages/export_window.h"
#include "views/pages/import_page.h"
#include "views/pages/settings_page.h"
#include "views/pages/small_pages.h"

#include "sidcore/store/lib.h"

#include "deckwork/kit.h"

namespace app {

namespace {

// The manual column beside a settings page.
void settings_help_column(App& a, const pages::HelpColumn& c, const deckwork::Theme& t) {
  if (!a.settings_help_cache) {
    a.settings_help_cache = std::make_unique<help::ViewerCache>();
    help::register_link_hooks(*a.settings_help_cache);
  }
  std::string_view markdown;
  for (const help::HelpPage& p : help::pages())
    if (p.file_name == c.manual_page) markdown = p.markdown;
  help::SettingsHelp in{markdown, c.mark, c.scroll_to_mark};
  std::optional<std::string> link;
  help::draw_settings_help(t, in, *a.settings_help_cache, link);
  if (link) (void)open_help_link(a, *link);
}

void import_tab(App& a, const ImRect& r, const deckwork::Theme& t) {
  if (!a.import_page) a.import_page = std::make_unique<pages::ImportPageState>();
  pages::ImportPageState& st = *a.import_page;
  const bool had = st.pending.has_value();
  const uint64_t step = lib::history_step_id();
  if (pages::draw_import_tab_frame(st, t, r, a.requests)) a.close_tab(kTabImport);
  if (had && !st.pending && !st.waiting_open && lib::history_step_id() != step) {
    // The import replaced the song: it has no file of its own yet.
    a.song_path.reset();
    a.import_request.reset();
    a.status.clear_if({StatusCode::R01, StatusCode::F01, StatusCode::F04, StatusCode::F06});
  }
  if (st.waiting_open && !a.pending_request) {
    PendingRequest p;
    p.kind = SongRequest::OpenImport;
    a.pending_request = std::move(p);  // the unsaved-changes question; its answer opens it
  }
}

// The Song settings tab (page 0) and the Export tab (page 1), each with a page state of its own.
void settings_tab(App& a, const ImRect& r, const deckwork::Theme& t, uint8_t tab) {
  const bool export_tab = tab == kTabExport;
  std::unique_ptr<pages::SettingsPageState>& st = export_tab ? a.export_page : a.song_settings;
  if (!st) st = std::make_unique<pages::SettingsPageState>();
  pages::SettingsEnv env{t, a.settings.settings_help, ImGui::GetTime(),
                         [&a, &t](const pages::HelpColumn& c) { settings_help_column(a, c, t); },
                         a.song_path};
  pages::draw_settings_tab(*st, env, r, export_tab ? pages::SettingsPage::Export : pages::SettingsPage::Song);
  if (std::exchange(st->help_on_changed, false)) a.settings.settings_help = !a.settings.settings_help;
  if (std::exchange(st->close_clicked, false)) a.close_tab(tab);
}

}  // namespace

void draw_tab_page(App& a, uint8_t tab, const ImRect& r, const deckwork::Theme& t) {
  ImGui::PushID(tab);
  if (tab == kTabImport) import_tab(a, r, t);
  else if (tab == kTabSettings || tab == kTabExport) settings_tab(a, r, t, tab);
  else if (tab == kTabCapacity) {
    if (!a.caps_page) a.caps_page = std::make_unique<pages::CapsPageState>();
    const pages::UnusedEnv unused{a.unused_exceptions()};
    if (pages::draw_caps_tab_frame(*a.caps_page, t, r, &unused)) a.close_tab(kTabCapacity);
    for (uint8_t n : std::exchange(a.caps_page->removed_instruments, {})) a.forget_instrument(n);
    if (auto link = std::exchange(a.caps_page->help_link, std::nullopt)) (void)open_help_link(a, *link);
  }
  ImGui::PopID();
}

void export_window_frame(App& a, const deckwork::Theme& t) {
  if (std::exchange(a.export_window_requested, false) && !a.export_window) {
    pages::ExportOpenInputs in;
    in.target = a.settings.export_kind == 1 ? pages::ExportTarget::Audio : a.settings.export_kind == 2 ? pages::ExportTarget::Midi
                                                                                                 : pages::ExportTarget::Sid;
    in.save_dir = a.settings.save_dir;
    in.song_file = a.song_path;
    in.load_dir = a.settings.load_dir;
    if (const char* home = std::getenv("HOME")) in.home = std::filesystem::path(home);
    for (uint8_t v = 0; v < 3; ++v) {
      if (a.voice_solo[v]) in.soloed_voices |= uint8_t(1u << v);
      if (a.voice_mute[v]) in.muted_voices |= uint8_t(1u << v);
    }
    a.export_window = std::make_unique<pages::ExportWindow>(pages::open_export_window(in));
  }
  if (!a.export_window) return;
  pages::ExportWindow& w = *a.export_window;
  const pages::ExportOutcome out = pages::export_window_update(w, t, ImGui::GetIO().DisplaySize);
  a.settings.export_kind = w.target == pages::ExportTarget::Audio ? 1 : w.target == pages::ExportTarget::Midi ? 2 : 0;
  if (w.choose && !a.file_window) {
    open_export_target_window(a, w.choose->filter, w.choose->initial_name, w.choose->folder);
    w.choose.reset();
  }
  switch (out.kind) {
    case pages::ExportOutcome::Kind::Nothing: break;
    case pages::ExportOutcome::Kind::Closed: a.export_window.reset(); break;
    case pages::ExportOutcome::Kind::Failed: {
      const StatusCode code = out.target == pages::ExportTarget::Audio ? StatusCode::F05
                              : out.target == pages::ExportTarget::Midi ? StatusCode::F08 : StatusCode::F03;
      a.set_status(code, out.sentence);
      break;
    }
    case pages::ExportOutcome::Kind::Written:
      a.status.clear_if({StatusCode::F03, StatusCode::F05, StatusCode::F08});
      if (!out.paths.empty()) {
        a.settings.save_dir = out.paths.front().parent_path();
        browser::note_recent_folder(a.settings.recent_dirs, out.paths.front().parent_path());
      }
      a.export_window.reset();
      break;
  }
}

}  // namespace app
