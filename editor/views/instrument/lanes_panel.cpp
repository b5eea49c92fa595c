// The LANES column and its panel: the tabs, the header strip with New, Clone, Clear and the
// slot's program picker (or the Arp tab's pick row of an instrument without an arpeggio), the
// speed row, the add cells of an empty slot and the step grid's frame (shown steps, column
// width and zoom, sideways scroll, reach shading, first-cell marker, hovered step), and the
// waiting loop, speed and rate changes the page applies once the pointer is let go.
#include "views/instrument/lanes_parts.h"
#include "views/instrument/picker.h"

#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/lib_lanes.h"

#include "ui/view_helpers.h"

#include "deckwork/controls/knob.h"
#include "deckwork/controls/section.h"
#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace instrument {

using deckwork::Anchor;
using deckwork::Painter;

// ---- Texts and readings

namespace {

// The result is a view into the caller's characters, so it lasts no longer than they do. The casts
// to unsigned char are needed because isspace is undefined for a negative char, which a byte above
// 127 can be.
std::string_view trim_view(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

constexpr std::array<const char*, 6> kSlotNames{"Pitch", "Waveform", "Pulse", "Filter", "Vibrato", "Arp"};
// The entries are slot numbers, not tab positions: Waveform (slot 1) stands first and Pitch (slot
// 0) second. kSlotNames is indexed by the slot number.
constexpr std::array<uint8_t, 6> kTabOrder{1, 0, 2, 3, 4, 5};

}  // namespace

// Returns a position on the Rate field's scale, not the rate itself: 0 is the voice's rate and i
// is rate d + i - 1, where d is the lowest rate allowed. With d = 2, "Rate 4x" is cut down to "4"
// and gives 4 - 2 + 1 = 3, which rate_field turns back into 2 + 3 - 1 = 4. Text that can't be read
// gives nullopt, which leaves the rate as it was.
std::optional<float> parse_lane_rate(uint8_t d, std::string_view text) {
  std::string t(trim_view(text));
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  std::string_view v(t);
  while (v.starts_with("rate")) v.remove_prefix(4);
  v = trim_view(v);
  while (v.ends_with("x")) v.remove_suffix(1);
  v = trim_view(v);
  // Nothing left to read, be it an emptied field or the bare word "rate", means the voice's rate.
  if (v.empty()) return 0.0f;
  if (v.size() == 1 && (v == "+" || v == "-")) return std::nullopt;
  if (v == "v") return 0.0f;
  // The field opens with lane_rate_text's own wording, so "Voice rate" has to read back as 0 when
  // it is confirmed unchanged.
  if (v.size() >= 5 && v.starts_with("voice")) return 0.0f;
  if (v.starts_with("+")) v.remove_prefix(1);
  // At most three characters, so n stays at or below 999 and the range test after the loop sees
  // the true number.
  if (v.empty() || v.size() > 3) return std::nullopt;
  unsigned n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + unsigned(c - '0');
  }
  if (n > 255) return std::nullopt;
  // A number below the lowest rate is no error but falls back to the voice's rate: with d = 2, "1"
  // gives 0.
  if (n < d) return 0.0f;
  // Rates from 17 to 255 are taken as 16, the top of the scale: with d = 1, "20" gives 16 - 1 + 1
  // = 16.
  return float(std::min(n, 16u) - d + 1);
}

std::string lane_rate_text(uint8_t rate) { return rate == 0 ? "Voice rate" : "Rate " + std::to_string(rate) + "x"; }

// Writes a pitch cell in one of two readings. A fixed value is a note number counted from 1, so 1
// is "C-0" and 49 is "C-4"; otherwise the value is a signed offset, with 0 and 127 having texts of
// their own. parse_note_name and parse_pitch_number read the two kinds back.
std::string pitch_step_text(int32_t value, bool fixed, bool hex) {
  if (fixed) {
    static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    // The clamp keeps both the name index and the octave in range: 0 and below read as "C-0", 95
    // and above as "A#7".
    const int d = std::min(std::max(value - 1, 0), 94);
    return std::string(kNames[d % 12]) + std::to_string(d / 12);
  }
  if (value == 0) return "0";
  if (value == 127) return "FIX";
  // The low byte is taken as signed, so a cell stored as 244 reads as -12, or as "-0C" in hex.
  const int8_t o = int8_t(uint8_t(value));
  char b[16];
  // The byte is widened to int before abs, so -128 has a magnitude: it prints as "-80".
  if (hex) std::snprintf(b, sizeof b, "%c%02X", o < 0 ? '-' : '+', unsigned(std::abs(int(o))));
  else std::snprintf(b, sizeof b, "%+d", int(o));
  return b;
}

// Reads a signed number and leaves the range to the caller: the result can reach 9999 in decimal
// and 65535 in hex, either way in sign. Empty text, a sign alone or a stray character gives
// nullopt.
std::optional<int> parse_pitch_number(std::string_view text, bool hex) {
  std::string_view t = trim_view(text);
  if (t.empty()) return std::nullopt;
  bool neg = false;
  if (hex) {
    // A hex number has to open with a sign or a digit, so a note name such as "C4" is refused here
    // instead of being read as 196. Typed as "0C4" or "+C4" it is a number.
    if (!(t[0] == '+' || t[0] == '-' || std::isdigit(static_cast<unsigned char>(t[0])))) return std::nullopt;
    if (t[0] == '+' || t[0] == '-') neg = t[0] == '-', t.remove_prefix(1);
    // Four digits at most, counted after the sign, which also keeps n from overflowing.
    if (t.empty() || t.size() > 4) return std::nullopt;
    int n = 0;
    for (char c : t) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      n = n * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
    }
    return neg ? -n : n;
  }
  if (t[0] == '+') t.remove_prefix(1);
  if (!t.empty() && t[0] == '-') neg = true, t.remove_prefix(1);
  if (t.empty() || t.size() > 4) return std::nullopt;
  int n = 0;
  for (char c : t) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return neg ? -n : n;
}

// Gives the same numbering that pitch_step_text writes for a fixed pitch: semitone + 12 * octave +
// 1. "G#3" is 8 + 36 + 1 = 45, and 45 is written as "G#3" again. The dash after the letter is only
// a filler, so "C-4" and "C4" are the same note.
std::optional<uint8_t> parse_note_name(std::string_view text) {
  std::string_view t = trim_view(text);
  if (t.empty()) return std::nullopt;
  // Semitones above C, indexed by the letter's distance from A; A and B are the high ones because
  // an octave starts at C.
  static constexpr int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  const char l = char(std::toupper(static_cast<unsigned char>(t[0])));
  if (l < 'A' || l > 'G') return std::nullopt;
  int semi = kSemis[l - 'A'];
  t.remove_prefix(1);
  if (!t.empty() && (t[0] == '-' || t[0] == '#')) {
    // The sharp is plain addition, so it may run into the next octave: "B#3" is 12 + 36 + 1 = 49,
    // the same as "C-4".
    if (t[0] == '#') ++semi;
    t.remove_prefix(1);
  }
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t.size() > 3) return std::nullopt;
  int octave = 0;
  for (char c : t) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    octave = octave * 10 + (c - '0');
  }
  const int note = semi + 12 * octave + 1;
  // The range runs from "C-0" (1) to "A#7" (95). "B-7" would be 96 and is refused, not clamped.
  if (note < 1 || note > 95) return std::nullopt;
  return uint8_t(note);
}

