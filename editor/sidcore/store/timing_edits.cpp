#include "sidcore/store/timing_edits.h"

namespace lib {

std::optional<TimingEditRefusal> timing_edit_refusal(const Song& before, const Song& after, uint8_t kind) {
  std::optional<pack3::TimingRefusal> why = pack3::timing_refusal(after);
  if (!why || pack3::timing_refusal(before)) return std::nullopt;
  const std::string no = std::string("No ") + command_mnemonic(kind) + " here: ";
  if (why->kind == pack3::TimingRefusal::Kind::tick) return TimingEditRefusal{why->kind, no + why->sentence};
  return TimingEditRefusal{why->kind,
                           no +
                               "a song changes its tempo with TMP or its swing with SWG, not both, and "
                               "this one already changes the " +
                               (kind == CMD_TMP ? "swing" : "tempo") + "."};
}

}  // namespace lib
