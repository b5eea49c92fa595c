// The clip editor's view: switching the open clip keeping the view, the clip on another voice,
// Follow playback, the view switches, the fit buttons and zoom to the picked notes, and the view
// a newly opened clip starts with.
#include "views/clip/clip_parts.h"

#include <algorithm>
#include <cmath>

#include "deckwork/kit.h"
#include "mapping/clip_notes.h"
#include "mapping/voice_notes.h"
#include "sidcore/base/clamp.h"
#include "sidcore/store/lib.h"
#include "ui/keys.h"

namespace clip {
namespace {

using morvane::safe_clamp;

// view_switch_keys answers to the hear, follow, shadows, arp and drums kinds, view_keys to the two
// fits and the zoom.
constexpr uint8_t kHear = 99, kFit = 100, kFitRows = 101, kZoomSel = 102, kShadows = 103, kArp = 104,
                  kDrums = 107, kFollow = 108;

bool fired(uint8_t kind) {
  const keys::Action a{kind, 0};
  return keys::action_active(a) || keys::action_triggered(deckwork::kit().input, a, false);
}

// A clip's place copied out by value, so nothing here points into the song once with_song has
// returned.
struct Placed {
  uint32_t start = 0, ticks = 0;
  int8_t transpose = 0;
};
// Gives nothing without a song, for a voice above 2 or for an index past the voice's clips, so
// callers can pass a ref whose clip may be gone.
std::optional<Placed> placed(ClipRef r) {
  return lib::with_song([&](const Song* song) -> std::optional<Placed> {
    const std::size_t v = app::ref_voice(r), i = app::ref_index(r);
    if (!song || v > 2 || i >= song->arrangement[v].size()) return std::nullopt;
    const ClipInst& c = song->arrangement[v][i];
    return Placed{c.start, song->clip_length(c), int8_t(c.transpose)};
  });
}

// The view's width in steps, from the note area of the last frame.
double view_steps(const piano_roll::PianoRoll& roll) {
  // The zoom is floored at 1 so that a zero never divides: 800 pixels at 20 per step are 40 steps.
  return double(roll.grid_rect.GetWidth()) / double(std::max(roll.px_per_tick, 1.0f));
}

}  // namespace

// Scroll counts from the clip's start, so it moves by the difference of the two starts: going from
// a clip at 64 scrolled to 10 to one at 96 gives -22, which is still song tick 74. If either clip
// can't be found, the scroll and rows stay as they are.
void switch_clip(ClipEditorState& st, ClipRef from, ClipRef to, ClipEditorRequest& out) {
  const auto a = placed(from), b = placed(to);
  if (a && b) {
    st.roll.scroll_tick += double(a->start) - double(b->start);
    // Sounding pitch is the row plus the clip's transpose, so going from transpose 12 to 0 raises
    // the top row by 12. The drum view's rows are left alone.
    if (!st.roll.drum_view) st.roll.top_pitch += float(a->transpose) - float(b->transpose);
  }
  const bool lit_across = fit_across_lit(st), lit_rows = fit_rows_lit(st);
  // With the new clip already named as the viewed one, set_up_view returns early and holds the
  // view.
  st.view_clip = to;
  // A lit fit has to be worked out again for the new clip: clearing view_clip lets set_up_view run
  // through, and the pending flags tell it which fits to carry over.
  if (lit_across || lit_rows) {
    st.view_clip.reset();
    st.fit.pending_width = lit_across;
    st.fit.pending_height = lit_rows;
    st.fit.pending_set = true;
  }
  reset_clip_state(st);
  out.switch_to = to;
}

// Finds, on the nearest voice that has one, the clip that fills most of the steps now in view. A
// voice with nothing in view is passed over for the next.
std::optional<ClipRef> clip_on_other_voice(const ClipEditorState& st, ClipRef open, bool up) {
  const auto here = placed(open);
  if (!here) return std::nullopt;
  const std::size_t voice = app::ref_voice(open);
  const double from = double(here->start) + st.roll.scroll_tick, to = from + view_steps(st.roll);
  return lib::with_song([&](const Song* song) -> std::optional<ClipRef> {
    if (!song) return std::nullopt;
    // Added modulo 3, 2 is the voice before and 4 the one after: up from voice 1 tries 0, then 2,
    // and down tries 2, then 0.
    for (const std::size_t step : up ? std::array<std::size_t, 2>{2, 4} : std::array<std::size_t, 2>{1, 2}) {
      const std::size_t v = (voice + step) % 3;
      // Summed per clip, since one clip can show in more than one span.
      std::vector<double> overlap(song->arrangement[v].size(), 0);
      const auto spans = song->visible_spans(v);
      for (std::size_t i = 0; i < spans.size(); ++i) {
        const double a = spans[i].tick;
        // A span runs to the next span's tick, the last one to its clip's own end. With 100 to 140
        // in view, a span from 90 to 120 adds 20.
        const double b = i + 1 < spans.size() ? double(spans[i + 1].tick) : double(song->clip_end(song->arrangement[v][spans[i].clip]));
        const double o = std::min(b, to) - std::max(a, from);
        if (o > 0 && spans[i].clip < overlap.size()) overlap[spans[i].clip] += o;
      }
      // Of clips with equal overlap the one with the lowest index wins.
      const auto best = std::max_element(overlap.begin(), overlap.end());
      if (best != overlap.end() && *best > 0) return app::clip_ref(v, std::size_t(best - overlap.begin()));
    }
    return std::nullopt;
  });
}

// A region's id is a clip ref already; it is only checked to name a clip that still exists.
std::optional<ClipRef> clip_of_region(uint64_t region) {
  if (!placed(region)) return std::nullopt;
  return region;
}

// Returns the clip with the clip step of its nearest note: its first note going forward, its last
// going backward. Clips are ordered by start, not by index, and those without a struck note are
// passed over: from a clip at 0, with an empty one at 32 and notes in one at 64, forward gives the
// clip at 64.
std::optional<std::pair<ClipRef, uint64_t>> neighbour_clip_with_note(ClipRef open, bool forward) {
  return lib::with_song([&](const Song* song) -> std::optional<std::pair<ClipRef, uint64_t>> {
    const std::size_t v = app::ref_voice(open), i = app::ref_index(open);
    if (!song || v > 2 || i >= song->arrangement[v].size()) return std::nullopt;
    const auto& clips = song->arrangement[v];
    const uint32_t start = clips[i].start;
    // The nearest clip that starts strictly later (earlier) and shows a note; of clips starting
    // together, forward the first placed, backward the last.
    std::optional<std::pair<std::size_t, uint64_t>> best;
    for (std::size_t k = 0; k < clips.size(); ++k) {
      const ClipInst& c = clips[k];
      if (forward ? c.start <= start : c.start >= start) continue;
      if (best && (forward ? c.start >= clips[best->first].start : c.start < clips[best->first].start)) continue;
      std::optional<uint64_t> note;
      // Backward there is no break, so the last struck step is the one that remains.
      for (uint32_t s = 0; s < song->clip_length(c); ++s)
        if (const auto st = song->pattern_step(c.seq, c.offset + s); st && app::strikes(st->note)) {
          note = s;
          if (forward) break;
        }
      if (note) best = std::pair(k, *note);
    }
    if (!best) return std::nullopt;
    return std::pair(app::clip_ref(v, best->first), best->second);
  });
}

void follow_playback(ClipEditorState& st, const ClipEditorInput& in, ClipRef open, ClipEditorRequest& out) {
  // A gesture holds the clip until it has ended: while a button is down, and in the frame it comes
  // up, where the roll and the lane turn the drag into its edit on this clip.
  const ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < 3; ++b)
    if (io.MouseDown[b] || io.MouseReleased[b]) return;
  if (!in.follow || !in.playing) return;
  const std::size_t voice = app::ref_voice(open);
  const double tick = in.voice_playheads[std::min<std::size_t>(voice, 2)];
  const auto at = lib::with_song([&](const Song* song) -> std::optional<std::size_t> {
    return song ? clip_at_tick(*song, voice, tick) : std::nullopt;
  });
  // Where the playhead is over no clip, the open one stays.
  if (at && *at != app::ref_index(open)) {
    const ClipRef to = app::clip_ref(voice, *at);
    switch_clip(st, open, to, out);
    // The rest of the function must count from the new clip's start, as the scroll switch_clip has
    // just moved does.
    open = to;
  }
  const auto here = placed(open);
  const double width = view_steps(st.roll);
  if (!here || width <= 0) return;
  const double position = tick - double(here->start);
  const double scroll = st.roll.scroll_tick;
  // No margin when the whole clip is in view, since there is nothing to scroll to. Otherwise it is
  // a quarter of the width, at most 4 steps: 4 for a width of 32, 2 for a width of 8.
  const double margin = scroll <= 0 && scroll + width >= double(here->ticks) ? 0 : std::min(width * 0.25, 4.0);
  // The view turns like a page instead of gliding along: at width 32 and scroll 0, a playhead at
  // 29 is past 28, so the scroll becomes 25 and the playhead stands 4 steps in.
  if (position < scroll || position > scroll + width - margin) st.roll.scroll_tick = position - margin;
}

