// Clip windows and pattern edits: own patterns, resizes, splits, merges, step shifts, writes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sidcore/song/song.h"
#include "sidcore/song/song_clip.h"
#include "sidcore/song/song_clip_util.h"

using morvane::fail;
using song_clip::sharing_count;
using song_clip::length_of;
using song_clip::padded_window;
using song_clip::steps_of;

namespace {

// Reads the window a clip shows and edits the pattern behind it. A pattern's steps, command cells
// and wheel lie in three lists under one number, so an edit has to keep all three in line. Several
// clips can play one pattern, and own_pattern makes a private copy when an edit must not reach the
// others. An edit given a bad clip address reports success and does nothing, while the limits on
// pattern count and song length give an error before the clip or its pattern is changed.
constexpr double kInf = std::numeric_limits<double>::infinity();
using song_clip::kMaxPatternSteps;

}  // namespace

// Both lists start as zeros and are overwritten as far as the pattern reaches. A clip of 8 steps
// over a pattern of 4 gets 4 copied and 4 empty steps.
Song::Window song_clip::padded_window(const Song& s, const ClipInst& c) {
  const uint64_t len = std::min<uint64_t>(length_of(s, c), kMaxPatternSteps);
  Song::Window w{std::vector<uint8_t>(len * STEP_BYTES, 0), std::vector<uint8_t>(len * CMD_BYTES, 0)};
  if (c.seq >= s.pool.size()) return w;
  const auto& p = s.pool[c.seq];
  // The offset is widened to 64 bits before it is multiplied, so a huge offset cannot wrap round
  // and read from the front of the pattern.
  for (uint64_t k = 0; k < len * STEP_BYTES && c.offset * uint64_t{STEP_BYTES} + k < p.size(); ++k)
    w.steps[k] = p[c.offset * uint64_t{STEP_BYTES} + k];
  if (c.seq >= s.cmds.size()) return w;
  const auto& q = s.cmds[c.seq];
  for (uint64_t k = 0; k < len * CMD_BYTES && c.offset * uint64_t{CMD_BYTES} + k < q.size(); ++k)
    w.cells[k] = q[c.offset * uint64_t{CMD_BYTES} + k];
  return w;
}

namespace {

// Replaces a pattern's wheel, touching the list only when there is something to change.
void replace_wheel(Song& s, std::size_t p, std::shared_ptr<const TakeWheel> w) {
  // Clearing a wheel that has no entry would otherwise make set_take_wheel grow the list just to
  // store null.
  if (!w && p >= s.wheels.size()) return;
  s.set_take_wheel(p, std::move(w));
}

// Widens a pattern's steps and cells with zeros up to n steps.
void widen(Song& s, std::size_t p, std::size_t n) {
  if (s.pool[p].size() < n * STEP_BYTES) s.pool[p].resize(n * STEP_BYTES, 0);
  if (s.cmds[p].size() < n * CMD_BYTES) s.cmds[p].resize(n * CMD_BYTES, 0);
}

// Opens or closes one entry of `width` bytes at entry q while the size stays the same. An insert
// loses the last entry, and a removal leaves a zero entry at the end.
void shift_bytes(std::vector<uint8_t>& bytes, std::size_t width, std::size_t q, bool insert) {
  const std::size_t n = bytes.size() / width;
  if (q >= n) return;
  auto at = [&](std::size_t k) { return bytes.begin() + static_cast<std::ptrdiff_t>(k * width); };
  if (insert) {
    // The ranges overlap and the target lies later, so the copy has to run from the back. A
    // removal moves entries the other way and uses a plain copy.
    std::copy_backward(at(q), at(n - 1), at(n));
    std::fill(at(q), at(q + 1), 0);
  } else {
    std::copy(at(q + 1), at(n), at(q));
    std::fill(at(n - 1), at(n), 0);
  }
}

// Builds a new wheel and leaves the given one alone, because copies of the song may share it.
std::shared_ptr<const TakeWheel> shifted_wheel(const TakeWheel& w, double q, bool insert) {
  auto out = std::make_shared<TakeWheel>();
  out->tolerance = w.tolerance;
  if (insert) {
    for (const auto& [pos, bend] : w.points) out->points.emplace_back(pos >= q ? pos + 1 : pos, bend);
    return out;
  }
  // The bend in force at the end of the removed step is that of the last point before q + 1, even
  // if it was set long before q. It is placed at q so that the step moving up starts with the
  // right bend.
  std::optional<float> before_next;
  for (const auto& [pos, bend] : w.points)
    if (pos < q + 1) before_next = bend;
  for (const auto& pt : w.points)
    if (pt.first < q) out->points.push_back(pt);
  if (before_next) out->points.emplace_back(q, *before_next);
  for (const auto& [pos, bend] : w.points)
    if (pos >= q + 1) out->points.emplace_back(pos - 1, bend);
  return out;
}

}  // namespace

