/*
 * Collects a voice's recorded events in a map with one entry for a step, cuts the covered range at
 * the phrase's boundaries and writes each piece as step bytes and command cells. Chord cells are
 * written during that conversion; the wheel and stick passes then take only cells that are still
 * free, so the order of the passes decides which command keeps a cell. The song is only read, to
 * find the phrase, the stretches already playing and the instruments with a vibrato.
 */
#include "live/take_clips.h"

#include "mapping/note_moves.h"
#include "sidcore/fit/bendfit.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace live {

namespace {

constexpr uint8_t kRelease = 96;

// The steps a placed clip plays (1 to 255), and whether it shows a note or a command there.
std::pair<uint32_t, bool> clip_played(const Song& song, const ClipInst& c) {
  const uint32_t count = song.pattern_step_count(c.seq);
  // An offset past the pattern's end gives 0 here instead of wrapping round to a huge unsigned
  // count.
  const uint32_t after = count > c.offset ? count - c.offset : 0;
  // A clip length of 0 means the rest of the pattern: 64 steps with offset 16 play 48. An explicit
  // length is taken as it is, even beyond the pattern's end, up to 255.
  const uint32_t len = std::min<uint32_t>(c.len ? c.len : after, 255);
  bool shows = false;
  for (uint32_t k = 0; k < len && !shows; ++k) {
    const auto st = song.pattern_step(c.seq, c.offset + k);
    const auto cmd = song.pattern_command(c.seq, c.offset + k);
    shows = (st && st->note != 0) || (cmd && cmd->kind != 0);
  }
  return {len, shows};
}

// What one step of the voice will hold while the events are gathered; the step itself is the map's
// key.
struct Entry {
  uint8_t tie = 0, note = 0, instrument = 0, delay = 0, chord = 0;
};

}  // namespace

std::array<std::vector<std::pair<uint32_t, uint32_t>>, 3> voice_play_stretches(const Song& song,
                                                                                const std::vector<TakeClip>& earlier) {
  std::array<std::vector<std::pair<uint32_t, uint32_t>>, 3> out;
  auto span_of = [](uint32_t start, uint32_t len) {
    // The sum is made in 64 bits and capped, so a clip near the top of the step range cannot wrap
    // to an end below its start.
    return std::pair<uint32_t, uint32_t>(start, uint32_t(std::min<uint64_t>(uint64_t(start) + len, UINT32_MAX)));
  };
  for (std::size_t v = 0; v < 3 && v < VOICES; ++v) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const ClipInst& c : song.arrangement[v]) {
      const auto [len, shows] = clip_played(song, c);
      if (len > 0 && shows) spans.push_back(span_of(c.start, len));
    }
    // The take's earlier clips as they will land: at most 255 steps, each showing a note or a command.
    for (const TakeClip& c : earlier) {
      if (c.voice != v) continue;
      const uint32_t len = uint32_t(std::min<std::size_t>(c.steps.size() / STEP_BYTES, 255));
      bool shows = false;
      for (uint32_t k = 0; k < len && !shows; ++k)
        shows = c.steps[std::size_t(k) * STEP_BYTES] != 0 || (std::size_t(k) * 3 < c.cells.size() && c.cells[std::size_t(k) * 3] != 0);
      if (len > 0 && shows) spans.push_back(span_of(c.start, len));
    }
    // Joining looks only at the last stretch written, which works because the spans come in
    // ascending order of start.
    std::sort(spans.begin(), spans.end());
    for (const auto& sp : spans) {
      // The end is exclusive, so equality means touching: [0, 16) and [16, 32) join to [0, 32),
      // while [40, 48) starts a new stretch. The max keeps a long span's end when a shorter one
      // lies inside it.
      if (!out[v].empty() && sp.first <= out[v].back().second) out[v].back().second = std::max(out[v].back().second, sp.second);
      else out[v].push_back(sp);
    }
  }
  return out;
}

uint8_t take_chord_index(std::vector<TakeChord>& chords, const TakeChord& chord) {
  const auto it = std::find(chords.begin(), chords.end(), chord);
  if (it != chords.end()) return uint8_t(it - chords.begin() + 1);
  // The index must fit in a byte and 0 is kept for no chord, so the list stops at 255 entries; a
  // chord already listed is still found after that.
  if (chords.size() >= 255) return 0;
  chords.push_back(chord);
  return uint8_t(chords.size());
}

