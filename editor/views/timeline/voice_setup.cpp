/*
 * Draws the setup menu of one voice as a two-column table of instrument, octave, key source, key
 * range and arpeggio, and reports what the user asked for. Each row reads the current settings
 * from the env and writes requests into a result that starts empty, so a setting takes effect only
 * when the caller applies it and passes the new value in on a later frame. The state carries the
 * text being typed between frames and the rectangle of each control as last drawn, under a name.
 * The two text helpers at the end, for instrument numbers and arpeggio speed, sit outside the
 * anonymous namespace.
 */
#include "views/timeline/voice_setup.h"

#include "ui/note_names.h"
#include "ui/number_field.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace app {

namespace {

using deckwork::Anchor;
using deckwork::Painter;

// Text at the layout cursor, as one item.
ImRect setup_text(std::string_view text, deckwork::Color32 c, float size = 13) {
  const deckwork::FontId font = deckwork::prop_font(size);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 ts = deckwork::measure_text(text, font);
  // At least the height of a framed widget, so that text centred in it lines up with the fields
  // and buttons on the same row.
  const float h = std::max(ts.y, ImGui::GetFrameHeight());
  // The painter doesn't move ImGui's cursor; the Dummy reserves the space and is the item that
  // SameLine and last_item refer to.
  ImGui::Dummy(ImVec2(ts.x, h));
  Painter::window(at, ImVec2(at.x + ts.x + 1, at.y + h)).text(ImVec2(at.x, at.y + h / 2), Anchor::LeftCenter, text, font, c);
  return ImRect(at, ImVec2(at.x + ts.x, at.y + h));
}

ImRect last_item() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

// A one-line text field showing `shown` until it is edited; the text when it was committed
// (Enter, or the field left after an edit).
std::optional<std::string> setup_field(VoiceSetupState& st, const char* id, std::string& edit, const std::string& shown,
                                       float width, const char* name) {
  // Asked before the field is drawn: while it is being edited the buffer is filled from the kept
  // text, otherwise from the current setting, so a change made elsewhere shows up at once.
  const bool active = ImGui::GetActiveID() == ImGui::GetID(id);
  std::array<char, 48> buf{};
  const std::string& now = active ? edit : shown;
  std::snprintf(buf.data(), buf.size(), "%s", now.c_str());
  ImGui::SetNextItemWidth(deckwork::scaled(width));
  const bool enter = ImGui::InputText(id, buf.data(), buf.size(),
                                      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  // Copied on idle frames too, so the first frame of an edit starts from the text that was on show
  // and not from an older edit.
  edit = buf.data();
  st.drawn[name] = last_item();
  if (enter || ImGui::IsItemDeactivatedAfterEdit()) return edit;
  return std::nullopt;
}

bool small_x(VoiceSetupState& st, const char* id, const char* name, const char* hover) {
  ImGui::SameLine();
  const bool clicked = ImGui::SmallButton(id);
  st.drawn[name] = last_item();
  if (ImGui::IsItemHovered()) deckwork::tooltip(hover);
  return clicked;
}

// A number field `width` wide in all with a "-" and a "+" after it: a drag, or a number typed after
// a double-click or Ctrl+click and taken when the typing ends; the buttons step by one. Its
// rectangle, buttons and all, is drawn[name]. The new value, kept to lo..hi, when it changed.
std::optional<int> stepped_field(VoiceSetupState& st, const char* id, int value, int lo, int hi, float width,
                                 const char* name) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float button = ImGui::GetFrameHeight();
  // The width covers the buttons as well: 90 px with 19 px buttons and 4 px gaps leaves 90 - 2 *
  // 23 = 44 for the number. The floor of 1 keeps it positive when the buttons need more than there
  // is.
  const float field = std::max(1.0f, deckwork::scaled(width) - 2 * (button + style.ItemInnerSpacing.x));
  ImGui::BeginGroup();
  // The id scope keeps "##value", "-" and "+" of one stepped field apart from those of another in
  // the same window.
  ImGui::PushID(id);
  std::optional<int> out = number_field("##value", value, lo, hi, false, field, 0.05f);
  // Holding a button down keeps stepping. Each step counts from the value passed in, so it goes on
  // only as the caller feeds the result back.
  ImGui::PushButtonRepeat(true);
  ImGui::SameLine(0, style.ItemInnerSpacing.x);
  if (ImGui::Button("-", ImVec2(button, button)) && value > lo) out = value - 1;
  ImGui::SameLine(0, style.ItemInnerSpacing.x);
  if (ImGui::Button("+", ImVec2(button, button)) && value < hi) out = value + 1;
  ImGui::PopButtonRepeat();
  ImGui::PopID();
  ImGui::EndGroup();
  st.drawn[name] = last_item();
  return out;
}

void row_label(const char* text, const deckwork::Theme& t) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  setup_text(text, t.text);
  ImGui::TableSetColumnIndex(1);
}

