/*
 * Draws the editor's settings as a column of labelled rows in immediate mode and writes edits
 * straight into the values it is given. Each row starts with editor_row, which paints the label
 * and places the control, and ends with editor_row_end, which finds the next row's top. The two
 * share the label width and label bottom kept at file scope, so the width is set before the first
 * row. A copy taken on entry is compared at the end to report changes, while EditorPageState
 * carries the wheel and hex texts between frames.
 */
#include "views/pages/editor_page.h"

#include "views/pages/page_widgets.h"
#include "views/pages/settings_kit.h"

#include "deckwork/controls/mods.h"
#include "deckwork/painter.h"
#include "views/pages/colour_wheel.h"

#include "mapping/small_maps.h"
#include "ui/typed_number.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace pages {

namespace {

// The order matches the percentage labels of the "Text size" drop-down, since the chosen index is
// looked up here.
constexpr std::array<float, 5> kTextScales{1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

// The label column's width on this frame's page and the bottom of the last row's label.
float editor_label_w = 0, editor_label_bottom = 0;

// The label at the row's left, wrapped in the label column where it is wider; the cursor goes to
// the control's column.
void editor_row(std::string_view label, float x0, const deckwork::Theme& t, SettingsRows* rows) {
  // The row's top is read before anything is painted, because the help band, the label and the
  // control all start from it. `rows` may be null, and then no band is recorded.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (rows) rows->rows.push_back({std::string(label), at.y, at.y + deckwork::scaled(24)});
  // Painted, so the label is in the frame's paint record like the controls' texts.
  editor_label_bottom = column_label(label, x0, at.y, deckwork::scaled(12), editor_label_w, t);
  ImGui::SetCursorScreenPos(ImVec2(x0 + editor_label_w + deckwork::scaled(6), at.y));
}

// The next row starts 8 under the row's last item, its 24 high label band, its label's last line
// or `bottom` (a control earlier in the row that reaches lower than the last item). Screen
// positions: a row scrolled above the window's top is at a negative y, so none is clamped at 0.
void editor_row_end(float x0, float y_before, float bottom = std::numeric_limits<float>::lowest()) {
  // With a scale of 1, a row at 100 whose one-line label and control both end by 118 still counts
  // as 124 high, so the next starts at 132. A label wrapped down to 140 moves that to 148.
  const float y =
      std::max({ImGui::GetItemRectMax().y, y_before + deckwork::scaled(24), bottom, editor_label_bottom}) +
      deckwork::scaled(8);
  ImGui::SetCursorScreenPos(ImVec2(x0, y));
}

// Reads ImGui's last item, so it has to be called right after the control and before another item
// is submitted.
ImRect editor_item_rect() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

// A small dim text after a switch on its line, centred on the switch's height; under the switch
// where the line has no room for it.
void text_after_switch(std::string_view text, const ImRect& control, const deckwork::Theme& t) {
  if (!same_line_if_fits(text_width(text, deckwork::scaled(11)), window_x(control.Min.x))) {
    ImGui::SetCursorScreenPos(ImVec2(control.Min.x, control.Max.y + deckwork::scaled(2)));
    text_sized(text, deckwork::scaled(11), t.text_dim, true);
    return;
  }
  // The text is smaller than the control, so its height is measured and half of it taken off the
  // control's centre. Rounding keeps the line on a whole pixel.
  const float h = deckwork::measure_text(text, deckwork::prop_font(11)).y;
  ImGui::SetCursorScreenPos(
      ImVec2(ImGui::GetCursorScreenPos().x, std::round(control.GetCenter().y - h * 0.5f)));
  text_sized(text, deckwork::scaled(11), t.text_dim);
}

// The segments of a row, beside its label where they fit, else under it.
bool row_segmented(std::string_view id, std::size_t& selected, const std::vector<std::string>& labels,
                   float x0, const deckwork::Theme& t, ImRect* drawn) {
  // Uses the label bottom that editor_row has just stored, so it must run after the row's label.
  beside_label_or_below(segmented_width(labels), x0, editor_label_bottom);
  return segmented(id, selected, labels, t, drawn);
}

}  // namespace

std::array<deckwork::Color32, 3> default_voice_colours() {
  // Hue is in degrees here, saturation and lightness are fractions of 1, unlike Hsv where hue is a
  // fraction of the turn.
  constexpr std::array<std::array<float, 3>, 3> kHsl{{{189, 1.0f, 0.65f}, {45, 0.95f, 0.62f}, {140, 0.65f, 0.6f}}};
  std::array<deckwork::Color32, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const app::Rgba c = app::rgba_of_hsl(kHsl[i][0], kHsl[i][1], kHsl[i][2]);
    out[i] = deckwork::Color32::rgb(c.r, c.g, c.b);
  }
  return out;
}

