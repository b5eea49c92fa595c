// The program pickers of the instrument page: a button that shows the program the open
// instrument plays (its waveform program, its arpeggio) and opens the song's programs of that
// kind in a popup list beside it. Pointing at an entry plays the song with the instrument on
// it (a store audition, no undo step); a click takes it as one labelled step and closes the
// list; pointing at the own entry, pressing outside or closing the list puts the own program
// back.
#pragma once

#include "sidcore/song/song.h"

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace instrument {

// The hover preview every gallery shares: state 0 open and not previewing, 1 previewing, 2 no
// gallery; the entry previewed, whose program (instrument, slot), the frame the gallery was
// last drawn and the list's area grown by 4 points.
struct GalleryPreview {
  uint8_t state = 2;
  std::size_t entry = 0;
  uint8_t instrument = 0, slot = 0;
  int frame = -10;
  ImRect area;
};

// What the pickers keep between frames.
struct PickerState {
  GalleryPreview preview;
  uint8_t arp_list_view = 0;  // 0 offsets, 1 keyboard, 2 guitar (while the App hands none)
  std::optional<std::pair<uint16_t, std::string>> name_edit;  // the name being typed (lane, text)
  int name_frame = -10;  // the frame the name field was last drawn
  int list_frame = -10;  // the frame a list was last drawn
  bool close_list = false;  // Escape was pressed while a list was open: close it
  std::optional<ImRect> lanes_column;  // the LANES column as the last frame placed it
  // Where the last frame drew the pickers' parts ("wave picker", "arp cell 2", ...), for tests.
  std::vector<std::pair<std::string, ImRect>> rects;
};

// ---- Entries, read from the song as it stands before any audition

struct ArpChoice {
  std::vector<uint16_t> lanes;   // every lane holding this arpeggio
  std::optional<uint16_t> pick;  // the lane a click takes: the first that is not the own lane
  Song::Arpeggio arp;
  std::string name;
  std::string players;                 // one line an instrument that plays it
  std::optional<std::string> refusal;  // why it cannot be deleted
  std::size_t instruments = 0, commands = 0;
};
struct ArpChoices {
  uint16_t own_lane = 0;
  std::vector<ArpChoice> entries;
};
std::optional<ArpChoices> arpeggio_list(uint8_t instr);

// A waveform program's take: a lane to join (with the first-frame byte to set, when asked),
// nothing to do, or why the instrument cannot take it.
struct WaveTake {
  uint16_t lane = 0;
  bool set_first = false;
  uint8_t first = 0;
};
struct WaveChoice {
  std::vector<uint16_t> lanes;
  std::vector<uint8_t> steps;
  std::size_t loop = 0;
  std::size_t users = 0;
  std::string players;
  std::variant<std::monostate, WaveTake, std::string> take;
};
struct WaveChoices {
  uint16_t own_lane = 0;
  std::vector<WaveChoice> entries;
};
std::optional<WaveChoices> wave_program_list(uint8_t instr);
// The step a waveform program loops from, counted among its steps: the loop less one when it
// leaves the first frame (which is then no step of the program), else 0.
inline std::size_t wave_loop_step(const Song::WaveProgram& w) { return w.repeat ? std::size_t(w.repeat) - 1 : 0; }

// A curve the pulse, filter or vibrato slot can take: its label, rows and loop row, its lane,
// how many instruments play it, how far it plays from the open curve, why it cannot be deleted.
struct CurveChoice {
  std::string label;
  std::vector<CurveRow> rows;
  std::size_t loop = 0;
  uint16_t lane = 0;
  std::size_t users = 0;
  bool identical = false;
  float distance = 0;
  std::optional<std::string> refusal;
};
struct CurveChoices {
  uint16_t open_lane = 0;
  std::vector<CurveRow> open_rows;
  std::size_t open_loop = 0;
  std::string open_name;
  std::vector<CurveChoice> entries;  // the open curve, the identical ones, then by distance
};
// None without a song or when the slot's lane is outside the song.
std::optional<CurveChoices> curve_gallery_entries(uint8_t instr, uint8_t slot);

// The first entry whose lanes hold `lane`.
template <class E>
std::optional<std::size_t> own_entry(const std::vector<E>& entries, uint16_t lane) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (uint16_t l : entries[i].lanes)
      if (l == lane) return i;
  return std::nullopt;
}
// The own entry first, then the others in `order`.
std::vector<std::size_t> own_first_order(std::optional<std::size_t> own, const std::vector<std::size_t>& order);
// The arpeggios' order: named A to Z (case folded), unnamed last, the song's order kept on ties;
// the own entry first.
std::vector<std::size_t> arp_display_order(const std::vector<ArpChoice>& entries, std::optional<std::size_t> own);

// Where a list opens beside a button: its columns (1 to 3) and whether to the left, from the
// room right (and left) of the button in the window.
struct ListPlace {
  int columns = 1;
  bool left = false;
};
ListPlace list_place(float room_right, float room_left);
// The list's height budget from the room under the button's top.
float list_height(float room_below);

// ---- The pickers, drawn at the layout cursor

// `users`: the lane strip's hover text naming the instruments that play the program, added
// under the button's own; empty where a picker stands alone.
void wave_picker(PickerState& ps, const deckwork::Theme& t, uint8_t instr, std::string_view users = {});
// `view`: what the arpeggio cells show, 0 offsets, 1 keyboard, 2 guitar; the list's tabs set it.
void arp_picker(PickerState& ps, const deckwork::Theme& t, uint8_t instr, uint8_t& view, std::string_view users = {});
// The curve picker of a pulse (2), filter (3) or vibrato (4) slot that plays a curve.
void curve_picker(PickerState& ps, const deckwork::Theme& t, uint8_t instr, uint8_t slot, std::string_view users = {});
// Ends a preview whose gallery is gone: a press outside its list, a frame it was not drawn in,
// or the store's audition ended by another edit. Run once a frame before the pickers.
void watch_preview(GalleryPreview& p);
// Run by the App each frame before the page: ends a preview whose list is gone; with `escape`
// pressed while a list is open, closes it and puts the own program back. Whether it took the
// Escape.
bool picker_frame_watch(PickerState& ps, bool escape);
// A name typed into a list closed before the field let go is kept as the field would keep it.
void watch_name_edit(PickerState& ps);

}  // namespace instrument
