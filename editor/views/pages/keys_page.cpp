// The Keys page: strip, columns of groups, rows, caps, switches, row menu and the Mouse block.
#include "keys_page.h"

#include "page_widgets.h"

#include "ui/key_queries.h"
#include "ui/view_helpers.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace pages {

namespace {

using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;
using keys::Action;
using keys::ActionDef;
using keys::KeyChord;

// Amber marks listening wherever it shows: the row's tint and frame, its dot, and the strip's
// text.
constexpr Color32 kAmber = Color32::rgb(255, 192, 64);
constexpr Color32 kRed = Color32::rgb(204, 70, 70);
constexpr Color32 kRedHot = Color32::rgb(255, 95, 95);

constexpr const char* kKeysManual = "input.md";  // the help window's name of the Keys page

// Lengths passed through S grow with the scale, while bare ones, such as the 28 between columns or
// the 12 under a group, stay fixed. Code that measures and code that draws must agree on which is
// which, or columns and hit boxes drift apart at other scales.
float S(float v) { return deckwork::scaled(v); }

// The kind settles a row's hover texts, what stands in place of missing keys, and whether its caps
// can be removed.
enum class RowKind : uint8_t { Ordinary, Value, Note, Fixed };
// The fixed chord's key doubles as a marker. The two marker values are tested before is_real_key,
// so a row that carries one of them can't come out as Fixed.
RowKind row_kind(const ActionDef& d) {
  if (d.fixed.key == keys::kValueKnob) return RowKind::Value;
  if (d.fixed.key == keys::kNoteKey) return RowKind::Note;
  if (d.fixed.is_real_key()) return RowKind::Fixed;
  return RowKind::Ordinary;
}

// Joins a widget prefix and an item's id, so that the dot, the row and the MIDI column of one
// action hash to different ImGui ids.
std::string id_of(std::string_view a, std::string_view b) { return std::string(a) + "_" + std::string(b); }

// A plain test of position that needs no widget, so it also answers over a disabled button or
// before the row's own widget exists. The flag keeps it true while another item is held down; an
// open popup still makes it false.
bool pointer_in(const ImRect& r) {
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         r.Contains(ImGui::GetIO().MousePos);
}

// Keeps the text in the state as well as showing it. A later call in the same frame replaces the
// earlier one, and draw_input_page clears it at the start of the frame.
void hover_text(KeysPageState& st, const std::string& text) {
  st.hover = text;
  deckwork::tooltip(text);
}

const char* listen_hover(RowKind k) {
  switch (k) {
    case RowKind::Value: return "Listen: then move a knob, fader or wheel on a MIDI controller";
    case RowKind::Note: return "Listen: then press a key to play this note";
    case RowKind::Fixed: return "Listen: then press a key or a button on a MIDI controller";
    default: return "Listen: then press a key to add it, or a key, button or knob on a MIDI controller";
  }
}

// A fragment, not a sentence: strip_text sets it between "Listening for <name>: " and ". Esc
// stops.", so it begins in lower case and has no full stop.
const char* listen_what(RowKind k) {
  switch (k) {
    case RowKind::Value: return "move a knob, fader or wheel on a MIDI controller";
    case RowKind::Note: return "press the key that is to play it";
    case RowKind::Fixed: return "press a key or a button on a MIDI controller";
    default: return "press a key, or a key, button or knob on a MIDI controller";
  }
}

// Must add up to what draw_keys_page steps down for a group: the heading, one step per row and the
// gap below. Five rows at scale 1 give 26 + 105 + 12 = 143. If the two differ, split_columns
// balances the columns on wrong heights.
float group_height(const keys::ActionGroup& g) {
  return S(26) + S(21) * float(g.rows.size()) + 12;
}

// The chords a row shows.
std::vector<KeyChord> row_chords(const ActionDef& d) {
  // A fixed row takes its one chord from its definition; ordinary and note rows ask for the
  // current bindings. The value knob has no chords, which draw_row shows as "MIDI only".
  if (d.fixed.is_real_key()) return {KeyChord{d.fixed.key, d.fixed.mods}};
  if (d.fixed.key == keys::kValueKnob) return {};
  return keys::bound_keys(d.action);
}

// Shows the first binding, then its controller's number in a badge, then how many more there are;
// the hover text lists them all. x moves right past each piece, so the count follows the badge or,
// without one, the text.
void draw_midi_column(KeysPageState& st, const KeysPageEnv& env, const ActionDef& d,
                      const ImRect& col, const Painter& p) {
  const float cy = col.GetCenter().y;
  std::vector<keys::OwnedMidiBinding> bs;
  // Without env.midi the list stays empty. The hover part below dereferences env.midi only when
  // the list has entries, so it relies on this test.
  if (env.midi) bs = keys::midi_bindings_of(*env.midi, d.action);
  const deckwork::FontId mono = deckwork::mono_font(10.5f);
  float x = col.Min.x;
  if (d.action.is_note()) {
    // a note row shows no short text
  } else if (bs.empty()) {
    p.text(ImVec2(x, cy), deckwork::Anchor::LeftCenter, "-", mono, env.theme.text_dim);
  } else {
    x = p.text(ImVec2(x, cy), deckwork::Anchor::LeftCenter, app::midi_short_text(bs[0].binding),
               mono, env.theme.accent_alt).Max.x;
    if (bs[0].controller) {
      // Controllers count from 0 in the binding and from 1 on screen: a stored 0 reads "1".
      const std::string n = std::to_string(*bs[0].controller + 1);
      // The badge is at least as wide as it is high, so one digit sits in a square and longer
      // numbers widen it.
      const float w = std::max(S(15), deckwork::measure_text(n, deckwork::mono_font(10)).x + S(6));
      const ImRect badge(x + 4, cy - S(15) / 2, x + 4 + w, cy + S(15) / 2);
      p.rect_filled(badge.Min, badge.Max, Rounding::all(3), env.theme.widget);
      p.rect_stroke(badge.Min, badge.Max, Rounding::all(3), 1, env.theme.text_dim);
      p.text(badge.GetCenter(), deckwork::Anchor::Center, n, deckwork::mono_font(10), env.theme.text);
      x = badge.Max.x;
    }
    // Three bindings read as the first one and "+2".
    if (bs.size() > 1)
      p.text(ImVec2(x + 4, cy), deckwork::Anchor::LeftCenter, "+" + std::to_string(bs.size() - 1),
             mono, env.theme.accent_alt);
  }
  // Note rows get here too: their column stays blank apart from a possible "+" count, yet the
  // pointer still brings up the bindings.
  if (!bs.empty()) {
    const deckwork::Response r =
        deckwork::interact(ImGui::GetID(id_of("input_midi", d.id).c_str()), col, deckwork::Sense::Hover);
    if (r.hovered) {
      std::string lines;
      for (const std::string& l : app::binding_labels(*env.midi, bs)) {
        if (!lines.empty()) lines += "\n";
        lines += l;
      }
      hover_text(st, lines);
    }
  }
}

// One action's row; a click on an x is handed back to run once the rows are drawn.
void draw_row(KeysPageState& st, const KeysPageEnv& env, const ActionDef& d, float x, float R,
              float y, const Painter& p, std::optional<std::pair<Action, KeyChord>>& remove) {
  const deckwork::Theme& t = env.theme;
  const RowKind kind = row_kind(d);
  // M is where the MIDI column starts, 80 scaled units in from the row's right end R. The keys end
  // 10 short of it.
  const float h = S(21), cy = y + h / 2, M = R - S(80);
  // Records where each part lands while the row is drawn. It goes into st.rows at the end, where
  // row_of can find it by action.
  KeysRowLayout lay;
  lay.action = d.action;
  lay.row = ImRect(x - 4, y, R + 4, y + h);
  const bool listening = env.listen.listens_to(d.action);
  const bool section_off = kind == RowKind::Note && !keys::note_section_on(d.action, keys::notes_off());
  // Asked by position, because the row's own widget comes last and its hover isn't known yet when
  // the background is painted.
  const bool over_row = pointer_in(lay.row);
  if (listening) {
    p.rect_filled(lay.row.Min, lay.row.Max, Rounding::all(3), kAmber.times(0.18f));
    p.rect_stroke(lay.row.Min, lay.row.Max, Rounding::all(3), 1, kAmber);
  } else if (over_row) {
    p.rect_filled(lay.row.Min, lay.row.Max, Rounding::all(3), t.widget.times(0.7f));
  }

  // The Listen dot (the transport's Record sign).
  lay.dot = ImRect(x - 2, cy - S(9), x - 2 + S(18), cy + S(9));
  {
    // Begin and End both hang on section_off, which doesn't change in between, so the pair stays
    // balanced.
    if (section_off) ImGui::BeginDisabled();
    const deckwork::Response r = deckwork::interact(ImGui::GetID(id_of("input_dot", d.id).c_str()),
                                                    lay.dot, deckwork::Sense::Click);
    if (section_off) ImGui::EndDisabled();
    const Color32 c = listening ? kAmber : section_off ? t.text_dim.times(0.45f)
                                 : r.hovered ? t.text : t.text_dim;
    p.circle_filled(lay.dot.GetCenter(), S(5), c);
    // The dot is disabled here, so the pointer is tested by position and the reason shows whether
    // or not a disabled item reports hover.
    if (section_off && pointer_in(lay.dot)) {
      hover_text(st, "Its section is switched off: switch it on to give this note a key");
    } else if (r.hovered) {
      hover_text(st, listening ? "Stop listening (Esc)" : listen_hover(kind));
    }
    if (r.clicked && !section_off) {
      if (listening) keys::stop_listening(env.listen);
      else keys::start_listening(env.listen, d.action);
    }
  }

  // The keys, right-aligned at M - 10.
  const std::vector<KeyChord> chords = row_chords(d);
  // Each chord's width plus the 8 that follows it when drawn. The label's room is worked out from
  // this sum, so it must match the steps of the drawing loop below.
  float keys_w = 0;
  for (KeyChord c : chords) keys_w += chord_caps_width(c.key, c.mods) + 8;
  float right = M - 10;
  const std::string label = app::capitalize_first(d.label);
  if (chords.empty()) {
    const deckwork::FontId f = deckwork::prop_font(10.5f);
    p.text(ImVec2(right, cy), deckwork::Anchor::RightCenter,
           kind == RowKind::Value ? "MIDI only" : "-", f, t.text_dim);
  }
  std::vector<std::pair<KeyChord, ImRect>> caps;
  // Runs from the last chord to the first because each one is placed against the left side of the
  // one before. Inserting at the front puts caps back in the order of the bindings. The test
  // before the decrement lets the unsigned index stop at 0.
  for (std::size_t i = chords.size(); i-- > 0;) {
    const KeyChord c = chords[i];
    const bool fixed = kind == RowKind::Fixed;
    // Caps are dimmed when the key does nothing for this action at present, and on fixed rows,
    // where it can't be changed.
    const bool live = !fixed && keys::binding_takes_effect(d.action, c);
    const ImRect r = draw_chord_caps(p, t, c.key, c.mods, right, cy, live ? t.text : t.text_dim, !live);
    caps.insert(caps.begin(), {c, r});
    right = r.Min.x - 8;
  }
  lay.caps = caps;
  // A second pass, after all caps are painted, so that an x lies on top of a neighbouring cap and
  // not under it.
  for (const auto& [c, r] : caps) {
    // Key and modifiers together tell the caps of one row apart, so each x keeps its own ImGui id
    // when another chord is added or removed.
    const std::string kid = std::string(keys::key_name(c.key)) + "_" + std::to_string(c.mods);
    // A fixed row holds a single chord, so its id needs no chord part. The continue below skips
    // the x, which keeps the chord from being removed here.
    if (kind == RowKind::Fixed) {
      const deckwork::Response fr = deckwork::interact(
          ImGui::GetID(id_of("input_fixed", d.id).c_str()), r, deckwork::Sense::Hover);
      if (fr.hovered)
        hover_text(st, c.key == keys::key::Escape
                           ? "Esc backs out of everything, so it can't move. MIDI can take it too."
                           : "Every text field uses it, so it can't move. MIDI can take it too.");
      continue;
    }
    // A dimmed cap on an ordinary row is explained only if a note key holds the same chord.
    // Otherwise note_key_holding gives none and no text appears.
    if (!keys::binding_takes_effect(d.action, c) && kind != RowKind::Note) {
      const Action note = keys::note_key_holding(c);
      if (!note.is_none()) {
        const deckwork::Response ir = deckwork::interact(
            ImGui::GetID(id_of(id_of("input_inert", d.id), kid).c_str()), r, deckwork::Sense::Hover);
        if (ir.hovered)
          hover_text(st, keys::key_text(c) + " plays " + keys::action_title(note) +
                             " while that section is switched on, and does this only while it is off.");
      }
    }
    // A row that is listening offers no x on its keys.
    if (listening) continue;
    // The x is centred on the cap's top right corner, one pixel in from both sides.
    const ImVec2 centre(r.Max.x - 1, r.Min.y + 1);
    const ImRect box(centre.x - S(6), centre.y - S(6), centre.x + S(6), centre.y + S(6));
    // The box reaches above the row: at scale 1 the cap starts 2.5 below the row's top, the centre
    // lies at 3.5 and the box begins at -2.5. Testing the box as well keeps the x in place while
    // the pointer is on that part.
    if (!over_row && !pointer_in(box)) continue;
    const deckwork::Response xr = deckwork::interact(
        ImGui::GetID(id_of(id_of("input_x", d.id), kid).c_str()), box, deckwork::Sense::Click);
    p.circle_filled(centre, S(6), xr.hovered ? kRedHot : kRed);
    const float dd = box.GetWidth() / 5;
    p.line(ImVec2(centre.x - dd, centre.y - dd), ImVec2(centre.x + dd, centre.y + dd), 1.5f, t.text_strong);
    p.line(ImVec2(centre.x - dd, centre.y + dd), ImVec2(centre.x + dd, centre.y - dd), 1.5f, t.text_strong);
    lay.xs.push_back({c, box});
    if (xr.hovered) hover_text(st, "Remove " + keys::key_text(c) + " from " + label);
    if (xr.clicked) remove = std::pair{d.action, c};
  }

  // The label, between the dot and the keys.
  const float lx = lay.dot.Max.x + 6;
  // With x = 0 and R = 400 at scale 1, M is 320 and lx is 22. Keys of 50 in all leave 310 - 50 -
  // 10 - 22 = 228 for the label. It is given at least 40 however wide the keys are.
  const float lw = std::max(40.0f, (M - 10) - keys_w - 10 - lx);
  const deckwork::FontId lf = deckwork::prop_font(12);
  bool label_cut = false;
  lay.label = p.text(ImVec2(lx, cy), deckwork::Anchor::LeftCenter,
                     deckwork::fit_text(label, lf, lw, &label_cut), lf, section_off ? t.text_dim : t.text);

  lay.midi = ImRect(M, y, R, y + h);
  draw_midi_column(st, env, d, lay.midi, p);

  // The row itself, last, so the dot and the x boxes take the pointer first.
  const deckwork::Response rr = deckwork::interact(ImGui::GetID(id_of("input_row", d.id).c_str()),
                                                   lay.row, deckwork::Sense::Click);
  // A name cut to its column shows whole under the pointer.
  if (label_cut && rr.hovered && ImGui::IsMouseHoveringRect(lay.label.Min, lay.label.Max))
    hover_text(st, label);
  // menu_for must be set along with opening the popup, since row_menu reads from it which action
  // the menu is about. The popup's name is the same for all rows, so one menu serves them all.
  if (rr.secondary_clicked) {
    st.menu_for = d.action;
    ImGui::OpenPopup("keys_row_menu");
  }
  // The layout is moved away here, so nothing may read lay after this line.
  st.rows.push_back(std::move(lay));
}

void section_switch(KeysPageState& st, const KeysPageEnv& env, const keys::ActionGroup& g,
                    uint8_t section, float R, float y, KeysPageResult& result) {
  const float M = R - S(80);
  // The switch's right side lines up with the right side of the keys in the rows below it.
  const ImVec2 at(M - 10 - S(34), y + (S(26) - S(4) - S(18)) / 2);
  ImGui::SetCursorScreenPos(at);
  // notes_off holds one bit per section, set when the section is off. With the value 2, section 1
  // is off and section 0 is on.
  const bool on = ((keys::notes_off() >> section) & 1) == 0;
  const deckwork::Response r = deckwork::Switch::show(
      "note_section_" + std::to_string(section), S(34), S(18), env.theme, on);
  st.switches[section] = r.rect;
  if (r.hovered)
    hover_text(st, "On: these keys play notes, and other actions on them do nothing. Off: those actions get them.");
  if (!r.clicked) return;
  // The text has to be written before the flip, because record_keys_change is given it as the
  // state before the change. The other edits on this page keep the same order.
  const std::string before = keys::write_keys_text();
  keys::flip_note_section(section);
  // on still holds the state from before the click, so a section that was on is recorded as
  // switched off.
  keys::record_keys_change(std::string(g.title) + (on ? " switched off" : " switched on"), before);
  // A dot can't be made to listen while its section is off, so listening that was already under
  // way for such a note ends here too.
  if (env.listen.listening() && env.listen.action.is_note() &&
      !keys::note_section_on(env.listen.action, keys::notes_off()))
    keys::stop_listening(env.listen);
  result.section_switched = section;
}

// Reads the rectangle of the last ImGui item, so it must directly follow the item it records,
// before anything else is submitted.
void note_item(KeysPageState& st, const char* text) {
  st.menu_items.push_back({text, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())});
}

