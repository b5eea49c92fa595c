// The clip edits of the timeline: drops (move, linked copy, copy), copy after, split, resize,
// merge, delete and cut, and the clip clipboard. Each is one labelled edit of the store.
#include "views/timeline/clip_timing.h"
#include "views/timeline/timeline.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "sidcore/docs/clipfile.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/timing_edits.h"

namespace timeline {
namespace {

bool is_clip(const Song& song, ClipRef r) {
  return app::ref_voice(r) < 3 && app::ref_index(r) < song.arrangement[app::ref_voice(r)].size();
}

const char* plural(std::size_t n, const char* one, const char* more) { return n == 1 ? one : more; }

// Why an edit that needs a new pattern finds no room for one.
constexpr const char* kFullSong = "a song holds 256 clip patterns";

void refuse(TimelineState& s, app::StatusCode code, std::string text) {
  s.refusal = app::StatusMessage{code, std::move(text)};
}

// The references the moves' clips take: appended after each target voice's clips (less the moved
// sources for a move).
std::vector<ClipRef> new_refs(const Song& song, const std::vector<ClipMove>& moves, DropMode mode) {
  std::array<std::size_t, 3> count{};
  for (std::size_t v = 0; v < 3; ++v) count[v] = song.arrangement[v].size();
  if (mode == DropMode::move)
    for (const ClipMove& m : moves)
      if (is_clip(song, m.source)) --count[app::ref_voice(m.source)];
  std::vector<ClipRef> out;
  for (const ClipMove& m : moves) out.push_back(app::clip_ref(m.voice, count[m.voice]++));
  return out;
}

}  // namespace

std::optional<uint8_t> timing_kind_of_clip(const Song& song, const ClipInst& clip) {
  return clip.seq < song.cmds.size() ? lib::timing_kind_in_cells(song.cmds[clip.seq]) : std::nullopt;
}

std::optional<uint8_t> timing_kind_near(const Song& song, const std::vector<ClipRef>& clips,
                                        const std::vector<Reach>& reaches) {
  for (ClipRef r : clips)
    if (is_clip(song, r))
      if (const auto k = timing_kind_of_clip(song, song.arrangement[app::ref_voice(r)][app::ref_index(r)]))
        return k;
  for (const Reach& at : reaches) {
    if (at.voice > 2) continue;
    for (const ClipInst& c : song.arrangement[at.voice])
      if (c.start < at.hi && song.clip_end(c) > at.lo)
        if (const auto k = timing_kind_of_clip(song, c)) return k;
  }
  return std::nullopt;
}

std::vector<Reach> reaches_of(const Song& song, const std::vector<ClipRef>& clips) {
  std::vector<Reach> out;
  for (ClipRef r : clips)
    if (is_clip(song, r)) {
      const ClipInst& c = song.arrangement[app::ref_voice(r)][app::ref_index(r)];
      out.push_back({app::ref_voice(r), c.start, song.clip_end(c)});
    }
  return out;
}

bool timing_refused(TimelineState& s, const std::function<std::optional<uint8_t>(const Song&)>& kind_of,
                    const std::function<morvane::Result<void>(Song&)>& change) {
  auto r = lib::with_song([&](const Song* song) -> std::optional<lib::TimingEditRefusal> {
    if (!song) return std::nullopt;
    const auto kind = kind_of(*song);
    if (!kind) return std::nullopt;
    Song after = *song;
    if (!change(after)) return std::nullopt;
    return lib::heard_cells_edit_refusal(*song, after, *kind);
  });
  if (!r) return false;
  refuse(s, app::StatusCode::C02, std::move(r->text));
  return true;
}

std::vector<app::LaneEventMove> anchored_lane_events(const Song& song, const std::vector<ClipMove>& moves) {
  std::vector<app::LaneEventMove> out;
  for (const ClipMove& m : moves) {
    if (!is_clip(song, m.source)) continue;
    const std::size_t v = app::ref_voice(m.source), i = app::ref_index(m.source);
    const ClipInst& c = song.arrangement[v][i];
    const int64_t offset = int64_t(m.start) - int64_t(c.start);
    std::vector<std::pair<uint32_t, uint32_t>> stretches;
    for (const VisibleSpan& sp : song.visible_spans(v))
      if (sp.clip == i) stretches.emplace_back(sp.tick, sp.tick + sp.len);
    for (const LaneEvent& e : song.automation[v]) {
      const bool inside = std::any_of(stretches.begin(), stretches.end(),
                                      [&](const auto& st) { return e.tick >= st.first && e.tick < st.second; });
      if (!inside) continue;
      const int64_t t = int64_t(e.tick) + offset;
      if (t < 0 || t > 65535) continue;
      out.push_back({v, m.voice, e.tick, uint16_t(t), e.kind, e.p1, e.p2});
    }
  }
  return out;
}

morvane::Result<void> apply_clip_drop(Song& song, const std::vector<ClipMove>& moves, DropMode mode, bool anchor) {
  for (const ClipMove& m : moves)
    if (!is_clip(song, m.source) || m.voice > 2) return morvane::fail("no such clip");
  if (anchor) app::move_lane_events(song, anchored_lane_events(song, moves), mode != DropMode::move);
  // Every clip lands through the song's own placing, which refuses what the player cannot
  // reach; new clips are appended, so the sources keep their indices until they are removed.
  for (const ClipMove& m : moves) {
    const auto placed = song.place_clip(Song::ClipPlace::placed(app::ref_voice(m.source), app::ref_index(m.source)),
                                        m.voice, m.start, mode == DropMode::copy);
    if (!placed) return placed;
  }
  if (mode == DropMode::move) {
    std::vector<ClipRef> sources;
    for (const ClipMove& m : moves) sources.push_back(m.source);
    std::sort(sources.begin(), sources.end(), std::greater<>());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    for (ClipRef r : sources) song.remove_clip(app::ref_voice(r), app::ref_index(r));
  }
  return {};
}

bool checked_clip_edit(TimelineState& s, std::string_view label, std::string_view refused,
                       const std::function<morvane::Result<void>(Song&)>& change) {
  // Tried on a copy first: a refusal, or a change that leaves the song as it was, leaves the
  // song and the history as they are (only a refusal says so).
  std::optional<std::string> refusal;
  const bool changes = lib::would_change([&](Song& copy) {
    if (const auto r = change(copy); !r) refusal = r.error();
  });
  if (refusal) {
    refuse(s, app::StatusCode::A02, std::string(refused) + *refusal + ".");
    return false;
  }
  if (!changes) return false;
  lib::edit_song(label, [&](Song& song) { (void)change(song); });
  return true;
}

bool check_room_for_copies(TimelineState& s, std::size_t needed) {
  const std::size_t free = lib::with_song([](const Song* song) -> std::size_t {
    return song && song->pattern_count() <= 256 ? 256 - song->pattern_count() : 0;
  });
  if (free >= needed) return true;
  refuse(s, app::StatusCode::A02,
         "No copy made: the song has room for the notes of " + std::to_string(free) + " more clip(s) and the copy needs " +
             std::to_string(needed) + " - a linked copy needs none");
  return false;
}

void drop_clip_drag(TimelineState& s, const std::vector<ClipRef>& dragged, int64_t dv, int64_t dt, DropMode mode,
                    bool anchor) {
  if (dragged.empty() || (dv == 0 && dt == 0 && mode == DropMode::move)) return;
  auto moves = lib::with_song([&](const Song* song) {
    std::vector<ClipMove> out;
    if (!song) return out;
    for (ClipRef r : dragged) {
      if (!is_clip(*song, r)) return std::vector<ClipMove>{};
      const int64_t v = std::clamp<int64_t>(int64_t(app::ref_voice(r)) + dv, 0, 2);
      const int64_t t = std::max<int64_t>(int64_t(song->arrangement[app::ref_voice(r)][app::ref_index(r)].start) + dt, 0);
      out.push_back({r, std::size_t(v), uint32_t(std::min<int64_t>(t, UINT32_MAX))});
    }
    return out;
  });
  if (moves.empty()) return;
  if (mode == DropMode::copy && !check_room_for_copies(s, moves.size())) return;
  const std::size_t n = moves.size();
  const char* label = mode == DropMode::move     ? plural(n, "Move clip", "Move clips")
                      : mode == DropMode::linked ? plural(n, "Linked copy of a clip", "Linked copies of clips")
                                                 : plural(n, "Copy clip", "Copy clips");
  // A drop plays the dragged clips' commands where they land and, for a move, uncovers what they
  // hid where they were: either may break the song's tempo rules.
  if (timing_refused(
          s,
          [&](const Song& song) {
            return timing_kind_near(
                song, dragged, mode == DropMode::move ? reaches_of(song, dragged) : std::vector<Reach>{});
          },
          [&](Song& song) { return apply_clip_drop(song, moves, mode, anchor); }))
    return;
  const auto refs = lib::with_song([&](const Song* song) { return new_refs(*song, moves, mode); });
  const char* refused = mode == DropMode::move     ? plural(n, "Clip not moved: ", "Clips not moved: ")
                        : mode == DropMode::linked ? "No linked copy made: "
                                                   : "No copy made: ";
  if (!checked_clip_edit(s, label, refused,
                         [&](Song& song) { return apply_clip_drop(song, moves, mode, anchor); }))
    return;
  const bool all_picked = std::all_of(dragged.begin(), dragged.end(), [&](ClipRef r) {
    return std::find(s.picked_clips.begin(), s.picked_clips.end(), r) != s.picked_clips.end();
  });
  if (mode == DropMode::move)
    for (std::size_t k = 0; k < dragged.size() && k < refs.size(); ++k) s.moved_clips.emplace_back(dragged[k], refs[k]);
  if (all_picked && mode == DropMode::move) {
    for (ClipRef& p : s.picked_clips) {
      const auto at = std::find(dragged.begin(), dragged.end(), p);
      if (at != dragged.end()) p = refs[std::size_t(at - dragged.begin())];
    }
  } else {
    s.picked_clips = refs;
  }
}

void copy_after_selection(TimelineState& s, bool linked, bool anchor) {
  if (s.picked_clips.empty()) return;
  struct Read {
    uint32_t lo = UINT32_MAX, hi = 0;
    std::vector<std::pair<std::size_t, uint32_t>> ends;  // (voice, end) per picked clip
  };
  const auto read = lib::with_song([&](const Song* song) -> std::optional<Read> {
    if (!song) return std::nullopt;
    Read r;
    for (ClipRef ref : s.picked_clips) {
      if (!is_clip(*song, ref)) return std::nullopt;
      const ClipInst& c = song->arrangement[app::ref_voice(ref)][app::ref_index(ref)];
      r.lo = std::min(r.lo, c.start), r.hi = std::max(r.hi, song->clip_end(c));
      r.ends.emplace_back(app::ref_voice(ref), song->clip_end(c));
    }
    return r;
  });
  if (!read || read->hi <= read->lo) return;
  const uint32_t shift = read->hi - read->lo;
  const std::vector<ClipRef> dragged = s.picked_clips;
  // The current step's id tells whether the copy was made: the history's length stops growing
  // once it holds its most steps.
  const uint64_t step = lib::history_step_id();
  drop_clip_drag(s, dragged, 0, int64_t(shift), linked ? DropMode::linked : DropMode::copy, anchor);
  if (lib::history_step_id() == step || !s.paste_place) return;  // refused
  std::optional<uint32_t> end;
  for (const auto& [v, e] : read->ends)
    if (v == s.paste_place->voice) end = std::max(end.value_or(0), e + shift);
  if (end) s.paste_place->tick = *end;
}

void split_clip(TimelineState& s, ClipRef clip, uint32_t tick) {
  const std::size_t v = app::ref_voice(clip), i = app::ref_index(clip);
  const bool inside = lib::with_song([&](const Song* song) {
    if (!song || !is_clip(*song, clip)) return false;
    const ClipInst& c = song->arrangement[v][i];
    return tick > c.start && tick < song->clip_end(c);
  });
  if (!inside) return;
  if (!checked_clip_edit(s, "Split clip", "Clip not split: ", [&](Song& song) { return song.split_clip(v, i, tick); }))
    return;
  s.picked_clips.clear();
}

void resize_clips(TimelineState& s, const std::vector<ClipResize>& resizes) {
  if (resizes.empty()) return;
  const auto resize = [&](Song& song) -> morvane::Result<void> {
    for (const ClipResize& r : resizes) {
      if (!is_clip(song, r.clip)) continue;
      // The song holds the length to what a clip may have.
      auto done = song.resize_clip(app::ref_voice(r.clip), app::ref_index(r.clip), r.start,
                                   std::max<uint32_t>(r.length, 1));
      if (!done) return done;
    }
    return {};
  };
  // A wider window plays more of its pattern, a narrower one uncovers the clips beneath.
  const auto kind_of = [&](const Song& song) {
    std::vector<ClipRef> clips;
    for (const ClipResize& r : resizes) clips.push_back(r.clip);
    std::vector<Reach> reaches = reaches_of(song, clips);
    for (const ClipResize& r : resizes)
      reaches.push_back(
          {app::ref_voice(r.clip), r.start,
           uint32_t(std::min<uint64_t>(uint64_t(r.start) + std::max<uint32_t>(r.length, 1), UINT32_MAX))});
    return timing_kind_near(song, clips, reaches);
  };
  if (timing_refused(s, kind_of, resize)) return;
  checked_clip_edit(s, plural(resizes.size(), "Resize clip", "Resize clips"),
                    plural(resizes.size(), "Clip not resized: ", "Clips not resized: "), resize);
}

std::optional<std::vector<uint32_t>> mergeable_clips(const Song& song, std::size_t voice,
                                                     const std::vector<ClipRef>& picked) {
  if (voice > 2 || picked.size() < 2) return std::nullopt;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  for (ClipRef r : picked) {
    if (app::ref_voice(r) != voice || !is_clip(song, r)) return std::nullopt;
    const ClipInst& c = song.arrangement[voice][app::ref_index(r)];
    spans.emplace_back(c.start, song.clip_end(c));
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t k = 1; k < spans.size(); ++k)
    if (spans[k].first < spans[k - 1].second) return std::nullopt;
  const uint32_t lo = spans.front().first, hi = spans.back().first;
  const auto between = std::count_if(song.arrangement[voice].begin(), song.arrangement[voice].end(),
                                     [&](const ClipInst& c) { return c.start >= lo && c.start <= hi; });
  if (std::size_t(between) != spans.size()) return std::nullopt;
  std::vector<uint32_t> starts;
  for (const auto& sp : spans) starts.push_back(sp.first);
  return starts;
}

void merge_clips(TimelineState& s) {
  if (s.picked_clips.size() < 2) return;
  const std::size_t voice = app::ref_voice(s.picked_clips.front());
  const auto starts = lib::with_song([&](const Song* song) -> std::optional<std::vector<uint32_t>> {
    if (!song) return std::nullopt;
    return mergeable_clips(*song, voice, s.picked_clips);
  });
  if (!starts) return;
  const auto first_at = [voice](const Song& song, uint32_t start) -> std::optional<std::size_t> {
    const auto& list = song.arrangement[voice];
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].start == start) return i;
    return std::nullopt;
  };
  // The clips merge into the first one by one, each merge on a pattern of its own: the pattern
  // the merge before made then plays nowhere and goes, so the merged clip takes one new pattern.
  // A merge the song refuses refuses the whole (no clip half merged).
  const auto merge = [&](Song& song) -> morvane::Result<void> {
    const std::size_t made = song.pattern_count();
    for (std::size_t k = 1; k < starts->size(); ++k) {
      const auto a = first_at(song, starts->front()), b = first_at(song, (*starts)[k]);
      if (!a || !b) return morvane::fail("the clips have moved");
      const std::size_t clips = song.arrangement[voice].size();
      if (auto r = song.merge_clips(voice, *a, *b, true); !r) return r;
      if (song.arrangement[voice].size() == clips) return morvane::fail("they do not make one clip");
      if (k == 1) continue;
      ClipInst& merged = song.arrangement[voice][*first_at(song, starts->front())];
      for (auto* list : {&song.pool, &song.cmds}) list->erase(list->begin() + std::ptrdiff_t(made));
      if (song.wheels.size() > made) song.wheels.erase(song.wheels.begin() + std::ptrdiff_t(made));
      merged.seq = uint8_t(made);
    }
    return {};
  };
  // The merged clip lies where the first one lay among the voice's clips: what the others hid
  // of clips over them, or they of clips under them, may come into hearing.
  const std::vector<ClipRef> picked = s.picked_clips;
  if (timing_refused(
          s, [&](const Song& song) { return timing_kind_near(song, picked, reaches_of(song, picked)); },
          merge))
    return;
  if (!checked_clip_edit(s, "Merge clips", "Clips not merged: ", merge)) return;
  const auto merged = lib::with_song([&](const Song* song) { return song ? first_at(*song, starts->front()) : std::nullopt; });
  s.picked_clips.clear();
  if (merged) s.picked_clips.push_back(app::clip_ref(voice, *merged));
}