// Takes a bare hex byte or one with "$", "0x" or "+" before it. The prefixes are stripped in that
// order, so "$1F", "0x1F" and "1F" all give 31.
std::optional<uint8_t> parse_hex_byte(std::string_view text) {
  std::string_view t = trim_view(text);
  while (t.starts_with("$")) t.remove_prefix(1);
  if (t.starts_with("0x") || t.starts_with("0X")) t.remove_prefix(2);
  if (t.starts_with("+")) t.remove_prefix(1);
  // Eight hex digits fill a 32-bit unsigned exactly, so n can't wrap round and slip under the 255
  // test. Leading zeros are allowed: "0001F" is 31.
  if (t.empty() || t.size() > 8) return std::nullopt;
  unsigned n = 0;
  for (char c : t) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  if (n > 255) return std::nullopt;
  return uint8_t(n);
}

// Picks the value range the pitch bars are drawn in. Zero is in it whatever the bars hold, because
// mn and mx start there; a narrow spread is padded to 20 and a margin of 2 is added at each end.
// For 0, 4, 7 the pad is 13, so lo = 0 - 6 - 2 = -8 and hi = 7 + 7 + 2 = 16.
std::pair<float, float> pitch_fitted_range(const std::vector<int32_t>& bars) {
  int mn = 0, mx = 0;
  for (int32_t v : bars) mn = std::min(mn, int(v)), mx = std::max(mx, int(v));
  const int pad = std::max(0, 20 - (mx - mn));
  int lo = mn - pad / 2 - 2, hi = mx + pad - pad / 2 + 2;
  // A range that sticks out past -64 or 63 is shifted back in, so its height is kept where there
  // is room. A single bar of 63 gives -2 to 65 at first and ends as -4 to 63.
  if (lo < -64) hi += -64 - lo, lo = -64;
  if (hi >= 64) lo = std::max(-64, lo - (hi - 63)), hi = 63;
  return {float(lo), float(hi)};
}

// The same fitting for byte tables, but without holding zero in view: the spread is at least 16
// and the margin 8. For 100 and 104 the pad is 12, giving 86 to 118.
std::pair<float, float> table_fitted_range(const std::vector<int32_t>& values) {
  // An empty list has no smallest element to dereference below, so it gets the full byte range.
  if (values.empty()) return {0, 255};
  const auto [a, b] = std::minmax_element(values.begin(), values.end());
  const int mn = *a, mx = *b;
  const int pad = std::max(0, 16 - (mx - mn));
  int lo = mn - pad / 2 - 8, hi = mx + pad - pad / 2 + 8;
  // As with pitch, an overrun is moved to the other end: a table of only zeros gives -16 to 16 at
  // first and ends as 0 to 32.
  if (lo < 0) hi += -lo, lo = 0;
  if (hi > 255) lo = std::max(0, lo - (hi - 255)), hi = 255;
  return {float(lo), float(hi)};
}

// Turns a lane's data indices into positions among the steps on screen. The result's first is the
// data index of shown step 0, so adding it to a shown position leads back to the data. Other code
// here relies on that for hovering, follow cursors and loop edits.
ShownSteps shown_steps(uint8_t slot, std::size_t window_first, const std::vector<int32_t>& steps, uint8_t start,
                       uint8_t loop, uint8_t end) {
  ShownSteps s;
  s.first = window_first;
  s.steps = steps;
  const std::size_t S = start, P = loop, E = end;
  // In the pitch and waveform slots the first cell is set apart when it is played once only: the
  // loop goes back to somewhere else, or the end lies at or before the start. It is kept if the
  // window doesn't begin at the start or if it is the sole step, as nothing would be left to show.
  s.split = slot <= 1 && window_first == S && (P != S || E <= S) && steps.size() > 1;
  if (s.split) {
    // With start 4, loop 5, end 8 and five steps from index 4, the first cell goes and four steps
    // remain from index 5. Start then reads 0, loop 0 and end 3.
    s.steps.erase(s.steps.begin());
    ++s.first;
  }
  const std::size_t n = s.steps.size();
  // Indices before the shown steps go to 0 and those past them to the last step, so start, loop
  // and end can be used as columns. With no steps at all it gives 0.
  auto shown = [&](std::size_t x) { return x < s.first ? std::size_t(0) : std::min(x - s.first, n ? n - 1 : 0); };
  s.start = shown(S), s.loop = shown(P), s.end = shown(E);
  return s;
}

// ---- Small widgets

bool lane_button(const ListFrame& f, const char* id, const std::string& label, const std::string& tip, bool enabled, bool lit,
                 float text_size) {
  const deckwork::Theme& t = *f.in.theme;
  const deckwork::FontId font = deckwork::prop_font(text_size);
  const ImVec2 sz = deckwork::measure_text(label, font);
  if (!enabled) ImGui::BeginDisabled();
  const deckwork::Response r = deckwork::area(id, ImVec2(sz.x + 14, sz.y + 6), deckwork::Sense::Click);
  if (!enabled) ImGui::EndDisabled();
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), lit ? t.accent : r.hovered ? t.widget_hover : t.widget);
  p.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), 1, t.border);
  p.text(r.rect.GetCenter(), Anchor::Center, label, font, lit ? t.text_strong : enabled ? t.text : t.text_dim);
  // Tested against the rectangle and not r.hovered, so that a disabled button can still tell why
  // it is disabled, as a refused Clear does.
  if (!tip.empty() && app::pointer_over(r.rect)) deckwork::tooltip(tip);
  return enabled && r.clicked;
}

void lane_label(const std::string& text, float size, deckwork::Color32 c, const std::string& tip) {
  const deckwork::FontId font = deckwork::prop_font(size);
  const ImVec2 sz = deckwork::measure_text(text, font);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The Dummy takes the room in the layout and is the item the hover test below asks about; the
  // text is painted over it.
  ImGui::Dummy(ImVec2(sz.x + 2, sz.y + 2));
  Painter::window(at, ImVec2(at.x + sz.x + 4, at.y + sz.y + 4)).text(ImVec2(at.x, at.y + 1), Anchor::LeftTop, text, font, c);
  if (!tip.empty() && ImGui::IsItemHovered()) deckwork::tooltip(tip);
}