void row_menu(KeysPageState& st, const KeysPageEnv& env) {
  // BeginPopup gives false when the menu is closed, and this is where the remembered action is
  // dropped. EndPopup belongs only to the true case, so the early return further down has to call
  // it.
  if (!ImGui::BeginPopup("keys_row_menu")) {
    st.menu_for.reset();
    return;
  }
  const ActionDef* d = st.menu_for ? keys::action_def(*st.menu_for) : nullptr;
  if (!d) {
    ImGui::EndPopup();
    return;
  }
  const std::string label = app::capitalize_first(d->label);
  const bool listening = env.listen.listens_to(d->action);
  const bool section_off = d->action.is_note() && !keys::note_section_on(d->action, keys::notes_off());
  const bool listen_clicked = ImGui::MenuItem(listening ? "Stop listening" : "Listen", nullptr, false, !section_off);
  note_item(st, listening ? "Stop listening" : "Listen");
  if (listen_clicked) {
    if (listening) keys::stop_listening(env.listen);
    else keys::start_listening(env.listen, d->action);
  }
  // Actions that don't take keys get neither of the two key items, only Listen and the MIDI part.
  if (d->fixed.takes_keys()) {
    std::string back;
    for (KeyChord c : d->shipped) back += (back.empty() ? "" : ", ") + keys::key_text(c);
    // Two shipped chords read "Back to" and both names with a comma between; with none shipped,
    // the item says so in place of an empty list.
    back = d->shipped.empty() ? "No key, as it ships" : "Back to " + back;
    const bool back_clicked = ImGui::MenuItem(back.c_str(), nullptr, false, !keys::action_keys_are_shipped(d->action));
    note_item(st, back.c_str());
    if (back_clicked) {
      const std::string before = keys::write_keys_text();
      // The actions handed back go to the status line together with the first shipped chord. The
      // kNone chord stands in when there is none, since front() on an empty list is undefined.
      const std::vector<Action> moved = keys::restore_action_keys(d->action);
      app::key_moved_status(env.status, d->action, moved,
                            d->shipped.empty() ? KeyChord{keys::key::kNone, 0} : d->shipped.front());
      keys::record_keys_change("Keys as they ship: " + label, before);
    }
    // The loop below runs over this vector of its own while the bindings themselves are being
    // removed. All removals share one before text and one record, so they count as a single
    // change.
    const std::vector<KeyChord> bound = keys::bound_keys(d->action);
    const bool forget_clicked = ImGui::MenuItem("Forget its keys", nullptr, false, !bound.empty());
    note_item(st, "Forget its keys");
    if (forget_clicked) {
      const std::string before = keys::write_keys_text();
      for (KeyChord c : bound) keys::remove_key_locked(d->action, c);
      keys::record_keys_change("Keys forgotten: " + label, before);
    }
  }
  // The MIDI items come from the caller through a callback that may be unset; note actions don't
  // get them.
  if (!d->action.is_note() && env.midi_menu_items) {
    ImGui::Separator();
    env.midi_menu_items(d->action);
  }
  ImGui::EndPopup();
}

