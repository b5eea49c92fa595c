// The type-in box: a double click on a knob, range knob or slider opens a small floating box
// under it with one text field per value; Enter, a press outside or the focus leaving the
// fields confirms, Escape cancels. Immediate mode: the box is whatever state the per-id store
// holds under the host's id and "type in".
#pragma once

#include "deckwork/controls/number_text.h"
#include "deckwork/interact.h"
#include "deckwork/theme.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace deckwork {

struct TypeInField {
  std::string label;
  float value = 0;
};

struct TypeInState {
  std::vector<std::string> texts;
  std::vector<std::string> opening_texts;
  uint64_t opened_frame = 0;
  uint64_t last_frame = 0;
  bool had_focus = false;
};

struct TypeIn {
  // Call every frame right after the host placed itself. Returns one entry per field in the
  // frame the box confirms (nothing for a field left as it opened or holding no number).
  static std::optional<std::vector<std::optional<float>>> show(
      const Response& host, const Theme& theme, const std::string& title,
      const std::vector<TypeInField>& fields, const TypeInFormat& format);
  static ImGuiID box_id(ImGuiID host);
  static ImGuiID field_id(ImGuiID box, int i);
};

namespace type_in {
std::vector<std::optional<float>> commit_values(const TypeInFormat& f, const TypeInState& s);
}

}  // namespace deckwork