namespace {

LanesState& lanes(ListFrame& f) { return f.st.lanes; }

// The Rate field: a drag over the rate's index (8 points an index), a double click to type it.
std::optional<uint8_t> rate_field(ListFrame& f, uint8_t slot) {
  // Draws the field and returns a rate only in a frame where the user changed it. Nothing is
  // written here: the callers hand the result to stage_rate, and apply_lanes_pending writes it
  // later.
  LanesState& ls = lanes(f);
  const uint8_t instr = f.in.open;
  const std::optional<lib::LaneRate> r = lib::lane_rate(instr, slot);
  if (!r) return std::nullopt;
  uint8_t shown = r->rate;
  // A rate that waits to be applied is shown in place of the stored one, or the field would jump
  // back during a drag. Slots 0 and 1 count as one here, so a rate waiting for either shows in
  // both.
  if (ls.pending_rate && (*ls.pending_rate)[0] == instr &&
      (((*ls.pending_rate)[1] <= 1 && slot <= 1) || (*ls.pending_rate)[1] == slot))
    shown = (*ls.pending_rate)[2];
  const uint8_t d = r->lowest;
  // The last index on the scale: index 0 is the voice's rate and the rest run from d to 16. With d
  // = 2, top is 15 and rate_of(15) = 2 + 15 - 1 = 16.
  const int top = 17 - d;
  // A stored rate below the lowest one is treated as the lowest, index 1, which keeps the drag's
  // starting point on the scale.
  const int index = shown == 0 ? 0 : std::max<int>(shown, d) - d + 1;
  auto rate_of = [&](int i) { return uint8_t(i == 0 ? 0 : d + i - 1); };
  const deckwork::Theme& t = *f.in.theme;
  const float w = deckwork::scaled(76), h = deckwork::scaled(18);
  std::optional<uint8_t> out;
  if (r->greyed) ImGui::BeginDisabled();
  ImGui::PushID("lane_rate");
  if (ls.rate_text) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", ls.rate_text->c_str());
    // Focus is asked for only in the field's first frame. Asked for in every frame, it could not
    // be left by clicking elsewhere.
    if (std::exchange(ls.rate_text_fresh, false)) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(w);
    const bool done = ImGui::InputText("##rate_text", buf, sizeof buf,
                                       ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    *ls.rate_text = buf;
    ls.rects.emplace_back("rate", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // Escape is tested before the deactivation, because it also ends the input: in the other order
    // a cancelled text would be applied.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ls.rate_text.reset();
    else if (done || ImGui::IsItemDeactivated()) {
      // Enter and losing the focus both confirm. Unreadable text, or a rate equal to the one
      // shown, closes the field without a change.
      if (const std::optional<float> i = parse_lane_rate(d, *ls.rate_text))
        if (rate_of(int(*i)) != shown) out = rate_of(int(*i));
      ls.rate_text.reset();
    }
  } else {
    const deckwork::Response a = deckwork::area("rate_drag", ImVec2(w, h), deckwork::Sense::ClickAndDrag);
    ls.rects.emplace_back("rate", a.rect);
    const Painter p = Painter::window(a.rect.Min, a.rect.Max);
    const bool set = shown != 0;
    const deckwork::Color32 fill = set ? t.ok.linear_times(a.hovered || a.dragged ? 0.4f : 0.3f) : a.hovered ? t.widget_hover : t.widget;
    p.rect_filled(a.rect.Min, a.rect.Max, deckwork::Rounding::all(3), fill);
    p.rect_stroke(a.rect.Min, a.rect.Max, deckwork::Rounding::all(3), 1, set ? t.ok : t.border);
    p.text(a.rect.GetCenter(), Anchor::Center, lane_rate_text(shown), deckwork::prop_font(11), r->greyed ? t.text_dim : t.text);
    deckwork::TempStore& store = deckwork::kit().temp;
    const ImGuiID key = ImGui::GetID("rate_from");
    // The index at the start of the drag is kept across frames, and each frame measures the whole
    // travel from the press. Adding up per-frame moves would lose those shorter than half an
    // index.
    if (a.drag_started) store.insert(key, index);
    if (a.dragged)
      if (const int* from = store.get<int>(key)) {
        // From index 3, a drag of 24 points to the right gives 3 + 3 = 6; the clamp stops it at
        // either end of the scale.
        const int i = std::clamp(*from + int(std::lround((a.pointer.x - a.press_origin.x) / 8)), 0, top);
        if (rate_of(i) != shown) out = rate_of(i);
      }
    if (a.double_clicked) {
      ls.rate_text = lane_rate_text(shown);
      ls.rate_text_fresh = true;
    }
    if (app::pointer_over(a.rect))
      deckwork::tooltip(
          r->greyed ? ("Not here: " + *r->greyed + ".").c_str()
                    : "Steps of this lane a frame, for this instrument alone. Voice: its voice's rate.");
  }
  ImGui::PopID();
  if (r->greyed) ImGui::EndDisabled();
  return out;
}

// Keeps only the latest rate, together with its instrument and slot. An empty value leaves a
// waiting rate alone, so a frame without a change doesn't cancel it.
void stage_rate(ListFrame& f, uint8_t slot, std::optional<uint8_t> rate) {
  if (rate) lanes(f).pending_rate = std::array<uint8_t, 3>{f.in.open, slot, *rate};
}

// ---- The tabs

void draw_tabs(ListFrame& f, const std::array<lib::SlotSteps, 6>& views) {
  LanesState& ls = lanes(f);
  const deckwork::Theme& t = *f.in.theme;
  const deckwork::FontId font = deckwork::prop_font(11);
  bool first = true;
  for (uint8_t slot : kTabOrder) {
    // The Arp tab is left out while arpeggio lanes are off; lanes_body has by then moved an open
    // slot 5 back to 0.
    if (slot == 5 && !f.lanes.arp_lane) continue;
    if (!first) ImGui::SameLine(0, 2);
    first = false;
    const float w = std::max(deckwork::measure_text(kSlotNames[slot], font).x + 12, 96.0f);
    // The tabs share one id string, so the slot number is what tells them apart.
    ImGui::PushID(slot);
    const deckwork::Response r = deckwork::area("lane_tab", ImVec2(w, deckwork::scaled(13) + 12), deckwork::Sense::Click);
    ImGui::PopID();
    ls.rects.emplace_back(std::string("tab ") + kSlotNames[slot], r.rect);
    const bool open = ls.open_slot == slot;
    const lib::SlotSteps& v = views[slot];
    // The bar under the name is lit when the slot holds something: a curve counts even if it has
    // no steps.
    const bool has = v.curve || !v.steps.empty();
    const Painter p = Painter::window(r.rect.Min, r.rect.Max);
    p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding{4, 4, 0, 0}, open ? t.bg : r.hovered ? t.widget_hover : t.header);
    p.rect_filled(ImVec2(r.rect.Min.x + 4, r.rect.Max.y - 3), ImVec2(r.rect.Max.x - 4, r.rect.Max.y - 1), {}, has ? t.ok : t.border);
    p.text(ImVec2(r.rect.GetCenter().x, r.rect.GetCenter().y - 1), Anchor::Center, kSlotNames[slot], font, open ? t.text_strong : t.text);
    if (r.clicked) {
      ls.open_slot = slot;
      // An open cell edit belongs to the slot being left, so it is dropped with the switch.
      ls.box_edit.reset();
    }
  }
}

// ---- The header strip

uint8_t& arp_view(ListFrame& f) { return f.arp_view; }

// A row part beside the widgets before it when the width it took last frame (kept under `id`)
// still fits there, else on a line of its own; a part never drawn before is tried beside.
template <class F>
void measured_row(ImGuiID id, F&& body) {
  // The width is measured with one frame's delay: this frame decides by the last one's size, and
  // the size stored at the end serves the next.
  deckwork::TempStore& store = deckwork::kit().temp;
  const float* width = store.get<float>(id);
  ImGui::SameLine(0, 12);
  // The room is measured after SameLine, from the place the part would take beside its neighbours;
  // NewLine then undoes that placing if the part doesn't fit.
  if (ImGui::GetContentRegionAvail().x < (width ? *width : 0.0f)) ImGui::NewLine();
  // The group makes whatever the body draws into one item, so that the size read afterwards is
  // that of the whole part.
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  store.insert(id, ImGui::GetItemRectSize().x);
}

// The arpeggio picker of an instrument without an arpeggio, alone on its row. Its button has the
// id it has in the strip, so a list open here stays open while a hovered arpeggio fills the slot.
void arp_pick_row(ListFrame& f) { arp_picker(f.st.pickers, *f.in.theme, f.in.open, arp_view(f)); }

// Draws the commands for what the slot plays, a curve or a step program, and words them by who
// else plays it. The users come from lib::lane_users; when it has no answer, the strip is left
// out.
void draw_lane_strip(ListFrame& f, uint8_t slot, uint16_t lane, bool is_curve) {
  const std::optional<lib::LaneUsers> u = lib::lane_users(lane, f.in.open, slot);
  if (!u) return;
  const uint8_t instr = f.in.open;
  const std::string noun = is_curve ? "curve" : "program";
  const bool shared = u->users.size() > 1;
  const std::string detail = shared ? "Editing this " + noun + " changes all of them:\n" + u->text +
                                          "\n\nClone first to edit this instrument's alone."
                                    : "Only this instrument plays this " + noun + ":\n" + u->text;
  ImGui::PushID(is_curve ? "lane_strip_curve" : "lane_strip");
  bool after = false;
  // Puts a gap before each button but the first, so New can be left out in the other slots without
  // shifting the row.
  auto next = [&] {
    if (after) ImGui::SameLine(0, 4);
    after = true;
  };
  if (slot == 5) {
    next();
    if (lane_button(f, "new", "New", "A new arpeggio for this instrument alone. Any other instrument on this one keeps it."))
      lib::new_arpeggio(instr);
  }
  next();
  if (lane_button(f, "clone", "Clone",
                  "Put this slot on a private copy of the " + noun +
                      ", so editing it stops changing the other instruments that share it.")) {
    if (is_curve) lib::clone_slot_curve(instr, slot);
    else lib::clone_lane(instr, slot);
  }
  next();
  std::string clear_tip;
  // A refusal goes before the other texts, as the button is then disabled and its tip has to give
  // the reason.
  if (u->clear_refusal) clear_tip = "Cannot clear it here: " + *u->clear_refusal + ".";
  else if (shared)
    clear_tip = "Remove this " + noun + " from this instrument. The " + std::to_string(u->users.size() - 1) +
                " other instrument(s) playing it keep it.";
  else if (is_curve)
    clear_tip = "Remove this curve from this instrument. It stays in the song's curves, where the list can put it back or delete it.";
  else
    clear_tip = "Remove this program from this instrument.";
  if (lane_button(f, "clear", "Clear", clear_tip, !u->clear_refusal)) (void)lib::clear_lane_slot(instr, slot);
  if (is_curve) {
    ImGui::SameLine(0, 8);
    // A curve has its Rate field here because lanes_body draws the speed row, which holds it
    // otherwise, only for step programs.
    stage_rate(f, slot, rate_field(f, slot));
  }
  // The slot's picker at the right of the commands, or its users label where the slot has no
  // picker; on a row of its own when it did not fit there last frame. The picker's ids stand
  // outside the strip's, the same as in the Arp tab's pick row.
  const ImGuiID width_key = ImGui::GetID("picker_width");
  ImGui::PopID();
  const std::string users = "(used by " + std::to_string(u->users.size()) + ")";
  measured_row(width_key, [&] {
    PickerState& ps = f.st.pickers;
    if (is_curve) curve_picker(ps, *f.in.theme, instr, slot, detail);
    else if (slot == 1) wave_picker(ps, *f.in.theme, instr, detail);
    else if (slot == 5) arp_picker(ps, *f.in.theme, instr, arp_view(f), detail);
    else lane_label(users, 11, shared ? f.in.theme->accent : f.in.theme->text_dim, detail);
  });
}

// ---- The speed row

void fit_switch(ListFrame& f, uint8_t slot, const char* range) {
  LanesState& ls = lanes(f);
  LaneValueView& vv = ls.value_view;
  // One value view serves all lanes and is tagged with the instrument and slot it was set for. A
  // lane that doesn't match the tag reads as Fit.
  const bool mine = vv.instrument == f.in.open && vv.slot == slot;
  const FitMode mode = mine ? vv.mode : FitMode::Fit;
  // Any mode other than Fit and Full gets index 2, past both segments, so neither is lit.
  std::size_t sel = mode == FitMode::Fit ? 0 : mode == FitMode::Full ? 1 : 2;
  const std::size_t before = sel;
  const deckwork::Response r = deckwork::Segmented{sel, {"Fit", "Full"}, {}, {}, 16}.show("lane_fit", *f.in.theme);
  if (r.hovered) deckwork::tooltipf("Fit: the lane's own values. Full: all of them, %s.", range);
  // Written only on a change, so a mode that is neither Fit nor Full survives being drawn. The
  // change also takes the view over for this lane if another one held it.
  if (sel != before) {
    if (!mine) vv.instrument = f.in.open, vv.slot = slot;
    vv.mode = sel == 0 ? FitMode::Fit : FitMode::Full;
  }
}

void first_frame_group(ListFrame& f) {
  const deckwork::Theme& t = *f.in.theme;
  const uint8_t instr = f.in.open;
  const uint8_t fw = lib::first_frame(instr);
  // One byte holds the choice: 0 is Shared, $FE and $FF are Carry and everything between is the
  // instrument's own byte.
  const int choice = fw == 0 ? 0 : fw >= 0xFE ? 2 : 1;
  ImGui::SameLine(0, 8);
  lane_label("First frame", 11, t.text_dim,
             "The frame the note starts on. It is not a step -- no walker stands on it -- so it sits apart from the "
             "program, behind the separator.");
  static constexpr std::array<const char*, 3> kNames{"Shared", "Own", "Carry"};
  static constexpr std::array<const char*, 3> kTips{
      "The first frame is the waveform program's own first cell. Editing it changes every instrument that plays this program.",
      "This instrument's own byte: a shared program entered on another control byte, without a copy.",
      "Keep the previous note's waveform and set only the gate (GoatTracker's 1stFrame Wave $FF/$FE)."};
  for (int k = 0; k < 3; ++k) {
    ImGui::SameLine(0, 4);
    // The button is drawn before either condition can skip the rest. A click on the choice already
    // lit does nothing, so pressing Own again doesn't overwrite the byte in use.
    if (!lane_button(f, kNames[size_t(k)], kNames[size_t(k)], kTips[size_t(k)], true, choice == k) || choice == k) continue;
    uint8_t byte = 0;
    if (k == 1) {
      const lib::SlotSteps wave = lib::slot_steps(instr).value_or(std::array<lib::SlotSteps, 6>{})[1];
      const std::optional<uint8_t> b = lib::lane_first_byte(wave.lane);
      // Own starts from the program's first byte, so that the switch itself changes as little as
      // possible. Only 1 to 253 will do, since 0 would read back as Shared and 254 or 255 as
      // Carry; otherwise, or with no byte, it is $41.
      byte = b && *b >= 1 && *b <= 253 ? *b : 0x41;
    } else if (k == 2) {
      byte = 0xFF;
    }
    lib::set_first_frame(instr, byte);
  }
}

void length_block(ListFrame& f, uint8_t slot, const lib::SlotSteps& v) {
  if (v.steps.empty()) return;
  const uint8_t instr = f.in.open;
  const std::size_t n = v.steps.size();
  // The library takes a total number of steps. The count here is the lane's own, with the first
  // cell that step_grid may set apart, unlike the one the resize grip works with.
  if (lane_button(f, "lane_add_step", "+", "One step more at the end.")) lib::resize_lane(instr, slot, n + 1);
  ImGui::SameLine(0, 4);
  if (lane_button(f, "lane_drop_step", "-", slot == 1 && n == 1 ? "Take the waveform program off the instrument." : "One step less at the end."))
    lib::resize_lane(instr, slot, n - 1);
  ImGui::SameLine(0, 10);
  LanesState& ls = lanes(f);
  // The speed is the high four bits of the byte, so $30 shows as 3. A speed still waiting for this
  // lane replaces it, which keeps the knob where the user turned it.
  uint8_t nibble = v.speed >> 4;
  if (ls.pending_speed && (*ls.pending_speed)[0] == instr && (*ls.pending_speed)[1] == slot) nibble = (*ls.pending_speed)[2];
  float value = nibble;
  deckwork::Knob{.step = 1.0f, .value = value, .label = "Speed", .unit = "", .max_text = "", .min = 0, .max = 15,
                 .diameter = 30, .min_width = 0, .hex = f.in.hex_data, .hex_caption = false}
      .show("lane_speed", *f.in.theme);
  if (!std::isnan(value)) {
    // The small addition makes up for float error before the cut: a knob at 2.99995 counts as 3,
    // not 2.
    const uint8_t now = uint8_t(std::clamp(std::trunc(value + 0.0001f), 0.0f, 15.0f));
    // Compared with the value on show, so a knob that isn't touched stages nothing.
    if (now != nibble) ls.pending_speed = std::array<uint8_t, 3>{instr, slot, now};
  }
  ImGui::SameLine(0, 8);
  stage_rate(f, slot, rate_field(f, slot));
}

// Learn chord's button, lit while it learns this lane; a click is the App's to act on.
void learn_chord_button(ListFrame& f, uint8_t slot) {
  ChordLearn& l = lanes(f).learn;
  const bool here = l.here(f.in.open, slot);
  // Marks the frame in which the learning lane's button was last drawn, which tells whether the
  // lane is still on screen.
  if (here) l.last_seen = ImGui::GetFrameCount();
  const char* tip = slot == 0 ? "Play a chord: each key is a step, from the first. Pitch accumulates goes off. Click again to stop."
                              : "Play a chord: each key is a step, from the first. Click again to stop.";
  if (lane_button(f, "learn_chord", "Learn chord", tip, true, here)) l.clicked = slot;
  lanes(f).rects.emplace_back("learn chord", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

void speed_row(ListFrame& f, uint8_t slot, const lib::SlotSteps& v, bool in_use) {
  const deckwork::Theme& t = *f.in.theme;
  ImGui::PushID("lane_speed_row");
  ImGui::BeginGroup();
  if (!in_use) lane_label("Sweep active -- lane bypassed", 11, t.warn);
  // Tells whether something already stands on the row; each part uses it to choose between
  // starting the row and joining it.
  bool any = !in_use;
  if (slot == 0 || slot == 5) {
    if (any) ImGui::SameLine(0, 8);
    learn_chord_button(f, slot);
    any = true;
  }
  if (!v.steps.empty()) {
    if (slot == 0 || slot == 5 || slot == 2 || slot == 3) {
      if (any) ImGui::SameLine(0, 8);
      fit_switch(f, slot, slot == 0 || slot == 5 ? "-64 to +63" : "$00 to $ff");
      any = true;
    } else if (slot == 1) {
      // first_frame_group opens with SameLine, so it needs an item on this row to stand beside.
      // Without this one it would join whatever was drawn before the row.
      if (!any) ImGui::Dummy(ImVec2(0, 1));
      first_frame_group(f);
      any = true;
    }
  }
  // The block stays on the row while the room it took last frame is there.
  LanesState& ls = lanes(f);
  // Works out the room to the right of the last item: the region's right edge less that item's
  // right edge and the gap of 12. With the edge at 600 and the item ending at 380, 208 is left, so
  // a block of 200 stays on the row.
  if (any && ImGui::GetContentRegionAvail().x - ImGui::GetItemRectMax().x + ImGui::GetCursorScreenPos().x - 12 >= ls.block_width)
    ImGui::SameLine(0, 12);
  ImGui::BeginGroup();
  length_block(f, slot, v);
  ImGui::EndGroup();
  ls.block_width = ImGui::GetItemRectSize().x;
  ImGui::EndGroup();
  ImGui::PopID();
}

// ---- The add cells of an empty slot

// `bypassed`: the slot's lane is drawn faint because a sweep stands in for it.
void add_cells(ListFrame& f, uint8_t slot, bool bypassed) {
  const deckwork::Theme& t = *f.in.theme;
  std::vector<const char*> kinds;
  // Pulse and vibrato are offered curves only, the filter a table or a curve side by side, and the
  // other slots a step program.
  if (slot == 2 || slot == 4) kinds = {"curve"};
  else if (slot == 3) kinds = {"table", "curve"};
  else kinds = {"program"};
  static constexpr std::array<const char*, 6> kLower{"pitch", "waveform", "pulse", "filter", "vibrato", "arp"};
  const float w = ImGui::GetContentRegionAvail().x;
  const float h = std::clamp(ImGui::GetContentRegionAvail().y - 6, 140.0f, 460.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float cw = w / float(kinds.size());
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const ImRect cell(ImVec2(at.x + float(k) * cw, at.y), ImVec2(at.x + float(k + 1) * cw, at.y + h));
    const deckwork::Response r = deckwork::interact(ImGui::GetID((std::string("lane_add") + kinds[k]).c_str()), cell, deckwork::Sense::Click);
    const std::string text = std::string("add a ") + kLower[slot] + " " + kinds[k];
    lanes(f).rects.emplace_back(text, cell);
    // Faint with the rest of a bypassed lane, but from the bright text so the label stays legible.
    const deckwork::Color32 c = r.hovered ? t.accent : bypassed ? t.text_strong : t.text_dim;
    const Painter p = Painter::window(cell.Min, cell.Max);
    p.rect_stroke(ImVec2(cell.Min.x + 8, cell.Min.y + 8), ImVec2(cell.Max.x - 8, cell.Max.y - 8), deckwork::Rounding::all(6), 1.5f,
                  r.hovered ? t.accent : t.border);
    const ImVec2 m = cell.GetCenter();
    p.line(ImVec2(m.x - 20, m.y), ImVec2(m.x + 20, m.y), 4, c);
    p.line(ImVec2(m.x, m.y - 20), ImVec2(m.x, m.y + 20), 4, c);
    p.text(ImVec2(m.x, m.y + 38), Anchor::Center, text, deckwork::prop_font(12), c);
    if (r.hovered) deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
    if (r.clicked) {
      // Everything that isn't a curve, the filter's table included, starts as a lane program of
      // one step.
      if (std::string_view(kinds[k]) == "curve") lib::add_curve_program(f.in.open, slot);
      else lib::add_lane_program(f.in.open, slot, 1);
    }
  }
  // The cells were placed by fixed rectangles, so this takes up their room in the layout.
  ImGui::Dummy(ImVec2(w, h));
}

// ---- The step grid's frame

enum class Marker : uint8_t { Init, Unused, None };

// Works on positions among the shown steps, as step_grid put them in the arguments, and goes back
// to data indices only for the hovered step. It runs after the cells are drawn so that the shade
// lies over them.
void shade_and_mark(ListFrame& f, const ProgramArgs& a, float steps_left, float x0, float y0, float y1, Marker marker,
                    bool split, uint8_t slot) {
  const std::size_t n = a.steps.size();
  const float W = a.column;
  const Painter p = Painter::window(ImVec2(x0, y0), ImVec2(x0 + steps_left + W * float(n) + 1, y1));
  if (const std::optional<uint32_t> reach = lib::lane_reach(a.lane, slot)) {
    // The reach counts from the lane's start, and a first cell set apart uses up one of its steps
    // without being shown. With reach 3, start 0 and such a cell, the shade begins at shown step
    // 2. The signed type lets reach 0 give -1, which is then raised to 0.
    const int64_t c = std::max<int64_t>(int64_t(*reach) + int64_t(a.start) - (split ? 1 : 0), 0);
    if (c < int64_t(n)) {
      const float l = x0 + steps_left + float(c) * W;
      p.rect_filled(ImVec2(l, y0), ImVec2(x0 + steps_left + float(n) * W, y1), {}, deckwork::Color32::premultiplied(0, 0, 0, 120));
      p.line(ImVec2(l, y0), ImVec2(l, y1), 1, deckwork::Color32::premultiplied(90, 90, 90, 90));
      lanes(f).rects.emplace_back("unreached", ImRect(ImVec2(l, y0), ImVec2(x0 + steps_left + float(n) * W, y1)));
    }
  }
  if (marker != Marker::None && a.start < n) {
    const float xc = x0 + steps_left + float(a.start) * W;
    const Painter c = p.clipped(ImVec2(xc, y0), ImVec2(xc + W, y1));
    if (marker == Marker::Unused) c.rect_filled(ImVec2(xc, y0), ImVec2(xc + W, y1), {}, deckwork::Color32::premultiplied(0, 0, 0, 120));
    const uint8_t g = marker == Marker::Init ? 90 : 60;
    c.line(ImVec2(xc + W - 0.5f, y0), ImVec2(xc + W - 0.5f, y1), 1, deckwork::Color32::premultiplied(g, g, g, g));
    // Below 34 points the word would not fit its column, so only the line or the shade marks it.
    if (W >= 34)
      c.text(ImVec2(xc + W / 2, y0 + 2), Anchor::CenterTop, marker == Marker::Init ? "init" : "unused", deckwork::prop_font(9),
             f.in.theme->text_dim);
  }
  const ImVec2 m = ImGui::GetIO().MousePos;
  const float sl = x0 + steps_left;
  if (ImGui::IsMousePosValid(&m) && m.x >= sl && m.x < sl + float(n) * W && m.y >= y0 && m.y < y1) {
    // With columns of 20, a pointer 47 points into the steps is on shown step 2; a.first then
    // makes a data index of it. The test against n catches a rounding up at the right edge.
    const std::size_t s = std::size_t(std::max(0.0f, std::floor((m.x - sl) / W)));
    if (s < n) lanes(f).hovered_step = std::array<std::size_t, 3>{slot, a.lane, a.first + s};
  }
}

// The grip on the lane's right edge: dragged, it proposes a length (a ghost line labelled
// "len N"); released, the lane takes it as one "Resize lane" step.
void resize_grip(ListFrame& f, uint8_t slot, const ImRect& lane, std::size_t shown) {
  LanesState& ls = lanes(f);
  const deckwork::Theme& t = *f.in.theme;
  const float L = lane.Min.x, T = lane.Min.y, R = lane.Max.x, B = lane.Max.y;
  ImGui::PushID(slot);
  const deckwork::Response r = deckwork::interact(ImGui::GetID("lane_resize"), ImRect(ImVec2(R - 3, T), ImVec2(R + 12, B)),
                                                  deckwork::Sense::Drag);
  ImGui::PopID();
  ls.rects.emplace_back("resize grip", r.rect);
  ls.rects.emplace_back("resize lane", lane);
  const bool hot = r.hovered || r.dragged;
  if (hot) deckwork::kit().cursor = deckwork::CursorShape::ResizeHorizontal;
  const deckwork::Color32 c = hot ? t.accent : t.border_hi;
  const Painter p = Painter::window(r.rect.Min, ImVec2(r.rect.Max.x + 2, B));
  p.line(ImVec2(R + 2, T), ImVec2(R + 2, B), hot ? 2.0f : 1.5f, c);
  const float mid = (T + B) / 2;
  for (float dy : {-5.0f, 0.0f, 5.0f})
    p.rect_filled(ImVec2(R + 0.5f, mid + dy - 1), ImVec2(R + 3.5f, mid + dy + 1), deckwork::Rounding::all(1), c);
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer = ImGui::IsMousePosValid(&io.MousePos);
  // Measured from where the button went down, so the short way moved before the drag was
  // recognised counts too. The length at that moment is kept, as later frames compute from it.
  if (r.drag_started && pointer) ls.resize_origin = std::pair<float, std::size_t>(r.press_origin.x, shown);
  // The width of one column. The lower bounds keep both divisions, here and in the travel below,
  // away from zero.
  const float step = std::max((R - L) / float(std::max<std::size_t>(shown, 1)), 1.0f);
  if (r.dragged && pointer && ls.resize_origin) {
    deckwork::kit().repaint = true;
    const float travel = (io.MousePos.x - ls.resize_origin->first) / step;
    // The length follows the pointer by whole columns: 8 steps, columns of 20 and 50 points to the
    // right give 10.5, rounded to 11. Only the waveform slot can be dragged down to 0; the others
    // stop at 1.
    const long n = std::lround(float(ls.resize_origin->second) + travel);
    ls.resize_preview = std::size_t(std::clamp<long>(n, slot == 1 ? 0 : 1, 255));
  }
  if (ls.resize_preview) {
    const std::size_t n = *ls.resize_preview;
    const float x = L + step * float(n);
    const deckwork::Color32 red = deckwork::Color32::hex(0xCC4646);
    const Painter g = Painter::foreground(ImVec2(x - 26, T - 18), ImVec2(x + 26, B));
    g.line(ImVec2(x, T), ImVec2(x, B), 1.5f, red);
    g.rect_filled(ImVec2(x - 25, T - 17), ImVec2(x + 25, T - 1), deckwork::Rounding::all(3), red);
    g.text(ImVec2(x, T - 9), Anchor::Center, "len " + std::to_string(n), deckwork::mono_font(11), deckwork::Color32::hex(0xF9ECEC));
    ls.rects.emplace_back("resize ghost", ImRect(ImVec2(x - 25, T - 17), ImVec2(x + 25, B)));
  }
  if (r.drag_stopped) {
    const std::optional<std::size_t> n = std::exchange(ls.resize_preview, std::nullopt);
    ls.resize_origin.reset();
    // The grip counts shown steps, so a first cell set apart is added back: 4 on screen are 5 in
    // the lane. Zero stays zero, which takes that cell away too. A press that never became a
    // preview changes nothing.
    if (n) lib::resize_lane(f.in.open, slot, *n == 0 ? 0 : *n + (ls.first_cell_split ? 1 : 0));
  }
}

// The follow cursors of the voices playing the lane, over its shown steps from data index
// `first`: the centre of the step each voice is on, faint once its program stopped there.
std::vector<deckwork::PlayCursor> lane_follow_cursors(const ListFrame& f, uint8_t slot, uint16_t lane, std::size_t first, std::size_t n) {
  std::vector<deckwork::PlayCursor> out;
  if (!lib::slot_in_use(f.in.open, slot)) return out;
  for (const curve::LiveSpot& s : curve::live_lane_spots(slot, lane, f.in.voice_instrument))
    if (s.row >= first && s.row < first + n) {
      const deckwork::Color32 c = f.in.voice_colours[s.voice];
      // Half a column is added to reach the step's centre: with first 5, a voice on row 7 is put
      // at 2.5.
      out.push_back({float(s.row - first) + 0.5f, s.stopped ? c.times(0.4f) : c});
    }
  return out;
}

void step_grid(ListFrame& f, uint8_t slot, const lib::SlotSteps& v) {
  LanesState& ls = lanes(f);
  const ShownSteps sh = shown_steps(slot, v.first, v.steps, v.start, v.loop, v.end);
  // resize_grip and stage_loop read this to turn shown positions into lane positions, so it has to
  // be set before the programs and the grip are drawn.
  ls.first_cell_split = sh.split;
  const std::size_t n = sh.steps.size();
  if (n == 0) return;
  Marker marker = Marker::None;
  // Only a pitch lane whose first cell is still among the steps gets a marker. It is "init" when
  // the loop returns to the start and the end lies past it, and "unused" in every other case.
  if (slot == 0 && !sh.split) marker = v.end > v.start && v.loop == v.start ? Marker::Init : Marker::Unused;
  // Column width: the room shared between the steps, the first-frame column and the labels.
  const float Lw = slot == 1 || slot == 3 ? deckwork::scaled(64) : 0;
  const float A = ImGui::GetContentRegionAvail().x;
  const uint8_t fw = lib::first_frame(f.in.open);
  // The waveform slot has a separate first-frame column when the instrument has a byte of its own,
  // Carry included, or when the program's first cell was set apart and has a byte to show.
  const bool ff_column = slot == 1 && (fw != 0 || (sh.split && lib::lane_first_byte(v.lane)));
  const float m = slot == 1 ? 22 : 18;
  float c = 0;
  if (ff_column) {
    const float T = std::max(A - Lw - 24, 22.0f);
    // The first-frame column takes 44 points if each step still gets at least as much, else all
    // share equally. With T = 500 and 4 steps, each gets 456 / 4 = 114; with T = 220 and 8 steps,
    // each of the nine columns gets about 24.
    c = T - 44 >= 44 * float(n) ? (T - 44) / float(n) : T / float(n + 1);
  } else {
    c = std::max(A - Lw - 12, m) / float(n);
  }
  // Zoom can't go below the width at which the steps fill the room, nor above 96. Where the
  // filling width is already 96 or more, both limits meet and zoom has no effect.
  const float lo_w = std::max(c, 2.0f), hi_w = std::max(c, 96.0f);
  const ImGuiIO& io = ImGui::GetIO();
  const float z = deckwork::kit().input.zoom;
  const ImVec2 region_min = ImGui::GetCursorScreenPos();
  const ImRect region(region_min, ImVec2(region_min.x + A, region_min.y + ImGui::GetContentRegionAvail().y));
  // With Shift held, zoom over the grid is left alone here, except in the waveform slot.
  if (z != 1.0f && ImGui::IsMousePosValid(&io.MousePos) && region.Contains(io.MousePos) && !(io.KeyShift && slot != 1)) {
    const float base = ls.column_width[slot].value_or(std::max(c, m));
    const float nw = std::clamp(z * base, lo_w, hi_w);
    const float px = io.MousePos.x - region.Min.x;
    // Picks the scroll that keeps the step under the pointer in place. With no label column,
    // scrolled by 100, the pointer at 60 and the width going from 20 to 40, the pointer is over
    // step 8, which moves to 320, so the scroll becomes 260.
    ls.scroll_request = std::max(((ls.scroll_x + px - Lw) / base) * nw + Lw - px, 0.0f);
    ls.column_width[slot] = nw;
  }
  // A stored width is clamped again in each frame, since the room and the number of steps may have
  // changed since it was chosen. The default is the filling width, but no less than m.
  const float W = ls.column_width[slot] ? std::clamp(*ls.column_width[slot], lo_w, hi_w) : std::max(c, m);
  const float ffw = ff_column ? std::min(W, 44.0f) + 12 : 0;
  const float total = (ff_column ? 12 : 0) + Lw + (ff_column ? std::min(W, 44.0f) : 0) + W * float(n) + 12;
  ProgramArgs a;
  a.lane = v.lane, a.first = sh.first, a.steps = sh.steps, a.start = sh.start, a.loop = sh.loop, a.end = sh.end;
  a.column = W, a.instrument = f.in.open;
  a.cursors = lane_follow_cursors(f, slot, v.lane, sh.first, n);
  const float steps_left = Lw + ffw;
  // Columns that fill the room add up to just A, so half a point is allowed for rounding; without
  // it a scrollbar could appear on a grid that fits.
  if (total > A + 0.5f) {
    ImGui::BeginChild(ImGui::GetID(("lane_scroll" + std::to_string(slot)).c_str()),
                      ImVec2(A, std::max(ImGui::GetContentRegionAvail().y, 64.0f)), false, ImGuiWindowFlags_HorizontalScrollbar);
    // Has to be inside the child, as SetScrollX acts on the current window. The request is used
    // up, so the user can scroll freely afterwards.
    if (ls.scroll_request) ImGui::SetScrollX(*std::exchange(ls.scroll_request, std::nullopt));
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    draw_lane_programs(f, a);
    ImGui::EndGroup();
    resize_grip(f, slot, ImRect(ImVec2(o.x + steps_left, o.y), ImVec2(o.x + steps_left + W * float(n), ImGui::GetItemRectMax().y)), n);
    // Gives the child its full content width, which sets how far it scrolls. Its top is also the
    // grid's lower edge that shade_and_mark is given, so no item may come between the two.
    ImGui::Dummy(ImVec2(total, 1));
    shade_and_mark(f, a, steps_left, o.x, o.y, ImGui::GetItemRectMin().y, marker, sh.split, slot);
    // Kept for the next frame, where the zoom above needs it before the child is open.
    ls.scroll_x = ImGui::GetScrollX();
    ImGui::EndChild();
  } else {
    ls.scroll_x = 0;
    // Nothing scrolls here, so a request left by the zoom is dropped; kept, it would move the grid
    // when it next becomes too wide.
    ls.scroll_request.reset();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    draw_lane_programs(f, a);
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y;
    resize_grip(f, slot, ImRect(ImVec2(o.x + steps_left, o.y), ImVec2(o.x + steps_left + W * float(n), bottom)), n);
    shade_and_mark(f, a, steps_left, o.x, o.y, bottom, marker, sh.split, slot);
  }
}

void lanes_body(ListFrame& f) {
  LanesState& ls = lanes(f);
  // Emptied at the top of each frame and filled again by the drawing below, so neither keeps
  // anything from a slot that is no longer shown.
  ls.rects.clear();
  ls.hovered_step.reset();
  const std::optional<std::array<lib::SlotSteps, 6>> views = lib::slot_steps(f.in.open);
  if (!views) return;
  // Brings the slot into range before it indexes the views, and off the Arp slot when that has no
  // tab.
  ls.open_slot = std::min<uint8_t>(ls.open_slot, 5);
  if (!f.lanes.arp_lane && ls.open_slot == 5) ls.open_slot = 0;
  // An edit begun on one lane must not end up in another, so it goes as soon as the open
  // instrument or slot differs from its own.
  if (ls.box_edit && (ls.box_edit->instrument != f.in.open || ls.box_edit->slot != ls.open_slot)) ls.box_edit.reset();
  ImGui::Dummy(ImVec2(1, 4));
  draw_tabs(f, *views);
  ImGui::Dummy(ImVec2(1, 4));
  std::size_t count = 1;
  // The picks are a bit for each instrument, and the shift binds tighter than the &. They count
  // only if the open instrument is among them; otherwise it is edited as if alone.
  if (f.st.picked >> f.in.open & 1)
    count = picked_instruments(f.st.picked, 0, std::min<std::size_t>(f.names.size(), 64)).size();
  if (count > 1) {
    lane_label(std::to_string(count) +
                   " instruments picked: a lane is one instrument's program, so it is edited with that instrument picked alone.",
               10, f.in.theme->text_dim);
    // The lane stays visible but takes no input. The tabs above are already drawn, so they still
    // work; the matching EndDisabled is at the function's end under the same condition.
    ImGui::BeginDisabled();
  }
  const uint8_t slot = ls.open_slot;
  const lib::SlotSteps& v = (*views)[slot];
  const bool in_use = lib::slot_in_use(f.in.open, slot);
  if (v.curve) {
    draw_lane_strip(f, slot, v.lane, true);
    if (slot == 3) filter_program_rows(f);
    curve::CurveInputs ci;
    ci.theme = f.in.theme, ci.instrument = f.in.open, ci.slot = slot, ci.editable = in_use;
    ci.delete_pick = f.in.keys && f.in.delete_request;
    ci.voice_instrument = f.in.voice_instrument, ci.voice_colours = f.in.voice_colours;
    ci.relative = f.in.curve_relative;
    // The playing heads are passed on only when they belong to the open instrument.
    if (f.in.frames_head && f.in.frames_head->instrument == f.in.open) ci.frames_head = f.in.frames_head->curves[slot];
    curve::draw_curve_editor(ls.curve, ci, f.st.pending_undo_label);
    if (ls.curve.status) f.out.coded_status = ls.curve.status;
    if (ls.curve.relative_request) f.out.curve_relative = *std::exchange(ls.curve.relative_request, std::nullopt);
  } else {
    // An instrument without an arpeggio picks one from a row of its own; the row stays while a
    // hovered arpeggio plays in the slot, so the list stays where it opened.
    const bool pick_row = slot == 5 && lib::with_song_before_audition([&](const Song* s) {
      // The row is shown when the instrument's arp lane number is 0, out of range or leads to a
      // lane without data, and the song has at least one arpeggio to pick. Without a song, or with
      // an instrument number out of range, the answer is no.
      if (!s || f.in.open >= MAX_INSTRUMENTS) return false;
      const uint16_t l = s->instr_lanes[f.in.open][5];
      return !(l != 0 && l < s->lanes.size() && !s->lanes[l].data.empty()) && !s->arpeggios().empty();
    });
    if (pick_row) arp_pick_row(f);
    else if (!v.steps.empty()) draw_lane_strip(f, slot, v.lane, false);
    speed_row(f, slot, v, in_use);
    if (slot == 3 && !v.steps.empty()) filter_program_rows(f);
    ImGui::Dummy(ImVec2(1, 2));
    // A lane a sweep bypasses is drawn faint.
    if (!in_use) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.4f);
    if (v.steps.empty())
      add_cells(f, slot, !in_use);
    else step_grid(f, slot, v);
    if (!in_use) ImGui::PopStyleVar();
  }
  if (count > 1) ImGui::EndDisabled();
}

}  // namespace

// Turns shown positions into data indices and leaves them to apply_lanes_pending. A first cell set
// apart is the lane's true start, so the start goes back by one: with first 5, shown 0, 2 and 3
// become start 4, loop 7 and end 8. The extra test keeps a start of 0 from wrapping round.
void stage_loop(ListFrame& f, const ProgramArgs& a, std::size_t start, std::size_t loop, std::size_t end) {
  LanesState& ls = lanes(f);
  const std::size_t back = ls.first_cell_split && a.first + start > 0 ? 1 : 0;
  ls.pending_loop = PendingLoop{a.instrument, ls.open_slot, a.first + start - back, a.first + loop, a.first + end};
}

void draw_lanes_column(ListFrame& f, const ImRect& area) {
  const deckwork::Theme& t = *f.in.theme;
  // A set bit means folded. It is read once here, and a click flips the bit further down, so the
  // rest of this frame keeps the shape it began with and the next one changes.
  const bool open = !(f.folds & (1u << kLanes));
  const float head = deckwork::scaled(22);
  const ImRect column(area.Min, ImVec2(open ? area.Max.x : area.Min.x + head + 4, area.Max.y));
  ImGui::SetCursorScreenPos(column.Min);
  // Open, the column scrolls up and down where a program stands taller than the page.
  ImGui::BeginChild("instr_lanes", column.GetSize(), false, open ? 0 : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const float w = ImGui::GetContentRegionAvail().x;
  const deckwork::Response h = deckwork::area("lanes_header", ImVec2(open ? w : head, open ? head : column.GetHeight() - 2),
                                              deckwork::Sense::Click);
  const Painter hp = Painter::window(h.rect.Min, h.rect.Max);
  hp.rect_filled(h.rect.Min, h.rect.Max, deckwork::Rounding{5, 5, open ? 0.f : 5.f, open ? 0.f : 5.f}, h.hovered ? t.widget_hover : t.header);
  if (open) {
    deckwork::paint_chevron(hp, h.rect.Min.x + 12, h.rect.GetCenter().y, 2, t.text_dim);
    hp.text(ImVec2(h.rect.Min.x + 24, h.rect.GetCenter().y), Anchor::LeftCenter, kPanelTitles[kLanes], deckwork::prop_font(12), t.text);
  } else {
    deckwork::paint_chevron(hp, h.rect.GetCenter().x, h.rect.Min.y + 12, 1, t.text_dim);
    deckwork::vertical_text(hp, h.rect.GetCenter().x, h.rect.Min.y + 60, kPanelTitles[kLanes], deckwork::prop_font(12), t.text);
  }
  if (h.clicked) f.folds ^= uint8_t(1u << kLanes);
  // The slot's picker is drawn in the strip: its list, preview and typed name are watched here
  // once a frame, and many arpeggio pictures stand from the column's top.
  PickerState& ps = f.st.pickers;
  ps.rects.clear();
  watch_preview(ps.preview);
  watch_name_edit(ps);
  ps.lanes_column = column;
  if (open) {
    ImGui::Indent(6);
    ImGui::PushItemWidth(w - 12);
    lanes_body(f);
    ImGui::PopItemWidth();
    ImGui::Unindent(6);
  } else {
    // lanes_body doesn't run while the column is folded, so the last open frame's rectangles are
    // cleared here.
    f.st.lanes.rects.clear();
  }
  ps.close_list = false;  // an Escape for a list not drawn this frame closes nothing later
  ImGui::EndChild();
  Painter::window(column.Min, ImVec2(column.Max.x + 1, column.Max.y + 1))
      .rect_stroke(column.Min, column.Max, deckwork::Rounding::all(5), 1, t.border);
}

// Writes the staged loop, speed and rate once the pointer is up, so that a drag is one edit and
// not one in each frame. Each record carries its own instrument and slot and lands there even if
// another lane has been opened meanwhile.
void apply_lanes_pending(PageState& st, bool held) {
  LanesState& ls = st.lanes;
  // This comes before the held test, so the undo step is recorded even while the pointer is down.
  if (ls.pending_line_label) lib::record_undo_step(*std::exchange(ls.pending_line_label, std::nullopt));
  if (held) {
    // Something still waits, so another frame is asked for; without it the release might not be
    // followed by one that applies the change.
    if (ls.pending_loop || ls.pending_speed || ls.pending_rate) deckwork::kit().repaint = true;
    return;
  }
  if (ls.pending_loop) {
    const PendingLoop p = *std::exchange(ls.pending_loop, std::nullopt);
    // The library takes bytes. The cap keeps an index of 256 from turning into 0 in the cast.
    lib::set_lane_loop(p.instrument, p.slot, uint8_t(std::min<std::size_t>(p.start, 255)), uint8_t(std::min<std::size_t>(p.loop, 255)),
                       uint8_t(std::min<std::size_t>(p.end, 255)));
  }
  if (ls.pending_speed) {
    const auto p = *std::exchange(ls.pending_speed, std::nullopt);
    lib::set_lane_speed(p[0], p[1], p[2]);
  }
  if (ls.pending_rate) {
    const auto p = *std::exchange(ls.pending_rate, std::nullopt);
    lib::set_lane_rate(p[0], p[1], p[2]);
  }
}

}  // namespace instrument
