// The clip editor's actions from the executor: a key, a menu entry, a MIDI control or a view's
// request for one of them reaches the clip editor as a held action, which it reads with its keys
// while it draws this frame (the held actions are emptied when the next frame starts).
#include "app/hosts/clip_host.h"

#include "ui/keys.h"

namespace app {

bool clip_editor_in_front(const App& a) {
  return a.selection.clip && (a.tabs.left_tab == kTabClip || (a.tabs.side_by_side && a.tabs.right_tab == kTabClip));
}

void clip_editor_action(App& a, uint8_t kind) {
  if (!clip_editor_in_front(a)) return;
  const keys::Action act{kind, 0};
  if (!keys::action_active(act)) keys::push_held(act);
}

}  // namespace app
