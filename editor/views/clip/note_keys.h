// The note each computer note key plays at the toolbar's octave, with the key's text: the
// labels the clip editor's keyboard prints on its keys.
//
// Thread contract: UI thread (reads the key bindings).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

// One note key's label (note 1..94, the first bound chord's text), or none.
std::optional<std::pair<uint8_t, std::string>> note_key_label(uint8_t param, uint8_t octave);
// The labels of the note keys of parameters first..end-1 in order, those with none left out.
std::vector<std::pair<uint8_t, std::string>> note_key_labels(uint8_t first, uint8_t end, uint8_t octave);

}  // namespace app
