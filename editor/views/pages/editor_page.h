// Preferences > Editor: the theme, text size, zoom, the clock, music data in hex, the FFT
// analyzer's tilt, smoothing and range, and how a take writes an Arp voice's chords. The page
// edits the values it is handed and says what changed; the App applies them and writes
// editor.txt. UI thread.
#pragma once

#include "deckwork/color.h"
#include "deckwork/controls/section.h"
#include "deckwork/theme.h"
#include "views/pages/settings_page.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pages {

struct EditorPageValues {
  int theme = 0;             // 0 Grey, 1 Navy
  float text_scale = 1.0f;   // 1 to 2 in quarters
  float zoom = 1.0f;         // 0.5 to 3
  bool clock_bars = false, hex_data = false;
  uint8_t fft_tilt = 0;      // "0" to "+6"
  uint8_t fft_smooth = 2;    // "Off", "1/12", "1/6", "1/3"
  int32_t fft_from = -84, fft_to = -12;
  uint16_t arp_window = 40;  // milliseconds, 0 to 250
  bool arp_names = true;
  std::array<deckwork::Color32, 3> voice_colours{};
  bool operator==(const EditorPageValues&) const = default;
};

struct EditorPageState {
  uint8_t wheel_voice = 0;  // the voice the colour wheel edits
  // The triple the wheel last showed and its colour, so a grey keeps its hue and saturation.
  deckwork::Hsv wheel_hsv{};
  deckwork::Color32 wheel_colour{};
  std::array<std::string, 3> hex_text{};  // the hex fields' text while edited
  // The controls' rectangles as last drawn, by name, for the tests.
  std::map<std::string, ImRect> drawn;
  // The Preferences window's page frames: one shared by Editor and Audio (the help beside them
  // follows one row), one for MIDI.
  SettingsPageState frame, midi_frame;
};

struct EditorPageResult {
  bool changed = false;   // some value changed
  bool save_now = false;  // the theme or the text size: editor.txt is written at once
};

// The play-along's timings the debug flag shows below the rows: how long MIDI notes waited for
// the engine and the spreads of the chords last struck on an Arp voice, both in milliseconds.
struct EditorDebugTimings {
  std::vector<float> note_waits;
  std::vector<float> chord_spreads;
};

inline constexpr const char* kNoMidiWaitYet = "No MIDI note played yet";
inline constexpr const char* kNoChordSpreadYet = "No chord struck yet";
// "mean 2.5 ms, highest 4.0 ms over 3 notes", or kNoMidiWaitYet for none.
std::string midi_wait_text(std::span<const float> waits);
// "12 0 31 ms", each spread in whole milliseconds in the list's order, or kNoChordSpreadYet.
std::string chord_spread_text(std::span<const float> spreads);

inline constexpr const char* kEditorPageDescription =
    "How the editor looks, and how a take writes an Arp voice's chords.";

// The voices' default colours: HSL (189, 1, 0.65), (45, 0.95, 0.62) and (140, 0.65, 0.6).
std::array<deckwork::Color32, 3> default_voice_colours();
// A colour as hue (0 to 1 of the turn), saturation and value.
deckwork::Hsv hsv_of(deckwork::Color32 c);
// "#" and six lower-case hex digits.
std::string hex_colour_text(deckwork::Color32 c);

// The zoom buttons: one tenth down (not below 0.5) or up (not above 3.0) from the nearest tenth.
float zoom_step_down(float z);
float zoom_step_up(float z);
// The FFT range kept in its bounds and at least 6 dB apart; `from_moved` says which field moved.
void keep_fft_range(int32_t& from, int32_t& to, bool from_moved);

// `rows`, when given, gets each row's label and band for the help beside the page. With
// `timings` the read-only rows "MIDI wait" and "Arp chord spread" follow the others.
EditorPageResult draw_editor_page(EditorPageState& st, const deckwork::Theme& theme, EditorPageValues& v,
                                  const ImRect& rect, SettingsRows* rows = nullptr,
                                  const EditorDebugTimings* timings = nullptr);

}  // namespace pages
