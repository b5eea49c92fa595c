// The command lane's gutter: the four row switches, or the clicked mark's tag and its operands as
// number fields (a BND's semitones and fine, an ARP's arpeggio from the list), and the value
// edit that reaches every picked mark of the kind, as the same value or the same move.
#include "views/clip/command_lane.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "mapping/lane_marks.h"
#include "mapping/note_moves.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/timing_edits.h"
#include "ui/number_field.h"

namespace clip {
namespace gutter_parts {

// The short label is for a gutter too narrow for the full one; the full label is also the name the
// button is recorded under.
struct RowSwitch {
  const char *label, *short_label, *tooltip;
};
// The order is that of `ClipEditorInput::rows`: the index of an entry here reads the row's state
// and goes out as toggle_row. Moving an entry would make its button switch another row.
constexpr RowSwitch kSwitches[4] = {
    {"CMD", "CMD", "CMD: the clip's own commands, one to a step. They go wherever the clip goes."},
    {"Voice lane", "Voice", "Voice lane: this voice's automation lane, each step's second command."},
    {"Velocity", "VEL",
     "Velocity: each note's velocity, its own sustain in place of its instrument's. Double-click this row under a "
     "note to give it one."},
    {"Global lane", "Global",
     "Global lane: the song's global automation lane - tempo, volume, the filter - on this clip's steps."},
};

// Kinds for which a change is not carried over as a move. set_mark_values treats them as absolute
// even with relative edits on, and the gutter hides the "relative" button for them.
bool no_relative(uint8_t kind) { return kind == CMD_VBC || kind == CMD_RPT || kind == CMD_ARP; }

using app::number_field;

// The last item drawn, recorded under its name for the App and its tests.
void record(ClipEditorState& st, std::string name) {
  st.header_buttons.emplace_back("gutter " + std::move(name), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

void caption(const char* text, const deckwork::Theme& theme) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme.text_dim.to_imgui());
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// Draws four buttons stacked up from the gutter's bottom edge. A click only sets a request in
// `out`; the row's state itself comes in through `in.rows`.
void row_switches(ClipEditorState& st, const ClipEditorInput& in, const ImRect& g, const deckwork::Theme& theme, ClipEditorRequest& out) {
  const float h = deckwork::scaled(15);
  for (std::size_t i = 0; i < 4; ++i) {
    // Counted up from the bottom, so the last switch keeps its place whatever the gutter's height.
    // With h 15 and a bottom edge at 200, the first starts at 131 and the last at 182.
    const float y = (g.Max.y - 1) - float(4 - i) * (h + 2);
    const ImRect r(ImVec2(g.Min.x + 3, y), ImVec2(g.Max.x - 3, y + h));
    const RowSwitch& s = kSwitches[i];
    // The button pads its text on both sides, so the full label is used only if it fits between
    // the paddings.
    const bool fits = ImGui::CalcTextSize(s.label).x <= r.GetWidth() - 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SetCursorScreenPos(r.Min);
    const bool on = in.rows[i];
    ImGui::PushStyleColor(ImGuiCol_Button, (on ? theme.accent : theme.widget).to_imgui());
    ImGui::PushStyleColor(ImGuiCol_Text, (on ? theme.text_strong : theme.text_dim).to_imgui());
    ImGui::PushID(int(i));
    if (ImGui::Button(fits ? s.label : s.short_label, r.GetSize())) out.toggle_row = i;
    record(st, s.label);
    ImGui::PopID();
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered()) deckwork::tooltip(s.tooltip);
  }
}

// The clip steps a velocity change acts on: every picked velocity mark's (within the clip) when
// the clicked one is picked, else the clicked step alone.
std::vector<uint64_t> velocity_targets(const FrameData& d, const std::vector<uint64_t>& picked, uint64_t mark) {
  std::vector<uint64_t> steps;
  // A mark id is step * 4 + row, so id 22 is row 2 of step 5. Dividing by 4 gives the step to
  // change when the clicked mark is not among the picked ones.
  if (std::find(picked.begin(), picked.end(), mark) == picked.end()) return {mark / 4};
  for (const uint64_t id : picked)
    if (id % 4 == ROW_VELOCITY && int64_t(id / 4) < d.w.clip.length) steps.push_back(id / 4);
  return steps;
}

// The velocity of the note struck on a pattern step, when it has one and does not glide.
std::optional<uint8_t> own_velocity(const std::vector<uint8_t>& p, uint64_t k) {
  // A step takes four bytes: the note first, the flags second, and the velocity in the upper half
  // of the fourth. 0xA3 there means velocity 10, and an upper half of 0 means the note has none.
  // The length test comes first so that a step past the pattern's end is not read.
  if ((k + 1) * 4 > p.size() || !app::strikes(p[k * 4]) || (p[k * 4 + 1] & PatternStep::GLIDE)) return std::nullopt;
  const uint8_t v = p[k * 4 + 3] >> 4;
  return v ? std::optional<uint8_t>(v) : std::nullopt;
}

// The velocity change on the clicked note and its other targets: each takes the value or, with
// `relative` and several targets, moves by as much as the clicked one has since the drag began,
// from its own velocity then, within 1 to 15. Whether anything was written.
bool set_velocities(CommandLaneState& lane, const FrameData& d, const std::vector<uint64_t>& picked, uint64_t mark,
                    uint8_t v) {
  const std::vector<uint64_t> targets = velocity_targets(d, picked, mark);
  const uint8_t pattern = d.w.clip.pattern;
  const uint64_t offset = uint64_t(d.w.clip.offset);
  // With a single target there is nothing to move along, so relative edits need at least two.
  const bool relative = lane.relative_edits && targets.size() >= 2;
  // The starting values are taken once for a clicked mark and kept while the drag goes on. Taking
  // them anew each frame would add the whole distance again and again to values already moved.
  if (relative && (!lane.relative_base || lane.relative_base->id != mark)) {
    RelativeBase b{{}, mark, v, 0};
    lib::with_song([&](const Song* s) {
      if (!s || pattern >= s->pool.size()) return;
      for (const uint64_t step : targets)
        if (const auto own = own_velocity(s->pool[pattern], offset + step)) {
          // Targets without a velocity of their own are left out of the base, so a relative change
          // passes them by.
          b.marks.push_back({step * 4 + ROW_VELOCITY, {*own, 0}});
          if (step * 4 + ROW_VELOCITY == mark) b.p1 = *own;
        }
    });
    lane.relative_base = std::move(b);
  }
  // Each target's new velocity.
  std::vector<std::pair<uint64_t, uint8_t>> writes;
  if (relative) {
    const RelativeBase& b = *lane.relative_base;
    // Each new value is worked out from the start of the drag, not from the last frame. If the
    // clicked note goes from 8 to 11, one that began at 5 becomes 8 and one at 13 stops at 15;
    // dragging back to 8 returns them to 5 and 13.
    for (const auto& [id, ops] : b.marks) {
      const int moved = id == mark ? v : std::clamp(int(ops.first) + int(v) - int(b.p1), 1, 15);
      writes.emplace_back(offset + id / 4, uint8_t(moved));
    }
  } else {
    for (const uint64_t step : targets) writes.emplace_back(offset + step, v);
  }
  bool changed = false;
  // No undo step is recorded here. The gutter sets a pending label when this returns true, so a
  // drag over many values need not record each one.
  lib::set_song_quietly([&](Song& s) {
    if (pattern >= s.pool.size()) return;
    std::vector<uint8_t>& p = s.pool[pattern];
    for (const auto& [k, to] : writes) {
      // The note is read again at the time of writing: a step without a velocity does not gain one
      // here, and one that already has the value does not count as a change.
      const auto own = own_velocity(p, k);
      if (!own || *own == to) continue;
      // The velocity fills the upper four bits; the lower four are kept as they were.
      p[k * 4 + 3] = uint8_t(to << 4 | (p[k * 4 + 3] & 15));
      changed = true;
    }
  });
  return changed;
}

// A toggle of the gutter's width, lit while `on`; whether it was clicked.
bool toggle(ClipEditorState& st, const char* label, bool on, float width, const deckwork::Theme& theme) {
  ImGui::PushStyleColor(ImGuiCol_Button, (on ? theme.accent : theme.widget).to_imgui());
  const bool clicked = ImGui::Button(label, ImVec2(width, deckwork::scaled(15)));
  ImGui::PopStyleColor();
  // The name is recorded without the "##" part, which ImGui uses for the id and does not show.
  record(st, std::string(label).substr(0, std::string(label).find("##")));
  return clicked;
}

// The SWG layout: its step count and each step's added frames, two fields to a line.
std::optional<std::pair<uint8_t, uint8_t>> swing_fields(ClipEditorState& st, const CommandMark& m, bool hex,
                                                        float width, const deckwork::Theme& theme) {
  // Both operands form one 16-bit word, p1 the low byte. The top four bits hold the step count and
  // each step's frames take three bits from the bottom up: p1 0x13 and p2 0x20 give count 2 with
  // frames 3 and 2.
  const uint16_t word = uint16_t(m.p1 | m.p2 << 8);
  // A count of 0 shows as 1 and one above 4 as 4, which keeps the loop below inside the four
  // frames.
  uint8_t count = uint8_t(std::min(std::max(m.p2 >> 4, 1), 4));
  std::array<uint8_t, 4> frames{};
  for (std::size_t i = 0; i < 4; ++i) frames[i] = uint8_t((word >> (3 * i)) & 7);
  bool changed = false;
  caption("steps", theme);
  if (const auto v = number_field("##swg_steps", count, 1, 4, hex, width)) count = uint8_t(*v), changed = true;
  record(st, "steps");
  caption("+frames", theme);
  const float half = (width - 2) / 2;
  // Uses the count as just edited, so a raised count shows its new fields in the same frame.
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 2 == 1) ImGui::SameLine(0, 2);
    const std::string id = "##swg_f" + std::to_string(i);
    if (const auto v = number_field(id.c_str(), frames[i], 0, 7, hex, half)) frames[i] = uint8_t(*v), changed = true;
    record(st, "frames " + std::to_string(i + 1));
  }
  // No value is returned without an edit, so drawing a word that swing_word would pack differently
  // does not rewrite it.
  if (!changed) return std::nullopt;
  return swing_word(count, frames);
}

}  // namespace gutter_parts