// Exact float comparison works because fitted_zoom is copied from the roll after the fit. Any zoom
// or scroll by hand puts the button out without having to report it.
bool fit_across_lit(const ClipEditorState& st) {
  return st.fit.fit_width && st.roll.scroll_tick == 0 && st.roll.px_per_tick == st.fit.fitted_zoom;
}
std::array<bool, 2> fit_buttons_lit(const ClipEditorState& st) { return {fit_across_lit(st), fit_rows_lit(st)}; }

bool fit_rows_lit(const ClipEditorState& st) {
  return st.fit.fit_height && st.fit.rows_fitted && st.roll.row_height == st.fit.fitted_row_height &&
         st.roll.top_pitch == st.fit.fitted_top;
}

// A toggle: pressed while lit it gives back the zoom and scroll saved at the fit, otherwise it
// saves them and fits.
void fit_across(ClipEditorState& st, const FrameData& d, const ImRect&) {
  piano_roll::PianoRoll& roll = st.roll;
  if (fit_across_lit(st)) {
    roll.px_per_tick = st.fit.saved_zoom;
    roll.scroll_tick = st.fit.saved_scroll;
    st.fit.fit_width = false;
    return;
  }
  st.fit.saved_zoom = roll.px_per_tick;
  st.fit.saved_scroll = roll.scroll_tick;
  st.fit.fit_width = true;
  const double steps = double(std::max<int64_t>(d.w.clip.length, 1));
  const float width = std::max(roll.grid_rect.GetWidth(), 60.0f);
  // One spare step is left at the end: 800 pixels for 31 steps give 25 per step.
  roll.px_per_tick = safe_clamp(float(width / (steps + 1)), 4.0f, 120.0f);
  // Read back after the clamp, or a clamped fit would never count as lit.
  st.fit.fitted_zoom = roll.px_per_tick;
  roll.scroll_tick = 0;
}

