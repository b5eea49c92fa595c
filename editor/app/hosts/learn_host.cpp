// MIDI learn in the App: the learn menus, the learn a message completes, and the callout.
#include "app/hosts/learn_host.h"

#include "app/frame_parts.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"

#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "live/midi_learn.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/lane/clip_lane.h"
#include "deckwork/painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;

constexpr Color32 kAmber = Color32::rgb(0xFF, 0xC0, 0x40);

keys::Action learn_target(const App& a) { return a.listen.midi_learn_target; }

// A menu button; its rectangle kept under its text (a second one of the same text under
// "text#2" and so on).
bool learn_menu_button(MidiLearnView& l, const std::string& text, std::string_view hover = {}) {
  const bool picked = ImGui::MenuItem(text.c_str());
  std::string key = text;
  for (int n = 2; l.drawn.count(key); ++n) key = text + "#" + std::to_string(n);
  l.drawn[key] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (!hover.empty() && ImGui::IsItemHovered()) deckwork::tooltip(hover);
  return picked;
}

std::string with_suffix(std::string_view head, const char* suffix, std::string_view tail = {}) {
  return std::string(head) + (suffix ? suffix : "") + std::string(tail);
}

// Text in the current window at the layout cursor, as one item.
ImRect layout_text(std::string_view text, deckwork::FontId font, Color32 c) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = deckwork::measure_text(text, font);
  ImGui::Dummy(size);
  Painter::window(at, ImVec2(at.x + size.x + 1, at.y + size.y + 1)).text(at, Anchor::LeftTop, text, font, c);
  return ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
}

// The voice header's control a per-voice learn waits for, as the timeline drew it this frame (the
// rows at their drawn height, scrolled): R for record-arm, L for legato, A for Arp; none for the
// Arp speed, or a control scrolled out of the rows' band.
std::optional<ImRect> voice_header_anchor(const App& a, keys::Action target) {
  if (!a.timeline || target.param > 2) return std::nullopt;
  const timeline::TimelineState& s = *a.timeline;
  std::optional<std::size_t> row;
  for (std::size_t i = 0; i < s.rows.size() && i < s.lane_rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == target.param) row = i;
  const auto L = timeline::drawn_voice_header(s, target.param);
  if (!row || !L || !L->buttons_fit) return std::nullopt;
  const deckwork::LaneRow& r = s.lane_rows[*row];
  if (r.controls_hidden || r.banner) return std::nullopt;
  std::optional<ImRect> at;
  if (target.kind == keys::kind::Arp && L->a_fits && r.a_label)
    at = L->a_button;
  else if (target.kind == keys::kind::RecArm)
    at = L->r_button;
  else if (target.kind == keys::kind::Legato)
    at = L->l_button;
  if (!at || !timeline::in_rows_band(s, *at)) return std::nullopt;
  return at;
}

}  // namespace

keys::MidiBindingsView midi_bindings_view(App& a) {
  const MidiState& m = midi_state(a);
  keys::MidiBindingsView v;
  for (const live::ControllerSettings& c : m.settings.controllers)
    v.controllers.push_back({std::string(live::without_port_address(c.name)), c.bindings});
  v.any = m.settings.global;
  return v;
}

void start_midi_learn(App& a, keys::Action target) {
  MidiLearnView& l = midi_state(a).learn;
  a.listen.midi_learn_target = target;
  // The control that started it is on screen: the toolbar's note does not flash meanwhile.
  l.seen = l.seen_last = true;
  follow_held_keys(a);  // a button's learn holds MIDI keys back from now
}

void cancel_midi_learn(App& a) {
  a.listen.midi_learn_target = keys::Action::none();
  follow_held_keys(a);
}

void midi_learn_control(App& a, const ImRect& control, bool right_clicked, std::span<const keys::LearnEntry> entries) {
  MidiLearnView& l = midi_state(a).learn;
  const keys::Action target = learn_target(a);
  if (!target.is_none())
    for (const keys::LearnEntry& e : entries)
      if (e.action == target) {
        l.seen = true;
        l.control = control;
      }
  if (right_clicked) open_learn_menu(a, entries);
}

void open_learn_menu(App& a, std::span<const keys::LearnEntry> entries) {
  MidiLearnView& l = midi_state(a).learn;
  l.menu.assign(entries.begin(), entries.end());
  l.menu_opening = true;
}

