// The instrument page's pieces, shared by its files: the frame's reads and request, and the
// list's and panels' bodies.
#pragma once

#include "views/instrument/instrument_page.h"

#include "sidcore/store/lib_instr_panel.h"

#include "deckwork/interact.h"

#include <optional>
#include <span>

#include <array>
#include <string>
#include <vector>

namespace instrument {

// What one frame of the page reads once and hands to its pieces.
struct ListFrame {
  PageState& st;
  const PageInputs& in;
  PageRequest& out;
  std::vector<std::string> names;
  std::array<std::array<uint8_t, 3>, 64> drums{};
  std::vector<uint8_t> targets;  // the open instrument's edit targets
  lib::LanePresence lanes;
  std::optional<std::vector<uint8_t>> played;  // none while the song does not pack
  // The frame's panel arrangement and arpeggio list view, from the App's; what they become goes
  // back in the request.
  PanelLayout layout = in.layout;
  uint8_t& folds = layout.folds;
  std::array<uint8_t, 6>& order = layout.order;
  uint8_t& split = layout.split;
  uint8_t arp_view = in.arp_view.value_or(st.pickers.arp_list_view);
};

void draw_header_strip(ListFrame& f, const ImRect& strip);
void draw_rows(ListFrame& f);
void click_row(ListFrame& f, uint8_t row);

// Copy, paste and duplicate of whole instruments.
void copy_instruments(PageState& st, const std::vector<uint8_t>& numbers);
std::optional<std::string> paste_copied(PageState& st, uint8_t first);
void duplicate_instruments(ListFrame& f, const std::vector<uint8_t>& numbers);

// One column of panels as drawn this frame: its area, the places of its panels, its number.
struct ColumnDraw {
  ImRect area;
  std::vector<ImRect> places;
  uint8_t column = 0;
};
// The panels of `kinds` top to bottom in the column's scroll area; a header's drag lifts its panel.
ColumnDraw draw_panel_column(ListFrame& f, float width, uint8_t column, std::span<const uint8_t> kinds, const ImRect& area,
                             std::optional<deckwork::Response>& lifted_header);
// The lifted panel after both columns: the drop target, the copy at the pointer, the drop.
void draw_lifted_panel(ListFrame& f, float width, std::span<const ColumnDraw> columns, std::optional<ImRect> plus,
                       const std::optional<deckwork::Response>& lifted_header);
// Each panel's body.
void envelope_body(ListFrame& f);
void flags_body(ListFrame& f);
void drum_row(ListFrame& f);
void vibrato_body(ListFrame& f);
void pulse_body(ListFrame& f);
void filter_body(ListFrame& f);
void speed_body(ListFrame& f);
void filter_response(ListFrame& f);
// The LANES column in `area` (a narrow strip while folded), and its waiting loop, speed, rate
// and line changes, applied once no pointer button is held.
void draw_lanes_column(ListFrame& f, const ImRect& area);
void apply_lanes_pending(PageState& st, bool held);
// LANES, its width grip and the FRAMES VIEW panel, left to right in `area`.
void draw_right_columns(ListFrame& f, const ImRect& area);
// The room right of LANES that its width grip takes: 5 points clear of it, 6 wide.
inline constexpr float kLanesGripRoom = 11;
// A lane tab's width, and the narrowest LANES stands with all its tabs in a row.
float lane_tab_width(std::string_view name);
float lanes_min_width(bool arp_lane);
// The "second column" rule between a first column and the second stacked under it.
void draw_second_column_rule(const deckwork::Theme& t, float width);

}  // namespace instrument
