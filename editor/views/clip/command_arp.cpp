// The ARP list: every arpeggio of the song an ARP can name, in the order a musician looks for
// them, its cells with their hover texts, and "Set arpeggio" on the ARPs the pick applies to.
#include "views/clip/command_lane.h"
#include "views/instrument/gallery.h"
#include "views/instrument/gallery_arp_grid.h"
#include "views/instrument/gallery_tabs.h"
#include "views/instrument/picker_parts.h"

#include <algorithm>
#include <cmath>

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "mapping/lane_marks.h"
#include "mapping/orderings.h"
#include "mapping/texts.h"
#include "sidcore/store/lib.h"
#include "views/instrument/played_by.h"

namespace clip {
namespace arp_parts {

// Puts a single space between offsets and none at the ends, so an arpeggio without steps gives an
// empty text. The cells and the hover both use it and so spell an arpeggio alike.
std::string offsets_line(const ArpListEntry& e) {
  std::string out;
  for (std::size_t i = 0; i < e.offsets.size(); ++i) out += (i ? " " : "") + app::offset_text(e.offsets[i]);
  return out;
}

// The ids of picked ARP steps the note menu's list re-points: clip cells and voice lane events.
std::vector<ArpTarget> menu_targets(const Song& song, const FrameData& d, const std::vector<uint64_t>& steps) {
  std::vector<ArpTarget> out;
  for (const uint64_t s : steps) {
    // One step can give both a clip cell and a lane event. The cell goes in first, and
    // draw_arp_popup reads the present number from the front target, so the cell of the first
    // picked step wins there.
    if (const auto c = song.pattern_command(d.w.clip.pattern, s); c && c->kind == CMD_ARP)
      out.push_back({false, 0, 0, uint32_t(s)});
    // Picked ids are pattern steps, while lane events sit on song ticks: taking off the clip's
    // offset and adding its start converts one to the other. With a start of 64 and an offset of
    // 4, step 10 is tick 70. A negative tick matches no event.
    const int64_t tick = int64_t(d.w.start) + int64_t(s) - d.w.clip.offset;
    for (const LaneEvent& e : song.automation[d.w.voice])
      if (tick >= 0 && e.tick == tick && e.kind == CMD_ARP) out.push_back({true, d.w.voice, e.tick, 0});
  }
  return out;
}

}  // namespace arp_parts

// Turns the song's arpeggio entries into rows of the list. An entry can hold several lanes; the
// first one below 256 becomes its number, because the command keeps the number in one byte. An
// entry without such a lane, or whose lane gives no arpeggio, is left out.
std::vector<ArpListEntry> arp_picker_entries(const Song& song) {
  std::vector<ArpListEntry> out;
  for (const Song::ArpEntry& a : song.arpeggios()) {
    const auto number = std::find_if(a.lanes.begin(), a.lanes.end(), [](uint16_t l) { return l < 256; });
    if (number == a.lanes.end()) continue;
    const auto arp = song.arpeggio(*number);
    if (!arp) continue;
    ArpListEntry e;
    e.number = uint8_t(*number);
    e.name = *number < song.lanes.size() ? song.lanes[*number].name : std::string{};
    // The steps are unsigned bytes that mean signed offsets: 0xF4 becomes -12.
    for (const uint8_t s : arp->steps) e.offsets.push_back(int8_t(s));
    e.start = arp->start, e.repeat = arp->repeat, e.speed = arp->speed;
    e.instruments = a.instruments.size();
    // Uses are counted over all the entry's lanes, not only the one whose number is listed.
    e.commands = song.arp_uses(a.lanes);
    out.push_back(std::move(e));
  }
  // The sort is stable, so entries whose names compare equal keep the order the song gave them.
  std::stable_sort(out.begin(), out.end(),
                   [](const ArpListEntry& a, const ArpListEntry& b) { return app::cmp_names_folded(a.name, b.name); });
  return out;
}

std::string arp_cell_hover(const ArpListEntry& e) {
  std::string s = e.name.empty() ? "" : e.name + ": ";
  s += arp_parts::offsets_line(e) + ", speed " + std::to_string(e.speed) + "\n\n";
  return s + app::played_by_text(e.instruments, e.commands);
}

// Reports the hovered and the picked number. Zero is a real pick, the cell for no arpeggio, so a
// caller must test whether the pick holds a value and not whether it is nonzero. The tabs may
// change the view in place, and the cell list gathers each drawn text with its rectangle.
ArpListReport draw_arp_list(const std::vector<ArpListEntry>& entries, uint8_t present, const deckwork::Theme& theme,
                            std::vector<std::pair<std::string, ImRect>>& cells, int columns, uint8_t& view, int note) {
  ArpListReport report;
  instrument::TabRects tabs;
  instrument::arp_view_tabs(theme, view, 138.0f * float(std::max(columns, 1)) - 6, "from the note this step plays", &tabs);
  cells.insert(cells.end(), tabs.begin(), tabs.end());
  std::vector<std::vector<int8_t>> arps;
  for (const ArpListEntry& e : entries) arps.push_back(e.offsets);
  const deckwork::FontId font = deckwork::prop_font(11), mono = deckwork::mono_font(10);
  std::vector<ImRect> rects;
  const auto cell = [&](std::size_t i, const deckwork::Response& r, const instrument::ArpGridFrame& g) {
    // Cell 0 is the choice of no arpeggio, so entry i sits in cell i + 1 and the grid is asked for
    // one cell more than there are entries.
    const ArpListEntry* e = i == 0 ? nullptr : &entries[i - 1];
    const uint8_t number = e ? e->number : 0;
    const std::string line = e ? arp_parts::offsets_line(*e) : std::string();
    const std::string text = !e ? "each instrument's own" : e->name.empty() ? line : app::arp_label(e->name, e->offsets) + "  " + line;
    cells.emplace_back(text, r.rect);
    const deckwork::Painter p = deckwork::Painter::window(r.rect.Min, r.rect.Max);
    p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3),
                  present == number ? theme.accent : r.hovered ? theme.widget_hover : theme.widget);
    const deckwork::Color32 ink = present == number ? theme.text_strong : theme.text;
    // The no-arpeggio cell has no notes to picture, so it stays a line of text in the chart views
    // too, placed at the top where the other cells have their names.
    if (g.view == 0 || !e) {
      p.text(ImVec2(r.rect.Min.x + 6, g.view == 0 ? r.rect.GetCenter().y : r.rect.Min.y + 4 + deckwork::measure_text("C", font).y / 2),
             deckwork::Anchor::LeftCenter, text, font, ink);
    } else {
      // The name (or the offsets) over the picture of the notes played from the step's note.
      const float h = deckwork::measure_text("C", font).y;
      if (!e->name.empty()) p.text(ImVec2(r.rect.Min.x + 6, r.rect.Min.y + 3), deckwork::Anchor::LeftTop, app::arp_label(e->name, e->offsets), font, ink);
      else p.text(ImVec2(r.rect.Min.x + 6, r.rect.Min.y + 3), deckwork::Anchor::LeftTop, line, mono, ink);
      const ImRect pic(ImVec2(r.rect.Min.x + 4, r.rect.Min.y + h + 5), ImVec2(r.rect.Max.x - 4, r.rect.Max.y - 3));
      std::vector<int> notes;
      for (const int8_t o : e->offsets) notes.push_back(g.note + o);  // both charts: the notes the step plays
      if (g.view == 1) instrument::draw_arp_keyboard(p, pic, g.low, g.high, notes, g.note, theme);
      else instrument::draw_guitar_chord(p, pic, notes, g.note, theme);
    }
    if (r.hovered) {
      report.hovered = number;
      if (e)
        deckwork::tooltip(arp_cell_hover(*e));
      else
        deckwork::tooltip("No ARP: the instrument's own arpeggio plays. Ends a Sticky ARP.");
    }
    if (r.clicked) report.picked = number;
  };
  // The cells scroll under the tabs where they are taller than the room under the list's top
  // (at least 300 points: a list low in the window is moved up to show them).
  const int n = std::max(columns, 1);
  // Rounds up with the extra first cell counted in: 7 entries make 8 cells, and in 3 columns (7 +
  // 3) / 3 gives 3 rows.
  const float rows = float((entries.size() + std::size_t(n)) / std::size_t(n));
  const float content = rows * (instrument::arp_command_cell_size(view, font).y + 4) + 4;
  const float screen = ImGui::GetIO().DisplaySize.y, pad = 2 * ImGui::GetStyle().WindowPadding.y;
  const float room = screen - ImGui::GetCursorScreenPos().y - pad - 8;
  // On a screen 800 high with 16 of padding, a list starting at 700 has 76 left; that is raised to
  // 300, under the ceiling of 708. The ceiling keeps a list on a low screen from outgrowing it,
  // and a short list takes only the height of its content.
  const float budget = std::min(std::max(room, 300.0f), screen - 2 * pad - 60);
  (void)instrument::list_flyout("arplist", std::min(content, std::max(budget, 60.0f)), 138.0f * float(n) - 6, [&] {
    report.over_cell = instrument::arp_command_grid("arp", view, font, arps, note, columns, entries.size() + 1, cell, rects);
  });
  return report;
}

