// The pages on screen: capture and apply, visiting a page, the page keys, Back and Forward,
// the shipped pages, the tab placement and the editor.txt lines of the pages.
#include "app/app.h"
#include "app/frame_parts.h"
#include "app/hosts/header_host.h"
#include "app/hosts/keys_bridge.h"

#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/engine/control.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace app {

namespace {

// A page keeps the timeline's row height over the row scale (the text size the timeline's
// heights are in), so that it comes back as large at another text size.
float row_scale(const App& a) { return a.ui_scale_seen > 0 ? a.ui_scale_seen : 1.0f; }

// The page's rows on the timeline: the height times the row scale, or filling the room, which
// Shift+F ends at the height kept for it (56 when it keeps none).
void apply_rows(App& a, float rows) {
  make_timeline(a);
  timeline::TimelineState& s = *a.timeline;
  const float scale = row_scale(a);
  if (std::isfinite(rows)) {
    s.lane.row_height = rows * scale;
    return;
  }
  s.lane.row_height = std::numeric_limits<float>::infinity();
  if (!s.saved_row_height || !std::isfinite(*s.saved_row_height)) s.saved_row_height = 56 * scale;
}

// The page's zoom on the timeline: `fit` fits the song across on the timeline's next frame, when
// it knows its width; a number is the zoom, the fit before it forgotten; none leaves the zoom.
void apply_zoom(App& a, std::optional<float> zoom) {
  timeline::TimelineState& s = *a.timeline;
  s.refit_request = zoom && std::isinf(*zoom);
  if (!zoom || s.refit_request) return;
  s.lane.px_per_tick = std::clamp(*zoom, 0.05f, 240.0f);
  s.fit_memory.reset();
}

// The timeline's zoom as a page keeps it: infinite while the song is fitted across (or is to be
// on the next frame).
float shown_zoom(const timeline::TimelineState& s) {
  return s.refit_request || timeline::song_fitted(s) ? std::numeric_limits<float>::infinity()
                                                     : s.lane.px_per_tick;
}

}  // namespace

ViewState App::capture_view() const {
  ViewState v = tabs.layout;
  // The rows as the timeline asks for them, to a tenth; infinite while they fill the room.
  if (timeline) {
    const float h = timeline->lane.row_height;
    v.rows = std::isfinite(h) ? float(std::round(double(h) / double(row_scale(*this)) * 10.0) / 10.0)
                              : std::numeric_limits<float>::infinity();
  }
  v.view = tabs.view;
  v.tab = tabs.left_tab;
  v.side_by_side = tabs.side_by_side;
  v.fill = tabs.fill_page;
  // The zoom in the DAW view only.
  if (tabs.view != EditorMode::Daw) v.zoom.reset();
  else if (timeline)
    v.zoom = shown_zoom(*timeline);
  const bool clip_shown = tabs.left_tab == kTabClip || (tabs.side_by_side && tabs.right_tab == kTabClip);
  if (!clip_shown) v.clipfit.reset();
  else if (clip_editor && selection.clip && clip_editor->view_clip == selection.clip)
    v.clipfit = clip::fit_buttons_lit(*clip_editor);
  const bool tabs_shown = tabs.left_tab != kNoTab || (tabs.side_by_side && tabs.right_tab != kNoTab);
  v.fill_timeline = tabs.fill_page && tabs_shown && tabs.focus_region == 0 && timeline_fills(tabs);
  if (tabs.side_by_side) {
    v.divide = float(std::round(double(tabs.divide) * 1000.0) / 1000.0);
    v.beside = tabs.right_tab;
  } else {
    v.divide = 0.5f;
    v.beside = kNoTab;
  }
  return v;
}

void App::apply_view(const ViewState& v) {
  tabs.view = v.view;
  tabs.left_tab = v.tab;
  tabs.side_by_side = v.side_by_side;
  tabs.right_tab = tabs.side_by_side && v.beside != kNoTab && v.beside != v.tab ? v.beside : kNoTab;
  if (tabs.side_by_side) tabs.divide = v.divide;
  tabs.working_side = 0;
  const bool scopes_before = tabs.layout.scopes;
  tabs.layout.frames = v.frames;
  tabs.layout.framesform = v.framesform;
  tabs.layout.max = v.max;
  tabs.layout.auto_rows = v.auto_rows;
  tabs.layout.folds = v.folds;
  tabs.layout.panels = v.panels;
  tabs.layout.column_break = v.column_break;
  tabs.layout.lane = v.lane;
  tabs.layout.rows = v.rows;
  apply_rows(*this, v.rows);
  if (v.zoom) tabs.layout.zoom = v.zoom;
  apply_zoom(*this, v.zoom);
  tabs.layout.clipfit = v.clipfit;
  // The clip editor staying on its clip presses its fit buttons to the page's lit states.
  if (v.clipfit && clip_editor && selection.clip && clip_editor->view_clip == selection.clip)
    clip_editor->page_fit_wish = v.clipfit;
  tabs.fill_page = v.fill;
  if (v.fill && v.fill_timeline) {
    // The timeline fills, as clicked last with these tabs in front.
    tabs.fill_target = tabs_in_front(tabs);
    tabs.focus_region = 0;
    tabs.timeline_clicked = true;
    tabs.tabs_seen = tabs.fill_target;
  } else {
    tabs.fill_target[0] = 254;
  }
  // The page's scopes are the toolbar's Scopes switch: the scope column, the output wave and the
  // engine's feed go on or off with it.
  if (toolbar) toolbar->scopes_on = v.scopes;
  if (v.scopes != scopes_before) {
    tabs.layout.scopes = v.scopes;
    lib::set_scopes_shown(v.scopes ? 1 : 0);
  }
  if (v.signal != tabs.layout.signal) {
    tabs.layout.signal = v.signal;
    if (!windows.signal_window) lib::set_signal_path_open(v.signal);
  }
}

