#include "app/menu_commands.h"

#include "app/frame_parts.h"
#include "app/hosts/clip_host.h"
#include "app/hosts/keys_bridge.h"
#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/locators.h"

#include "sidcore/store/lib.h"

#include "deckwork/kit.h"

#include <algorithm>

namespace app {

void run_timeline_command(App& a, const timeline::TimelineCommand& c) {
  using K = timeline::TimelineCommand::Kind;
  if (c.kind == K::OpenClip) {
    open_clip(a, c.clip);
    return;
  }
  if (c.kind == K::SetLocator) {
    toolbar::set_locator_point(c.which, c.tick, false);
    return;
  }
  if (c.kind == K::ClearRecordRange) {
    lib::set_record_range(std::nullopt);
    lib::record_undo_step("Clear record range");
    return;
  }
  if (!a.timeline) return;
  timeline::TimelineState& s = *a.timeline;
  switch (c.kind) {
    case K::Split: timeline::split_clip(s, c.clip, c.tick); break;
    case K::Merge:
      s.picked_clips = c.clips;
      timeline::merge_clips(s);
      break;
    case K::Quantize:
      s.picked_clips = c.clips;
      timeline::quantize_clips(s);
      break;
    default: break;
  }
}

namespace {

// The rows of the picked patterns, in row order.
std::vector<timeline::ClipListRow> list_picked_rows(const std::vector<timeline::ClipListRow>& rows,
                                                    const std::vector<uint8_t>& picks) {
  std::vector<timeline::ClipListRow> out;
  for (const timeline::ClipListRow& r : rows)
    if (std::find(picks.begin(), picks.end(), r.pattern) != picks.end()) out.push_back(r);
  return out;
}

// The action of the table a menu entry of the list is, if it is one.
std::optional<uint8_t> list_entry_action(const std::string& label) {
  namespace k = keys::kind;
  if (label == "Copy") return k::Copy;
  if (label == "Cut") return k::Cut;
  if (label == "Paste") return k::Paste;
  if (label == "Duplicate") return k::Duplicate;
  if (label == "Delete") return k::Delete;
  return std::nullopt;
}

}  // namespace

std::optional<timeline::ClipListRequest> clip_list_key_request(App& a, const std::vector<timeline::ClipListRow>& rows) {
  const std::vector<timeline::ClipListRow> picked = list_picked_rows(rows, a.clip_list ? a.clip_list->picks : std::vector<uint8_t>{});
  const deckwork::FrameInput& in = deckwork::kit().input;
  bool copy = false, cut = false;
  const std::string* paste = nullptr;
  for (const deckwork::ClipboardEvent& e : in.clipboard) {
    copy = copy || e.kind == deckwork::ClipKind::Copy;
    cut = cut || e.kind == deckwork::ClipKind::Cut;
    if (e.kind == deckwork::ClipKind::Paste) paste = &e.text;
  }
  if (!picked.empty()) {
    if (copy || cut) return timeline::ClipListRequest{cut ? "Cut" : "Copy", picked};
    if (action_fired(keys::kind::Delete)) return timeline::ClipListRequest{"Delete", picked};
    if (action_fired(keys::kind::Duplicate, 0, false)) return timeline::ClipListRequest{"Duplicate", picked};
  }
  // The runner tells the last copy's own text (or none) from clip text copied elsewhere.
  if (paste && a.timeline) return timeline::ClipListRequest{"Paste", {}, *paste};
  return std::nullopt;
}

void run_clip_list_command(App& a, const std::vector<timeline::ClipListRow>& rows, const timeline::ClipListRequest& r,
                           bool from_menu) {
  if (!a.timeline || !a.clip_list) return;
  timeline::ClipListState& list = *a.clip_list;
  std::optional<timeline::ClipListRequest> run = r;
  if (const std::optional<uint8_t> kind = from_menu ? list_entry_action(r.label) : std::nullopt) {
    if (*kind != keys::kind::Paste) {
      list.picks.clear();
      for (const timeline::ClipListRow& row : r.rows) list.picks.push_back(row.pattern);
    }
    run_action(a, *kind, 0, a.frame_time);
    edit_requests_to_input(a);
    run = clip_list_key_request(a, rows);
    // The menu's Paste is the list's own last copy, whatever the clipboard came to hold since.
    if (*kind == keys::kind::Paste) run = r;
  }
  if (run) timeline::run_clip_list_request(*a.timeline, list, *run);
  take_timeline_refusal(a);
  // "Open in the clip editor": the clip editor beside the list, opened as every clip is (a new
  // clip starts with nothing picked); the tab shows already when open_clip asks for it.
  if (list.open_clip) {
    a.open_tab(kTabClip, kTabClipList);
    open_clip(a, *std::exchange(list.open_clip, std::nullopt));
  }
}

}  // namespace app
