// The help lens: while it is on, the views register a label for each widget they draw, and once
// a frame the lens draws callouts for the (at most three) labels nearest the pointer. A click
// opens the manual at the nearest label's section. UI thread only.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace deckwork { struct Theme; }

namespace app {

// How the thing under the pointer reads as a row of the Tracker.
struct LensTrackerRow {
  uint8_t voice = 0;                 // 0 to 2
  uint32_t row = 0;
  std::optional<uint8_t> value;      // shown in two hex digits at column 6
  std::string note;                  // column 9 (accented while note_accent)
  std::string mark;                  // column 12, small and raised
  std::string instrument;            // column 13
  std::string command;               // column 16 (accented while command_accent)
  std::string param;                 // column 20
  std::string extra;                 // column 23
  bool note_accent = false, command_accent = false;
  uint8_t lit = 0;                   // the span lit behind the text: 0, 1 or 2
};

using LensTarget = std::variant<std::monostate, std::string, LensTrackerRow>;

struct LensLabel {
  std::string text;   // whitespace already normalised
  ImRect rect;
  LensTarget target;  // none, an explanation, or a Tracker row
  std::string help;   // the manual's section ("toolbar.md#raster-box"), empty for none
  std::optional<std::string> card;  // the clip editor's card the lens opens, if any
};

// Labels farther than this from the pointer are left out.
inline constexpr float kLensReach = 90.0f;

// 0 inside the rectangle, else the distance to its nearest edge or corner; infinite for a
// rectangle whose min lies beyond its max.
float lens_distance(const ImRect& r, ImVec2 p);
// The labels to show, nearest first: within reach, one of each run of equal texts, at most three.
std::vector<size_t> pick_lens_labels(const std::vector<LensLabel>& labels, ImVec2 pointer);
// Where a callout of `size` for `anchor` goes inside `screen`, clear of the boxes already placed
// (the result joins them).
ImRect place_callout(ImVec2 size, ImVec2 anchor, const ImRect& screen, std::vector<ImRect>& placed);

struct App;

// The lens step of the frame: takes the frame's labels (the list is left empty) and draws the
// callouts in front of the panels.
void help_lens_frame(App& a, const deckwork::Theme& t);
// Before the views draw: while the lens is on and a label with a manual section was nearest the
// pointer, a press opens the manual there and no widget sees it.
void help_lens_take_click(App& a);
// The toolbar's controls as lens labels.
void register_toolbar_lens_labels(App& a);

}  // namespace app
