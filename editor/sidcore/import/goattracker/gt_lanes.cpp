// GoatTracker programs to lanes in flat tables of 4096 rows, and lanes as project values.
#include "sidcore/files/writer.h"
#include "sidcore/import/goattracker/gt_convert.h"
#include "sidcore/import/goattracker/gt_routines.h"

#include <algorithm>

namespace import::gt {
namespace {

using morvane::fail;
using morvane::Result;

// The length goes in front, so that bytes which happen to look like a digit or a slash cannot run
// into the next field of the key.
void put_bytes(std::string& key, const std::vector<uint8_t>& bytes) {
  key += std::to_string(bytes.size()) + ':';
  key.append(bytes.begin(), bytes.end());
}

// The raw row bytes come last and so need no length. The leading T keeps these keys apart from the
// C keys of curves, which share `lane_cache`.
std::string table_key(LaneKind kind, const std::vector<PairRow>& rows, std::size_t loop,
                      uint8_t speed) {
  std::string key = "T" + std::to_string(kind) + '/' + std::to_string(loop) + '/' +
                    std::to_string(speed) + '/';
  for (const PairRow& r : rows) key.append({char(r[0]), char(r[1])});
  return key;
}

// The closing letter and nibble keep a pulse curve and a filter curve with equal rows apart, and
// likewise two filter curves that differ in routing, since routing is stored per lane.
std::string curve_key(const std::vector<CurveRow>& rows, const std::vector<uint8_t>& ctl,
                      const std::vector<uint8_t>& routes, std::size_t loop, bool filter,
                      uint8_t nibble) {
  std::string key = "C" + write_rows_text(rows) + '/';
  put_bytes(key, ctl);
  put_bytes(key, routes);
  return key + '/' + std::to_string(loop) + '/' + (filter ? "f" : "p") + std::to_string(nibble);
}

// On a hit the draft is dropped and the existing lane number is shared, unlike `add_table_lane`,
// which gives a repeat its own number.
std::size_t curve_lane(GtConverter& cv, const std::string& key, LaneDraft draft) {
  if (auto it = cv.lane_cache.find(key); it != cv.lane_cache.end()) return it->second;
  cv.lanes.push_back(std::move(draft));
  cv.lane_cache[key] = cv.lanes.size() - 1;
  return cv.lanes.size() - 1;
}

// Every step-th row from row 0 as pairs, the loop row moved with them, then shortened.
std::pair<std::vector<PairRow>, std::size_t> sampled_pairs(const std::vector<PairRow>& rows,
                                                           std::size_t loop, uint8_t step) {
  std::vector<PairRow> kept = collect_rows_step_by(rows, step);
  // With 8 rows, loop row 5 and step 2, 4 rows are kept and the loop row becomes 2. A program with
  // no loop (loop row 8) gets row 3, the last one kept, which holds it just the same.
  const std::size_t l = kept.empty() ? 0 : std::min(loop / step, kept.size() - 1);
  return split_loop_rows(kept, l);
}

// A program with no entry plays unsampled. The result is at least 1, which the division by the
// step and the `(g - 1) * 16` speed rely on.
uint8_t step_of(const StepChoice& steps, uint8_t start) {
  auto it = steps.find(start);
  return it == steps.end() ? 1 : std::max<uint8_t>(it->second, 1);
}

Column col(const GtConverter& cv, Table t, bool right) {
  return right ? Column(cv.song.table_right[t]) : Column(cv.song.table_left[t]);
}

Json window(const std::vector<uint8_t>& table, std::size_t from, std::size_t to) {
  Json a = Json::array();
  for (std::size_t i = from; i < to; ++i) a.push_back(table[i]);
  return a;
}

bool any_set(const std::vector<uint8_t>& table, std::size_t from, std::size_t to) {
  return std::any_of(table.begin() + from, table.begin() + to, [](uint8_t b) { return b != 0; });
}

Json empty_lane_value() {
  return Json{{"start", 0}, {"end", 0}, {"repeat", 0}, {"speed", 0}, {"len", 0},
              {"data", Json::array()}};
}

}  // namespace

std::string write_rows_text(const std::vector<CurveRow>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    json::write_record(out, rows[i]);
  }
  return out + "]";
}