namespace {

// The picked clips deleted or cut, `taken` run once the check takes it, before the clips go;
// false when the song's tempo rules refuse it (C02), the picks then kept.
bool delete_picked_clips(TimelineState& s, bool cut, const std::function<void()>& taken = {}) {
  if (s.picked_clips.empty()) return true;
  std::vector<ClipRef> refs = s.picked_clips;
  std::sort(refs.begin(), refs.end(), std::greater<>());
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  const auto remove = [&](Song& song) -> morvane::Result<void> {
    std::vector<ClipInst> copies;
    for (ClipRef r : refs)
      if (is_clip(song, r)) copies.push_back(song.arrangement[app::ref_voice(r)][app::ref_index(r)]);
    for (ClipRef r : refs)
      if (is_clip(song, r)) song.remove_clip(app::ref_voice(r), app::ref_index(r));
    for (const ClipInst& c : copies) song.keep_clip(c);
    return {};
  };
  // A clip taken away uncovers the clips it lay over.
  if (timing_refused(
          s, [&](const Song& song) { return timing_kind_near(song, refs, reaches_of(song, refs)); }, remove))
    return false;
  if (taken) taken();
  s.picked_clips.clear();
  const char* label =
      cut ? plural(refs.size(), "Cut clip", "Cut clips") : plural(refs.size(), "Delete clip", "Delete clips");
  lib::edit_song(label, [&](Song& song) { (void)remove(song); });
  return true;
}

}  // namespace

