// Instrument files (.sidins, format 2): one instrument or all of a song's as text; the same text
// is what copying an instrument puts on the clipboard. Pure functions of their input.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"

namespace instrfile {

inline constexpr uint32_t FORMAT = 2;

// The file text of the instruments, in the order given. Never fails.
std::string write(const std::vector<InstrData>& instruments);

// Reads a GoatTracker instrument (bytes beginning "GTI") as one instrument.
using GtReader = std::function<morvane::Result<InstrData>(std::string_view bytes)>;

// Reads an instrument file, a project file (its song's instruments in slot order) or, through
// the given reader, a GoatTracker instrument; one sentence when nothing can be read.
morvane::Result<std::vector<InstrData>> read(std::string_view bytes, const GtReader& gt = {});

}  // namespace instrfile
