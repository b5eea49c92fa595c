// The check of the .sid's layout settings that the Export page and the export window's .sid page
// run before they take a load address, a zero page or the Compact switch: the export laid out
// and its PSID file built under the edited settings. A load address the song does not fit at is
// told in the musician's terms with the load addresses it does fit at.
//
//   if (auto why = pages::export_layout_refusal(edited); why && !lib::pack_error()) ...refused
//
// Thread contract: UI thread; reads the song through the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/files/records.h"

namespace pages {

// None when the song exports under these settings; else the reason, one sentence.
std::optional<std::string> export_layout_refusal(const ExportSettings& edited);

// The memory an export claims around its load address, as measured at one load address: the
// bytes below it (the working memory the player keeps under itself) and the bytes from it to
// the end of everything it holds or claims.
struct ExportFootprint {
  uint32_t below = 0;
  uint32_t above = 0;
};

// The load addresses a song of this footprint fits at, page by page: $0400 up to where it would
// pass $D000, without those that would make it end inside $A000-$BFFF. At most two stretches.
struct LoadStretch {
  uint32_t first = 0, last = 0;
};
std::vector<LoadStretch> load_stretches(const ExportFootprint& f);
// "$0400-$9600 or $B700-$C700"; empty for none.
std::string load_stretches_text(const std::vector<LoadStretch>& stretches);

}  // namespace pages