// Appends a lane for a program and returns its number, copying the rows into the flat table of its
// kind the first time they are seen. `loop` counts from the program's own row 0.
Result<std::size_t> add_table_lane(GtConverter& cv, LaneKind kind, const std::vector<PairRow>& rows,
                                   std::size_t loop, uint8_t speed) {
  const std::string key = table_key(kind, rows, loop, speed);
  if (auto it = cv.lane_cache.find(key); it != cv.lane_cache.end()) {
    // The copy points at the same flat rows, so it costs no table space, yet its new number lets
    // `lane_routing` hold a different routing for it.
    cv.lanes.push_back(cv.lanes[it->second]);
    return cv.lanes.size() - 1;
  }
  const std::size_t v = cv.table_fill[kind], n = rows.size();
  // One row beyond the program is reserved, so from the first free row 1 at most 4094 rows fit.
  // The refusal comes before any write and leaves the converter unchanged.
  if (v + n + 1 > kFlatRows)
    return fail("flat table overflow: a " + std::to_string(n) + "-row program does not fit, only " +
                std::to_string(kFlatRows - 1 - v) + " rows left");
  for (std::size_t i = 0; i < n; ++i) {
    cv.flat_left[kind][v + i] = rows[i][0];
    if (kind == PITCH) cv.pitch_right[v + i] = rows[i][1];
    if (kind == FILTER_LANE) cv.filter_right[v + i] = rows[i][1];
  }
  // A 3-row program placed at row 1 fills rows 1 to 3, has the exclusive end 4, and the next
  // program starts at row 5.
  cv.table_fill[kind] = v + n + 1;
  LaneDraft lane;
  lane.start = v;
  lane.end = v + n;
  lane.repeat = v + loop;
  lane.speed = speed;
  lane.kind = kind;
  cv.lanes.push_back(lane);
  cv.lane_cache[key] = cv.lanes.size() - 1;
  return cv.lanes.size() - 1;
}

// The plan picks one form for all pulse programs: curves, or frames cut to their duration, sampled
// and put in the flat table.
Result<std::size_t> pulse_program_lane(GtConverter& cv, uint8_t start) {
  if (cv.plan.pulse_as_curves) {
    CurveProgram p = pulse_curve(col(cv, PULSE, false), col(cv, PULSE, true), start);
    LaneDraft lane;
    lane.curve = true;
    lane.repeat = p.loop;
    // The key has to be built before the rows are moved into the lane.
    const std::string key = curve_key(p.rows, {}, {}, p.loop, false, 0);
    lane.rows = std::move(p.rows);
    return curve_lane(cv, key, std::move(lane));
  }
  PulseFrames f = pulse_frames(col(cv, PULSE, false), col(cv, PULSE, true), start);
  // The cut works on one row a frame, so it has to come before sampling, after which a row stands
  // for `g` frames.
  cut_to_duration(f.rows, f.loop, cv.plan.pulse_durations, start);
  const uint8_t g = step_of(cv.plan.pulse_steps, start);
  std::vector<PairRow> pairs;
  for (uint8_t b : f.rows) pairs.push_back({b, 0});
  auto [rows, loop] = sampled_pairs(pairs, f.loop, g);
  // The high nibble of the speed holds the step less one: step 1 gives 0, step 3 gives 32 and step
  // 16 gives 240, which still fits the byte.
  return add_table_lane(cv, PULSE_LANE, rows, loop, uint8_t((g - 1) * 16));
}

// The key has the form of a pulse program's, so repeated calls return one shared lane.
std::size_t pulse_hold_lane(GtConverter& cv) {
  LaneDraft lane;
  lane.curve = true;
  lane.rows = pulse_hold_curve();
  lane.repeat = 0;
  const std::string key = curve_key(lane.rows, {}, {}, 0, false, 0);
  return curve_lane(cv, key, std::move(lane));
}

