// The Inspector: what the user picked where they last worked (lane events on the timeline,
// notes and commands in the clip editor, instruments in the instrument list), one row per value
// they hold, shown once as the value they share or "mixed", and the one edit a row hands back to
// go to all of them. The rows are rebuilt from the song and the picks every frame; the App owns
// the picks and acts on the edit. UI thread only.
#pragma once

#include "sidcore/store/lib_inspector.h"

#include "deckwork/theme.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace timeline {

struct LaneEventRef;

// What a row edits: the commands at some places, the velocities or instruments of some steps of
// a pattern, or one field of some instruments. Only the picked things that gave the row a value.
struct InspectorTarget {
  enum class Kind : uint8_t { Commands, NoteVelocities, NoteInstruments, InstrumentField };
  Kind kind = Kind::Commands;
  // Commands
  lib::PartKind part = lib::PartKind::Plain;
  uint64_t part_index = 0;
  uint8_t command_kind = 0;
  std::vector<lib::CommandPlace> places;
  // Notes
  uint8_t pattern = 0;
  std::vector<uint64_t> steps;
  // Instrument field (sweep kind 2 pulse, 3 filter, for the sweep field only)
  lib::InstrumentField field = lib::InstrumentField::Attack;
  uint8_t sweep_kind = 0, sweep_index = 0;
  std::vector<uint64_t> instruments;
};

struct InspectorRow {
  enum class Kind : uint8_t { Header, Note, Value, Toggle, InstrumentPick };
  Kind kind = Kind::Header;
  std::string text;              // a header's or note's text, a value's or toggle's label
  InspectorTarget target;
  std::vector<int32_t> values;   // one per picked thing with a value (a toggle's 0 or 1, the instruments)
  int32_t min = 0, max = 0;
  bool hex = false, is_signed = false;
};

// A value set in a row, for every thing of its target.
struct InspectorEdit {
  InspectorTarget target;
  int32_t value = 0;
};

// Where the user last worked (the App's focus region): 0 the timeline, 1 the clip editor's note
// area, 2 its command lane, 3 the instrument list, 4 the clip list.
enum class InspectorFocus : uint8_t { Timeline = 0, ClipNotes = 1, ClipCommands = 2, Instruments = 3, ClipList = 4 };

// What the Inspector reads, handed over by the App each frame.
struct InspectorInputs {
  uint8_t focus = 0;
  std::span<const LaneEventRef> lane_events;
  std::optional<std::pair<std::size_t, std::size_t>> clip;  // the open clip: voice, index
  std::span<const uint64_t> note_ids, mark_ids;              // picked in the clip editor
  uint64_t open_instrument = 0;
  uint64_t instrument_picks = 0;  // bit n: instrument n picked in the instrument list
  // A gate-lead change waiting for the pointer's release: its instruments and value.
  const std::optional<std::pair<std::vector<uint64_t>, uint8_t>>* pending_gate_lead = nullptr;
  bool detached = false;
  bool hex_data = false;
};

// The title and the rows of one frame.
struct InspectorContent {
  std::string title;
  std::vector<InspectorRow> rows;
};
InspectorContent inspector_content(const InspectorInputs& in);

// The Inspector's request of one frame: flip between its own window and the main window's panel,
// or apply an edit.
struct InspectorResult {
  bool toggle_detached = false;
  std::optional<InspectorEdit> edit;
};
// Draws the Inspector at the layout cursor of the current window: the Detach/Attach button, the
// title, a separator and the rows (or the hint without rows).
InspectorResult draw_inspector(const InspectorInputs& in, const deckwork::Theme& theme);

// ---- The row builders, in the order the Inspector calls them

// The rows of the commands at the places; the number of commands found.
std::size_t command_inspector_rows(std::span<const lib::CommandPlace> places, std::vector<InspectorRow>& rows);
// The places of the picked lane marks of the open clip (mark id = step x 4 + row: 0 the clip's
// command cells, 1 the voice's lane, 2 the global lane, 3 the velocities, never a command).
std::vector<lib::CommandPlace> picked_command_places(std::span<const uint64_t> mark_ids,
                                                     const lib::PatternWindow& window, std::size_t voice);
// The note rows of the picked notes of the window; the number of notes.
std::size_t note_inspector_rows(std::span<const uint64_t> note_ids, const lib::PatternWindow& window,
                                std::vector<InspectorRow>& rows);
// The instruments inspected: every picked one below `count` when the open one is picked, else
// the open one alone.
std::vector<uint64_t> inspected_instruments(uint64_t open, uint64_t picks, std::size_t count);
void instrument_inspector_rows(std::span<const uint64_t> instruments,
                               const std::optional<std::pair<std::vector<uint64_t>, uint8_t>>* pending_gate_lead,
                               std::vector<InspectorRow>& rows);

// "03: Bass", or the two digits alone for an instrument with no name.
std::string instrument_pick_label(std::size_t i, std::span<const std::string> names);
// A value as a row shows it ("mixed" when the values differ).
std::string inspector_value_text(const InspectorRow& row, bool hex_data);

// Draws the rows in a two-column grid at the layout cursor; the edit of the row changed this
// frame (the later one when two are).
std::optional<InspectorEdit> draw_inspector_rows(std::span<const InspectorRow> rows, const deckwork::Theme& theme,
                                                 std::span<const std::string> names, bool hex_data);

}  // namespace timeline