// Gives the pitch and the instrument of the note covering a clip step. A note covers its start but
// not its end, and counts as at least one step long, so a very short one is still found. Where
// notes overlap, the last in the list wins. The transposed pitch is held to 1 to 95.
std::optional<std::pair<uint8_t, uint8_t>> note_at_step(const FrameData& d, int64_t step) {
  std::optional<std::pair<uint8_t, uint8_t>> note;
  for (const app::ClipNote& n : d.notes)
    if (n.start <= double(step) && double(step) < n.start + std::max(n.length, 1.0))
      note = std::pair(uint8_t(std::min(std::max(int(n.pitch) + d.w.transpose, 1), 95)), n.instrument);
  return note;
}

// Opens towards the right whenever at least one column fits there, even if the left has room for
// more. Otherwise it goes left with at least one column, however narrow the room.
ArpListPlace arp_list_place(float anchor_left, float anchor_right, float screen_width) {
  // A column takes 138 points, the last one 6 less, and 34 go to the surroundings: a room of 442
  // fits exactly 3 columns, 166 fits one, 165 none.
  const auto fit = [](float room) { return std::min(std::max(int(std::floor((room - 34 + 6) / 138)), 0), 3); };
  const int right = fit(screen_width - anchor_left);
  if (right > 0) return {right, false};
  return {std::max(fit(anchor_right), 1), true};
}