std::vector<TakeNote> take_notes_in_window(std::vector<TakeNote> notes, uint32_t start, uint32_t lead) {
  // With start 64 and lead 2 this is 61.5, so a note at 61.5 or 63.9 moves to 64, while one at
  // 61.4 stays where it was.
  const double from = double(start) - double(lead) - 0.5;
  for (TakeNote& n : notes)
    if (n.position >= from && n.position < double(start)) n.position = start, n.frame = 0;
  return notes;
}

TakePhrase take_phrase(const Song& song, uint32_t first, uint32_t last, uint8_t armed) {
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> lengths;  // length -> (count, earliest start)
  for (std::size_t v = 0; v < VOICES; ++v) {
    if ((armed >> v) & 1u) continue;
    for (const ClipInst& c : song.arrangement[v]) {
      if (c.name == "Take") continue;
      const auto [len, shows] = clip_played(song, c);
      // Both ends count as overlap in their own way: last is inclusive, so a clip starting on it
      // is kept, while a clip ending exactly at first is not.
      if (len == 0 || !shows || c.start > last || uint64_t(c.start) + len <= first) continue;
      auto [it, fresh] = lengths.try_emplace(len, 0u, c.start);
      it->second.first += 1;
      if (!fresh) it->second.second = std::min(it->second.second, c.start);
    }
  }
  if (!lengths.empty()) {
    auto best = lengths.begin();
    for (auto it = lengths.begin(); it != lengths.end(); ++it)
      if (it->second.first >= best->second.first) best = it;  // ascending: the longer wins a tie
    // The phase places the boundaries on the earliest clip of the winning length: a start of 80
    // with length 32 gives 16, hence 16, 48, 80 and so on. A length of 0 was skipped above, so the
    // remainder is defined.
    return {best->first, best->second.second % best->first};
  }
  const uint32_t beat = std::max<uint32_t>(song.params.beat_ticks, 1);
  const uint32_t bar = beat * std::max<uint32_t>(song.params.time_sig[0], 1);
  // As many whole bars as fit in 255 steps: a bar of 64 gives 3 bars, or 192 steps, and a bar of
  // 63 still gives four, or 252. A bar longer than 255 counts as one and is cut to 255 below.
  const uint32_t bars = bar > 63 ? std::max<uint32_t>(255 / bar, 1) : 4;
  return {std::min<uint32_t>(bar * bars, 255), 0};
}

std::vector<uint32_t> take_clip_bounds(uint32_t first, uint32_t last, TakePhrase phrase) {
  std::vector<uint32_t> out{first};
  // A length of 0 would divide by zero here and keep the loop below from advancing.
  const uint32_t len = std::max<uint32_t>(phrase.length, 1);
  // The first phase + k * length above `first`.
  const uint64_t offset = (uint64_t(first) + len - phrase.phase % len) % len;
  // With first 10, length 16 and phase 4 the offset is 6, so the first boundary is 10 + 10 = 20,
  // which is 4 + 16. When first lies on a boundary itself, b starts at first and the test in the
  // loop drops the duplicate. 64-bit counting keeps b from wrapping near the top.
  for (uint64_t b = uint64_t(first) + (len - offset) % len; b < last; b += len)
    if (b > first) out.push_back(uint32_t(b));
  if (last > first) out.push_back(last);
  return out;
}

