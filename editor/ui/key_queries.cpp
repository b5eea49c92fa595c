// Key-binding queries of the main window and the Keys page.
#include "ui/key_queries.h"

namespace keys {

namespace {

// Answers questions about the bindings by scanning the action and gesture tables, without changing
// anything. For mouse gestures, each word is split into verb and object, two word lists are
// compared pair by pair, and a conflict is looked for among the gestures of one view; a MouseKeys
// is indexed in step with mouse_gestures(). For keys, one test of held or newly pressed serves
// both the action list and the arm voices, and results keep the order of the list asked about.
std::pair<std::string_view, std::string_view> verb_and_object(std::string_view w) {
  const std::size_t sp = w.find(' ');
  if (sp == std::string_view::npos) return {{}, w};
  return {w.substr(0, sp), w.substr(sp + 1)};
}

}  // namespace

std::optional<KeyChord> fixed_key_of(Action a) {
  for (const ActionDef& d : action_rows())
    if (d.action == a && d.fixed.is_real_key()) return KeyChord{d.fixed.key, d.fixed.mods};
  return std::nullopt;
}

bool words_collide(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  for (std::string_view x : a)
    for (std::string_view y : b) {
      // "press clip" splits into press and clip, so it collides with "drag clip": a press begins
      // both a click and a drag. "click clip" and "drag clip" don't collide. A word without a
      // space is all object, with an empty verb.
      auto [vx, ox] = verb_and_object(x);
      auto [vy, oy] = verb_and_object(y);
      if (ox == oy && (vx == vy || vx == "press" || vy == "press")) return true;
    }
  return false;
}

std::optional<std::size_t> mouse_conflict_of(const MouseKeys& mods, std::size_t i) {
  const auto g = mouse_gestures();
  if (i >= g.size()) return std::nullopt;
  // Going upwards and returning at the first hit is what makes the answer the lowest-numbered
  // gesture.
  for (std::size_t k = 0; k < g.size(); ++k) {
    if (k == i || g[k].view != g[i].view || !(mods[k] == mods[i])) continue;
    if (words_collide(g[i].words, g[k].words)) return k;
  }
  return std::nullopt;
}

std::vector<std::optional<std::size_t>> mouse_conflicts(const MouseKeys& mods, std::size_t first,
                                                        std::size_t last) {
  std::vector<std::optional<std::size_t>> out;
  // Entry n of the result belongs to gesture first + n. A last beyond the table is cut to
  // kMouseGestures.
  for (std::size_t i = first; i < last && i < kMouseGestures; ++i)
    out.push_back(mouse_conflict_of(mods, i));
  return out;
}

std::string mouse_lines(const MouseKeys& mods) {
  std::string out;
  const auto g = mouse_gestures();
  for (std::size_t i = 0; i < g.size(); ++i)
    if (!(mods[i] == g[i].shipped))
      out += "mouse " + std::string(g[i].id) + " " + mods[i].to_text() + "\n";
  return out;
}

std::span<const deckwork::MouseMods> mouse_key_choices() {
  // MouseMods fields: ctrl, alt, shift.
  static const std::array<deckwork::MouseMods, 6> choices = {{
      {false, false, true}, {true, false, false}, {false, true, false},
      {true, false, true}, {false, true, true}, {true, true, false},
  }};
  return choices;
}

std::vector<std::string> mouse_keys_menu(std::size_t gesture) {
  std::vector<std::string> out;
  const auto g = mouse_gestures();
  for (const deckwork::MouseMods& m : mouse_key_choices()) {
    std::string t = m.to_text();
    // An index past the table marks no entry, and neither does a shipped combination that isn't
    // among the choices.
    if (gesture < g.size() && m == g[gesture].shipped) t += " (as it ships)";
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace keys

namespace app {

namespace {

bool pressed(const deckwork::FrameInput& input, keys::Action a) {
  return keys::action_active(a) || keys::action_triggered(input, a, false);
}

}  // namespace

std::vector<keys::Action> pressed_actions(const deckwork::FrameInput& input,
                                          std::span<const keys::Action> actions,
                                          uint8_t first_marker, uint8_t last_marker) {
  std::vector<keys::Action> out;
  for (keys::Action a : actions)
    if (pressed(input, a)) out.push_back(a);
  // Never goes past index 8, whatever last_marker says; a first_marker at or above last_marker
  // adds none.
  for (uint8_t m = first_marker; m < last_marker && m < 9; ++m) {
    const keys::Action a{keys::kind::Marker, m};
    if (pressed(input, a)) out.push_back(a);
  }
  return out;
}

std::vector<uint8_t> pressed_arm_voices(const deckwork::FrameInput& input) {
  std::vector<uint8_t> out;
  for (uint8_t v = 0; v < 3; ++v)
    if (pressed(input, keys::Action{keys::kind::Arm, v})) out.push_back(v);
  return out;
}

std::span<const keys::Action> main_window_actions() {
  // Built on the first call and kept, so the span stays valid. An id without a definition is
  // skipped rather than dereferenced.
  static const std::vector<keys::Action> list = [] {
    std::vector<keys::Action> l;
    for (std::string_view id :
         {"stop", "to_start", "record", "metronome", "loop", "chase", "rec_start", "rec_end",
          "set_start", "set_loop", "set_end", "legato_v1", "legato_v2", "legato_v3", "arp_v1",
          "arp_v2", "arp_v3", "rec_arm_v1", "rec_arm_v2", "rec_arm_v3", "voices_legato",
          "voices_rec_arm", "voices_mute", "voices_solo", "anchor", "transport_window",
          "inspector", "marker_prev", "marker_next"})
      if (const keys::ActionDef* d = keys::action_def_by_id(id)) l.push_back(d->action);
    return l;
  }();
  return list;
}

}  // namespace app
