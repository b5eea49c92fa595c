/*
 * Turns a Theme and the UI scale into colours and sizes per control state, writes them into a
 * toolkit context's style, and draws a button from them. apply_theme computes a Look, copies its
 * parts into ImGuiStyle and stores the whole in the context's kit, where look() finds it for
 * button. It therefore has to run before the controls of a frame are drawn. Without a stored Look,
 * look() answers with one built from the first theme at scale 1.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "deckwork/style.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <imgui_internal.h>

#include <algorithm>

namespace deckwork {

namespace {

Look g_default_look = look_for(THEMES[0].theme, 1.0f);

ImVec4 v4(Color32 c) { return ImGui::ColorConvertU32ToFloat4(c.to_imgui()); }

}  // namespace

Look look_for(const Theme& t, float s) {
  Look l;
  // The braces fill StateLook by position: fill, weak_fill, outline, outline_width, fg, fg_width,
  // rounding. Reordering the struct's fields would silently swap colours here.
  l.noninteractive = {t.panel, Color32{}, t.border, 1, t.text_dim, 1, 3};
  l.inactive = {t.widget, t.widget, t.border, 1, t.text, 1, 3};
  l.hovered = {t.widget_hover, t.widget_hover, t.border_hi, 1, t.text, 1, 3};
  l.active = {t.accent, t.accent, t.accent, 1, t.text_strong, 1, 3};
  l.open = {t.widget, t.widget, t.border, 1, t.text, 1, 3};
  l.selection_fill = t.accent.linear_times(0.55f);
  l.selection_stroke = t.accent;
  l.link = t.accent;
  // Only control sizes follow the scale; outline widths and the rounding of 3 stay fixed. At s =
  // 1.5 the least control is 60 by 27 and the check box 21.
  l.min_control = {40 * s, 18 * s};
  l.check_box = 14 * s;
  l.check_mark = 8 * s;
  l.check_gap = 4 * s;
  return l;
}

const Look& look() {
  Kit* k = kit_of(ImGui::GetCurrentContext());
  // The key must match the one apply_theme inserts under, or the lookup yields nothing and the
  // default look is used.
  Look* l = k ? k->temp.get<Look>(ImHashStr("deckwork::look")) : nullptr;
  return l ? *l : g_default_look;
}

void apply_theme(ImGuiContext* ctx, const Theme& t) {
  const float s = ui_scale();
  const Look l = look_for(t, s);
  ImGuiStyle& st = ctx->Style;
  // Has to come first: it fills every colour slot with the dark preset, so slots not assigned
  // below still hold a dark colour, and a later call would undo the assignments.
  ImGui::StyleColorsDark(&st);
  ImVec4* c = st.Colors;
  c[ImGuiCol_Text] = v4(t.text);
  c[ImGuiCol_TextDisabled] = v4(t.text_dim);
  c[ImGuiCol_WindowBg] = v4(t.bg);
  c[ImGuiCol_PopupBg] = v4(t.bg);
  c[ImGuiCol_ChildBg] = v4(t.panel);
  c[ImGuiCol_MenuBarBg] = c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] =
      c[ImGuiCol_TitleBgCollapsed] = v4(t.panel);
  c[ImGuiCol_FrameBg] = v4(t.inset);
  c[ImGuiCol_FrameBgHovered] = v4(t.widget_hover);
  c[ImGuiCol_FrameBgActive] = v4(t.accent);
  c[ImGuiCol_TableRowBgAlt] = v4(t.header);
  c[ImGuiCol_TableHeaderBg] = v4(t.header);
  c[ImGuiCol_Border] = v4(t.border);
  c[ImGuiCol_Separator] = v4(t.border);
  c[ImGuiCol_TextSelectedBg] = v4(l.selection_fill);
  c[ImGuiCol_Button] = c[ImGuiCol_Header] = c[ImGuiCol_Tab] = v4(l.inactive.fill);
  c[ImGuiCol_ButtonHovered] = c[ImGuiCol_HeaderHovered] = c[ImGuiCol_TabHovered] =
      c[ImGuiCol_SeparatorHovered] = v4(l.hovered.fill);
  c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = c[ImGuiCol_SeparatorActive] =
      v4(l.active.fill);
  c[ImGuiCol_TabActive] = v4(t.panel);  // the selected tab merges with the panel below
  c[ImGuiCol_TabUnfocused] = v4(t.widget);
  c[ImGuiCol_TabUnfocusedActive] = v4(t.panel);
  c[ImGuiCol_CheckMark] = v4(t.text);
  c[ImGuiCol_SliderGrab] = v4(t.widget_hover);
  c[ImGuiCol_SliderGrabActive] = v4(t.accent);
  c[ImGuiCol_ScrollbarBg] = v4(t.inset);
  c[ImGuiCol_ScrollbarGrab] = v4(t.widget);
  c[ImGuiCol_ScrollbarGrabHovered] = v4(t.widget_hover);
  c[ImGuiCol_ScrollbarGrabActive] = v4(t.accent);
  c[ImGuiCol_ResizeGrip] = v4(t.widget);
  c[ImGuiCol_ResizeGripHovered] = v4(t.widget_hover);
  c[ImGuiCol_ResizeGripActive] = v4(t.accent);
  c[ImGuiCol_PlotLines] = c[ImGuiCol_PlotHistogram] = v4(t.accent);
  c[ImGuiCol_NavHighlight] = v4(t.accent);
  c[ImGuiCol_DragDropTarget] = v4(t.highlight);
  st.WindowBorderSize = 1.0f;
  st.FrameBorderSize = 1.0f;
  st.PopupBorderSize = 1.0f;
  st.ChildBorderSize = 1.0f;
  st.FrameRounding = st.GrabRounding = st.PopupRounding = st.TabRounding =
      st.ScrollbarRounding = st.ChildRounding = 3.0f;
  // Spacing and padding are plain constants, not multiplied by s; only the gap beside a check
  // mark, taken from the look, grows with the scale.
  st.ItemSpacing = ImVec2(6, 6);
  st.FramePadding = ImVec2(8, 4);
  st.ItemInnerSpacing.x = l.check_gap;
  if (Kit* k = kit_of(ctx)) {
    k->text_size = 14.0f * s;
    k->temp.insert<Look>(ImHashStr("deckwork::look"), l);
  }
}

bool button(const char* label, ImVec2 size) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (w->SkipItems) return false;
  const Look& l = look();
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImGuiID id = w->GetID(label);
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  // A size of zero or less on an axis means fit the label: text 30 by 14 with padding 8 and 4
  // gives 46 by 22. The minimum applies afterwards, even to an explicit size.
  ImVec2 sz(size.x > 0 ? size.x : text.x + st.FramePadding.x * 2,
            size.y > 0 ? size.y : text.y + st.FramePadding.y * 2);
  sz = ImMax(sz, l.min_control);
  const ImRect bb(w->DC.CursorPos, w->DC.CursorPos + sz);
  // Layout advances before the visibility test, so a button scrolled out of view still takes its
  // space.
  ImGui::ItemSize(sz, st.FramePadding.y);
  if (!ImGui::ItemAdd(bb, id)) return false;
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
  // Held is tested before hovered because both are normally true during a press.
  const StateLook& s = held ? l.active : hovered ? l.hovered : l.inactive;
  Painter p(w->DrawList, bb.Min, bb.Max);
  p.rect_filled(bb.Min, bb.Max, Rounding::all(s.rounding), s.fill);
  p.rect_stroke(bb.Min, bb.Max, Rounding::all(s.rounding), s.outline_width, s.outline,
                StrokeKind::Inside);
  // RenderTextClipped takes its colour from the style, so the state's foreground is pushed around
  // the call and popped before returning.
  ImGui::PushStyleColor(ImGuiCol_Text, s.fg.to_imgui());
  ImGui::RenderTextClipped(bb.Min + st.FramePadding, bb.Max - st.FramePadding, label, nullptr,
                           &text, ImVec2(0.5f, 0.5f), &bb);
  ImGui::PopStyleColor();
  return pressed;
}

}  // namespace deckwork
