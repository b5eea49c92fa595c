/*
 * Runs a small entry box below a host widget, opened by a double click and called again for each
 * frame of the host. The texts and focus history live in the kit's temp store under an id derived
 * from the host, and a stored state is what makes the box open. Each call loads that state,
 * cancels if the host is gone or Escape is pressed, shows the fields, then either commits or
 * stores the state again. An empty result means nothing to apply; a committed result has one entry
 * per field.
 */
#include "deckwork/controls/type_in.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace deckwork {

namespace {

ImGuiID combine(ImGuiID seed, const char* text) { return ImHashStr(text, 0, seed); }
ImGuiID combine(ImGuiID seed, const char* text, uint64_t n) {
  return ImHashData(&n, sizeof n, combine(seed, text));
}

bool pressed(SDL_Keycode k) {
  for (const KeyPress& p : kit().input.presses)
    if (p.key == k) return true;
  return false;
}

// Clears the keyboard focus where one of this box's fields holds it; other widgets keep theirs.
void unfocus_fields(ImGuiID box, size_t n) {
  // Relies on field_id matching the id InputText really gets; if the two differ, the focus stays
  // with a field that is gone.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (size_t i = 0; i < n; ++i)
    if (g.ActiveId != 0 && g.ActiveId == TypeIn::field_id(box, int(i))) ImGui::ClearActiveID();
}

// Returns nullopt so that show() can cancel in one statement; the commit path ignores that and
// returns its values.
std::nullopt_t close(ImGuiID box, size_t n) {
  kit().temp.remove(box);
  unfocus_fields(box, n);
  return std::nullopt;
}

// Carries the format through the callback's untyped user pointer; it only has to live for the
// InputText call it is passed to.
struct FilterData {
  const TypeInFormat* format;
};

// Removes the characters a number of this format cannot hold, typed or pasted.
int filter_edit(ImGuiInputTextCallbackData* d) {
  const auto* f = static_cast<const FilterData*>(d->UserData)->format;
  // The index moves only past characters that are kept, since a deletion pulls the next one into
  // its place. If "a" is refused in "1a2", index 1 is looked at twice, the second time for "2".
  for (int i = 0; i < d->BufTextLen;) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, d->Buf + i, d->Buf + d->BufTextLen);
    if (n <= 0) break;
    if (type_in::allowed_char(*f, char32_t(c))) i += n;
    else d->DeleteChars(i, n);
  }
  return 0;
}

// The toolkit marks the frame after the window lost the keyboard focus.
bool app_focused() { return !ImGui::GetIO().AppFocusLost; }

}  // namespace

ImGuiID TypeIn::box_id(ImGuiID host) { return combine(host, "type in"); }
// The text field's own id: "##f" under the field's id, as the toolkit hashes it.
ImGuiID TypeIn::field_id(ImGuiID box, int i) {
  // Mirrors the PushOverrideID and "##f" pair in show(); change them together.
  return ImHashStr("##f", 0, combine(box, "field", uint64_t(i)));
}

namespace type_in {
// A text equal to its opening text yields an empty entry, so Enter without an edit does not
// replace a value by its rounded display: 0.3337 shown as 0.33 stays 0.3337.
std::vector<std::optional<float>> commit_values(const TypeInFormat& f, const TypeInState& s) {
  std::vector<std::optional<float>> out(s.texts.size());
  for (size_t i = 0; i < s.texts.size(); ++i)
    if (i >= s.opening_texts.size() || s.texts[i] != s.opening_texts[i])
      out[i] = parse_value(f, s.texts[i]);
  return out;
}
}  // namespace type_in

