/*
 * Draws the metronome options and the New song rows, turns the New song choice into a blank song,
 * and frames the Import tab. The metronome grid edits a copy of the song's parameters and submits
 * it once after the last row, while the click's note and volume go to the engine instead. For a
 * new song, new_song_hints works out the warnings and playable BPMs from the choice, new_song_rows
 * shows them and changes the choice, and song_from_choice fits the tempo again when the song is
 * made. Hints therefore have to be computed before the rows are drawn, and a change made in the
 * rows shows in the next hints computed.
 */
#include "small_pages.h"

#include "caps_page.h"

#include <algorithm>
#include <cmath>

#include "page_widgets.h"
#include "settings_kit.h"
#include "settings_page.h"

#include "deckwork/controls/switch.h"
#include "sidcore/engine/metro.h"
#include "sidcore/fit/tempo.h"
#include "sidcore/store/lib.h"
#include "ui/typed_number.h"

namespace pages {

namespace {

using deckwork::scaled;

// The index is what NewSongChoice::signature holds, and kSigLabels must keep the same order. The
// clamps to 6 and the loop over 7 signatures further down depend on the length.
constexpr std::array<std::array<uint8_t, 2>, 7> kSigs{{{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 8}, {7, 8}, {12, 8}}};
const std::vector<std::string> kSigLabels{"2/4", "3/4", "4/4", "5/4", "6/8", "7/8", "12/8"};

// The top byte of a packed tempo holds the calls a frame, and a zero there reads as 1. For example
// 0x02060000 gives 2.
uint8_t calls_of(uint32_t packed) { return uint8_t(std::max<uint32_t>(1, packed >> 24)); }

}  // namespace

std::optional<ImRect> draw_metro_options(const deckwork::Theme& theme,
                                         std::vector<std::pair<std::string, ImRect>>* controls) {
  auto keep = [controls](const char* label, const ImRect& r) {
    if (controls) controls->emplace_back(label, r);
  };
  auto params = lib::song_transport_params();
  if (!params) return std::nullopt;
  Params p = *params;
  bool changed = false;
  // The starting values are taken after clamping, so a stored value out of range does not by
  // itself count as a change at the end.
  int note = std::clamp<int>(engine::METRO.click_note.load(), 1, 95);
  int level = std::clamp<int>(engine::METRO.click_level.load(), 0, 100);
  const int note0 = note, level0 = level;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));  // 16 across, 6 down
  const bool grid = ImGui::BeginTable("metro_options", 2, ImGuiTableFlags_SizingFixedFit);
  // Popped before the result is tested, so the style stack is balanced even when the table does
  // not open.
  ImGui::PopStyleVar();
  if (grid) {
    auto row = [](const char* label) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(label);
      ImGui::TableNextColumn();
    };
    row("Time signature");
    // Starting one past the end means no segment is selected. A song in 9/8, say, shows none and
    // keeps its signature until a segment is picked.
    std::size_t sel = kSigs.size();
    for (std::size_t i = 0; i < kSigs.size(); ++i)
      if (kSigs[i] == p.time_sig) sel = i;
    ImRect r;
    if (segmented("metro_sig", sel, kSigLabels, theme, &r) && sel < kSigs.size() && kSigs[sel] != p.time_sig) {
      p.time_sig = kSigs[sel];
      changed = true;
    }
    keep("Time signature", r);
    row("Ticks a beat");
    changed |= ticks_a_beat_field("metro_bt", p.beat_ticks);
    // The rectangle is that of the last item drawn, so this has to come straight after the field.
    keep("Ticks a beat", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    row("Count-in");
    changed |= count_in_field("metro_ci", p.count_in);
    keep("Count-in", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    row("Count-in plays");
    ImGui::BeginDisabled(p.count_in == 0);
    // A stored value above 1 selects neither segment and stays in the song until one of the two is
    // clicked.
    std::size_t cs = p.count_song <= 1 ? p.count_song : 2;
    if (segmented("metro_cs", cs, {"Clicks", "The song"}, theme, &r) && cs < 2 && cs != p.count_song) {
      p.count_song = uint8_t(cs);
      changed = true;
    }
    ImGui::EndDisabled();
    keep("Count-in plays", r);
    row("Click while recording");
    const bool rc = switch_row("##metro_rc", p.rec_click != 0, theme);
    // Compared as on or off, so a nonzero value other than 1 is not rewritten just by drawing the
    // row.
    if (rc != (p.rec_click != 0)) {
      p.rec_click = rc ? 1 : 0;
      changed = true;
    }
    row("Metronome note");
    metronome_note_field("metro_note", note);
    keep("Metronome note", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    row("Metronome volume");
    if (const auto typed = app::typed_drag_int("##metro_level", level, 0, 100, scaled(90), 0.2f, "%d%%",
                                               app::decimal_entry(level)))
      level = *typed;
    keep("Metronome volume", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImGui::EndTable();
  }
  // After EndTable the table is the last item and gives the width; the height runs from the
  // starting cursor to the cursor below the grid.
  const ImRect area(at, ImVec2(at.x + ImGui::GetItemRectSize().x, ImGui::GetCursorScreenPos().y));
  // However many rows changed in this frame, the song gets a single "song settings" update.
  if (changed) set_song_params("song settings", p);
  if (note != note0 || level != level0)
    engine::set_click(uint8_t(std::clamp(note, 1, 95)), uint8_t(std::clamp(level, 0, 100)));
  return area;
}

// Six frames a tick times four ticks a beat: 3007.47 / 24 is about 125.31 BPM.
double NewSongChoice::tempo_bpm_default() { return tempo::kCallsAMinute / (6.0 * 4.0); }

uint32_t ticks_a_quarter(const NewSongChoice& c) { return c.resolution == 0 ? 2 : c.resolution == 2 ? 8 : 4; }
// A quarter's ticks times 4 is a whole note's, divided by the signature's lower number. At 1/16,
// 4/4 gives 4 * 4 / 4 = 4 and 6/8 gives 4 * 4 / 8 = 2.
uint32_t ticks_a_beat(const NewSongChoice& c) {
  const uint32_t den = kSigs[std::min<uint8_t>(c.signature, 6)][1];
  return std::max<uint32_t>(1, ticks_a_quarter(c) * 4 / den);
}

// The fits here pass 16 even while multispeed is off, so the hints tell what the BPM would take.
// Each warning swaps in one signature or resolution and leaves the rest of the choice alone, so it
// tells what picking that segment would lead to.
NewSongHints new_song_hints(const NewSongChoice& c) {
  NewSongHints h;
  h.calls_needed = calls_of(tempo::fit_bpm(c.bpm, ticks_a_quarter(c), ticks_a_beat(c), 16));
  if (!c.multispeed) h.playable = tempo::tempo_choices(ticks_a_quarter(c), ticks_a_beat(c), 30, 300);
  for (uint8_t s = 0; s < 7; ++s) {
    NewSongChoice o = c;
    o.signature = s;
    h.time_sig_warn[s] = calls_of(tempo::fit_bpm(c.bpm, ticks_a_quarter(o), ticks_a_beat(o), 16)) > 1;
  }
  for (uint8_t r = 0; r < 3; ++r) {
    NewSongChoice o = c;
    o.resolution = r;
    h.resolution_warn[r] = calls_of(tempo::fit_bpm(c.bpm, ticks_a_quarter(o), ticks_a_beat(o), 16)) > 1;
  }
  return h;
}

// The list must ascend, since both the end checks and the binary search rely on it. A missing or
// empty list returns the BPM unchanged.
double snap_bpm(double bpm, const std::optional<std::vector<double>>& playable) {
  if (!playable || playable->empty()) return bpm;
  const auto& l = *playable;
  if (bpm <= l.front()) return l.front();
  if (bpm >= l.back()) return l.back();
  // The end checks leave bpm strictly inside the list, so hi is neither the first element nor the
  // end and hi - 1 exists. With 100, 110, 125 a BPM of 106 lies 6 from 100 and 4 from 110, and
  // becomes 110.
  auto hi = std::lower_bound(l.begin(), l.end(), bpm);
  auto lo = hi - 1;
  return (bpm - *lo) <= (*hi - bpm) ? *lo : *hi;
}

void new_song_rows(NewSongChoice& c, const NewSongHints& hints, const deckwork::Theme& theme,
                   ImRect* bpm_box) {
  if (!ImGui::BeginTable("new_song_asks", 2, ImGuiTableFlags_SizingFixedFit)) return;
  auto row = [](const char* label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::TableNextColumn();
  };
  row("BPM");
  // Decided once for the frame: the two colours pushed under it are popped together under the same
  // flag, so it must not change in between.
  const bool alert = hints.calls_needed > 1;
  if (alert) ImGui::PushStyleColor(ImGuiCol_SliderGrab, to_vec4(kErrorRed));
  if (alert) ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, to_vec4(kErrorRed));
  float v = float(c.bpm);
  ImGui::SetNextItemWidth(scaled(220));
  // With the playable list the slider lands on its BPMs; without it, on tenths.
  // Dragged only: a number is typed into the box beside it.
  if (ImGui::SliderFloat("##new_bpm", &v, 30, 300, "%.2f", ImGuiSliderFlags_NoInput))
    c.bpm = hints.playable ? snap_bpm(v, hints.playable) : std::round(double(v) * 10) / 10;
  if (hints.playable) {
    // A mark under each BPM the song plays without multispeed.
    const ImRect sr(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const float radius = sr.GetHeight() / 2.5f;
    auto* dl = ImGui::GetWindowDrawList();
    for (float x : bpm_mark_xs(*hints.playable, sr.GetWidth(), radius))
      dl->AddLine(ImVec2(sr.Min.x + x, sr.Max.y + 1), ImVec2(sr.Min.x + x, sr.Max.y + 5), theme.text_dim.to_imgui(), 1);
  }
  // Beside the slider where the dialog has room, else under it.
  same_line_if_fits(scaled(90));
  // Typed, the box takes its number once the editing ends; Escape keeps the BPM.
  const float box = float(c.bpm);
  if (const auto typed = app::typed_drag_float("##new_bpm_box", box, 30, 300, scaled(90), 0.1f, "%.1f",
                                               app::decimal_entry(box, 1)))
    c.bpm = *typed;
  if (bpm_box) *bpm_box = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (alert) ImGui::PopStyleColor(2);
  // Catches typed numbers too, which the slider's own snap does not see. The switch is drawn
  // further down, so turning multispeed off takes effect here on the next call, once the hints
  // carry a list.
  if (!c.multispeed) c.bpm = snap_bpm(c.bpm, hints.playable);
  row("Time signature");
  std::size_t sig = c.signature;
  deckwork::Segmented seg{
      sig, kSigLabels, std::vector<bool>(hints.time_sig_warn.begin(), hints.time_sig_warn.end()), {}, 24};
  seg.show("new_sig", theme);
  // The control works on a size_t copy, so the pick is clamped to the table and narrowed on the
  // way back.
  c.signature = uint8_t(std::min<std::size_t>(sig, 6));
  row("Resolution");
  std::size_t res = c.resolution;
  deckwork::Segmented rseg{res,
                           {"1/8", "1/16", "1/32"},
                           std::vector<bool>(hints.resolution_warn.begin(), hints.resolution_warn.end()),
                           {},
                           24};
  rseg.show("new_res", theme);
  c.resolution = uint8_t(std::min<std::size_t>(res, 2));
  row("Multispeed");
  c.multispeed = switch_row("##new_multispeed", c.multispeed, theme);
  ImGui::SameLine();
  if (!c.multispeed) text_sized("Off: only the BPMs the song plays without it", scaled(11), theme.text_dim);
  else if (hints.calls_needed <= 1) text_sized("Not needed at this BPM", scaled(11), theme.text_dim);
  else text_sized(strf("Required: %ux", unsigned(hints.calls_needed)), scaled(11), theme.warn);
  ImGui::EndTable();
}

// The handle's centre travels from one radius inside the left edge to one radius inside the right.
// With width 220 and radius 8, BPM 30 sits at 8 and 300 at 212. The values must ascend, because a
// mark is compared only with the last one kept. A slider narrower than its handle has no travel,
// so just the first mark remains.
std::vector<float> bpm_mark_xs(const std::vector<double>& playable, float width, float handle_radius) {
  std::vector<float> out;
  const float travel = std::max(0.0f, width - 2 * handle_radius);
  for (double v : playable) {
    const float x = handle_radius + float((v - 30) / 270) * travel;
    if (out.empty() || x >= out.back() + 3) out.push_back(x);
  }
  return out;
}

void new_song_summary_rows(const std::vector<NewSongSummaryRow>& rows, const deckwork::Theme& theme,
                           double bpm_reached, double bpm, uint8_t calls_needed) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 2));
  if (!ImGui::BeginTable("new_song_settings", 3, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::PopStyleVar();
    return;
  }
  for (const NewSongSummaryRow& r : rows) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    colored_label(r.name, theme.text_dim);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(r.value.c_str());
    ImGui::TableNextColumn();
    // Rows are recognised by their exact name, so renaming one where the rows are built would lose
    // its alert colour.
    const bool alert = (r.name == "Calls a frame" && calls_needed > 1) ||
                       (r.name == "BPM" && std::abs(bpm_reached - bpm) > 0.5);
    colored_label(r.note, alert ? kErrorRed : theme.text_dim);
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

Song song_from_choice(const NewSongChoice& c) {
  Song s = Song::new_song();
  // With multispeed off the fit is passed 1 instead of 16. The packed result holds swing in the
  // low 16 bits, speed in the next 8 and the calls in the top 8; the opening choice gives speed 6
  // and one call.
  const uint32_t packed = tempo::fit_bpm(c.bpm, ticks_a_quarter(c), ticks_a_beat(c), c.multispeed ? 16 : 1);
  s.params.swing = uint16_t(packed & 0xFFFF);
  s.params.speed = uint8_t((packed >> 16) & 0xFF);
  s.params.multispeed = calls_of(packed);
  s.params.time_sig = kSigs[std::min<uint8_t>(c.signature, 6)];
  s.params.beat_ticks = uint8_t(ticks_a_beat(c));
  return s;
}

bool draw_import_tab_frame(ImportPageState& st, const deckwork::Theme& theme, const ImRect& rect,
                           app::Requests& requests) {
  ImRect button;
  const bool close = draw_tab_frame(kImportFrame, theme, rect, [&] { draw_import_tab(st, theme, requests); }, &button);
  // draw_import_tab cleared the controls: the button goes in after it.
  st.controls.emplace_back("close", button);
  return close;
}

}  // namespace pages
