// Undo, redo, flip and jumps through the store's history, with the clip editor's selection
// that belongs to the state reached.
#include "app/app.h"
#include "app/hosts/instrument_host.h"

#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/republish.h"

#include "ui/keys.h"

namespace app {

bool App::history_step(HistoryMove move, uint64_t target, std::optional<NoteSelection>& slot) {
  const uint64_t before = lib::history_step_id();
  bool moved = false;
  switch (move) {
    case HistoryMove::Undo: moved = lib::undo(); break;
    case HistoryMove::Redo: moved = lib::redo(); break;
    case HistoryMove::Flip: moved = lib::flip(); break;
    case HistoryMove::JumpTo: moved = lib::go_to_step(size_t(target)); break;
  }
  if (!moved) return false;
  follow_instrument_renumbers(*this, before, lib::history_step_id());
  if (move == HistoryMove::Undo) {
    auto it = step_selections.find(before);
    slot = it == step_selections.end() ? std::nullopt : std::optional<NoteSelection>(it->second.first);
  } else {
    auto it = step_selections.find(lib::history_step_id());
    slot = it == step_selections.end() ? std::nullopt : std::optional<NoteSelection>(it->second.second);
  }
  return true;
}

bool App::history_step_kind(uint8_t kind, uint64_t target, std::optional<NoteSelection>& slot) {
  if (kind > 3) return false;
  return history_step(HistoryMove(kind), target, slot);
}

void App::queue_history_move(HistoryMove move, uint64_t target) {
  std::lock_guard lock(windows.history_window->lock);
  windows.history_window->moves.emplace_back(move, target);
}

// The frame's history steps: the selections of a new step, the moves the keys, the menus and
// the history window queued, and the selection put back; then the cutoff wraps of the pack the
// steps and the last frame's edits made, before the status bar is drawn.
void App::frame_keys_and_history(WindowHost&) {
  std::deque<std::pair<HistoryMove, uint64_t>> queued;
  {
    std::lock_guard lock(windows.history_window->lock);
    queued.swap(windows.history_window->moves);
  }
  const uint64_t id = lib::history_step_id();
  if (id != step_seen && lib::history_labels().second != 0) {
    step_selections[id] = {selection_seen, selection};
    if (step_selections.size() >= 513) {
      // Keep the 256 highest step ids.
      auto cut = step_selections.end();
      std::advance(cut, -256);
      step_selections.erase(step_selections.begin(), cut);
    }
  }
  std::optional<NoteSelection> put_back;
  bool moved = false;
  for (auto [m, v] : queued) moved = history_step(m, v, put_back) || moved;
  if (moved) {
    if (timeline) timeline->picked_clips.clear();
    if (put_back && put_back->clip && selection.clip && *put_back->clip == *selection.clip)
      selection.picks = put_back->picks;
  }
  step_seen = lib::history_step_id();
  selection_seen = selection;
  // Key-binding changes are history steps too: a move puts the keys of the step reached back.
  if (lib::history_moves() != history_moves_seen) {
    history_moves_seen = lib::history_moves();
    keys::sync_from_history();
  }
  // The wrap list changes only with the build report: a frame with the report already seen
  // copies nothing.
  const std::shared_ptr<const lib::PackReport> report = lib::capacity_report();
  if (!report || report != cutoff_report_seen.lock()) {
    cutoff_report_seen = report;
    std::vector<CutoffWrap> wraps;
    if (auto r = std::dynamic_pointer_cast<const lib::ImageReport>(report))
      for (const pack3::NoteWrap& w : r->cutoff_wraps)
        wraps.push_back({w.tick, w.voice, w.instrument, w.value, w.start, w.wrapping, w.result});
    note_cutoff_wraps(status, cutoff_wraps_seen, wraps);
  }
}

}  // namespace app