bool learn_midi_menu_item(App& a, std::span<const keys::LearnEntry> entries) {
  MidiState& m = midi_state(a);
  MidiLearnView& l = m.learn;
  const deckwork::Theme& t = theme_of(a);
  bool used = false;
  const keys::MidiBindingsView view = midi_bindings_view(a);
  for (const keys::LearnEntry& e : entries) {
    if (!learn_target(a).is_none() && learn_target(a) == e.action) {
      if (learn_menu_button(l, with_suffix("Waiting for MIDI", e.suffix, "... (cancel)"))) {
        cancel_midi_learn(a);
        used = true;
      }
    } else if (learn_menu_button(l, with_suffix("Learn MIDI", e.suffix), live::learn_menu_hint(e.action))) {
      start_midi_learn(a, e.action);
      used = true;
    }
    for (const keys::OwnedMidiBinding& ob : keys::midi_bindings_of(view, e.action)) {
      const keys::MidiBinding& b = ob.binding;
      const std::string text = midi_binding_text(b.type, b.channel, b.number);
      const deckwork::FontId font = deckwork::prop_font(13);
      if (ob.controller) {
        ImGui::BeginGroup();
        layout_text("  on " + text, font, t.text);
        ImGui::SameLine();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 bs = controller_badge_size(*ob.controller + 1);
        ImGui::Dummy(bs);
        controller_badge(ImGui::GetWindowDrawList(), ImVec2(at.x, at.y + bs.y / 2), *ob.controller + 1,
                         t, a.theme_index());
        ImGui::EndGroup();
        if (ImGui::IsItemHovered())
          deckwork::tooltipf("Controller %zu: %s", *ob.controller + 1,
                             view.controllers[*ob.controller].label.c_str());
      } else {
        layout_text("  on " + text + ", any controller", font, t.text);
      }
      if (learn_menu_button(l, with_suffix("Forget MIDI", e.suffix))) {
        auto& list = ob.controller ? m.settings.controllers[*ob.controller].bindings : m.settings.global;
        live::forget_midi_binding(list, b.type, b.channel, b.number, e.action);
        save_midi_settings(a);
        follow_held_keys(a);
        used = true;
      }
      if (used) break;
    }
    if (used) break;
  }
  if (m.open.empty())
    layout_text("Listening to no MIDI input (MIDI, Controller)", deckwork::prop_font(10), t.text_dim);
  return used;
}

void midi_learn_frame_start(App& a) {
  MidiLearnView& l = midi_state(a).learn;
  const bool waiting = !learn_target(a).is_none();
  l.seen_last = waiting && l.seen;
  l.seen = false;
  l.control.reset();
  l.drawn.clear();
  // Esc ends the wait in the main frame's Escape order, after the menus and windows over it.
}

bool take_learn_event(App& a, std::size_t controller, const live::MidiEvent& e) {
  const keys::Action target = learn_target(a);
  MidiState& m = midi_state(a);
  if (!live::completes_learn(target, e.kind) || controller >= m.settings.controllers.size()) return false;
  live::bind_learned(m.settings.controllers[controller].bindings, live::learned_binding(target, e));
  a.listen.midi_learn_target = keys::Action::none();
  save_midi_settings(a);
  follow_held_keys(a);  // the key bound no longer plays, and the keys play again
  return true;
}

ImVec2 controller_badge_size(std::size_t place) {
  const ImVec2 ts = deckwork::measure_text(std::to_string(place), deckwork::mono_font(10));
  return ImVec2(std::max(ts.x + deckwork::scaled(6), deckwork::scaled(15)), deckwork::scaled(15));
}

ImRect controller_badge(ImDrawList* list, ImVec2 at, std::size_t place, const deckwork::Theme&, int theme_index) {
  const ImVec2 s = controller_badge_size(place);
  const ImRect r(ImVec2(at.x, at.y - s.y / 2), ImVec2(at.x + s.x, at.y + s.y / 2));
  const bool navy = theme_index == 1;
  const Painter p(list, r.Min, r.Max);
  p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(deckwork::scaled(3)), Color32::hex(navy ? 0x1B2433 : 0x242424));
  p.rect_stroke(r.Min, r.Max, deckwork::Rounding::all(deckwork::scaled(3)), deckwork::scaled(1),
                Color32::hex(navy ? 0x7C8697 : 0x858585));
  p.text(r.GetCenter(), Anchor::Center, std::to_string(place), deckwork::mono_font(10),
         Color32::hex(navy ? 0xC7CED9 : 0xCDCDCD));
  return r;
}

