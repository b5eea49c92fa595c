// Lane program edits (resize, loop, steps, fixed notes, chords, filter control) and the curve
// and arpeggio operations on slots: new curves, clones, sources and deletion.
#include "sidcore/song/song_curve.h"

#include <algorithm>

namespace {

bool lane_is_empty(const Lane& l) { return l.data.empty() && l.rows.empty(); }

// A list that tracked the steps, cut or padded to n; emptied when it did not track them.
std::vector<uint8_t> window_of(const std::vector<uint8_t>& list, std::size_t steps,
                               std::size_t from, std::size_t to, std::size_t n, uint8_t pad) {
  // With 5 entries, from 1, to 4, n 5 and pad 0, entries 1 to 3 are kept and two zeros follow.
  if (list.size() != steps) return {};
  std::vector<uint8_t> out(list.begin() + static_cast<std::ptrdiff_t>(from),
                           list.begin() + static_cast<std::ptrdiff_t>(to));
  out.resize(n, pad);
  return out;
}

}  // namespace

// Resizes the steps in use and moves them to the front of the lane, carrying the loop along. A
// lane held by several slots is changed for all of them. Lengths are kept from 1 to 255.
void Song::resize_lane(std::size_t i, uint8_t s, std::size_t n) {
  if (i >= MAX_INSTRUMENTS || s > 5) return;
  // Size 0 clears only the waveform slot, and if a re-point refuses that, the program stays as it
  // was. In other slots 0 is raised to 1.
  if (s == 1 && n == 0) {
    (void)clear_instr_lane(i, 1);
    return;
  }
  std::size_t L = std::clamp<std::size_t>(n, 1, 255);
  const uint16_t held = instr_lanes[i][s];
  // Noted before anything changes, because the length is overwritten below and the last block
  // still needs to know that a one-step program grew.
  const bool growing_single = s <= 1 && L >= 2 && held < lanes.size() &&
                              !lanes[held].data.empty() && lanes[held].len == 1;
  // A pitch program gets one step more than asked, since its first step is repeated ahead of the
  // loop: n 2 gives 3 steps, and 254 or more gives 255.
  if (growing_single && s == 0) L = std::min<std::size_t>(L, 254) + 1;
  // An empty slot or empty lane gets a new lane, so an empty lane that other slots also hold is
  // not filled for them.
  if (held == 0 || held >= lanes.size() || lane_is_empty(lanes[held])) {
    if (lanes.empty()) lanes.emplace_back();
    Lane copy = held < lanes.size() ? lanes[held] : lanes[0];
    if (s == 5) copy.name.clear();
    lanes.push_back(std::move(copy));
    instr_lanes[i][s] = static_cast<uint16_t>(lanes.size() - 1);
  }
  // This reference must be taken after the push above, which can move the lanes in memory.
  Lane& lane = lanes[instr_lanes[i][s]];
  // The steps in use begin at the lower of start and repeat, and K is the distance from there to
  // the last one.
  const std::size_t F = std::min(lane.start, lane.repeat);
  const std::size_t K = lane.len == 0 ? 0 : lane.len - 1u;
  const std::size_t steps = lane.data.size();
  if (steps > 0) {
    const std::size_t from = std::min(F, steps);
    // Start 1, repeat 2 and length 4 in 8 steps give from 1 and to 5, so steps 1 to 4 are kept.
    const std::size_t to = std::max(from, std::min(steps - 1, F + K) + 1);
    std::vector<uint8_t> data(lane.data.begin() + static_cast<std::ptrdiff_t>(from),
                              lane.data.begin() + static_cast<std::ptrdiff_t>(to));
    data.resize(L, s == 3 ? 0x10 : 0);
    // Flags and filter control are cut by the same window, using the old step count, so they stay
    // aligned with the data.
    lane.fixed = window_of(lane.fixed, steps, from, to, L, 0);
    lane.ctl = window_of(lane.ctl, steps, from, to, L, 1);
    lane.data = std::move(data);
  } else {
    lane.data.assign(L, 0);
    lane.fixed.clear();
    lane.ctl.clear();
  }
  // Rebases a position onto the new front of the lane; anything before F becomes 0.
  auto diff = [&](uint8_t v) { return v >= F ? std::size_t{v} - F : 0; };
  const std::size_t E = std::min(K, diff(lane.end));
  lane.len = static_cast<uint8_t>(L);
  lane.start = static_cast<uint8_t>(std::min(L - 1, diff(lane.start)));
  lane.repeat = static_cast<uint8_t>(std::min({L - 1, K, diff(lane.repeat)}));
  // An end on the last step in use follows the new length, while an earlier one stays on its step.
  // Growing from 4 to 6 steps moves offset 3 to 5 but leaves 2 at 2.
  lane.end = static_cast<uint8_t>(E == K ? L - 1 : std::min(E, L - 1));
  if (growing_single) {
    lane.data[1] = lane.data[0];
    if (lane.fixed.size() >= 2) lane.fixed[1] = lane.fixed[0];
    lane.start = 0;
    lane.repeat = 1;
  }
}

