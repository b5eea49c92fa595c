/*
 * Holds the list of the program's actions with their shipped keys and answers lookups in it. The
 * rows stand in kRows as text and numbers; the first call that reaches table() parses their chords
 * into ActionDef rows and cuts these into one span per group, and later calls read that same
 * constant table. Lookups scan the rows by action or by id and hand out pointers into it. Row
 * order matters: it sets each row's position and must follow the group numbers.
 */
#include "ui/actions.h"

#include "ui/keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace keys {

namespace {

// One row as written below: the shipped keys and the fixed key in the keys files' form.
struct RowSource {
  // Index into kGroupTitles and, once built, into the table's groups. Rows of one group must stand
  // together and the numbers must rise from 0, or table() cuts the spans wrongly.
  uint8_t group;
  // The id must be unique, as action_def_by_id stops at the first match. Labels may repeat.
  std::string_view id, label;
  // Together these make the row's Action. param tells rows of one kind apart: marker_1 to marker_9
  // hold 0 to 8, page_10 holds 9, and the arm rows hold 0 to 2 for V1 to V3 and 3 for the voice in
  // focus.
  uint8_t kind, param;
  std::string_view shipped;  // chords separated by ", "
  // A mask of the views the action belongs to, tested by share_a_view. One chord can so serve
  // several rows: Up is on tl_up, notes_up, instr_prev and row_up, each with a different view
  // constant.
  uint8_t views;
  // Kept apart from shipped, so a row can have both: close has Escape in each, while copy has only
  // the fixed Ctrl+C.
  std::string_view fixed;    // "" none, "knob" value knob, "note" note key, else the chord
};

// In the order of the group numbers in kRows. A title too many fails to compile, but one too few
// leaves the last title empty without any message, so a new group needs its title at its own index
// as well as a higher kActionGroups.
constexpr std::array<std::string_view, kActionGroups> kGroupTitles = {
    "Transport",
    "Play-along",
    "Envelope",
    "Vibrato",
    "Edit",
    "File",
    "View",
    "Pages",
    "Timeline",
    "Clip editor",
    "Instrument editor",
    "Tracker",
    "Note keys, Oct - 1",
    "Note keys, Oct",
    "Note keys, Oct + 1",
};

namespace k = kind;

// A row's index becomes its position, so a row put in the middle moves every row after it. The
// note rows go by twelves: param counts semitones from the lowest C and the group is 12 + param /
// 12, so note_16 falls in 12 + 1 = 13 and is an E, four semitones above note_12. A chord alone
// doesn't name one action: S ships on both voices_solo and note_1, each marked kEverywhere.
constexpr RowSource kRows[] = {
    {0, "play", "Play / Pause", k::Play, 0, "Space, F2", uint8_t(kEverywhere), ""},
    {0, "play_top", "play from the top", k::PlayTop, 0, "F1", uint8_t(kEverywhere), ""},
    {0, "play_clip", "play the clip, round and round", k::PlayClip, 0, "F3", uint8_t(kEverywhere), ""},
    {0, "stop", "Stop", k::Stop, 0, "", uint8_t(kEverywhere), ""},
    {0, "to_start", "Rewind to start", k::ToStart, 0, "", uint8_t(kEverywhere), ""},
    {0, "clip_back", "to the clip's start, or the one before", k::ClipBack, 0, "Ctrl+Left", uint8_t(kTimeline | kClipEditor), ""},
    {0, "clip_next", "to the clip's end, or the one after", k::ClipNext, 0, "Ctrl+Right", uint8_t(kTimeline | kClipEditor), ""},
    {0, "loop_start", "to the locator start point", k::LoopStart, 0, "Ctrl+Up", uint8_t(kTimeline | kClipEditor), ""},
    {0, "loop_end", "to the locator end point", k::LoopEnd, 0, "Ctrl+Down", uint8_t(kTimeline | kClipEditor), ""},
    {0, "marker_prev", "to the marker before", k::MarkerPrev, 0, "", uint8_t(kEverywhere), ""},
    {0, "marker_next", "to the marker after", k::MarkerNext, 0, "", uint8_t(kEverywhere), ""},
    {0, "marker_1", "to marker 1", k::Marker, 0, "", uint8_t(kEverywhere), ""},
    {0, "marker_2", "to marker 2", k::Marker, 1, "", uint8_t(kEverywhere), ""},
    {0, "marker_3", "to marker 3", k::Marker, 2, "", uint8_t(kEverywhere), ""},
    {0, "marker_4", "to marker 4", k::Marker, 3, "", uint8_t(kEverywhere), ""},
    {0, "marker_5", "to marker 5", k::Marker, 4, "", uint8_t(kEverywhere), ""},
    {0, "marker_6", "to marker 6", k::Marker, 5, "", uint8_t(kEverywhere), ""},
    {0, "marker_7", "to marker 7", k::Marker, 6, "", uint8_t(kEverywhere), ""},
    {0, "marker_8", "to marker 8", k::Marker, 7, "", uint8_t(kEverywhere), ""},
    {0, "marker_9", "to marker 9", k::Marker, 8, "", uint8_t(kEverywhere), ""},
    {0, "record", "Record", k::Record, 0, "", uint8_t(kEverywhere), ""},
    {0, "metronome", "Metronome", k::Metronome, 0, "", uint8_t(kEverywhere), ""},
    {0, "loop", "Loop", k::Loop, 0, "", uint8_t(kEverywhere), ""},
    {0, "chase", "Chase notes", k::Chase, 0, "", uint8_t(kEverywhere), ""},
    {0, "set_start", "Set locator start point", k::SetStart, 0, "", uint8_t(kEverywhere), ""},
    {0, "set_loop", "Set locator loop point", k::SetLoop, 0, "", uint8_t(kEverywhere), ""},
    {0, "set_end", "Set locator end point", k::SetEnd, 0, "", uint8_t(kEverywhere), ""},
    {0, "rec_start", "Record range start", k::RecStart, 0, "", uint8_t(kEverywhere), ""},
    {0, "rec_end", "Record range end", k::RecEnd, 0, "", uint8_t(kEverywhere), ""},
    {1, "arm", "arm the voice in focus", k::Arm, 3, "F4", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {1, "arm_v1", "arm V1", k::Arm, 0, "Shift+1", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {1, "arm_v2", "arm V2", k::Arm, 1, "Shift+2", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {1, "arm_v3", "arm V3", k::Arm, 2, "Shift+3", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {1, "oct_down", "octave down", k::OctDown, 0, "F5", uint8_t(kEverywhere), ""},
    {1, "oct_up", "octave up", k::OctUp, 0, "F6", uint8_t(kEverywhere), ""},
    {1, "instr_down", "previous instrument", k::InstrDown, 0, "F7", uint8_t(kEverywhere), ""},
    {1, "instr_up", "next instrument", k::InstrUp, 0, "F8", uint8_t(kEverywhere), ""},
    {1, "octave", "Oct", k::Octave, 0, "", uint8_t(kEverywhere), "knob"},
    {1, "instr", "Instr", k::Instr, 0, "", uint8_t(kEverywhere), "knob"},
    {1, "legato_v1", "V1 legato", k::Legato, 0, "", uint8_t(kEverywhere), ""},
    {1, "legato_v2", "V2 legato", k::Legato, 1, "", uint8_t(kEverywhere), ""},
    {1, "legato_v3", "V3 legato", k::Legato, 2, "", uint8_t(kEverywhere), ""},
    {1, "arp_v1", "V1 arpeggio", k::Arp, 0, "", uint8_t(kEverywhere), ""},
    {1, "arp_v2", "V2 arpeggio", k::Arp, 1, "", uint8_t(kEverywhere), ""},
    {1, "arp_v3", "V3 arpeggio", k::Arp, 2, "", uint8_t(kEverywhere), ""},
    {1, "arp_speed_v1", "V1 arpeggio speed", k::ArpSpeed, 0, "", uint8_t(kEverywhere), "knob"},
    {1, "arp_speed_v2", "V2 arpeggio speed", k::ArpSpeed, 1, "", uint8_t(kEverywhere), "knob"},
    {1, "arp_speed_v3", "V3 arpeggio speed", k::ArpSpeed, 2, "", uint8_t(kEverywhere), "knob"},
    {1, "rec_arm_v1", "V1 record-arm", k::RecArm, 0, "", uint8_t(kEverywhere), ""},
    {1, "rec_arm_v2", "V2 record-arm", k::RecArm, 1, "", uint8_t(kEverywhere), ""},
    {1, "rec_arm_v3", "V3 record-arm", k::RecArm, 2, "", uint8_t(kEverywhere), ""},
    {1, "voices_legato", "legato on the play-along voices", k::VoicesLegato, 0, "L", uint8_t(kEverywhere), ""},
    {1, "voices_rec_arm", "record-arm the play-along voices", k::VoicesRecArm, 0, "R", uint8_t(kEverywhere), ""},
    {1, "voices_mute", "mute the play-along voices", k::VoicesMute, 0, "M", uint8_t(kEverywhere), ""},
    {1, "voices_solo", "solo the play-along voices", k::VoicesSolo, 0, "S", uint8_t(kEverywhere), ""},
    {2, "env_attack", "Envelope Attack", k::EnvAttack, 0, "", uint8_t(kEverywhere), "knob"},
    {2, "env_decay", "Envelope Decay", k::EnvDecay, 0, "", uint8_t(kEverywhere), "knob"},
    {2, "env_sustain", "Envelope Sustain", k::EnvSustain, 0, "", uint8_t(kEverywhere), "knob"},
    {2, "env_release", "Envelope Release", k::EnvRelease, 0, "", uint8_t(kEverywhere), "knob"},
    {3, "vib_rate", "Vibrato Rate", k::VibRate, 0, "", uint8_t(kEverywhere), "knob"},
    {3, "vib_depth", "Vibrato Depth", k::VibDepth, 0, "", uint8_t(kEverywhere), "knob"},
    {3, "vib_delay", "Vibrato Delay", k::VibDelay, 0, "", uint8_t(kEverywhere), "knob"},
    {4, "undo", "undo", k::Undo, 0, "Ctrl+Z", uint8_t(kEverywhere), ""},
    {4, "redo", "redo", k::Redo, 0, "Ctrl+Shift+Z, Ctrl+Y", uint8_t(kEverywhere), ""},
    {4, "flip", "flip to the step before and back", k::Flip, 0, "Ctrl+B", uint8_t(kEverywhere), ""},
    {4, "history", "the history window", k::History, 0, "Ctrl+Alt+Z", uint8_t(kEverywhere), ""},
    {4, "preferences", "Preferences", k::Preferences, 0, "Ctrl+P", uint8_t(kEverywhere), ""},
    {4, "copy", "copy", k::Copy, 0, "", uint8_t(kEverywhere), "Ctrl+C"},
    {4, "cut", "cut", k::Cut, 0, "", uint8_t(kEverywhere), "Ctrl+X"},
    {4, "paste", "paste", k::Paste, 0, "", uint8_t(kEverywhere), "Ctrl+V"},
    {4, "copy_with", "copy clip+instr/tables", k::CopyWith, 0, "Ctrl+Shift+C", uint8_t(kTimeline), ""},
    {4, "delete", "delete what is selected", k::Delete, 0, "Delete, Backspace", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {4, "select_all", "select every clip, or every note of the clip", k::SelectAll, 0, "Ctrl+A", uint8_t(kTimeline | kClipEditor), ""},
    {4, "duplicate", "duplicate clips or notes", k::Duplicate, 0, "Ctrl+D", uint8_t(kTimeline | kClipEditor), ""},
    {4, "duplicate_linked", "a linked copy of the selected clips after them", k::DuplicateLinked, 0, "Ctrl+Shift+D", uint8_t(kTimeline), ""},
    {4, "anchor", "anchor: Move automation lane entries with clips/notes", k::Anchor, 0, "", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {5, "new", "new project", k::New, 0, "Ctrl+N", uint8_t(kEverywhere), ""},
    {5, "new_instance", "new instance", k::NewInstance, 0, "Ctrl+Shift+N", uint8_t(kEverywhere), ""},
    {5, "open", "open", k::Open, 0, "Ctrl+O", uint8_t(kEverywhere), ""},
    {5, "save", "save", k::Save, 0, "Ctrl+S", uint8_t(kEverywhere), ""},
    {5, "save_as", "save as", k::SaveAs, 0, "Ctrl+Shift+S", uint8_t(kEverywhere), ""},
    {5, "quit", "quit", k::Quit, 0, "Ctrl+Q", uint8_t(kEverywhere), ""},
    {6, "help", "the help window", k::Help, 0, "F12", uint8_t(kEverywhere), ""},
    {6, "lens", "the help lens", k::Lens, 0, "Shift+F12", uint8_t(kEverywhere), ""},
    {6, "full_screen", "full screen", k::FullScreen, 0, "F11", uint8_t(kEverywhere), ""},
    {6, "fill", "the page fills the window", k::Fill, 0, "Shift+F11", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {6, "transport_window", "detach the transport", k::TransportWindow, 0, "", uint8_t(kEverywhere), ""},
    {6, "inspector", "the Inspector", k::Inspector, 0, "Ctrl+I", uint8_t(kEverywhere), ""},
    {6, "close", "close the tab", k::Close, 0, "Escape", uint8_t(kEverywhere), "Escape"},
    {6, "fit", "fit the whole song across", k::Fit, 0, "F", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {6, "fit_rows", "let the rows fill the room", k::FitRows, 0, "Shift+F", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {6, "flash", "flash the open instrument's clips", k::Flash, 0, "F9", uint8_t(kTimeline | kClipEditor | kInstrumentEditor), ""},
    {7, "page_1", "page 1", k::Page, 0, "Ctrl+1, F26", uint8_t(kEverywhere), ""},
    {7, "page_2", "page 2", k::Page, 1, "Ctrl+2, F27", uint8_t(kEverywhere), ""},
    {7, "page_3", "page 3", k::Page, 2, "Ctrl+3, F28", uint8_t(kEverywhere), ""},
    {7, "page_4", "page 4", k::Page, 3, "Ctrl+4, F29", uint8_t(kEverywhere), ""},
    {7, "page_5", "page 5", k::Page, 4, "Ctrl+5, F30", uint8_t(kEverywhere), ""},
    {7, "page_6", "page 6", k::Page, 5, "Ctrl+6, F31", uint8_t(kEverywhere), ""},
    {7, "page_7", "page 7", k::Page, 6, "Ctrl+7, F32", uint8_t(kEverywhere), ""},
    {7, "page_8", "page 8", k::Page, 7, "Ctrl+8, F33", uint8_t(kEverywhere), ""},
    {7, "page_9", "page 9", k::Page, 8, "Ctrl+9, F34", uint8_t(kEverywhere), ""},
    {7, "page_10", "page 10", k::Page, 9, "Ctrl+0, F25", uint8_t(kEverywhere), ""},
    {7, "pages", "the shortcuts page", k::Pages, 0, "Ctrl+Shift+P", uint8_t(kEverywhere), ""},
    {7, "page_back", "back a page", k::PageBack, 0, "Alt+Left", uint8_t(kEverywhere), ""},
    {7, "page_fwd", "forward a page", k::PageFwd, 0, "Alt+Right", uint8_t(kEverywhere), ""},
    {8, "tl_left", "the clip before", k::TlLeft, 0, "Left", uint8_t(kTimeline), ""},
    {8, "tl_right", "the clip after", k::TlRight, 0, "Right", uint8_t(kTimeline), ""},
    {8, "tl_up", "the voice above", k::TlUp, 0, "Up", uint8_t(kTimeline), ""},
    {8, "tl_down", "the voice below", k::TlDown, 0, "Down", uint8_t(kTimeline), ""},
    {8, "tl_add_left", "add the clip before", k::TlAddLeft, 0, "Shift+Left", uint8_t(kTimeline), ""},
    {8, "tl_add_right", "add the clip after", k::TlAddRight, 0, "Shift+Right", uint8_t(kTimeline), ""},
    {8, "tl_add_up", "add the voice above", k::TlAddUp, 0, "Shift+Up", uint8_t(kTimeline), ""},
    {8, "tl_add_down", "add the voice below", k::TlAddDown, 0, "Shift+Down", uint8_t(kTimeline), ""},
    {8, "open_at", "open the clip at the playhead", k::OpenAt, 0, "Ctrl+Enter", uint8_t(kTimeline | kClipEditor), ""},
    {8, "open_selected", "open the selected clip", k::OpenSelected, 0, "Enter", uint8_t(kTimeline), ""},
    {9, "notes_up", "a semitone up", k::NotesUp, 0, "Up", uint8_t(kClipEditor), ""},
    {9, "notes_down", "a semitone down", k::NotesDown, 0, "Down", uint8_t(kClipEditor), ""},
    {9, "notes_oct_up", "an octave up", k::NotesOctUp, 0, "Shift+Up", uint8_t(kClipEditor), ""},
    {9, "notes_oct_down", "an octave down", k::NotesOctDown, 0, "Shift+Down", uint8_t(kClipEditor), ""},
    {9, "notes_earlier", "a step earlier", k::NotesEarlier, 0, "Shift+Alt+Left", uint8_t(kClipEditor), ""},
    {9, "notes_later", "a step later", k::NotesLater, 0, "Shift+Alt+Right", uint8_t(kClipEditor), ""},
    {9, "notes_prev", "the note before", k::NotesPrev, 0, "Left", uint8_t(kClipEditor), ""},
    {9, "notes_next", "the note after", k::NotesNext, 0, "Right", uint8_t(kClipEditor), ""},
    {9, "notes_sel_prev", "select to the note before", k::NotesSelPrev, 0, "Shift+Left", uint8_t(kClipEditor), ""},
    {9, "notes_sel_next", "select to the note after", k::NotesSelNext, 0, "Shift+Right", uint8_t(kClipEditor), ""},
    {9, "tie", "tie to the note before", k::Tie, 0, "Shift+T", uint8_t(kClipEditor), ""},
    {9, "glide", "glide from the note before", k::Glide, 0, "Shift+G", uint8_t(kClipEditor), ""},
    {9, "quantize", "put the notes on their steps", k::Quantize, 0, "Shift+Q", uint8_t(kClipEditor), ""},
    {9, "clip_hear", "hear notes as they are drawn and moved", k::ClipHear, 0, "", uint8_t(kClipEditor), ""},
    {9, "clip_fit", "fit the whole clip across", k::ClipFit, 0, "", uint8_t(kClipEditor), ""},
    {9, "clip_fit_rows", "fit the clip's notes into the height", k::ClipFitRows, 0, "", uint8_t(kClipEditor), ""},
    {9, "clip_zoom_sel", "zoom in on the notes selected", k::ClipZoomSel, 0, "Alt+Z", uint8_t(kClipEditor), ""},
    {9, "clip_shadows", "show the other voices' shadow notes", k::ClipShadows, 0, "", uint8_t(kClipEditor), ""},
    {9, "clip_arp", "show the notes the arpeggios play", k::ClipArp, 0, "", uint8_t(kClipEditor), ""},
    {9, "clip_drums", "show the percussive notes as diamonds", k::ClipDrums, 0, "", uint8_t(kClipEditor), ""},
    {9, "clip_follow", "follow playback in the clip editor", k::ClipFollow, 0, "", uint8_t(kClipEditor), ""},
    {9, "clip_voice_up", "the clip on the voice above", k::ClipVoiceUp, 0, "Alt+Up", uint8_t(kClipEditor), ""},
    {9, "clip_voice_down", "the clip on the voice below", k::ClipVoiceDown, 0, "Alt+Down", uint8_t(kClipEditor), ""},
    {10, "instr_prev", "the instrument above", k::InstrPrev, 0, "Up", uint8_t(kInstrumentEditor), ""},
    {10, "instr_next", "the instrument below", k::InstrNext, 0, "Down", uint8_t(kInstrumentEditor), ""},
    {11, "row_up", "a row up", k::RowUp, 0, "Up", uint8_t(kTracker), ""},
    {11, "row_down", "a row down", k::RowDown, 0, "Down", uint8_t(kTracker), ""},
    {11, "rows_up", "four rows up", k::RowsUp, 0, "PageUp", uint8_t(kTracker), ""},
    {11, "rows_down", "four rows down", k::RowsDown, 0, "PageDown", uint8_t(kTracker), ""},
    {11, "col_left", "a column left", k::ColLeft, 0, "Left, Shift+Tab", uint8_t(kTracker), ""},
    {11, "col_right", "a column right", k::ColRight, 0, "Right, Tab", uint8_t(kTracker), ""},
    {11, "clip_start", "the clip's first row", k::ClipStart, 0, "Home", uint8_t(kTracker), ""},
    {11, "clip_end", "the clip's last row", k::ClipEnd, 0, "End", uint8_t(kTracker), ""},
    {11, "song_start", "the song's first row", k::SongStart, 0, "Shift+Home", uint8_t(kTracker), ""},
    {11, "song_end", "the song's last row", k::SongEnd, 0, "Shift+End", uint8_t(kTracker), ""},
    {11, "sel_up", "select up", k::SelUp, 0, "Shift+Up", uint8_t(kTracker), ""},
    {11, "sel_down", "select down", k::SelDown, 0, "Shift+Down", uint8_t(kTracker), ""},
    {11, "sel_left", "select left", k::SelLeft, 0, "Shift+Left", uint8_t(kTracker), ""},
    {11, "sel_right", "select right", k::SelRight, 0, "Shift+Right", uint8_t(kTracker), ""},
    {11, "row_ins", "insert a row", k::RowIns, 0, "Insert", uint8_t(kTracker), ""},
    {11, "row_del", "delete a row", k::RowDel, 0, "Delete", uint8_t(kTracker), ""},
    {11, "rows_ins", "insert a row in both lanes", k::RowsIns, 0, "Shift+Insert", uint8_t(kTracker), ""},
    {11, "rows_del", "delete a row in both lanes", k::RowsDel, 0, "Shift+Delete", uint8_t(kTracker), ""},
    {11, "clear", "clear the cell or the block", k::Clear, 0, "Backspace", uint8_t(kTracker), ""},
    {11, "gate_off", "gate off, or a value down", k::GateOff, 0, "Minus", uint8_t(kTracker), ""},
    {11, "gate_on", "gate on, or a value up", k::GateOn, 0, "Plus", uint8_t(kTracker), ""},
    {11, "retro_tie", "tie", k::RetroTie, 0, "Shift+T", uint8_t(kTracker), ""},
    {11, "retro_glide", "glide", k::RetroGlide, 0, "Shift+G", uint8_t(kTracker), ""},
    {12, "note_0", "C", k::Note, 0, "Z", uint8_t(kEverywhere), "note"},
    {12, "note_1", "C#", k::Note, 1, "S", uint8_t(kEverywhere), "note"},
    {12, "note_2", "D", k::Note, 2, "X", uint8_t(kEverywhere), "note"},
    {12, "note_3", "D#", k::Note, 3, "D", uint8_t(kEverywhere), "note"},
    {12, "note_4", "E", k::Note, 4, "C", uint8_t(kEverywhere), "note"},
    {12, "note_5", "F", k::Note, 5, "V", uint8_t(kEverywhere), "note"},
    {12, "note_6", "F#", k::Note, 6, "G", uint8_t(kEverywhere), "note"},
    {12, "note_7", "G", k::Note, 7, "B", uint8_t(kEverywhere), "note"},
    {12, "note_8", "G#", k::Note, 8, "H", uint8_t(kEverywhere), "note"},
    {12, "note_9", "A", k::Note, 9, "N", uint8_t(kEverywhere), "note"},
    {12, "note_10", "A#", k::Note, 10, "J", uint8_t(kEverywhere), "note"},
    {12, "note_11", "B", k::Note, 11, "M", uint8_t(kEverywhere), "note"},
    {13, "note_12", "C", k::Note, 12, "Q, Place+Comma", uint8_t(kEverywhere), "note"},
    {13, "note_13", "C#", k::Note, 13, "2, L", uint8_t(kEverywhere), "note"},
    {13, "note_14", "D", k::Note, 14, "W, Place+Period", uint8_t(kEverywhere), "note"},
    {13, "note_15", "D#", k::Note, 15, "3, Place+Semicolon", uint8_t(kEverywhere), "note"},
    {13, "note_16", "E", k::Note, 16, "E, Place+Slash", uint8_t(kEverywhere), "note"},
    {13, "note_17", "F", k::Note, 17, "R", uint8_t(kEverywhere), "note"},
    {13, "note_18", "F#", k::Note, 18, "5", uint8_t(kEverywhere), "note"},
    {13, "note_19", "G", k::Note, 19, "T", uint8_t(kEverywhere), "note"},
    {13, "note_20", "G#", k::Note, 20, "6", uint8_t(kEverywhere), "note"},
    {13, "note_21", "A", k::Note, 21, "Y", uint8_t(kEverywhere), "note"},
    {13, "note_22", "A#", k::Note, 22, "7", uint8_t(kEverywhere), "note"},
    {13, "note_23", "B", k::Note, 23, "U", uint8_t(kEverywhere), "note"},
    {14, "note_24", "C", k::Note, 24, "I", uint8_t(kEverywhere), "note"},
    {14, "note_25", "C#", k::Note, 25, "9", uint8_t(kEverywhere), "note"},
    {14, "note_26", "D", k::Note, 26, "O", uint8_t(kEverywhere), "note"},
    {14, "note_27", "D#", k::Note, 27, "0", uint8_t(kEverywhere), "note"},
    {14, "note_28", "E", k::Note, 28, "P", uint8_t(kEverywhere), "note"},
};
// table() indexes kRows up to kActionRows, so a constant above the real count would read past the
// end and one below it would drop the last rows. Adding or removing a row means changing the
// constant too.
static_assert(std::size(kRows) == kActionRows);

// The parsed form of kRows. groups holds spans that point into rows, so once groups is filled rows
// must not grow and the Table must not be copied: the copy's spans would still point into the
// first one's rows.
struct Table {
  std::vector<ActionDef> rows;
  // One entry per group number, pushed even for a group without rows, which lets action_title
  // index it by an ActionDef's group.
  std::vector<ActionGroup> groups;
};

// Splits a shipped text into its chords and keeps their order: redo gets Ctrl+Shift+Z, then
// Ctrl+Y. An empty text gives an empty list. A word that parse_chord_word can't read is left out
// and the others still count, so a misspelt chord shows only as a missing key.
std::vector<KeyChord> chords_of(std::string_view text) {
  std::vector<KeyChord> out;
  while (!text.empty()) {
    // The separator is the comma and the space together. In "Q, Place+Comma" it is found at index
    // 1, so the first word is Q and the text goes on from index 3; the next search finds none, and
    // Place+Comma is the last word.
    std::size_t comma = text.find(", ");
    std::string_view word = text.substr(0, comma);
    if (auto c = parse_chord_word(word)) out.push_back(*c);
    // The test for npos is needed because npos + 2 wraps round to 1: the loop would go on with the
    // tail of the last word instead of ending.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 2);
  }
  return out;
}

// The words knob and note are matched before any parsing, because they name a sort of fixed key
// and not a chord. Their values share the key field with real keys. A text that doesn't parse
// counts as no fixed key, the same as an empty one.
FixedKey fixed_of(std::string_view text) {
  if (text.empty()) return {kFixedNone, 0};
  if (text == "knob") return {kValueKnob, 0};
  if (text == "note") return {kNoteKey, 0};
  auto c = parse_chord_word(text);
  return c ? FixedKey{c->key, c->mods} : FixedKey{kFixedNone, 0};
}

// Gives the one table, built on the first call. C++ runs the initializer of a function's static
// once even when threads arrive together: the others wait until it is done.
const Table& table() {
  // The lambda's own t hides the static one. Returning it elides or moves the vectors, and a moved
  // std::vector hands over its buffer, so the spans in groups still point at the rows.
  static const Table t = [] {
    Table t;
    t.rows.reserve(kActionRows);
    for (std::size_t i = 0; i < kActionRows; ++i) {
      const RowSource& s = kRows[i];
      t.rows.push_back(ActionDef{s.id, s.label, chords_of(s.shipped), fixed_of(s.fixed), s.views,
                                 Action{s.kind, s.param}, s.group, uint16_t(i)});
    }
    // One pass cuts the rows into groups: first is where a group starts, end is one past its last
    // row. It can't go back. If a row of group 5 stood among those of group 4, group 4 would end
    // there, group 5 would take that one row, and the next row of group 4 would match no later g,
    // leaving every group after 5 empty. The pass must follow the last push_back to rows, since
    // the spans keep raw pointers.
    std::size_t first = 0;
    for (std::size_t g = 0; g < kActionGroups; ++g) {
      std::size_t end = first;
      while (end < t.rows.size() && t.rows[end].group == g) ++end;
      t.groups.push_back(ActionGroup{kGroupTitles[g],
                                     std::span<const ActionDef>(t.rows.data() + first, end - first)});
      first = end;
    }
    return t;
  }();
  return t;
}

}  // namespace

std::span<const ActionGroup> action_table() { return table().groups; }
std::span<const ActionDef> action_rows() { return table().rows; }

// Scans in table order and gives nullptr when no row has the action, which share_a_view,
// table_position and action_title test for. The pointer refers to the static table, so the caller
// may keep it and must not free it.
const ActionDef* action_def(Action a) {
  for (const ActionDef& d : table().rows)
    if (d.action == a) return &d;
  return nullptr;
}

// The whole id must match, case included: play finds the first row, Play finds none and gives
// nullptr.
const ActionDef* action_def_by_id(std::string_view id) {
  for (const ActionDef& d : table().rows)
    if (d.id == id) return &d;
  return nullptr;
}

// Position 0 is a real answer, that of play, so an action without a row gives nullopt and not 0.
// stop, the fourth row, gives 3.
std::optional<std::size_t> table_position(Action a) {
  if (const ActionDef* d = action_def(a)) return d->position;
  return std::nullopt;
}

// Looks for a bit common to both masks: delete and tl_left both hold kTimeline, so they share a
// view. An action without a row shares none, not even with itself.
bool share_a_view(Action a, Action b) {
  const ActionDef* da = action_def(a);
  const ActionDef* db = action_def(b);
  return da && db && (da->views & db->views) != 0;
}

// copy gives Ctrl+C; play, with no fixed key, gives nullopt. The test comes first because the
// values for none, knob and note stand in the key field too and must not pass for keys.
std::optional<KeyChord> fixed_chord_of(const ActionDef& def) {
  if (!def.fixed.is_real_key()) return std::nullopt;
  return KeyChord{def.fixed.key, def.fixed.mods};
}

// The group is added because labels can be the same: note_0 gives "C (Note keys, Oct - 1)" and
// note_12 gives "C (Note keys, Oct)", while undo gives "Undo (Edit)". def.group indexes the groups
// without a check, so it must be below kActionGroups, as it is for rows of this table.
std::string action_title(const ActionDef& def) {
  return app::capitalize_first(def.label) + " (" + std::string(table().groups[def.group].title) +
         ")";
}

// An action without a row gives an empty string, which can't be mistaken for a real title, since
// that holds at least the brackets.
std::string action_title(Action a) {
  const ActionDef* d = action_def(a);
  return d ? action_title(*d) : std::string();
}

}  // namespace keys

namespace app {

// Raises the first letter of a UTF-8 text and leaves the rest alone. ASCII and Latin-1 letters are
// covered; a first character under another lead byte, such as a Cyrillic one, comes back as it
// was. The length in bytes doesn't change, as even SS takes the two bytes of the letter it
// replaces.
std::string capitalize_first(std::string_view text) {
  std::string out(text);
  if (out.empty()) return out;
  // Unsigned because char may be signed: std::toupper isn't defined for negative values other than
  // EOF, and a byte such as 0xC3 would compare as negative in the tests below.
  const unsigned char c0 = static_cast<unsigned char>(out[0]);
  if (c0 < 0x80) {
    out[0] = char(std::toupper(c0));
  } else if (c0 == 0xC3 && out.size() > 1) {
    // Latin-1 letters: a grave (C3 A0) to thorn (C3 BE), less the division sign, go up by 0x20;
    // sharp s (C3 9F) becomes "SS".
    const unsigned char c1 = static_cast<unsigned char>(out[1]);
    // An e acute, C3 A9, becomes C3 89. The division sign, C3 B7, is kept out because 0x20 less is
    // C3 97, the multiplication sign. A y with diaeresis, C3 BF, lies past the range and stays, as
    // its capital, U+0178, has another lead byte. Letters that are capitals already, below C3 9F,
    // match neither test.
    if (c1 == 0x9F) out.replace(0, 2, "SS");
    else if (c1 >= 0xA0 && c1 <= 0xBE && c1 != 0xB7) out[1] = char(c1 - 0x20);
  }
  return out;
}

}  // namespace app
