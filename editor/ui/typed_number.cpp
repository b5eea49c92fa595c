#include "ui/typed_number.h"

#include "mapping/texts.h"

#include "deckwork/kit.h"
#include "deckwork/safe_clamp.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace app {

namespace {

// The text being typed, kept in the toolkit's memory under the field until the editing ends.
struct Typing {
  std::string text;
};

ImGuiID typing_key(ImGuiID item) { return ImHashStr("typing", 0, item); }

// What the text of a field being typed into takes: its entry's characters, and a decimal point
// in a float field.
struct CharFilter {
  const TypedEntry& entry;
  bool point;
};

// The characters the field's entry takes; its user data is the filter.
int typed_char(ImGuiInputTextCallbackData* data) {
  const CharFilter& f = *static_cast<const CharFilter*>(data->UserData);
  const TypedEntry& t = f.entry;
  const ImWchar c = data->EventChar;
  const bool digit = c >= '0' && c <= '9';
  const bool hex =
      t.chars == TypedChars::Hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '$');
  const bool sign = t.sign && (c == '+' || c == '-');
  const bool point = f.point && t.chars == TypedChars::Decimal && c == '.';
  return digit || hex || sign || point ? 0 : 1;
}

// The number a finished text reads as, kept to lo..hi; none when it reads as none.
std::optional<double> read_text(const TypedEntry& t, std::string_view text, double lo, double hi) {
  const std::optional<double> v = t.read ? t.read(text) : parse_typed_value(text, t.chars == TypedChars::Hex);
  if (!v || std::isnan(*v)) return std::nullopt;
  return deckwork::safe_clamp(*v, lo, hi);
}

// The field while it is typed into: a text in the drag's place, merged into the drag's item. The
// number its text reads as once the editing ends, Escape keeping the value.
std::optional<double> typing_field(const char* id, ImGuiID item, double lo, double hi, float width,
                                   const CharFilter& filter) {
  const TypedEntry& typed = filter.entry;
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
                     const_cast<CharFilter*>(&filter));
  temp.get<Typing>(key)->text = text;
  if (!ImGui::IsItemDeactivated()) return std::nullopt;
  temp.remove(key);
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return std::nullopt;
  return read_text(typed, text, lo, hi);
}

bool toolkit_drag(const char* id, int& v, float speed, int lo, int hi, const char* format,
                  ImGuiSliderFlags flags) {
  return ImGui::DragInt(id, &v, speed, lo, hi, format, flags);
}
bool toolkit_drag(const char* id, float& v, float speed, float lo, float hi, const char* format,
                  ImGuiSliderFlags flags) {
  return ImGui::DragFloat(id, &v, speed, lo, hi, format, flags);
}

// A typed number as the field keeps it: an int's whole part; a float at the precision it shows.
template <class T>
T kept(double typed, const char* format) {
  if constexpr (std::is_floating_point_v<T>)
    return ImGui::RoundScalarWithFormatT<float, float>(format, ImGuiDataType_Float, float(typed));
  else
    return T(typed);
}

template <class T>
std::optional<T> typed_drag(const char* id, T value, T lo, T hi, float width, float speed, const char* format,
                            const TypedEntry& typed) {
  const ImGuiID item = ImGui::GetID(id);
  if (ImGui::TempInputIsActive(item)) {
    const CharFilter filter{typed, std::is_floating_point_v<T>};
    const std::optional<double> n = typing_field(id, item, double(lo), double(hi), width, filter);
    if (!n) return std::nullopt;
    const T v = deckwork::safe_clamp(kept<T>(*n, format), lo, hi);
    return v == value ? std::nullopt : std::optional<T>(v);
  }
  deckwork::kit().temp.remove(typing_key(item));
  if (typed.tab) {
    // A Tab stop in the drag's place (the drag itself, taking no text, is none): reached by Tab,
    // the field opens for typing there.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect bb(at, ImVec2(at.x + width, at.y + ImGui::GetFrameHeight()));
    const bool added = ImGui::ItemAdd(bb, item, nullptr, ImGuiItemFlags_Inputable);
    if (added && ((ImGui::GetItemStatusFlags() & ImGuiItemStatusFlags_FocusedByTabbing) != 0 ||
                  GImGui->NavActivateInputId == item)) {
      char text[64];
      std::snprintf(text, sizeof text, "%s", typed.opening.c_str());
      ImGui::TempInputText(bb, item, id, text, int(sizeof text), ImGuiInputTextFlags_AutoSelectAll);
      deckwork::kit().temp.insert(typing_key(item), Typing{text});
      return std::nullopt;
    }
  }
  ImGui::SetNextItemWidth(width);
  T v = value;
  // The toolkit's own typed number is off: it would read the text, in decimal, at every keystroke.
  const bool dragged =
      toolkit_drag(id, v, speed, lo, hi, format, ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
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

}  // namespace

TypedEntry decimal_entry(double value, int decimals, bool sign) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return TypedEntry{text, TypedChars::Decimal, sign, {}, true};
}

std::optional<int> typed_drag_int(const char* id, int value, int lo, int hi, float width, float speed,
                                  const char* format, const TypedEntry& typed) {
  return typed_drag(id, value, lo, hi, width, speed, format, typed);
}

std::optional<float> typed_drag_float(const char* id, float value, float lo, float hi, float width,
                                      float speed, const char* format, const TypedEntry& typed) {
  return typed_drag(id, value, lo, hi, width, speed, format, typed);
}

}  // namespace app