void delete_clips(TimelineState& s, bool cut) { (void)delete_picked_clips(s, cut); }

void cut_clips(TimelineState& s, const std::function<void()>& copy) {
  (void)delete_picked_clips(s, true, copy);
}

std::string copy_clips(TimelineState& s, bool with_uses) {
  std::string text = lib::with_song([&](const Song* song) -> std::string {
    if (!song) return {};
    std::vector<std::pair<std::size_t, ClipInst>> clips;
    for (ClipRef r : s.picked_clips)
      if (is_clip(*song, r)) clips.emplace_back(app::ref_voice(r), song->arrangement[app::ref_voice(r)][app::ref_index(r)]);
    return clips.empty() ? std::string() : clipfile::write_clips(*song, clips, with_uses);
  });
  if (!text.empty()) {
    s.kept_copy_text = text;
    s.kept_copy_clips = lib::with_song([&](const Song* song) {
      std::vector<ClipInst> out;
      for (ClipRef r : s.picked_clips)
        if (song && is_clip(*song, r)) out.push_back(song->arrangement[app::ref_voice(r)][app::ref_index(r)]);
      return out;
    });
  }
  return text;
}

std::optional<std::size_t> pasted_count(TimelineState& s, const Clips& clips, bool linked, uint32_t at) {
  // A dry run on a copy of the song finds the refusal before anything changes.
  auto dry = lib::with_song([&](const Song* song) -> std::optional<morvane::Result<std::size_t>> {
    if (!song) return std::nullopt;
    Song copy = *song;
    auto placed = clipfile::paste_clips(copy, clips, linked, at);
    if (!placed) return morvane::Result<std::size_t>(morvane::fail(placed.error()));
    return morvane::Result<std::size_t>(placed->size());
  });
  if (!dry) return std::nullopt;
  if (!*dry) {
    refuse(s, app::StatusCode::A03, "Nothing pasted: " + dry->error() + ".");
    return std::nullopt;
  }
  return **dry;
}