// ---- The Mouse block ----------------------------------------------------------------------------

float mouse_block(KeysPageState& st, const KeysPageEnv& env, float left, float top, float W,
                  const Painter& p) {
  const deckwork::Theme& t = env.theme;
  // The bindings, conflicts and gestures are parallel: index i means the same gesture in all
  // three.
  const keys::MouseKeys mods = keys::mouse_bindings();
  const auto conflicts = keys::mouse_conflicts(mods);
  const auto gestures = keys::mouse_gestures();
  // Two halves need 2 * 400 + 28 = 828 at scale 1. In less room the timeline's part goes below the
  // clip editor's at full width.
  const bool side = W >= 2 * S(400) + 28;
  st.mouse_side_by_side = side;
  const float half_w = side ? (W - 28) / 2 : W;
  float bottom = top;
  for (uint8_t view = 0; view < 2; ++view) {
    const float hx = side && view == 1 ? left + half_w + 28 : left;
    // Side by side, both parts start at top. Stacked, the second starts at bottom, which the first
    // pass has moved to its own end.
    float y = side || view == 0 ? top : bottom;
    const char* heading = view == 0 ? "Mouse in the clip editor" : "Mouse on the timeline";
    const deckwork::FontId hf = deckwork::prop_font(12.5f);
    p.text(ImVec2(hx, y + S(26) - 7), deckwork::Anchor::LeftBottom, heading, hf, t.accent_hi);
    p.line(ImVec2(hx, y + S(26) - 3), ImVec2(hx + half_w, y + S(26) - 3), 1, t.accent.times(0.6f));
    y += S(26);
    for (std::size_t i = 0; i < gestures.size(); ++i) {
      // Gestures of the other view are skipped and not filtered out beforehand, so that i still
      // indexes the bindings and conflicts.
      if (gestures[i].view != view) continue;
      MouseRowLayout lay;
      lay.gesture = i;
      lay.row = ImRect(hx, y, hx + half_w, y + S(21));
      // A conflict holds the index of the other gesture with the same keys; the hover text uses it
      // to name that one.
      lay.red = conflicts[i].has_value();
      if (lay.red) {
        p.rect_filled(lay.row.Min, lay.row.Max, Rounding::all(3), Color32::unmultiplied(37, 13, 13, 46));
        p.rect_stroke(lay.row.Min, lay.row.Max, Rounding::all(3), 1, kRed);
      }
      const std::string text = app::capitalize_first(gestures[i].text);
      const float tw = std::max(40.0f, half_w - S(118) - 10);
      p.text(ImVec2(hx + 4, lay.row.GetCenter().y), deckwork::Anchor::LeftCenter,
             deckwork::fit_text(text, deckwork::prop_font(12), tw), deckwork::prop_font(12), t.text);
      // The hover area stops where the list begins, so the pointer over the list doesn't bring up
      // the row's text.
      const deckwork::Response hr = deckwork::interact(
          ImGui::GetID(id_of("mouse_row", gestures[i].id).c_str()),
          ImRect(lay.row.Min, ImVec2(lay.row.Max.x - S(118), lay.row.Max.y)), deckwork::Sense::Hover);
      if (hr.hovered) {
        if (lay.red)
          hover_text(st, "Its keys, " + mods[i].to_text() + ", are also those of \"" +
                             std::string(gestures[*conflicts[i]].text) +
                             "\" here, where both are decided, so one of the two can never happen. "
                             "Give one of them other keys.");
        else
          hover_text(st, "The keys held for it: " + gestures[i].shipped.to_text() + " as Morvane ships.");
      }
      lay.list = ImRect(lay.row.Max.x - S(118), y + 1, lay.row.Max.x, y + S(21) - 1);
      ImGui::SetCursorScreenPos(lay.list.Min);
      ImGui::SetNextItemWidth(S(118));
      // ImGui hides everything from "##" on but still hashes it, which gives the list an id
      // without a visible label.
      const std::string cid = "##" + id_of("mouse_keys", gestures[i].id);
      if (ImGui::BeginCombo(cid.c_str(), mods[i].to_text().c_str())) {
        const auto choices = keys::mouse_key_choices();
        // names and choices run in parallel, so the index of a name is also that of the keys it
        // stands for.
        const std::vector<std::string> names = keys::mouse_keys_menu(i);
        for (std::size_t c = 0; c < choices.size(); ++c) {
          const bool picked = ImGui::Selectable(names[c].c_str(), choices[c] == mods[i]);
          note_item(st, names[c].c_str());
          // Picking the keys already set changes nothing and leaves no record.
          if (picked && !(choices[c] == mods[i])) {
            const std::string before = keys::write_keys_text();
            keys::set_mouse_binding(i, choices[c]);
            keys::record_keys_change(text + " on " + choices[c].to_text(), before);
          }
        }
        ImGui::EndCombo();
      }
      st.mouse_rows.push_back(lay);
      y += S(21);
    }
    y += 12;
    // The taller half decides where the block ends, which matters when the two stand side by side.
    bottom = std::max(bottom, y);
  }
  return bottom;
}

}  // namespace

