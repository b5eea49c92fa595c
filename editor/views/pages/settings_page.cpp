// The settings frame and the Song settings page.
#include "settings_page.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "caps_page.h"
#include "page_widgets.h"
#include "settings_kit.h"

#include "mapping/texts.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/metro.h"
#include "sidcore/pack3/builders/lane_rates.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/republish.h"
#include "sidcore/store/view_readouts.h"

#include "ui/typed_number.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/painter.h"

namespace pages {

namespace {

using deckwork::scaled;

// The id names the page's child window and the keys of its remembered widths, help_name names the
// help column's child window, and manual is what the help callbacks are given.
struct PageInfo {
  const char* id;
  const char* help_name;
  const char* manual;
};
// Indexed by the numeric value of SettingsPage, so the entries must stay in the order of that
// enum.
constexpr PageInfo kPages[] = {{"settings_page", "Song settings", "settings.md"},
                               {"export_page", "Export", "export.md"},
                               {"prefs_editor", "Editor", "preferences.md"},
                               {"prefs_audio", "Audio", "preferences.md"},
                               {"midi_page", "MIDI", "midi.md"}};

// Reads the rectangle of ImGui's last item, so it has to follow its control directly; a text drawn
// in between would be recorded instead.
void remember(SettingsPageState& st, std::string label) {
  st.controls.emplace_back(std::move(label), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

// The tempo a TMP command in force from tick 0 sets, on a voice or the Global lane.
std::optional<uint8_t> start_tempo_command() {
  // The song pointer is used only inside the callback, and the tempo leaves it by value. When
  // several tempo commands are in the state, the last one in the list wins.
  return lib::with_song([](const Song* song) -> std::optional<uint8_t> {
    if (!song) return std::nullopt;
    std::optional<uint8_t> tempo;
    for (const StateCommand& c : song->state_before(1).commands)
      if (c.kind == CMD_TMP) tempo = c.p1;
    return tempo;
  });
}

// Edits the caller's copy and raises changed; draw_song_settings does the write. The chip model is
// the exception, as it is also handed to the store from here.
void song_rows(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows, Params& p, bool& changed) {
  const deckwork::Theme& theme = env.theme;
  row(rows, "Tempo (frames/tick)");
  // drag_value works on an int, and its range of 2 to 255 makes the cast back to a byte lossless.
  int speed = p.speed;
  if (drag_value("speed", speed, 2, 255, 2)) {
    p.speed = uint8_t(speed);
    changed = true;
  }
  remember(st, "Tempo (frames/tick)");
  // A tempo command at the song's first tick (an imported song's, often) plays over the tempo.
  if (const auto first = start_tempo_command(); first && *first != p.speed) {
    ImGui::SameLine();
    const std::string t = "= " + app::number_text(*first) + " from the start: a tempo command there sets it";
    ImGui::TextUnformatted(t.c_str());
    st.lines.push_back(t);
  }
  row(rows, "Multispeed");
  changed |= choice_row(st, "Multispeed", p.multispeed_mode, {{0, "Whole player"}, {1, "Instruments"}}, theme);
  // Tests the mode after the row above may have changed it, so the right set of fields appears in
  // the same frame.
  if (p.multispeed_mode == 1) {
    row(rows, "Voice rates");
    for (int v = 0; v < 3; ++v) {
      int r = p.voice_rates[v];
      if (v) ImGui::SameLine();
      if (drag_value(strf("rate%d", v), r, 1, 16, 2, strf("V%d ", v + 1).c_str(), "x", scaled(70))) {
        p.voice_rates[v] = uint8_t(r);
        changed = true;
      }
    }
    ImGui::SameLine();
    // Worked out from the rates as edited in this frame. When no schedule exists the reason takes
    // the place of the call count, and the rates stay as the user set them.
    auto sched = pack3::voice_schedule(p.voice_rates);
    if (!sched) {
      text_sized(sched.error(), ImGui::GetFontSize(), kErrorRed);
      st.lines.push_back(sched.error());
    } else {
      // The larger count is the one shown: n = 2 with m = 4 reads as 4 calls with the lane rates,
      // and n = 3 with m = 3 as plain 3 calls. "No multispeed" needs n = 1 and m no greater than
      // 1.
      const unsigned n = sched->calls, m = lib::published_image_byte();
      const std::string t = n < m ? "= " + app::number_text(m) + " calls a frame, with the instruments' own lane rates"
                            : n == 1 ? "= no multispeed"
                                     : "= " + app::number_text(n) + " calls a frame";
      ImGui::TextUnformatted(t.c_str());
      st.lines.push_back(t);
    }
  } else {
    row(rows, "Calls a frame");
    // A stored 0 is shown as 1 and is not written back unless the user changes the field.
    int ms = std::max<int>(1, p.multispeed);
    if (drag_value("multispeed", ms, 1, 16, 2)) {
      p.multispeed = uint8_t(ms);
      changed = true;
    }
  }
  row(rows, "Swing");
  // All four steps are unpacked even when the count is lower, so raising the count has values to
  // show.
  auto [count, steps] = unpack_swing(p.swing);
  bool swing_changed = false;
  int c = count;
  swing_changed |= drag_value("swing_count", c, 1, 4, 1, "steps ", "", scaled(80));
  ImGui::SameLine();
  // Runs to the count as just edited, so a lowered count hides its extra fields at once.
  // pack_swing then drops their steps: going from 4 to 2 loses the third and fourth.
  for (int i = 0; i < c; ++i) {
    int s = steps[i];
    if (drag_value(strf("swing%d", i), s, 0, 7, 1, "", "", scaled(36))) {
      steps[i] = uint8_t(s);
      swing_changed = true;
    }
    ImGui::SameLine();
  }
  std::string lengths;
  // Each length is the speed plus that step: speed 6 with steps 0 and 2 gives ticks of 6 and 8
  // frames.
  for (const std::string& l : swing_tick_lengths(p.speed, steps, uint8_t(c))) lengths += (lengths.empty() ? "" : ", ") + l;
  const std::string tl = "= " + lengths;
  ImGui::TextUnformatted(tl.c_str());
  st.lines.push_back(tl);
  // Packing only after an edit leaves the stored word as it was. A word of 0x0003 already means
  // count 1, step 3, and would come back from packing as 0x1003.
  if (swing_changed) {
    p.swing = pack_swing(uint8_t(c), steps);
    changed = true;
  }
  row(rows, "Master volume");
  // The volume is the low four bits, and the high four are carried over: 0xA7 set to 9 becomes
  // 0xA9.
  int vol = p.volume & 15;
  if (drag_value("volume", vol, 0, 15, 1)) {
    p.volume = uint8_t((p.volume & 0xF0) | vol);
    changed = true;
  }
  remember(st, "Master volume");
  row(rows, "Filter voice");
  // Clamped before the field sees it, so a stored 0 shows as 1 without counting as an edit.
  int fv = std::clamp<int>(p.filter_voice, 1, 4);
  if (drag_value("filter_voice", fv, 1, 4, 0)) {
    p.filter_voice = uint8_t(fv);
    changed = true;
  }
  row(rows, "SID model");
  std::size_t model = p.sid_model == 1 ? 1 : 0;
  ImRect r;
  segmented("sid_model", model, {"8580", "6581"}, theme, &r);
  st.controls.emplace_back("SID model", r);
  // The segments run opposite to the stored numbers: segment 1, "6581", stores 1 and segment 0,
  // "8580", stores 2.
  const uint8_t m = model == 1 ? 1 : 2;
  if (m != p.sid_model) {
    p.sid_model = m;
    // Passed on straight away, apart from the params write that follows at the end of the page.
    lib::set_chip_model(m);
    changed = true;
  }
  row(rows, "Last clip wins");
  const bool lcw = switch_row("##last_clip_wins", p.last_clip_wins, theme);
  if (lcw != p.last_clip_wins) {
    p.last_clip_wins = lcw;
    changed = true;
  }
}

// The rows below the switch are disabled from p.hard_restart as just edited, so they follow it in
// the same frame and keep their values while greyed out.
void hr_rows(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows, Params& p, bool& changed) {
  const deckwork::Theme& theme = env.theme;
  row(rows, "Hard restart (HR)");
  const bool hr = switch_row("##hard_restart", p.hard_restart, theme);
  if (hr != p.hard_restart) {
    p.hard_restart = hr;
    changed = true;
  }
  row(rows, "HR ADSR");
  ImGui::BeginDisabled(!p.hard_restart);
  char buf[8] = {};
  // While an edit is under way the text comes from st, so p.hr_adsr keeps its old value until the
  // editing ends.
  std::snprintf(buf, sizeof buf, "%s", st.hr_adsr_text ? st.hr_adsr_text->c_str() : strf("%04X", p.hr_adsr).c_str());
  ImGui::SetNextItemWidth(scaled(48));
  // The size of 5 counts the terminator, which limits the entry to four hex digits.
  if (ImGui::InputText("##hr_adsr", buf, 5)) {
    std::string kept;
    // Characters that are not hex digits are dropped and the rest put in upper case: "1g2a" is
    // kept as "12A".
    for (char ch : std::string(buf))
      if (std::isxdigit(static_cast<unsigned char>(ch))) kept += char(std::toupper(static_cast<unsigned char>(ch)));
    st.hr_adsr_text = kept;
  }
  remember(st, "HR ADSR");
  // True for the one frame in which the field loses the focus. The kept text is at most four hex
  // digits, so stoul cannot throw on it and the result fits 16 bits; "8F" gives 0x008F. An empty
  // text leaves the value as it was.
  if (ImGui::IsItemDeactivated() && st.hr_adsr_text) {
    if (!st.hr_adsr_text->empty()) {
      const uint16_t v = uint16_t(std::stoul(*st.hr_adsr_text, nullptr, 16));
      if (v != p.hr_adsr) {
        p.hr_adsr = v;
        changed = true;
      }
    }
    st.hr_adsr_text.reset();
  } else if (!ImGui::IsItemActive()) {
    st.hr_adsr_text.reset();
  }
  ImGui::EndDisabled();
  row(rows, "HR window");
  ImGui::BeginDisabled(!p.hard_restart);
  // Any nonzero value counts as on, and the byte is rewritten only when the switch flips.
  const bool win = switch_row("run program", p.hr_window != 0, theme);
  if (win != (p.hr_window != 0)) {
    p.hr_window = win ? 1 : 0;
    changed = true;
  }
  ImGui::EndDisabled();
  row(rows, "SID write order");
  ImGui::BeginDisabled(!p.hard_restart);
  changed |= choice_row(st, "SID write order", p.write_order,
                        {{0, "Origin"}, {1, "Delay-bug safe"}, {2, "Envelope first"}, {3, "Gate first"}}, theme);
  ImGui::EndDisabled();
}

// Most rows edit the copied params, but the metronome's note and volume live in the engine and are
// sent there at the end, without marking the song as changed.
void recording_rows(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows, Params& p, bool& changed) {
  const deckwork::Theme& theme = env.theme;
  row(rows, "Time signature");
  // The labels passed to segmented below must list these pairs in the same order, because the
  // chosen index is used for both.
  static const std::array<std::array<uint8_t, 2>, 7> sigs{{{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 8}, {7, 8}, {12, 8}}};
  // One past the end means no segment is chosen. A signature outside the list, such as 9/8, shows
  // that way and stays stored until a segment is picked.
  std::size_t sel = sigs.size();
  for (std::size_t i = 0; i < sigs.size(); ++i)
    if (sigs[i] == p.time_sig) sel = i;
  ImRect r;
  if (segmented("time_sig", sel, {"2/4", "3/4", "4/4", "5/4", "6/8", "7/8", "12/8"}, theme, &r) && sel < sigs.size()) {
    p.time_sig = sigs[sel];
    changed = true;
  }
  st.controls.emplace_back("Time signature", r);
  row(rows, "Ticks a beat");
  changed |= ticks_a_beat_field("beat_ticks", p.beat_ticks);
  remember(st, "Ticks a beat");
  row(rows, "Count-in");
  changed |= count_in_field("count_in", p.count_in);
  remember(st, "Count-in");
  row(rows, "Count-in plays");
  // The count-in field above has already updated p, so a count of 0 disables this row in the same
  // frame.
  ImGui::BeginDisabled(p.count_in == 0);
  changed |= choice_row(st, "Count-in plays", p.count_song, {{0, "Clicks"}, {1, "The song"}}, theme);
  ImGui::EndDisabled();
  row(rows, "Click while recording");
  const bool rc = switch_row("##rec_click", p.rec_click != 0, theme);
  if (rc != (p.rec_click != 0)) {
    p.rec_click = rc ? 1 : 0;
    changed = true;
  }
  row(rows, "Loop takes");
  changed |= choice_row(st, "Loop takes", p.loop_take, {{0, "New take each lap"}, {1, "One take"}}, theme);
  row(rows, "Metronome note");
  // The metronome's values are read afresh from the engine each frame and brought into the fields'
  // ranges, so an edit starts from what it holds now.
  int note = std::clamp<int>(engine::METRO.click_note.load(), 1, 95);
  int level = std::clamp<int>(engine::METRO.click_level.load(), 0, 100);
  bool metro_changed = false;
  metro_changed |= metronome_note_field("metro_note", note);
  remember(st, "Metronome note");
  row(rows, "Metronome volume");
  // The suffix becomes part of a printf format, so "%%" is what shows a single percent sign.
  metro_changed |= drag_value("metro_volume", level, 0, 100, 0, "", "%%");
  remember(st, "Metronome volume");
  // Both values go in one call, so an edit to either sends the other along as it was read above.
  if (metro_changed) engine::set_click(uint8_t(std::clamp(note, 1, 95)), uint8_t(std::clamp(level, 0, 100)));
}

}  // namespace

void section_header(const deckwork::Theme& theme, std::string_view title, std::string_view description) {
  ImGui::Dummy(ImVec2(0, 12));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const float h = scaled(15) + 6;
  // The draw list takes no room in the layout, so the title can be put on top of the strip and the
  // cursor is then moved below it by hand.
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + w, at.y + h), theme.panel.to_imgui(), 3);
  ImGui::SetCursorScreenPos(ImVec2(at.x + 8, at.y + 3));
  text_sized(title, scaled(15), theme.text);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + h));
  // An empty item after the moved cursor makes ImGui count that position into the window's
  // content.
  ImGui::Dummy(ImVec2(0, 0));
  if (!description.empty()) {
    // The wrap position is measured in the window's own coordinates, hence the cursor's x is
    // added. Lines stop at 720 even on a wider page.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(w, 720.0f));
    text_sized(description, scaled(11), theme.text_dim);
    ImGui::PopTextWrapPos();
  }
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 2));
}

