// The toolbar row: its controls left to right, each drawn from the App's fields, the engine's
// read-outs and the store.
#include "toolbar.h"

#include "mapping/texts.h"
#include "ui/keys.h"
#include "ui/number_field.h"
#include "ui/vibrato_knobs.h"
#include "ui/view_helpers.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/svg/icon_paint.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/republish.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace toolbar {

namespace {

// The toolbar wants a frame within `seconds`: the soonest of what its controls ask for.
void ask_frame_in(ToolbarRequests& out, double seconds) {
  // A request can bring the frame nearer but never put off an earlier one: 0.5 held and 0.25 asked
  // gives 0.25, while 0.25 held and 0.5 asked stays 0.25.
  out.repaint_in = out.repaint_in ? std::min(*out.repaint_in, seconds) : seconds;
}

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;

constexpr float kSpacing = 8.0f;  // the toolbar's item spacing
constexpr uint8_t kVib = 14;      // the VIB command's kind

// a blended toward b by f.
Color32 blend(Color32 a, Color32 b, float f) {
  // A factor outside 0 to 1 would take a channel past 0 or 255, where the cast to a byte no longer
  // holds the value.
  f = std::clamp(f, 0.0f, 1.0f);
  // Rounded to the nearest step: 100 toward 200 at 0.25 gives 125, and 0 toward 255 at 0.5 gives
  // 128.
  auto mix = [&](uint8_t x, uint8_t y) { return uint8_t(std::lround(float(x) + (float(y) - float(x)) * f)); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// An action without a shortcut reads "no key", so the tooltips built from this text have no gap.
std::string key_text(keys::Action a) { return keys::shortcut_text(a).value_or("no key"); }
// The low byte as two capital hex digits: 10 gives "0A", and 256 gives "00" because the higher
// bits are masked off.
std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// The row being laid out: items placed left to right, centred on their line; an item that does not
// fit on the line goes to the next one, and a separator is drawn only once the item after it is
// placed on the same line, so that no line ends with one.
struct Row {
  // Held by reference: note() writes into it, so the state must outlive the row.
  ToolbarState& s;
  ImVec2 at;
  float right;
  float height;
  // draw_toolbar overwrites this with a value measured from the caption before any field is
  // placed.
  float field_top = 14;  // a captioned field's top below the line's top
  // Four pixels in from the left edge; wrapped lines start here too, and fit() takes x at this
  // value as an empty line.
  float line_start;
  float x;
  float y_top;
  bool separator_due = false;
  Color32 separator_colour;
  Painter painter;
  // The painter's rectangle is eight row heights tall to take in wrapped lines. At a height of 42
  // each further line adds 46, so seven lines end at 318 of its 336 pixels.
  Row(ToolbarState& st, ImVec2 a, float width, float h)
      : s(st),
        at(a),
        right(a.x + width),
        height(h),
        line_start(a.x + 4),
        x(a.x),
        y_top(a.y),
        painter(Painter::window(ImVec2(a.x, a.y), ImVec2(a.x + width, a.y + 8 * h))) {}
  // Centres by height only and leaves x alone: a 28 high item in a 42 high row starts 7 below the
  // line's top. Call it after fit(), which may change both x and y_top.
  ImVec2 place(float /*w*/, float h) const { return ImVec2(x, y_top + std::round((height - h) * 0.5f)); }
  // The gap goes after the item, so x already stands where the next item starts.
  void advance(float w) { x += w + kSpacing; }
  // Negative once the line has run past its right edge.
  float left() const { return right - x; }
  // Makes room for an item `w` wide: on this line, after the separator due, when it fits there
  // (or the line holds nothing yet), else at the start of the next line.
  void fit(float w) {
    // The separator due costs its 1 pixel line and a gap, 9 in all. With x at 100 and right at
    // 200, an item 95 wide fits without a separator (195) but wraps with one (204).
    const float sep = separator_due ? 1 + kSpacing : 0;
    // The test against line_start keeps an item wider than the whole row on the empty line;
    // wrapping it would gain no room and leave a blank line.
    if (x > line_start && x + sep + w > right) {
      newline();
      return;
    }
    if (separator_due) {
      painter.line(ImVec2(x, y_top + 4), ImVec2(x, y_top + height - 4), 1, separator_colour);
      x += sep;
    }
    separator_due = false;
  }
  // Only marks the separator as due; fit() draws it. Two calls with no item between them still
  // give one line.
  void separator(const deckwork::Theme& t) {
    separator_due = true;
    separator_colour = t.border;
  }
  // Drops a separator still due, which would otherwise open the new line. Lines are 4 pixels
  // apart.
  void newline() {
    x = line_start;
    y_top += height + 4;
    separator_due = false;
  }
  // Appends without looking for the id, so the list keeps drawing order. draw_toolbar empties it
  // at the start of each frame.
  void note(const std::string& id, ImRect r) { s.controls.emplace_back(id, r); }
};

// Makes room, draws, notes and steps past one 28 pixel button. True comes back in the frame an
// enabled button is clicked; the caller then flips its own value, so the new state shows from the
// next frame.
bool icon_button(Row& row, const char* id, const deckwork::SvgIcon* icon, const char* label, bool on,
                 const std::string& tip, const deckwork::Theme& t, bool enabled = true) {
  deckwork::IconButton b;
  b.icon = icon;
  // The text label is used only when there is no icon to draw.
  if (!icon) b.label = label;
  b.size = 28;
  b.on = on;
  b.framed = true;
  row.fit(28);
  ImGui::SetCursorScreenPos(row.place(28, 28));
  if (!enabled) ImGui::BeginDisabled();
  const deckwork::Response r = b.show(id, t);
  if (!enabled) ImGui::EndDisabled();
  if (r.hovered && !tip.empty()) deckwork::tooltip(tip);
  row.note(id, r.rect);
  row.advance(28);
  // The enabled test is repeated here, so a disabled button gives false whatever its response
  // says.
  return r.clicked && enabled;
}

// The part of `r` that shows in the window drawn into (the toolbar's box scrolls its wrapped
// lines out of sight in a short window); none when no part of it shows.
std::optional<ImRect> shown_part(ImRect r) {
  // The full clip clamps both corners into the window, so a rectangle wholly outside collapses to
  // zero size on the edge instead of turning inside out. A box from 300 to 328 in a window ending
  // at 200 becomes 200 to 200 and is dropped.
  r.ClipWithFull(ImGui::GetCurrentWindow()->ClipRect);
  if (r.GetWidth() <= 0 || r.GetHeight() <= 0) return std::nullopt;
  return r;
}

// The control just drawn, reported to the App's MIDI learn as far as it shows: a box scrolled
// out of sight reports none, so that no learn outline lands on what lies under the toolbar.
void learnable(ToolbarContext& c, std::span<const LearnEntry> actions) {
  if (!c.learn) return;
  // Reads ImGui's last item, so this must be called right after the control, before another item
  // is submitted.
  const std::optional<ImRect> shown = shown_part(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  // The callback gets the visible part, whether the right button clicked the control, and the
  // actions the control offers.
  if (shown) c.learn(*shown, ImGui::IsItemClicked(ImGuiMouseButton_Right), actions);
}

// The field's own action comes first with an empty text; the step actions carry a text that tells
// them apart.
constexpr LearnEntry kOctLearn[] = {{{keys::kind::Octave, 0}, ""},
                                    {{keys::kind::OctUp, 0}, ": octave up"},
                                    {{keys::kind::OctDown, 0}, ": octave down"}};
constexpr LearnEntry kInstrLearn[] = {{{keys::kind::Instr, 0}, ""},
                                      {{keys::kind::InstrUp, 0}, ": next instrument"},
                                      {{keys::kind::InstrDown, 0}, ": previous instrument"}};
constexpr LearnEntry kAnchorLearn[] = {{{keys::kind::Anchor, 0}, ""}};

// Centres the text over a slot starting at row.x and does not move the row. It belongs between
// fit(), which settles the line, and advance(), which leaves the slot.
void caption(Row& row, float slot_w, const char* text, const deckwork::Theme& t) {
  row.painter.text(ImVec2(row.x + slot_w * 0.5f, row.y_top), Anchor::CenterTop, text, deckwork::prop_font(11), t.text_dim);
}

// ---- The views well ------------------------------------------------------------------------

void views_well(Row& row, ToolbarState& s, ToolbarContext& c, ToolbarRequests& out, const deckwork::Theme& t) {
  // With an instrument editor open the well holds three buttons, otherwise Scopes alone, so its
  // width changes with the tabs.
  const bool editor = instrument_editor_open(c.tab_left, c.tab_right, c.split_panes);
  const int buttons = editor ? 3 : 1;
  // Gaps lie only between buttons: three take 3 * 28 + 2 * 8 = 100 pixels, one takes 28. The frame
  // adds 7 on each side.
  const float inner = buttons * 28 + (buttons - 1) * kSpacing;
  // Room is made for the whole well first. The buttons inside call fit() again, and once the well
  // fits on the line none of them can wrap out of the frame already painted.
  row.fit(inner + 14);
  const ImVec2 lo = row.place(inner + 14, 28 + 14);
  row.painter.rect_filled(lo, ImVec2(lo.x + inner + 14, lo.y + 42), Rounding::all(5), t.panel);
  row.painter.rect_stroke(lo, ImVec2(lo.x + inner + 14, lo.y + 42), Rounding::all(5), 1, t.border);
  row.x += 7;
  if (icon_button(row, "tb_scopes", c.icons.scopes, "Scopes", s.scopes_on,
                  "Scopes: per-voice oscilloscopes and the main output wave", t)) {
    // The field is flipped before the library call, so both get the same new state.
    s.scopes_on = !s.scopes_on;
    lib::set_scopes_shown(s.scopes_on ? 1 : 0);
  }
  if (editor) {
    // A detached signal view counts as open too, so a click then asks to close it.
    const bool lit = c.signal_open || c.signal_detached;
    if (icon_button(row, "tb_signal", c.icons.signal, "Signal", lit,
                    "Signal path: the chip's stages for the selected instrument, in the instrument editor", t)) {
      out.signal_open = !lit;
      if (!lit) {
        // Set on the toolbar's copy: the Fill button and the mode switch, drawn later in this
        // frame, already see the DAW view, and changed_values passes it on to the App.
        c.view = 1;
        out.open_tab = 1;
      }
    }
    if (icon_button(row, "tb_frames", c.icons.frames, "Frames", c.frames_open,
                    "Frames view: the selected instrument's lanes frame by frame, in the instrument editor", t)) {
      out.frames_open = !c.frames_open;
      // Opening also brings up the DAW view and tab 1, where the frames appear; closing leaves the
      // view and tab as they are.
      if (!c.frames_open) {
        c.view = 1;
        out.open_tab = 1;
      }
    }
  }
  // The last button's advance already added one gap, so this adds the right padding. For one
  // button 7 + 28 + 8 + 7 moves x by 50: the 42 wide well and one gap.
  row.x += 7 - kSpacing + kSpacing;
}

// ---- The note-entry fields -------------------------------------------------------------------

void oct_field(Row& row, ToolbarContext& c, const deckwork::Theme& t) {
  const float w = deckwork::scaled(48);
  row.fit(w);
  caption(row, w, "Oct", t);
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y_top + row.field_top));
  ImGui::SetNextItemWidth(w);
  const uint8_t lo = 0, hi = 7;
  // A quarter step per pixel moves one octave for four pixels of drag. AlwaysClamp holds typed
  // numbers to 0 to 7 as well as dragged ones.
  ImGui::DragScalar("##oct", ImGuiDataType_U8, &c.entry_octave, 0.25f, &lo, &hi, "%d", ImGuiSliderFlags_AlwaysClamp);
  row.note("oct", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  learnable(c, kOctLearn);
  row.advance(w);
}

// One slot serves three gestures: a drag steps the number, a click opens the list once the
// double-click time has passed, and a double-click swaps the drag box for a text box. instr_typing
// holds the text while typing, instr_list_click the time of a click still waiting, and
// instr_list_open whether the list showed in the last frame.
void instr_field(Row& row, ToolbarState& s, ToolbarContext& c, ToolbarRequests& out, const deckwork::Theme& t) {
  // The names are copied out, so the code below can use them after with_song has returned. Without
  // a song the list is empty.
  const std::vector<std::string> names = lib::with_song([](const Song* song) {
    return song ? song->names : std::vector<std::string>{};
  });
  // Works on the copy in c before the number is drawn; what it changes there reaches the App
  // through changed_values.
  clamp_instruments(names.size(), c.entry_instrument, c.open_instrument, c.voice_instrument);
  // The highest number that can be picked: 10 names give 9, 100 names give 63. The empty test
  // keeps size() - 1 from wrapping round to a huge value.
  const uint8_t top = uint8_t(std::min<std::size_t>(names.empty() ? 0 : names.size() - 1, 63));
  const float w = deckwork::scaled(48);
  row.fit(w);
  caption(row, w, "Instr", t);
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y_top + row.field_top));
  ImGui::SetNextItemWidth(w);
  const uint8_t lo = 0;
  bool focused = false;
  if (s.instr_typing) {
    // Typed text is read as hex (a list row's text reads as its number); Escape or a click
    // elsewhere leaves the instrument as it was.
    if (s.instr_typing_focus) {
      // Asked for once, in the box's first frame. Repeated every frame it would pull the focus
      // back, and a click elsewhere could not end the typing.
      ImGui::SetKeyboardFocusHere();
      s.instr_typing_focus = false;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", s.instr_typing->c_str());
    const bool enter = ImGui::InputText("##instr_type", buf, sizeof buf,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    *s.instr_typing = buf;
    focused = ImGui::IsItemActive();
    if (enter) {
      // Text that gives no number leaves the instrument alone, and a number past the end is held
      // to the last one: with top at 9, a typed 1F (31) selects 9.
      if (const auto n = parse_instrument_number(*s.instr_typing)) c.entry_instrument = std::min(*n, top);
      s.instr_typing.reset();
    } else if (ImGui::IsItemDeactivated()) {
      s.instr_typing.reset();
    }
  } else {
    // NoInput turns off ImGui's own text entry on this box, since a double-click opens the hex box
    // above instead.
    ImGui::DragScalar("##instr", ImGuiDataType_U8, &c.entry_instrument, 0.25f, &lo, &top, "%02X",
                      ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
  }
  // Taken now because the popup further down submits items of its own; the list's position is
  // worked out from it.
  const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  row.note("instr", r);
  if (ImGui::IsItemHovered() && c.entry_instrument < names.size() && !names[c.entry_instrument].empty())
    deckwork::tooltip(names[c.entry_instrument]);
  // instr_field_focused still holds the last frame's value here. In the frame that ends the typing
  // instr_typing is already empty, and this flag keeps the click that ended it from starting a new
  // gesture.
  if (!s.instr_field_focused && !s.instr_typing) {
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) {
      // The first release of a double-click has started the list's timer; it is stopped here. The
      // second release finds instr_typing set and starts none.
      s.instr_list_click.reset();
      s.instr_typing = hex2(c.entry_instrument);
      s.instr_typing_focus = true;
    } else if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(0) && !ImGui::IsMouseDragPastThreshold(0)) {
      // The flag dates from the last frame's BeginPopup: a click while the list was open clears
      // the timer, so it does not bring the list up again.
      if (s.instr_list_open) s.instr_list_click.reset();
      else s.instr_list_click = c.ui_time;
    }
  }
  // Stored only now, after the click handling above has read the last frame's value.
  s.instr_field_focused = focused;
  learnable(c, kInstrLearn);
  bool open_now = false;
  // With a double-click time of 0.3, a click at 10.0 opens the list in the first frame at or after
  // 10.3. A frame at 10.1 finds it too early and asks for another in 0.2 seconds.
  if (s.instr_list_click && c.ui_time - *s.instr_list_click >= c.double_click_time) {
    open_now = true;
    s.instr_list_click.reset();
  }
  // A click waits out the double-click time before its list opens: the frame then is asked for,
  // so the list opens on time when no input wakes the window.
  if (s.instr_list_click) {
    ask_frame_in(out, std::max(*s.instr_list_click + c.double_click_time - c.ui_time, 0.0));
  }
  if (open_now) ImGui::OpenPopup("instr_list");
  ImGui::SetNextWindowPos(ImVec2(r.Min.x, r.Max.y));
  s.instr_list_open = ImGui::BeginPopup("instr_list");
  if (s.instr_list_open) {
    // Twenty pixels a row and 8 more, up to a scaled limit past which the child scrolls: ten rows
    // ask for 208.
    ImGui::BeginChild("instr_rows", ImVec2(deckwork::scaled(220), std::min(deckwork::scaled(400), (top + 1) * 20.0f + 8)));
    // Row 0 is listed even when the song has no names, since top is then 0; the size test gives it
    // an empty name.
    for (unsigned i = 0; i <= top; ++i) {
      const std::string text = instrument_row_text(uint8_t(i), i < names.size() ? names[i] : std::string());
      const bool sel = i == c.entry_instrument;
      if (ImGui::Selectable(text.c_str(), sel)) {
        c.entry_instrument = uint8_t(i);
        ImGui::CloseCurrentPopup();
      }
      // Scrolls to the selected row only in the opening frame; doing it every frame would undo the
      // user's own scrolling.
      if (sel && open_now) ImGui::SetScrollHereY();
    }
    ImGui::EndChild();
    ImGui::EndPopup();
  }
  row.advance(w);
}

// Shows the two vibrato bytes as a button whose popup holds the knobs. The knobs change the
// toolbar's state at once, and the library gets the bytes later, when the mouse is up.
void vib_field(Row& row, ToolbarState& s, ToolbarRequests& out, bool hex, const deckwork::Theme& t) {
  const float w = deckwork::scaled(72);
  row.fit(w);
  caption(row, w, "Vib", t);
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y_top + row.field_top));
  // ImGui hides what follows ## but hashes the whole label, so the button's ID changes with its
  // value. The popup has an ID of its own and stays open while the knobs turn.
  const std::string text = app::command_value_text(kVib, s.stick_vib[0], s.stick_vib[1]) + "##vib";
  if (ImGui::Button(text.c_str(), ImVec2(w, 0))) ImGui::OpenPopup("stick_vib_popup");
  if (ImGui::IsItemHovered()) deckwork::tooltip("The vibrato the mod wheel plays and records.");
  row.note("vib", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y), ImGuiCond_Appearing);
  if (ImGui::BeginPopup("stick_vib_popup")) {
    // The knobs work on a copy, which is taken over only when they report a change.
    std::array<uint8_t, 2> copy = s.stick_vib;
    if (ImGui::BeginTable("stick_vib", 2, ImGuiTableFlags_SizingFixedFit)) {
      const app::VibratoKnobsResponse r = app::vibrato_knobs(copy[0], copy[1], hex, t);
      row.note("vib rate", r.rate);
      row.note("vib depth", r.depth);
      row.note("vib follows", r.follows);
      if (r.changed) s.stick_vib = copy;
      ImGui::EndTable();
    }
    ImGui::EndPopup();
  }
  // The engine and midi.txt take the bytes once no button is held (a drag's release).
  if (lib::stick_vibrato() != s.stick_vib && !ImGui::IsAnyMouseDown()) {
    // The two stored values are compared, not the knobs' changed flag, so the release frame, in
    // which no knob need move, still sends the result of the drag.
    lib::set_stick_vibrato(s.stick_vib[0], s.stick_vib[1]);
    out.stick_vib_sent = true;
  }
  row.advance(w);
}