// Finds a row as it was last drawn, or null for an unknown id or a row not in the list. The
// pointer holds only until the next draw_keys_page, which clears the rows.
const KeysRowLayout* KeysPageState::row_of(std::string_view action_id) const {
  const ActionDef* d = keys::action_def_by_id(action_id);
  if (!d) return nullptr;
  for (const KeysRowLayout& r : rows)
    if (r.action == d->action) return &r;
  return nullptr;
}

// Shares the groups out as ranges [first, end) in table order, without splitting any group. At
// least one range comes back even for an empty table, so draw_keys_page can divide by the count.
std::vector<std::pair<std::size_t, std::size_t>> split_columns(float width) {
  const auto groups = keys::action_table();
  const float W = width - 24;
  const float per = S(400) + 28;
  // n columns need n * 400 + (n - 1) * 28, and the added 28 makes up for the missing last gap. A
  // width of 1280 at scale 1 gives (1256 + 28) / 428 = 3 columns; 1279 gives 2.
  std::size_t n = std::size_t(std::max(1.0f, std::floor((W + 28) / per)));
  n = std::min<std::size_t>(n, 15);
  float total = 0;
  for (const auto& g : groups) total += group_height(g);
  const float target = total / float(n);
  std::vector<std::pair<std::size_t, std::size_t>> cols;
  std::size_t first = 0;
  float h = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const float gh = group_height(groups[g]);
    // A new column starts when more than half of the next group would pass the target. With a
    // target of 300 and a group of 143, a column at 250 breaks (321.5) and one at 200 takes it
    // (271.5). The first test rules out empty columns and the second keeps the count within n.
    if (g > first && cols.size() + 1 < n && target < h + gh / 2) {
      cols.push_back({first, g});
      first = g;
      h = 0;
    }
    h += gh;
  }
  cols.push_back({first, groups.size()});
  return cols;
}

