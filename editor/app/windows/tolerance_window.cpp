/*
 * Shows a small popup beside the last picked bend dot where a drag or typed value changes a
 * pattern's tolerance and refits the picked bend dots at once. Each frame has two halves that
 * share the tolerance state held in the App's windows. The first decides from the selection
 * whether the popup stays open and stores its place, step offset, ids and dot count. The second
 * consumes that place, draws, and applies an edit, so it has to run after the first. Refits go
 * into the song quietly, and the undo step is recorded separately once the gesture is over.
 */
#include "app/windows/tolerance_window.h"

#include "mapping/refit.h"
#include "views/clip/clip_editor.h"
#include "views/clip/clip_find.h"

#include "sidcore/store/lib.h"
#include "ui/typed_number.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace app {

namespace {

float tol_S(float v) { return deckwork::scaled(v); }

constexpr uint64_t kOwnDotLimit = uint64_t(1) << 40;
// Serves both as the text above the field and as the name of the undo step.
constexpr const char* kToleranceLabel = "Tolerance";
constexpr const char* kToleranceLens =
    "Tolerance: how far, in cents, a line may stray from what you played. Up for fewer dots.";

// The window's place by the anchor point in the note area; none when it cannot show there. The
// window's content may be taller than the nominal height: placed above the dot, its foot stays
// where the nominal window's foot would be (the `y` of the place is then its bottom edge).
std::optional<TolerancePlace> tolerance_place(const piano_roll::PianoRoll& roll, const ToleranceState& s) {
  // At scale 1 the window is 200 by 30. An anchor 100 below the grid's top leaves room above (100
  // - 14 - 30 = 56), so the place is y 86 as a bottom edge. An anchor 40 below the top gives -4,
  // so the window goes under the dot with its top at 54, or higher if the grid ends sooner.
  const ImRect& g = roll.grid_rect;
  const float w = tol_S(200), h = tol_S(30);
  const float ax = g.Min.x + float(s.anchor_step - roll.scroll_tick) * roll.px_per_tick;
  const float ay = g.Min.y + (roll.top_pitch - s.anchor_pitch) * roll.row_height + roll.row_height / 2;
  if (!g.Contains(ImVec2(ax, ay)) || g.GetHeight() < h) return std::nullopt;
  // The inner max keeps the upper bound from falling below the lower one when the grid is narrower
  // than the window, which std::clamp does not allow.
  const float left = std::clamp(ax - tol_S(100), g.Min.x, std::max(g.Min.x, g.Max.x - w));
  const float above = ay - tol_S(14) - h;
  if (above >= g.Min.y) return TolerancePlace{ImVec2(left, above + h), true};
  return TolerancePlace{ImVec2(left, std::min(ay + tol_S(14), g.Max.y - h)), false};
}

}  // namespace

std::vector<uint64_t> own_bend_dot_ids(std::span<const uint64_t> ids) {
  std::vector<uint64_t> out;
  // Ids from 2^40 up are dropped; the rest are used by bend_point_span as step offsets from the
  // clip's first step.
  for (const uint64_t id : ids)
    if (id < kOwnDotLimit) out.push_back(id);
  return out;
}

std::optional<BendSpan> bend_point_span(std::span<const uint64_t> ids, uint64_t first, uint8_t pattern) {
  return lib::with_song([&](const Song* s) -> std::optional<BendSpan> {
    if (!s) return std::nullopt;
    BendSpan span;
    std::vector<uint64_t> steps;
    if (pattern < s->pool.size())
      for (const uint64_t id : ids)
        if (const auto c = s->pattern_command(pattern, first + id); c && c->kind == CMD_BND) steps.push_back(first + id);
    // Fewer than two bends leave `found` false, which closes the window.
    if (steps.size() >= 2) {
      span.found = true;
      span.lowest = *std::min_element(steps.begin(), steps.end());
      span.highest = *std::max_element(steps.begin(), steps.end());
    }
    // The tolerance is filled in whether or not a span was found, so callers must check both
    // flags.
    if (pattern < s->wheels.size() && s->wheels[pattern]) {
      span.tolerance_present = true;
      span.tolerance = s->wheels[pattern]->tolerance;
    }
    return span;
  });
}