// A drag value that notes a change; `hex_digits` 0: always decimal. Typed (a double-click or
// Ctrl+click), its text is taken once the editing ends, in hex (with or without "$") where the field
// shows hex: nothing changes while it is typed.
bool drag_value(std::string_view id, int& v, int lo, int hi, int hex_digits, const char* prefix,
                const char* suffix, float width) {
  const bool hex = hex_digits > 0 && app::hex_data();
  // With prefix "V1 ", suffix "x" and two hex digits the format is "V1 %02Xx", so 10 reads "V1
  // 0Ax"; in decimal it reads "V1 10x".
  const std::string fmt = std::string(prefix) + (hex ? "%0" + std::to_string(hex_digits) + "X" : "%d") + suffix;
  const std::string name = "##" + std::string(id);
  // Typed, it opens with its number as plain digits.
  const std::string opening = hex ? strf("%0*X", hex_digits, unsigned(v)) : std::to_string(v);
  const app::TypedEntry typed{opening, hex ? app::TypedChars::Hex : app::TypedChars::Decimal, false, {}};
  const int before = v;
  if (const std::optional<int> now = app::typed_drag_int(
          name.c_str(), v, lo, hi, width > 0 ? width : scaled(90), 0.1f, fmt.c_str(), typed))
    v = *now;
  // before was taken ahead of this clamp, so a value that arrives outside lo to hi is pulled in
  // and reported as a change without any edit: 1 with lo 2 returns true with 2.
  v = std::clamp(v, lo, hi);
  return v != before;
}

