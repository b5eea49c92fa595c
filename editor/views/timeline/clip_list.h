// The Clip list: one row per clip pattern of the song (placed, or kept off the timeline), its
// picks and rename field, its context menu, and the commands the list's gestures leave as one
// request a frame, run right after drawing.
//
// Thread contract: UI thread; the song is read and changed through the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
  ClipListRequest() = default;
  ClipListRequest(std::string label, std::vector<ClipListRow> rows, std::string text = {})
      : label(std::move(label)), rows(std::move(rows)), text(std::move(text)) {}
  std::string label;  // "Open in the clip editor", "Copy", "Cut", "Paste", "Duplicate", "Rename", ...
  std::vector<ClipListRow> rows;
  // "Paste" from the keys: the text the paste brought. Other clip text than the last copy's goes
  // onto patterns of its own; empty, the last copy.
  std::string text;
};

// One clip dragged out of the list.
struct ClipDragItem {
  Song::ClipPlace place;
  uint32_t steps = 0;
  std::string label;
};

struct ListPlacement {
  std::size_t voice = 0;
  uint32_t start = 0;
  bool operator==(const ListPlacement&) const = default;
};

struct ClipListState {
  std::vector<uint8_t> picks;
  std::optional<uint8_t> anchor, hover;
  // A plain press on a picked row: it picks that row alone when let go without a drag; a drag
  // from it takes every picked row.
  std::optional<uint8_t> press_pick;
  bool scroll_to_pick = false;
  std::optional<std::pair<uint8_t, std::string>> rename;
  std::optional<std::size_t> menu_row;  // the row whose context menu is open
  std::optional<ClipRef> open_clip;     // set by "Open in the clip editor": the App opens that clip
  std::vector<std::pair<std::string, ImRect>> menu_rects;  // the open menu's entries this frame
  std::vector<ClipDragItem> drag_items;                    // the rows being dragged out; empty when none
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

// One entry of a row's context menu: its label (also the request it makes), whether it is live,
// its hover text (live or greyed), and the rows it acts on.
struct ClipListMenuEntry {
  std::string label;
  bool enabled = true;
  std::string hover;
  std::vector<ClipListRow> rows;
  bool separator_before = false;
};
// The menu of `row` acting on `acting`; `kept_copy`: the last copy holds a clip; the two orders
// settled: numbering the patterns by name or by timeline would leave every number in place.
std::vector<ClipListMenuEntry> clip_list_menu_entries(const std::vector<ClipListRow>& acting, const ClipListRow& row,
                                                      bool kept_copy, bool patterns_full, bool name_settled,
                                                      bool time_settled, bool song = true);
// (name order settled, timeline order settled) of the stored song; both with no song.
std::pair<bool, bool> clip_order_settled();

// Draws the panel (header, close button, rows) in the current window; leaves at most one
// request in `slot`. Returns true when its close button was clicked.
bool draw_clip_list_panel(ClipListState& list, const deckwork::Theme& theme, const std::vector<ClipListRow>& rows,
                          std::optional<ClipListRequest>& slot, bool patterns_full, bool kept_copy = false);
// The drag payload of a row: its acting rows as items, in list order.
std::vector<ClipDragItem> clip_drag_items(const ClipListState& list, const std::vector<ClipListRow>& rows,
                                          const ClipListRow& row);
// Where dragged items land for the pointer at p: onto the ruler or the strip above it, one on
// each voice at the tick; onto a voice track, one after another from the tick; else nowhere.
std::vector<ListPlacement> list_drop_placements(const TimelineState& s, const std::vector<ClipDragItem>& items,
                                                ImVec2 p);
// Whether the held keys make the drop plain copies (tl_copy) rather than linked ones.
bool drop_is_plain_copy(const TimelineState& s, bool ctrl, bool alt, bool shift);
// The items placed, one labelled step; an item the song refuses is skipped without a message.
// picked_clips becomes the landed clips (unchanged when none landed).
void drop_list_clips(TimelineState& s, const std::vector<ClipDragItem>& items, const std::vector<ListPlacement>& at,
                     bool plain);
// Each frame while list rows are dragged (after draw_timeline): ghost blocks where they would
// land, and the drop when a button comes up over a place. Returns true when the drag ended here.
bool list_drop_frame(TimelineState& s, ClipListState& list);

// Runs a request: each song change one labelled undo step.
void run_clip_list_request(TimelineState& timeline, ClipListState& list, const ClipListRequest& request);

}  // namespace timeline