void fit_rows(ClipEditorState& st, const FrameData& d, const ImRect& body) {
  piano_roll::PianoRoll& roll = st.roll;
  const bool was = std::exchange(st.fit.fit_height, false);
  if (was && fit_rows_lit(st)) {
    roll.row_height = st.fit.saved_row_height;
    roll.top_pitch = st.fit.saved_top;
    st.fit.rows_fitted = false;
    return;
  }
  const auto range = drawn_pitch_range(d, roll.scroll_tick, roll.scroll_tick + view_steps(roll), roll.drum_view);
  // With no pitch to show, the rows stay as they are and the fit stays off.
  if (!range) return;
  st.fit.fit_height = true;
  st.fit.saved_row_height = roll.row_height;
  st.fit.saved_top = roll.top_pitch;
  roll.fit_pitch_range_to_height(range->first, range->second, body.GetHeight());
  note_rows_fitted(st, *range, body.GetHeight());
}

// Call this straight after fitting the rows: it copies the row height and top pitch the roll ended
// up with, which fit_rows_lit and keep_rows_fitted later compare with the roll's own.
void note_rows_fitted(ClipEditorState& st, std::pair<int32_t, int32_t> range, float room) {
  st.fit.rows_fitted = true;
  st.fit.fitted_row_height = st.roll.row_height;
  st.fit.fitted_top = st.roll.top_pitch;
  st.fit.fitted_range = range;
  st.fit.fitted_room = room;
}

// Refits the remembered pitch range when the height changes. The range isn't read again from the
// notes, so an edit doesn't move the rows.
void keep_rows_fitted(ClipEditorState& st, const ImRect& body) {
  piano_roll::PianoRoll& roll = st.roll;
  if (!st.fit.rows_fitted) return;
  if (roll.row_height != st.fit.fitted_row_height || roll.top_pitch != st.fit.fitted_top) {
    st.fit.rows_fitted = false;  // the rows were zoomed or scrolled by hand
    return;
  }
  const float room = body.GetHeight();
  // Differences of up to half a pixel don't count as a resize.
  if (std::abs(room - st.fit.fitted_room) <= 0.5f) return;
  roll.fit_pitch_range_to_height(st.fit.fitted_range.first, st.fit.fitted_range.second, room);
  note_rows_fitted(st, st.fit.fitted_range, room);
}

