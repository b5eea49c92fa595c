// The Note menu's choices and the roll's connection, gate, paste and bend point events, handed
// to the edits that serve them.
#include "views/clip/clip_parts.h"
#include "views/clip/note_edits.h"

#include <algorithm>

#include "sidcore/store/lib.h"

namespace clip {

NoteMenuFlags note_menu_flags(const ClipEditorState&, const FrameData& d, const std::vector<uint64_t>& targets) {
  NoteMenuFlags f;
  bool earlier = d.w.clip.lead_in;
  for (const app::ClipNote& n : d.notes) {
    const bool target = std::find(targets.begin(), targets.end(), n.step) != targets.end();
    if (target) {
      f.tie |= !n.tie;
      f.untie |= n.tie;
      f.glide |= !n.glide && earlier;
      f.unglide |= n.glide;
    }
    earlier = true;
  }
  return f;
}

void run_note_choice(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, NoteChoice choice,
                     const std::vector<uint64_t>& targets, app::Requests& requests, ClipEditorRequest& out) {
  namespace ev = piano_roll::ev;
  switch (choice) {
    case NoteChoice::Copy:
      apply_note_edit(st, in, d.w, ev::Copy{targets}, requests, out);
      break;
    case NoteChoice::Cut:
      apply_note_edit(st, in, d.w, ev::Copy{targets}, requests, out);
      apply_note_edit(st, in, d.w, ev::Delete{targets, {}}, requests, out);
      break;
    default:
      break;
  }
}

void apply_connection_edit(ClipEditorState&, const ClipEditorInput&, const OpenWindow&, const piano_roll::RollEvent&,
                           app::Requests&, ClipEditorRequest&) {}

}  // namespace clip