std::optional<std::vector<std::optional<float>>> TypeIn::show(
    const Response& host, const Theme& theme, const std::string& title,
    const std::vector<TypeInField>& fields, const TypeInFormat& format) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID box = box_id(host.id);
  const uint64_t now = uint64_t(std::max(ImGui::GetFrameCount(), 0));
  TempStore& store = kit().temp;
  TypeInState st;
  // A double click starts afresh from the host's current values, even if a box is already open for
  // it.
  if (host.double_clicked) {
    for (const TypeInField& f : fields) st.texts.push_back(type_in::format_value(format, f.value));
    st.opening_texts = st.texts;
    st.opened_frame = st.last_frame = now;
  } else {
    const TypeInState* kept = store.get<TypeInState>(box);
    if (!kept) return close(box, fields.size());
    st = *kept;
    // The box survives only if the host was shown in the frame directly before: last seen in 10,
    // it goes on in 11 but closes in 12.
    if (st.last_frame + 1 < now) return close(box, fields.size());
  }
  // A host scrolled or clipped out of view closes its box (edges count as inside).
  const ImRect clip = g.CurrentWindow ? g.CurrentWindow->ClipRect : ImRect(0, 0, FLT_MAX, FLT_MAX);
  const ImRect& hr = host.rect;
  if (hr.Max.x < clip.Min.x || hr.Min.x > clip.Max.x || hr.Max.y < clip.Min.y || hr.Min.y > clip.Max.y)
    return close(box, fields.size());
  // A host turned disabled while its box is open cancels the box, as Escape does.
  if (host.disabled || pressed(SDLK_ESCAPE)) return close(box, fields.size());
  st.last_frame = now;
  // The number of fields may change while the box is open, and the loop below indexes texts by
  // field.
  st.texts.resize(fields.size());
  // The longer of the two range ends sizes the fields. If it has 4 characters, w is 5, the field
  // is 6 digits wide plus padding and the buffer takes 7 characters and the terminator.
  const size_t L = std::max(type_in::format_value(format, format.min).size(),
                            type_in::format_value(format, format.max).size());
  const size_t w = L + 1;
  const bool labelled = std::any_of(fields.begin(), fields.end(),
                                    [](const TypeInField& f) { return !f.label.empty(); });

  char name[64];
  // The opening frame in the name gives each opening a new window, so nothing the toolkit keeps by
  // window carries over from an earlier one.
  std::snprintf(name, sizeof name, "##typein%08X_%llu", unsigned(box),
                static_cast<unsigned long long>(st.opened_frame));
  ImGui::SetNextWindowPos(ImVec2((hr.Min.x + hr.Max.x) * 0.5f, hr.Max.y + 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, g.Style.PopupRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, g.Style.PopupBorderSize);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  // Repeated each frame, so a window raised since then does not cover the box.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const auto label = [&](const std::string& text, FontId font, Color32 c) {
    const FontUse u = font_use(font);
    ImGui::PushFont(u.font);
    // The window scale makes up the difference between the font's own size and the wanted one: 11
    // from a font of 22 at scale 1 needs 0.5.
    ImGui::SetWindowFontScale(u.font && u.font->FontSize > 0 ? u.size / (u.font->FontSize * u.font->Scale)
                                                             : 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, c.to_imgui());
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
  };
  if (!title.empty()) {
    label(title, prop_font(11), theme.text);
    ImGui::SameLine();
  }
  label(type_in::range_hint(format), mono_font(10), theme.text_dim);

  const FontId field_font = mono_font(11);
  const float field_w = measure_text(std::string(w + 1, '0'), field_font).x + 8;
  bool lost_focus = false, focused = false;
  const bool enter_key = pressed(SDLK_RETURN) || pressed(SDLK_KP_ENTER);
  // Asks again each frame until a field has held the focus once, but not while the application
  // itself lacks it.
  const bool ask_focus = !st.had_focus && app_focused();
  if (labelled) ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 3));
  for (size_t i = 0; i < fields.size(); ++i) {
    if (labelled) {
      if (!fields[i].label.empty()) label(fields[i].label, prop_font(11), theme.text_dim);
      else ImGui::Dummy(ImVec2(0, 0));
      ImGui::SameLine(0, 6);
    }
    const ImGuiID fid = combine(box, "field", uint64_t(i));
    std::string& text = st.texts[i];
    std::vector<char> buf(w + 3, '\0');
    // One byte less than the buffer is copied at most, so the last zero stays as terminator.
    std::copy_n(text.begin(), std::min(text.size(), w + 2), buf.begin());
    if (i == 0 && ask_focus) ImGui::SetKeyboardFocusHere();
    const FontUse u = font_use(field_font);
    ImGui::PushFont(u.font);
    ImGui::SetWindowFontScale(u.font && u.font->FontSize > 0 ? u.size / (u.font->FontSize * u.font->Scale)
                                                             : 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
    ImGui::SetNextItemWidth(field_w);
    FilterData fd{&format};
    ImGui::PushOverrideID(fid);
    ImGui::InputText("##f", buf.data(), buf.size(),
                     ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackEdit,
                     filter_edit, &fd);
    ImGui::PopID();
    ImGui::PopStyleVar();
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
    text = buf.data();
    // Both queries refer to the last item and must come before another one is submitted.
    lost_focus |= ImGui::IsItemDeactivated();
    focused |= ImGui::IsItemActive();
  }
  if (labelled) ImGui::PopStyleVar();
  // Taken before End, after which the current window is no longer the box.
  const ImRect layer = ImGui::GetCurrentWindow()->Rect();
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  const ImVec2 mp = ImGui::GetIO().MousePos;
  bool any_press = false;
  for (int b = 0; b < 3; ++b) any_press |= ImGui::IsMouseClicked(b);
  const bool outside = any_press && !(mp.x >= layer.Min.x && mp.x <= layer.Max.x &&
                                      mp.y >= layer.Min.y && mp.y <= layer.Max.y);
  focused = focused && app_focused();
  // Enter counts only in the frame in which a field gives up the focus.
  const bool enter = lost_focus && enter_key;
  // The earlier state is needed below: a box still waiting for its first focus must not be taken
  // for one that lost it.
  const bool had = st.had_focus;
  st.had_focus = had || focused;
  // The toolkit moves the focus on Tab over one frame in which no field holds it; Tab wraps
  // within the box's layer, so it never takes the focus out of the box.
  const bool tabbing = pressed(SDLK_TAB);
  // Enter, a press outside and lost focus, including that of the whole application, all commit;
  // Escape has already returned above.
  if (enter || outside || (!focused && had && !tabbing)) {
    const auto values = type_in::commit_values(format, st);
    close(box, fields.size());
    return values;
  }
  // Reached only while the box stays open; without this the next frame would find no state, or an
  // outdated one, and close it.
  store.insert(box, std::move(st));
  return std::nullopt;
}

}  // namespace deckwork
