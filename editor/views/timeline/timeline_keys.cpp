// The timeline's keys: select all, duplicate, copy, cut, delete, paste, the moves between
// clips, and fitting the song or the rows into the room.
#include "views/timeline/clip_timing.h"
#include "views/timeline/timeline.h"

#include <algorithm>
#include <cmath>

#include "deckwork/kit.h"
#include "sidcore/store/lib.h"
#include "ui/keys.h"

namespace timeline {
namespace {

// The App's executor hands the timeline its kinds, from a key, a menu or a context-menu entry.
bool fired(uint8_t kind) { return keys::action_active(keys::Action{kind, 0}); }

void to_clipboard(TimelineState& s, bool with_uses) {
  const std::string text = copy_clips(s, with_uses);
  if (!text.empty() && deckwork::kit().set_clipboard) deckwork::kit().set_clipboard(text);
}

// The shown width in ticks: the lanes' width over the zoom.
double shown_ticks(const TimelineState& s) {
  const float w = std::max(1.0f, s.timeline_rect.GetWidth() - s.lane.header_width - s.lane.side_width);
  return double(w) / double(std::max(s.lane.px_per_tick, 1e-6f));
}

}  // namespace

void step_between_clips(TimelineState& s, int dc, int dr, bool add, double playhead) {
  const std::size_t from_voice = s.paste_place ? s.paste_place->voice : std::min<std::size_t>(s.focus_voice, 2);
  const double from_tick = s.paste_place ? s.paste_place->tick : std::max(playhead, 0.0);
  struct Place {
    std::size_t voice = 0;
    double tick = 0;
    std::optional<ClipRef> clip;
  };
  const auto to = lib::with_song([&](const Song* song) -> std::optional<Place> {
    if (!song) return std::nullopt;
    Place p;
    p.voice = std::size_t(std::clamp<int64_t>(int64_t(from_voice) + dr, 0, 2));
    p.tick = from_tick;
    const auto& clips = song->arrangement[p.voice];
    if (dc > 0) {
      // The next clip start after the place, else the end of the voice's last clip.
      std::optional<uint32_t> next;
      uint32_t end = 0;
      for (const ClipInst& c : clips) {
        if (double(c.start) > from_tick && (!next || c.start < *next)) next = c.start;
        end = std::max(end, song->clip_end(c));
      }
      p.tick = next ? double(*next) : std::max(from_tick, double(end));
    } else if (dc < 0) {
      std::optional<uint32_t> prev;
      for (const ClipInst& c : clips)
        if (double(c.start) < from_tick && (!prev || c.start > *prev)) prev = c.start;
      p.tick = prev ? double(*prev) : 0.0;
    }
    for (std::size_t i = 0; i < clips.size(); ++i)
      if (double(clips[i].start) <= p.tick && p.tick < double(song->clip_end(clips[i]))) {
        p.clip = app::clip_ref(p.voice, i);
        break;
      }
    return p;
  });
  if (!to) return;
  s.paste_place = PastePlace{to->voice, to->tick};
  if (to->clip) {
    if (!add) s.picked_clips = {*to->clip};
    else if (std::find(s.picked_clips.begin(), s.picked_clips.end(), *to->clip) == s.picked_clips.end())
      s.picked_clips.push_back(*to->clip);
  } else if (!add) {
    s.picked_clips.clear();
  }
  const double width = shown_ticks(s);
  if (to->tick < s.lane.scroll_tick || to->tick > s.lane.scroll_tick + 0.9 * width)
    s.lane.scroll_tick = std::max(0.0, to->tick - 0.25 * width);
}

void timeline_keys(TimelineState& s, const TimelineKeyInput& in, double playhead) {
  namespace k = keys::kind;
  if (fired(k::SelectAll)) select_all_clips(s);
  if (fired(k::Duplicate)) copy_after_selection(s, false, in.anchor);
  if (fired(k::DuplicateLinked)) copy_after_selection(s, true, in.anchor);
  // A cut is checked first: one the song's tempo rules refuse leaves the clipboard as it was.
  if (in.cut)
    cut_clips(s, [&] { to_clipboard(s, false); });
  else if (in.copy)
    to_clipboard(s, false);
  if (fired(k::CopyWith)) to_clipboard(s, true);
  if (fired(k::Delete)) delete_picked(s);
  if (in.paste) paste_clips(s, *in.paste);
  // Left, right, up, down; then the same adding to the picks.
  struct Step {
    uint8_t kind;
    int dc, dr;
    bool add;
  };
  static constexpr Step kSteps[8] = {{k::TlLeft, -1, 0, false},   {k::TlRight, 1, 0, false},
                                     {k::TlUp, 0, -1, false},     {k::TlDown, 0, 1, false},
                                     {k::TlAddLeft, -1, 0, true}, {k::TlAddRight, 1, 0, true},
                                     {k::TlAddUp, 0, -1, true},   {k::TlAddDown, 0, 1, true}};
  for (const Step& st : kSteps)
    if (fired(st.kind)) step_between_clips(s, st.dc, st.dr, st.add, playhead);
}

void fit_keys(TimelineState& s) {
  if (fired(keys::kind::Fit)) toggle_fit(s);
  if (fired(keys::kind::FitRows)) toggle_fit_rows(s);
}

void toggle_fit_rows(TimelineState& s) {
  if (s.saved_row_height && std::isinf(s.lane.row_height)) {
    s.lane.row_height = *s.saved_row_height;
    s.saved_row_height.reset();
    return;
  }
  s.saved_row_height = s.lane.row_height;
  s.lane.row_height = std::numeric_limits<float>::infinity();
}

}  // namespace timeline
