// The pages on screen: capture and apply, visiting a page, the page keys, Back and Forward,
// the shipped pages, the tab placement and the editor.txt lines of the pages.
#include "app/app.h"
#include "app/hosts/header_host.h"
#include "app/hosts/keys_bridge.h"

#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"

#include "sidcore/engine/control.h"

#include <cmath>

namespace app {

ViewState App::capture_view() const {
  ViewState v = layout;
  v.view = view;
  v.tab = left_tab;
  v.side_by_side = side_by_side;
  v.fill = fill_page;
  if (view != EditorMode::Daw) v.zoom.reset();
  const bool clip_shown = left_tab == kTabClip || (side_by_side && right_tab == kTabClip);
  if (!clip_shown) v.clipfit.reset();
  else if (clip_editor && selection.clip && clip_editor->view_clip == selection.clip)
    v.clipfit = clip::fit_buttons_lit(*clip_editor);
  const bool tabs_shown = left_tab != kNoTab || (side_by_side && right_tab != kNoTab);
  v.fill_timeline = fill_page && tabs_shown && focus_region == 0 && timeline_clicked &&
                    fill_target[0] == left_tab &&
                    fill_target[1] == (side_by_side ? right_tab : kNoTab);
  if (side_by_side) {
    v.divide = float(std::round(double(divide) * 1000.0) / 1000.0);
    v.beside = right_tab;
  } else {
    v.divide = 0.5f;
    v.beside = kNoTab;
  }
  return v;
}

void App::apply_view(const ViewState& v) {
  view = v.view;
  left_tab = v.tab;
  side_by_side = v.side_by_side;
  right_tab = side_by_side && v.beside != kNoTab && v.beside != v.tab ? v.beside : kNoTab;
  if (side_by_side) divide = v.divide;
  working_side = 0;
  const bool scopes_before = layout.scopes;
  layout.frames = v.frames;
  layout.framesform = v.framesform;
  layout.max = v.max;
  layout.auto_rows = v.auto_rows;
  layout.folds = v.folds;
  layout.panels = v.panels;
  layout.column_break = v.column_break;
  layout.lane = v.lane;
  layout.rows = v.rows;
  if (v.zoom) layout.zoom = v.zoom;
  layout.clipfit = v.clipfit;
  // The clip editor staying on its clip presses its fit buttons to the page's lit states.
  if (v.clipfit && clip_editor && selection.clip && clip_editor->view_clip == selection.clip)
    clip_editor->page_fit_wish = v.clipfit;
  fill_page = v.fill;
  if (v.fill && v.fill_timeline) {
    fill_target = {left_tab, right_tab};
    focus_region = 0;
  } else {
    fill_target[0] = 254;
  }
  if (v.scopes != scopes_before) {
    layout.scopes = v.scopes;
    lib::set_scopes_shown(v.scopes ? 1 : 0);
  }
  if (v.signal != layout.signal) {
    layout.signal = v.signal;
    if (!signal_window) lib::set_signal_path_open(v.signal);
  }
}

void App::visit_page(uint8_t page, const ViewState& v) {
  const ViewState shown = capture_view();
  if (view_history_pos < view_history.size()) view_history[view_history_pos].second = shown;
  if (current_page == 10) start_view = shown;
  if (view_history_pos < view_history.size()) view_history.resize(view_history_pos + 1);
  view_history.emplace_back(page, v);
  view_history_pos = view_history.size() - 1;
  current_page = page;
  apply_view(v);
}

void App::recall_page(uint8_t slot) {
  if (slot >= 10) return;
  if (!pages[slot]) {
    set_status(StatusCode::P01, key_or_no_key(keys::kind::Page, slot) + " holds no page: the shortcuts page (" +
                          key_or_no_key(keys::kind::Pages) + ") puts what is on screen there");
    return;
  }
  if (slot == current_page && page_matches(*pages[slot], capture_view())) return;
  visit_page(slot, *pages[slot]);
}

void App::page_step(int delta) {
  const long target = long(view_history_pos) + delta;
  if (target < 0 || size_t(target) >= view_history.size()) return;
  const ViewState shown = capture_view();
  if (view_history_pos < view_history.size()) view_history[view_history_pos].second = shown;
  if (current_page == 10) start_view = shown;
  view_history_pos = size_t(target);
  current_page = view_history[view_history_pos].first;
  apply_view(view_history[view_history_pos].second);
}

void App::restore_default_pages() {
  const auto shipped = shipped_pages();
  for (size_t i = 0; i < 3; ++i) {
    pages[i] = shipped[i];
    page_names[i].clear();
  }
  start_view = default_view();
  for (auto& [page, v] : view_history)
    if (page == 10) v = start_view;
  if (current_page == 10) apply_view(start_view);
  else if (current_page < 3) apply_view(*pages[current_page]);
}

void App::open_tab(uint8_t tab) {
  if (left_tab == tab || (side_by_side && right_tab == tab)) return;
  if (!side_by_side) left_tab = tab;
  else if (left_tab == kNoTab) left_tab = tab;
  else if (right_tab == kNoTab) right_tab = tab;
  else if (working_side == 0) right_tab = tab;
  else left_tab = tab;
}

void App::close_tab(uint8_t tab) {
  if (left_tab == tab) left_tab = kNoTab;
  else if (side_by_side && right_tab == tab) right_tab = kNoTab;
}

std::vector<uint8_t> App::unused_exceptions() const {
  std::vector<uint8_t> out;
  if (open_instrument < 64) out.push_back(uint8_t(open_instrument));
  out.push_back(entry_instrument);
  if (timeline)
    for (const auto& v : timeline->headers.voice_instr)
      if (v) out.push_back(*v);
  return out;
}

void App::forget_instrument(uint8_t n) {
  auto down = [n](auto& x) {
    if (x > n) --x;
  };
  if (open_instrument > n) --open_instrument;
  down(entry_instrument);
  for (auto& v : headers(*this).voice_instr)
    if (v && *v > n) --*v;
}

std::string App::pages_text() const {
  std::string t = "pages stored\n";
  for (int slot = 0; slot < 10; ++slot) {
    t += "page " + std::to_string(page_key_number(slot)) + " " +
         (pages[size_t(slot)] ? pages[size_t(slot)]->to_page_text() : std::string("empty")) + "\n";
  }
  const ViewState start = current_page == 10 ? capture_view() : start_view;
  t += "page start " + start.to_page_text() + "\n";
  for (int slot = 0; slot < 10; ++slot)
    if (pages[size_t(slot)] && !page_names[size_t(slot)].empty())
      t += "pagename " + std::to_string(page_key_number(slot)) + " " + page_names[size_t(slot)] + "\n";
  return t;
}

}  // namespace app
