// Everything a computer key, a MIDI control, a KONTROL button or a menu entry can set off is one
// Action; the compiled-in action table names each one once (its id in the keys files and in
// midi.txt, its label on the Keys page, the keys it ships with, the places it is heard).
// The table is constant; everything here may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keys {

// The action kinds 0 to 135. A family (legato, arp, arp speed, record-arm, marker, arm, page,
// note) tells its member by the parameter byte.
namespace kind {
enum : uint8_t {
  VibRate = 0, VibDepth = 1, VibDelay = 2,
  EnvAttack = 3, EnvDecay = 4, EnvSustain = 5, EnvRelease = 6,
  Octave = 7, Instr = 8, OctUp = 9, OctDown = 10, InstrUp = 11, InstrDown = 12,
  Legato = 13, Arp = 14, ArpSpeed = 15, RecArm = 16,  // parameter: voice 0 to 2
  ToStart = 17, Play = 18, Stop = 19, Record = 20, Metronome = 21, Loop = 22, Chase = 23,
  RecStart = 24, RecEnd = 25, SetStart = 26, SetLoop = 27, SetEnd = 28,
  PlayTop = 29, PlayClip = 30, ClipBack = 31, ClipNext = 32, LoopStart = 33, LoopEnd = 34,
  MarkerPrev = 35, MarkerNext = 36,
  Marker = 37,  // parameter: marker index 0 to 8
  Arm = 38,     // parameter: 0 to 2 the voice, 3 the voice in focus
  VoicesLegato = 39, VoicesRecArm = 40, VoicesMute = 41, VoicesSolo = 42,
  Anchor = 43, Undo = 44, Redo = 45, Flip = 46, History = 47, Preferences = 48,
  Copy = 49, Cut = 50, Paste = 51, CopyWith = 52, Delete = 53, SelectAll = 54, Duplicate = 55,
  DuplicateLinked = 56,
  New = 57, NewInstance = 58, Open = 59, Save = 60, SaveAs = 61,
  Help = 62, Lens = 63, FullScreen = 64, Fill = 65, TransportWindow = 66, Inspector = 67,
  Close = 68, Fit = 69, FitRows = 70, Flash = 71,
  Page = 72,  // parameter: page index 0 to 9
  Pages = 73, PageBack = 74, PageFwd = 75,
  TlLeft = 76, TlRight = 77, TlUp = 78, TlDown = 79,
  TlAddLeft = 80, TlAddRight = 81, TlAddUp = 82, TlAddDown = 83, OpenAt = 84, OpenSelected = 85,
  NotesUp = 86, NotesDown = 87, NotesOctUp = 88, NotesOctDown = 89, NotesEarlier = 90,
  NotesLater = 91, NotesPrev = 92, NotesNext = 93, NotesSelPrev = 94, NotesSelNext = 95,
  Tie = 96, Glide = 97, Quantize = 98, ClipHear = 99, ClipFit = 100, ClipFitRows = 101,
  ClipZoomSel = 102, ClipShadows = 103, ClipArp = 104, ClipVoiceUp = 105, ClipVoiceDown = 106,
  ClipDrums = 107, ClipFollow = 108,
  InstrPrev = 109, InstrNext = 110,
  RowUp = 111, RowDown = 112, RowsUp = 113, RowsDown = 114, ColLeft = 115, ColRight = 116,
  ClipStart = 117, ClipEnd = 118, SongStart = 119, SongEnd = 120, SelUp = 121, SelDown = 122,
  SelLeft = 123, SelRight = 124, RowIns = 125, RowDel = 126, RowsIns = 127, RowsDel = 128,
  Clear = 129, GateOff = 130, GateOn = 131, RetroTie = 132, RetroGlide = 133,
  Note = 134,  // parameter: 0 to 28 semitones from the C of the octave below Oct
  Quit = 135,
};
inline constexpr uint8_t kCount = 136;
inline constexpr uint8_t kNone = 255;  // "no action" where a field needs one (MIDI learn target)
}  // namespace kind

// Whether the parameter byte tells the members of this kind apart.
constexpr bool is_parametrised(uint8_t k) {
  return k == kind::Legato || k == kind::Arp || k == kind::ArpSpeed || k == kind::RecArm ||
         k == kind::Marker || k == kind::Arm || k == kind::Page || k == kind::Note;
}

