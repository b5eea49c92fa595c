/*
 * Builds the snapshot the arrangement is drawn from: clip rows, miniature notes and bend lines,
 * pitch ranges, instruments heard and automation events. A refresh borrows the song through the
 * library, reconciles two caches with it, then walks the clips voice by voice. Bend lines are
 * redone only where a clip's bytes, its lead-in or a shared setting changed; competition texts are
 * redone as a whole when their inputs differ. New slides raise a serial that counts as one of
 * those shared settings.
 */
#include "mapping/song_view.h"

#include <algorithm>
#include <cmath>

#include "mapping/bend_lines.h"
#include "mapping/lane_marks.h"
#include "mapping/strf.h"
#include "sidcore/song/song_compete.h"
#include "sidcore/store/lib.h"

namespace app {
namespace {

// Gathers what cached bend lines depend on besides a clip's own bytes and lead-in. A further
// setting that make_lines comes to depend on must be added here, or old lines would stay in the
// cache after it changes.
ThumbInputs inputs_of(const Song& song, uint64_t serial, bool moves_first_frame) {
  ThumbInputs in;
  in.speeds = song.speeds;
  in.glides = song.instr_glide;
  in.freq_table = song.params.freq_table;
  in.tuning = song.params.tuning;
  in.speed = song.params.speed;
  in.swing = song.params.swing;
  in.bend_rule = song.params.bend_rule;
  in.pitch_layer = song.params.pitch_layer;
  in.moves_first_frame = moves_first_frame;
  in.slides_serial = serial;
  return in;
}

// A clip window's step and cell bytes (cells fewer when the command list is shorter).
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> window_bytes(const Song& song, const ClipInst& clip) {
  std::vector<uint8_t> steps, cells;
  const uint64_t len = song.clip_length(clip);
  if (clip.seq < song.pool.size()) {
    const auto& p = song.pool[clip.seq];
    // Both ends are clamped to the pattern's size, so a window that starts past the end gives no
    // bytes instead of reading outside. Steps take four bytes and cells three.
    const uint64_t a = std::min<uint64_t>(uint64_t(clip.offset) * 4, p.size());
    const uint64_t b = std::min<uint64_t>((uint64_t(clip.offset) + len) * 4, p.size());
    steps.assign(p.begin() + std::ptrdiff_t(a), p.begin() + std::ptrdiff_t(b));
  }
  if (clip.seq < song.cmds.size()) {
    const auto& c = song.cmds[clip.seq];
    const uint64_t a = std::min<uint64_t>(uint64_t(clip.offset) * 3, c.size());
    const uint64_t b = std::min<uint64_t>((uint64_t(clip.offset) + len) * 3, c.size());
    cells.assign(c.begin() + std::ptrdiff_t(a), c.begin() + std::ptrdiff_t(b));
  }
  return {steps, cells};
}

// Whether the window's lines need what sounds into it.
bool needs_lead_in(const std::vector<uint8_t>& steps, const std::vector<uint8_t>& cells) {
  // The first struck step decides: sound from before matters if that step glides untied or a bend
  // occurs at or before it. A window without a struck step, even an empty one, needs its lead-in
  // too.
  bool bend_so_far = false;
  for (std::size_t i = 0; i < steps.size() / 4; ++i) {
    if (3 * i < cells.size() && cells[3 * i] == CMD_BND) bend_so_far = true;
    if (!strikes(steps[4 * i])) continue;
    return bend_so_far || glides_untied(steps[4 * i + 1]);
  }
  return true;
}

std::optional<LeadSteps> lead_for(const Song& song, std::size_t voice, std::size_t index, bool need,
                                  const std::vector<VisibleSpan>& spans) {
  if (!need) return std::nullopt;
  if (first_step_stands_alone(song, song.arrangement[voice][index])) return std::nullopt;
  return lead_in_steps(song, voice, index, spans);
}

// Tells whether a cached entry must be dropped when the shared inputs change. The automation of
// the voice is searched in full, not just over the clip's ticks, so one such event marks all the
// voice's clips.
bool window_bends(const Song& song, std::size_t voice, const std::vector<uint8_t>& steps,
                  const std::vector<uint8_t>& cells) {
  for (std::size_t i = 0; i + 2 < cells.size(); i += 3) {
    const uint8_t k = cells[i], p1 = cells[i + 1];
    if (k == CMD_BND || (k == CMD_FX && p1 >= 1 && p1 <= 3)) return true;
  }
  for (std::size_t i = 0; i + 3 < steps.size(); i += 4)
    if (strikes(steps[i]) && glides_untied(steps[i + 1])) return true;
  for (const LaneEvent& e : song.automation[voice])
    if (e.kind == CMD_FX && e.p1 >= 1 && e.p1 <= 3) return true;
  return false;
}

std::shared_ptr<const std::vector<ThumbLine>> make_lines(const Song& song, std::size_t voice, const ClipInst& clip,
                                                         const std::optional<LeadSteps>& lead_in,
                                                         const slides::SlideLines* slides, bool moves_first_frame) {
  const uint64_t len = song.clip_length(clip);
  BendInputs in;
  in.notes = clip_notes(song, clip.seq, clip.offset, len, moves_first_frame);
  in.glide_lengths = glide_map(in.notes);
  in.lead_in = lead_in;
  if (slides) in.slides = SlidesAt{slides, voice, clip.start};
  // Lines are placed relative to the lowest note of the window, or to the lead-in's first byte
  // when the window has no notes. With neither there is nothing to measure from, and the result is
  // an empty list, not a null pointer.
  std::optional<uint32_t> base;
  for (const ClipNote& n : in.notes) base = base ? std::min(*base, n.pitch) : n.pitch;
  std::optional<uint8_t> lead_pitch;
  if (lead_in && lead_in->ticks() > 0) lead_pitch = lead_in->steps[0];
  if (!base) base = lead_pitch;
  auto out = std::make_shared<std::vector<ThumbLine>>();
  if (!base) return out;
  const BendLines lines = bend_lines(song, clip.seq, clip.offset, len, in);
  *out = timeline_bend_lines(lines.lines, in.notes, lead_pitch, *base);
  return out;
}

constexpr std::array<Rgba, 8> kClipColours{{{59, 110, 165, 255},
                                             {79, 157, 105, 255},
                                             {165, 107, 59, 255},
                                             {138, 79, 157, 255},
                                             {157, 157, 79, 255},
                                             {79, 157, 157, 255},
                                             {165, 59, 90, 255},
                                             {107, 107, 122, 255}}};

}  // namespace

std::string clip_label(const ClipInst& clip) {
  // Pattern 3 named Intro reads "03: Intro"; without a name the number stands alone.
  std::string out = strf("%02u", unsigned(clip.seq));
  if (!clip.name.empty()) out += ": " + clip.name;
  return out;
}

// Patterns eight apart share a colour, such as 0 and 8.
Rgba clip_colour(unsigned pattern) { return kClipColours[pattern % 8]; }

std::vector<ThumbNote> clip_thumbnail_notes(const Song& song, const std::vector<uint8_t>& steps, uint64_t first,
                                            uint64_t count) {
  // The first pass collects the struck steps and carries instrument and hold value from one to the
  // next; the second gives each a length and a row. The lowest pitch must be known before any row
  // can be set, so the passes cannot be joined.
  const uint64_t held = steps.size() / 4;
  auto present = [&](uint64_t i) { return first + i < held; };
  auto byte = [&](uint64_t i, int b) { return steps[std::size_t(4 * (first + i) + b)]; };
  struct Rec {
    uint64_t i;
    uint8_t n;
    uint8_t d;
    float delay;
  };
  std::vector<Rec> recs;
  uint8_t c = 0, d = 15, m = 255;
  // Speed 0 would divide by zero in the delay, so it counts as 1.
  const float divisor = song.params.speed == 0 ? 1.0f : float(song.params.speed);
  for (uint64_t i = 0; i < count && present(i); ++i) {
    const uint8_t n = byte(i, 0), f = byte(i, 1), v = byte(i, 3);
    if (!strikes(n)) continue;
    if (!(f & PatternStep::GLIDE)) c = byte(i, 2);
    // A tied step, or a gliding one with a nonzero fourth byte, keeps the hold value of the note
    // before. Otherwise the upper half of that byte counts, 0x3A giving 3, and a byte below 16
    // defers to the instrument's own value.
    if (!(f & PatternStep::TIE) && !((f & PatternStep::GLIDE) && v != 0)) {
      if (v > 15) d = v >> 4;
      else d = c < MAX_INSTRUMENTS ? uint8_t(song.instruments[c][5] >> 4) : 15;
    }
    // Three flag bits hold a delay as a fraction of a step: a value of 3 at speed 6 moves the note
    // half a step right.
    recs.push_back({i, n, d, float((f >> 1) & 7) / divisor});
    m = std::min(m, n);
  }
  std::vector<ThumbNote> out;
  for (const Rec& r : recs) {
    // A note lasts to the next step with a nonzero note byte, whether or not that one strikes, or
    // else to the end of the window.
    float t = float(count - r.i);
    for (uint64_t k = r.i + 1; k < count && present(k); ++k)
      if (byte(k, 0) != 0) {
        t = float(k - r.i);
        break;
      }
    // A hold value below 15 caps the length at that many steps; 15 sets no cap.
    if (r.d < 15) t = std::min(float(r.d), t);
    // Pitches fold into 24 rows above the window's lowest note, so a note 24 higher shares its
    // row. The lowest note gets y 24.6 and one 12 higher gets 12.6.
    const int rr = ((int(r.n) - int(m)) % 24 + 24) % 24;
    ThumbNote tn;
    tn.x = float(r.i) + r.delay;
    tn.y = ((float(23 - rr) + 2.0f) + 0.5f) - 0.9f;
    // The minimum keeps notes visible whose delay or hold value leaves them no length.
    tn.width = std::max(t - r.delay, 0.7f);
    out.push_back(tn);
  }
  return out;
}

std::pair<int32_t, int32_t> voice_pitch_range(const Song& song, std::size_t voice) {
  if (voice >= VOICES) return {36, 60};
  int lo = 256, hi = -1;
  // Reads the notes as stored, without the clip's transposition, and only within the part of the
  // pattern that each clip shows.
  for (const ClipInst& clip : song.arrangement[voice]) {
    if (clip.seq >= song.pool.size()) continue;
    const uint64_t steps = song.pattern_step_count(clip.seq);
    const uint64_t end = std::min<uint64_t>(uint64_t(clip.offset) + song.clip_length(clip), steps);
    for (uint64_t s = clip.offset; s < end; ++s) {
      const uint8_t n = song.pool[clip.seq][4 * s];
      if (!strikes(n)) continue;
      lo = std::min<int>(lo, n);
      hi = std::max<int>(hi, n);
    }
  }
  if (hi < 0) return {36, 60};
  // Narrow ranges are padded to a width of 12, the odd unit going on top: notes 40 to 43 give f 7
  // and the range 36 to 48. The low end can fall below 0, hence the signed result.
  const int f = std::max(0, 10 - (hi - lo));
  return {lo - 1 - f / 2, hi + 1 + f - f / 2};
}

void competition_marks(CompetitionCache& cache, const Song& song) {
  PlacementSummary placement;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const ClipInst& c : song.arrangement[v]) placement.emplace_back(v, c.start, c.offset, c.seq, c.len);
  // The filled flag forces the first run, since an empty song would equal an empty cache. Names
  // and transpositions are not compared, so changing them does not recompute the texts; if a text
  // comes to depend on more of the song, that has to join this test.
  if (cache.filled && cache.automation == song.automation && cache.cmds == song.cmds && cache.pool == song.pool &&
      cache.placement == placement)
    return;
  cache.filled = true;
  cache.automation = song.automation;
  cache.cmds = song.cmds;
  cache.pool = song.pool;
  cache.placement = std::move(placement);
  uint32_t f = 0;
  bool any = false;
  for (const auto& lane : song.automation)
    for (const LaneEvent& e : lane) f = std::max<uint32_t>(f, e.tick), any = true;
  // The end of the range is exclusive, hence one past the last event; without events the range is
  // empty.
  const auto competing = compete::competing_commands(song, 0, any ? f + 1 : 0);
  for (std::size_t l = 0; l < AUTOMATION_LANES; ++l) {
    auto& texts = cache.texts[l];
    texts.clear();
    for (const LaneEvent& e : song.automation[l]) {
      const auto it = competing.find(e.tick);
      if (it == competing.end()) continue;
      // Picks out the item that stands for this lane's own event among those competing at the
      // tick.
      const auto text = competition_text(song, it->second, [&](const compete::CompeteItem& c) {
        return c.origin == 2 && c.place == l;
      });
      if (text) texts[e.tick] = *text;
    }
  }
}

