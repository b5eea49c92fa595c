// GoatTracker instrument files (.ins, GTI2 to GTI5): the instrument is wrapped in a
// one-instrument song and brought across by the song import.
#pragma once

#include <string_view>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"

namespace import {

// One Morvane instrument from a GoatTracker instrument file, or a refusal sentence.
morvane::Result<InstrData> read_gt_instrument(std::string_view bytes);

}  // namespace import