namespace song {

// Copies the points from `from` up to but not including `to`, moved by `shift`, into a new wheel
// with the same tolerance. The points must be in rising order, since both scans stop at the first
// one beyond their bound. Null means that no bend falls in the range or carries into it.
std::shared_ptr<const TakeWheel> wheel_range(const Wheels& wheels, std::size_t pattern,
                                             double from, double to, double shift) {
  if (pattern >= wheels.size() || !wheels[pattern]) return nullptr;
  const TakeWheel& w = *wheels[pattern];
  std::size_t d = 0;
  while (d < w.points.size() && w.points[d].first < from) ++d;
  auto out = std::make_shared<TakeWheel>();
  out->tolerance = w.tolerance;
  // The last point before the range still sets the bend at its start, so it is repeated there.
  // With `from` at minus infinity d stays 0, so no point is placed at infinity.
  if (d > 0) out->points.emplace_back(from + shift, w.points[d - 1].second);
  for (std::size_t k = d; k < w.points.size() && w.points[k].first < to; ++k)
    out->points.emplace_back(w.points[k].first + shift, w.points[k].second);
  if (out->points.empty()) return nullptr;
  return out;
}

// Copies whole steps and whole cells to slot `at` and stops each part at the first entry that
// would not fit. The target is not resized, so the caller sizes it for the result.
void copy_window_into(bool bake, std::vector<uint8_t>& dst_steps, std::vector<uint8_t>& dst_cells,
                      std::span<const uint8_t> src_steps, std::span<const uint8_t> src_cells,
                      std::size_t at, int8_t transpose) {
  for (std::size_t k = 0; k + STEP_BYTES <= src_steps.size(); k += STEP_BYTES) {
    const std::size_t d = at * STEP_BYTES + k;
    if (d + STEP_BYTES > dst_steps.size()) break;
    std::copy_n(src_steps.begin() + static_cast<std::ptrdiff_t>(k), STEP_BYTES,
                dst_steps.begin() + static_cast<std::ptrdiff_t>(d));
    const uint8_t note = src_steps[k];
    const int moved = note + transpose;
    // The sum is an int, so results below 1 or above the top note are seen before they are
    // narrowed to a byte. In those cases the note copied above stays.
    if (bake && note >= 1 && note <= PatternStep::NOTE_MAX &&
        !(src_steps[k + 1] & PatternStep::NO_TRANSPOSE) && moved >= 1 &&
        moved <= PatternStep::NOTE_MAX)
      dst_steps[d] = static_cast<uint8_t>(moved);
  }
  for (std::size_t k = 0; k + CMD_BYTES <= src_cells.size(); k += CMD_BYTES) {
    const std::size_t d = at * CMD_BYTES + k;
    if (d + CMD_BYTES > dst_cells.size()) break;
    std::copy_n(src_cells.begin() + static_cast<std::ptrdiff_t>(k), CMD_BYTES,
                dst_cells.begin() + static_cast<std::ptrdiff_t>(d));
  }
}

}  // namespace song