// Shows the selected clips' transpose and edits them together. While the user drags or types, the
// new value waits in pending_transpose; the song is changed once, when the field is let go.
void transp_field(Row& row, ToolbarState& s, ToolbarContext& c, const deckwork::Theme& t) {
  // During a clip drag the field keeps the clips it already had, and takes up the current
  // selection once the drag is over.
  if (!c.clip_drag_running) s.transpose_clips.assign(c.picked_clips.begin(), c.picked_clips.end());
  struct Listed { uint8_t voice; std::size_t index; int32_t transpose; };
  const std::vector<Listed> listed = lib::with_song([&](const Song* song) {
    std::vector<Listed> v;
    if (!song) return v;
    for (uint64_t id : s.transpose_clips) {
      // A clip id packs its voice in the high 32 bits and its index in the low 32:
      // 0x0000000200000005 is clip 5 of voice 2.
      const std::size_t voice = std::size_t(id >> 32), index = std::size_t(id & 0xFFFFFFFFu);
      // Ids that no longer name a clip are skipped. The transpose byte is read as signed, so 244
      // (0xF4) becomes -12.
      if (voice < 3 && index < song->arrangement[voice].size())
        v.push_back({uint8_t(voice), index, int32_t(int8_t(song->arrangement[voice][index].transpose))});
    }
    return v;
  });
  const float w = deckwork::scaled(48);
  row.fit(w);
  caption(row, w, "Transp", t);
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y_top + row.field_top));
  ImGui::SetNextItemWidth(w);
  if (listed.empty()) {
    ImGui::BeginDisabled();
    char dash[3] = "--";
    ImGui::InputText("##transp_off", dash, sizeof dash, ImGuiInputTextFlags_ReadOnly);
    ImGui::EndDisabled();
    // ImGui reports a disabled item as not hovered unless asked this way, and this tooltip exists
    // to explain the disabled box.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      deckwork::tooltip("Select clips on the timeline to transpose them");
    row.note("transp", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // A value still waiting is dropped, or it would be applied to the next clips selected.
    s.pending_transpose.reset();
    row.advance(w);
    return;
  }
  // Mixed as soon as one clip differs from the first: 0, 0, 12 is mixed, and a single clip never
  // is.
  const bool mixed = std::any_of(listed.begin(), listed.end(), [&](const Listed& l) { return l.transpose != listed[0].transpose; });
  // The waiting value comes before the song's, which stays unchanged until the field is let go;
  // without this a drag would start over from the old value each frame.
  int32_t value = s.pending_transpose.value_or(listed[0].transpose);
  // Each value in this range fits the signed byte the clip stores.
  const int32_t lo = -127, hi = 127;
  // "--" stands for mixed values only while not typing: the typed text is read as a number.
  const bool typing_before = ImGui::TempInputIsActive(ImGui::GetID("##transp"));
  const char* number = c.hex_data ? "%X" : "%d";
  const char* format = mixed && !s.pending_transpose && !typing_before ? "--" : number;
  const std::optional<int> dragged = app::number_field("##transp", value, lo, hi, c.hex_data, w, 0.1f, format);
  const bool changed = dragged.has_value();
  if (dragged) value = *dragged;
  // Read again after the field has run: comparing it with typing_before shows whether typing ended
  // in this very frame.
  const bool typing = ImGui::TempInputIsActive(ImGui::GetItemID());
  const bool active = ImGui::IsItemActive();
  if (ImGui::IsItemHovered())
    deckwork::tooltip(
        listed.size() == 1
            ? "The selected clip's transpose, in semitones: drag it, or click and type"
            : "The transpose of all the selected clips, in semitones: drag it, or click and type");
  row.note("transp", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  // Typing ended other than by Escape: the typed value is read, even when it equals the first
  // clip's transpose.
  const bool typed_read = typing_before && !typing && !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  if (changed || typed_read) s.pending_transpose = value;
  const bool dragging = active && !typing;
  // The two tests together mean the field is no longer active. A drag from 0 to 12 therefore makes
  // one edit, not one for each value passed.
  if (!dragging && !(active && typing) && s.pending_transpose) {
    const int32_t v = *s.pending_transpose;
    s.pending_transpose.reset();
    // When the listed clips already have this value, no edit is made and the undo history gains no
    // empty step.
    if (std::any_of(listed.begin(), listed.end(), [&](const Listed& l) { return l.transpose != v; }))
      lib::edit_song("Set clip transpose", [&](Song& song) {
        // The index is tested again because this runs on the song handed to the edit, not on the
        // one the list was read from. A value of -12 is stored as the byte 244.
        for (const Listed& l : listed)
          if (l.index < song.arrangement[l.voice].size()) song.arrangement[l.voice][l.index].transpose = uint8_t(int8_t(v));
      });
  }
  row.advance(w);
}

// ---- The voice readout -----------------------------------------------------------------------

void voice_readout(Row& row, ToolbarContext& c, float tail, const deckwork::Theme& t) {
  // Instruments show while the song plays or a play-along voice sounds; otherwise all three voices
  // read "--".
  const bool shown = lib::transport_state() == lib::PlayState::playing || c.play_along_voices != 0;
  const auto now = lib::voice_now();
  const auto names = lib::with_song([](const Song* s) { return s ? s->names : std::vector<std::string>{}; });
  const deckwork::FontId word_font = deckwork::mono_font(11), value_font = deckwork::mono_font(13);
  std::array<std::string, 3> values;
  // need adds up the full readout on top of tail, the room to keep for the rest of the row. narrow
  // is the three bare values and the two gaps between them.
  float need = tail, narrow = 2 * kSpacing;
  for (int v = 0; v < 3; ++v) {
    // 255 marks a voice without an instrument, so it is shown as "--" and not as FF.
    values[v] = shown && now[v] != 255 ? hex2(now[v]) : "--";
    const float value_w = deckwork::measure_text(values[v], value_font).x;
    // With a word 14 wide and a value 16 wide, each voice adds 14 + 16 + 2 * 8 = 46 to need but
    // only 16 to narrow.
    need += deckwork::measure_text("V" + std::to_string(v + 1), word_font).x + value_w + 2 * kSpacing;
    narrow += value_w;
  }
  // The values alone go where they fit; the words join them when the rest of the row still fits.
  row.fit(narrow);
  // Measured after the fit, since a wrap gives more room. An infinite tail makes this false, so
  // the words stay away until the tail has been measured.
  const bool words = need <= row.left();
  for (int v = 0; v < 3; ++v) {
    if (words) {
      const ImRect wr = row.painter.text(ImVec2(row.x, row.y_top + row.height * 0.5f), Anchor::LeftCenter,
                                         "V" + std::to_string(v + 1), word_font, t.text_dim);
      row.x = wr.Max.x + kSpacing;
    }
    const Color32 colour = values[v] == "--" ? t.text_dim : c.voice_colours[v];
    const ImRect vr = row.painter.text(ImVec2(row.x, row.y_top + row.height * 0.5f), Anchor::LeftCenter, values[v], value_font, colour);
    row.note("voice_" + std::to_string(v + 1), vr);
    if (app::pointer_over(vr)) {
      std::string tip = "V" + std::to_string(v + 1) + "'s instrument now";
      // The voice's number is checked against the name list first, since the two are read in
      // separate calls and may not match.
      if (values[v] != "--" && now[v] < names.size() && !names[now[v]].empty()) tip += "\n" + names[now[v]];
      deckwork::tooltip(tip);
    }
    // Steps by the width actually drawn, so x ends one gap past the third value.
    row.x = vr.Max.x + kSpacing;
  }
}

// ---- The position box ---------------------------------------------------------------------------

void edit_place(Row& row, ToolbarState& s, ToolbarContext& c, const SongTiming& timing) {
  // Draws the text box over the place being typed into. It needs this frame's s.places, so
  // position_box stores them before calling it.
  if (!s.place_edit) return;
  const Place* at = nullptr;
  // The edit remembers kind and number, not a rectangle, because the places are rebuilt each frame
  // and may have moved. The pointer is good for this call only.
  for (const Place& p : s.places)
    if (p.kind == s.place_edit->kind && p.which == s.place_edit->which) at = &p;
  // When the place is not drawn in this frame, no box appears and the typed text is kept.
  if (!at) return;
  const float h = at->rect.GetHeight();
  ImGui::SetCursorScreenPos(at->rect.Min);
  ImGui::SetNextItemWidth(std::max(at->rect.GetWidth() + 8, 40.0f));
  // As with the instrument box, focus is taken once, so that a click elsewhere can end the typing.
  if (s.place_edit_focus) {
    ImGui::SetKeyboardFocusHere();
    s.place_edit_focus = false;
  }
  (void)h;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", s.place_edit->text.c_str());
  const bool enter = ImGui::InputText("##clock_type", buf, sizeof buf,
                                      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  s.place_edit->text = buf;
  row.note("clock_type", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  if (enter) {
    (void)apply_typed_place(*s.place_edit, c.playhead, timing);
    // Enter closes the box whether or not the text could be applied, since the result of applying
    // it is not looked at.
    s.place_edit.reset();
  } else if (ImGui::IsItemDeactivated()) {
    s.place_edit.reset();
  }
}

// Draws one of two faces, the clock with the tick or the bar counter with its locators, and
// collects the places that can be typed into. Clicks are tested only after drawing, against the
// rectangles just measured.
void position_box(Row& row, ToolbarState& s, ToolbarContext& c, float box_h, const deckwork::Theme& t) {
  const SongTiming timing = song_timing();
  // Clamped while still a double, because converting a negative or too large double to uint32_t is
  // undefined. The fraction is cut off: 96.7 gives tick 96.
  const uint32_t tick = uint32_t(std::clamp(c.playhead, 0.0, double(UINT32_MAX)));
  // A fresh table: after an edit (a tempo event on a lane among them) the time and the BPM are
  // those the song now plays; the table is rebuilt once per change, not every frame.
  const std::optional<double> seconds = lib::tick_time(tick, true);
  std::vector<Place> places;
  // Three quarters of the box height: 28 gives a font size of 21.
  const deckwork::FontId big = deckwork::prop_font(std::round(0.75f * box_h));
  const deckwork::FontId small = deckwork::mono_font(10);
  // The box goes on the line where it fits whole: its width is measured before it is drawn.
  float mid = 0, x0 = 0;
  // Sets mid and x0 only after the fit, which may have moved the row to a new line; values taken
  // before it would point at the old one.
  auto fit = [&](float w) {
    row.fit(w);
    mid = row.y_top + row.height * 0.5f;
    x0 = row.x;
  };
  if (!c.clock_bars) {
    const std::string clock_txt = clock_text(seconds);
    std::string tick_text = std::to_string(tick);
    // Padded on the right to at least four characters to steady the width: tick 7 becomes the
    // digit and three spaces. The place below keeps the bare number for typing.
    if (tick_text.size() < 4) tick_text.append(4 - tick_text.size(), ' ');
    fit(deckwork::measure_text(clock_txt, big).x + 6 + deckwork::measure_text(tick_text, big).x);
    const ImRect clock = row.painter.text(ImVec2(row.x, mid), Anchor::LeftCenter, clock_txt, big, t.text);
    row.x = clock.Max.x + 6;
    const ImRect tr = row.painter.text(ImVec2(row.x, mid), Anchor::LeftCenter, tick_text, big, t.text);
    places.push_back({PlaceKind::Tick, 0, tr, std::to_string(tick)});
    row.x = tr.Max.x;
  } else {
    const lib::Locators loc = lib::locators();
    const auto range = lib::record_range();
    const uint32_t song_end = lib::with_song([](const Song* so) { return so ? so->end_tick() : 0u; });
    // The field widths come from the latest tick among the song's end, the loop's end and the
    // record range's end, so these positions format to matching columns.
    const uint32_t latest = std::max({song_end, loc.loop_b, range ? (*range)[1] : 0u});
    const FieldWidths fw = field_widths(latest, timing);
    auto bbs = [&](uint32_t k) { return format_bar_beat_step(k, timing.bar(), timing.ticks_per_beat, fw.bar, fw.beat, fw.step); };
    const std::string head = bbs(tick);
    std::optional<double> bpm;
    // Nine calls give at most eight lengths, each the distance between neighbours: 100, 150, 210
    // gives 50 and 60. At least two calls are needed for one length; with fewer the BPM stays
    // empty.
    if (auto calls = lib::packed_image_view(tick, 9, true); calls && calls->size() >= 2) {
      std::vector<uint32_t> lengths;
      for (std::size_t i = 1; i < calls->size(); ++i) lengths.push_back((*calls)[i] - (*calls)[i - 1]);
      bpm = bpm_of(lengths, timing);
    }
    const std::string frames_txt = frame_clock_text(seconds), bpm_txt = bpm_text(bpm);
    const float cw = deckwork::measure_text("0", small).x;
    const float field = float(head.size()) * cw;
    // This sum must match the drawing below: the head, the wider of the two stacked texts, 10 for
    // the marks and three columns. With 8 characters of 6 pixels a column takes 48 + 6, so the
    // three take 162.
    fit(deckwork::measure_text(head, big).x + 8 +
        std::max(deckwork::measure_text(frames_txt, small).x, deckwork::measure_text(bpm_txt, small).x) + 8 +
        10 + 3 * (field + cw));
    const ImRect hr = row.painter.text(ImVec2(row.x, mid), Anchor::LeftCenter, head, big, t.text);
    places.push_back({PlaceKind::Playhead, 0, hr, head});
    row.x = hr.Max.x + 8;
    const float line_h = deckwork::measure_text("0", small).y;
    const ImRect a =
        row.painter.text(ImVec2(row.x, mid - 1), Anchor::LeftBottom, frames_txt, small, t.text_dim);
    const ImRect b = row.painter.text(ImVec2(row.x, mid + 1), Anchor::LeftTop, bpm_txt, small, t.text_dim);
    row.x = std::max(a.Max.x, b.Max.x) + 8;
    // The locators, after their mark, and the record range, after its mark.
    const Color32 on = t.ok, off = Color32::rgb(0xcc, 0x46, 0x46).times(0.6f), rec = Color32::rgb(0xcc, 0x46, 0x46).times(0.8f);
    // The marks are 6 pixel squares, centred on the upper and the lower text line; the upper one
    // changes colour with loop_on.
    row.painter.rect_filled(ImVec2(row.x, mid - 1 - line_h * 0.5f - 3), ImVec2(row.x + 6, mid - 1 - line_h * 0.5f + 3), {}, loc.loop_on ? on : off);
    row.painter.rect_filled(ImVec2(row.x, mid + 1 + line_h * 0.5f - 3), ImVec2(row.x + 6, mid + 1 + line_h * 0.5f + 3), {}, rec);
    // The columns start 4 pixels past the marks.
    const float lx = row.x + 10;
    const std::array<uint32_t, 3> pts{loc.loop_a, loc.loop_r, loc.loop_b};
    // The order is start, loop, end; i is kept as the place's number, so a typed value goes back
    // to the right locator.
    for (uint8_t i = 0; i < 3; ++i) {
      const std::string txt = bbs(pts[i]);
      const ImRect r = row.painter.text(ImVec2(lx + i * (field + cw), mid - 1), Anchor::LeftBottom, txt, small, t.text_dim);
      places.push_back({PlaceKind::Locator, i, ImRect(r.Min, ImVec2(r.Min.x + field, r.Max.y)), txt});
    }
    for (uint8_t i = 0; i < 2; ++i) {
      // Without a record range the first column shows dashes and the second stays blank. Only the
      // first becomes a place, with an empty text, so typing there starts from nothing.
      const std::string txt = range ? bbs((*range)[i]) : std::string(i == 0 ? "  --" : "");
      const ImRect r = row.painter.text(ImVec2(lx + i * (field + cw), mid + 1), Anchor::LeftTop, txt, small, t.text_dim);
      if (range || i == 0)
        places.push_back({PlaceKind::RangeEnd, i, ImRect(ImVec2(r.Min.x, r.Min.y), ImVec2(r.Min.x + field, r.Min.y + line_h)), range ? txt : ""});
    }
    // Three columns are stepped over although the record range fills two, since the locators on
    // the line above use all three.
    row.x = lx + 3 * (field + cw);
  }
  const ImRect box(ImVec2(x0, row.y_top), ImVec2(row.x, row.y_top + row.height));
  row.note("position", box);
  // Stored before the click loop and edit_place, which both read s.places.
  s.places = std::move(places);
  const bool over = app::pointer_over(box);
  if (over && !s.place_edit)
    deckwork::tooltip(
        c.clock_bars
            ? "The playhead's bar, beat and step, its time to the frame and the BPM there. Beside them the "
              "locator start, loop and end points, green while the locators are on, and the record range. "
              "Click a place to type another."
            : "The playhead's tick, and its time from the song's start. Click the tick to type another.");
  // Each place is hit with a 2 pixel margin. The upper and lower lines are only 2 pixels apart, so
  // their margins overlap; the loop runs on after a hit, and there the later place wins.
  for (const Place& p : s.places) {
    const ImVec2 lo(p.rect.Min.x - 2, p.rect.Min.y - 2), hi(p.rect.Max.x + 2, p.rect.Max.y + 2);
    if (!app::pointer_over(ImRect(lo, hi))) continue;
    if (!s.place_edit) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (ImGui::IsMouseClicked(0)) {
      std::string text = p.text;
      // Removes the padding that lines up the columns. An empty or blank text is fine too: the
      // search finds nothing, the first erase clears the text, and the second starts at 0.
      text.erase(0, text.find_first_not_of(' '));
      text.erase(text.find_last_not_of(' ') + 1);
      s.place_edit = PlaceEdit{p.kind, p.which, text};
      s.place_edit_focus = true;
    }
  }
  // Called after the click loop, so the text box appears in the same frame as the click.
  edit_place(row, s, c, timing);
  row.x += kSpacing;
}

// ---- The Raster box -------------------------------------------------------------------------

// The refused song's pulse: steps a second, and how long it runs after the refusal shows or the
// refused song changes; then the well holds still and asks for no frame.
constexpr double kRefusalSteps = 4;
constexpr double kRefusalPulseSeconds = 6;

// Measured widths of the box's contents: the message with its padding, the numbers, and the word
// "Raster" with its gap, kept apart because it is shown only where there is room.
struct RasterSizes {
  float message_w = 0, numbers_w = 0, raster_word = 0;
};

RasterSizes raster_sizes(const RasterTexts& texts) {
  const deckwork::FontId m11 = deckwork::mono_font(11), p11 = deckwork::prop_font(11), mono = deckwork::mono_font(13);
  RasterSizes z;
  z.message_w = std::max(deckwork::measure_text("CANNOT PLAY", p11).x, deckwork::measure_text("ERR: F00", m11).x) + 12;
  // The sample "00/00/00" sets a least width, so short readings do not shrink the box; a longer
  // text widens it.
  z.numbers_w = std::max(deckwork::measure_text(texts.stretch, m11).x, deckwork::measure_text("00/00/00", m11).x) +
                deckwork::measure_text("000", mono).x + kSpacing;
  z.raster_word = deckwork::measure_text("Raster", m11).x + kSpacing;
  return z;
}

// Draws the box; gives its inner width less its narrowest inner width.
float raster_box(Row& row, ToolbarState& s, ToolbarContext& c, app::Requests& req, ToolbarRequests& out,
                 const deckwork::Theme& t, float reserve) {
  const std::optional<std::string> refusal = lib::pack_error();
  const std::optional<app::StatusMessage> status = c.status ? *c.status : std::nullopt;
  std::optional<RasterLoad> lines, cycles;
  if (auto l = lib::player_load_lines()) lines = RasterLoad{l->now, l->min, l->mean, l->max};
  if (auto l = lib::player_load()) cycles = RasterLoad{l->now, l->min, l->mean, l->max};
  const RasterTexts texts = raster_texts(lines);
  const float flash = flash_strength(s.flash, refusal.has_value(), lib::song_generation(), c.ui_time);
  // Zero asks for the next frame at once, so the flash fades smoothly; when it is over, this asks
  // for nothing.
  if (flash > 0) ask_frame_in(out, 0);
  const std::string message = raster_message(refusal.has_value(), flash, status);
  const RasterSizes z = raster_sizes(texts);
  const float narrow = std::max(z.message_w, z.numbers_w);
  // The word joins only if the room kept for others still fits beside it. With a message of 80,
  // numbers of 90, a word of 50 and no reserve, it needs 16 + 140 + 14 + 56 = 226 pixels.
  const bool word = reserve + 2 * kSpacing + std::max(z.message_w, z.numbers_w + z.raster_word) + 14 + 56 <= row.left();
  const float inner = word ? std::max(z.message_w, z.numbers_w + z.raster_word) : narrow;
  const float h = 28;
  // No fit() here: draw_toolbar has already chosen the line, and a wrap at this point would upset
  // its measuring of the row.
  const ImVec2 lo = row.place(inner + 14, h + 14);
  const ImRect well(lo, ImVec2(lo.x + inner + 14, lo.y + h + 14));
  row.painter.rect_filled(well.Min, well.Max, Rounding::all(5), t.panel);
  row.painter.rect_stroke(well.Min, well.Max, Rounding::all(5), 1, t.border);
  const ImRect box(ImVec2(lo.x + 7, lo.y + 7), ImVec2(lo.x + 7 + inner, lo.y + 7 + h));
  const Color32 red = Color32::rgb(0xcc, 0x46, 0x46), white = Color32::rgb(255, 255, 255);
  const uint64_t generation = lib::song_generation();
  // Cleared once the song is accepted, so a later refusal starts a new pulse even at the same
  // generation.
  if (!refusal) {
    s.flash.pulse_count.reset();
  } else if (s.flash.pulse_count != generation) {
    // Remembering the generation starts the pulse once for each refused state of the song; without
    // it the start time would move along every frame and the pulse would never end.
    s.flash.pulse_count = generation;
    s.flash.pulse_start = c.ui_time;
  }
  if (refusal && !has_error_code(status)) {
    // The well pulses once a second in a few steps for a few seconds, so a refused song asks for
    // a frame at each step and not at the display's rate; then it stays lit and asks for none.
    // It lights the well under the message, whose letters stay readable at the pulse's height.
    const bool pulsing = c.ui_time - s.flash.pulse_start < kRefusalPulseSeconds;
    // Time is cut to quarter seconds: 10.30 counts as 10.25, so frames drawn between two steps
    // look the same.
    const double step = std::floor(c.ui_time * kRefusalSteps) / kRefusalSteps;
    // The four steps of a second give 0, 0.5, 1 and 0.5. After the pulse p stays at 1, fully lit.
    const float p = pulsing ? 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * float(std::fmod(step, 1.0))) : 1.0f;
    row.painter.rect_filled(well.Min, well.Max, Rounding::all(5), red.times(p));
    row.painter.rect_stroke(well.Min, well.Max, Rounding::all(5), 2, red.times(0.2f + 0.8f * p),
                            deckwork::StrokeKind::Outside);
    if (pulsing) {
      // Asks for the moment of the next step: at 10.30 that is 10.50, so 0.20 seconds. The lower
      // limit keeps a frame just before a step from asking for another almost at once.
      ask_frame_in(out, std::max(step + 1.0 / kRefusalSteps - c.ui_time, 0.03));
    }
  }
  if (!message.empty()) {
    // The flash swaps the colours: at 1 the box is white with red letters, at 0 it is red with the
    // highlight colour.
    row.painter.rect_filled(box.Min, box.Max, Rounding::all(3), blend(red, white, flash));
    // The same fonts raster_sizes measures with, so the message fits the width set aside for it.
    const deckwork::FontId f = message == "CANNOT PLAY" ? deckwork::prop_font(11) : deckwork::mono_font(11);
    row.painter.text(box.GetCenter(), Anchor::Center, message, f, blend(t.highlight, red, flash));
  } else if (c.raster_bars) {
    // One entry for each pixel of width, and at most 511.
    const auto history = lib::player_load_history(std::min<std::size_t>(std::size_t(box.GetWidth()), 511));
    // The peak counts as well as the visible history, so no bar can be taller than the box, and
    // the bars keep their scale after a high reading has scrolled off. A scale of 0 draws nothing,
    // which also avoids dividing by zero.
    const uint32_t scale = std::max<uint32_t>(history.empty() ? 0 : *std::max_element(history.begin(), history.end()), lib::player_peak());
    if (scale > 0)
      for (std::size_t i = 0; i < history.size(); ++i) {
        // The last entry sits against the right edge and a short history leaves the left side
        // empty: with three entries the first starts 3 pixels from the right.
        const float x = std::floor(box.Max.x) - float(history.size() - i);
        // In a box 28 high with a scale of 200, a reading of 50 gives 7 pixels. Even a zero
        // reading keeps one pixel, so the history has no holes.
        const float bar = std::max(1.0f, std::round(float(history[i]) * std::floor(box.GetHeight()) / float(scale)));
        row.painter.rect_filled(ImVec2(x, std::floor(box.Max.y) - bar), ImVec2(x + 1, std::floor(box.Max.y)), {}, t.accent_hi);
      }
  } else {
    float x = box.Min.x;
    const float mid = box.GetCenter().y;
    if (word) x = row.painter.text(ImVec2(x, mid), Anchor::LeftCenter, "Raster", deckwork::mono_font(11), t.text_dim).Max.x + kSpacing;
    // The current value is right-aligned to a column three digits wide, so its last digit and the
    // text after it stay put as it goes from 9 to 10.
    const float col = x + deckwork::measure_text("000", deckwork::mono_font(13)).x;
    row.painter.text(ImVec2(col, mid), Anchor::RightCenter, texts.now, deckwork::mono_font(13), t.text);
    row.painter.text(ImVec2(col + kSpacing, mid), Anchor::LeftCenter, texts.stretch, deckwork::mono_font(11), t.text_dim);
  }
  row.note("raster", well);
  ImGui::SetCursorScreenPos(well.Min);
  // The painted well is no ImGui item; this button over it supplies the hover and the click.
  ImGui::InvisibleButton("raster", well.GetSize());
  if (ImGui::IsItemHovered()) {
    std::string tip = raster_hover(refusal.has_value(), c.raster_bars, status, !message.empty(), cycles);
    deckwork::tooltip(tip);
  }
  if (ImGui::IsItemClicked(0)) {
    // What a click does depends on what the box is reporting, so raster_click decides from the
    // same refusal and status as the drawing above.
    switch (raster_click(refusal.has_value(), status)) {
      case RasterClick::OpenErrorHelp:
        req.open_help("errors.md", std::string(app::status_code_text(status->code)));
        out.clear_status = true;
        break;
      case RasterClick::FlipFace: c.raster_bars = !c.raster_bars; break;
      case RasterClick::OpenCapacity:
        c.view = 1;
        out.open_tab = 5;
        out.pick_capacity_over = true;
        break;
    }
  }
  row.x = well.Max.x + kSpacing;
  // The width spent beyond the narrowest form, which is more than 0 only when the word is shown
  // and widens the box. The caller subtracts it, so the tail is measured the same with and without
  // the word.
  return inner - narrow;
}

// What the controls changed of the App's values, as requests.
void changed_values(const ToolbarContext& was, const ToolbarContext& now, ToolbarRequests& out) {
  // An unchanged value leaves its request untouched, so the App can tell "no change" from "set to
  // the same value".
  auto put = [](auto& field, const auto& before, const auto& after) {
    if (!(before == after)) field = after;
  };
  put(out.playhead, was.playhead, now.playhead);
  put(out.view, was.view, now.view);
  put(out.entry_octave, was.entry_octave, now.entry_octave);
  put(out.entry_instrument, was.entry_instrument, now.entry_instrument);
  put(out.open_instrument, was.open_instrument, now.open_instrument);
  put(out.voice_instrument, was.voice_instrument, now.voice_instrument);
  put(out.snap, was.snap, now.snap);
  put(out.anchor, was.anchor, now.anchor);
  put(out.raster_bars, was.raster_bars, now.raster_bars);
}

}  // namespace

// Lays the row out from left to right, wrapping where needed, and gives the height used down to
// the bottom of the last line. The order of the calls is the order on screen, and some controls
// depend on earlier ones having run in the same frame.
float draw_toolbar(ToolbarState& s, const ToolbarContext& given, app::Requests& req, ToolbarRequests& out,
                   const deckwork::Theme& t, ImVec2 at, float width) {
  // The controls edit a copy of what the App handed over; what they changed goes back as requests.
  ToolbarContext c = given;
  s.controls.clear();
  // Set again below only if the prompt is drawn and shows, so an old rectangle never outlasts it.
  s.learn_prompt_rect.reset();
  // The Oct, Instr, Vib and Transp fields sit under their captions: the row is made tall enough
  // for the caption's ink, the gap and the octave field's box, which grow with the text size.
  const app::OctLabelLayout oct = app::layout_oct_label();
  const float field_top = std::max(14.0f, std::round(oct.bounds.Max.y + oct.gap));
  // Rounded up to a 32nd of a pixel: 42.01 becomes 42.03125, which never cuts the field short.
  const float fields_h = std::ceil((field_top + oct.control_height) * 32) / 32;
  // At least 42, the height of the framed wells: a 28 pixel button with 7 above and below.
  const float row_h = std::max({c.transport_height, 42.0f, fields_h});
  s.row_height = row_h;
  Row row(s, at, width, row_h);
  row.field_top = field_top;
  row.x = row.line_start;

  if (icon_button(row, "snap", c.icons.snap, "Snap", c.snap, "Snap to grid: what you move or put down lands on the grid.", t))
    c.snap = !c.snap;
  if (icon_button(row, "follow", c.icons.follow, "Follow", s.follow_playback,
                  "Follow playback: scroll the view to keep the playhead visible", t))
    s.follow_playback = !s.follow_playback;
  if (icon_button(row, "anchor", c.icons.anchor, "Anchor", c.anchor,
                  "Anchor (" + key_text({keys::kind::Anchor, 0}) +
                      "): automation lane events move and copy with their clips and notes.",
                  t))
    c.anchor = !c.anchor;
  learnable(c, kAnchorLearn);
  views_well(row, s, c, out, t);
  // Read after views_well, which may have switched the copy to the DAW view in this frame.
  const bool daw = c.view == 1;
  const std::string fill_key = key_text({keys::kind::Fill, 0});
  if (icon_button(
          row, "fill", c.icons.fill, "Fill", daw && c.fill_on,
          daw ? "Fill the window with the timeline or the pane under it, whichever you last clicked in (" +
                    fill_key + ")."
              : "Fill the window: in the DAW view (" + fill_key + ")",
          t, daw))
    out.fill = true;
  row.separator(t);

  // The editor mode switch.
  {
    // The slot holds the switch whole, and the switch fills the slot's height under the caption,
    // both measured in the text size.
    const std::vector<std::string> labels{"Tracker", "DAW"};
    // Both halves get the width of the wider label plus 20, so neither text is cut.
    float segment = 0;
    for (const std::string& l : labels)
      segment = std::max(segment, deckwork::measure_text(l, deckwork::prop_font(12)).x + 20);
    const float w = std::max(deckwork::scaled(64) + 40, 2 * segment);
    row.fit(w);
    caption(row, w, "Editor mode", t);
    const float top =
        std::max(14.0f, std::ceil(deckwork::measure_text("Editor mode", deckwork::prop_font(11)).y) + 1);
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y_top + top));
    std::size_t sel = c.view == 1 ? 1 : 0;
    const std::size_t before = sel;
    // The height left under the caption, less 2 at the bottom, divided by the interface scale: a
    // row of 44 with top at 14 and a scale of 1 gives 28.
    deckwork::Segmented seg{sel, labels, {}, {}, (row_h - 2 - top) / deckwork::ui_scale()};
    const deckwork::Response r = seg.show("editor_mode", t);
    if (r.hovered) deckwork::tooltip("The Tracker view or the DAW view.");
    row.note("editor_mode", r.rect);
    // Each half is also noted under its own id, split at the middle: a switch 200 wide gives 0 to
    // 100 and 100 to 200.
    for (std::size_t i = 0; i < 2; ++i)
      row.note(i == 0 ? "editor_mode_tracker" : "editor_mode_daw",
               ImRect(ImVec2(r.rect.Min.x + r.rect.GetWidth() * float(i) / 2, r.rect.Min.y),
                      ImVec2(r.rect.Min.x + r.rect.GetWidth() * float(i + 1) / 2, r.rect.Max.y)));
    // Compared with the value from before the control ran, so mode_switched is set by a real
    // change and not by a click on the side already chosen.
    if (sel != before) {
      c.view = uint8_t(sel);
      s.mode_switched = 1;
    }
    row.advance(w);
  }
  row.separator(t);

  oct_field(row, c, t);
  instr_field(row, s, c, out, t);
  vib_field(row, s, out, c.hex_data, t);
  transp_field(row, s, c, t);

  // The MIDI-learn prompt and the take warning.
  if (!c.midi_learn_target.is_none() && !c.learn_marked && c.listen_mode == 2) {
    row.fit(deckwork::measure_text("MIDI learn: move a control", deckwork::prop_font(13)).x);
    const ImRect r = row.painter.text(ImVec2(row.x, row.y_top + row_h * 0.5f), Anchor::LeftCenter, "MIDI learn: move a control",
                                      deckwork::prop_font(13), Color32::rgb(255, 192, 64));
    // Only the visible part is kept, and nothing at all when the prompt is scrolled out of sight.
    s.learn_prompt_rect = shown_part(r);
    row.x = r.Max.x + kSpacing;
  }
  // The warning gives way while a take runs or is counted in, and shows again afterwards if it is
  // still set.
  if (!c.take_running && !lib::count_in_beats_left() && s.take_warning) {
    row.fit(deckwork::measure_text(*s.take_warning, deckwork::prop_font(13)).x);
    const ImRect r = row.painter.text(ImVec2(row.x, row.y_top + row_h * 0.5f), Anchor::LeftCenter, *s.take_warning,
                                      deckwork::prop_font(13), Color32::rgb(204, 70, 70));
    row.x = r.Max.x + kSpacing;
  }
  row.separator(t);

  // While no instrument editor is open, room is kept for the two buttons the views well gains with
  // one: 2 * (28 + 8) = 72 pixels. With an editor open they already take their place.
  const float reserve = instrument_editor_open(c.tab_left, c.tab_right, c.split_panes) ? 0 : 2 * (28 + kSpacing);
  const RasterSizes z = raster_sizes(raster_texts(std::nullopt));
  // The least room the raster box and what follows it need on one line: contents 90 wide with a
  // reserve of 72 give 90 + 14 + 16 + 56 + 72 = 248.
  const float tail_min = std::max(z.message_w, z.numbers_w) + 14 + 2 * kSpacing + 56 + reserve;
  // The tail comes from an earlier frame, because the controls it covers are drawn after the
  // readout. A value that is not finite is passed as infinity, which leaves the words out.
  voice_readout(row, c, std::isfinite(s.tail_width) ? s.tail_width : INFINITY, t);
  // Taken before the position box is drawn, which may wrap; the tail is measured from this point.
  const float readout_right = row.x, readout_line = row.y_top;
  row.separator(t);
  position_box(row, s, c, 28, t);
  // raster_box does not wrap by itself, so the choice is made here. A line that is still empty is
  // kept, since a new one would offer no more room.
  if (row.x > row.line_start && tail_min > row.left()) row.newline();
  const float extra = raster_box(row, s, c, req, out, t, reserve);
  // Sharing a line with the readout: the room the rest of the row needs at its narrowest.
  if (row.y_top == readout_line)
    s.tail_width = (row.x - kSpacing - readout_right) - extra + 28 + 28 + 3 * kSpacing;
  // Placed from the right edge of the line the raster box ended on, whatever the controls to its
  // left take up; its rectangles are noted like the others.
  if (c.right_group)
    for (auto& [id, r] : c.right_group(ImVec2(row.right - kSpacing, row.y_top), row_h)) row.note(id, r);
  // Runs after every control, so that each change made to the copy is picked up.
  changed_values(given, c, out);
  // From the top of the first line to the bottom of the last: two lines of 42 give 46 + 42 = 88.
  return row.y_top + row_h - at.y;
}

}  // namespace toolbar