std::string strip_text(const keys::ListenState& listen) {
  if (!listen.listening())
    return "A row's dot listens: press a key to add it to the row's keys, or move a MIDI control. "
           "The x on a key removes it, and a right-click on a row has the rest.";
  // An action without a definition still gets a sentence, with an empty name and the wording of an
  // ordinary row.
  const ActionDef* d = keys::action_def(listen.action);
  const RowKind k = d ? row_kind(*d) : RowKind::Ordinary;
  return "Listening for " + (d ? app::capitalize_first(d->label) : std::string()) + ": " +
         listen_what(k) + ". Esc stops.";
}

// Must measure exactly as draw_chord_caps draws. The start of -3 cancels the gap counted after the
// last cap: three caps of 16 give -3 + 3 * 19 = 54.
float chord_caps_width(uint8_t key, uint8_t mods) {
  const std::vector<std::string> parts = keycaps::key_cap_parts(key, mods);
  float w = -3;
  for (const std::string& s : parts)
    w += std::max(S(16), deckwork::measure_text(s, deckwork::prop_font(10.5f)).x + 8) + 3;
  return w;
}

// Lays the caps from right to left, ending at right and centred on cy, and returns the box around
// them all. Callers place the next chord or the x from that box. Without any parts it has no
// width.
ImRect draw_chord_caps(const Painter& p, const deckwork::Theme& t, uint8_t key, uint8_t mods,
                       float right, float cy, Color32 text, bool dimmed) {
  const std::vector<std::string> parts = keycaps::key_cap_parts(key, mods);
  const deckwork::FontId f = deckwork::prop_font(10.5f);
  const float h = S(16);
  ImRect all(right, cy - h / 2, right, cy + h / 2);
  float x = right;
  for (std::size_t i = parts.size(); i-- > 0;) {
    const float w = std::max(S(16), deckwork::measure_text(parts[i], f).x + 8);
    const ImRect cap(x - w, cy - h / 2, x, cy + h / 2);
    p.rect_filled(cap.Min, cap.Max, Rounding::all(3), dimmed ? t.panel : t.widget);
    p.rect_stroke(cap.Min, cap.Max, Rounding::all(3), 1, t.border_hi);
    p.text(cap.GetCenter(), deckwork::Anchor::Center, parts[i], f, text);
    all.Min.x = cap.Min.x;
    x = cap.Min.x - 3;
  }
  return all;
}