std::vector<TakeClip> take_events_to_clips(uint8_t voice, const std::vector<TakeNote>& events,
                                           std::optional<std::pair<uint32_t, uint32_t>> window,
                                           double reached, TakePhrase phrase, TakeTiming timing) {
  // Keyed by step, so the entries stay in step order and a later event on the same step replaces
  // the earlier one. The events are handled in the order given, and the release and tie rules look
  // only at entries placed so far.
  std::map<uint32_t, Entry> map;
  for (const TakeNote& e : events) {
    const double r = std::round(e.position);
    uint32_t step = uint32_t(std::clamp(r, 0.0, 4294967295.0));
    uint8_t delay = 0;
    if (e.note != kRelease && timing.delays) {
      // Played late within its step: kept as a note delay while the player can wait that long.
      const double floor = std::clamp(std::floor(e.position), 0.0, 4294967295.0);
      const uint8_t played = uint8_t(std::min<unsigned>(unsigned(e.frame) * timing.scale, 255));
      step = uint32_t(floor), delay = played;
      // With scale 2, frame 3 is 6 player calls. If longest is 5, a note at 10.6 moves to step 11
      // without delay, while one at 10.3 stays on step 10 with the delay cut to 5.
      if (played > timing.longest) {
        if (e.position - floor >= 0.5 && step < UINT32_MAX) step += 1, delay = 0;
        else delay = timing.longest;
      }
    }
    if (e.note == kRelease) {
      // upper_bound passes over an entry on the step itself, so begin means that nothing has been
      // placed at or before this step.
      const auto before = map.upper_bound(step);
      if (before == map.begin()) continue;  // nothing sounds yet
      // Writing the release here would erase the note that began on the same step, so it gives way
      // and the short note lasts one step.
      if (auto at = map.find(step); at != map.end() && at->second.note != kRelease) {
        if (step == UINT32_MAX || map.count(step + 1)) continue;
        step += 1;
      }
    }
    Entry en{0, e.note, e.note == kRelease ? uint8_t(0) : e.instrument, delay, e.chord};
    // A tie needs something to continue. On a step already taken it inherits that entry's tie, so
    // a strike replaced within its own step remains a strike; elsewhere it holds only if the
    // nearest earlier entry is a note, and after a release or at the beginning the note is struck.
    if (e.tie) {
      if (auto at = map.find(step); at != map.end()) en.tie = at->second.tie;
      else if (auto before = map.lower_bound(step); before != map.begin())
        en.tie = std::prev(before)->second.note != kRelease ? 1 : 0;
    }
    map[step] = en;
  }
  if (window)
    std::erase_if(map, [&](const auto& kv) { return kv.first < window->first || kv.first >= window->second; });
  // Releases alone make no clip, whether they were recorded that way or the window cut off their
  // notes.
  if (map.empty() || std::none_of(map.begin(), map.end(), [](const auto& kv) { return kv.second.note != kRelease; }))
    return {};
  uint32_t first = 0, last = 0;
  if (window) {
    first = window->first, last = window->second;
  } else {
    first = map.begin()->first;
    last = std::prev(map.end())->first + 1;
    // A held note extends the range to where the take got: with its last entry on step 20 and
    // reached 30.2, last becomes 31. The max keeps at least the note's own step.
    if (std::prev(map.end())->second.note != kRelease)
      last = std::max<uint32_t>(last, uint32_t(std::clamp(std::ceil(reached), 0.0, 4294967295.0)));
  }
  std::vector<TakeClip> clips;
  const std::vector<uint32_t> bounds = take_clip_bounds(first, last, phrase);
  // Neighbouring bounds enclose one piece, so a list with a single bound, from an empty range,
  // yields no clips.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const uint32_t a = bounds[i], b = bounds[i + 1];
    TakeClip c{voice, a, std::vector<uint8_t>(std::size_t(b - a) * STEP_BYTES, 0),
               std::vector<uint8_t>(std::size_t(b - a) * 3, 0), {}, 0};
    bool any = false;
    for (auto it = map.lower_bound(a); it != map.end() && it->first < b; ++it) {
      const std::size_t s = it->first - a;
      const Entry& en = it->second;
      c.steps[s * STEP_BYTES] = en.note;
      // Bit 7 is the tie and the delay sits in the bits from 1 upward: a tied note delayed by 3
      // gives 0x86. The cap at 7 keeps the delay clear of the tie bit.
      c.steps[s * STEP_BYTES + 1] = uint8_t((en.tie ? 0x80 : 0) | std::min<uint8_t>(en.delay, 7) * 2);
      c.steps[s * STEP_BYTES + 2] = en.instrument;
      if (en.note != kRelease && en.chord) c.cells[s * 3] = 16, c.cells[s * 3 + 1] = en.chord;
      any = true;
    }
    // A piece with no entry is kept only while a note held from before runs through it.
    if (!any) {
      // The entry just before the piece decides: a note there still sounds through it, so the
      // empty clip is kept, while after a release or with nothing earlier the piece is silent and
      // is left out.
      const auto before = map.lower_bound(a);
      if (before == map.begin() || std::prev(before)->second.note == kRelease) continue;
    }
    clips.push_back(std::move(c));
  }
  return clips;
}