// The position applies to the next window begun, so the popup must be begun right after this call.
// Leftwards, the pivot (1, 0) pins the list's top right corner under the anchor's right edge.
ArpListPlace open_arp_list(const char* id, const ImRect& anchor) {
  const ArpListPlace place = arp_list_place(anchor.Min.x, anchor.Max.x, ImGui::GetIO().DisplaySize.x);
  if (place.leftwards) ImGui::SetNextWindowPos(ImVec2(anchor.Max.x, anchor.Max.y), ImGuiCond_Always, ImVec2(1, 0));
  else ImGui::SetNextWindowPos(ImVec2(anchor.Min.x, anchor.Max.y));
  ImGui::OpenPopup(id);
  return place;
}

// Does nothing without a preview, so it can be called on every frame. The sounding note is
// silenced only if it is on the preview's voice; one on another voice goes on. The preview is
// reset last because its voice is read before that.
void ended_arp_preview(ClipEditorState& st, ClipEditorRequest& out) {
  if (!st.lane.arp_preview) return;
  if (lib::audition_active()) lib::cancel_audition();
  if (st.ear_note && st.ear_note->voice == st.lane.arp_preview->voice) {
    out.ear_silence = st.ear_note->voice;
    st.ear_note.reset();
  }
  st.lane.arp_preview.reset();
}

void preview_hovered_arpeggio(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, int64_t step,
                              std::optional<uint8_t> hovered, ClipEditorRequest& out) {
  // The note sounding at the step, with the clip's transpose, and the instrument heard there.
  const std::optional<std::pair<uint8_t, uint8_t>> note = note_at_step(d, step);
  // The cell for no arpeggio has nothing to audition, and a playing song or a step without a note
  // ends the preview as well.
  if (!hovered || *hovered == 0 || in.playing || !note) {
    ended_arp_preview(st, out);
    return;
  }
  auto& p = st.lane.arp_preview;
  // A newly hovered number only swaps the auditioned song here; starting the note is left to a
  // later call with the same number.
  if (!p || p->number != *hovered) {
    const uint8_t number = *hovered, instrument = note->second;
    lib::audition_song([=](Song& s) {
      if (instrument < MAX_INSTRUMENTS && number < s.lanes.size()) s.instr_lanes[instrument][5] = number;
    });
    // Carried over from the old preview before it is replaced, so moving from one cell to the next
    // changes the arpeggio under a held note instead of striking it again.
    const bool sounding = p && p->sounding;
    p = CommandLaneState::ArpPreview{number, instrument, d.w.voice, true, sounding, in.frame_time};
    return;
  }
  p->seen = true;
  // The note starts on a later frame than the audition, once the engine plays the auditioned song.
  if (!p->sounding && in.frame_time > p->since) {
    out.ear_start = EarStart{d.w.voice, note->first, p->instrument, in.frame_time + 1e9};
    p->sounding = true;
  }
}