void App::visit_page(uint8_t page, const ViewState& v) {
  const ViewState shown = capture_view();
  if (tabs.view_history_pos < tabs.view_history.size()) tabs.view_history[tabs.view_history_pos].second = shown;
  if (tabs.current_page == 10) tabs.start_view = shown;
  if (tabs.view_history_pos < tabs.view_history.size()) tabs.view_history.resize(tabs.view_history_pos + 1);
  tabs.view_history.emplace_back(page, v);
  tabs.view_history_pos = tabs.view_history.size() - 1;
  tabs.current_page = page;
  apply_view(v);
}

void App::recall_page(uint8_t slot) {
  if (slot >= 10) return;
  if (!tabs.pages[slot]) {
    set_status(StatusCode::P01, key_or_no_key(keys::kind::Page, slot) + " holds no page: the shortcuts page (" +
                          key_or_no_key(keys::kind::Pages) + ") puts what is on screen there");
    return;
  }
  if (slot == tabs.current_page && page_matches(*tabs.pages[slot], capture_view())) return;
  visit_page(slot, *tabs.pages[slot]);
}

void App::page_step(int delta) {
  const long target = long(tabs.view_history_pos) + delta;
  if (target < 0 || size_t(target) >= tabs.view_history.size()) return;
  const ViewState shown = capture_view();
  if (tabs.view_history_pos < tabs.view_history.size()) tabs.view_history[tabs.view_history_pos].second = shown;
  if (tabs.current_page == 10) tabs.start_view = shown;
  tabs.view_history_pos = size_t(target);
  tabs.current_page = tabs.view_history[tabs.view_history_pos].first;
  apply_view(tabs.view_history[tabs.view_history_pos].second);
}

void App::restore_default_pages() {
  const auto shipped = shipped_pages();
  for (size_t i = 0; i < 3; ++i) {
    tabs.pages[i] = shipped[i];
    tabs.page_names[i].clear();
  }
  tabs.start_view = default_view();
  for (auto& [page, v] : tabs.view_history)
    if (page == 10) v = tabs.start_view;
  if (tabs.current_page == 10) apply_view(tabs.start_view);
  else if (tabs.current_page < 3) apply_view(*tabs.pages[tabs.current_page]);
}

void App::open_tab(uint8_t tab) {
  if (tabs.left_tab == tab || (tabs.side_by_side && tabs.right_tab == tab)) return;
  if (!tabs.side_by_side) tabs.left_tab = tab;
  else if (tabs.left_tab == kNoTab) tabs.left_tab = tab;
  else if (tabs.right_tab == kNoTab) tabs.right_tab = tab;
  else if (tabs.working_side == 0) tabs.right_tab = tab;
  else tabs.left_tab = tab;
}

void App::close_tab(uint8_t tab) {
  if (tabs.left_tab == tab) tabs.left_tab = kNoTab;
  else if (tabs.side_by_side && tabs.right_tab == tab) tabs.right_tab = kNoTab;
}

std::vector<uint8_t> App::unused_exceptions() const {
  std::vector<uint8_t> out;
  if (transport.open_instrument < 64) out.push_back(uint8_t(transport.open_instrument));
  out.push_back(transport.entry_instrument);
  if (timeline)
    for (const auto& v : timeline->headers.voice_instr)
      if (v) out.push_back(*v);
  return out;
}

void App::forget_instrument(uint8_t n) {
  auto down = [n](auto& x) {
    if (x > n) --x;
  };
  if (transport.open_instrument > n) --transport.open_instrument;
  down(transport.entry_instrument);
  for (auto& v : headers(*this).voice_instr)
    if (v && *v > n) --*v;
}

std::string App::pages_text() const {
  std::string t = "pages stored\n";
  for (int slot = 0; slot < 10; ++slot) {
    t += "page " + std::to_string(page_key_number(slot)) + " " +
         (tabs.pages[size_t(slot)] ? tabs.pages[size_t(slot)]->to_page_text() : std::string("empty")) + "\n";
  }
  const ViewState start = tabs.current_page == 10 ? capture_view() : tabs.start_view;
  t += "page start " + start.to_page_text() + "\n";
  for (int slot = 0; slot < 10; ++slot)
    if (tabs.pages[size_t(slot)] && !tabs.page_names[size_t(slot)].empty())
      t += "pagename " + std::to_string(page_key_number(slot)) + " " + tabs.page_names[size_t(slot)] + "\n";
  return t;
}

}  // namespace app