void instrument_row(VoiceSetupState& st, const VoiceSetupEnv& env, VoiceSetupResult& out) {
  const deckwork::Theme& t = env.theme;
  row_label("Instrument", t);
  const uint8_t shown = env.own_instrument.value_or(env.toolbar_instrument);
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", unsigned(shown));
  // Text that doesn't parse changes nothing, and a number past the last instrument becomes the
  // last one: "FF" with last_instrument 0x1F asks for 1F.
  if (auto typed = setup_field(st, "##voice_instr", st.instrument_text, hex, 40, "instrument"))
    if (auto n = instrument_number_parser(*typed)) out.instrument = std::optional<uint8_t>(std::min(*n, env.last_instrument));
  ImGui::SameLine();
  setup_text(shown < env.instrument_names.size() ? env.instrument_names[shown] : std::string(), t.text_dim);
  if (env.own_instrument) {
    // The request is set but holds an empty value, which means dropping the voice's own
    // instrument; a request left unset means no change.
    if (small_x(st, "x##instr_x", "instrument_x", "Play the toolbar's instrument")) out.instrument = std::optional<uint8_t>();
  } else {
    ImGui::SameLine();
    setup_text("(the toolbar's)", t.text_dim);
  }
}

void octave_row(VoiceSetupState& st, const VoiceSetupEnv& env, VoiceSetupResult& out) {
  const deckwork::Theme& t = env.theme;
  row_label("Octave", t);
  const int oct = std::min<int>(env.own_octave.value_or(env.toolbar_octave), 7);
  if (const auto o = stepped_field(st, "##voice_oct", oct, 0, 7, 90, "octave"))
    out.octave = std::optional<uint8_t>(uint8_t(*o));
  // Testing out.octave too brings up the x in the very frame the octave is first changed, before
  // env carries it. A click on the x replaces a step made in that frame.
  if (env.own_octave || out.octave) {
    if (small_x(st, "x##oct_x", "octave_x", "Play at the toolbar's octave")) out.octave = std::optional<uint8_t>();
  } else {
    ImGui::SameLine();
    setup_text("(the toolbar's)", t.text_dim);
  }
}

void keys_from_row(VoiceSetupState& st, const VoiceSetupEnv& env, VoiceSetupResult& out) {
  const deckwork::Theme& t = env.theme;
  row_label("Keys from", t);
  const auto choice = [&](const char* label, VoiceKeysFrom which, const std::string& name, const char* hover) {
    // Clicking the source already chosen reports nothing.
    if (ImGui::RadioButton(label, env.keys_from == which) && !(env.keys_from == which)) out.keys_from = which;
    st.drawn[name] = last_item();
    if (hover && ImGui::IsItemHovered()) deckwork::tooltip(hover);
  };
  choice("Any", {VoiceKeysFrom::Any, 0}, "any", "Every controller and the computer's keys, except those another voice has");
  choice("The computer's keys", {VoiceKeysFrom::Computer, 0}, "computer", nullptr);
  for (std::size_t c = 0; c < env.controllers.size(); ++c) {
    const VoiceKeysFrom which{VoiceKeysFrom::Controller, c};
    const std::string id = "##keys_ctl" + std::to_string(c);
    // Grouped so that the last item after EndGroup is the whole line, for the click test and for
    // the recorded rectangle.
    ImGui::BeginGroup();
    const bool mark = ImGui::RadioButton(id.c_str(), env.keys_from == which);
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Without a badge callback the rectangle stays empty and only the small gap is reserved before
    // the name. Badges count from 1, the controllers from 0.
    ImRect b(at, at);
    if (env.badge) b = env.badge(ImVec2(at.x, at.y + ImGui::GetFrameHeight() / 2), c + 1);
    ImGui::Dummy(ImVec2(b.GetWidth() + deckwork::scaled(4), ImGui::GetFrameHeight()));
    ImGui::SameLine();
    setup_text(env.controllers[c], t.text);
    ImGui::EndGroup();
    // The mark, the badge and the label pick it alike.
    const bool picked = mark || ImGui::IsItemClicked(ImGuiMouseButton_Left);
    st.drawn["controller " + std::to_string(c + 1)] = last_item();
    if (picked && !(env.keys_from == which)) out.keys_from = which;
  }
}