std::optional<uint64_t> bend_points_in_span(uint64_t lowest, uint64_t highest, uint8_t pattern) {
  return lib::with_song([&](const Song* s) -> std::optional<uint64_t> {
    if (!s) return std::nullopt;
    uint64_t n = 0;
    if (pattern < s->cmds.size() && highest >= lowest)
      for (uint64_t k = lowest; k <= highest && 3 * k < s->cmds[pattern].size(); ++k) n += s->cmds[pattern][3 * k] == CMD_BND;
    return n;
  });
}

std::vector<uint64_t> refit_bend_points_quietly(uint8_t pattern, uint64_t first, const std::vector<uint64_t>& ids,
                                                float tolerance) {
  // Starts as the given ids so that the picks come back unchanged if the edit does not run.
  std::vector<uint64_t> out = ids;
  lib::set_song_quietly([&](Song& s) { out = refit_bend_dots(s, pattern, first, ids, tolerance); });
  return out;
}

void draw_tolerance_body(ToleranceShared& shared, const deckwork::Theme& t) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float width = std::max(ImGui::GetContentRegionAvail().x, tol_S(60));
  const float line = std::round(tol_S(16));
  {
    const ImVec2 at = w->DC.CursorPos;
    ImGui::Dummy(ImVec2(width, line));
    deckwork::Painter::window(at, ImVec2(at.x + width, at.y + line))
        .text(ImVec2(at.x, at.y + line / 2), deckwork::Anchor::LeftCenter, kToleranceLabel,
              deckwork::prop_font(11.5f), t.text);
  }
  const float before = shared.tolerance;
  const auto colour = [](deckwork::Color32 c) { return ImGui::ColorConvertU32ToFloat4(c.to_imgui()); };
  ImGui::PushStyleColor(ImGuiCol_FrameBg, colour(t.widget));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, colour(t.widget_hover));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, colour(t.widget_hover));
  if (const auto typed = app::typed_drag_float("##tolerance", shared.tolerance, 1.0f, 200.0f, width, 0.4f,
                                               "%.1f c", app::decimal_entry(shared.tolerance, 1)))
    shared.tolerance = *typed;
  ImGui::PopStyleColor(3);
  shared.tolerance = std::clamp(shared.tolerance, 1.0f, 200.0f);
  // Compared after the clamp, so a value that arrives outside 1 to 200 also counts as a change.
  shared.changed = shared.tolerance != before;
  // Must be read before the Dummy below, which becomes ImGui's last item.
  shared.field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  {
    const ImVec2 at = w->DC.CursorPos;
    ImGui::Dummy(ImVec2(width, line));
    const std::string count = std::to_string(shared.dots) + " dots";
    deckwork::Painter::window(at, ImVec2(at.x + width, at.y + line))
        .text(ImVec2(at.x, at.y + line / 2), deckwork::Anchor::LeftCenter, count, deckwork::prop_font(11.0f),
              t.text_dim);
  }
}

void draw_tolerance_frame(float width, ToleranceShared& shared, const deckwork::Theme& t) {
  // The 16 is the window's padding of 8 on both sides. The invisible item holds the auto-sized
  // window at `width`: 184 of content plus 16 makes 200.
  ImGui::Dummy(ImVec2(std::max(width - 16, 0.0f), 0));
  draw_tolerance_body(shared, t);
}

