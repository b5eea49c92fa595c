// What every song importer takes from its caller and hands back: the options, the result and
// the report's counted sentences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/files/json.h"
#include "sidcore/files/records.h"

namespace import {

// What the caller decides for a conversion.
struct ImportOptions {
  std::optional<uint32_t> multiplier;  // GoatTracker: player calls a frame; none: the file's own
  uint64_t subtune = 0;                // 0 the first
  bool filter_stop = false;            // GoatTracker: the filter programs' hold flag
};

// A successful conversion: the project in the project file's object form and the report.
struct ImportResult {
  Json project;
  std::vector<Note> lost;     // did not come across
  std::vector<Note> changed;  // came across differently
};

// Adds `count` to the note with this exact text, or appends a new one; order of first use kept.
void tally(std::vector<Note>& notes, std::string_view what, uint32_t count);

// "N x what" when the count is not 0, else `what` alone.
std::string display_text(const Note& note);

}  // namespace import