// Packs what swing_fields unpacks: count 2 with frames 3 and 2 gives the word 0x2013, returned as
// 0x13 and 0x20. Frames past the count are dropped, so lowering the count clears them from the
// word.
std::pair<uint8_t, uint8_t> swing_word(uint8_t count, const std::array<uint8_t, 4>& frames) {
  uint16_t word = uint16_t(count << 12);
  for (std::size_t i = 0; i < count && i < 4; ++i) word = uint16_t(word | (frames[i] & 7) << (3 * i));
  // One step with no added frames is stored as 0 rather than 0x1000. swing_fields shows both as
  // one step of 0.
  if (count == 1 && (frames[0] & 7) == 0) word = 0;
  return {uint8_t(word & 0xFF), uint8_t(word >> 8)};
}

// The top bit of p1 says that the depth follows the note, which leaves seven bits for the leg. A
// following depth is capped at 127: leg 5 and depth 200 give 0x85 and 127 when following, 0x05 and
// 200 when not.
std::pair<uint8_t, uint8_t> vibrato_operands(uint8_t leg, uint8_t depth, bool follows) {
  return {uint8_t((follows ? 0x80 : 0) | (leg & 0x7F)), follows ? std::min<uint8_t>(depth, 127) : depth};
}

// Finds the commands an edit of the clicked mark reaches, with their present operands. These are
// the picked marks if the clicked one is among them, else that one alone. Marks of another kind,
// on the velocity row, beyond the clip's end or no longer there are left out, so the result can be
// empty.
std::vector<MarkTarget> value_edit_targets(const Song& song, const FrameData& d, const std::vector<uint64_t>& picked,
                                           uint64_t mark, uint8_t kind) {
  const bool among = std::find(picked.begin(), picked.end(), mark) != picked.end();
  std::vector<MarkTarget> out;
  for (const uint64_t id : among ? picked : std::vector<uint64_t>{mark}) {
    const uint8_t row = uint8_t(id % 4);
    const int64_t step = int64_t(id / 4);
    if (step >= d.w.clip.length || row == ROW_VELOCITY) continue;
    MarkTarget t;
    t.id = id;
    if (row == ROW_CMD) {
      // A clip command is found by pattern step, which counts the clip's offset; a lane event is
      // found by song tick, which does not. For a clip at 96 with offset 16, step 4 is pattern
      // step 20 but tick 100.
      t.step = uint32_t(d.w.clip.offset + step);
      const auto c = song.pattern_command(d.w.clip.pattern, t.step);
      if (!c || c->kind != kind) continue;
      t.p1 = c->p1, t.p2 = c->p2;
    } else {
      const int64_t tick = int64_t(d.w.start) + step;
      // Lane ticks have 16 bits. Without this test the cast below would wrap and could find an
      // event near the song's start.
      if (tick > 65535) continue;
      t.on_lane = true, t.lane = row == ROW_GLOBAL_LANE ? 3 : d.w.voice, t.tick = uint16_t(tick);
      const auto& lane = song.automation[t.lane];
      const auto e = std::find_if(lane.begin(), lane.end(), [&](const LaneEvent& x) { return x.tick == t.tick; });
      if (e == lane.end() || e->kind != kind) continue;
      t.p1 = e->p1, t.p2 = e->p2;
    }
    out.push_back(t);
  }
  return out;
}

