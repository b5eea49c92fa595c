#include "ui/typed_number.h"

#include "mapping/texts.h"

#include "deckwork/kit.h"
#include "deckwork/safe_clamp.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>

namespace app {

namespace {

// The text being typed, kept in the toolkit's memory under the field until the editing ends.
struct Typing {
  std::string text;
};

ImGuiID typing_key(ImGuiID item) { return ImHashStr("typing", 0, item); }

// The characters the field's entry takes; its user data is the entry.
int typed_char(ImGuiInputTextCallbackData* data) {
  const TypedEntry& t = *static_cast<const TypedEntry*>(data->UserData);
  const ImWchar c = data->EventChar;
  const bool digit = c >= '0' && c <= '9';
  const bool hex =
      t.chars == TypedChars::Hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '$');
  const bool sign = t.sign && (c == '+' || c == '-');
  return digit || hex || sign ? 0 : 1;
}

// The value a finished text gives, when it reads as a number other than `value`.
std::optional<int> read_text(const TypedEntry& t, std::string_view text, int value, int lo, int hi) {
  const std::optional<double> v = t.read ? t.read(text) : parse_typed_value(text, t.chars == TypedChars::Hex);
  if (!v || std::isnan(*v)) return std::nullopt;
  const int n = int(deckwork::safe_clamp(*v, double(lo), double(hi)));
  return n == value ? std::nullopt : std::optional<int>(n);
}

// The field while it is typed into: a text in the drag's place, merged into the drag's item. The
// value once the editing ends, Escape keeping it.
std::optional<int> typing_field(const char* id, ImGuiID item, int value, int lo, int hi, float width,
                                const TypedEntry& typed) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect bb(at, ImVec2(at.x + width, at.y + ImGui::GetFrameHeight()));
  ImGui::ItemSize(bb, ImGui::GetStyle().FramePadding.y);
  if (!ImGui::ItemAdd(bb, item, nullptr, ImGuiItemFlags_Inputable)) return std::nullopt;
  deckwork::TempStore& temp = deckwork::kit().temp;
  const ImGuiID key = typing_key(item);
  if (!temp.get<Typing>(key)) temp.insert(key, Typing{typed.opening});
  char text[64];
  std::snprintf(text, sizeof text, "%s", temp.get<Typing>(key)->text.c_str());
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll;
  flags |= ImGuiInputTextFlags_MergedItem;
  if (typed.chars != TypedChars::Any) flags |= ImGuiInputTextFlags_CallbackCharFilter;
  ImGui::SetCursorScreenPos(bb.Min);
  ImGui::InputTextEx(id, nullptr, text, int(sizeof text), bb.GetSize(), flags, typed_char,
                     const_cast<TypedEntry*>(&typed));
  temp.get<Typing>(key)->text = text;
  if (!ImGui::IsItemDeactivated()) return std::nullopt;
  temp.remove(key);
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return std::nullopt;
  return read_text(typed, text, value, lo, hi);
}

}  // namespace

std::optional<int> typed_drag_int(const char* id, int value, int lo, int hi, float width, float speed,
                                  const char* format, const TypedEntry& typed) {
  const ImGuiID item = ImGui::GetID(id);
  if (ImGui::TempInputIsActive(item)) return typing_field(id, item, value, lo, hi, width, typed);
  deckwork::kit().temp.remove(typing_key(item));
  ImGui::SetNextItemWidth(width);
  int v = value;
  // The toolkit's own typed number is off: it would read the text, in decimal, at every keystroke.
  const bool dragged =
      ImGui::DragInt(id, &v, speed, lo, hi, format, ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(0) &&
      (io.KeyCtrl || ImGui::IsMouseDoubleClicked(0))) {
    // Opened for typing on the press, as the toolkit opens its own: the text takes the drag's item.
    char text[64];
    std::snprintf(text, sizeof text, "%s", typed.opening.c_str());
    const ImRect bb(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::TempInputText(bb, item, id, text, int(sizeof text), ImGuiInputTextFlags_AutoSelectAll);
    deckwork::kit().temp.insert(typing_key(item), Typing{text});
    return std::nullopt;
  }
  v = deckwork::safe_clamp(v, lo, hi);
  if (!dragged || v == value) return std::nullopt;
  return v;
}

}  // namespace app
