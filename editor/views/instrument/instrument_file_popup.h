// The popup of an instrument file that holds several instruments: its instruments as rows the
// user points at (to hear one over the target), clicks (to put one there) or puts in all at once.
// The host prepares the inputs each frame and acts on the reports.
#pragma once

#include "deckwork/theme.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What the user chose this frame: nothing, one row (its index in the file), or all.
struct InstrumentFileChoice {
  enum class Kind : uint8_t { None, One, All };
  Kind kind = Kind::None;
  std::size_t index = 0;
  bool operator==(const InstrumentFileChoice&) const = default;
};

struct InstrumentFilePopupInputs {
  std::string file_name;
  uint8_t target = 0;
  std::optional<std::string> error;
  std::string target_name;  // empty when the target lies past the song's instruments
  const deckwork::Theme* theme = nullptr;
  std::vector<std::string> names;                     // each file instrument's name, in file order
  std::vector<std::optional<std::string>> refusals;   // why each cannot go over the target, or none
  std::optional<std::size_t> hover;                   // written back: the row under the pointer
  InstrumentFileChoice choice;                        // written back
};

// The popup's body at the layout cursor. Whether a choice was made this frame.
bool instrument_file_popup(InstrumentFilePopupInputs& in);
// The rows inside the popup's scroll area.
void instrument_file_rows(const std::vector<std::string>& names, const std::vector<std::optional<std::string>>& refusals,
                          std::optional<std::size_t>& hover, InstrumentFileChoice& choice, const deckwork::Theme& theme);

// The popup's texts, for the body and its tests.
std::string instrument_file_row_label(std::size_t index, const std::string& name);
std::string instrument_file_all_label(std::size_t count, uint8_t target);

}  // namespace app