SongView build_song_view_of(const Song& song, ThumbCache& thumbs, uint64_t slides_serial,
                            CompetitionCache& competition, const slides::SlideLines* slides,
                            bool moves_first_frame) {
  const ThumbInputs inputs = inputs_of(song, slides_serial, moves_first_frame);
  if (!thumbs.inputs || !(*thumbs.inputs == inputs)) {
    thumbs.inputs = inputs;
    // Entries without bends survive a change of the shared inputs; the others are rebuilt in the
    // loop below.
    std::erase_if(thumbs.entries, [](const auto& e) { return e.second.bends; });
  }
  // Keys are voice and clip index, so entries past the end of a shortened voice are removed. Clips
  // that moved to another index are caught by the byte comparison below.
  std::erase_if(thumbs.entries, [&](const auto& e) {
    return e.first.first >= VOICES || e.first.second >= song.arrangement[e.first.first].size();
  });
  competition_marks(competition, song);

  SongView view;
  bool any = false;
  double longest = 0, end = 16;
  for (std::size_t v = 0; v < VOICES; ++v) {
    const std::vector<VisibleSpan> spans = song.visible_spans(v);
    for (std::size_t i = 0; i < song.arrangement[v].size(); ++i) {
      const ClipInst& clip = song.arrangement[v][i];
      const ClipRef ref = clip_ref(v, i);
      const uint64_t len = song.clip_length(clip);
      any = true;
      longest = std::max(longest, double(len));
      end = std::max(end, double(clip.start) + double(len));
      ViewClip row;
      row.label = clip_label(clip);
      row.id = ref;
      row.start = clip.start;
      row.length = double(len);
      row.pattern = clip.seq;
      row.colour = clip_colour(clip.seq);
      view.clips.push_back(std::move(row));
      view.thumb_notes[ref] = clip.seq < song.pool.size()
                                  ? clip_thumbnail_notes(song, song.pool[clip.seq], clip.offset, len)
                                  : std::vector<ThumbNote>{};
      // Miniature bend lines, from the cache when the window and its lead-in are unchanged.
      auto [wsteps, wcells] = window_bytes(song, clip);
      const bool need = needs_lead_in(wsteps, wcells);
      const auto key = std::make_pair(v, i);
      auto it = thumbs.entries.find(key);
      bool hit = false;
      std::optional<LeadSteps> lead;
      bool lead_known = false;
      // Equal bytes also mean an equal need. Without need that is a hit; with it, the lead-in is
      // worked out again and compared, because a neighbouring clip can change it while this
      // window's bytes stay the same.
      if (it != thumbs.entries.end() && it->second.steps == wsteps && it->second.cells == wcells) {
        if (!it->second.lead_need) {
          hit = true;
        } else {
          lead = lead_for(song, v, i, need, spans);
          lead_known = true;
          hit = lead == it->second.lead_in;
        }
      }
      if (!hit) {
        if (!lead_known) lead = lead_for(song, v, i, need, spans);
        ThumbEntry entry;
        entry.bends = window_bends(song, v, wsteps, wcells);
        entry.lines = make_lines(song, v, clip, lead, slides, moves_first_frame);
        // The bytes and the lead-in are moved only after the calls above have read them.
        entry.steps = std::move(wsteps);
        entry.cells = std::move(wcells);
        entry.lead_need = need;
        entry.lead_in = std::move(lead);
        it = thumbs.entries.insert_or_assign(key, std::move(entry)).first;
      }
      // The view shares the lines with the cache instead of copying them; a clip without lines
      // gets no entry.
      if (it->second.lines && !it->second.lines->empty()) view.thumb_lines[ref] = it->second.lines;
      // The instruments the window makes heard.
      uint64_t heard_set = 0;
      // Gliding notes keep the instrument before them, which is 0 at the start of the window. Each
      // instrument below 64 sets its own bit, so 1 and 3 give binary 1010; higher ones are left
      // out.
      uint8_t h = 0;
      if (clip.seq < song.pool.size()) {
        const uint64_t steps = song.pattern_step_count(clip.seq);
        for (uint64_t s = clip.offset; s < steps && s < uint64_t(clip.offset) + len; ++s) {
          const PatternStep st = *song.pattern_step(clip.seq, s);
          if (!strikes(st.note)) continue;
          if (!(st.flags & PatternStep::GLIDE)) h = st.instr;
          if (h < 64) heard_set |= uint64_t{1} << h;
        }
      }
      view.clip_instruments[ref] = heard_set;
      if (clip.transpose != 0) view.transposes[ref] = int8_t(clip.transpose);
    }
  }
  for (std::size_t v = 0; v < VOICES; ++v) view.pitch_ranges[v] = voice_pitch_range(song, v);
  // Stays above 0: 16 without clips, and 1 when all clips have no length.
  view.longest_clip = !any ? 16 : longest == 0 ? 1 : longest;
  view.song_end = end;
  for (std::size_t l = 0; l < AUTOMATION_LANES; ++l) {
    for (const LaneEvent& e : song.automation[l]) view.lanes[l].push_back({double(e.tick), e.kind, e.p1, e.p2});
    // Stable, so events on the same tick keep their order from the song.
    std::stable_sort(view.lanes[l].begin(), view.lanes[l].end(),
                     [](const ViewLaneEvent& a, const ViewLaneEvent& b) { return a.tick < b.tick; });
  }
  return view;
}

