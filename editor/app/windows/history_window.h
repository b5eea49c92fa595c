// The history window: the undo history's steps by label, the current one lit and those after it
// dimmed, the flip key on the step flip goes back to; a click on a step asks the main window's
// frame to move there, and in a window of its own the undo, redo, flip and play keys work too.
// Drawn on the UI thread inside the main window's frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace deckwork { struct Theme; struct FrameInput; }

namespace app {

struct App;
struct HistoryWindowState;

// A move a frame of the window asks for: 0 jump to `step`, 1 undo, 2 redo, 3 flip, 4 play or
// pause.
struct HistoryWindowRequest {
  uint64_t kind = 0;
  uint64_t step = 0;
  bool operator==(const HistoryWindowRequest&) const = default;
};

// The keys of the window's own input: undo, redo, flip and play queue their moves, at most once
// each and in that order; Esc or the history key closes it.
void history_window_keys(const deckwork::FrameInput& input, std::vector<HistoryWindowRequest>& requests, bool& close);

// The rows, one a step, the flip key on the `previous` step's and "saved" on the `saved` step's;
// a click on a row other than the cursor's queues a jump to it.
void history_rows(std::span<const std::string> labels, std::size_t cursor, std::optional<std::size_t> previous,
                  std::optional<std::size_t> saved, const deckwork::Theme& t, HistoryWindowState& shared, std::vector<HistoryWindowRequest>& requests);

// One frame of the window's content at the layout cursor; `own` when it is a window of its own
// (its keys are its own). True when the main window is to repaint.
bool draw_history_window(App& a, const deckwork::Theme& t, bool own);

}  // namespace app