// Works out the new operands of all targets, checks them, tries the timing and only then writes,
// so a refusal changes none of them. p1 and p2 are the clicked mark's operands before the edit,
// new_p1 and new_p2 those after it. A set label means the values were written; the caller records
// the undo.
MarkValuesEdit set_mark_values(CommandLaneState& lane, const FrameData& d,
                               const std::vector<uint64_t>& picked, uint64_t mark, uint8_t kind, uint8_t p1,
                               uint8_t p2, uint8_t new_p1, uint8_t new_p2) {
  struct Cell {
    MarkTarget place;
    app::Operands value;
  };
  struct Cells {
    std::vector<Cell> list;
    std::optional<std::string> refusal;  // the first command of them the player build does not play
  };
  const Cells got = lib::with_song([&](const Song* s) {
    Cells r;
    std::vector<Cell>& out = r.list;
    if (!s) return r;
    const std::vector<MarkTarget> targets = value_edit_targets(*s, d, picked, mark, kind);
    const bool relative = lane.relative_edits && targets.size() >= 2 && !gutter_parts::no_relative(kind);
    // As with velocities, the base is taken once for a clicked mark, so a long drag is measured
    // from where it began.
    if (relative && (!lane.relative_base || lane.relative_base->id != mark)) {
      RelativeBase b{{}, mark, p1, p2};
      for (const MarkTarget& t : targets) b.marks.push_back({t.id, {t.p1, t.p2}});
      lane.relative_base = std::move(b);
    }
    for (const MarkTarget& t : targets) {
      // The clicked mark takes the new operands exactly as entered; the change rules below are for
      // the others.
      app::Operands v{new_p1, new_p2};
      if (t.id != mark && relative) {
        // Starts from the value at the beginning of the drag. A target that is not in the base
        // falls back on its present operands.
        app::Operands own{t.p1, t.p2};
        for (const auto& [id, ops] : lane.relative_base->marks)
          if (id == t.id) own = ops;
        v = app::relative_operand_change(kind, {lane.relative_base->p1, lane.relative_base->p2}, {new_p1, new_p2},
                                         own, *s);
      } else if (t.id != mark) {
        v = app::absolute_operand_change(kind, {p1, p2}, {new_p1, new_p2}, {t.p1, t.p2});
      }
      // The player build refuses the command as edited: nothing changes.
      if (!r.refusal) r.refusal = lib::command_value_refusal_text(*s, kind, v.first, v.second);
      // The list is filled even after a refusal; the test after the read is what keeps it from
      // being used.
      out.push_back({t, v});
    }
    return r;
  });
  MarkValuesEdit edit;
  if (got.refusal) {
    edit.refusal = got.refusal;
    return edit;
  }
  const std::vector<Cell>& cells = got.list;
  // No target gives neither label nor refusal, and the gutter then does nothing more.
  if (cells.empty()) return edit;
  const uint8_t pattern = d.w.clip.pattern;
  // Looks each place up again in the song it is handed, as it runs once for the timing test and
  // once for the edit. It writes the two operands and leaves the kind alone.
  const auto put = [&](Song& s) {
    for (const Cell& c : cells) {
      if (c.place.on_lane) {
        auto& events = s.automation[c.place.lane];
        const auto e =
            std::find_if(events.begin(), events.end(), [&](const LaneEvent& x) { return x.tick == c.place.tick; });
        if (e != events.end()) e->p1 = c.value.first, e->p2 = c.value.second;
      } else if (pattern < s.cmds.size() && (std::size_t(c.place.step) + 1) * CMD_BYTES <= s.cmds[pattern].size()) {
        s.cmds[pattern][c.place.step * CMD_BYTES + 1] = c.value.first;
        s.cmds[pattern][c.place.step * CMD_BYTES + 2] = c.value.second;
      }
    }
  };
  // A tempo or swing the song could play before and not after the change is refused.
  if (auto r = lib::timing_edit_refusal_now(kind, put)) {
    edit.refusal = std::move(r->text);
    return edit;
  }
  // Written without an undo step; the label below tells the caller how to name it.
  lib::set_song_quietly(put);
  // The clicked mark's values are remembered for its kind, and new_command_operands passes them on
  // when the next command of that kind is placed.
  if (lane.last_command_values) (*lane.last_command_values)[kind] = {new_p1, new_p2};
  // One clip command among the targets is enough for the clip's label. The gutter tells the two
  // cases apart by this text, so the strings must change together.
  const bool all_lane = std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c.place.on_lane; });
  edit.label = all_lane ? "Edit automation lane event" : "Edit command lane";
  return edit;
}