Result<std::size_t> filter_program_lane(GtConverter& cv, uint8_t start) {
  const auto& curves = cv.plan.filter_curve_starts;
  std::size_t lane = 0;
  bool routed = false;
  uint8_t routing = 0;
  // The binary search needs `filter_curve_starts` in ascending order.
  if (std::binary_search(curves.begin(), curves.end(), start)) {
    FilterCurve p = filter_curve(col(cv, FILTER, false), col(cv, FILTER, true), start, cv.filter_stop);
    LaneDraft draft;
    draft.curve = true;
    draft.repeat = p.loop;
    // One present control byte is enough to give all rows an entry, with 0 where a row has none,
    // so that `ctl` stays in step with the rows. With none present the column stays empty and
    // `lane_value` leaves it out.
    if (std::any_of(p.controls.begin(), p.controls.end(), [](const auto& c) { return c[0] == 1; }))
      for (const auto& c : p.controls) draft.ctl.push_back(c[0] == 1 ? c[1] : 0);
    draft.routes = p.routes;
    routed = p.ctl_seen;
    routing = p.routing;
    const std::string key = curve_key(p.rows, draft.ctl, draft.routes, p.loop, true,
                                      routed ? routing & 0x0F : 0);
    draft.rows = std::move(p.rows);
    lane = curve_lane(cv, key, std::move(draft));
  } else {
    FilterWalk w = walk_table(col(cv, FILTER, false), col(cv, FILTER, true), start);
    std::vector<FilterRow> frames = filter_rows(w);
    std::size_t loop = w.loop;
    cut_to_duration(frames, loop, cv.plan.filter_durations, start);
    const uint8_t g = step_of(cv.plan.filter_steps, start);
    auto [rows, l] = sampled_pairs(rows_to_pairs(frames), loop, g);
    auto made = add_table_lane(cv, FILTER_LANE, rows, l, uint8_t((g - 1) * 16));
    if (!made) return fail(made.error());
    lane = *made;
    routed = w.ctl_seen;
    routing = w.routing;
  }
  // Just the low nibble is kept, so 0xF2 is stored as 2. A shared curve lane gets the same value
  // again, because its key contains the nibble.
  if (routed) cv.lane_routing[lane] = routing & 0x0F;
  return lane;
}

// This has to stay the same measure as the cut in `lane_value`: the window runs from the earlier
// of start and repeat to the end.
bool lane_too_long(const GtConverter& cv, std::size_t n) {
  if (n == cv.empty_lane || n >= cv.lanes.size()) return false;
  const LaneDraft& l = cv.lanes[n];
  if (l.curve) return l.rows.size() > kMaxLaneRows;
  return l.end - std::min(l.start, l.repeat) > kMaxLaneRows;
}

// Turns a draft's absolute flat-table rows into a window of its own that counts from 0. Start 5,
// repeat 7 and exclusive end 9 become start 0, repeat 2, inclusive end 3 and length 4.
Json lane_value(const GtConverter& cv, std::size_t n) {
  if (n == cv.empty_lane || n >= cv.lanes.size()) return empty_lane_value();
  const LaneDraft& l = cv.lanes[n];
  Json v;
  if (l.curve) {
    // Curve walks stop at 120 rows plus a closing row, well inside the one-byte fields.
    const std::size_t rows = l.rows.size();
    v = Json{{"start", 0}, {"end", rows == 0 ? 0 : rows - 1}, {"repeat", l.repeat},
             {"speed", 0}, {"len", rows}, {"data", Json::array()}};
    v["rows"] = curve_rows_value(l.rows);
    if (!l.ctl.empty()) v["ctl"] = l.ctl;
    if (!l.routes.empty()) v["routes"] = l.routes;
  } else {
    // The repeat row may lie before the start, so the window opens at whichever comes first and
    // neither offset goes below zero.
    const std::size_t b = std::min(l.start, l.repeat);
    // The reader's lane fields are one byte: a longer window keeps its first 255 rows.
    const bool cut = l.end - b > kMaxLaneRows;
    const std::size_t end = cut ? b + kMaxLaneRows : l.end;
    // An empty window has no last row, and subtracting 1 would wrap the unsigned value.
    const std::size_t last = end == b ? 0 : end - 1 - b;
    // In a cut window a start or repeat past the kept rows moves to the last of them, so a repeat
    // of 300 becomes 254.
    auto fit = [&](std::size_t x) { return cut ? std::min(x, last) : x; };
    v = Json{{"start", fit(l.start - b)}, {"end", last}, {"repeat", fit(l.repeat - b)},
             {"speed", l.speed}, {"len", end - b},
             {"data", window(cv.flat_left[l.kind], b, end)}};
    if (l.kind == PITCH && any_set(cv.pitch_right, b, end)) v["fixed"] = window(cv.pitch_right, b, end);
    if (l.kind == FILTER_LANE && any_set(cv.filter_right, b, end))
      v["ctl"] = window(cv.filter_right, b, end);
  }
  // A routing of 0 is left out, so it reads the same as a lane with no routing recorded.
  if (auto it = cv.lane_routing.find(n); it != cv.lane_routing.end() && it->second != 0)
    v["routing"] = it->second;
  return v;
}

}  // namespace import::gt