deckwork::Hsv hsv_of(deckwork::Color32 c) {
  float h = 0, s = 0, v = 0;
  ImGui::ColorConvertRGBtoHSV(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, h, s, v);
  return {h, s, v};
}

// Alpha is left out, so colours that differ only in alpha give the same text.
std::string hex_colour_text(deckwork::Color32 c) { return strf("#%02x%02x%02x", c.r, c.g, c.b); }

// Rounding to whole tenths first brings an off-step zoom back onto the grid: 1.04 becomes 10
// tenths and goes down to 0.9 or up to 1.1, while 1.06 becomes 11 and goes to 1.0 or 1.2.
float zoom_step_down(float z) { return std::max(0.5f, float(std::round(z * 10.0f) - 1.0f) / 10.0f); }
float zoom_step_up(float z) { return std::min(3.0f, float(std::round(z * 10.0f) + 1.0f) / 10.0f); }

void keep_fft_range(int32_t& from, int32_t& to, bool from_moved) {
  // The two clamp ranges are themselves 6 apart at both ends, so pushing one end away from the
  // other below cannot leave the bounds: `to` at -114 puts `from` at -120 at the lowest.
  to = std::clamp(to, -114, 12);
  from = std::clamp(from, -120, 6);
  if (to - from < 6) {
    // The end that moved gives way. With from -10 and to -12, a moved `from` goes back to -18;
    // otherwise `to` rises to -4.
    if (from_moved) from = to - 6;
    else to = from + 6;
  }
}

std::string midi_wait_text(std::span<const float> waits) {
  // An empty span must leave here, as the code below reads the first element and divides by the
  // size.
  if (waits.empty()) return kNoMidiWaitYet;
  double sum = 0;
  float high = waits[0];
  for (float w : waits) {
    sum += w;
    high = std::max(high, w);
  }
  return strf("mean %.1f ms, highest %.1f ms over %zu note%s", sum / double(waits.size()), double(high),
              waits.size(), waits.size() == 1 ? "" : "s");
}

std::string chord_spread_text(std::span<const float> spreads) {
  if (spreads.empty()) return kNoChordSpreadYet;
  std::string out;
  // Every number brings its own trailing space, so 12.4, 0.2 and 30.6 become "12 0 31 " and the
  // unit is added without another.
  for (float ms : spreads) out += std::to_string(std::lround(ms)) + " ";
  return out + "ms";
}