// Returns whether an edit was made. The targets are compared first, so picking the number they
// already hold makes no edit at all.
bool set_arpeggio(const std::vector<ArpTarget>& targets, uint8_t pattern, uint8_t p1) {
  const bool differs = lib::with_song([&](const Song* s) {
    if (!s) return false;
    return std::any_of(targets.begin(), targets.end(), [&](const ArpTarget& t) {
      if (!t.on_lane) {
        const auto c = s->pattern_command(pattern, t.step);
        return c && c->p1 != p1;
      }
      if (t.lane >= AUTOMATION_LANES) return false;
      const auto& lane = s->automation[t.lane];
      const auto e = std::find_if(lane.begin(), lane.end(), [&](const LaneEvent& x) { return x.tick == t.tick; });
      return e != lane.end() && e->p1 != p1;
    });
  });
  if (!differs) return false;
  lib::edit_song("Set arpeggio", [&](Song& s) {
    for (const ArpTarget& t : targets) {
      // Each target is looked up again in the song being edited, and one that is no longer there
      // is passed over. Only the first parameter is written; the kind and the second parameter
      // stay as they were.
      if (t.on_lane) {
        if (t.lane >= AUTOMATION_LANES) continue;
        auto& lane = s.automation[t.lane];
        const auto e = std::find_if(lane.begin(), lane.end(), [&](const LaneEvent& x) { return x.tick == t.tick; });
        if (e != lane.end()) e->p1 = p1;
      } else if (pattern < s.cmds.size() && std::size_t(t.step) * CMD_BYTES + 1 < s.cmds[pattern].size()) {
        s.cmds[pattern][std::size_t(t.step) * CMD_BYTES + 1] = p1;
      }
    }
  });
  return true;
}

// Runs each frame while the popup's state exists: opens it once, draws the list, then applies the
// pick to the targets found in that same frame.
void draw_arp_popup(ClipEditorState& st, const FrameData& d, const deckwork::Theme& theme, uint8_t arp_view) {
  if (!st.arp_popup) return;
  const ImRect anchor(ImVec2(st.arp_popup->x, st.arp_popup->y), ImVec2(st.arp_popup->x, st.arp_popup->y));
  const ArpListPlace place = arp_list_place(anchor.Min.x, anchor.Max.x, ImGui::GetIO().DisplaySize.x);
  if (std::exchange(st.arp_popup->just_opened, false)) open_arp_list("arp_menu", anchor);
  // ImGui closes a popup by itself, for instance on a click outside, and the state has to follow
  // or it would outlive the window.
  if (!ImGui::BeginPopup("arp_menu")) {
    st.arp_popup.reset();
    return;
  }
  // Holds copies of what the list needs, so the drawing below works without the song.
  struct Read {
    std::vector<ArpListEntry> entries;
    std::vector<ArpTarget> targets;
    uint8_t present = 0;
  };
  const Read r = lib::with_song_before_audition([&](const Song* s) {
    Read out;
    if (!s) return out;
    out.entries = arp_picker_entries(*s);
    out.targets = arp_parts::menu_targets(*s, d, st.arp_popup->steps);
    if (!out.targets.empty()) {
      const ArpTarget& t = out.targets.front();
      // The result is used unchecked because menu_targets added this cell only after finding an
      // ARP there, in this same read.
      if (!t.on_lane) out.present = s->pattern_command(d.w.clip.pattern, t.step)->p1;
      else
        for (const LaneEvent& e : s->automation[t.lane])
          if (e.tick == t.tick) out.present = e.p1;
    }
    return out;
  });
  // The tabs change a local copy, and a difference goes out as a request, so the caller's setting
  // stays its own.
  uint8_t view = arp_view;
  const int64_t step = st.arp_popup->steps.empty() ? 0 : int64_t(st.arp_popup->steps.front()) - int64_t(d.w.clip.offset);
  const auto played = note_at_step(d, step);
  // Pitches count from 1 and the charts from 0, hence the minus one. Where no note covers the
  // first picked step, 36 is used.
  const auto pick = draw_arp_list(r.entries, r.present, theme, st.menu_rects, place.columns, view, played ? played->first - 1 : 36).picked;
  if (view != arp_view) st.arp_view_request = view;
  if (pick) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  if (!pick) return;
  // Remembered even when the targets already hold this number and set_arpeggio changes nothing.
  if (st.lane.last_command_values) (*st.lane.last_command_values)[CMD_ARP] = {*pick, 0};
  set_arpeggio(r.targets, d.w.clip.pattern, *pick);
  st.arp_popup.reset();
}

}  // namespace clip