bool choice_row(SettingsPageState& st, std::string_view id, uint8_t& value,
                const std::vector<std::pair<uint8_t, std::string>>& options, const deckwork::Theme& theme) {
  // The size of the list stands for no choice, and it remains so when the byte matches no option
  // that has a label.
  std::size_t sel = options.size();
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].second.size() && options[i].first == value) {
      sel = i;
      break;
    }
  std::vector<std::string> labels;
  for (const auto& o : options) labels.push_back(o.second);
  ImRect r;
  const bool hit = segmented(id, sel, labels, theme, &r);
  st.controls.emplace_back(std::string(id), r);
  // A two-segment bar flips whichever segment is clicked; a choice takes the segment under the
  // pointer, so a click (or the second click of a double-click) on the chosen one keeps it.
  const ImVec2 at = ImGui::GetIO().MousePos;
  // In a bar 300 wide with three labels, a pointer 170 from its left edge gives 170 / 100, so
  // segment 1. The min keeps rounding at the right edge inside the list. With the pointer outside
  // the bar, the index from segmented stands.
  if (hit && !labels.empty() && r.Contains(at) && r.GetWidth() > 0)
    sel = std::min(labels.size() - 1, std::size_t((at.x - r.Min.x) / (r.GetWidth() / float(labels.size()))));
  // The value is compared, not the index, so a click on the segment in force returns false and
  // records nothing.
  if (hit && sel < options.size() && options[sel].first != value) {
    value = options[sel].first;
    return true;
  }
  return false;
}