void draw_keys_page(KeysPageState& st, const KeysPageEnv& env, float width, KeysPageResult& result) {
  // These lists describe one frame and are filled again as the page is drawn; without clearing
  // they would grow with each frame.
  st.rows.clear();
  st.mouse_rows.clear();
  st.menu_items.clear();
  const deckwork::Theme& t = env.theme;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float W = width - 24;
  const auto cols = split_columns(width);
  st.columns = cols.size();
  const std::size_t n = cols.size();
  // The inverse of the count in split_columns: a width of 1280 with 3 columns gives (1256 - 56) /
  // 3 = 400. A single column takes all of W, even below 400.
  const float col_w = (W - 28 * float(n - 1)) / float(n);
  const ImVec2 wmin = ImGui::GetWindowPos();
  const ImVec2 wsize = ImGui::GetWindowSize();
  const Painter p = Painter::window(wmin, ImVec2(wmin.x + wsize.x, wmin.y + wsize.y));
  const auto groups = keys::action_table();
  std::optional<std::pair<Action, KeyChord>> remove;
  float tallest = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const float x = origin.x + 12 + float(k) * (col_w + 28), R = x + col_w;
    float y = origin.y + 8;
    for (std::size_t gi = cols[k].first; gi < cols[k].second; ++gi) {
      const keys::ActionGroup& g = groups[gi];
      const std::optional<deckwork::FontId> bold = deckwork::bold_font(ImGui::GetCurrentContext(), S(12.5f));
      const deckwork::FontId hf = bold ? *bold : deckwork::prop_font(12.5f);
      p.text(ImVec2(x, y + S(26) - 7), deckwork::Anchor::LeftBottom, g.title, hf, t.accent_hi);
      p.line(ImVec2(x, y + S(26) - 3), ImVec2(R, y + S(26) - 3), 1, t.accent.times(0.6f));
      // A group counts as a section of notes if its first row is a note, and that row also tells
      // which section it is. The test for empty rows must come before front().
      if (!g.rows.empty() && g.rows.front().action.is_note())
        section_switch(st, env, g, keys::note_section(g.rows.front().action), R, y, result);
      y += S(26);
      for (const ActionDef& d : g.rows) {
        draw_row(st, env, d, x, R, y, p, remove);
        y += S(21);
      }
      y += 12;
    }
    tallest = std::max(tallest, y - (origin.y + 8));
  }
  // Removal waits until here so that every row of this frame is drawn from the same bindings.
  // There is one slot, so at most one chord goes per frame.
  if (remove) {
    const ActionDef* d = keys::action_def(remove->first);
    const std::string before = keys::write_keys_text();
    keys::remove_key_locked(remove->first, remove->second);
    keys::record_keys_change("Key " + keys::key_text(remove->second) + " off: " +
                                 app::capitalize_first(d ? d->label : ""),
                             before);
  }
  // Runs in the same window as the rows, as the popup's id depends on the window, and after them,
  // so a right-click opens the menu in this very frame.
  row_menu(st, env);
  // The Mouse block starts below the tallest column: the 8 above the columns, their height and
  // another 8.
  const float mouse_top = origin.y + 16 + tallest;
  const float bottom = mouse_block(st, env, origin.x + 12, mouse_top, W, p);
  ImGui::SetCursorScreenPos(origin);
  // Everything above was placed at absolute positions. This item claims the whole area from origin
  // on, so the scroll range reaches the bottom of the Mouse block.
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), std::max(bottom - origin.y, 1.0f)));
}