void key_range_row(VoiceSetupState& st, const VoiceSetupEnv& env, VoiceSetupResult& out) {
  const deckwork::Theme& t = env.theme;
  row_label("Keys", t);
  // Only a voice bound to one controller has an editable range; for the other sources the row just
  // says so.
  if (env.keys_from.kind == VoiceKeysFrom::Controller) {
    auto [lo, hi] = env.range;
    bool changed = false;
    if (auto typed = setup_field(st, "##range_low", st.low_text, note_label(lo), 52, "low"))
      if (auto n = parse_midi_note(*typed)) lo = *n, changed = true;
    ImGui::SameLine();
    setup_text("to", t.text_dim);
    ImGui::SameLine();
    if (auto typed = setup_field(st, "##range_high", st.high_text, note_label(hi), 52, "high"))
      if (auto n = parse_midi_note(*typed)) hi = *n, changed = true;
    // The ends may be typed in either order: a low of 72 against a high of 60 gives 60..72. An end
    // whose text isn't a note keeps its old value.
    if (changed) out.range = std::pair{std::min(lo, hi), std::max(lo, hi)};
    // The x appears only when the range is narrower than the full 0..127, and its click overrides
    // an end typed in the same frame.
    if ((env.range.first != 0 || env.range.second != 127) && small_x(st, "x##range_x", "every_key", "Every key"))
      out.range = std::pair<uint8_t, uint8_t>{0, 127};
  } else {
    setup_text("every key", t.text_dim);
  }
  ImGui::SameLine();
  // Push and pop test the same env flag, which this row never changes, so the style stack stays
  // balanced even when the button is clicked.
  if (env.range_learning) ImGui::PushStyleColor(ImGuiCol_Button, t.accent.to_imgui());
  if (ImGui::Button(env.range_learning ? "Press the lowest and the highest key##range_learn" : "Learn##range_learn"))
    out.toggle_range_learn = true;
  if (env.range_learning) ImGui::PopStyleColor();
  st.drawn["learn"] = last_item();
  if (ImGui::IsItemHovered()) deckwork::tooltip("Takes the range from the next two keys a controller plays");
}

void arp_rows(VoiceSetupState& st, const VoiceSetupEnv& env, VoiceSetupResult& out) {
  const deckwork::Theme& t = env.theme;
  const float h = deckwork::scaled(18);
  row_label("Arp", t);
  std::size_t on = env.arp ? 1 : 0;
  const deckwork::Response r = deckwork::Segmented{on, {"Off", "On"}, {}, {}, h}.show("voice_arp", t);
  st.drawn["arp"] = r.rect;
  // The switch writes the chosen segment into `on`; a toggle is asked for only if that differs
  // from the current state.
  if (on != (env.arp ? 1u : 0u)) out.toggle_arp = true;
  row_label("Order", t);
  ImGui::BeginDisabled(!env.arp);
  std::size_t order = std::min<std::size_t>(env.arp_order, 2);
  const deckwork::Response o = deckwork::Segmented{order, {"Up", "Down", "As played"}, {}, {}, h}.show("voice_arp_order", t);
  st.drawn["order"] = o.rect;
  if (env.arp && order != env.arp_order) out.arp_order = uint8_t(order);
  ImGui::EndDisabled();
  row_label("Speed", t);
  ImGui::BeginDisabled(!env.arp);
  // The setting counts from 0 and the field from 1: a stored 5 shows as 6 frames, and stepping up
  // to 7 reports 6. Stored values above 15 show as 16.
  const int frames = std::min<int>(env.arp_speed, 15) + 1;
  if (const auto f = stepped_field(st, "##voice_arp_speed", frames, 1, 16, 90, "speed"); f && env.arp)
    out.arp_speed = uint8_t(*f - 1);
  ImGui::SameLine();
  const unsigned shown = unsigned(frames);
  // The field already shows the number, so it and the space after it are cut off: "6 frames a
  // step" leaves "frames a step".
  setup_text(arp_speed_text(shown).substr(std::to_string(shown).size() + 1), env.arp ? t.text : t.text_dim);
  ImGui::EndDisabled();
}

}  // namespace

// Reads a hexadecimal number of 0 to FF, ignoring a colon and whatever follows it, outer blanks
// and one leading plus: "1f: Bass" gives 31. Empty text, any other character or a larger value
// gives nothing.
std::optional<uint8_t> instrument_number_parser(std::string_view text) {
  text = text.substr(0, text.find(':'));
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = v * 16 + unsigned(d);
    // Checked after each digit, so a long run of digits is refused before the sum can overflow;
    // "100" stops here at 256.
    if (v > 255) return std::nullopt;
  }
  return uint8_t(v);
}

// arp_rows cuts the number off the front by its length plus one, so the text must begin with the
// plain number and a single space.
std::string arp_speed_text(unsigned frames) {
  return std::to_string(frames) + (frames == 1 ? " frame a step" : " frames a step");
}

VoiceSetupResult voice_header_menu(VoiceSetupState& st, const VoiceSetupEnv& env) {
  VoiceSetupResult out;
  const deckwork::Theme& t = env.theme;
  // Rectangles from the frame before are dropped, so a control that isn't drawn this time, such as
  // an x, leaves no entry behind.
  st.drawn.clear();
  setup_text("V" + std::to_string(env.voice + 1) + " plays along", t.text_dim);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(deckwork::scaled(5), deckwork::scaled(3)));
  // The voice number in the table's id gives each voice's menu its own ids for the table and the
  // fields inside it.
  const std::string grid = "voice_menu" + std::to_string(env.voice);
  if (ImGui::BeginTable(grid.c_str(), 2, ImGuiTableFlags_SizingFixedFit)) {
    instrument_row(st, env, out);
    octave_row(st, env, out);
    keys_from_row(st, env, out);
    key_range_row(st, env, out);
    arp_rows(st, env, out);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::Separator();
  // The learn part is optional and draws itself below the table; when it returns true the caller
  // is asked to close the menu.
  if (env.learn_part && env.learn_part()) out.close = true;
  return out;
}

}  // namespace app