bool typed_drag(std::string_view id, int& v, int lo, int hi, const std::string& format,
                const std::function<std::optional<int>(std::string_view)>& parse, float width) {
  // The field opens for typing with the number as it reads now.
  std::string shown;
  // Expands the format by hand for the opening text, and knows just %d and %%: "%d bars" with 4
  // opens as "4 bars". Any other conversion would appear as it is written.
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      shown += '%';
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      shown += std::to_string(v);
      ++i;
    } else {
      shown += format[i];
    }
  }
  // The lambda holds parse by reference, so this entry must not be kept beyond the call.
  const app::TypedEntry typed{shown, app::TypedChars::Any, false,
                              [&parse](std::string_view t) -> std::optional<double> {
                                if (const std::optional<int> n = parse(t)) return *n;
                                return std::nullopt;
                              }};
  const int before = v;
  const std::string name = "##" + std::string(id);
  if (const std::optional<int> now = app::typed_drag_int(
          name.c_str(), v, lo, hi, width > 0 ? width : scaled(90), 0.1f, format.c_str(), typed))
    v = *now;
  // As in drag_value, a value that comes in outside the range is corrected and counts as a change.
  // Callers that do not want that clamp it first.
  v = std::clamp(v, lo, hi);
  return v != before;
}

bool count_in_field(std::string_view id, uint8_t& count) {
  // A stored count above 8 is shown as 8 and is not written back by merely being drawn.
  int ci = std::min<int>(count, 8);
  // The format follows the present value: 0 has no %d, so the field shows the word alone, and 1
  // takes the singular.
  const std::string fmt = ci == 0 ? "none" : ci == 1 ? "%d bar" : "%d bars";
  const bool changed = typed_drag(id, ci, 0, 8, fmt, [](std::string_view t) -> std::optional<int> {
    const auto v = app::parse_none_or_number(t);
    if (!v) return std::nullopt;
    // Bounding the number before the cast keeps a huge entry within what an int can hold.
    // typed_drag then narrows it to the field's range, so 1000 ends as 8 and -1 as 0.
    return int(std::clamp(*v, -1.0, 1000.0));
  });
  if (changed) count = uint8_t(ci);
  return changed;
}