// Clamps the loop into the steps in use. The order matters: end first, then repeat up to end, then
// start up to repeat, which gives start <= repeat <= end for any input.
void Song::set_lane_loop(std::size_t i, uint8_t s, uint8_t start, uint8_t repeat, uint8_t end) {
  if (i >= MAX_INSTRUMENTS || s > 5) return;
  Lane& lane = lanes[ensure_instr_lane(i, s)];
  if (lane.data.empty()) return;
  const int F = std::min(lane.start, lane.repeat);
  const int G = std::min<int>(static_cast<int>(lane.data.size()) - 1, F + std::max<int>(lane.len, 1) - 1);
  if (G < F) return;
  lane.end = static_cast<uint8_t>(std::clamp<int>(end, F, G));
  lane.repeat = static_cast<uint8_t>(std::clamp<int>(repeat, F, lane.end));
  lane.start = static_cast<uint8_t>(std::clamp<int>(start, F, lane.repeat));
}

// Gives a slot a program of n steps and turns on what it needs to be heard. Steps already present
// are kept by the resize, and only a program that had none is filled with a default.
void Song::enable_instr_lane(std::size_t i, uint8_t s, std::size_t n) {
  if (i >= MAX_INSTRUMENTS || s > 5) return;
  auto has_steps = [&](uint8_t slot) {
    const uint16_t x = instr_lanes[i][slot];
    return x < lanes.size() && !lanes[x].data.empty();
  };
  auto fill = [&](uint8_t slot, uint8_t v) {
    auto& d = lanes[instr_lanes[i][slot]].data;
    std::fill(d.begin(), d.end(), v);
  };
  auto wave_check = [&] {
    if (has_steps(1)) return;
    resize_lane(i, 1, n);
    fill(1, 0x11);
  };
  switch (s) {
    case 0:
      // Pitch has a lead step outside the loop, so it takes n + 1 steps and loops from 1 to n.
      resize_lane(i, 0, n + 1);
      set_lane_loop(i, 0, 0, 1, static_cast<uint8_t>(std::min<std::size_t>(n, 255)));
      wave_check();
      break;
    case 1: {
      // Asked before the resize, because afterwards the lane has steps in either case.
      const bool had = has_steps(1);
      resize_lane(i, 1, n);
      if (!had) fill(1, 0x11);
      break;
    }
    case 2:
      resize_lane(i, 2, n);
      instruments[i][15] |= 0x10;
      break;
    case 3: {
      const bool had = has_steps(3);
      resize_lane(i, 3, n);
      instruments[i][15] |= 0x20;
      if (!had) fill(3, 0x30);
      // The control list is made to match the number of steps, so the lane must have its final
      // size by now.
      add_default_filter_control(instr_lanes[i][3]);
      wave_check();
      break;
    }
    default: resize_lane(i, s, n); break;
  }
}