// Steps and cells are each given whole or left empty, with no filling up: a window ending at step
// 9 of an 8-step pattern has no steps. The edits here use padded_window, which keeps what there
// is.
Song::Window Song::clip_window(const ClipInst& c) const {
  Window w;
  if (c.seq >= pool.size()) return w;
  const uint64_t from = c.offset, to = from + length_of(*this, c);
  const auto& p = pool[c.seq];
  if (p.size() >= to * STEP_BYTES)
    w.steps.assign(p.begin() + static_cast<std::ptrdiff_t>(from * STEP_BYTES),
                   p.begin() + static_cast<std::ptrdiff_t>(to * STEP_BYTES));
  if (c.seq < cmds.size() && cmds[c.seq].size() >= to * CMD_BYTES)
    w.cells.assign(cmds[c.seq].begin() + static_cast<std::ptrdiff_t>(from * CMD_BYTES),
                   cmds[c.seq].begin() + static_cast<std::ptrdiff_t>(to * CMD_BYTES));
  return w;
}

void Song::set_take_wheel(std::size_t pattern, std::shared_ptr<const TakeWheel> wheel) {
  if (pattern >= MAX_PATTERNS) return;
  if (wheels.size() < pattern + 1) wheels.resize(pattern + 1);
  wheels[pattern] = std::move(wheel);
}

// Gives the number of a pattern that no other placed clip plays, copying the shared one if need
// be. A bad address gives 0 and a clip with a missing pattern gives its own number, both as
// success, so the callers here check the clip first.
Result<uint8_t> Song::own_pattern(std::size_t voice, std::size_t clip) {
  ClipInst* c = song_clip::placed(*this, voice, clip);
  if (!c || c->seq >= pool.size()) return c ? c->seq : uint8_t{0};
  const uint8_t p = c->seq;
  if (sharing_count(*this, p) < 2) return p;
  if (pool.size() >= MAX_PATTERNS) return fail(song_clip::kFullPatterns);
  song_clip::even_cmds(*this);
  // The vectors are passed by value, so both copies are finished before the lists grow and
  // possibly move.
  const uint8_t n = song_clip::append_pattern(*this, pool[p], cmds[p]);
  replace_wheel(*this, n, song::wheel_range(wheels, p, -kInf, kInf, 0));
  arrangement[voice][clip].seq = n;
  return n;
}

