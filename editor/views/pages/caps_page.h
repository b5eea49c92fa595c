// The frame the Capacity and Import tabs share (header strip, title, close button, scroll area)
// and the Capacity tab's page: the refusal line, one row per capped table with its bar, and what
// fills the table picked.
//
//   middle panel's Capacity tab, each frame:  if (pages::draw_caps_tab_frame(st, theme, rect))
//                                              the tab is to close
//   the toolbar's CANNOT PLAY:                 pages::select_first_over(st, pages::capacity_view())
//
// Thread contract: UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "caps_page_fill.h"

#include "sidcore/pack3/packed.h"
#include "sidcore/song/song.h"

#include "deckwork/interact.h"
#include "deckwork/theme.h"

namespace pages {

// ---- The tab frame ------------------------------------------------------------------------

struct TabFrameTexts {
  const char* title;
  const char* scroll_id;
  const char* close_hover;
};
inline constexpr TabFrameTexts kCapsFrame{"Capacity", "caps_page", "Close capacity (Esc)"};
inline constexpr TabFrameTexts kImportFrame{"Import", "import_page", "Close the import page (Esc)"};

// Draws the frame over `area` and `body` in its scroll area; true when the X was clicked this
// frame. `close_rect`, when given, gets the close button's square.
bool draw_tab_frame(const TabFrameTexts& texts, const deckwork::Theme& theme, const ImRect& area,
                    const std::function<void()>& body, ImRect* close_rect = nullptr);
// The X of a tab's header strip over `area`; true when clicked.
bool tab_close_button(const std::string& id, const char* hover, const deckwork::Theme& theme, const ImRect& area,
                      ImRect* drawn = nullptr);
// The close button's fill: the alert colour, lifted while the pointer is over it.
deckwork::Color32 close_button_fill(deckwork::Color32 alert, bool hovered);
// The Capacity body's column: the area's width less 64, at least 240.
float caps_column_width(float area_width);

// ---- The Capacity page --------------------------------------------------------------------

// What the page reads of the last pack: the tables (none before the first pack) and the
// packer's refusal.
struct CapacityView {
  std::optional<std::vector<pack3::CapacityEntry>> tables;
  std::optional<std::string> refusal;
  std::vector<pack3::UnplayedLaneEvent> unplayed = {};  // the lane events the last image drops
};
// The store's report and refusal as last published.
CapacityView capacity_view();

// What the song keeps that nothing plays, counted once for each song generation.
struct UnusedItems {
  std::size_t instrument_count = 0;
  std::vector<std::pair<uint8_t, std::string>> unplayed_instruments;  // number and "NN name"
  std::size_t curves = 0, arpeggios = 0, stepped = 0, empty = 0;
  std::size_t pool_size = 0;
  std::vector<std::string> curve_names;
  std::size_t pattern_count = 0, unused_patterns = 0;
  std::size_t speed_count = 0, unused_speed = 0;
};
UnusedItems unused_items(const Song& song);
// "2 curves, 1 arpeggio, 3 stepped"; empty when there are none.
std::string unused_program_summary(const UnusedItems& u);
// Names joined with ", ", past 12 the first 12 and " and N more".
std::string joined_names(const std::vector<std::string>& names);

// What the App gives the Unused block: the instruments that stay whatever they play (the open
// one, the toolbar's Instr, each voice's own).
struct UnusedEnv {
  std::vector<uint8_t> exceptions;
};

struct CapsPageState {
  std::size_t selected = 0;  // the table whose fill is shown
  std::optional<std::pair<uint32_t, UnusedItems>> unused;  // with the song generation it counts
  // Set by a clean-up of instruments: the numbers removed, highest first, for the App to follow.
  std::vector<uint8_t> removed_instruments;
  // Set by a click on the commands note's "at a cost": the manual link for the App to open.
  std::optional<std::string> help_link;
  // The command rows table's order: 0 Row, 1 Command, 2 Uses, and whether it is reversed.
  uint8_t sort_column = 0;
  bool sort_reversed = false;
  // Set by a click on a name in a list: what the App is to open (the last click of a frame).
  std::optional<FillLink> link;
  // Set by a clean-up of patterns or programs: per old number the new one, none for one taken out.
  std::vector<std::optional<uint8_t>> patterns_renumbered;
  std::vector<std::optional<uint16_t>> programs_renumbered;
  // What the last frame drew, for tests and screenshots.
  std::vector<std::pair<std::string, deckwork::Color32>> lines;
  std::vector<std::pair<std::string, ImRect>> controls;
};

bool over_cap(const pack3::CapacityEntry& e);
// The commands table while it is within its cap: shown against 255 with the mark at 64.
bool commands_budget(const pack3::CapacityEntry& e);
// "{used} / {shown} {unit}".
std::string caps_numbers(const pack3::CapacityEntry& e);
// The note after the bar: "N free", "N over", "reported, never refused" or the commands budget's.
std::string caps_note(const pack3::CapacityEntry& e);
// The status line over the tables: empty when the song packs.
std::string caps_status_line(const CapacityView& v);
// The line under it on the lane events no voice plays: empty when every one is heard.
std::string caps_unplayed_line(const std::vector<pack3::UnplayedLaneEvent>& unplayed);
// Picks the first table over its cap, if any.
void select_first_over(CapsPageState& st, const CapacityView& v);

// The block "Unused" at the page's foot: four rows, each with its "Clean" (one undo step).
void draw_caps_unused(CapsPageState& st, const UnusedEnv& env, const deckwork::Theme& theme);

// The page's body in a column `width` wide.
void draw_capacity_page(CapsPageState& st, const CapacityView& v, const deckwork::Theme& theme, float width,
                        const UnusedEnv* unused = nullptr);
// The Capacity tab: the frame around the page; true when its close button was clicked.
bool draw_caps_tab_frame(CapsPageState& st, const deckwork::Theme& theme, const ImRect& rect,
                         const UnusedEnv* unused = nullptr);

}  // namespace pages