std::optional<std::pair<int32_t, int32_t>> drawn_pitch_range(const FrameData& d, double from, double to, bool drums) {
  std::optional<std::pair<double, double>> r;
  const auto take = [&](double p) { r = r ? std::pair(std::min(r->first, p), std::max(r->second, p)) : std::pair(p, p); };
  // The clip's own notes, all of them; in the drum view only the percussive ones when it has any.
  bool any_drum = false;
  if (drums)
    for (const piano_roll::RollNote& n : d.rolled) any_drum |= n.is_drum;
  // These count wherever they lie; only the notes around them are held to the span from `from` to
  // `to`.
  for (const piano_roll::RollNote& n : d.rolled) {
    if (any_drum && !n.is_drum) continue;
    take(drums && n.is_drum ? n.drum_pitch : n.pitch);
  }
  // The notes around them that overlap the span: the arp notes, else the shadow notes.
  const auto overlaps = [&](double start, double len) { return start < to && start + len > from; };
  // Arp notes stand in for the shadow notes only when there are some; an empty list falls through
  // to the shadows.
  if (d.arp_notes && !d.arp_notes->empty()) {
    for (const piano_roll::RollNote& n : *d.arp_notes)
      if (overlaps(n.start, n.len)) take(n.pitch);
  } else if (d.shadows) {
    lib::with_song([&](const Song* song) {
      if (!song) return;
      // The span asked for in song ticks; the notes come back counted from the clip's start.
      const double at = double(d.w.start);
      for (const app::ClipNote& n :
           app::shadow_notes(*song, d.w.voice, d.w.index, at + from, at + to, {}, drums))
        if (overlaps(n.start, n.length)) take(double(n.pitch));
    });
  }
  if (!r) return std::nullopt;
  // Held to the int32_t range first, since converting a double outside it is undefined.
  const auto held = [](double v) { return int32_t(std::min(std::max(v, -2147483648.0), 2147483647.0)); };
  // Two rows of air each way: notes from 49 to 61 give 47 to 63.
  return std::pair(held(std::floor(r->first) - 2), held(std::ceil(r->second) + 2));
}

// Each switch that fires is both requested in `out` and flipped in `in`, so code reading `in`
// later in the frame sees the new state.
void view_switch_keys(ClipEditorInput& in, ClipEditorRequest& out) {
  const auto flip = [](uint8_t kind, bool& request, bool& value) {
    if (!fired(kind)) return false;
    request = true;
    value = !value;
    return true;
  };
  flip(kHear, out.toggle_hear, in.hear);
  flip(kFollow, out.toggle_follow, in.follow);
  // In the App's order: shadows, then arp notes; either one on turns the other off.
  if (flip(kShadows, out.toggle_shadows, in.shadows) && in.shadows) in.arp = false;
  // With both off and both keys fired in one frame, shadows go on first and arp then turns them
  // off. The switch turned off this way changes in `in` only; no request is set for it.
  if (flip(kArp, out.toggle_arp, in.arp) && in.arp) in.shadows = false;
  flip(kDrums, out.toggle_drums, in.drums);
}