// Removes step c, counted from the front of the lane, not from the loop. Curves, positions outside
// the steps in use and a program's last remaining step are left alone.
void Song::delete_lane_step(uint16_t x, std::size_t c) {
  if (x == 0 || x >= lanes.size()) return;
  Lane& lane = lanes[x];
  if (!lane.rows.empty() || lane.data.empty()) return;
  const std::size_t steps = lane.data.size();
  const std::size_t F = std::min(lane.start, lane.repeat);
  if (F >= steps) return;
  const std::size_t W = std::min<std::size_t>(steps - F, std::max<std::size_t>(lane.len, 1));
  if (W < 2 || c < F || c >= F + W) return;
  auto drop = [&](std::vector<uint8_t>& list) {
    if (list.size() == steps) list.erase(list.begin() + static_cast<std::ptrdiff_t>(c));
  };
  drop(lane.fixed);
  drop(lane.ctl);
  lane.data.erase(lane.data.begin() + static_cast<std::ptrdiff_t>(c));
  lane.len = static_cast<uint8_t>(W - 1);
  // The last valid step after the removal, which the loop points must not pass.
  const std::size_t G = F + W - 2;
  for (uint8_t* v : {&lane.start, &lane.repeat, &lane.end}) {
    // Points after c follow their steps down. Removing step 1 from a 4-step program with loop 0,
    // 1, 3 gives 0, 1, 2, and repeat then rests on what was step 2.
    if (c < *v) --*v;
    *v = static_cast<uint8_t>(std::min<std::size_t>(*v, G));
  }
}

// Marks one pitch step as a fixed note, capped at 95, or turns it back to offset 0. The step's old
// value is not kept either way.
void Song::set_pitch_step_fixed(std::size_t i, uint8_t slot, std::size_t p, bool f, uint8_t v) {
  if (slot != 0 || i >= MAX_INSTRUMENTS) return;
  Lane& lane = lanes[ensure_instr_lane(i, 0)];
  if (p >= lane.data.size()) return;
  // Flags that do not match the step count are replaced by a full list of zeros, so the index
  // below is valid.
  if (lane.fixed.size() != lane.data.size()) lane.fixed.assign(lane.data.size(), 0);
  lane.fixed[p] = static_cast<uint8_t>((lane.fixed[p] & ~1u) | (f ? 1 : 0));
  lane.data[p] = f ? std::min<uint8_t>(v, 95) : 0;
}

// Replaces a pitch or arpeggio program with a chord. Offsets 0, 4, 7 become steps 0, 0, 4, 7
// looping from 1 to 3 in pitch, and 0, 4, 7 looping from 0 to 2 in the arpeggio.
void Song::write_chord_lane(std::size_t i, uint8_t s, const std::vector<uint8_t>& offsets) {
  if (i >= MAX_INSTRUMENTS || (s != 0 && s != 5) || offsets.empty()) return;
  const uint16_t held = instr_lanes[i][s];
  if (held >= lanes.size() || lanes[held].data.empty()) enable_instr_lane(i, s, 1);
  Lane& lane = lanes[ensure_instr_lane(i, s)];
  // Pitch stops at 254 offsets because its lead step must fit in the same 255.
  const std::size_t N = std::min<std::size_t>(offsets.size(), s == 0 ? 254 : 255);
  lane.data.clear();
  if (s == 0) lane.data.push_back(0);
  lane.data.insert(lane.data.end(), offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(N));
  lane.start = 0;
  if (s == 0) {
    lane.repeat = 1;
    lane.end = static_cast<uint8_t>(N);
    lane.len = static_cast<uint8_t>(N + 1);
    instruments[i][3] |= 1;
  } else {
    lane.repeat = 0;
    lane.end = static_cast<uint8_t>(N - 1);
    lane.len = static_cast<uint8_t>(N);
  }
  // Old fixed-note flags belong to the replaced steps and could turn chord offsets into fixed
  // notes.
  lane.fixed.clear();
}

void Song::set_filter_control(std::size_t i, uint8_t slot, bool on) {
  if (slot != 3 || i >= MAX_INSTRUMENTS) return;
  Lane& lane = lanes[ensure_instr_lane(i, 3)];
  const std::size_t k = lane.rows.empty() ? lane.data.size() : lane.rows.size();
  if (on) lane.ctl.assign(k, 1);
  else lane.ctl.clear();
}