// Moves the offset by as much as the start, so that the steps stay on their ticks, then sets the
// length. The order matters: the song limit is tested first, then the pattern is widened or
// copied, then the clip is updated, and last come the trims, which need the final window.
Result<void> Song::resize_clip(std::size_t voice, std::size_t index, uint32_t start,
                               uint32_t len) {
  ClipInst* c = song_clip::placed(*this, voice, index);
  if (!c || c->seq >= pool.size()) return {};
  // A clip grows to at most 255 steps; one longer already (a merge makes such) keeps up to its length.
  const uint32_t L = std::clamp<uint32_t>(len, 1, std::max<uint32_t>(255, length_of(*this, *c)));
  if (auto fits = song_clip::fits_song_length(voice, c->name, start, L); !fits) return fits;
  song_clip::even_cmds(*this);
  const uint32_t n = steps_of(*this, c->seq);
  if (start == c->start) {
    if (c->offset > n) return {};  // a window past the pattern's end is never widened
    if (n < uint64_t{c->offset} + L) {
      auto own = own_pattern(voice, index);
      if (!own) return morvane::unexpected(own.error());
      widen(*this, *own, c->offset + L);
    }
  } else {
    // Signed, since a start before the pattern's first step gives a negative value: offset 0 with
    // the start going from 10 to 8 gives -2.
    int64_t o = int64_t{c->offset} + start - int64_t{c->start};
    if (o < 0 && uint64_t(-o) + n > kMaxPatternSteps) return {};
    // A start at or past the pattern's end is held on its last step, so the window keeps at
    // least one step of the pattern; a window that already lies past the end stays as it is.
    if (o >= int64_t{n}) {
      if (c->offset >= n) return {};
      // An offset below n means n is at least 1, so a last step exists. For 16 steps, a clip at 0
      // and a start of 20, o is 20 and the start goes back by 5 to 15. The start gets smaller
      // here, so the limit tested above still holds.
      start -= static_cast<uint32_t>(o - (int64_t{n} - 1));
      o = int64_t{n} - 1;
    }
    if (o < 0) {
      auto own = own_pattern(voice, index);
      if (!own) return morvane::unexpected(own.error());
      const std::size_t front = static_cast<std::size_t>(-o);
      pool[*own].insert(pool[*own].begin(), front * STEP_BYTES, 0);
      cmds[*own].insert(cmds[*own].begin(), front * CMD_BYTES, 0);
      // The bends move by the number of steps added in front, which keeps them on the same notes.
      replace_wheel(*this, *own, song::wheel_range(wheels, *own, -kInf, kInf, double(front)));
      c->offset = 0;
    } else {
      c->offset = static_cast<uint32_t>(o);
    }
    c->start = start;
  }
  c->len = L;
  // Read again here, because own_pattern may have given the clip a new number.
  const uint8_t p = c->seq;
  if (sharing_count(*this, p) >= 2) return {};
  // Front trim: empty steps hidden before the window go.
  const uint32_t h = c->offset;
  // An offset beyond the step count is not trimmed, as the erase below would run past the end of
  // the pattern.
  bool front_empty = h > 0 && h <= steps_of(*this, p);
  for (uint32_t k = 0; front_empty && k < h; ++k) front_empty = song_clip::empty_step(*this, p, k);
  if (front_empty) {
    pool[p].erase(pool[p].begin(), pool[p].begin() + std::ptrdiff_t{h} * STEP_BYTES);
    // The cell list can be shorter than the steps, so the erase stops at its end.
    cmds[p].erase(cmds[p].begin(),
                  cmds[p].begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t{h} * CMD_BYTES,
                                                             std::ptrdiff_t(cmds[p].size())));
    replace_wheel(*this, p, song::wheel_range(wheels, p, h, kInf, -double(h)));
    c->offset = 0;
  }
  // Back trim: empty steps after the window go; the wheel stays.
  const uint64_t end = uint64_t{c->offset} + c->len;
  const uint32_t steps = steps_of(*this, p);
  bool back_empty = end < steps;
  for (uint64_t k = end; back_empty && k < steps; ++k) back_empty = song_clip::empty_step(*this, p, k);
  if (back_empty) {
    pool[p].resize(end * STEP_BYTES);
    // Done only when there are cells to drop, since resize would otherwise add some.
    if (cmds[p].size() > end * CMD_BYTES) cmds[p].resize(end * CMD_BYTES);
  }
  return {};
}