std::vector<std::pair<double, float>> take_bend_line(uint8_t voice, TakeBend at_start, const std::vector<TakeBend>& bends) {
  auto value = [&](const TakeBend& b) { return b.mask >> voice & 1 ? b.semitones : 0.0f; };
  std::vector<std::pair<double, float>> line{{at_start.position, value(at_start)}};
  for (const TakeBend& b : bends) {
    // A bend heard on or before the last point's position takes its place.
    if (b.position <= line.back().first) line.back().second = value(b);
    else line.emplace_back(b.position, value(b));
  }
  if (std::all_of(line.begin(), line.end(), [](const auto& p) { return p.second == 0.0f; })) return {};
  return line;
}

namespace {

// The wheel over one clip, in its steps: its value at the clip's start, then each change inside;
// empty when the clip has no note or the wheel rests all along.
std::vector<bendfit::BendSample> clip_bend_samples(const TakeClip& c, const std::vector<std::pair<double, float>>& line,
                                                   std::vector<uint32_t>& starts) {
  const std::size_t length = c.steps.size() / STEP_BYTES;
  starts.clear();
  // A note byte of 0 is an empty step and 96 a release; neither begins a note that a bend could be
  // fitted to.
  for (std::size_t s = 0; s < length; ++s)
    if (c.steps[s * STEP_BYTES] >= 1 && c.steps[s * STEP_BYTES] < kRelease) starts.push_back(uint32_t(s));
  if (starts.empty() || line.empty()) return {};
  std::vector<bendfit::BendSample> samples;
  float before = 0;
  // The last point at or before the clip's start gives the value in force there. For a clip at 32,
  // points (30, 1.0) and (33.5, 2.0) become samples (0, 1.0) and (1.5, 2.0).
  for (const auto& [t, v] : line)
    if (t <= double(c.start)) before = v;
  samples.push_back({0.0, before});
  for (const auto& [t, v] : line)
    if (t > double(c.start) && t < double(c.start) + double(length)) samples.push_back({t - double(c.start), v});
  if (std::all_of(samples.begin(), samples.end(), [](const bendfit::BendSample& b) { return b.value == 0.0f; }))
    return {};
  return samples;
}

// The clip's bend points fitted to its notes as they stand (each bend point counts from the
// whole semitones held at its note's step).
void fit_clip_bends(TakeClip& c, const std::vector<bendfit::BendSample>& samples, const std::vector<uint32_t>& starts,
                    float tolerance) {
  const std::size_t length = c.steps.size() / STEP_BYTES;
  for (const bendfit::BendPoint& p : bendfit::fit_note_bends(samples, starts, uint32_t(length), tolerance)) {
    // A point whose cell is taken is dropped, not moved to another step. The test covers any
    // command, an earlier bend point included, so a refit can place points only in cells that have
    // been emptied.
    if (p.step >= length || c.cells[std::size_t(p.step) * 3] != 0) continue;  // an ARP keeps its cell
    const auto [p1, p2] = app::bnd_operands(double(p.value));
    c.cells[std::size_t(p.step) * 3] = CMD_BND;
    c.cells[std::size_t(p.step) * 3 + 1] = p1;
    c.cells[std::size_t(p.step) * 3 + 2] = p2;
  }
  // The samples are kept beside the fitted cells even where a point found no room, so the wheel as
  // played is not lost to the fitting.
  c.wheel.clear();
  for (const bendfit::BendSample& b : samples) c.wheel.emplace_back(b.time, b.value);
  c.tolerance = tolerance;
}

}  // namespace