// Gives a filter lane its own control when the song's filter law and origin call for it; otherwise
// the lane is left unchanged.
void Song::add_default_filter_control(uint16_t x) {
  if (x >= lanes.size()) return;
  const uint8_t law = params.filter_law, fam = origin_family();
  const bool own = law == 3 || (law == 2 && fam == 2) || (law == 0 && params.origin != 0 && fam != 1);
  if (!own) return;
  Lane& lane = lanes[x];
  const std::size_t k = lane.rows.empty() ? lane.data.size() : lane.rows.size();
  if (k == 0) return;
  lane.ctl.assign(k, 1);
  // Keeps bit 3 of the routing, sets bit 0 and clears the rest.
  lane.routing = static_cast<uint8_t>((lane.routing & 0x08) | 0x01);
}

// ---- Curves in slots and deleting programs ---------------------------------------------------

std::pair<bool, uint16_t> Song::new_curve(uint8_t kind) {
  // Stopping at 65535 lanes keeps every new number within 16 bits.
  if ((kind < 2 || kind > 4) || lanes.size() >= 65535) return {false, 0};
  Lane lane;
  if (kind == 2) lane.rows = {CurveSet{2048}, CurveRamp{64, 16}, CurveRamp{-64, 16}};
  if (kind == 3) lane.rows = {CurveRamp{512, 48}, CurveRamp{-512, 48}};
  if (kind == 4) lane.rows = {CurveRamp{24, 2}, CurveRamp{-24, 4}, CurveRamp{24, 2}};
  song::normalize_curve(lane, 0);
  lane.kind = kind;
  lane.name = song::new_curve_name(lanes, kind);
  lanes.push_back(std::move(lane));
  const auto n = static_cast<uint16_t>(lanes.size() - 1);
  // This works by lane number and counts the rows, so the curve must already be in the pool.
  if (kind == 3) add_default_filter_control(n);
  return {true, n};
}

// Attaches an existing curve to a slot and makes it the active source by clearing the slot's
// generator bit. The kind check comes before the first change, so a refusal alters nothing.
bool Song::set_slot_curve(std::size_t i, uint8_t s, uint16_t x) {
  if (i >= MAX_INSTRUMENTS || s < 2 || s > 4 || x >= lanes.size()) return false;
  Lane& lane = lanes[x];
  if (lane.rows.empty() || (lane.kind != 0 && lane.kind != s)) return false;
  // An untied curve becomes tied here, and from now on other slots refuse it.
  lane.kind = s;
  instr_lanes[i][s] = x;
  if (s == 2) {
    instr_sweepgen[i][0] &= static_cast<uint8_t>(~1u);
    instruments[i][15] |= 0x10;
  } else if (s == 3) {
    instr_sweepgen[i][4] &= static_cast<uint8_t>(~1u);
    instruments[i][15] |= 0x20;
    if (instruments[i][13] == 0) instruments[i][13] = 16;
  } else {
    instr_vibgen[i][4] &= static_cast<uint8_t>(~1u);
    instr_vibrato[i][0] = instr_vibrato[i][1] = 0;
  }
  return true;
}

// The result tells whether the curve was made, not whether it was attached: with an instrument out
// of range it stays in the pool unused.
std::pair<bool, uint16_t> Song::add_slot_curve(std::size_t i, uint8_t s) {
  const auto made = new_curve(s);
  if (made.first && i < MAX_INSTRUMENTS) set_slot_curve(i, s, made.second);
  return made;
}

std::pair<bool, uint16_t> Song::clone_curve(uint16_t x) {
  if (lanes.size() > 65534 || x >= lanes.size() || lanes[x].rows.empty()) return {false, 0};
  Lane copy = lanes[x];
  copy.name = song::new_curve_name(lanes, copy.kind);
  lanes.push_back(std::move(copy));
  return {true, static_cast<uint16_t>(lanes.size() - 1)};
}

// Gives the slot a private copy of its curve, so that edits no longer reach other instruments
// holding the same one.
bool Song::clone_slot_curve(std::size_t i, uint8_t s) {
  if (i >= MAX_INSTRUMENTS || s < 2 || s > 4) return false;
  const auto made = clone_curve(instr_lanes[i][s]);
  if (!made.first) return false;
  const uint8_t vib_flags = instr_vibgen[i][4];
  const auto sweep = instr_sweepgen[i];
  if (!set_slot_curve(i, s, made.second)) return false;
  // set_slot_curve has just cleared the generator bit; putting the saved bytes back keeps the
  // slot's source as it was before the copy.
  instr_vibgen[i][4] = vib_flags;
  instr_sweepgen[i] = sweep;
  return true;
}