Result<void> Song::split_clip(std::size_t voice, std::size_t index, uint32_t tick) {
  ClipInst* c = song_clip::placed(*this, voice, index);
  if (!c) return {};
  const uint32_t length = length_of(*this, *c);
  if (!(c->start < tick && uint64_t{tick} < uint64_t{c->start} + length)) return {};
  // padded_window stops at this many steps, so in a longer clip the cut could lie outside the
  // window it returns.
  if (length > kMaxPatternSteps) return {};
  // The second part starts at the tick: it must start where the song still plays.
  if (auto fits = song_clip::fits_song_length(voice, c->name, tick, 0); !fits) return fits;
  if (pool.size() + 2 > MAX_PATTERNS) return fail(song_clip::kFullPatterns);
  song_clip::even_cmds(*this);
  const uint32_t k = tick - c->start;
  // The window and both wheel ranges are read through the clip's old pattern and offset, so they
  // are taken before the clip is changed below.
  Window w = padded_window(*this, *c);
  const auto steps_at = w.steps.begin() + std::ptrdiff_t{k} * STEP_BYTES;
  const auto cells_at = w.cells.begin() + std::ptrdiff_t{k} * CMD_BYTES;
  const double off = c->offset;
  auto wa = song::wheel_range(wheels, c->seq, off, off + k, -off);
  auto wb = song::wheel_range(wheels, c->seq, off + k, off + length, -(off + k));
  const uint8_t a = song_clip::append_pattern(*this, {w.steps.begin(), steps_at},
                                              {w.cells.begin(), cells_at});
  const uint8_t b = song_clip::append_pattern(*this, {steps_at, w.steps.end()},
                                              {cells_at, w.cells.end()});
  replace_wheel(*this, a, std::move(wa));
  replace_wheel(*this, b, std::move(wb));
  ClipInst& first = arrangement[voice][index];
  first.seq = a;
  first.offset = 0;
  first.len = 0;
  ClipInst second;
  second.name = first.name;
  second.start = tick;
  second.transpose = first.transpose;
  second.seq = b;
  // The insert may move the clips in memory, which is why the second part is complete by now and
  // `first` is not used afterwards.
  arrangement[voice].insert(arrangement[voice].begin() + std::ptrdiff_t(index) + 1, second);
  return {};
}

namespace {

// The merged wheel: each part's wheel, with a bend of 0 standing in for a part without one.
std::shared_ptr<const TakeWheel> merged_wheel(const std::shared_ptr<const TakeWheel>& a,
                                              const std::shared_ptr<const TakeWheel>& b,
                                              double g) {
  if (!a && !b) return nullptr;
  auto out = std::make_shared<TakeWheel>();
  out->tolerance = std::max(a ? a->tolerance : 0.0f, b ? b->tolerance : 0.0f);
  if (a) out->points = a->points;
  else out->points.emplace_back(0.0, 0.0f);
  // The first part ends no later than g, where the second begins, so appending keeps the points in
  // order.
  if (b) out->points.insert(out->points.end(), b->points.begin(), b->points.end());
  else out->points.emplace_back(g, 0.0f);
  return out;
}

}  // namespace

// Writes both windows into one new pattern that runs from the earlier start to the end of the
// later clip, with the gap left at zero. Starts 4 and 10 with two steps each give g = 6 and 8
// steps. Clips that touch may be merged, but overlapping ones are left alone.
Result<void> Song::merge_clips(std::size_t voice, std::size_t i, std::size_t j, bool bake) {
  if (i == j || !song_clip::placed(*this, voice, i) || !song_clip::placed(*this, voice, j))
    return {};
  auto& list = arrangement[voice];
  const std::size_t fi = list[j].start < list[i].start ? j : i;
  const std::size_t si = fi == i ? j : i;
  const ClipInst& first = list[fi];
  const ClipInst& second = list[si];
  const uint32_t E = length_of(*this, first), F = length_of(*this, second);
  if (uint64_t{second.start} < uint64_t{first.start} + E) return {};
  const uint64_t g = second.start - first.start;
  if (g + F > kMaxPatternSteps || E > kMaxPatternSteps) return {};
  if (pool.size() >= MAX_PATTERNS) return fail(song_clip::kFullPatterns);
  song_clip::even_cmds(*this);
  const Window wa = padded_window(*this, first), wb = padded_window(*this, second);
  std::vector<uint8_t> steps((g + F) * STEP_BYTES, 0), cells((g + F) * CMD_BYTES, 0);
  song::copy_window_into(bake, steps, cells, wa.steps, wa.cells, 0,
                         static_cast<int8_t>(first.transpose));
  song::copy_window_into(bake, steps, cells, wb.steps, wb.cells, g,
                         static_cast<int8_t>(second.transpose));
  const double fo = first.offset, so = second.offset;
  auto wheel = merged_wheel(song::wheel_range(wheels, first.seq, fo, fo + E, -fo),
                            song::wheel_range(wheels, second.seq, so, so + F, double(g) - so),
                            double(g));
  const uint8_t n = song_clip::append_pattern(*this, std::move(steps), std::move(cells));
  replace_wheel(*this, n, std::move(wheel));
  ClipInst& kept_clip = list[fi];
  kept_clip.seq = n;
  kept_clip.offset = 0;
  kept_clip.len = 0;
  if (bake) kept_clip.transpose = 0;
  // Comes last, because the erase moves the clips behind it and `kept_clip` could then refer to
  // the wrong one.
  list.erase(list.begin() + std::ptrdiff_t(si));
  return {};
}

