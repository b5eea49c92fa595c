// The toolkit's own controls (buttons, check boxes, text fields, menus, scroll bars, windows)
// styled from the Theme and the UI scale, rebuilt every frame.
#pragma once

#include "deckwork/color.h"
#include "deckwork/theme.h"

#include <imgui.h>

namespace deckwork {

// One state of a control: fill, outline and foreground (text and marks).
struct StateLook {
  Color32 fill, weak_fill, outline;
  float outline_width = 1.0f;
  Color32 fg;
  float fg_width = 1.0f;
  float rounding = 3.0f;
};

// The look of the current frame, as apply_theme left it.
struct Look {
  StateLook noninteractive, inactive, hovered, active, open;
  Color32 selection_fill, selection_stroke, link;
  float selection_stroke_width = 1.0f;
  ImVec2 min_control{40, 18};  // least size of an interactive control
  float check_box = 14, check_mark = 8, check_gap = 4;
};

// Computes the look for `theme` at UI scale `s` (no toolkit needed).
Look look_for(const Theme& theme, float s);

// Rewrites the style of `ctx` (its colours, outlines, rounding, listed spacings and text size)
// from `theme` and ui_scale(); call at the start of every frame. The toolkit has one style,
// which stays dark whatever the system prefers.
void apply_theme(ImGuiContext* ctx, const Theme& theme);

// The look last applied to the current context.
const Look& look();

// A button of the kit that follows all five states of the look (the toolkit's own Button
// keeps one text colour and one outline for every state). True when clicked.
bool button(const char* label, ImVec2 size = {0, 0});

}  // namespace deckwork