void paste_clips(TimelineState& s, std::string_view text) {
  const auto read = clipfile::read_clips(text);
  if (!read) return;  // not clip text: nothing to paste
  if (!*read) {
    refuse(s, app::StatusCode::A03, "Nothing pasted: " + read->error() + ".");
    return;
  }
  const bool linked = !s.kept_copy_text.empty() && text == s.kept_copy_text;
  const std::size_t voice = s.paste_place ? s.paste_place->voice : s.focus_voice;
  const uint32_t tick = s.paste_place ? uint32_t(std::max(s.paste_place->tick, 0.0)) : 0;
  const auto count = pasted_count(s, **read, linked, tick);
  if (!count) return;
  std::vector<ClipRef> made;
  const auto paste = [&](Song& song) {
    made.clear();
    auto placed = clipfile::paste_clips(song, **read, linked, tick);
    if (!placed) return;
    for (auto& [rel, clip] : *placed) {
      const std::size_t v = std::min<std::size_t>(voice + rel, 2);
      song.arrangement[v].push_back(clip);
      made.push_back(app::clip_ref(v, song.arrangement[v].size() - 1));
    }
  };
  // Clips that carry a TMP or SWG are tried once, all of them, against the song's tempo rules.
  std::optional<uint8_t> kind;
  for (const CopiedClip& c : (*read)->clips)
    if (!kind) kind = lib::timing_kind_in_cells(c.cmds);
  if (kind)
    if (auto r = lib::timing_edit_refusal_now(*kind, paste))
      return refuse(s, app::StatusCode::C02, std::move(r->text));
  lib::edit_song(plural(*count, "Paste clip", "Paste clips"), paste);
  s.picked_clips = made;
}