EditorPageResult draw_editor_page(EditorPageState& st, const deckwork::Theme& t, EditorPageValues& v,
                                  const ImRect& rect, SettingsRows* rows, const EditorDebugTimings* timings) {
  // Edits go into `v` during drawing, so this copy is what the result is measured against.
  const EditorPageValues before = v;
  EditorPageResult out;
  // Rectangles are collected afresh on each draw, so a readout that is no longer shown leaves no
  // old entry.
  st.drawn.clear();
  const float x0 = rect.Min.x;
  editor_label_w = label_column(rect.GetWidth(), 170);
  ImGui::SetCursorScreenPos(rect.Min);
  section_header(t, "Editor", kEditorPageDescription);
  ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y + deckwork::scaled(6)));
  float y = ImGui::GetCursorScreenPos().y;

  editor_row("Theme", x0, t, rows);
  {
    // The clamp gives the drop-down a valid index for an out-of-range theme; `v.theme` itself
    // stays as it was until an entry is picked.
    std::size_t i = size_t(std::clamp(v.theme, 0, 1));
    if (drop_down("theme", i, {"Grey", "Navy"}, deckwork::scaled(140), t, &st.drawn)) v.theme = int(i);
  }
  editor_row_end(x0, y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("Text size", x0, t, rows);
  {
    // A scale within 0.01 of no entry shows as 100%, but the stored value is replaced only when
    // the user picks one.
    std::size_t i = 0;
    for (std::size_t k = 0; k < kTextScales.size(); ++k)
      if (std::fabs(kTextScales[k] - v.text_scale) < 0.01f) i = k;
    if (drop_down("text_scale", i, {"100%", "125%", "150%", "175%", "200%"}, deckwork::scaled(140), t, &st.drawn))
      v.text_scale = kTextScales[i];
  }
  editor_row_end(x0, y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("Zoom", x0, t, rows);
  {
    if (ImGui::Button("-##zoom_down")) v.zoom = zoom_step_down(v.zoom);
    st.drawn["zoom_down"] = editor_item_rect();
    ImGui::SameLine();
    text_sized(std::to_string(int(std::lround(v.zoom * 100))) + "%", deckwork::scaled(13), t.text);
    ImGui::SameLine();
    if (ImGui::Button("+##zoom_up")) v.zoom = zoom_step_up(v.zoom);
    st.drawn["zoom_up"] = editor_item_rect();
    ImGui::SameLine();
    // Worked out after the step buttons, so a step taken in this frame already counts. The
    // tolerance lets a zoom a hair from 1 pass as reset.
    const bool can_reset = std::fabs(v.zoom - 1.0f) > 0.001f;
    ImGui::BeginDisabled(!can_reset);
    if (ImGui::Button("Reset##zoom_reset")) v.zoom = 1.0f;
    ImGui::EndDisabled();
    st.drawn["zoom_reset"] = editor_item_rect();
  }
  editor_row_end(x0, y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("Clock", x0, t, rows);
  {
    std::size_t i = v.clock_bars ? 1 : 0;
    if (segmented("clock", i, {"Time", "Bars"}, t, &st.drawn["clock"])) v.clock_bars = i == 1;
  }
  editor_row_end(x0, y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("Music data in hex", x0, t, rows);
  v.hex_data = switch_row("##hex_data", v.hex_data, t, {}, &st.drawn["hex_data"]);
  editor_row_end(x0, y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("FFT tilt", x0, t, rows);
  {
    std::size_t i = v.fft_tilt;
    if (row_segmented("fft_tilt", i, {"0", "+1.5", "+3", "+4.5", "+6"}, x0, t, &st.drawn["fft_tilt"]))
      v.fft_tilt = uint8_t(i);
    // Reads the rectangle that row_segmented has just filled in, so the order of the two calls
    // matters.
    text_after_switch("dB an octave", st.drawn["fft_tilt"], t);
  }
  // The last item may be the small text, which ends above the segments' lower edge, so that edge
  // is passed in too.
  editor_row_end(x0, y, st.drawn["fft_tilt"].Max.y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("FFT smoothing", x0, t, rows);
  {
    std::size_t i = v.fft_smooth;
    if (row_segmented("fft_smooth", i, {"Off", "1/12", "1/6", "1/3"}, x0, t, &st.drawn["fft_smooth"]))
      v.fft_smooth = uint8_t(i);
    text_after_switch("octave", st.drawn["fft_smooth"], t);
  }
  editor_row_end(x0, y, st.drawn["fft_smooth"].Max.y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("FFT range", x0, t, rows);
  {
    const float width = deckwork::scaled(90), gap = ImGui::GetStyle().ItemSpacing.x;
    // Both pairs are measured before anything is drawn, since the choice between beside and below
    // the label needs the full width.
    const float from_w = text_width("from", deckwork::scaled(11)) + gap + width;
    const float to_w = text_width("to", deckwork::scaled(11)) + gap + width;
    beside_label_or_below(from_w + gap + to_w, x0, editor_label_bottom);
    const float start = window_x(ImGui::GetCursorScreenPos().x);
    text_sized("from", deckwork::scaled(11), t.text_dim);
    ImGui::SameLine();
    // Edited as copies: both boxes take their limits from the stored pair, so with -84 and -12
    // `from` is given -120 to -18 and `to` -78 to 12.
    int from = v.fft_from, to = v.fft_to;
    const std::optional<int> from_moved = app::typed_drag_int(
        "##fft_from", from, -120, v.fft_to - 6, width, 0.25f, "%d dB", app::decimal_entry(from, 0, true));
    if (from_moved) from = *from_moved;
    st.drawn["fft_from"] = editor_item_rect();
    // "to" and its box under "from" where the line has no room for them.
    same_line_if_fits(to_w, start);
    text_sized("to", deckwork::scaled(11), t.text_dim);
    ImGui::SameLine();
    if (const auto moved = app::typed_drag_int("##fft_to", to, v.fft_from + 6, 12, width, 0.25f, "%d dB",
                                               app::decimal_entry(to, 0, true)))
      to = *moved;
    st.drawn["fft_to"] = editor_item_rect();
    // Runs on every draw, moved or not, so a pair handed in out of bounds or too close is
    // corrected here and then counts as a change.
    keep_fft_range(from, to, from_moved.has_value());
    v.fft_from = from;
    v.fft_to = to;
  }
  editor_row_end(x0, y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("Voice colours", x0, t, rows);
  {
    const std::array<deckwork::Color32, 3> defaults = default_voice_colours();
    // Bounds the stored voice number to the three colours before it is used as an index.
    const uint8_t pick = std::min<uint8_t>(st.wheel_voice, 2);
    deckwork::Color32& colour = v.voice_colours[pick];
    // A difference means the colour came from elsewhere: another voice, a hex field, Reset or the
    // caller. Only then is the triple derived again, as deriving it on every frame would lose the
    // hue of a grey or black.
    if (st.wheel_colour != colour) {
      st.wheel_hsv = hsv_of(colour);
      st.wheel_colour = colour;
    }
    // The wheel, its swatches and their hex fields beside the label where they fit, else under it.
    beside_label_or_below(deckwork::scaled(112 + 14 + 16 + 22 + 34 + 60), x0, editor_label_bottom);
    const ImVec2 wheel_at = ImGui::GetCursorScreenPos();
    deckwork::Hsv hsv = st.wheel_hsv;
    const deckwork::Response wr = colour_wheel(deckwork::scaled(112), hsv, t);
    st.drawn["voice_wheel"] = wr.rect;
    // colour_wheel leaves the copy untouched when it is not being dragged, so exact float
    // comparison is enough to detect an edit.
    if (hsv.h != st.wheel_hsv.h || hsv.s != st.wheel_hsv.s || hsv.v != st.wheel_hsv.v) {
      st.wheel_hsv = hsv;
      colour = deckwork::hsv_colour(hsv);
      colour.a = 255;
      // Copied after alpha is set, so it equals the stored colour and the next frame keeps the
      // triple instead of deriving it again.
      st.wheel_colour = colour;
    }
    const float col_x = wheel_at.x + deckwork::scaled(112 + 14 + 16);
    float ry = wheel_at.y;
    const deckwork::FontUse mono = deckwork::font_use(deckwork::mono_font(11));
    for (uint8_t i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i + 1);
      const ImRect sw(ImVec2(col_x, ry), ImVec2(col_x + deckwork::scaled(22), ry + deckwork::scaled(18)));
      const deckwork::Painter p = deckwork::Painter::window(sw.Min, sw.Max);
      p.rect_filled(sw.Min, sw.Max, deckwork::Rounding::all(3), v.voice_colours[i]);
      if (i == pick) p.rect_stroke(sw.Min, sw.Max, deckwork::Rounding::all(3), deckwork::scaled(1.5f), t.text);
      // `pick` was fixed before the wheel was drawn, so the ring, the wheel and Reset move to the
      // clicked voice on the next frame.
      if (deckwork::interact(ImGui::GetID(("voice_swatch" + n).c_str()), sw, deckwork::Sense::Click).clicked)
        st.wheel_voice = i;
      st.drawn["voice_swatch" + n] = sw;
      p.text(ImVec2(sw.Max.x + deckwork::scaled(8), sw.GetCenter().y), deckwork::Anchor::LeftCenter, "V" + n,
             deckwork::prop_font(12), t.text);
      ImGui::SetCursorScreenPos(ImVec2(sw.Max.x + deckwork::scaled(34), ry - deckwork::scaled(2)));
      ImGui::SetNextItemWidth(deckwork::scaled(60));
      const std::string id = "##voice_hex" + n;
      // The field being typed in keeps its text, as a half-entered colour would otherwise be
      // overwritten; the others follow their colours, including changes made by the wheel.
      if (ImGui::GetActiveID() != ImGui::GetID(id.c_str()))
        st.hex_text[i] = hex_colour_text(v.voice_colours[i]);
      char buf[16] = {};
      std::snprintf(buf, sizeof buf, "%s", st.hex_text[i].c_str());
      if (mono.font) ImGui::PushFont(mono.font);
      if (ImGui::InputText(id.c_str(), buf, sizeof buf)) {
        st.hex_text[i] = buf;
        // Text that does not parse leaves the last good colour in place. When this voice is the
        // one on the wheel, the wheel picks up the new colour on the next frame.
        if (auto c = deckwork::parse_hex_color(st.hex_text[i])) v.voice_colours[i] = deckwork::Color32::rgb(c->r, c->g, c->b);
      }
      if (mono.font) ImGui::PopFont();
      st.drawn["voice_hex" + n] = editor_item_rect();
      ry += deckwork::scaled(26);
    }
    ImGui::SetCursorScreenPos(ImVec2(col_x, ry));
    ImGui::BeginDisabled(v.voice_colours[pick] == defaults[pick]);
    if (ImGui::Button("Reset##voice_reset")) v.voice_colours[pick] = defaults[pick];
    ImGui::EndDisabled();
    st.drawn["voice_reset"] = editor_item_rect();
    // The row ends below the taller of the wheel and the swatch column. The Dummy makes that point
    // the last item, which is what editor_row_end measures.
    ImGui::SetCursorScreenPos(ImVec2(x0, std::max(ImGui::GetItemRectMax().y, wheel_at.y + deckwork::scaled(112))));
    ImGui::Dummy(ImVec2(1, 1));
  }
  editor_row_end(x0, y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("Arp strike window", x0, t, rows);
  {
    int ms = v.arp_window;
    if (drag_value("arp_window", ms, 0, 250, 0, "", " ms", deckwork::scaled(100))) v.arp_window = uint16_t(ms);
    st.drawn["arp_window"] = editor_item_rect();
  }
  editor_row_end(x0, y);
  y = ImGui::GetCursorScreenPos().y;

  editor_row("Name recorded arps", x0, t, rows);
  v.arp_names = switch_row("by their chord##arp_names", v.arp_names, t, {}, &st.drawn["arp_names"]);
  editor_row_end(x0, y);

  if (timings) {
    const std::pair<const char*, std::string> readouts[] = {
        {"MIDI wait", midi_wait_text(timings->note_waits)},
        {"Arp chord spread", chord_spread_text(timings->chord_spreads)}};
    for (const auto& [label, text] : readouts) {
      // Read at the start of each pass because the row before the loop ends without updating `y`.
      y = ImGui::GetCursorScreenPos().y;
      editor_row(label, x0, t, rows);
      // Painted, so the readout is in the frame's paint record like the labels.
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const ImRect box(at, ImVec2(at.x + deckwork::scaled(420), at.y + deckwork::scaled(24)));
      deckwork::Painter::window(box.Min, box.Max)
          .text(ImVec2(box.Min.x, box.GetCenter().y), deckwork::Anchor::LeftCenter, text, deckwork::prop_font(13),
                t.text);
      // Painted text is no ImGui item, so the Dummy reserves its box; without it editor_row_end
      // would measure an earlier control.
      ImGui::Dummy(box.GetSize());
      st.drawn[label] = box;
      editor_row_end(x0, y);
    }
  }

  if (rows) rows->close(ImGui::GetCursorScreenPos().y);
  // Compares end states, so a value changed and put back within one draw is not reported. The page
  // saves nothing itself; `save_now` only tells the caller.
  out.changed = !(v == before);
  out.save_now = v.theme != before.theme || v.text_scale != before.text_scale;
  return out;
}

}  // namespace pages
