// The step of the undo history whose song was last saved, for the history window's mark.
// UI thread only.
#pragma once

#include <cstddef>
#include <optional>

namespace lib {

// The saved step's index; none when the saved song is no longer in the history (dropped by an
// edit after an undo, or never saved since a change of song).
std::optional<std::size_t> history_saved();

}  // namespace lib
