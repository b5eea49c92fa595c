// The help lens's labels over what the clip editor drew this frame, from the rectangles the
// piano-roll widget recorded while drawing.
#include "views/clip/clip_parts.h"

#include <algorithm>
#include <cmath>

#include "deckwork/controls/mods.h"
#include "mapping/bend_lines.h"
#include "mapping/lane_marks.h"
#include "ui/keys.h"

namespace clip {
namespace {

// Takes the modifier text from the named gesture's own entry, so the labels that use it don't
// spell out keys themselves.
std::string mods_of(const char* gesture) { return keys::mouse_gesture(gesture).to_text(); }

}  // namespace

// Appends to out.lens_labels without clearing it, and only reads the editor's state. It walks the
// roll's recorded rectangle lists one by one, so a list left empty adds no labels. A rectangle
// tied to a clip step goes through add_card, the others through add.
void add_lens_labels(const ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, ClipEditorRequest& out) {
  const piano_roll::PianoRoll& roll = st.roll;
  // Leaves the last two fields empty: no row card, and no text on why there is none.
  auto add = [&](const ImRect& r, std::string text) { out.lens_labels.push_back(ClipLensLabel{r, std::move(text), {}, {}}); };
  // The card of a clip step's Tracker row, or of the lane event where the song plays it.
  const int64_t steps = d.w.clip.length;
  // Turns a clip step into two positions, one counted from the clip's start and one from its
  // offset into the pattern. With start 64, offset 16 and length 32, step 5 gives 69 and 21, while
  // step 32 is past the end and gives no card.
  auto row_of = [&](uint8_t kind, uint64_t clip_step) -> std::optional<LensRow> {
    if (int64_t(clip_step) >= steps) return std::nullopt;
    return LensRow{kind, d.w.voice, d.w.clip.pattern, uint32_t(d.w.start + clip_step), uint64_t(d.w.clip.offset) + clip_step};
  };
  // The label is added even when row_of finds no row; it then has its text but no card.
  auto add_card = [&](const ImRect& r, std::string text, uint8_t kind, uint64_t clip_step) {
    out.lens_labels.push_back(ClipLensLabel{r, std::move(text), row_of(kind, clip_step), {}});
  };
  for (const piano_roll::IdRect& n : roll.note_rects) {
    // A note rectangle's id is its clip step, which is how it finds its ClipNote. Without a match
    // the note counts as unconnected and gets the plain text.
    const auto it = std::find_if(d.notes.begin(), d.notes.end(), [&](const app::ClipNote& c) { return c.step == n.id; });
    const bool connected = it != d.notes.end() && (it->tie || it->glide);
    // Tested before the connection, so in the drum view a tied or glided note still gets the
    // percussive text and kind 0.
    if (in.drums)
      add_card(n.rect, "A percussive note on its drum note row; rest the pointer on it for its pitch. Double-click opens its instrument.",
               0, n.id);
    else if (connected)
      add_card(n.rect, "A tied or glided note (legato, slur): its label shows the instrument you hear.", 1, n.id);
    else
      add_card(n.rect, "A note and its instrument. " + mods_of("clip_copy") + "+drag copies; double-click opens its instrument.",
               0, n.id);
  }
  for (const piano_roll::IdRect& s : roll.out_socket_rects)
    add(s.rect, "Connect: drag onto the next note to tie it, or onto a tied one to untie it.");
  for (const auto& g : roll.grip_rects)
    add(g.rect, g.start ? "Grip: the note's start, its end staying put." : "Grip: the note's end.");
  for (const auto& [label, r] : st.header_buttons)
    if (label == "Pitch bends") add(r, "Pitch bends: every note's bend line, for dots. Off: only the lines that bend.");
  // The low 40 bits of a dot's id. Masking with them strips the higher bits from a glide dot's id,
  // leaving the clip step that row_of compares with the clip's length.
  constexpr uint64_t kStepBits = (uint64_t(1) << 40) - 1;
  for (const piano_roll::IdRect& p : roll.point_rects) {
    // A glide's landing dot shows its note's row; a slide's hollow dot has no card.
    if (p.id & app::kDotGlide)
      add_card(p.rect, "Where the glide lands: sideways for its speed, up or down to bend it.", 1, p.id & kStepBits);
    else if (p.id & app::kDotSlide)
      add(p.rect, "A bend dot. Shift for between semitones; double-click or its x removes it.");
    else
      add_card(p.rect, "A bend dot. Shift for between semitones; double-click or its x removes it.", 2, p.id);
  }
  for (const piano_roll::IdRect& g : roll.gate_off_rects)
    add_card(g.rect, "A gate off: the note's release starts here. " + mods_of("clip_gate") + "+click removes it.", 0, g.id);
  for (const piano_roll::IdRect& g : roll.gate_on_rects)
    add_card(g.rect, "A gate on: the released note is taken up again, with no new attack, where the gate is down. " +
                         mods_of("clip_gate_on") + "+click removes it.",
             0, g.id);
  for (const auto& path : roll.bend_paths) {
    // front() below needs at least one point.
    if (path.empty()) continue;
    // Starts from the first point, not from an empty rectangle, so the box covers the path alone
    // and doesn't stretch to the origin.
    ImRect box(path.front(), path.front());
    for (const ImVec2& p : path) box.Add(p);
    if (!std::isfinite(box.Min.x) || !std::isfinite(box.Max.y)) continue;
    // A level line has a box of no height; 2 on each side makes it 4 high, enough to point at.
    box.Expand(2);
    add(box, "A bend line: the note's pitch, step by step. With Pitch bends on, click it for a dot.");
  }
  for (const piano_roll::IdRect& r : roll.region_rects) add(r.rect, "What plays around this clip on its voice. Click to edit that clip.");
  // Read once for all shadow labels. An action without a key reads "no key" in the text.
  const std::string up = key_or_none(105), down = key_or_none(106);
  for (const piano_roll::IdRect& s : roll.shadow_rects) {
    std::string n = "1";
    // Here the id is an index into shadow_notes, not a step. An index out of range, or a colour
    // that matches no voice, leaves the label at voice 1.
    if (s.id < d.context.shadow_notes.size()) {
      // The shadow note's voice: the one its colour is.
      for (std::size_t v = 0; v < 3; ++v)
        if (d.context.shadow_notes[s.id].colour == in.voice_colours[v]) n = std::to_string(v + 1);
    }
    add(s.rect, in.drums ? "Voice " + n + "'s percussive note. Click to edit its clip. Voice above or below: " + up + ", " + down + "."
                         : "Voice " + n + "'s note. Click to edit its clip, double-click to draw over it. Voice above or below: " +
                               up + ", " + down + ".");
  }
  for (const piano_roll::IdRect& s : roll.in_socket_rects)
    add(s.rect, "Connect: click to tie this note to what sounds before it, or to untie it.");
  for (const piano_roll::IdRect& m : roll.mark_rects) {
    // A mark's id packs its step and its kind as step * 4 + kind: id 22 is step 5, kind 2.
    const uint64_t step = m.id / 4;
    switch (m.id % 4) {
      case ROW_CMD:
        add_card(m.rect, "A command. Drag sideways to move it, up or down on its bar for the value; its x removes it.", 2, step);
        break;
      case ROW_VOICE_LANE:
        add_card(m.rect, "This voice's automation lane event, the step's second command. Edits go to the lane; it moves with the clip while the anchor is on.",
                 3, step);
        break;
      case ROW_GLOBAL_LANE:
        add_card(m.rect, "A global automation lane event. Edit it here like a clip command; it stays put when the clip moves.", 4, step);
        break;
      default:
        // Built directly because add has no way to pass the last field, the text given in place of
        // a card.
        out.lens_labels.push_back(ClipLensLabel{m.rect, "Velocity: this note's own sustain; its x gives back the instrument's.",
                                                {}, "Not in Tracker: a note's velocity has no column there."});
        break;
    }
  }
  if (!roll.key_rects.empty()) {
    // Joins the key rectangles into one, so the whole keyboard gets a single label.
    ImRect keys = roll.key_rects.front().rect;
    for (const piano_roll::PitchRect& k : roll.key_rects) keys.Add(k.rect);
    if (keys.GetWidth() > 0 && keys.GetHeight() > 0)
      add(keys, "The keyboard, C-0 to A#-7. The letters are your computer keys (Oct " + key_or_none(10) + "/" +
                    key_or_none(9) + ").");
  }
  if (roll.lane_rect.GetWidth() > 1) {
    ImRect lane = roll.lane_rect;
    // Raises the label's top edge by 6 on a copy; the roll's own rectangle stays as recorded.
    lane.Min.y -= 6;
    add(lane, "The command lane: everything this clip's steps hold, in one strip. Crowded marks fan out into a row you can aim at.");
    // Reached only when the lane itself is wide enough for a label.
    if (roll.lane_gutter_rect.GetWidth() > 0)
      add(roll.lane_gutter_rect, "The focused step's own editor: what is on it, and its operands by name.");
  }
}

}  // namespace clip