void add_take_bends(std::vector<TakeClip>& clips, const std::vector<std::pair<double, float>>& line, float tolerance) {
  std::vector<uint32_t> starts;
  for (TakeClip& c : clips) {
    const std::vector<bendfit::BendSample> samples = clip_bend_samples(c, line, starts);
    if (samples.empty()) continue;
    // A note struck with the wheel away from rest sounded that many whole semitones off its key:
    // it lands at that pitch, and its bend points count from there.
    for (const uint32_t s : starts) {
      uint8_t& note = c.steps[std::size_t(s) * STEP_BYTES];
      // The limits keep a moved note from becoming 0, an empty step, or 96, a release. Note 60
      // with an offset of 2 becomes 62. Running this twice over the same clips would move the
      // notes twice, which is why a refit has its own function.
      note = uint8_t(std::clamp<int64_t>(int64_t(note) + bendfit::note_offset_at(samples, double(s)), 1, 95));
    }
    // The notes must be moved first, because the fitted points count from the shifted pitch.
    fit_clip_bends(c, samples, starts, tolerance);
  }
}

void refit_take_bends_on_notes(std::vector<TakeClip>& clips, const std::vector<std::pair<double, float>>& line,
                               float tolerance) {
  std::vector<uint32_t> starts;
  for (TakeClip& c : clips)
    if (const std::vector<bendfit::BendSample> samples = clip_bend_samples(c, line, starts); !samples.empty())
      fit_clip_bends(c, samples, starts, tolerance);
}

void add_take_stick(std::vector<TakeClip>& clips, const std::vector<TakeStick>& stick, bool held_at_start,
                    std::array<uint8_t, 2> vib) {
  if (clips.empty()) return;
  // Each command at an absolute step, into the first free cell from there within its clip.
  auto put = [&](uint32_t step, uint8_t kind, uint8_t p1, uint8_t p2) {
    for (TakeClip& c : clips) {
      const std::size_t length = c.cells.size() / 3;
      if (step < c.start || step >= c.start + length) continue;
      // For a clip at 8 with 4 steps, step 10 tries cells 2 and 3. If both are taken the command
      // is dropped, as it is when the step lies in no clip; it never spills into the next clip.
      for (std::size_t k = step - c.start; k < length; ++k)
        if (c.cells[k * 3] == 0) {
          c.cells[k * 3] = kind, c.cells[k * 3 + 1] = p1, c.cells[k * 3 + 2] = p2;
          return;
        }
      return;
    }
  };
  // The held stick goes in before the switches, so a switch off on the same step finds the cell
  // taken and lands after it.
  if (held_at_start) {
    const auto first = std::min_element(clips.begin(), clips.end(), [](const TakeClip& a, const TakeClip& b) { return a.start < b.start; });
    put(first->start, CMD_VIB, vib[0], vib[1]);
  }
  // Each command takes the first cell still free, so switches given in ascending order also stay
  // in that order when they crowd together.
  for (const TakeStick& t : stick) {
    const uint32_t step = uint32_t(std::clamp(std::round(t.position), 0.0, 4294967295.0));
    if (t.state) put(step, CMD_VIB, vib[0], vib[1]);
    else put(step, CMD_FX, 0, 0);
  }
}

std::vector<uint8_t> take_bends_stopping_vibrato(const Song& song, const std::vector<TakeClip>& clips) {
  std::vector<uint8_t> out;
  // With Layered pitch on, bend points leave the vibrato running, so there is nothing to report.
  if (song.params.pitch_layer != 0) return out;
  for (const TakeClip& c : clips) {
    // A bend point on a note's step or on a later one while it sounds bends that note.
    int sounding = -1;  // the sounding note's instrument, -1 while none sounds
    for (std::size_t k = 0; k * STEP_BYTES < c.steps.size() && k * 3 < c.cells.size(); ++k) {
      const uint8_t note = c.steps[k * STEP_BYTES];
      // A note byte of 0 changes nothing, so the instrument carries on over empty steps until a
      // release or another note. The tracking starts afresh in each clip.
      if (note == kRelease) sounding = -1;
      else if (note >= 1) sounding = c.steps[k * STEP_BYTES + 2];
      if (sounding < 0 || c.cells[k * 3] != CMD_BND || !song.has_vibrato(std::size_t(sounding))) continue;
      // The search of the short list keeps the order of first meeting, which a sorted set would
      // lose.
      if (std::find(out.begin(), out.end(), uint8_t(sounding)) == out.end()) out.push_back(uint8_t(sounding));
    }
  }
  return out;
}

}  // namespace live