void view_keys(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const ImRect& body) {
  if (fired(kFit)) fit_across(st, d, body);
  if (fired(kFitRows)) fit_rows(st, d, body);
  if (!fired(kZoomSel)) return;
  piano_roll::PianoRoll& roll = st.roll;
  // A second press takes the zoom back, but only if scroll, zoom and top pitch are still what the
  // first press set. If the view was moved since, the press zooms afresh.
  const bool was = std::exchange(st.fit.zoom_picked, false);
  if (was && roll.scroll_tick == st.fit.zoom_set_scroll && roll.px_per_tick == st.fit.zoom_set_px &&
      roll.top_pitch == st.fit.zoom_set_top) {
    roll.scroll_tick = st.fit.zoom_saved_scroll;
    roll.px_per_tick = st.fit.zoom_saved_px;
    roll.row_height = st.fit.zoom_saved_row;
    roll.top_pitch = st.fit.zoom_saved_top;
    return;
  }
  std::optional<double> first, last;
  std::optional<std::pair<int32_t, int32_t>> rows;
  for (const piano_roll::RollNote& n : d.rolled) {
    if (std::find(roll.picked_notes.begin(), roll.picked_notes.end(), n.id) == roll.picked_notes.end()) continue;
    const int32_t p = in.drums && n.is_drum ? n.drum_pitch : n.pitch;
    first = std::min(first.value_or(n.start), n.start);
    last = std::max(last.value_or(n.start + n.len), n.start + n.len);
    rows = rows ? std::pair(std::min(rows->first, p), std::max(rows->second, p)) : std::pair(p, p);
  }
  // No drawn note is picked, so the view stays.
  if (!first) return;
  // At least one step wide, however short the notes are.
  last = std::max(*last, *first + 1);
  st.fit.zoom_saved_scroll = roll.scroll_tick, st.fit.zoom_saved_px = roll.px_per_tick;
  st.fit.zoom_saved_row = roll.row_height, st.fit.zoom_saved_top = roll.top_pitch;
  const float width = std::max(roll.grid_rect.GetWidth(), 60.0f);
  // One step of room on each side: notes from 8 to 16 take 10 steps, so 600 pixels give 60 per
  // step and the scroll starts at 7.
  roll.px_per_tick = safe_clamp(float(width / (*last - *first + 2)), 3.0f, 240.0f);
  roll.scroll_tick = *first - 1;
  roll.fit_pitch_range_to_height(rows->first - 1, rows->second + 1, body.GetHeight());
  st.fit.zoom_set_scroll = roll.scroll_tick, st.fit.zoom_set_px = roll.px_per_tick, st.fit.zoom_set_top = roll.top_pitch;
  st.fit.zoom_picked = true;
  st.fit.zoom_set_now = true;
}

// Reads the view once more after a zoom, so that if it was adjusted after view_keys set it, the
// next press still finds it unmoved and can go back.
void note_zoom_view(ClipEditorState& st) {
  if (!std::exchange(st.fit.zoom_set_now, false) || !st.fit.zoom_picked) return;
  st.fit.zoom_set_scroll = st.roll.scroll_tick, st.fit.zoom_set_px = st.roll.px_per_tick;
  st.fit.zoom_set_top = st.roll.top_pitch;
}

// Runs fully only when the open clip isn't the one last set up. The first clip gets its rows and
// zoom fitted; later ones keep the zoom unless a fit is carried over.
void set_up_view(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const ImRect& body, ClipRef open) {
  piano_roll::PianoRoll& roll = st.roll;
  if (st.view_clip == open) {  // the drum view switched: the view holds
    st.fit.rows_fitted = false;
    return;
  }
  const bool pending = std::exchange(st.fit.pending_set, false);
  // Both must be read before the roll is changed below, as the lit checks compare with its present
  // zoom, scroll and rows.
  const bool across = pending ? st.fit.pending_width : fit_across_lit(st);
  const bool rows_lit = pending ? st.fit.pending_height : fit_rows_lit(st);
  const double steps = double(std::max<int64_t>(d.w.clip.length, 1));
  const float room = body.GetHeight();  // the widget's height: the roll takes its lane and ruler off
  bool fitted = false;
  std::optional<std::pair<int32_t, int32_t>> fitted_range;
  if (const auto range = drawn_pitch_range(d, 0, steps + 1, in.drums)) {
    if (!st.clip_view_seeded || rows_lit) {
      roll.fit_pitch_range_to_height(range->first, range->second, room);
      fitted = true;
      fitted_range = range;
    } else if (!pending) {
      roll.reveal_pitch_range(range->first, range->second, room);  // the range has its two rows each way
    }
  }
  if (!fitted && !st.clip_view_seeded) {
    // An empty clip: two octaves from the C of the entry octave, where new notes will go.
    const int32_t lo = std::min(12 * int32_t(in.entry_octave) + 1, 71);
    roll.fit_pitch_range_to_height(lo, lo + 24, room);
  }
  if (!fitted) st.fit.rows_fitted = false;
  if (!st.clip_view_seeded || across) {
    const float width = std::max(body.GetWidth() - roll.keys_width - 4, 60.0f);
    roll.px_per_tick = safe_clamp(float(width / (steps + 1)), 4.0f, 120.0f);
  }
  // A switch that carries only the row fit keeps the scroll switch_clip worked out.
  if (!pending || across) roll.scroll_tick = 0;
  st.view_clip = open;
  st.clip_view_seeded = true;
  st.fit.fit_width = st.fit.fit_width && across;
  // Renewed for this clip's zoom, or the button would go out after the switch.
  if (st.fit.fit_width) st.fit.fitted_zoom = roll.px_per_tick;
  st.fit.fit_height = rows_lit && fitted;
  if (st.fit.fit_height) note_rows_fitted(st, *fitted_range, room);
}

}  // namespace clip
