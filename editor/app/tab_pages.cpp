// The hosted pages of the middle panel (Import, Song settings) and the Export window.
#include "app/hosts/clip_host.h"
#include "app/hosts/file_host.h"
#include "app/hosts/instrument_host.h"
#include "app/live_clips_tab.h"
#include "app/frame_parts.h"
#include "app/hosts/header_host.h"
#include "app/hosts/help_host.h"
#include "app/hosts/prefs_host.h"
#include "app/menu_commands.h"
#include "app/middle_panel.h"

#include "views/files/file_window.h"
#include "views/help/help_window.h"
#include "views/instrument/instrument_page.h"
#include "views/pages/caps_page.h"
#include "views/pages/export_window.h"
#include "views/pages/import_page.h"
#include "views/pages/settings_page.h"
#include "views/timeline/clip_list.h"
#include "views/pages/small_pages.h"

#include "sidcore/store/lib.h"

#include "app/hosts/keys_bridge.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace app {

namespace {

void import_tab(App& a, const ImRect& r, const deckwork::Theme& t) {
  pages::ImportPageState& st = a.import_page_state();
  if (pages::draw_import_tab_frame(st, t, r, a.requests)) a.close_tab(kTabImport);
  if (st.waiting_open && !a.files.pending_request) {
    // Opened as every song is (the live engine afresh, no file of its own yet), or behind the
    // unsaved-changes question, whose answer opens it.
    PendingRequest p;
    p.kind = SongRequest::OpenImport;
    a.run_or_ask_save(std::move(p));
  }
}

// The Song settings tab (page 0) and the Export tab (page 1), each with a page state of its own.
void settings_tab(App& a, const ImRect& r, const deckwork::Theme& t, uint8_t tab) {
  const bool export_tab = tab == kTabExport;
  std::unique_ptr<pages::SettingsPageState>& st = export_tab ? a.files.export_page : a.song_settings;
  if (!st) st = std::make_unique<pages::SettingsPageState>();
  pages::SettingsEnv env{t, a.settings.settings_help, ImGui::GetTime(),
                         [&a, &t](const pages::HelpColumn& c) { settings_help_column(a, c, t); },
                         a.files.song_path};
  env.open_manual = [&a](std::string_view page) { open_help_request(a, HelpRequest{std::string(page), {}}); };
  pages::draw_settings_tab(*st, env, r, export_tab ? pages::SettingsPage::Export : pages::SettingsPage::Song);
  if (std::exchange(st->help_on_changed, false)) a.settings.settings_help = !a.settings.settings_help;
  if (std::exchange(st->close_clicked, false)) a.close_tab(tab);
}

void clip_list_tab(App& a, uint8_t tab, const ImRect& r, const deckwork::Theme& t) {
  if (!a.clip_list) a.clip_list = std::make_shared<timeline::ClipListState>();
  if (!a.timeline) return;
  a.timeline->clip_list = a.clip_list;  // the timeline takes the rows dragged out of it
  timeline::ClipListState& list = *a.clip_list;
  const std::vector<timeline::ClipListRow> rows = timeline::read_clip_list_rows();
  // Picks of patterns that are gone are dropped.
  std::erase_if(list.picks, [&](uint8_t p) {
    return std::none_of(rows.begin(), rows.end(), [p](const timeline::ClipListRow& row) { return row.pattern == p; });
  });
  const bool full = lib::with_song([](const Song* s) { return s && s->pattern_count() >= 256; });
  // The list has the keys while it was the last thing clicked; a click in the timeline or another
  // panel takes them (the timeline's frame sees it), one on the menu bar or the toolbar does not.
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseClicked[0] && r.Contains(io.MousePos)) a.tabs.focus_region = kClipListFocus;
  std::optional<timeline::ClipListRequest> pending;
  if (a.tabs.focus_region == kClipListFocus && a.clip_list_rect.GetWidth() > 0 && a.clip_list_rect.GetHeight() > 0 && !a.text_focus)
    pending = clip_list_key_request(a, rows);
  ImGui::SetCursorScreenPos(r.Min);
  ImGui::BeginChild("clip_list_tab", r.GetSize(), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  std::optional<timeline::ClipListRequest> slot;
  // Its Paste is live while the last copy (the list's or the timeline's) holds clips.
  const bool close = timeline::draw_clip_list_panel(list, t, rows, slot, full, !a.timeline->kept_copy_clips.empty());
  ImGui::EndChild();
  a.clip_list_rect = r;
  if (close) {
    if (a.tabs.left_tab == tab) a.tabs.left_tab = kNoTab;
    else if (a.tabs.side_by_side && a.tabs.right_tab == tab) a.tabs.right_tab = kNoTab;
  }
  // The label that follows the pointer while rows are dragged out of the list.
  if (!list.drag_items.empty() && ImGui::IsMousePosValid()) {
    const std::string text = list.drag_items.size() == 1 ? list.drag_items.front().label
                                                         : std::to_string(list.drag_items.size()) + " clips";
    const deckwork::FontId font = deckwork::prop_font(12);
    const ImVec2 size = deckwork::measure_text(text, font);
    const ImVec2 at(io.MousePos.x + 14, io.MousePos.y + 6);
    const ImVec2 end(at.x + size.x + 10, at.y + size.y + 4);
    const deckwork::Painter p = deckwork::Painter::foreground(at, end);
    p.rect_filled(at, end, deckwork::Rounding::all(3), t.accent);
    p.text(ImVec2(at.x + 5, at.y + 2), deckwork::Anchor::LeftTop, text, font, t.text_strong);
  }
  // What the keys asked for (already through the executor), else what the menu asked for: the
  // executor runs it.
  if (pending) run_clip_list_command(a, rows, *pending, false);
  else if (slot) run_clip_list_command(a, rows, *slot, true);
}

// What the Capacity page asked: the App's numbers after a clean-up, the manual, or a name in a
// list opened in its own tab beside the page.
void caps_requests(App& a) {
  pages::CapsPageState& st = *a.caps_page;
  for (uint8_t n : std::exchange(st.removed_instruments, {})) a.forget_instrument(n);
  if (auto map = std::exchange(st.patterns_renumbered, {}); !map.empty()) {
    auto through = [&](uint8_t p) { return p < map.size() ? map[p] : std::optional<uint8_t>(p); };
    auto follow = [&](std::vector<uint8_t>& picks) {
      std::vector<uint8_t> out;
      for (uint8_t p : picks)
        if (auto n = through(p)) out.push_back(*n);
      std::sort(out.begin(), out.end());
      picks = std::move(out);
    };
    if (a.clip_list) {
      follow(a.clip_list->picks);
      if (a.clip_list->anchor) a.clip_list->anchor = through(*a.clip_list->anchor);
      if (a.clip_list->rename) {
        if (auto n = through(a.clip_list->rename->first)) a.clip_list->rename->first = *n;
        else a.clip_list->rename.reset();
      }
    }
  }
  st.programs_renumbered.clear();
  if (auto link = std::exchange(st.help_link, std::nullopt)) (void)open_help_link(a, *link);
  if (auto link = std::exchange(st.link, std::nullopt)) {
    switch (link->kind) {
      case pages::FillLink::Kind::Instrument: {
        a.open_tab(kTabInstrument, kTabCapacity);
        open_instrument_page(a, link->instrument);
        // The panel that shows the lane slot unfolds: PULSE, FILTER, VIBRATO, else LANES.
        const uint8_t panel = link->slot == 2   ? instrument::kPulse
                              : link->slot == 3 ? instrument::kFilter
                              : link->slot == 4 ? instrument::kVibrato
                                                : instrument::kLanes;
        a.tabs.layout.folds = uint8_t(a.tabs.layout.folds & ~(1u << panel));
        break;
      }
      case pages::FillLink::Kind::Clip:
        a.open_tab(kTabClip, kTabCapacity);
        open_clip(a, clip_ref(link->voice, link->clip));
        break;
      case pages::FillLink::Kind::SongTempo: a.open_tab(kTabSettings, kTabCapacity); break;
    }
  }
}

}  // namespace