bool metronome_note_field(std::string_view id, int& note) {
  // Corrects the caller's note in place, and that correction by itself does not make the function
  // return true.
  note = std::clamp(note, 1, 95);
  return typed_drag(id, note, 1, 95, app::note_field_text(note), [](std::string_view t) -> std::optional<int> {
    const auto v = app::song_note_from_text(t);
    if (!v) return std::nullopt;
    return int(std::clamp(*v, -1.0, 1000.0));
  });
}

bool ticks_a_beat_field(std::string_view id, uint8_t& ticks) {
  int bt = std::clamp<int>(ticks, 1, 64);
  const bool changed = typed_drag(id, bt, 1, 64, "%d", [](std::string_view t) -> std::optional<int> {
    const auto v = app::parse_none_or_number(t);
    // A number under 1 is turned down here, not raised to 1, so the old value stays. The count-in
    // field differs in accepting 0.
    if (!v || *v < 1) return std::nullopt;
    return int(std::min(*v, 1000.0));
  });
  // The second test catches a stored byte outside 1 to 64: a 0 is written back as 1 and reported
  // as a change even without an edit.
  if (changed || bt != ticks) {
    ticks = uint8_t(bt);
    return true;
  }
  return false;
}

bool grid_begin(const char* id) {
  // Cell padding is taken when the table begins, so it is pushed first. It is popped here only if
  // the table does not open; otherwise grid_end pops it, so grid_end may be called only after a
  // true result.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
  const bool open = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit);
  if (!open) ImGui::PopStyleVar();
  return open;
}
void grid_end(SettingsRows& rows) {
  ImGui::EndTable();
  ImGui::PopStyleVar();
  // Right after EndTable the last item is the table itself, so its lower edge closes the last row.
  rows.close(ImGui::GetItemRectMax().y);
}
// Leaves the cursor in the second column, so the caller draws the control next. The label is
// entered in rows with it, which is what the help follows.
void row(SettingsRows& rows, std::string_view label) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  rows.push_label(label);
  ImGui::TableNextColumn();
}

float label_column(float page_width, float wide) {
  // With wide at 240 and a scale of 1, a page 1000 across gets 240, while one 500 across gets 36
  // percent, 180. The inner max keeps the width positive on a page with no room.
  return std::min(scaled(wide), std::max(std::floor(page_width * 0.36f), 1.0f));
}

