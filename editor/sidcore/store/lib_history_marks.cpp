/*
 * Reads the saved step's index from HISTORY, giving none while no history exists.
 */
#include "sidcore/store/lib_history_marks.h"

#include "sidcore/store/state.h"

namespace lib {

std::optional<std::size_t> history_saved() {
  return HISTORY.with([](std::optional<History>& h) { return h ? h->saved : std::nullopt; });
}

}  // namespace lib
