// The automation event editor's rows: the tick, then the kind's operands as number fields,
// hexadecimal digits, the filter's routing toggles and mode list, and the swing word's fields.
// The form edits a working copy; applying it is one "Edit automation lane event".
#include "views/timeline/timeline.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "sidcore/song/song_compete.h"

#include <imgui.h>

#include "mapping/texts.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/timing_edits.h"
#include "ui/number_field.h"
#include "ui/vibrato_knobs.h"

namespace timeline {

// Draws the form for one automation event and applies its outcome to the song. Each frame
// draw_event_popup finds the event in the view, gives its bytes to lane_event_window_body, and
// passes the outcome to apply_event_outcome, which removes the event or checks and records the
// change. The form works on copies read afresh each frame, so a refused value does not linger. An
// event is known by lane, tick and kind, so the popup's tick must follow a move. Refusals are left
// in TimelineState as status messages.
const char* command_name(uint8_t kind) {
  // Indexed by the command's kind number, so the order matters, and the size must agree with the
  // bound tested below.
  static constexpr const char* kNames[17] = {"(none)", "Tempo", "Volume", "Filter", "Mark", "Swing", "ADSR",
                                             "Cutoff", "Vibrato curve", "Attack/Decay", "Sustain/Release", "Effect",
                                             "Re-point", "Filter route", "Vibrato", "Pitch bend", "Arpeggio"};
  return kind < 17 ? kNames[kind] : "???";
}

// Lanes 0 to 2 are shown as voices 1 to 3 and a higher one as global: lane 1 with kind 7 gives
// "Voice 2 - Cutoff".
std::string event_editor_title(std::size_t lane, uint8_t kind) {
  return (lane < 3 ? "Voice " + std::to_string(lane + 1) : std::string("Global")) + " - " + command_name(kind);
}

// Unpacks the swing word, p2 being its high byte: the step count from bit 12 up, below it four
// 3-bit offsets, the first step's lowest. Bytes 0x0B and 0x20 make 0x200B: 2 steps with offsets 3
// and 1.
SwingFields swing_fields(uint8_t p1, uint8_t p2) {
  const unsigned w = unsigned(p2) << 8 | p1;
  SwingFields f;
  // A count of 0 reads as one step and a count above 4 as four, so any two bytes give a count from
  // 1 to 4.
  f.steps = p2 < 16 ? 1 : p2 < 64 ? uint8_t(p2 / 16) : 4;
  for (unsigned k = 0; k < 4; ++k) f.offsets[k] = uint8_t(w >> (3 * k) & 7);
  return f;
}

// The inverse of swing_fields: 2 steps with offsets 3 and 1 pack to 3 + 1 * 8 = 11, and 2 * 4096 +
// 11 = 0x200B gives the bytes 0x0B and 0x20. Offsets past the step count are dropped, so they come
// back as 0 if the count is raised later.
std::pair<uint8_t, uint8_t> swing_bytes(const SwingFields& f) {
  const unsigned s = std::clamp<unsigned>(f.steps, 1, 4);
  unsigned packed = 0;
  for (unsigned k = 0; k < s; ++k) packed |= unsigned(f.offsets[k] & 7) << (3 * k);
  // One step with no offset is written as the word 0, not 0x1000; swing_fields reads both alike.
  const unsigned w = s == 1 && packed == 0 ? 0 : s * 4096 + packed;
  return {uint8_t(w & 0xFF), uint8_t(w >> 8)};
}

// Replaces one hexadecimal digit and keeps the other: 0x3A with high digit 5 becomes 0x5A. A digit
// above 15 is cut to its low four bits.
uint8_t with_nibble(uint8_t v, bool high, uint8_t digit) {
  digit &= 15;
  return high ? uint8_t((v & 0x0F) | digit << 4) : uint8_t((v & 0xF0) | digit);
}

namespace {

// Where the form's fields were drawn this frame, when someone asked (the popup does).
using FieldRects = std::vector<std::pair<std::string, ImRect>>;

void note_rect(FieldRects* rects, const char* label) {
  if (rects) rects->emplace_back(label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

// The limits come from the loaded song, which may narrow them by the first operand; the fixed ones
// below serve only when there is no song.
std::pair<int, int> operand_range(uint8_t kind, int index, uint8_t p1, uint8_t p2) {
  const auto r = lib::with_song([&](const Song* song) -> std::optional<std::pair<int, int>> {
    if (!song) return std::nullopt;
    const auto [lo, hi] = song->command_range(kind, uint8_t(index), p1);
    (void)p2;
    return std::pair{int(lo), int(hi)};
  });
  if (r) return *r;
  if (kind == CMD_TMP && index == 0) return {1, 15};
  if ((kind == CMD_VOL || kind == CMD_FRT) && index == 0) return {0, 15};
  if (kind == CMD_FLT && index == 1) return {0, 8};
  if (kind == CMD_FX && index == 0) return {0, 3};
  if (kind == CMD_RPT && index == 0) return {1, 3};
  return {0, 255};
}

// The width of a value field: room for five digits and a drag, whatever else the form holds (the
// popup sizes itself to its rows, so a field left to the column's width would shrink to nothing).
float field_width() { return deckwork::scaled(96); }

void row_label(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::TextUnformatted(label);
  ImGui::TableSetColumnIndex(1);
}

// Draws one row and writes the operand back only when the field reports a new value, which is also
// what it returns; the caller collects this in its changed flag.
bool operand_field(FieldRects* rects, const char* label, uint8_t& v, uint8_t kind, int index, uint8_t p1, uint8_t p2) {
  row_label(label);
  const auto [lo, hi] = operand_range(kind, index, p1, p2);
  const bool hex = app::hex_data() || kind == CMD_ADS ||
                   (index == 0 && (kind == CMD_VOL || kind == CMD_FLT || kind == CMD_AD || kind == CMD_SR || kind == CMD_FRT));
  // The fields share the widget name "##v", so the label on the ID stack keeps the rows of one
  // form apart.
  ImGui::PushID(label);
  const auto x = app::number_field("##v", v, lo, hi, hex, field_width(), 0.2f, hex ? "%02X" : "%d");
  note_rect(rects, label);
  ImGui::PopID();
  if (x) v = uint8_t(*x);
  return x.has_value();
}

bool nibble_field(FieldRects* rects, const char* label, uint8_t& v, bool high) {
  row_label(label);
  ImGui::PushID(label);
  const auto x = app::number_field("##n", high ? v >> 4 : v & 15, 0, 15, true, field_width(), 0.1f);
  note_rect(rects, label);
  ImGui::PopID();
  if (x) v = with_nibble(v, high, uint8_t(*x));
  return x.has_value();
}

}  // namespace

namespace {

// The form's fields, their places noted in `rects` when given.
void event_form_fields(FieldRects* rects, bool& changed, uint16_t& tick, uint8_t kind, uint8_t& p1, uint8_t& p2,
                       const deckwork::Theme& theme) {
  // When the table is not drawn nothing may be added to it, and EndTable must not be called.
  if (!ImGui::BeginTable("autoedit", 2, ImGuiTableFlags_SizingFixedFit)) return;
  row_label("tick");
  // A typed tick is taken when the typing ends, so the event moves once, to the tick typed.
  if (const auto t = app::number_field("##tick", tick, 0, 65535, false, field_width(), 0.25f, "%d")) {
    tick = uint16_t(*t);
    changed = true;
  }
  note_rect(rects, "tick");
  // Limits are taken from the operands as the frame began, so a change in the first row does not
  // shift the limits of the second within the same frame.
  const uint8_t q1 = p1, q2 = p2;
  switch (kind) {
    case CMD_TMP: changed |= operand_field(rects, "frames/tick", p1, kind, 0, q1, q2); break;
    case CMD_VOL: changed |= operand_field(rects, "volume", p1, kind, 0, q1, q2); break;
    case CMD_FLT: {
      // The first byte holds two things: resonance in the high digit and the voices' routing in
      // bits 0 to 2. Each control changes its own bits alone.
      changed |= nibble_field(rects, "resonance", p1, true);
      row_label("through filter");
      for (unsigned v = 0; v < 3; ++v) {
        if (v) ImGui::SameLine();
        // Kept from before the click: the button may flip the bit, and testing p1 again at the pop
        // would leave the colour stack unbalanced.
        const bool on = p1 >> v & 1;
        if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        const std::string l = "V" + std::to_string(v + 1);
        // Flips one voice's bit: with p1 at 0xF1, clicking V2 gives 0xF3 and clicking it again
        // gives 0xF1.
        if (ImGui::SmallButton(l.c_str())) p1 ^= uint8_t(1u << v), changed = true;
        if (on) ImGui::PopStyleColor();
      }
      row_label("mode");
      static constexpr const char* kModes[9] = {"off", "LP", "BP", "LP+BP", "HP", "notch", "HP+BP", "all", "keep"};
      ImGui::SetNextItemWidth(field_width());
      // The index is held to 8 to stay inside the table, so a larger stored mode is shown as
      // "keep" though no list row is marked.
      if (ImGui::BeginCombo("##automode", kModes[std::min<unsigned>(p2, 8)])) {
        for (uint8_t m = 0; m < 9; ++m)
          if (ImGui::Selectable(kModes[m], m == p2)) p2 = m, changed = true;
        ImGui::EndCombo();
      }
      break;
    }
    case CMD_MRK: changed |= operand_field(rects, "event id", p1, kind, 0, q1, q2); break;
    case CMD_SWG: {
      SwingFields f = swing_fields(p1, p2);
      bool any = false;
      const bool hex = app::hex_data();
      row_label("steps");
      if (const auto n = app::number_field("##steps", f.steps, 1, 4, hex, field_width(), 0.05f))
        f.steps = uint8_t(*n), any = true;
      note_rect(rects, "steps");
      row_label("+frames");
      // Uses the count just edited, so offset fields appear or vanish in the same frame.
      for (unsigned k = 0; k < f.steps; ++k) {
        if (k) ImGui::SameLine();
        ImGui::PushID(int(k));
        if (const auto o = app::number_field("##o", f.offsets[k], 0, 7, hex, deckwork::scaled(40), 0.05f))
          f.offsets[k] = uint8_t(*o), any = true;
        note_rect(rects, ("+frames " + std::to_string(k + 1)).c_str());
        ImGui::PopID();
      }
      // Repacked only after an edit; merely showing the form must not rewrite a word that
      // swing_bytes would pack differently.
      if (any) std::tie(p1, p2) = swing_bytes(f), changed = true;
      break;
    }
    case CMD_ADS:
      changed |= nibble_field(rects, "attack", p1, true);
      changed |= nibble_field(rects, "decay", p1, false);
      changed |= nibble_field(rects, "sustain", p2, true);
      changed |= nibble_field(rects, "release", p2, false);
      break;
    case CMD_CTO: changed |= operand_field(rects, "cutoff", p1, kind, 0, q1, q2); break;
    case CMD_VBC:
      changed |= operand_field(rects, "curve", p1, kind, 0, q1, q2);
      changed |= operand_field(rects, "row", p2, kind, 1, q1, q2);
      break;
    case CMD_AD:
      changed |= nibble_field(rects, "attack", p1, true);
      changed |= nibble_field(rects, "decay", p1, false);
      break;
    case CMD_SR:
      changed |= nibble_field(rects, "sustain", p1, true);
      changed |= nibble_field(rects, "release", p1, false);
      break;
    case CMD_FX:
      changed |= operand_field(rects, "kind", p1, kind, 0, q1, q2);
      changed |= operand_field(rects, "speed", p2, kind, 1, q1, q2);
      break;
    case CMD_RPT:
      changed |= operand_field(rects, "program", p1, kind, 0, q1, q2);
      changed |= operand_field(rects, "lane", p2, kind, 1, q1, q2);
      break;
    case CMD_FRT: changed |= operand_field(rects, "routing mask", p1, kind, 0, q1, q2); break;
    case CMD_VIB: {  // the compact Vibrato editor over the rate (bit 7: the depth follows the note) and depth
      // The knobs edit p1 and p2 in place and report their own places, so no note_rect calls are
      // needed here.
      const app::VibratoKnobsResponse r = app::vibrato_knobs(p1, p2, app::hex_data(), theme);
      if (rects) rects->insert(rects->end(), {{"rate", r.rate}, {"depth", r.depth}, {"follows", r.follows}});
      changed |= r.changed;
      break;
    }
    case CMD_BND:
      changed |= operand_field(rects, "semitones", p1, kind, 0, q1, q2);
      changed |= operand_field(rects, "fine", p2, kind, 1, q1, q2);
      break;
    case CMD_ARP: changed |= operand_field(rects, "arpeggio", p1, kind, 0, q1, q2); break;
    default: break;
  }
  ImGui::EndTable();
}

}  // namespace

// The same form without recorded places. It takes the first theme, which only the Vibrato knobs
// make use of.
void lane_event_form(bool& changed, uint16_t& tick, uint8_t kind, uint8_t& p1, uint8_t& p2) {
  event_form_fields(nullptr, changed, tick, kind, p1, p2, deckwork::THEMES[0].theme);
}

namespace {

// The refusal's text (status C02) when the player build does not play the event of the kind with
// (p1, p2) (lib::command_value_refusal_text): a lane that holds no curve, program or arpeggio of
// its kind, a Vibrato's leg under 2 frames.
std::optional<std::string> value_refusal_of(uint8_t kind, uint8_t p1, uint8_t p2) {
  return lib::with_song([&](const Song* s) -> std::optional<std::string> {
    return s ? lib::command_value_refusal_text(*s, kind, p1, p2) : std::nullopt;
  });
}

// The refusal's text (status C02) when the lane's event of the kind at `tick` given (p1, p2) is
// a TMP or SWG after which the song no longer plays the tempos and swings it played.
std::optional<std::string> timing_refusal_of(std::size_t lane, uint16_t tick, uint8_t kind, uint8_t p1,
                                             uint8_t p2) {
  // Voices are lanes 0 to 2 and the global lane is 3; anything higher has no events to try.
  if (lane > 3) return std::nullopt;
  auto r = lib::timing_edit_refusal_now(kind, [&](Song& s) {
    // The trial finds the event by the tick it has now and sets its operands only, so callers pass
    // the old tick and not the one it is moving to.
    for (LaneEvent& e : s.automation[lane])
      if (e.tick == tick && e.kind == kind) {
        e.p1 = p1, e.p2 = p2;
        break;
      }
  });
  if (r) return std::move(r->text);
  return std::nullopt;
}

}  // namespace

// Checks everything before touching the song: on a refusal it sets s.refusal, returns false and
// changes nothing, neither tick nor operands. apply_event_outcome differs here, as it can keep new
// operands while refusing the tick.
bool apply_event_editor(TimelineState& s, std::size_t lane, uint16_t from, uint8_t kind, uint16_t tick, uint8_t p1,
                        uint8_t p2) {
  if (lane > 3) return false;
  const bool taken = lib::with_song([&](const Song* song) {
    // An event of whatever kind blocks the target tick, but staying on the same tick is no
    // conflict: moving from 16 to 32 is refused if 32 holds an event.
    return song && tick != from &&
           std::any_of(song->automation[lane].begin(), song->automation[lane].end(),
                       [&](const LaneEvent& e) { return e.tick == tick; });
  });
  if (taken) {
    s.refusal = app::StatusMessage{app::StatusCode::L01, "Tick " + std::to_string(tick) + " already holds an event on this lane."};
    return false;
  }
  if (auto r = value_refusal_of(kind, p1, p2)) {
    s.refusal = app::StatusMessage{app::StatusCode::C02, std::move(*r)};
    return false;
  }
  if (auto r = timing_refusal_of(lane, from, kind, p1, p2)) {
    s.refusal = app::StatusMessage{app::StatusCode::C02, std::move(*r)};
    return false;
  }
  lib::edit_song("Edit automation lane event", [&](Song& song) {
    for (LaneEvent& e : song.automation[lane])
      if (e.tick == from && e.kind == kind) {
        e.tick = tick, e.p1 = p1, e.p2 = p2;
        break;
      }
  });
  return true;
}

LaneEventOutcome lane_event_window_body(TimelineState& s, std::size_t lane, uint8_t kind, uint16_t tick, uint8_t p1,
                                        uint8_t p2, const deckwork::Theme& theme) {
  bool changed = false;
  uint16_t t = tick;
  uint8_t a = p1, b = p2;
  // The ID names lane and kind but not the tick, so the fields keep their identity, and a drag
  // goes on, while the event moves.
  ImGui::PushID(("autoedit" + std::to_string(lane) + "_" + std::to_string(kind)).c_str());
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(10, 4));
  event_form_fields(&s.event_popup_rects, changed, t, kind, a, b, theme);
  ImGui::PopStyleVar();
  // The divisor is at least 1, so a stored 0 cannot divide by zero; 6 frames per tick show 50 / 6
  // = 8.33 ticks per second.
  if (kind == CMD_TMP)
    ImGui::Text("%s frames per tick = %.2f ticks/sec at 50 Hz", app::number_text(a).c_str(), 50.0 / double(a ? a : 1));
  ImGui::Separator();
  const bool remove = ImGui::Button("Delete");
  s.event_popup_rects.emplace_back("Delete", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  ImGui::SameLine();
  ImGui::Text("seat %zu, %s", lane, command_mnemonic(kind));
  ImGui::PopID();
  LaneEventOutcome o;
  // A press on Delete wins over a field that changed in the same frame, as an event about to go
  // needs no edit.
  if (remove) o.tag = LaneEventOutcome::remove;
  else if (changed) o = LaneEventOutcome{LaneEventOutcome::apply, a, b, t};
  return o;
}

void apply_event_outcome(TimelineState& s, const LaneEventOutcome& o) {
  if (!s.event_popup || o.tag == LaneEventOutcome::nothing) return;
  // A copy, because the removal below resets event_popup and still needs the lane, tick and kind.
  const EventPopup p = *s.event_popup;
  if (o.tag == LaneEventOutcome::remove) {
    // Popup and anchor are reset together; an anchor left behind would place the next popup where
    // this one stood.
    s.event_popup.reset();
    s.event_popup_anchor.reset();
    lib::edit_song("Remove automation lane event", [&](Song& song) {
      if (p.lane < 4)
        std::erase_if(song.automation[p.lane], [&](const LaneEvent& e) { return e.tick == p.tick && e.kind == p.kind; });
    });
    return;
  }
  struct Now {
    uint8_t p1 = 0, p2 = 0;
    bool target_taken = false;
  };
  // Reads the stored operands and whether the target tick is occupied in one visit to the song.
  // None means the event is gone, and the outcome is dropped.
  const auto now = lib::with_song([&](const Song* song) -> std::optional<Now> {
    if (!song || p.lane > 3) return std::nullopt;
    std::optional<Now> n;
    for (const LaneEvent& e : song->automation[p.lane])
      if (e.tick == p.tick && e.kind == p.kind && !n) n = Now{e.p1, e.p2, false};
    if (n)
      for (const LaneEvent& e : song->automation[p.lane])
        if (e.tick == o.tick && o.tick != p.tick) n->target_taken = true;
    return n;
  });
  if (!now) return;
  // Values the player build does not play are refused; a move alone of an event is not checked.
  if (o.p1 != now->p1 || o.p2 != now->p2)
    if (auto r = value_refusal_of(p.kind, o.p1, o.p2)) {
      s.refusal = app::StatusMessage{app::StatusCode::C02, std::move(*r)};
      return;
    }
  // The competition check, unless the event stays on its tick setting what it set before.
  const bool same_target = o.tick == p.tick && compete::keys_of(false, p.kind, o.p1) == compete::keys_of(false, p.kind, now->p1);
  if (!same_target) {
    const LaneCompetitor c = lane_competitor(p.lane, o.tick, p.kind, o.p1);
    // The competitor is looked up at the new tick with the new first operand, the place and effect
    // the event would have after the edit.
    if (c.text) {
      s.refusal = app::StatusMessage{app::StatusCode::C02, lib::no_command_here(p.kind, *c.text)};
      return;
    }
  }
  if (auto r = timing_refusal_of(p.lane, p.tick, p.kind, o.p1, o.p2)) {
    s.refusal = app::StatusMessage{app::StatusCode::C02, std::move(*r)};
    return;
  }
  // Remembers the operands per kind, but only changed ones that got past the refusals above; the
  // pointer may be null when nobody keeps such values.
  if ((o.p1 != now->p1 || o.p2 != now->p2) && s.last_command_values)
    (*s.last_command_values)[p.kind] = {o.p1, o.p2};
  uint16_t to = o.tick;
  if (to != p.tick && now->target_taken) {
    s.refusal = app::StatusMessage{app::StatusCode::L01, "Tick " + std::to_string(to) + " already holds an event on this lane."};
    // An occupied tick refuses the move alone: new operands are still recorded, on the old tick.
    // An event dragged from 16 onto an occupied 32 stays at 16.
    to = p.tick;
    // Only the tick was refused: with the operands as they were there is nothing to record.
    if (o.p1 == now->p1 && o.p2 == now->p2) return;
  }
  lib::edit_song("Edit automation lane event", [&](Song& song) {
    for (LaneEvent& e : song.automation[p.lane])
      if (e.tick == p.tick && e.kind == p.kind) {
        e.tick = to, e.p1 = o.p1, e.p2 = o.p2;
        break;
      }
  });
  // The next draw looks the event up by this tick; with the old one it would find nothing and
  // close the popup in the middle of an edit.
  s.event_popup->tick = to;
}

void draw_event_popup(TimelineState& s, const deckwork::Theme& theme) {
  s.event_popup_rects.clear();
  if (!s.event_popup) return;
  const EventPopup p = *s.event_popup;
  // The mouse position is taken once, on the popup's first draw, and kept until the popup closes,
  // so the window does not follow the pointer.
  if (!s.event_popup_anchor) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    s.event_popup_anchor = ImVec2(m.x + 12, m.y + 12);
  }
  const app::ViewLaneEvent* found = nullptr;
  if (p.lane < 4)
    for (const app::ViewLaneEvent& e : s.song_view.view.lanes[p.lane])
      if (e.kind == p.kind && lane_tick(e.tick) == p.tick) {
        found = &e;
        break;
      }
  if (!found) {  // removed, moved or undone elsewhere
    s.event_popup.reset();
    s.event_popup_anchor.reset();
    return;
  }
  // Copied out of the view before the form runs, so nothing later depends on the pointer into it.
  const uint8_t p1 = found->p1, p2 = found->p2;
  bool open = true;
  ImGui::SetNextWindowPos(*s.event_popup_anchor, ImGuiCond_Appearing);
  const std::string name = event_editor_title(p.lane, p.kind);
  // ImGui takes a window's identity from the part after "###", so the visible title can change
  // with lane and kind while the window stays the same.
  const std::string title = name + "###lane_event_popup";
  // Wide enough for the whole title beside the close button: the toolkit sizes the window by its
  // body alone and cuts the title short under the button.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float title_width = ImGui::CalcTextSize(name.c_str()).x + 2 * style.FramePadding.x +
                            ImGui::GetFontSize() + 2 * style.ItemInnerSpacing.x + 2 * style.WindowBorderSize;
  ImGui::SetNextWindowSizeConstraints(ImVec2(title_width, 0), ImVec2(FLT_MAX, FLT_MAX));
  LaneEventOutcome o;
  if (ImGui::Begin(title.c_str(), &open,
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse))
    o = lane_event_window_body(s, p.lane, p.kind, p.tick, p1, p2, theme);
  // End must follow Begin even when Begin returns false; the outcome then keeps its default and
  // changes nothing.
  ImGui::End();
  // The close button ends the popup before the outcome is applied.
  if (!open) {
    s.event_popup.reset();
    s.event_popup_anchor.reset();
    return;
  }
  apply_event_outcome(s, o);
}

}  // namespace timeline
