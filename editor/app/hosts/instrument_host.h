// The instrument page in the middle panel: what the App hands the page each frame and what it
// does with the page's request (the open and entry instrument, the instrument solo and mute
// sets the timeline's headers keep, the App's numbers after a removal or a sort).
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>

namespace deckwork { struct Theme; }

namespace app {

struct App;

inline constexpr uint8_t kInstrumentFocus = 5;  // App::focus_region while the page was clicked last

// One frame of the instrument page in `r`.
void instrument_tab(App& a, const ImRect& r, const deckwork::Theme& t);
// Opens the instrument page on instrument `n` (a double click on an instrument's name).
void open_instrument_page(App& a, uint8_t n);
// After the history moved from step `from` to step `to`: the App's instrument numbers (the open
// and entry instrument, the picks, the solo and mute sets, the play-along voices') follow the
// instruments through every sort and removal the move undid or redid.
void follow_instrument_renumbers(App& a, uint64_t from, uint64_t to);

}  // namespace app