// One action: its kind and, for the eight families, which member.
struct Action {
  uint8_t kind = 0;
  uint8_t param = 0;
  // Equal kinds, and for the families equal parameters too; other kinds ignore the parameter.
  friend constexpr bool operator==(Action a, Action b) {
    return a.kind == b.kind && (!is_parametrised(a.kind) || a.param == b.param);
  }
  static constexpr Action none() { return {kind::kNone, 0}; }
  constexpr bool is_none() const { return kind == kind::kNone; }
  constexpr bool is_note() const { return kind == kind::Note; }
};

// Modifier bits of a chord.
inline constexpr uint8_t kCtrl = 1;     // the command key (Ctrl here)
inline constexpr uint8_t kShift = 2;
inline constexpr uint8_t kAlt = 4;
inline constexpr uint8_t kPlace = 8;    // taken by its position on a US keyboard
inline constexpr uint8_t kControl = 16; // a control key apart from the command key: never pressed here

// One key (index 0 to 144, see keys.h) with its modifiers.
struct KeyChord {
  uint8_t key = 0;
  uint8_t mods = 0;
  friend constexpr bool operator==(KeyChord, KeyChord) = default;
};

// The places an action is read in (bits of ActionDef::views).
inline constexpr uint8_t kTimeline = 1, kClipEditor = 2, kInstrumentEditor = 4, kTracker = 8,
                         kEverywhere = 15;

// A row's fixed key: 0 to 144 a key that cannot move (with `mods`), or one of the three below.
inline constexpr uint8_t kFixedNone = 145;  // an ordinary action whose keys the user sets
inline constexpr uint8_t kValueKnob = 146;  // turned by a MIDI knob, takes no keys
inline constexpr uint8_t kNoteKey = 147;    // one of the 29 keys of the computer piano
struct FixedKey {
  uint8_t key = kFixedNone;
  uint8_t mods = 0;
  constexpr bool is_real_key() const { return key < kFixedNone; }
  // Rows that take keys (and are written to and read from the keys files).
  constexpr bool takes_keys() const { return key == kFixedNone || key == kNoteKey; }
  friend constexpr bool operator==(FixedKey, FixedKey) = default;
};

// One row of the table.
struct ActionDef {
  std::string_view id;     // lower snake case, unique
  std::string_view label;  // what the Keys page and messages call it
  std::vector<KeyChord> shipped;  // 0 to 2 chords, in order
  FixedKey fixed;
  uint8_t views = kEverywhere;
  Action action;
  uint8_t group = 0;        // index into action_table()
  uint16_t position = 0;    // position in table order, 0 to 191
};

struct ActionGroup {
  std::string_view title;
  std::span<const ActionDef> rows;
};

inline constexpr std::size_t kActionRows = 192;
inline constexpr std::size_t kActionGroups = 15;

// The 15 groups in order ("Transport" ... "Note keys, Oct + 1"), each with its rows in order.
std::span<const ActionGroup> action_table();
// Every row in table order (192).
std::span<const ActionDef> action_rows();

// The first row in table order whose action equals `a`; null when none does.
const ActionDef* action_def(Action a);
// The row whose id is exactly `id`; null when none.
const ActionDef* action_def_by_id(std::string_view id);
// The position of `a`'s row in table order; none for an action no row matches.
std::optional<std::size_t> table_position(Action a);
// Both actions have a row and their views share a bit.
bool share_a_view(Action a, Action b);
// The chord of a row whose fixed key is a real key; none otherwise.
std::optional<KeyChord> fixed_chord_of(const ActionDef& def);
// The row's label with a capital first letter, a space and the group title in brackets:
// "Play / Pause (Transport)". Empty for an action with no row.
std::string action_title(Action a);
std::string action_title(const ActionDef& def);

// Ids of the family members, for the callers that name one: "page_3" is Action{Page, 2}.
inline constexpr Action note_action(uint8_t semitone) { return {kind::Note, semitone}; }
inline constexpr Action page_action(uint8_t index) { return {kind::Page, index}; }
// The note-key section (0 "Oct - 1", 1 "Oct", 2 "Oct + 1") of a note action.
inline constexpr uint8_t note_section(Action a) { return uint8_t(a.param / 12); }

}  // namespace keys

namespace app {
// The text with its first character in upper case (all of them when its upper case is several).
std::string capitalize_first(std::string_view text);
}  // namespace app
