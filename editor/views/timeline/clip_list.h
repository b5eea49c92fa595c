// The Clip list: one row per clip pattern of the song (placed, or kept off the timeline), its
// picks and rename field, its context menu, and the commands the list's gestures leave as one
// request a frame, run right after drawing.
//
// Thread contract: UI thread; the song is read and changed through the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "deckwork/theme.h"
#include "views/timeline/timeline.h"

namespace timeline {

struct ClipListRow {
  Song::ClipPlace place;
  uint64_t places = 0;  // clips on the voices that play the pattern; 0: kept off the timeline
  uint8_t pattern = 0;
  uint8_t voices = 0;
  ClipInst clip;
  uint32_t steps = 0;
  bool operator==(const ClipListRow&) const = default;
};

struct ClipListRequest {
  std::string label;  // "Open in the clip editor", "Copy", "Cut", "Paste", "Duplicate", "Rename", ...
  std::vector<ClipListRow> rows;
};

struct ClipListState {
  std::vector<uint8_t> picks;
  std::optional<uint8_t> anchor, hover;
  bool scroll_to_pick = false;
  std::optional<std::pair<uint8_t, std::string>> rename;
  std::optional<std::size_t> menu_row;  // the row whose context menu is open
  std::optional<ClipRef> open_clip;  // set by "Open in the clip editor": the App opens that clip
};

// The rows in ascending pattern number; empty without a song.
std::vector<ClipListRow> read_clip_list_rows();
// "0A: Bass", or "0A" for an unnamed clip.
std::string clip_list_label(const ClipListRow& row);
// "V1 V3 x4"; "kept off the timeline" for a kept-off row.
std::string clip_voices_text(const ClipListRow& row);
// The rows a gesture on `row` acts on: every picked row when it is picked, else the row alone.
std::vector<ClipListRow> acting_rows(const ClipListState& list, const std::vector<ClipListRow>& rows,
                                     const ClipListRow& row);
// A primary click on a row, with Ctrl or Shift held or not.
void pick_row(ClipListState& list, const std::vector<ClipListRow>& rows, std::size_t index, bool ctrl, bool shift);

// Draws the panel (header, close button, rows) in the current window; leaves at most one
// request in `slot`. Returns true when its close button was clicked.
bool draw_clip_list_panel(ClipListState& list, const deckwork::Theme& theme, const std::vector<ClipListRow>& rows,
                          std::optional<ClipListRequest>& slot, bool patterns_full);
// Runs a request: each song change one labelled undo step.
void run_clip_list_request(TimelineState& timeline, ClipListState& list, const ClipListRequest& request);

}  // namespace timeline