void select_all_clips(TimelineState& s) {
  s.picked_clips.clear();
  for (const auto& c : s.song_clips)
    if (!c.ghost) s.picked_clips.push_back(c.key);
}

void delete_picked(TimelineState& s) {
  // A refused delete of the clips leaves the picked lane events too: the key did nothing.
  if (!delete_picked_clips(s, false)) return;
  // Only the picks whose lane still holds an event at their tick (an undo may have taken some).
  std::vector<LaneEventRef> picks = std::exchange(s.picked_lane_events, {});
  lib::with_song([&](const Song* song) {
    std::erase_if(picks, [&](const LaneEventRef& r) {
      return !song || r.lane > 3 ||
             std::none_of(song->automation[r.lane].begin(), song->automation[r.lane].end(),
                          [&](const LaneEvent& e) { return e.tick == r.tick; });
    });
    return 0;
  });
  if (!picks.empty()) remove_lane_events(s, picks);
}

void new_clip(TimelineState& s, std::size_t voice, uint32_t tick) {
  if (voice > 2) return;
  // The song's placing refuses a clip past the player's reach; a full song has no room for the
  // new clip's notes.
  (void)checked_clip_edit(s, "New clip", "No clip made: ", [&](Song& song) -> morvane::Result<void> {
    if (song.pattern_count() >= MAX_PATTERNS) return morvane::fail(kFullSong);
    return song.new_clip(voice, tick, 16);
  });
}

}  // namespace timeline