std::optional<SongView> build_song_view(ThumbCache& thumbs, uint64_t slides_serial, CompetitionCache& competition,
                                        const slides::SlideLines* slides) {
  const bool flag = glide_moves_first_frame();
  std::optional<SongView> out;
  // The callback fills out by reference before the return below; without a song the result is
  // none.
  lib::with_song([&](const Song* song) {
    if (song) out = build_song_view_of(*song, thumbs, slides_serial, competition, slides, flag);
  });
  return out;
}

void take_slides(SongViewState& state, std::shared_ptr<const slides::SlideLines> slides) {
  state.slides = std::move(slides);
  // The serial is what tells the thumbnail cache of the change. Nothing is redrawn here; the next
  // refresh drops the entries with bends.
  ++state.slides_serial;
}

void refresh_song_view(SongViewState& state) {
  // The cache is moved out for the build and put back afterwards, while the competition cache is
  // updated in place. Without a song the thumbnails are kept as they were, but the view becomes
  // empty.
  ThumbCache thumbs = std::move(state.thumbs);
  state.thumbs = {};
  auto view = build_song_view(thumbs, state.slides_serial, state.competition, state.slides.get());
  state.thumbs = std::move(thumbs);
  state.view = view ? std::move(*view) : SongView{};
}

}  // namespace app
