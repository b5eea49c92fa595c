// The metronome options popup's contents, the New song dialog's rows and what its choices
// make, and the Import tab's frame (header strip, close button, scroll area).
//
//   toolbar's Metronome popup, each frame:   pages::draw_metro_options(theme)
//   New song dialog, each frame:             pages::new_song_rows(choice, hints, theme); on accept
//                                            the App makes lib::new_song(pages::song_from_choice(c))
//   middle panel's Import tab, each frame:   if (pages::draw_import_tab_frame(st, theme, rect, requests))
//                                            the tab is to close
//
// Thread contract: UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import_page.h"
#include "sidcore/song/song.h"

#include "deckwork/interact.h"
#include "deckwork/theme.h"

namespace pages {

// The seven rows of the metronome popup; the area the grid took, none without a song.
// `controls`, when given, gets the segmented controls' rectangles by row label.
std::optional<ImRect> draw_metro_options(const deckwork::Theme& theme,
                                         std::vector<std::pair<std::string, ImRect>>* controls = nullptr);

struct NewSongChoice {
  double bpm = tempo_bpm_default();
  uint8_t signature = 2;   // 0..6: 2/4 3/4 4/4 5/4 6/8 7/8 12/8
  uint8_t resolution = 1;  // 0..2: 1/8 1/16 1/32
  bool multispeed = true;
  static double tempo_bpm_default();
};
struct NewSongHints {
  uint8_t calls_needed = 1;
  std::optional<std::vector<double>> playable;  // while multispeed is off
  std::array<bool, 7> time_sig_warn{};
  std::array<bool, 3> resolution_warn{};
  bool escape_pressed = false;  // Escape went down in this frame
  bool text_focus = false;      // a text field held the keyboard focus at the end of the last frame
};
// One row of the dialog's summary: the value, the name of the setting, a note.
struct NewSongSummaryRow {
  std::string value, name, note;
};
uint32_t ticks_a_quarter(const NewSongChoice& c);
uint32_t ticks_a_beat(const NewSongChoice& c);
// What the rows show for the choice this frame.
NewSongHints new_song_hints(const NewSongChoice& c);
// The slider's setter: the nearest playable BPM (the lower at equal distance).
double snap_bpm(double bpm, const std::optional<std::vector<double>>& playable);
// The four asking rows; the dialog owns the choice. `bpm_box` gets the typed BPM box.
void new_song_rows(NewSongChoice& c, const NewSongHints& hints, const deckwork::Theme& theme,
                   ImRect* bpm_box = nullptr);
// The six summary rows ("Tempo (frames/tick)", "Swing", "Calls a frame", "Time signature",
// "Ticks a beat", "BPM"); the Calls a frame note is in the alert colour when more than one call
// is needed, the BPM note when the BPM reached is more than 0.5 from the one asked for.
void new_song_summary_rows(const std::vector<NewSongSummaryRow>& rows, const deckwork::Theme& theme,
                           double bpm_reached, double bpm, uint8_t calls_needed);
// Where the slider of `width` points puts each playable BPM, left to right, leaving out a mark
// closer than 3 points to the last one kept (x from the slider's left edge).
std::vector<float> bpm_mark_xs(const std::vector<double>& playable, float width, float handle_radius);
// The blank song the choice makes.
Song song_from_choice(const NewSongChoice& c);

// The Import tab's header, scroll area and body; true when its close button was clicked.
bool draw_import_tab_frame(ImportPageState& st, const deckwork::Theme& theme, const ImRect& rect,
                           app::Requests& requests);

}  // namespace pages