void tolerance_window_frame(App& a) {
  if (!a.selection.clip || !a.clip_editor) {
    // An edit still waiting for its undo step is recorded before the state that remembers it is
    // dropped.
    if (a.windows.tolerance_state && a.windows.tolerance_state->changed) lib::record_undo_step(kToleranceLabel);
    a.windows.tolerance_state.reset();
    return;
  }
  clip::ClipEditorState& st = *a.clip_editor;
  piano_roll::PianoRoll& roll = st.roll;
  const std::optional<clip::OpenWindow> open =
      lib::with_song([&](const Song* s) { return s ? clip::read_window(*s, *a.selection.clip) : std::nullopt; });
  const std::vector<uint64_t> ids = own_bend_dot_ids(roll.picked_points);
  const uint8_t pattern = open ? open->clip.pattern : 0;
  const uint64_t first = open ? uint64_t(std::max<int64_t>(open->clip.offset, 0)) : 0;
  const std::optional<BendSpan> span = open ? bend_point_span(ids, first, pattern) : std::nullopt;
  bool new_pick = false;
  if (roll.pick_mark) {
    new_pick = roll.pick_mark->serial != a.last_dot_pick;
    // The serial is taken even if no window opens below, so a pick that failed the span test
    // cannot open one later.
    a.last_dot_pick = roll.pick_mark->serial;
  }
  if (!span || !span->found || !span->tolerance_present) {
    if (a.windows.tolerance_state && a.windows.tolerance_state->changed) lib::record_undo_step(kToleranceLabel);
    a.windows.tolerance_state.reset();
    return;
  }
  // Only a new pick creates the state and reads the song's tolerance; afterwards the window keeps
  // its own value.
  if (new_pick)
  {
    a.windows.tolerance_state = std::make_shared<ToleranceState>();
    a.windows.tolerance_state->anchor_step = roll.pick_mark->tick;
    a.windows.tolerance_state->anchor_pitch = roll.pick_mark->pitch;
    a.windows.tolerance_state->tolerance = span->tolerance;
    a.windows.tolerance_state->pattern = pattern;
  }
  if (!a.windows.tolerance_state) return;
  if (a.windows.tolerance_state->pattern != pattern) {
    a.windows.tolerance_state.reset();
    return;
  }
  ToleranceState& s = *a.windows.tolerance_state;
  // Worked out again each frame so the window follows scrolling. With the anchor out of view there
  // is no place, and the window is hidden but its state is kept.
  s.place = tolerance_place(roll, s);
  s.first = first;
  s.ids = ids;
  // Counts every bend command between the outermost picked dots, including ones that are not
  // picked.
  s.dots = bend_points_in_span(span->lowest, span->highest, pattern).value_or(0);
}

void tolerance_window_frame_end(App& a, const deckwork::Theme& t) {
  if (!a.windows.tolerance_state) return;
  ToleranceState& s = *a.windows.tolerance_state;
  s.rect.reset();
  // Taking the place out means one call of tolerance_window_frame allows one drawing at most.
  if (const std::optional<TolerancePlace> at = std::exchange(s.place, std::nullopt)) {
    ToleranceShared shared;
    shared.tolerance = s.tolerance;
    shared.dots = s.dots;
    const float width = tol_S(200);
    // The pivot makes the place's y the bottom edge when above the dot, so taller content grows
    // upwards and does not cover it.
    ImGui::SetNextWindowPos(at->at, ImGuiCond_Always, ImVec2(0, at->above ? 1.0f : 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 4));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(t.inset.to_imgui()));
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(t.border.to_imgui()));
    ImGui::Begin("tolerance_window", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    draw_tolerance_frame(width, shared, t);
    // Read before End, while this is still ImGui's current window.
    const ImRect area(ImGui::GetWindowPos(), ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                                    ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
    ImGui::End();
    s.rect = area;
    s.field = shared.field;
    if (shared.changed) {
      s.tolerance = shared.tolerance;
      // The dots left become the picked dots, in the App's selection the roll takes next frame.
      a.selection.picks[1] = refit_bend_points_quietly(s.pattern, s.first, s.ids, s.tolerance);
      if (a.clip_editor) a.clip_editor->roll.set_point_list(a.selection.picks[1]);
      s.changed = true;
    }
    if (a.windows.lens_on) {
      LensLabel l;
      l.text = kToleranceLens;
      l.rect = area;
      a.add_lens_label(std::move(l));
    }
  }
  // A drag refits on every frame that changes the value but yields one undo step, when no mouse
  // button is down. A value typed with no button down is recorded in the same frame.
  if (s.changed && !ImGui::IsAnyMouseDown()) {
    lib::record_undo_step(kToleranceLabel);
    s.changed = false;
  }
}

}  // namespace app
