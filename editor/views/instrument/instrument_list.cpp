// The instrument list: the header strip with its chips, one row an instrument (voice dots,
// number, name or rename field, M, S, the percussive diamond, the remove x, the lane segments),
// the row menu and the Add button.
#include "views/instrument/instrument_page.h"
#include "views/instrument/page_parts.h"

#include "sidcore/store/lib_instr_panel.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cstdio>

namespace instrument {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;

namespace {

// In points at normal text size; draw_rows scales it.
constexpr float kRowH = 22;

std::string hex2(unsigned v) {
  // Two digits and the closing zero fit, because the mask keeps the value at 255 or less.
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// Sets of instruments are 64-bit masks, bit i for instrument i. Shifting by 64 or more is
// undefined, so an index past 63 reads as not set, and flip leaves the set as it is.
bool bit(uint64_t set, std::size_t i) { return i < 64 && (set >> i) & 1; }
uint64_t flip(uint64_t set, std::size_t i) { return i < 64 ? set ^ (uint64_t(1) << i) : set; }

bool inside(const ImRect& r, ImVec2 p) { return r.Contains(p); }

// One small letter box (M or S): lit, or shown because the pointer is over the row.
void letter_box(const Painter& p, const ImRect& b, const char* letter, bool lit, Color32 lit_fill,
                const deckwork::Theme& t, ImVec2 mouse) {
  // Lit wins over hover, so pointing at a lit box does not change its fill.
  const Color32 fill = lit ? lit_fill : inside(b, mouse) ? t.widget_hover : t.widget;
  p.rect_filled(b.Min, b.Max, Rounding::all(3), fill);
  p.rect_stroke(b.Min, b.Max, Rounding::all(3), 1, t.border);
  p.text(b.GetCenter(), Anchor::Center, letter, deckwork::prop_font(11), lit ? t.text_strong : t.text_dim);
}

// The clickable places of one row. draw_rows paints by these boxes and tests clicks against them,
// so both follow a change made in row_boxes.
struct RowBoxes {
  ImRect mute, solo, diamond, remove;
};
RowBoxes row_boxes(const ImRect& row) {
  // Measured from the right edge, so the boxes keep their place there as the list's width changes.
  // At normal text size mute spans 76 to 60 from the edge, solo 58 to 42, the diamond 40 to 24 and
  // remove 20 to 2, with no overlap.
  const float l = row.Max.x, top = row.Min.y, bot = row.Max.y;
  auto s = [](float v) { return deckwork::scaled(v); };
  return {ImRect(l - s(76), top + 3, l - s(60), bot - 3), ImRect(l - s(58), top + 3, l - s(42), bot - 3),
          ImRect(l - s(40), top + 3, l - s(24), bot - 3), ImRect(l - s(20), top, l - 2, bot)};
}

// A reason as it stands inside a sentence: without its closing full stop.
std::string within_sentence(std::string reason) {
  // The callers add their own full stop, which would otherwise stand twice.
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

// The row menu's entries, each with its hover text, enabled or dimmed; the label of the one
// chosen.
std::optional<std::string> row_menu(ListFrame& f, uint8_t row) {
  std::optional<std::string> chosen;
  // Has to be the same string, in the same ID scope, as the one draw_rows opens the popup with. If
  // they differ, BeginPopup finds nothing open and the menu does not appear.
  const std::string id = "instr_row_menu" + std::to_string(row);
  if (!ImGui::BeginPopup(id.c_str())) return chosen;
  const std::size_t copied = f.st.copied.size(), count = f.names.size();
  const std::size_t picked = std::size_t(__builtin_popcountll(f.st.picked));
  struct Reads {
    std::optional<std::string> fit;
    bool in_order = true;
  };
  // Gathers what the menu needs from the song in one call and returns it by value. Without a song
  // the defaults stand: no refusal, and in order, which dims Sort by name.
  const Reads reads = lib::with_song_before_audition([&](const Song* s) {
    Reads r;
    if (!s) return r;
    // The fit is asked for only when the copies end by slot 64; a longer run gets its refusal from
    // the count further down.
    if (copied > 0 && row + copied <= 64) r.fit = lib::instruments_fit(*s, row, f.st.copied);
    const std::vector<uint8_t> order = s->instruments_by_name();
    // In order when each place holds its own number: 0, 1, 2 is in order, while 0, 2, 1 fails at
    // place 1.
    for (std::size_t i = 0; i < order.size(); ++i) r.in_order = r.in_order && order[i] == i;
    return r;
  });
  std::optional<std::string> paste_refusal;
  // The first reason that applies is the one shown, and no reason means Paste is enabled. Three
  // copies over row 62 would need 65 slots, so they are refused for running past the end.
  if (copied == 0) paste_refusal = "Copy an instrument first.";
  else if (copied == 1 && reads.fit) paste_refusal = "It cannot go over this one: " + within_sentence(*reads.fit) + ".";
  else if (copied >= 2 && row + copied > 64) paste_refusal = "The " + std::to_string(copied) + " copied would run past the 64th.";
  else if (copied >= 2 && reads.fit) paste_refusal = "They cannot go over these: " + within_sentence(*reads.fit) + ".";
  const std::string n = std::to_string(picked);
  struct Entry {
    const char* label;
    bool enabled;
    std::string tip;
  };
  // The labels are also the commands: the chosen one is returned and run_menu_choice compares it
  // as text. Renaming an entry here needs the same change there. Save and Load are further told
  // apart by their first letter.
  const Entry entries[] = {
      {"Copy", true,
       picked <= 1 ? "Copy this instrument, to paste over another -- in this song or the next one opened."
                   : "Copy the " + n + " instruments picked, to paste over others -- in this song or the next one opened."},
      {"Paste", !paste_refusal,
       paste_refusal ? *paste_refusal
       : copied == 1 ? "Put the copied instrument over this one, everywhere the song plays it."
                     : "Put the " + std::to_string(copied) + " copied instruments over this one and the " +
                           std::to_string(copied - 1) + " after it, everywhere the song plays them -- past the last, as new ones."},
      {"Duplicate", picked + count <= 64,
       picked + count > 64 ? "A song holds 64 instruments."
       : picked <= 1       ? "A copy of this instrument, after the last one."
                           : "Copies of the " + n + " instruments picked, after the last one, picked in their place."},
      {"Rename", true, "Name it, as a double-click on its row does."},
      {"Save to file...", true, "Save this instrument as a .sidins file."},
      {"Load from file...", true, "Load an instrument over this one: a .sidins file, one from a .morvane song, or a GoatTracker .ins."},
      {"Sort by name", !reads.in_order,
       reads.in_order ? "The instruments are in name order already."
                      : "Number the instruments in name order, A to Z, unnamed ones last. Every note keeps the instrument it plays."},
  };
  f.st.menu_tips.clear();
  for (const Entry& e : entries) {
    f.st.menu_tips.emplace_back(e.label, e.tip);
    if (ImGui::MenuItem(e.label, nullptr, false, e.enabled)) chosen = e.label;
    f.st.menu_rects.emplace_back(e.label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // The flag lets dimmed entries show their text too, which is where the reason for the dimming
    // stands.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) deckwork::tooltip(e.tip);
  }
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return chosen;
}

}  // namespace

std::vector<uint8_t> picked_instruments(uint64_t picked, std::size_t from, std::size_t to) {
  std::vector<uint8_t> out;
  // Runs from `from` up to but not including `to`, at most to 63, so the result is in ascending
  // order.
  for (std::size_t i = from; i < std::min<std::size_t>(to, 64); ++i)
    if (bit(picked, i)) out.push_back(uint8_t(i));
  return out;
}

// Decides which instruments an edit to `i` reaches. With 2, 5 and 7 picked and 5 open, an edit to
// 7 reaches all three, but an edit to 3 reaches only 3. With 4 open, which is not picked, an edit
// to 7 reaches only 7. The result holds at least `i`.
std::vector<uint8_t> edit_targets(uint64_t picked, uint8_t open, std::size_t count, uint8_t i) {
  if (open < 64 && bit(picked, open)) {
    std::vector<uint8_t> list = picked_instruments(picked, 0, std::min<std::size_t>(count, 64));
    if (list.size() > 1 && std::find(list.begin(), list.end(), i) != list.end()) return list;
  }
  return {i};
}

// Takes position i out of the set and moves the higher ones down by one, as the numbers move when
// an instrument is removed. Bits 1, 2 and 4 with i = 2: bit 1 stays, bit 2 goes and bit 4 becomes
// bit 3.
uint64_t drop_bit(uint64_t set, uint8_t i) {
  if (i >= 64) return set;
  const uint64_t below = i == 0 ? 0 : set & ((uint64_t(1) << i) - 1);
  // For i = 63 nothing lies above, and the shift by 64 would be undefined.
  const uint64_t above = i == 63 ? 0 : (set >> (i + 1)) << i;
  return below | above;
}

// Renumbers a set: map[n] is the new number of n, and numbers past the map's end keep theirs. With
// the map 2, 0, 1 the set of 0 and 1 becomes 2 and 0. New numbers above 63 are held at 63, and two
// that land on the same number merge.
uint64_t map_bits(uint64_t set, const std::vector<uint8_t>& map) {
  uint64_t out = 0;
  for (std::size_t n = 0; n < 64; ++n)
    if (bit(set, n)) out |= uint64_t(1) << std::min<std::size_t>(n < map.size() ? map[n] : n, 63);
  return out;
}

void draw_header_strip(ListFrame& f, const ImRect& strip) {
  const deckwork::Theme& t = *f.in.theme;
  const Painter p = Painter::window(strip.Min, strip.Max);
  p.rect_filled(strip.Min, strip.Max, {}, t.header);
  p.text(ImVec2(strip.Min.x + 12, strip.GetCenter().y), Anchor::LeftCenter, "Instruments", deckwork::prop_font(14), t.text);
  // The close button at the strip's right end.
  const float s = deckwork::scaled(20);
  const ImRect close(ImVec2(strip.Max.x - deckwork::scaled(32), strip.GetCenter().y - s / 2),
                     ImVec2(strip.Max.x - deckwork::scaled(12), strip.GetCenter().y + s / 2));
  // The close button and chips are drawn at fixed places, so they use interact with a rect of
  // their own instead of going through the layout.
  const deckwork::Response cr = deckwork::interact(ImGui::GetID("instr_close"), close, deckwork::Sense::Click);
  p.text(close.GetCenter(), Anchor::Center, "X", deckwork::prop_font(14),
         cr.hovered ? Color32::hex(0xFF5F5F) : t.warn);
  if (cr.hovered) deckwork::tooltip("Close the instrument editor (Esc)");
  if (cr.clicked) f.out.close = true;
  // The chips: SOLO, MUTE, PICKED.
  const int solos = std::popcount(f.in.solo), mutes = std::popcount(f.in.mute);
  // Counts only picks that have an instrument, leaving out bits past the end of the list.
  const std::size_t picked = picked_instruments(f.st.picked, 0, f.names.size()).size();
  struct Chip {
    std::string label, id, tip;
    float centre, width;
    Color32 fill, hover;
    int which;
  };
  // The centres are chosen so that the first chip starts at 108 and the next follows after a gap
  // of 8. SOLO at 143 with width 70 ends at 178, and MUTE at 221 starts at 186. Changing a width
  // means working out the centres after it again.
  std::vector<Chip> chips;
  if (solos) chips.push_back({"SOLO " + std::to_string(solos) + "  x", "clear_instr_solo", "Clear every instrument solo", 143, 70, t.ok, t.warn, 0});
  if (mutes) chips.push_back({"MUTE " + std::to_string(mutes) + "  x", "clear_instr_mute", "Clear every instrument mute", solos ? 221.f : 143.f, 70, t.warn, t.text_dim, 1});
  // Shown on the condition edit_targets uses for a group: the open instrument is picked and not
  // alone. The chip's count so far, 0 to 2, gives its place.
  if (bit(f.st.picked, f.in.open) && picked > 1)
    chips.push_back({std::to_string(picked) + " PICKED  x", "clear_instr_picked",
                     std::to_string(picked) + " picked: panel edits reach them all, LANES only the open one. Click for the open one alone.",
                     chips.size() == 2 ? 303.f : chips.size() == 1 ? 225.f : 147.f, 78, t.accent, t.text_dim, 2});
  for (const Chip& c : chips) {
    const float cx = strip.Min.x + deckwork::scaled(c.centre), w = deckwork::scaled(c.width), h = deckwork::scaled(18);
    const ImRect b(ImVec2(cx - w / 2, strip.GetCenter().y - h / 2), ImVec2(cx + w / 2, strip.GetCenter().y + h / 2));
    // The ID comes from the fixed name and not from the label, whose count can change between
    // press and release.
    const deckwork::Response r = deckwork::interact(ImGui::GetID(c.id.c_str()), b, deckwork::Sense::Click);
    p.rect_filled(b.Min, b.Max, Rounding::all(3), r.hovered ? c.hover : c.fill);
    p.text(b.GetCenter(), Anchor::Center, c.label, deckwork::prop_font(11), t.text_strong);
    if (r.hovered) deckwork::tooltip(c.tip);
    if (!r.clicked) continue;
    // Solo and mute go out as new sets for the host to apply, while the picks are the page's own
    // state and are cleared on the spot.
    if (c.which == 0) f.out.solo = 0;
    else if (c.which == 1) f.out.mute = 0;
    else f.st.picked = 0;
  }
}

// A plain click on a row: picks by the modifiers, and the open instrument.
void click_row(ListFrame& f, uint8_t row) {
  const ImGuiIO& io = ImGui::GetIO();
  PageState& st = f.st;
  if (io.KeyShift) {
    // The anchor stays put, so a further Shift-click stretches from the same row. With anchor 3,
    // row 6 picks 3 to 6, and row 1 after that picks 1 to 3. Earlier picks are dropped.
    const uint8_t lo = std::min(row, st.pick_anchor), hi = std::min<uint8_t>(std::max(row, st.pick_anchor), 63);
    st.picked = 0;
    for (unsigned i = lo; i <= hi; ++i) st.picked |= uint64_t(1) << i;
    f.out.open = row;
  } else if (io.KeyCtrl) {
    st.pick_anchor = row;
    // Starts from f.targets, the rows drawn as targets, and not from st.picked, so the toggle
    // works on the set the user sees.
    uint64_t set = 0;
    for (uint8_t i : f.targets) set |= uint64_t(1) << i;
    const bool was = bit(set, row);
    st.picked = flip(set, row);
    // A row just added becomes the open one. Taking out the open row opens the lowest one left:
    // with 2 and 5 picked and 5 open, a click on 5 opens 2. With none left, the row stays open
    // though no longer picked. Taking out another row leaves the open one alone.
    if (!was) f.out.open = row;
    else if (row == f.in.open) {
      const std::vector<uint8_t> left = picked_instruments(st.picked, 0, 64);
      f.out.open = left.empty() ? row : left.front();
    }
  } else {
    st.picked = uint64_t(1) << row;
    st.pick_anchor = row;
    f.out.open = row;
  }
}

void run_menu_choice(ListFrame& f, uint8_t row, const std::string& item) {
  // The menu acts on the whole group only if its row belongs to a group of two or more. Opened on
  // a row outside, it acts on that row alone.
  std::vector<uint8_t> menu_targets = f.targets;
  if (menu_targets.size() < 2 || std::find(menu_targets.begin(), menu_targets.end(), row) == menu_targets.end())
    menu_targets = {row};
  if (item == "Rename") {
    // Only sets up the field, which draw_rows shows from this state. rename_fresh asks for the
    // keyboard focus once.
    f.st.rename_row = row;
    f.st.rename_text = row < f.names.size() ? f.names[row] : "";
    f.st.rename_fresh = true;
  } else if (item == "Sort by name") {
    f.out.sorted = lib::sort_instruments();
  } else if (item == "Copy") {
    // Copying fills the page's state, from which row_menu takes the count and the fit for Paste.
    copy_instruments(f.st, menu_targets);
  } else if (item == "Paste") {
    // As Ctrl+V: a paste that changes nothing or is refused says why on the status line.
    if (const std::optional<std::string> refusal = paste_copied(f.st, row))
      f.out.status = "Nothing pasted: " + *refusal + ".";
  } else if (item == "Duplicate") {
    duplicate_instruments(f, menu_targets);
  } else if (item == "Save to file..." || item == "Load from file...") {
    // True stands for Load and false for Save, told by the label's first letter. The file work is
    // left to the host.
    f.out.file = std::pair{item[0] == 'L', row};
  }
}

// Draws each row over one clickable area, lets the click's position decide which part was meant,
// and ends with the Add button. Painting order is stacking order: washes first, then segments,
// texts and boxes. Solo, mute and the open instrument go out through f.out; renaming, removing,
// marking as percussive and adding call the library directly.
void draw_rows(ListFrame& f) {
  const deckwork::Theme& t = *f.in.theme;
  const ImGuiIO& io = ImGui::GetIO();
  const float w = f.st.list_width, h = deckwork::scaled(kRowH);
  for (std::size_t i = 0; i < f.names.size() && i < 64; ++i) {
    const uint8_t row = uint8_t(i);
    // This scope has to last until the row's menu is done, because opening and beginning a popup
    // both depend on the ID stack.
    ImGui::PushID(int(i));
    const deckwork::Response r = deckwork::area("instr_row", ImVec2(w, h), deckwork::Sense::Click);
    const ImRect rect = r.rect;
    const RowBoxes boxes = row_boxes(rect);
    const Painter p = Painter::window(rect.Min, rect.Max);
    const bool open = row == f.in.open, solo = bit(f.in.solo, i), mute = bit(f.in.mute, i);
    const bool target = std::find(f.targets.begin(), f.targets.end(), row) != f.targets.end();
    const ImVec2 mouse = io.MousePos;
    // Cleared at once, or the list would jump back to the open row each frame and could not be
    // scrolled. The call centres on the last item laid out, so it has to follow the row's area.
    if (open && f.st.scroll_to_open) {
      f.st.scroll_to_open = false;
      ImGui::SetScrollHereY(0.5f);
    }
    // Wash, underline and lane segments.
    if (open || solo || target) {
      // The tint is nearly transparent, so the background goes under it first. Solo's colour takes
      // precedence over the accent.
      p.rect_filled(rect.Min, rect.Max, {}, t.bg);
      p.rect_filled(rect.Min, rect.Max, {}, (solo ? t.ok : t.accent).times(20 / 255.0f));
    }
    // Without a list of played instruments no row is marked.
    if (f.played && std::find(f.played->begin(), f.played->end(), row) == f.played->end())
      p.rect_filled(rect.Min, rect.Max, {}, t.warn.times(18 / 255.0f));  // no note plays it
    if (open) p.rect_filled(ImVec2(rect.Min.x + 22, rect.Max.y - 2), ImVec2(rect.Max.x - 4, rect.Max.y), {}, t.accent);
    // The lane segments in the lane tabs' order: waveform, pitch, pulse, filter, vibrato (, arp).
    static constexpr uint8_t kOrder[6] = {1, 0, 2, 3, 4, 5};
    // Without an arp lane the last entry of kOrder is left out and five segments share the width.
    // Each entry is an index into the row's slots, so the second segment shows slot 0.
    const size_t segments = f.lanes.arp_lane ? 6 : 5;
    const float seg_w = (rect.Max.x - 4 - (rect.Min.x + 22)) / float(segments);
    for (size_t k = 0; k < segments; ++k) {
      const bool holds = i < f.lanes.slots.size() && f.lanes.slots[i][kOrder[k]];
      // The open row shows filled and empty lanes in two full colours, the others in faded ones. A
      // row with no slot data counts as empty throughout.
      const deckwork::Color32 c = open ? (holds ? t.ok : t.warn) : holds ? t.ok.times(0.5f) : t.border.times(0.7f);
      // One unit is taken off each side. On the open row the segments cover the accent underline,
      // which stays visible only in these gaps.
      const float x0 = rect.Min.x + 22 + float(k) * seg_w + 1, x1 = rect.Min.x + 22 + float(k + 1) * seg_w - 1;
      p.rect_filled(ImVec2(x0, rect.Max.y - (open ? 2 : 1)), ImVec2(x1, rect.Max.y), {}, c);
    }
    // Voice dots.
    float dot_x = rect.Min.x + 5;
    for (int v = 0; v < 3; ++v)
      if (f.in.voice_instrument[size_t(v)] == row) {
        p.circle_filled(ImVec2(dot_x, rect.GetCenter().y), 2.5f, f.in.voice_colours[size_t(v)]);
        dot_x += 6;
      }
    p.text(ImVec2(rect.Min.x + 22, rect.GetCenter().y), Anchor::LeftCenter, hex2(row), deckwork::mono_font(12),
           open ? t.accent : t.text_dim);
    // Name or the rename field, the number's width (26, times the text size) after the number.
    const float name_x = rect.Min.x + 22 + deckwork::scaled(26);
    const ImVec2 name_lo(name_x - 2, rect.Min.y + 1), name_hi(rect.Max.x - 4, rect.Max.y - 1);
    // Tested before the field is drawn: with the row reset, InputText is skipped this frame and
    // its deactivation cannot save the abandoned text.
    if (f.st.rename_row == row && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) f.st.rename_row.reset();
    if (f.st.rename_row == row) {
      // The field is placed over the row already laid out. The cursor is put back afterwards, so
      // the next row follows as if there were no field.
      const ImVec2 back = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(name_lo);
      ImGui::SetNextItemWidth(name_hi.x - name_lo.x);
      char buf[256];
      // Holds 255 bytes and the closing zero; a longer name is cut here.
      std::snprintf(buf, sizeof buf, "%s", f.st.rename_text.c_str());
      // Asks for the focus on the first frame only. Repeated each frame, it would keep the field
      // from losing the focus.
      if (std::exchange(f.st.rename_fresh, false)) ImGui::SetKeyboardFocusHere();
      const bool done = ImGui::InputText("##instr_rename", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue);
      // The buffer lasts one frame, so the typed text is kept in the page state.
      f.st.rename_text = buf;
      // Enter and a click elsewhere both save the name. The row is reset first, so the field is
      // gone next frame and the rename runs once.
      if (done || ImGui::IsItemDeactivated()) {
        const std::string name = f.st.rename_text;
        f.st.rename_row.reset();
        lib::rename_instrument(row, name);
      }
      ImGui::SetCursorScreenPos(back);
    } else if (!f.names[i].empty()) {
      // Cut short of the M, S and diamond boxes, which sit at scaled offsets from the right.
      const float clip = rect.Max.x - deckwork::scaled(mute ? 79 : solo ? 61 : 43);
      const Painter np = Painter::window(ImVec2(name_x, rect.Min.y), ImVec2(clip, rect.Max.y));
      Color32 c = open ? t.text : t.text_dim;
      if (mute) c = c.times(115 / 255.0f);
      np.text(ImVec2(name_x, rect.GetCenter().y), Anchor::LeftCenter, f.names[i], deckwork::prop_font(13), c);
    }
    if (mute || r.hovered) letter_box(p, boxes.mute, "M", mute, t.warn, t, mouse);
    if (solo || r.hovered) letter_box(p, boxes.solo, "S", solo, t.ok, t, mouse);
    // The percussive diamond.
    const bool marked = f.drums[i][0] != 0;
    const ImVec2 dc = boxes.diamond.GetCenter();
    // At normal size the row is 22 high, so min(16, 16) - 2 gives 14 and a half width of 7. Taller
    // rows keep 7 because of the cap at 16.
    const float hd = (std::min(16.0f, h - 6) - 2) / 2;
    const ImVec2 dia[4] = {ImVec2(dc.x, dc.y - hd), ImVec2(dc.x + hd, dc.y), ImVec2(dc.x, dc.y + hd), ImVec2(dc.x - hd, dc.y)};
    const bool on_diamond = inside(boxes.diamond, mouse);
    if (marked) p.convex_fill(dia, t.accent);
    p.polyline(dia, 1.5f, marked ? t.accent : on_diamond ? t.text : t.text_dim.times(153 / 255.0f), true);
    if (on_diamond && r.hovered)
      deckwork::tooltip(marked ? "Percussive: a diamond in the drum view."
                               : "Regular. Click to make it percussive.");
    // The remove x.
    const std::optional<std::string> refusal = r.hovered ? lib::remove_refusal(row) : std::nullopt;
    if (r.hovered) {
      const bool on_x = inside(boxes.remove, mouse);
      p.text(boxes.remove.GetCenter(), Anchor::Center, "x", deckwork::prop_font(14),
             refusal ? t.text_dim.times(102 / 255.0f) : on_x ? t.warn : t.text_dim);
      if (refusal && on_x) deckwork::tooltipf("Cannot remove it: %s.", refusal->c_str());
    }
    // Clicks.
    const ImVec2 at = r.pointer;
    // The small boxes are tested before the row itself, so a click on one does not also change the
    // picks or the open instrument.
    if (r.clicked) {
      if (inside(boxes.remove, at)) {
        // An empty result means the instrument was removed, and only then is the removal reported
        // to the host.
        if (!lib::remove_instrument(row)) f.out.removed = row;
      } else if (inside(boxes.solo, at)) {
        // The host gets the whole new set, made from this frame's input with one bit turned.
        f.out.solo = flip(f.in.solo, row);
      } else if (inside(boxes.mute, at)) {
        f.out.mute = flip(f.in.mute, row);
      } else if (inside(boxes.diamond, at)) {
        lib::toggle_percussive(row);
      } else {
        click_row(f, row);
      }
    }
    // The diamond is left out so that two quick toggles do not open the rename field.
    if (r.double_clicked && !inside(boxes.diamond, at)) run_menu_choice(f, row, "Rename");
    const std::string menu_id = "instr_row_menu" + std::to_string(i);
    if (r.secondary_clicked) ImGui::OpenPopup(menu_id.c_str());
    // Called for each row on each frame, since row_menu itself finds out whether its popup is open
    // and gives nothing when it is not.
    if (auto item = row_menu(f, row)) run_menu_choice(f, row, *item);
    ImGui::PopID();
  }
  // The Add button.
  ImGui::Dummy(ImVec2(1, 4));
  const bool full = f.names.size() >= 64;
  // 26 points tall at 100 % text, growing with the text so the label stays inside its outline.
  const deckwork::Response r =
      deckwork::area("instr_add", ImVec2(w, std::max(26.0f, deckwork::scaled(26))), deckwork::Sense::Click);
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  // A full list keeps the button dim under the pointer, matching the click that adds nothing.
  const bool lit = r.hovered && !full;
  p.rect_stroke(ImVec2(r.rect.Min.x + 3, r.rect.Min.y + 3), ImVec2(r.rect.Max.x - 3, r.rect.Max.y - 3), Rounding::all(4), 1,
                lit ? t.accent : t.border);
  p.text(r.rect.GetCenter(), Anchor::Center, "+Add instrument", deckwork::prop_font(18),
         lit ? t.accent : full ? t.text_dim.times(102 / 255.0f) : t.text_dim);
  if (full && r.hovered) deckwork::tooltip("A song holds 64 instruments.");
  // A full list says why in the hover text above; its click does nothing.
  if (r.clicked && !full)
    if (auto n = lib::add_instrument()) f.out.open = uint8_t(*n);
}

}  // namespace instrument