void draw_tab_page(App& a, uint8_t tab, const ImRect& r, const deckwork::Theme& t) {
  ImGui::PushID(tab);
  // A page taller than its side is cut at the side's edges, never drawn over the band below.
  ImGui::PushClipRect(r.Min, ImVec2(r.Max.x, std::max(r.Min.y, r.Max.y)), true);
  if (tab == kTabImport) import_tab(a, r, t);
  else if (tab == kTabSettings || tab == kTabExport) settings_tab(a, r, t, tab);
  else if (tab == kTabClipList) clip_list_tab(a, tab, r, t);
  else if (tab == kTabClip) clip_editor_tab(a, r, t);
  else if (tab == kTabInstrument) instrument_tab(a, r, t);
  else if (tab == kTabLive) live_clips_tab(a, r, t);
  else if (tab == kTabCapacity) {
    if (!a.caps_page) a.caps_page = std::make_unique<pages::CapsPageState>();
    const pages::UnusedEnv unused{a.unused_exceptions()};
    if (pages::draw_caps_tab_frame(*a.caps_page, t, r, &unused)) a.close_tab(kTabCapacity);
    caps_requests(a);
  }
  ImGui::PopClipRect();
  ImGui::PopID();
}

void export_window_frame(App& a, const deckwork::Theme& t) {
  // The keys kept aside at the frame's start are this window's, and no one's after it. (In the
  // frame that opens it, or while the file window over it has them, there are none.)
  std::optional<KeptInput> kept = std::exchange(a.export_keys, std::nullopt);
  if (std::exchange(a.files.export_window_requested, false) && !a.files.export_window) {
    pages::ExportOpenInputs in;
    in.target = a.settings.export_kind == 1 ? pages::ExportTarget::Audio : a.settings.export_kind == 2 ? pages::ExportTarget::Midi
                                                                                                 : pages::ExportTarget::Sid;
    in.save_dir = a.settings.save_dir;
    in.song_file = a.files.song_path;
    in.load_dir = a.settings.load_dir;
    if (const char* home = std::getenv("HOME")) in.home = std::filesystem::path(home);
    for (uint8_t v = 0; v < 3; ++v) {
      if (headers(a).voice_solo[v]) in.soloed_voices |= uint8_t(1u << v);
      if (headers(a).voice_mute[v]) in.muted_voices |= uint8_t(1u << v);
    }
    a.files.export_window = std::make_unique<pages::ExportWindow>(pages::open_export_window(in));
  }
  if (!a.files.export_window) return;
  pages::ExportWindow& w = *a.files.export_window;
  // Choose...'s file window stacks over the Export window, drawn inside its popup.
  std::function<void()> over;
  if (file_window_over_export(a)) over = [&a, &t] { export_file_window_frame(a, t); };
  const bool own_keys = hand_kept_keys(std::move(kept));
  const pages::ExportOutcome out = pages::export_window_update(w, t, ImGui::GetIO().DisplaySize, over);
  if (own_keys) drop_frame_keys();
  a.settings.export_kind = w.target == pages::ExportTarget::Audio ? 1 : w.target == pages::ExportTarget::Midi ? 2 : 0;
  if (w.choose && !a.files.file_window) {
    open_export_target_window(a, w.choose->filter, w.choose->initial_name, w.choose->folder);
    w.choose.reset();
  }
  switch (out.kind) {
    case pages::ExportOutcome::Kind::Nothing: break;
    case pages::ExportOutcome::Kind::Closed: a.files.export_window.reset(); break;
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
      a.files.export_window.reset();
      break;
  }
}

}  // namespace app
