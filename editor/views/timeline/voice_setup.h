// A voice's play-along setup, the body of the menu a right-click on its track header opens: the
// instrument and octave its keys play at, where its keys come from and which of a controller's
// keys, and its Arp mode, order and speed. The panel draws what it is handed and reports what the
// musician changed; the App applies it (and writes midi.txt for the keys' source and range).
// UI thread.
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// Where a voice's keys come from: any controller and the computer's keys, the computer's keys
// alone, or one controller (by its place in the list).
struct VoiceKeysFrom {
  enum Kind : uint8_t { Any = 0, Computer = 1, Controller = 2 };
  Kind kind = Any;
  std::size_t controller = 0;
  bool operator==(const VoiceKeysFrom&) const = default;
};

struct VoiceSetupEnv {
  const deckwork::Theme& theme;
  int theme_index = 0;  // 0 Grey, 1 Navy
  uint8_t voice = 0;
  std::vector<std::string> instrument_names{};  // of the current song
  uint8_t last_instrument = 0;                // the instrument count less one, at most 63
  std::optional<uint8_t> own_instrument{}, own_octave{};
  uint8_t toolbar_instrument = 0, toolbar_octave = 3;
  VoiceKeysFrom keys_from{};
  std::vector<std::string> controllers{};  // labels, in list order
  std::pair<uint8_t, uint8_t> range{0, 127};  // the giving controller's, for this voice
  bool range_learning = false;                // a range learn runs for this voice
  bool arp = false;
  uint8_t arp_order = 0, arp_speed = 0;  // speed: frames a step less one
  // Draws the MIDI part of the menu (Learn MIDI for the voice's Arp); true when it was used.
  std::function<bool()> learn_part{};
  // Draws a controller's number badge at the point (left, vertically centred); its rectangle.
  std::function<ImRect(ImVec2, std::size_t)> badge{};
};

// What the panel keeps between frames.
struct VoiceSetupState {
  std::string instrument_text;  // the Instrument field's text while it is edited
  std::string low_text, high_text;
  // The controls' rectangles as last drawn, by name ("instrument", "octave", "any", "computer",
  // "controller N", "low", "high", "every_key", "learn", "arp", "order", "speed",
  // "instrument_x", "octave_x"), for the help and the tests.
  std::map<std::string, ImRect> drawn;
};

struct VoiceSetupResult {
  std::optional<std::optional<uint8_t>> instrument, octave;  // the voice's own, or none
  std::optional<VoiceKeysFrom> keys_from;
  std::optional<std::pair<uint8_t, uint8_t>> range;  // sorted
  bool toggle_range_learn = false;
  bool toggle_arp = false;
  std::optional<uint8_t> arp_order, arp_speed;
  bool close = false;  // the MIDI part was used
};

// A typed instrument number: the text before the first ":", trimmed, read as hexadecimal that
// fits a byte, an optional leading "+"; none for anything else.
std::optional<uint8_t> instrument_number_parser(std::string_view text);
// The Speed field's text for frames a step (1 to 16).
std::string arp_speed_text(unsigned frames);

// The menu's body in the open popup: the caption, the grid of rows, the MIDI part.
VoiceSetupResult voice_header_menu(VoiceSetupState& st, const VoiceSetupEnv& env);

}  // namespace app
