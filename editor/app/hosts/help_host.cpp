// The help window's host: what is in front of the user, the open and close rules each frame,
// the second OS window the manual is drawn in, and the ways in (status codes, help links, the
// views' help requests).
#include "app/frame_parts.h"
#include "app/hosts/help_host.h"
#include "app/hosts/keys_bridge.h"

#include "ui/keys.h"

#include "views/help/help_window.h"

#include "deckwork/kit.h"

namespace app {

namespace {

help::MiddlePage middle_page_of(uint8_t tab) {
  using help::MiddlePage;
  switch (tab) {
    case kTabClip: return MiddlePage::ClipEditor;
    case kTabInstrument: return MiddlePage::Instrument;
    case kTabLive: return MiddlePage::LiveClips;
    case kTabClipList: return MiddlePage::ClipList;
    case kTabSettings: return MiddlePage::SongSettings;
    case kTabCapacity: return MiddlePage::Capacity;
    case kTabExport: return MiddlePage::Export;
    case kTabImport: return MiddlePage::Import;
    case kNoTab: return MiddlePage::None;
    default: return MiddlePage::Other;
  }
}

}  // namespace

void ensure_help_state(App& a) {
  if (a.windows.help) return;
  a.windows.help = std::make_unique<help::HelpState>();
  a.windows.help->follow = a.settings.help_follow;
}

unsigned help_context_page(const App& a) {
  help::ContextInputs in;
  // Preferences sections 0 Editor, 1 Audio, 2 MIDI, 3 Keys.
  if (a.windows.prefs_page <= 3) in.prefs = help::PrefsPage(a.windows.prefs_page + 1);
  in.tracker = a.tabs.view == EditorMode::Tracker;
  in.middle = middle_page_of(a.tabs.side_by_side && a.tabs.working_side == 1 ? a.tabs.right_tab : a.tabs.left_tab);
  in.signal_path = a.tabs.layout.signal;  // the instrument tab shows the signal path
  return help::context_page(in);
}

void help_frame(App& a, WindowHost& host, bool help_key_pressed) {
  ensure_help_state(a);
  help::HelpState& s = *a.windows.help;
  const bool show = help::main_window_rules(s, a.windows.help_shown, a.windows.help_last_context, help_key_pressed,
                                            help_context_page(a));
  if (!show) {
    host.close_window(kHelpTitle);
    return;
  }
  const deckwork::Theme& theme = theme_of(a);
  const float zoom = deckwork::window_zoom(deckwork::kit());  // it opens 1000 x 760 points large
  const bool drawn = host.draw_window(kHelpTitle, ImVec2(1000 * zoom, 760 * zoom), [&](deckwork::Ui& ui) {
    help::ViewportInput in;
    in.help_key = keys::action_triggered(ui.kit().input, keys::Action{keys::kind::Help, 0});
    help::viewport_body(ui, s, theme, in);
    if (std::exchange(s.repaint_help, false)) ui.kit().repaint = true;
  });
  a.settings.help_follow = s.follow;
  if (!drawn) {
    // Its close button: closed now, a new window next time it opens.
    s.close_requested = true;
    host.close_window(kHelpTitle);
  }
  if (std::exchange(s.repaint_main, false)) deckwork::kit().repaint = true;
}

void open_help_for_code(App& a, StatusCode code) {
  ensure_help_state(a);
  help::open_error_help(*a.windows.help, a.windows.help_shown, a.windows.help_last_context, status_code_text(code), help_context_page(a));
}

bool open_help_link(App& a, std::string_view link) {
  ensure_help_state(a);
  return help::open_help_link(*a.windows.help, a.windows.help_shown, a.windows.help_last_context, link, help_context_page(a));
}

void open_help_request(App& a, const HelpRequest& r) {
  ensure_help_state(a);
  if (!help::open_help_request(*a.windows.help, a.windows.help_shown, a.windows.help_last_context, r.page, r.anchor, help_context_page(a)))
    a.windows.help_shown = true;  // an unknown page: the window opens where it stands
}

}  // namespace app
