/*
 * Works out the note that each bound note key plays at a given octave and pairs it with the text
 * of its first key.
 */
#include "views/clip/note_keys.h"

#include "ui/keys.h"

namespace app {

namespace {
constexpr uint8_t kNoteKey = 134;
}

std::optional<std::pair<uint8_t, std::string>> note_key_label(uint8_t param, uint8_t octave) {
  const auto chords = keys::keys_of(keys::Action{kNoteKey, param});
  if (chords.empty()) return std::nullopt;
  // Param 12 at octave 4 gives 0 + 60 - 12 = 48, returned as note 49.
  const int n = param % 12 + (param / 12 + octave) * 12 - 12;
  if (n < 0 || n >= 94) return std::nullopt;
  return std::pair(uint8_t(n + 1), keys::key_text(chords.front()));
}

std::vector<std::pair<uint8_t, std::string>> note_key_labels(uint8_t first, uint8_t end, uint8_t octave) {
  std::vector<std::pair<uint8_t, std::string>> out;
  for (uint8_t p = first; p < end; ++p)
    if (auto l = note_key_label(p, octave)) out.push_back(std::move(*l));
  return out;
}

}  // namespace app
