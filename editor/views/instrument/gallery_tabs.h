// The rows of pill buttons that switch what a program list shows: Keyboard and Guitar over every
// arpeggio list, Wave, Pulse and Filter in the RPT command's list, Curve and Rows under the VBC
// command's vibrato curve list.
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace instrument {

// Where a row drew its buttons ("arp view Keyboard", "rpt kind Wave", ...), for tests.
using TabRects = std::vector<std::pair<std::string, ImRect>>;

// Keyboard (1) and Guitar (2) in a row at least `width` wide; the lit one clicked again sets the
// view back to the offsets (0). `hint` says where the notes are played from.
void arp_view_tabs(const deckwork::Theme& t, uint8_t& view, float width, std::string_view hint, TabRects* rects = nullptr);
// Wave (1), Pulse (2) and Filter (3), lit by `current`; a click asks for its kind, also the lit one.
void repoint_kind_tabs(const deckwork::Theme& t, uint8_t current, std::optional<uint8_t>& request, TabRects* rects = nullptr);
// Curve (0) and Rows (1); a click sets the view.
void vibrato_view_tabs(const deckwork::Theme& t, uint8_t& view, TabRects* rects = nullptr);

}  // namespace instrument