// Fills each line greedily and measures the whole candidate line, so the spaces count too. An
// empty text gives no lines.
std::vector<std::string> wrap_words(std::string_view text, deckwork::FontId font, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    const std::string wider = line.empty() ? std::string(word) : line + " " + std::string(word);
    // The break needs a line already begun, so a word too wide for the column is placed whole and
    // not split.
    if (!line.empty() && deckwork::measure_text(wider, font).x > width) {
      lines.push_back(line);
      line = std::string(word);
    } else {
      line = wider;
    }
    i = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

float column_label(std::string_view label, float x0, float top, float centre, float width,
                   const deckwork::Theme& t) {
  const deckwork::FontId font = deckwork::prop_font(13);
  const std::vector<std::string> lines = wrap_words(label, font, width);
  const float line_h = deckwork::measure_text("Ag", font).y;
  // The painter's area grows with the number of lines, so the wrapped ones fall inside it and not
  // just the first.
  const deckwork::Painter p = deckwork::Painter::window(
      ImVec2(x0, top), ImVec2(x0 + width, top + centre + line_h * float(lines.size())));
  float y = top + centre;
  for (const std::string& line : lines) {
    p.text(ImVec2(x0, y), deckwork::Anchor::LeftCenter, line, font, t.text);
    y += line_h;
  }
  return y - line_h / 2;
}

void SettingsRows::push_label(std::string_view text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  // The bottom stored here is that of the label alone; close() later stretches it to the next row.
  rows.push_back({std::string(text), ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().y});
}

void SettingsRows::close(float bottom) {
  // Each row reaches to the top of the next, so the pointer finds no gap between them, and the
  // last ends at the table's bottom. Starting at closed leaves earlier tables' rows alone when
  // several grids share one list.
  for (std::size_t i = closed; i < rows.size(); ++i) rows[i].bottom = i + 1 < rows.size() ? rows[i + 1].top : bottom;
  closed = rows.size();
}

// Picks the row whose help is shown, once the pointer has rested on it for 0.15 seconds. Rows must
// be closed first, since their bottoms are tested. While a button is held nothing moves on, so
// dragging a control across other rows keeps the present help.
void PageHelpFollow::follow(const SettingsRows& list, ImVec2 pointer, float left, float right, bool button_down,
                            double now) {
  // Raised for a single call, the one in which a row settles, so the help column gets it once per
  // rest.
  just_settled = false;
  if (button_down) return;
  for (const SettingsRow& r : list.rows) {
    if (pointer.x < left || pointer.x > right || pointer.y < r.top || pointer.y >= r.bottom) continue;
    if (candidate == r.label && settled) return;
    // Entering another row starts the clock again: entered at 2.00, it settles at the first call
    // from 2.15 on.
    if (candidate != r.label) {
      candidate = r.label;
      since = now;
      settled = false;
    }
    if (now - since < 0.15) return;
    shown = candidate;
    settled = true;
    just_settled = true;
    return;
  }
  // Off the rows the candidate is forgotten but shown is kept, so the help stays on the last
  // settled row. Coming back to that row starts a new rest.
  candidate.reset();
}

// The low twelve bits hold four steps of three bits, the first lowest, and the bits above hold the
// count. 0x2010 is count 2 with steps 0 and 2. A word under 0x1000 reads as count 1, and one from
// 0x4000 up as count 4.
std::pair<uint8_t, std::array<uint8_t, 4>> unpack_swing(uint16_t swing) {
  const uint8_t count = swing < 0x1000 ? 1 : swing < 0x4000 ? uint8_t(swing >> 12) : 4;
  std::array<uint8_t, 4> steps{};
  for (int i = 0; i < 4; ++i) steps[i] = uint8_t((swing >> (3 * i)) & 7);
  return {count, steps};
}

// The reverse of unpack_swing: count 2 with steps 0 and 2 gives 0x2010. Steps past the count are
// left out.
uint16_t pack_swing(uint8_t count, const std::array<uint8_t, 4>& steps) {
  uint16_t packed = 0;
  for (int i = 0; i < count && i < 4; ++i) packed |= uint16_t((steps[i] & 7) << (3 * i));
  // One step of 0 is no swing, and it is stored as a plain 0, not as 0x1000.
  if (count == 1 && packed == 0) return 0;
  return uint16_t((count << 12) | packed);
}

std::vector<std::string> swing_tick_lengths(uint8_t speed, const std::array<uint8_t, 4>& steps, uint8_t count) {
  std::vector<std::string> out;
  // The sum is taken as unsigned, wider than a byte, so speed 255 with step 7 gives 262 and does
  // not wrap.
  for (int i = 0; i < count && i < 4; ++i) out.push_back(app::number_text(unsigned(speed) + steps[i]));
  return out;
}

std::string count_in_text(uint8_t count) {
  return count == 0 ? "none" : count == 1 ? "1 bar" : std::to_string(count) + " bars";
}

void set_song_params(std::string_view label, const Params& params) {
  // The params are captured by value and replace the song's whole set, so callers must start from
  // a full, current copy. They are put in place before the regeneration, which therefore runs on a
  // song that already has them.
  lib::edit_song(label, [params](Song& s) {
    s.params = params;
    s.regen_all_generated();
  });
}

void draw_song_settings(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows) {
  auto params = lib::song_transport_params();
  if (!params) {
    ImGui::TextUnformatted("No song loaded.");
    st.lines.push_back("No song loaded.");
    return;
  }
  // One copy runs through all three grids, so edits anywhere on the page end in a single write and
  // a single undo step.
  Params p = *params;
  bool changed = false;
  section_header(env.theme, "Song", "Saved with the song.");
  if (grid_begin("song_settings")) {
    song_rows(st, env, rows, p, changed);
    grid_end(rows);
  }
  section_header(env.theme, "Hard restart", "The two frames before a note, and what happens in them.");
  if (grid_begin("song_hr")) {
    hr_rows(st, env, rows, p, changed);
    grid_end(rows);
  }
  section_header(env.theme, "Recording options",
                 "Saved with the song, but the metronome's note and volume, which this computer keeps.");
  if (grid_begin("recording_settings")) {
    recording_rows(st, env, rows, p, changed);
    grid_end(rows);
  }
  if (changed) set_song_params("song settings", p);
}

namespace {

// A width a column's content needed, kept in the toolkit's memory with the UI scale it was
// measured at; it counts only at that scale.
struct NeededWidth {
  float scale = 1, width = 0;
};

float needed_width(ImGuiID id) {
  const NeededWidth* w = deckwork::kit().temp.get<NeededWidth>(id);
  // Zero stands for nothing measured at this scale, which lets the column's own minimum win in the
  // max that uses it.
  return w && w->scale == deckwork::ui_scale() ? w->width : 0.0f;
}

// In a column's scroll area, after its content: when the content is wider than the column, the
// width it needs is kept and the frame drawn again, so a column only ever widens to its rows.
void note_outgrown(ImGuiID id) {
  // Works on the current window, so it must be called inside the child, before EndChild. The id
  // has to be the one the column's width was looked up with.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float need = std::max(w->DC.CursorMaxPos.x, w->DC.IdealMaxPos.x) - w->Pos.x + w->WindowPadding.x + w->ScrollbarSizes.x;
  const float ppp = deckwork::kit().pixels_per_point > 0 ? deckwork::kit().pixels_per_point : 1.0f;
  // Tolerates 1.5 physical pixels, so rounding does not widen the column; at two pixels per point
  // that is 0.75 units.
  if (need <= w->Size.x + 1.5f / ppp) return;
  const NeededWidth* kept = deckwork::kit().temp.get<NeededWidth>(id);
  // A need already on record asks for no new frame. Without this a column that cannot be given its
  // width would repaint without end.
  if (kept && kept->scale == deckwork::ui_scale() && std::abs(kept->width - need) <= 0.5f) return;
  deckwork::kit().temp.insert(id, NeededWidth{deckwork::ui_scale(), need});
  deckwork::kit().repaint = true;
}

}  // namespace

// Decides whether a right column fits, draws the rows on the left, lets the help follow the
// pointer over them, then fills the right column with the Player options or the manual. The order
// matters: the help column uses what this frame's follow has settled.
void draw_settings_page(SettingsPageState& st, const SettingsEnv& env, const ImRect& rect, SettingsPage page) {
  const PageInfo& info = kPages[std::size_t(page) < 5 ? std::size_t(page) : 0];
  const float area_w = rect.GetWidth();
  // On the Song settings page with the help off, the Player options stand on the right.
  const bool player_right = page == SettingsPage::Song && !env.help_on;
  // Made before the child windows open, because an ImGui ID depends on the window it is made in.
  // The Song page has two keys, since its left column holds different rows with the help off.
  const ImGuiID need_id = ImGui::GetID(strf("%s/rows_need/%d", info.id, int(player_right)).c_str());
  const ImGuiID need_right_id = ImGui::GetID(strf("%s/rows_need_right", info.id).c_str());
  const float left_w = std::max({420.0f, area_w * (player_right ? 0.5f : 0.55f), needed_width(need_id)});
  const float right_x = rect.Min.x + left_w + 37;
  const float right_room = player_right ? std::max(220.0f, 12 + needed_width(need_right_id)) : 220.0f;
  // An area 1000 wide with the help off gives a left column of 500 and leaves 463, enough for the
  // right one. At 600 the left takes 420 and 143 remains, under 220, so the rows get the full
  // width.
  const bool right = (player_right || (env.help_on && env.draw_help)) && rect.Max.x - right_x >= right_room;
  st.left_width = right ? left_w : area_w;
  st.right_shown = right;
  SettingsRows rows;
  ImGui::SetCursorScreenPos(rect.Min);
  // Rows wider than a narrow page scroll sideways.
  ImGui::BeginChild(info.id, ImVec2(right ? left_w : area_w, rect.GetHeight()), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  // A page too narrow for its manual says where it went, above its rows.
  st.manual_link = {};
  // The order of the conditions counts: the line is drawn by the call in the middle, so it must
  // run only when the manual has no column, and it is drawn even where no open_manual is set.
  if (env.help_on && env.draw_help && !right &&
      manual_moved_line(strf("%s_manual_link", info.id), env.theme, ImGui::GetContentRegionAvail().x,
                        st.manual_link) &&
      env.open_manual)
    env.open_manual(info.manual);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Indent(12);
  if (page == SettingsPage::Song) {
    draw_song_settings(st, env, rows);
    // Catches the case where the right column was meant for the Player options but did not fit:
    // they then follow the song's rows.
    if (!(player_right && right)) draw_player_options(st, env, rows);
  }
  if (page == SettingsPage::Export) draw_export_page(st, env, rows);
  if (page >= SettingsPage::Editor && env.body) env.body(rows);
  ImGui::Unindent(12);
  ImGui::Dummy(ImVec2(0, 10));
  note_outgrown(need_id);
  ImGui::EndChild();
  // Limited to the left column's width, so a pointer over the right column matches no row and
  // leaves the shown help in place.
  st.follow.follow(rows, ImGui::GetIO().MousePos, rect.Min.x, rect.Min.x + (right ? left_w : area_w),
                   ImGui::IsAnyMouseDown(), env.now);
  // The help settles after a rest: another frame is wanted until it has.
  if (st.follow.candidate && !st.follow.settled) deckwork::kit().repaint = true;
  st.drawn_rows = rows;
  if (right) {
    ImGui::GetWindowDrawList()->AddLine(ImVec2(right_x - 19, rect.Min.y), ImVec2(right_x - 19, rect.Max.y),
                                        env.theme.border.to_imgui(), 1);
    ImGui::SetCursorScreenPos(ImVec2(right_x, rect.Min.y));
    if (player_right) {
      ImGui::BeginChild((std::string(info.id) + "right").c_str(), ImVec2(rect.Max.x - 12 - right_x, rect.GetHeight()),
                        false);
      SettingsRows unfollowed;  // rows on the right are not followed by any help
      ImGui::Dummy(ImVec2(0, 6));
      draw_player_options(st, env, unfollowed);
      ImGui::Dummy(ImVec2(0, 10));
      note_outgrown(need_right_id);
    } else {
      ImGui::BeginChild((std::string(info.help_name) + "help").c_str(),
                        ImVec2(rect.Max.x - right_x, rect.GetHeight()), false);
      HelpColumn col{info.manual, std::nullopt, st.follow.just_settled};
      if (st.follow.shown) col.mark = *st.follow.shown;
      env.draw_help(col);
    }
    // Closes whichever child was opened above; ImGui wants EndChild whatever BeginChild returned.
    ImGui::EndChild();
  }
}

// Reports a click on the switch or on its label and leaves the state itself to the caller. The
// rectangle is emptied first, so a switch left out for want of room can be told by its zero width.
bool help_switch(const ImRect& rect, bool on, const deckwork::Theme& theme, ImRect* drawn) {
  if (drawn) *drawn = ImRect();
  // Laid out right to left and centred: the switch at the right end, then its label.
  const float sw = scaled(34), sh = scaled(18);
  const ImVec2 sat(rect.Max.x - sw, rect.GetCenter().y - sh / 2);
  if (sat.x <= rect.Min.x) return false;
  ImGui::SetCursorScreenPos(sat);
  const deckwork::Response r = deckwork::Switch::show("settings_help_switch", sw, sh, theme, on);
  if (drawn) *drawn = r.rect;
  const deckwork::Painter p = deckwork::Painter::window(rect.Min, rect.Max);
  const ImRect label = p.text(ImVec2(sat.x - 6, rect.GetCenter().y), deckwork::Anchor::RightCenter, "Help",
                              deckwork::prop_font(11), theme.text_dim);
  ImGui::SetCursorScreenPos(label.Min);
  // InvisibleButton does not accept a size of zero, hence the minimum of 1 each way.
  const bool label_hit = ImGui::InvisibleButton("settings_help_label", ImVec2(std::max(label.GetWidth(), 1.0f),
                                                                               std::max(label.GetHeight(), 1.0f)));
  if (!r.clicked && !label_hit) return false;
  // The columns change with it: the frame is laid out again.
  deckwork::kit().repaint = true;
  return true;
}

// Clears the record of texts and controls before drawing, so it holds this frame's alone. The
// header comes first, then a packer refusal if there is one, and the page takes the height that is
// left.
void draw_settings_tab(SettingsPageState& st, const SettingsEnv& env, const ImRect& rect, SettingsPage page) {
  st.lines.clear();
  st.controls.clear();
  auto* dl = ImGui::GetWindowDrawList();
  // Rounds the height to 1/32 of a unit: 30.01 becomes 30.
  const float header_h = std::round(scaled(24) * 32) / 32;
  dl->AddRectFilled(rect.Min, ImVec2(rect.Max.x, rect.Min.y + header_h), env.theme.panel.to_imgui());
  ImGui::SetCursorScreenPos(ImVec2(rect.Min.x + 12, rect.Min.y + (header_h - scaled(14)) / 2));
  text_sized(page == SettingsPage::Export ? "Export" : "Song settings", scaled(14), env.theme.text);
  const bool export_tab = page == SettingsPage::Export;
  ImRect close_rect;
  // Overwritten every frame, unlike help_on_changed below, which is only raised here and is the
  // caller's to clear.
  st.close_clicked = tab_close_button(export_tab ? "export_close" : "settings_close",
                                      export_tab ? "Close the export page (Esc)" : "Close song settings (Esc)",
                                      env.theme, rect, &close_rect);
  st.controls.emplace_back("close", close_rect);
  // The Help switch from the header's middle to 14 left of the X.
  {
    const ImRect area(ImVec2(rect.GetCenter().x, rect.Min.y), ImVec2(close_rect.Min.x - scaled(14), rect.Min.y + header_h));
    ImRect drawn;
    if (help_switch(area, env.help_on, env.theme, &drawn)) st.help_on_changed = true;
    if (drawn.GetWidth() > 0) st.controls.emplace_back("Help", drawn);
  }
  float top = rect.Min.y + header_h;
  if (auto refusal = lib::pack_error()) {
    ImGui::SetCursorScreenPos(ImVec2(rect.Min.x + 12, top + 6));
    const std::string t = "The packer refused this song: " + *refusal;
    text_sized(t, scaled(12), kErrorRed, true);
    st.lines.push_back(t);
    // Asks about the last item, so it must come after the refusal text and before anything else is
    // drawn.
    if (ImGui::IsItemHovered())
      deckwork::tooltip(
          "The preview plays on from the last version that built. Undo, or pick a setting the packer takes.");
    // The cursor now stands below the text, however many lines it took, and the page starts from
    // there.
    top = ImGui::GetCursorScreenPos().y;
  }
  draw_settings_page(st, env, ImRect(ImVec2(rect.Min.x, top), rect.Max), page);
}

}  // namespace pages
