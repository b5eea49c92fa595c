/*
 * Draws the help-lens button at the toolbar's right edge and, when the picked clips allow it, a
 * Merge button to its left. merge_shown is asked anew on each draw, so the button comes and goes
 * with the selection. Clicks go out through run_action or the timeline's merge, and the rectangles
 * drawn are handed back to the caller.
 */
#include "app/bars/toolbar_group.h"
#include "app/frame_parts.h"

#include "sidcore/store/lib.h"
#include "views/timeline/timeline.h"
#include "ui/keys.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "deckwork/svg/icon_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app {

namespace {

constexpr std::size_t kMergeIcon = 24, kLensIcon = 26;
constexpr float kButton = 28, kGap = 6;

// Null for an index past the loaded icons; the buttons then show a text label instead.
const deckwork::SvgIcon* icon_at(const App& a, std::size_t i) { return i < a.icons.size() ? &a.icons[i] : nullptr; }

uint8_t channel(uint8_t c, double f) {
  // Rounds to the nearest whole step before clamping: 101 at 0.6 is 60.6 and becomes 61.
  const double v = std::trunc(double(c) * f + 0.5);
  return uint8_t(std::clamp(v, 0.0, 255.0));
}

}  // namespace

std::string lens_button_hover() {
  return "Help lens (" + keys::shortcut_text(keys::Action{keys::kind::Lens, 0}).value_or("no key") +
         "): point at anything to find out what it is.";
}

bool merge_shown(const App& a) {
  if (!a.timeline || a.timeline->picked_clips.size() < 2) return false;
  // The upper 32 bits of a picked id hold the voice, so comparing them shows whether all clips
  // share one.
  const uint64_t voice = a.timeline->picked_clips.front() >> 32;
  for (uint64_t id : a.timeline->picked_clips)
    if (id >> 32 != voice) return false;
  const std::vector<uint64_t> picked(a.timeline->picked_clips.begin(), a.timeline->picked_clips.end());
  return lib::with_song([&](const Song* song) {
    // The song may be null, which counts as not mergeable.
    return song && timeline::mergeable_clips(*song, std::size_t(voice), picked).has_value();
  });
}

deckwork::Color32 merge_outline_colour(deckwork::Color32 base, double t) {
  // The factor swings between 0.2 and 1.0 every 1.2 seconds, peaking at 0.3 and lowest at 0.9.
  // Alpha is scaled along with the colour, as premultiplied values require.
  const double f = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * t / 1.2);
  return deckwork::Color32::premultiplied(channel(base.r, f), channel(base.g, f), channel(base.b, f),
                                          channel(base.a, f));
}

std::vector<std::pair<std::string, ImRect>> draw_merge_and_lens(App& a, const deckwork::Theme& t, ImVec2 right_top,
                                                                float row_height) {
  std::vector<std::pair<std::string, ImRect>> drawn;
  const float y = right_top.y + std::round((row_height - kButton) * 0.5f);
  // The lens is placed first, so it keeps its spot whether or not Merge appears.
  float x = right_top.x - kButton;

  deckwork::IconButton lens;
  lens.icon = icon_at(a, kLensIcon);
  if (!lens.icon) lens.label = "?";
  lens.size = kButton;
  lens.on = a.windows.lens_on;
  lens.filled = true;
  lens.framed = true;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  const deckwork::Response lr = lens.show("tb_lens", t);
  if (lr.hovered) deckwork::tooltip(lens_button_hover());
  if (lr.clicked) run_action(a, keys::kind::Lens, 0, a.frame_time);
  drawn.emplace_back("lens", lr.rect);

  if (!merge_shown(a)) return drawn;
  x -= kButton + kGap;
  deckwork::IconButton merge;
  merge.icon = icon_at(a, kMergeIcon);
  if (!merge.icon) merge.label = "Merge";
  merge.size = kButton;
  merge.filled = false;
  merge.framed = true;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  const deckwork::Response mr = merge.show("tb_merge", t);
  // One pixel larger than the button on each side, and painted after it so the pulse lies on top.
  const ImRect outline(ImVec2(mr.rect.Min.x - 1, mr.rect.Min.y - 1), ImVec2(mr.rect.Max.x + 1, mr.rect.Max.y + 1));
  deckwork::Painter::window(outline.Min, outline.Max)
      .rect_stroke(outline.Min, outline.Max, deckwork::Rounding::all(5), 1.5f,
                   merge_outline_colour(t.widget_hover, deckwork::pulse_time(1.2)),
                   deckwork::StrokeKind::Inside);
  if (mr.hovered)
    deckwork::tooltip("Merge the selected clips of one voice into one; gaps become empty steps.");
  // merge_shown has already ruled out a null timeline. The refusal is collected straight after the
  // merge, so the order matters.
  if (mr.clicked) timeline::merge_clips(*a.timeline), take_timeline_refusal(a);
  drawn.emplace_back("merge", mr.rect);
  return drawn;
}

}  // namespace app