// Source 0 turns the generator bit on, 1 selects the table and 2 the curve, the same numbers
// instr_slot_kind returns. Source 0 leaves the lane attached, so switching back finds it again.
void Song::set_slot_source(std::size_t i, uint8_t s, uint8_t source) {
  if (i >= MAX_INSTRUMENTS || (s != 2 && s != 3) || source > 2) return;
  auto& gen = instr_sweepgen[i];
  if (source == 0) {
    if (s == 3) {
      gen[4] |= 1;
    } else {
      gen[0] = static_cast<uint8_t>((gen[0] | 1) & ~8u);
      if (origin_family() != 0) gen[0] |= 8;
    }
    return;
  }
  gen[s == 2 ? 0 : 4] &= static_cast<uint8_t>(~1u);
  const uint16_t x = instr_lanes[i][s];
  const bool steps = x < lanes.size() && !lanes[x].data.empty();
  const bool rows = x < lanes.size() && !lanes[x].rows.empty();
  if (source == 1 && s == 3 && !steps) {
    // The slot is emptied first so that the new steps go into a lane of their own, not into a
    // curve it may hold.
    instr_lanes[i][3] = 0;
    enable_instr_lane(i, 3, 1);
  }
  if (source == 2 && !rows) add_slot_curve(i, s);
  instruments[i][15] |= s == 2 ? 0x10 : 0x20;
}

// A curve can go only if no command or automation event jumps to it. Unlike wave_repoint_targets,
// this counts re-points whatever their p1 is.
morvane::Result<void> Song::curve_deletable(uint16_t x) const {
  if (x == 0 || x >= lanes.size() || lanes[x].rows.empty()) return morvane::fail("not a curve");
  std::size_t count = 0;
  auto take = [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    if ((kind == CMD_RPT && p2 == x) || (kind == CMD_VBC && p1 == x)) ++count;
  };
  for (const auto& cells : cmds)
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES)
      take(cells[k], cells[k + 1], cells[k + 2]);
  for (const auto& lane : automation)
    for (const LaneEvent& e : lane) take(e.kind, e.p1, e.p2);
  if (count > 0)
    return morvane::fail(std::to_string(count) +
                         " Re-point or Vibrato curve command(s) in the song jump to this curve; take "
                         "them out to delete it");
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    for (uint8_t s = 0; s < 6; ++s)
      if (instr_lanes[i][s] == x)
        if (auto r = wave_repoint_conflict(i, s); !r) return r;
  return {};
}

morvane::Result<void> Song::delete_curve(uint16_t x) {
  if (auto r = curve_deletable(x); !r) return r;
  // Releasing a pitch or waveform slot can change what a later re-point check says, so that
  // case runs on a copy: a refusal half-way leaves the song exactly as it was.
  Song work = *this;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    for (uint8_t s = 0; s < 6; ++s) {
      if (work.instr_lanes[i][s] != x) continue;
      if (s <= 1)
        if (auto r = work.wave_repoint_conflict(i, s); !r) return r;
      // Released on the copy, so each later check sees the slots already let go.
      work.release_slot(i, s);
    }
  // The lane is emptied in place. Erasing it would shift the numbers of all lanes after it, which
  // slots and commands refer to.
  work.lanes[x] = Lane{};
  *this = std::move(work);
  return {};
}

// Empties a table lane and detaches it from the slots holding it; curves are left to delete_curve.
// A pitch or waveform slot that a re-point needs keeps its lane number.
void Song::delete_arpeggio_lane(uint16_t x) {
  if (x == 0 || x >= lanes.size() || !lanes[x].rows.empty()) return;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    for (uint8_t s = 0; s < 6; ++s) {
      if (instr_lanes[i][s] != x) continue;
      if (s <= 1 && !wave_repoint_conflict(i, s)) continue;
      release_slot(i, s);
    }
  lanes[x] = Lane{};
}