KeysPageResult draw_input_page(KeysPageState& st, const KeysPageEnv& env, const ImRect& page_rect) {
  KeysPageResult result;
  st.hover.clear();
  st.manual_link = {};
  const deckwork::Theme& t = env.theme;
  ImRect page = page_rect;
  // At scale 1 the help column appears from a width of 780. The page then keeps 780 - 300 - 18 =
  // 462, with the dividing line in the middle of the 18.
  const bool manual_beside = env.settings_help && page.GetWidth() >= S(480) + S(300);
  if (manual_beside) {
    result.help_column = ImRect(page.Max.x - S(300), page.Min.y, page.Max.x, page.Max.y);
    page.Max.x -= S(300) + 18;
    Painter::window(page_rect.Min, page_rect.Max)
        .line(ImVec2(page.Max.x + 9, page.Min.y), ImVec2(page.Max.x + 9, page.Max.y), 1, t.border);
  }
  const Painter p = Painter::window(page.Min, page.Max);
  const float left = page.Min.x, right = page.Max.x;
  const deckwork::FontId f = deckwork::prop_font(11);
  // The three buttons stand on the strip's right end beside the text; where that leaves the
  // text less than 160 across, they go under it, from its left, as many a line as fit.
  const float buttons_w = S(130) + 2 * (S(84) + 6);
  // The buttons take 130 + 2 * 90 = 310 at scale 1. A page 500 across leaves the text 162, so they
  // stay beside it; one of 490 leaves 152 and they go below.
  const bool buttons_below = right - 6 - buttons_w - 10 - (left + 12) < S(160);
  const float wrap_w =
      std::max(0.0f, buttons_below ? right - 6 - (left + 12)
                                   : right - 6 - S(130) - 2 * (S(84) + 6) - 10 - (left + 12));
  st.strip_text = strip_text(env.listen);
  // Three lines at 100 % text; larger text, which wraps sooner, gets as many more lines as it is
  // larger, so the strip grows taller instead of cutting words off the end.
  const std::size_t max_lines = std::size_t(std::max(3.0f, std::ceil(3 * S(1) - 0.01f)));
  const std::vector<std::string> lines = wrap_lines(st.strip_text, f, wrap_w, max_lines);
  const float line_h = deckwork::measure_text("Ag", f).y;
  const float text_h = line_h * float(lines.size());
  const float bh = S(20);
  // Under the text: each button where the last one ended, or at the next line's start.
  std::array<ImRect, 3> below;
  float below_h = 0;
  if (buttons_below) {
    // The rectangles have their final x but count y from 0, as the strip's text decides how far
    // down they go; placed adds that offset later.
    const std::array<float, 3> widths{S(84), S(84), S(130)};
    float x = left + 12, y = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // The first test keeps a button at the start of a line from wrapping again, however narrow
      // the page. At scale 1 and 250 across, the first two end at 186, the third would reach 322
      // past the limit of 244, and so it starts a second line.
      if (x > left + 12 && x + widths[i] > right - 6) {
        x = left + 12;
        y += bh + 6;
      }
      below[i] = ImRect(x, y, x + widths[i], y + bh);
      x += widths[i] + 6;
    }
    below_h = y + bh + 6;
  }
  // Counts 4 above the text, 4 between text and buttons, and the 6 below the last line that
  // below_h includes. The offset sy further down must use the same two 4s.
  const float strip_h = std::max(S(24), text_h + 8 + below_h);
  st.strip = ImRect(left, page.Min.y, right, page.Min.y + strip_h);
  p.rect_filled(st.strip.Min, st.strip.Max, Rounding{}, t.header);
  float ty = buttons_below ? st.strip.Min.y + 4 : st.strip.GetCenter().y - text_h / 2;
  for (const std::string& l : lines) {
    p.text(ImVec2(left + 12, ty), deckwork::Anchor::LeftTop, l, f,
           env.listen.listening() ? kAmber : t.text_dim);
    ty += line_h;
  }
  if (buttons_below) {
    const float sy = st.strip.Min.y + 4 + text_h + 4;
    const auto placed = [sy](const ImRect& r) {
      return ImRect(r.Min.x, r.Min.y + sy, r.Max.x, r.Max.y + sy);
    };
    st.load_button = placed(below[0]);
    st.save_button = placed(below[1]);
    st.restore_button = placed(below[2]);
  } else {
    // The three buttons on the strip's right end.
    const float by = st.strip.GetCenter().y - bh / 2;
    // Placed from the right end inward, each from the one before, which gives the same order on
    // screen as below the text: load, save, restore.
    st.restore_button = ImRect(right - 6 - S(130), by, right - 6, by + bh);
    st.save_button = ImRect(st.restore_button.Min.x - 6 - S(84), by, st.restore_button.Min.x - 6, by + bh);
    st.load_button = ImRect(st.save_button.Min.x - 6 - S(84), by, st.save_button.Min.x - 6, by + bh);
  }
  if (app::pill_button_at(st.load_button, "keys_load", t, "Load keys...", false, false).clicked)
    env.requests.open_file_window(app::FileRequest::LoadKeys);
  if (pointer_in(st.load_button))
    hover_text(st, "The keys of a .sidkeys file in place of these, as one undo step. MIDI stays as it is.");
  if (app::pill_button_at(st.save_button, "keys_save", t, "Save keys...", false, false).clicked)
    env.requests.open_file_window(app::FileRequest::SaveKeys);
  if (pointer_in(st.save_button))
    hover_text(st, "These keys to a .sidkeys file, to load here again, on another computer, or somebody else's.");
  // Read once for the whole button, so that disabling, the hover text and the click all go by the
  // same answer.
  const bool shipped = keys::keys_are_shipped();
  if (shipped) ImGui::BeginDisabled();
  const bool restore =
      app::pill_button_at(st.restore_button, "keys_restore", t, "Restore default keys", false, false).clicked;
  if (shipped) ImGui::EndDisabled();
  // Tested by position, so that the greyed button can still tell why it is grey.
  if (pointer_in(st.restore_button))
    hover_text(st, shipped ? "Every key is the one it ships with"
                           : "Every action's keys back to the ones it ships with, every section of "
                             "note keys switched on. MIDI stays as it is.");
  if (restore && !shipped) {
    const std::string before = keys::write_keys_text();
    keys::restore_shipped_keys();
    keys::record_keys_change("Every key as it ships", before);
  }
  // The rows, in their scroll area.
  const ImRect area(left, st.strip.Max.y, right, page.Max.y);
  ImGui::SetCursorScreenPos(area.Min);
  // ImGui takes a child size of 0 as "fill the rest" and a negative one as a distance from the far
  // side, so both sides are held at 1 or more.
  if (ImGui::BeginChild("input_page", ImVec2(std::max(area.GetWidth(), 1.0f), std::max(area.GetHeight(), 1.0f)),
                        false, ImGuiWindowFlags_NoSavedSettings)) {
    // The line about the manual appears only when help is wanted but has no room beside the page.
    // It comes before draw_keys_page, which starts from wherever the cursor is left.
    if (env.settings_help && !manual_beside &&
        manual_moved_line("keys_manual_link", t, ImGui::GetContentRegionAvail().x, st.manual_link))
      env.requests.open_help(std::string(kKeysManual));
    draw_keys_page(st, env, ImGui::GetContentRegionAvail().x, result);
  }
  // EndChild is due whatever BeginChild returned, unlike EndPopup, so it stands outside the if.
  ImGui::EndChild();
  return result;
}

}  // namespace pages