void midi_learn_frame_end(App& a, const deckwork::Theme& t) {
  MidiState& m = midi_state(a);
  MidiLearnView& l = m.learn;
  // The learn menu a control's right-click opened.
  if (l.menu_opening) {
    ImGui::OpenPopup("midi_learn_menu");
    l.menu_opening = false;
  }
  if (ImGui::BeginPopup("midi_learn_menu")) {
    if (learn_midi_menu_item(a, l.menu)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  const keys::Action target = learn_target(a);
  if (target.is_none()) return;
  // Beside the waiting control when it was drawn this frame, else beside the toolbar's note.
  std::optional<ImRect> anchor = l.control;
  const bool header_target = target.kind == keys::kind::Legato || target.kind == keys::kind::Arp ||
                             target.kind == keys::kind::ArpSpeed || target.kind == keys::kind::RecArm;
  if (header_target && a.listen.mode == keys::kNotListening && a.tabs.view == EditorMode::Daw) {
    anchor = voice_header_anchor(a, target);
    l.seen = anchor.has_value();
  }
  if (!anchor && a.toolbar) anchor = a.toolbar->learn_prompt_rect;
  if (!anchor) return;
  const ImRect A = *anchor;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const bool above = A.Min.y - 72 * deckwork::scaled(1) > vp->Pos.y;
  // A control in the window's right third has the callout on its left, so that it stays in view.
  const bool left = A.Max.x > vp->Pos.x + vp->Size.x * 0.66f;
  // Its size as last drawn (sized to its texts, it shows from its second frame): held inside the
  // window, where a small window or large text would put it past an edge. Above or below the
  // control, it never covers it.
  ImVec2 size(0, 0);
  if (const ImGuiWindow* shown = ImGui::FindWindowByName("midi_learn_callout")) size = shown->Size;
  const ImVec2 at(left ? A.Min.x - 12 - size.x : A.Max.x + 12, above ? A.Min.y - 12 - size.y : A.Max.y + 12);
  ImGui::SetNextWindowPos(ImVec2(std::max(std::min(at.x, vp->Pos.x + vp->Size.x - size.x), vp->Pos.x),
                                 std::max(std::min(at.y, vp->Pos.y + vp->Size.y - size.y), vp->Pos.y)),
                          ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 5));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.5f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, t.bg.to_imgui());
  ImGui::PushStyleColor(ImGuiCol_Border, kAmber.to_imgui());
  ImGui::Begin("midi_learn_callout", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const keys::ActionDef* def = keys::action_def(target);
  ImGui::BeginGroup();
  layout_text("Waiting for MIDI: " + std::string(def ? def->label : std::string_view()), deckwork::prop_font(13),
              t.text_strong);
  layout_text(live::learn_hint(target), deckwork::prop_font(11), t.text);
  ImGui::EndGroup();
  ImGui::SameLine(0, 10);
  if (ImGui::SmallButton("x##learn_x")) cancel_midi_learn(a);
  l.drawn["x"] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (ImGui::IsItemHovered()) deckwork::tooltip("Stop waiting for MIDI (Esc)");
  const ImRect C(ImGui::GetWindowPos(), ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                               ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  l.drawn["callout"] = C;
  l.drawn["control"] = A;  // the control the callout points at
  // The lead line from the callout to the control, and the control's outline.
  const Painter fg = Painter::foreground(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y));
  const float callout_x = left ? C.Max.x : C.Min.x, control_x = left ? A.Min.x : A.Max.x;
  if (above) fg.dashed_line(ImVec2(callout_x, C.Max.y), ImVec2(control_x, A.Min.y), 1.5f, kAmber, 4, 3);
  else fg.dashed_line(ImVec2(callout_x, C.Min.y), ImVec2(control_x, A.Max.y), 1.5f, kAmber, 4, 3);
  fg.rect_stroke(ImVec2(A.Min.x - 2, A.Min.y - 2), ImVec2(A.Max.x + 2, A.Max.y + 2), deckwork::Rounding::all(3), 1.5f,
                 kAmber, deckwork::StrokeKind::Outside);
}

}  // namespace app
