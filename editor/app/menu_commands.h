// The context-menu entries that are no action of the table, run by the App's executor: the
// timeline's open, split, merge, quantize and ruler entries, and the Clip list's requests.
#pragma once

#include "app/app.h"

#include "views/timeline/clip_list.h"

namespace app {

// The timeline's command, with the timeline's state (none yet: nothing to act on).
void run_timeline_command(App& a, const timeline::TimelineCommand& c);
// What the list's keys ask for this frame (the executor's copy, cut, paste, delete and duplicate
// as the list reads them): Copy (Cut with it: Cut), Cut, Delete and Duplicate act on the picked
// rows; a paste of the editor's own last copy is the list's Paste.
std::optional<timeline::ClipListRequest> clip_list_key_request(App& a, const std::vector<timeline::ClipListRow>& rows);
// A request of the list, carried out. One of its menu (`from_menu`) that is an action of the table
// (Copy, Cut, Paste, Duplicate, Delete) runs that action on its rows, picked first, and is read
// as the key's; the others (open, rename, sort) act on the list.
void run_clip_list_command(App& a, const std::vector<timeline::ClipListRow>& rows,
                           const timeline::ClipListRequest& r, bool from_menu);

}  // namespace app
