/*
 * Draws the undo history as a clickable list and turns clicks and keys into moves for the main
 * window to carry out. Each frame gathers its requests in a local list, then hands the history
 * moves to the shared state under its lock, while play runs at once. The history itself is only
 * read here, so a clicked row lights up once the move has been made elsewhere.
 */
#include "app/windows/history_window.h"

#include "app/app.h"
#include "app/hosts/keys_bridge.h"

#include "ui/actions.h"
#include "ui/keys.h"
#include "ui/status.h"
#include "ui/view_helpers.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_history_marks.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <mutex>

namespace app {

namespace {

using deckwork::Anchor;
using deckwork::Painter;

float S(float v) { return deckwork::scaled(v); }

bool pressed(const deckwork::FrameInput& input, uint8_t kind) {
  return keys::action_triggered(input, keys::Action{kind, 0});
}

std::string hint_text() {
  return "Click a step to hear the song as it was after it. The steps after it stay until you edit. " +
         key_or_no_key(keys::kind::Flip) + " flips back to the step you were on.";
}

}  // namespace

void history_window_keys(const deckwork::FrameInput& input, std::vector<HistoryWindowRequest>& requests,
                         bool& close) {
  // The second number is the request kind and must match HistoryWindowRequest. The order here is
  // the order in which moves of the same frame are queued.
  const std::pair<uint8_t, uint64_t> moves[] = {{keys::kind::Undo, 1}, {keys::kind::Redo, 2}, {keys::kind::Flip, 3}, {keys::kind::Play, 4}};
  for (auto [action, kind] : moves)
    if (pressed(input, action)) requests.push_back({kind, 0});
  bool esc = false;
  // Repeats are skipped, so an Esc still held down from before does not close the window.
  for (const deckwork::KeyPress& k : input.presses) esc = esc || (k.key == SDLK_ESCAPE && !k.repeat);
  if (esc || pressed(input, keys::kind::History)) close = true;
}

void history_rows(std::span<const std::string> labels, std::size_t cursor, std::optional<std::size_t> previous,
                  std::optional<std::size_t> saved, const deckwork::Theme& t, HistoryWindowState& shared,
                  std::vector<HistoryWindowRequest>& requests) {
  // Empty when flip has no shortcut, and then no row carries the flip mark.
  const std::optional<std::string> flip_key = shortcut_text(keys::kind::Flip);
  const float h = std::round(S(22));
  const deckwork::FontId font = deckwork::prop_font(13);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 at = w->DC.CursorPos;
    const ImRect row(at, ImVec2(at.x + std::max(ImGui::GetContentRegionAvail().x, S(40)), at.y + h));
    // The row is painted by hand, so this reserves its height in the layout; without it the rows
    // would all land on the same spot.
    ImGui::ItemSize(row.GetSize(), 0);
    ImGui::ItemAdd(row, 0);
    const deckwork::Response r = deckwork::interact(w->GetID(int(i)), row, deckwork::Sense::Click);
    const ImRect clip = w->ClipRect;
    // Cut to the list's visible area, so a row scrolled halfway out does not paint over the hint
    // above.
    const Painter p = Painter::window(row.Min, row.Max).clipped(clip.Min, clip.Max);
    const bool current = i == cursor;
    if (current) p.rect_filled(row.Min, row.Max, {}, t.highlight);
    else if (r.hovered) p.rect_filled(row.Min, row.Max, {}, t.widget_hover);
    // The lit row's text is dark: the light highlight under the theme's light text is unreadable.
    const deckwork::Color32 lit_text = t.bg;
    const deckwork::Color32 colour = current ? lit_text : i < cursor ? t.text : t.text_dim;
    // The marks at the right first: the label is cut before them.
    float right = row.Max.x - 6;
    // Each mark moves `right` to 10 left of its own text. With right at 394 and a key text 30
    // wide, the next mark or the label must end by 354.
    if (previous && *previous == i && flip_key)
      right = p.text(ImVec2(right, row.GetCenter().y), Anchor::RightCenter, *flip_key, font, t.text_dim).Min.x - 10;
    if (saved && *saved == i) {
      const ImRect mark = p.text(ImVec2(right, row.GetCenter().y), Anchor::RightCenter, "saved",
                                 deckwork::prop_font(11), current ? lit_text : t.text_dim);
      right = mark.Min.x - 10;
    }
    const std::string label = capitalize_first(labels[i]);
    const std::string shown = deckwork::fit_text(label, font, right - (row.Min.x + 6));
    p.text(ImVec2(row.Min.x + 6, row.GetCenter().y), Anchor::LeftCenter, shown, font, colour);
    // The full label appears as a tooltip only when fit_text had to shorten it.
    if (r.hovered && shown != label) deckwork::tooltip(label);
    // Scrolls only when the cursor has moved since the last scroll. Doing it each frame would pull
    // the list back while the user scrolls through it.
    if (current && shared.index.load() != int64_t(cursor)) {
      ImGui::SetScrollHereY(0.5f);
      shared.index = int64_t(cursor);
    }
    if (r.clicked && !current) requests.push_back({0, i});
  }
}

bool draw_history_window(App& a, const deckwork::Theme& t, bool own) {
  HistoryWindowState& shared = *a.windows.history_window;
  std::vector<HistoryWindowRequest> requests;
  bool close = false;
  if (own) history_window_keys(deckwork::kit().input, requests, close);
  app::paint_wrapped_text(hint_text(), deckwork::prop_font(12), t.text_dim,
                          std::max(ImGui::GetContentRegionAvail().x, S(80)));
  ImGui::Dummy(ImVec2(1, 4));
  const auto [labels, cursor] = lib::history_labels();
  const std::optional<std::size_t> previous = lib::history_previous();
  ImGui::BeginChild("history_rows", ImVec2(0, 0), false);
  history_rows(labels, cursor, previous, lib::history_saved(), t, shared, requests);
  ImGui::EndChild();
  bool play = false;
  {
    // Held only while moves are added. The block ends before run_action, so play never runs under
    // the lock, and before the second lock below.
    std::lock_guard lock(shared.lock);
    for (const HistoryWindowRequest& r : requests) {
      if (r.kind == 4) play = true;
      else if (r.kind <= 3) shared.moves.emplace_back(HistoryMove(r.kind), r.step);
    }
  }
  if (play) run_action(a, keys::kind::Play, 0, a.frame_time);
  if (close) shared.close_request = true;
  // The test also counts moves from earlier frames that are still waiting, so repaints are asked
  // for until the list is emptied. A lone play request does not make this true.
  std::lock_guard lock(shared.lock);
  return close || !shared.moves.empty();
}

}  // namespace app
