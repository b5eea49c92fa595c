/*
 * Builds the JSON values of a converted project and bundles the finished project with its report
 * lines. Lists are moved through, not copied, so a caller's parts and notes are spent once handed
 * over.
 */
#include "sidcore/import/convert_common.h"

#include <utility>
#include <variant>

namespace import {

Json curve_rows_value(const std::vector<CurveRow>& rows) {
  Json out = Json::array();
  for (const CurveRow& r : rows) {
    if (const auto* s = std::get_if<CurveSet>(&r)) {
      out.push_back(Json{{"Set", s->value}});
    } else {
      // A row that is not a CurveSet must be a CurveRamp, since std::get throws on anything else.
      const auto& ramp = std::get<CurveRamp>(r);
      out.push_back(Json{{"Ramp", Json{{"d", ramp.d}, {"n", ramp.n}}}});
    }
  }
  return out;
}

Json clip_value(uint64_t start, uint8_t transpose, uint64_t pattern) {
  // Order matters, as cut_to_player_length reads clips by position; the last 0 is a length that
  // runs to the pattern's end.
  return Json::array({start, transpose, pattern, "", 0, 0});
}

std::optional<std::string> too_many_patterns(std::size_t count) {
  // No value means the song fits: 256 patterns pass, 257 return the sentence.
  if (count <= 256) return std::nullopt;
  return "the song would need " + std::to_string(count) + " patterns, more than the 256 a Morvane song holds";
}

Json project_value(ProjectParts parts) {
  Json out = Json::object();
  out["version"] = 4;
  out["params"] = std::move(parts.params);
  out["instruments"] = std::move(parts.instruments);
  out["instr_glide"] = std::move(parts.instr_glide);
  out["speeds"] = std::move(parts.speeds);
  out["names"] = std::move(parts.names);
  out["lanes"] = std::move(parts.lanes);
  out["instr_lanes"] = std::move(parts.instr_lanes);
  out["pool"] = std::move(parts.pool);
  out["cmds"] = std::move(parts.cmds);
  out["arrangement"] = std::move(parts.arrangement);
  out["ui"] = nullptr;
  return out;
}

ImportResult import_result(Json project, std::vector<Note>&& lost, std::vector<Note>&& changed) {
  ImportResult result;
  result.project = std::move(project);
  result.lost = std::move(lost);
  result.changed = std::move(changed);
  return result;
}

}  // namespace import