void draw_command_gutter(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d,
                         const deckwork::Theme& theme, app::Requests& requests, ClipEditorRequest& out) {
  using namespace gutter_parts;
  // The arpeggio preview lasts while its list is drawn.
  if (st.lane.arp_preview) st.lane.arp_preview->seen = false;
  // Its destructor runs on each way out of the function, the early returns included. A preview not
  // marked as seen during this call is ended there, so the arpeggio does not play on after its
  // list has gone.
  struct PreviewEnd {
    ClipEditorState& st;
    ClipEditorRequest& out;
    ~PreviewEnd() {
      if (st.lane.arp_preview && !st.lane.arp_preview->seen) ended_arp_preview(st, out);
    }
  } preview_end{st, out};
  const ImRect g = st.roll.lane_gutter_rect;
  if (g.GetWidth() < 20 || g.GetHeight() < 40) return;
  // A copy, so the edits further down still act on the mark that was drawn even if the cursor in
  // `st` is changed meanwhile.
  const piano_roll::PianoRoll::LaneCursor cur = st.roll.lane_cursor;
  struct Read {
    CommandMark mark;
    std::vector<app::MarkOperand> operands;
    std::string name, arp_label;
  };
  // Copies out what the drawing needs. No song, a cursor without a mark or a mark that is gone
  // gives nothing, and the gutter then shows the row switches.
  const auto read = lib::with_song([&](const Song* s) -> std::optional<Read> {
    if (!s || cur.tag != 1) return std::nullopt;
    const auto m = read_lane_marks(*s, d, {cur.mark});
    if (m.empty()) return std::nullopt;
    Read r{m[0], {}, app::kind_name(m[0].kind), {}};
    // A velocity is offered as a single operand from 1 to 15, so it can use the same number field
    // as the commands. Its 0 is left out because that means no velocity.
    if (m[0].row == ROW_VELOCITY) r.operands = {app::MarkOperand{"velocity", in.hex_data, m[0].p1, 1, 15}};
    else r.operands = app::operand_list(*s, m[0].kind, m[0].p1, m[0].p2);
    if (m[0].kind == CMD_ARP) r.arp_label = app::arpeggio_label(*s, m[0].p1);
    return r;
  });
  ImGui::SetCursorScreenPos(g.Min);
  ImGui::BeginChild("##cmd_gutter", g.GetSize(), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  // Captions and fields in the small proportional font, packed tight in the narrow box (the font
  // calls already apply the text size, as the box's width does).
  const deckwork::FontUse small = deckwork::font_use(deckwork::prop_font(8.5f));
  if (small.font) ImGui::PushFont(small.font);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
  // Undoes the style, font and child window in the reverse order of their opening. Both the
  // switches and the fields end through it, and skipping it would leave ImGui's stacks unbalanced.
  const auto end_child = [&] {
    ImGui::PopStyleVar(2);
    if (small.font) ImGui::PopFont();
    ImGui::EndChild();
  };
  if (!read) {
    row_switches(st, in, g, theme, out);
    end_child();
    return;
  }
  const CommandMark& m = read->mark;
  const float width = g.GetWidth() - 6;
  ImGui::SetCursorScreenPos(ImVec2(g.Min.x + 3, g.Min.y + 3));
  const std::string tag = m.row == ROW_VELOCITY ? "VEL" : command_mnemonic(m.kind);
  // The tag in the monospace font, the fields below in the small proportional one.
  const deckwork::FontUse mono = deckwork::font_use(deckwork::mono_font(10));
  if (mono.font) ImGui::PushFont(mono.font);
  // Only a command in the clip gets a button that opens the list to change it. Lane events and
  // velocities show the tag as plain text.
  if (m.row == ROW_CMD) {
    if (ImGui::Button(tag.c_str(), ImVec2(width, deckwork::scaled(15)))) {
      CommandEntryPopup p;
      p.pattern = d.w.clip.pattern;
      p.clip_step = m.step;
      p.pattern_step = uint32_t(std::max<int64_t>(d.w.clip.offset + m.step, 0));
      p.anchor = st.popup_anchor;
      st.lane.entry = std::move(p);  // with no notes of its own: the list acts on this step alone
    }
    record(st, "head");
    if (ImGui::IsItemHovered())
      deckwork::tooltipf("%s\nClick to change what is on this step.", read->name.c_str());
  } else {
    ImGui::TextUnformatted(tag.c_str());
    if (ImGui::IsItemHovered()) {
      if (m.row == ROW_VELOCITY)
        deckwork::tooltip("Velocity: the note's own sustain, in place of its instrument's.");
      else
        deckwork::tooltipf(
            "%s\nOn %s, not in the clip.", read->name.c_str(),
            m.row == ROW_GLOBAL_LANE ? "the song's global automation lane" : "this voice's automation lane");
    }
  }
  if (mono.font) ImGui::PopFont();
  // Stays empty unless a field is edited in this frame, and an empty value means nothing is
  // written below. q1 and q2 start as the present operands, so editing one keeps the other.
  std::optional<std::pair<uint8_t, uint8_t>> now;
  uint8_t q1 = m.p1, q2 = m.p2;
  ImGui::SetCursorScreenPos(ImVec2(g.Min.x + 3, g.Min.y + 20));
  if (m.kind == CMD_BND && m.row != ROW_VELOCITY) {
    caption("semitones", theme);
    // The semitones are a signed byte: a stored 0xFE shows as -2, and entering -2 stores 0xFE
    // again.
    if (const auto v = number_field("##semitones", int(int8_t(m.p1)), -128, 127, false, width)) now = {uint8_t(*v), m.p2};
    record(st, "semitones");
    caption("fine", theme);
    if (const auto v = number_field("##fine", m.p2, 0, 255, in.hex_data, width)) now = {m.p1, uint8_t(*v)};
    record(st, "fine");
  } else if (m.kind == CMD_SWG && m.row != ROW_VELOCITY) {
    now = swing_fields(st, m, in.hex_data, width, theme);
  } else if (m.kind == CMD_ARP && m.row != ROW_VELOCITY) {
    caption("arpeggio", theme);
    const bool open = ImGui::Button(read->arp_label.c_str(), ImVec2(width, 0));
    const ImRect anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const ArpListPlace place = arp_list_place(anchor.Min.x, anchor.Max.x, ImGui::GetIO().DisplaySize.x);
    if (open) open_arp_list("arp_gutter", anchor);
    record(st, "arpeggio " + read->arp_label);
    if (ImGui::IsItemHovered())
      deckwork::tooltip(
          "The arpeggio this ARP plays. Click for every arpeggio in the song, named or played.");
    // The small font is popped for the list and pushed again after it, because end_child will pop
    // it once more.
    if (small.font) ImGui::PopFont();  // the list in the toolkit's own font
    if (ImGui::BeginPopup("arp_gutter")) {
      const auto entries =
          lib::with_song_before_audition([](const Song* s) { return s ? arp_picker_entries(*s) : std::vector<ArpListEntry>{}; });
      std::vector<std::pair<std::string, ImRect>> cells;
      uint8_t view = in.arp_view;
      const auto played = note_at_step(d, m.step);
      const ArpListReport report = draw_arp_list(entries, m.p1, theme, cells, place.columns, view, played ? played->first - 1 : 36);
      if (view != in.arp_view) st.arp_view_request = view;
      const auto& pick = report.picked;
      // In a gap between cells the arpeggio last heard plays on.
      const auto held = report.over_cell && st.lane.arp_preview ? std::optional<uint8_t>(st.lane.arp_preview->number) : std::nullopt;
      preview_hovered_arpeggio(st, in, d, m.step, report.hovered ? report.hovered : held, out);
      for (auto& [text, rect] : cells) st.header_buttons.emplace_back(text.starts_with("arp view ") ? text : "arp " + text, rect);
      if (pick) {
        // The preview is ended before the chosen arpeggio is written to the targets.
        ended_arp_preview(st, out);
        ImGui::CloseCurrentPopup();
        std::vector<ArpTarget> targets;
        lib::with_song([&](const Song* s) {
          if (!s) return;
          // Uses the same rules as the number fields, so a pick reaches each picked ARP on the
          // clip or a lane, and marks of other kinds are passed over.
          for (const MarkTarget& t : value_edit_targets(*s, d, st.roll.picked_marks, cur.mark, CMD_ARP))
            targets.push_back({t.on_lane, t.lane, t.tick, t.step});
        });
        if (st.lane.last_command_values) (*st.lane.last_command_values)[CMD_ARP] = {*pick, 0};
        // The arpeggio is written here and `now` stays empty, so the general value edit at the end
        // does not run for it.
        set_arpeggio(targets, d.w.clip.pattern, *pick);
      }
      ImGui::EndPopup();
    }
    if (small.font) ImGui::PushFont(small.font);
  } else if (m.kind == CMD_VBC && m.row != ROW_VELOCITY) {
    caption("curve", theme);
    now = vbc_field(st, m.p1, m.p2, width, flyout_height_limit(in.rect, g), theme, in.vbc_rows);
  } else if (m.kind == CMD_RPT && m.row != ROW_VELOCITY) {
    caption("program", theme);
    now = rpt_field(st, m.p1, m.p2, width, flyout_height_limit(in.rect, g), theme);
  } else {
    // A command stores two operand bytes, so at most two fields are drawn: the first goes to q1
    // and the second to q2.
    for (std::size_t i = 0; i < read->operands.size() && i < 2; ++i) {
      const app::MarkOperand& o = read->operands[i];
      caption(o.name.c_str(), theme);
      const std::string id = "##op" + std::to_string(i);
      const auto v = number_field(id.c_str(), o.value, o.min, o.max, o.hex, width);
      record(st, o.name);
      if (v) {
        // A velocity is held at 1 or more. For a VIB the first field shows just the leg, so the
        // follow bit of p1 is put back in the line after this.
        if (m.row == ROW_VELOCITY) q1 = uint8_t(std::max(*v, 1));
        else if (m.kind == CMD_VIB && i == 0) q1 = uint8_t((m.p1 & 0x80) | *v);
        else (i == 0 ? q1 : q2) = uint8_t(*v);
        now = {q1, q2};
      }
    }
    if (m.kind == CMD_VIB && m.row != ROW_VELOCITY) {
      const bool follows = (m.p1 & 0x80) != 0;
      const bool flip = toggle(st, "follows##vib_follows", follows, width, theme);
      if (ImGui::IsItemHovered())
        deckwork::tooltip(
            "The depth follows the note. On: as wide in every octave. Off: a fixed frequency step, wider "
            "the lower the note.");
      // Runs for a click on the toggle or a change of either field, so the depth cap holds in both
      // cases. `follows != flip` turns the bit over only on a click: on and clicked gives off, on
      // and not clicked stays on.
      if (flip || now) now = vibrato_operands(uint8_t(q1 & 0x7F), q2, follows != flip);
    }
  }
  // Counts what an edit would reach, to decide whether "relative" has any use. Kinds that take no
  // relative change count as 0, which hides the button.
  const std::size_t targets =
      m.row == ROW_VELOCITY ? velocity_targets(d, st.roll.picked_marks, cur.mark).size()
      : no_relative(m.kind)
          ? 0
          : lib::with_song([&](const Song* s) {
              return s ? value_edit_targets(*s, d, st.roll.picked_marks, cur.mark, m.kind).size() : std::size_t{0};
            });
  if (targets > 1) {
    if (toggle(st, "relative##cmd_relative", st.lane.relative_edits, width, theme))
      st.lane.relative_edits = !st.lane.relative_edits;
    if (ImGui::IsItemHovered())
      deckwork::tooltip(
          "Each picked one moves by as much as this one, from its own value, rather than taking its value.");
  }
  // The child window is closed before the edit is made, so the returns below need no clean-up of
  // their own.
  end_child();
  if (!now) return;
  if (m.row == ROW_VELOCITY) {
    // The label is set only if a velocity really changed, so holding a field at its value leaves
    // no undo step pending.
    if (set_velocities(st.lane, d, st.roll.picked_marks, cur.mark, now->first)) st.pending_undo_label = "Edit velocity";
    return;
  }
  const MarkValuesEdit edit = set_mark_values(st.lane, d, st.roll.picked_marks, cur.mark, m.kind, m.p1, m.p2,
                                              now->first, now->second);
  if (edit.refusal) requests.set_status(app::StatusCode::C02, *edit.refusal);
  const auto& label = edit.label;
  if (!label) return;
  // An edit that touched the clip marks the drag as dirty and drops the pending label. A lane-only
  // edit sets its label only while the drag is not dirty, so one drag does not ask for both.
  if (*label == "Edit command lane") {
    st.lane_drag_dirty = true;
    st.pending_undo_label.reset();
  } else if (!st.lane_drag_dirty) {
    st.pending_undo_label = *label;
  }
}

}  // namespace clip
