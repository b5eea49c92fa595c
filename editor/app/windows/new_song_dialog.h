// The New song dialog: the settings it opens with, what a tempo asked for comes to in the song's
// own settings (frames a tick, swing cycle, calls a frame) with the texts the window shows, and
// the window's body.
//
//   File > New Project / its key:  app.new_song_dialog = new_song_dialog_defaults()
//   dialog host, each frame:       new_song_dialog(settings, view, theme, answer)
//
// Thread contract: UI thread (the pure functions: any thread).
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The time signatures and resolutions the dialog offers, by index.
struct TimeSigRow {
  const char* label;
  uint8_t beats, note;
};
inline constexpr std::array<TimeSigRow, 7> kNewSongTimeSigs{{
    {"2/4", 2, 4}, {"3/4", 3, 4}, {"4/4", 4, 4}, {"5/4", 5, 4}, {"6/8", 6, 8}, {"7/8", 7, 8}, {"12/8", 12, 8}}};
inline constexpr std::array<const char*, 3> kNewSongResolutions{"1/8", "1/16", "1/32"};
inline constexpr std::array<uint32_t, 3> kNewSongTicksWhole{8, 16, 32};
// PAL frames a second: 985248.6111 cycles a second over 19656 cycles a frame.
inline constexpr double kPalFramesASecond = 50.12457321485099;

// The indexes of a song's time signature and of its ticks a whole note (beat note x beat ticks).
uint8_t time_sig_index(uint8_t beats, uint8_t note);
uint8_t resolution_index(uint32_t ticks_a_whole_note);
// The dialog's settings for a song's settings: its tempo as BPM, its two indexes, multispeed on.
NewSongSettings new_song_settings_of(const Params& p);
// The built-in blank song's tempo; the dialog opens on it.
NewSongSettings new_song_dialog_defaults();

// One row of the "The song's settings" grid; `warn` draws the note in the warning colour.
struct NewSongRow {
  std::string name, value, note;
  bool warn = false;
};
// What the settings come to.
struct NewSongSummary {
  uint32_t tempo = 0;            // the fitted word: swing | frames a tick << 16 | calls << 24
  uint32_t base = 0, calls = 1;  // frames (calls) a tick, calls a frame
  std::vector<uint32_t> steps;   // the swing cycle's tick lengths
  uint32_t ticks_quarter = 4, ticks_beat = 4;
  std::string unit, mean_text;
  double result_bpm = 0;
  std::array<NewSongRow, 6> rows;
  std::string formula;
};
NewSongSummary new_song_summary(const NewSongSettings& s);
// A number with two decimals, trailing zeros (and a bare point) dropped: 6, 6.25, 6.5.
std::string short_number(double v);

// What the host hands the body beyond the settings.
struct NewSongView {
  uint8_t calls_needed = 1;                      // at most 16 calls a frame
  std::optional<std::vector<double>> playable;   // while multispeed is off
  std::array<bool, 7> time_sig_warn{};
  std::array<bool, 3> resolution_warn{};
};
NewSongView new_song_view(const NewSongSettings& s);

// The body, drawn with its top-left at the current cursor of the current window; the button
// row sets `answer` (true Create, false Cancel); `bpm_box` gets the typed BPM box. Returns the
// body's size.
ImVec2 new_song_dialog(NewSongSettings& s, const NewSongView& view, const deckwork::Theme& theme,
                       std::optional<bool>& answer, ImRect* bpm_box = nullptr);

// Once a frame while the dialog is open: a BPM that is not finite becomes the default's, any
// other is held within 30 to 300; true when the settings changed from `before`.
bool settle_new_song_settings(NewSongSettings& s, const NewSongSettings& before);
// The answer: Create closes the dialog and asks for the new song (asking to save first when the
// song has unsaved changes); Cancel closes it.
void answer_new_song(App& app, bool create);
// Enter answers Create while no text field has the keyboard.
bool new_song_enter_pressed(const App& app);

}  // namespace app