// q counts from the start of the pattern, not of the clip's window. No private copy is made, so
// other clips on the pattern show the shift too.
void Song::shift_steps(std::size_t voice, std::size_t index, uint32_t q, bool insert,
                       bool steps, bool cells) {
  const ClipInst* c = song_clip::placed(*this, voice, index);
  if (!c || c->seq >= pool.size() || q >= steps_of(*this, c->seq)) return;
  song_clip::even_cmds(*this);
  const uint8_t p = c->seq;
  if (steps) shift_bytes(pool[p], STEP_BYTES, q, insert);
  if (cells) shift_bytes(cmds[p], CMD_BYTES, q, insert);
  if (cells && p < wheels.size() && wheels[p]) wheels[p] = shifted_wheel(*wheels[p], q, insert);
}

// The longer of the two parts sets how far the block reaches. A pattern long enough is written in
// place, even if shared; one that must grow is copied first if another placed clip plays it.
Result<void> Song::write_steps(std::size_t voice, std::size_t index, uint32_t at,
                               std::span<const uint8_t> steps, std::span<const uint8_t> cells) {
  ClipInst* c = song_clip::placed(*this, voice, index);
  if (!c || c->seq >= pool.size()) return {};
  const std::size_t B = std::max(steps.size() / STEP_BYTES, cells.size() / CMD_BYTES);
  if (at >= 255 || B == 0) return {};
  const std::size_t m = std::min<std::size_t>(at + B, 255);
  song_clip::even_cmds(*this);
  if (steps_of(*this, c->seq) < m) {
    // Refuse before the length is fixed, so a refusal changes nothing.
    if (sharing_count(*this, c->seq) >= 2 && pool.size() >= MAX_PATTERNS)
      return fail(song_clip::kFullPatterns);
    // A stored length of 0 would follow the widened pattern, so a clip showing 250 steps would
    // suddenly show 255.
    c->len = length_of(*this, *c);
    auto own = own_pattern(voice, index);
    if (!own) return morvane::unexpected(own.error());
    widen(*this, *own, m);
  }
  const uint8_t p = arrangement[voice][index].seq;
  // Still needed when the steps were long enough, because the cells can be fewer and the copies
  // below do not check the target's size.
  widen(*this, p, m);
  for (std::size_t k = 0; k < m - at; ++k) {
    // Each part is copied as far as it has whole entries, so a shorter one leaves the old bytes in
    // the remaining slots.
    if ((k + 1) * STEP_BYTES <= steps.size())
      std::copy_n(steps.begin() + std::ptrdiff_t(k * STEP_BYTES), STEP_BYTES,
                  pool[p].begin() + std::ptrdiff_t((at + k) * STEP_BYTES));
    if ((k + 1) * CMD_BYTES <= cells.size())
      std::copy_n(cells.begin() + std::ptrdiff_t(k * CMD_BYTES), CMD_BYTES,
                  cmds[p].begin() + std::ptrdiff_t((at + k) * CMD_BYTES));
  }
  return {};
}
