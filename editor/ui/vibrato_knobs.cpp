/*
 * Edits a vibrato's two bytes in place each frame and shows the period and swing they give.
 * `vibrato_knobs` unpacks the rate and the follow bit, lets the fields and the switch change them,
 * packs them again and only then asks `vibrato_knobs_readout` for its text, so the readout matches
 * this frame's edit. The step and swing formulas keep no state and need no editor.
 */
#include "ui/vibrato_knobs.h"

#include "ui/number_field.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace instrument {

// When it follows the note, the depth reads like a small floating-point number: the upper bits
// pick a power of two, the low three add eighths. Depth 120 gives exponent 0 and 8/8, so
// 0.0594631; depth 112 gives half of that.
float vibrato_step(uint8_t d, bool follows) {
  if (!follows) return float(d) / 7492.5f;
  const int e = (std::min<int>(d, 127) >> 3) - 15;
  return 0.0594631f * std::ldexp(1.0f, e) * float(8 + (d & 7)) / 8;
}
// The step is added `rate` times, not compounded: rate 1 at step 0.0594631 gives 1200 *
// log2(1.0594631), about 100 cents.
float swing_cents(uint8_t rate, float step) { return 1200 * std::log2(float(rate) * step + 1); }

}  // namespace instrument

namespace app {

namespace {

// The next cell of the two-column grid the editor runs in, or the next place in the stack.
void knobs_cell(bool second) {
  if (ImGui::GetCurrentTable()) ImGui::TableNextColumn();
  else if (second) ImGui::SameLine();
}

// A text at 12 points, as high as a field so that it stands level with the field beside it.
void knobs_text(std::string_view text, deckwork::Color32 colour) {
  const deckwork::FontId font = deckwork::prop_font(12);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(deckwork::measure_text(text, font).x + 2, ImGui::GetFrameHeight());
  deckwork::Painter::window(at, ImVec2(at.x + size.x, at.y + size.y))
      .text(ImVec2(at.x, at.y + size.y * 0.5f), deckwork::Anchor::LeftCenter, text, font, colour);
  // Painting does not move the layout cursor; this item takes the space.
  ImGui::Dummy(size);
}

void knobs_label(const char* text, const deckwork::Theme& theme) {
  knobs_cell(false);
  knobs_text(text, theme.text);
  knobs_cell(true);
}

ImRect item_rect() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

}  // namespace

std::string vibrato_knobs_readout(uint8_t byte0, uint8_t depth) {
  const bool follows = byte0 & 0x80;
  const uint8_t rate = byte0 & 0x7F;
  char text[96];
  std::snprintf(text, sizeof text, "period %d frames, swing %.0f cents%s", 2 * rate,
                double(instrument::swing_cents(rate, instrument::vibrato_step(depth, follows))), follows ? "" : " at A-4");
  return text;
}

VibratoKnobsResponse vibrato_knobs(uint8_t& byte0, uint8_t& depth, bool hex, const deckwork::Theme& theme) {
  VibratoKnobsResponse out;
  out.followed_before = byte0 & 0x80;
  bool follows = out.followed_before;
  const float w = deckwork::scaled(80);
  int rate = std::max(byte0 & 0x7F, 2);
  knobs_label("rate (leg)", theme);
  if (const auto v = number_field("##vib_rate", rate, 2, 127, hex, w, 0.25f, hex ? "%02X f" : "%d f")) {
    rate = *v;
    out.changed = true;
  }
  // Read before the next label is drawn, since `item_rect` gives the last item submitted.
  out.rate = item_rect();
  knobs_label("depth", theme);
  if (const auto v = number_field("##vib_depth", depth, 0, follows ? 127 : 255, hex, w)) {
    depth = uint8_t(*v);
    out.changed = true;
  }
  out.depth = item_rect();
  // The switch's label stands in the label column; a click on either flips it.
  knobs_cell(false);
  const deckwork::FontId font = deckwork::prop_font(12);
  const ImVec2 size = deckwork::measure_text("follows the note", font);
  const deckwork::Response label = deckwork::area("vib_follows_label", ImVec2(size.x + 4, deckwork::scaled(16)),
                                                  deckwork::Sense::Click);
  deckwork::Painter::window(label.rect.Min, label.rect.Max)
      .text(ImVec2(label.rect.Min.x, label.rect.GetCenter().y), deckwork::Anchor::LeftCenter, "follows the note", font,
            theme.text);
  knobs_cell(true);
  const deckwork::Response sw = deckwork::Switch::show("vib_follows", deckwork::scaled(30), deckwork::scaled(16), theme, follows);
  out.follows = sw.rect;
  if (sw.hovered || label.hovered)
    deckwork::tooltip("On: as wide in every octave. Off: a fixed frequency step, wider the lower the note.");
  if (sw.clicked || label.clicked) {
    follows = !follows;
    // A depth of 200 becomes 127 here, and switching back does not restore it.
    if (follows) depth = std::min<uint8_t>(depth, 127);  // no width conversion here
    out.changed = true;
  }
  // Packed on every frame, so a rate of 0 or 1 comes back as 2 even while `changed` stays false.
  byte0 = uint8_t(rate | (follows ? 0x80 : 0));
  knobs_cell(false);
  knobs_cell(true);
  knobs_text(vibrato_knobs_readout(byte0, depth), theme.text_dim);
  return out;
}

}  // namespace app
