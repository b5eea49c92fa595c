// What the GoatTracker, SID Factory II and SID-Wizard song conversions share: the project
// value's common lists and fields, the lane pool's numbering, and the report's common sentences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/files/json.h"
#include "sidcore/files/records.h"
#include "sidcore/import/report.h"

namespace import {

// The longest lane the project reader holds (a lane's length is one byte); a longer program
// keeps its first 255 rows.
inline constexpr std::size_t kMaxLaneRows = 255;

// The number of the entry equal to `item`, which is appended when there is none yet.
template <class T>
uint32_t intern(std::vector<T>& entries, const T& item) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == item) return uint32_t(i);
  entries.push_back(item);
  return uint32_t(entries.size() - 1);
}

// A curve's rows in the project's form: {"Set": value} or {"Ramp": {"d": step, "n": frames}}.
Json curve_rows_value(const std::vector<CurveRow>& rows);

// One clip of the arrangement: start tick, transpose byte, pattern, and no label or colour.
Json clip_value(uint64_t start, uint8_t transpose, uint64_t pattern);

// Every byte of the instrument records, slot after slot: the project's "instruments".
template <class Records>
Json record_bytes(const Records& records) {
  Json out = Json::array();
  for (const auto& r : records)
    for (uint8_t b : r) out.push_back(b);
  return out;
}

// The values of lanes 0 to count - 1; the lanes `too_long` finds longer than a lane holds are
// counted in one report line.
template <class TooLong, class Value>
Json lane_values(std::size_t count, TooLong too_long, Value value, std::vector<Note>& changed) {
  Json out = Json::array();
  uint32_t cut = 0;
  for (std::size_t n = 0; n < count; ++n) {
    if (too_long(n)) ++cut;
    out.push_back(value(n));
  }
  if (cut > 0) tally(changed, "programs longer than Morvane's 255 lane rows: they keep their first 255 rows", cut);
  return out;
}

// The refusal of a song that needs more patterns than a Morvane song holds; none when it fits.
std::optional<std::string> too_many_patterns(std::size_t count);

// The lists and fields every converted project has; a conversion adds its own beside them.
struct ProjectParts {
  Json params = Json::object();
  Json instruments = Json::array(), instr_glide = Json::array(), speeds = Json::array(), names = Json::array(),
       lanes = Json::array(), instr_lanes = Json::array(), pool = Json::array(), cmds = Json::array(),
       arrangement = Json::array();
};

// Appends the patterns' steps and command cells, pattern after pattern, to "pool" and "cmds".
template <class Patterns>
void add_patterns(ProjectParts& parts, const Patterns& patterns) {
  for (const auto& p : patterns) {
    parts.pool.push_back(p.steps);
    parts.cmds.push_back(p.cmds);
  }
}

// The project value (version 4, no saved view state) holding the parts.
Json project_value(ProjectParts parts);

// The conversion's result: the project and the report lines the conversion gathered.
ImportResult import_result(Json project, std::vector<Note>&& lost, std::vector<Note>&& changed);

}  // namespace import
