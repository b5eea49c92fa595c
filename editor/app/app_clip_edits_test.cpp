// The clip editor's gate, tie, paste and bend point edits as a musician makes them in the real
// App: the gesture on the roll, the pattern bytes it writes, its one undo step and the status
// line's whole sentence when the song refuses it.
#include "app/app_clip_testing.h"

#include "mapping/bend_lines.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace clip_edits_in_app {

using testing::cell_point;
using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;
using testing::step_bytes;

// Voice 1's first clip opened from the timeline after the song was given a note layout of its
// own: C-3 on clip steps 0 and 4 (instrument 1), a gate off on 8, the rest empty.
struct Opened {
  uint8_t pattern = 0;
  uint32_t offset = 0, length = 0;
};
Opened open_with_notes(Driver& d) {
  d.frames(2);
  lib::edit_song("Notes", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (uint32_t k : {0u, 4u}) p[4 * (c.offset + k)] = 37, p[4 * (c.offset + k) + 2] = 1;
    p[4 * (c.offset + 8)] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  const Song s = song_now();
  const ClipInst& c = s.arrangement[0][0];
  d.frames(2);
  return {c.seq, c.offset, s.clip_length(c)};
}

// A click with Ctrl (and Shift) held, as the input queue gets it.
void click_with(Driver& d, ImVec2 at, bool shift) {
  d.move(at);
  d.frame();
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  if (shift) d.push_key_event(true, SDLK_LSHIFT, KMOD_LCTRL | KMOD_LSHIFT);
  d.frame();
  testing::press_at(d, at, true);
  testing::press_at(d, at, false);
  if (shift) d.push_key_event(false, SDLK_LSHIFT, KMOD_LCTRL);
  d.push_key_event(false, SDLK_LCTRL, 0);
  d.frames(30);  // long enough apart for the next click not to be a double-click
}

ImVec2 note_centre(Driver& d, uint64_t id) {
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
    if (r.id == id) return r.rect.GetCenter();
  ADD_FAILURE() << "note " << id << " is drawn";
  return {};
}

TEST(AppClipEdits, CtrlClickTogglesGateOffsAndGateOnsAndUndoGivesThePatternBack) {
  Driver d;
  const Opened o = open_with_notes(d);
  const Song before = song_now();
  const std::size_t steps = history().size();
  const ImVec2 at = cell_point(d, 10, 37);
  const auto word = [&] { return step_bytes(song_now(), o.pattern, o.offset + 10); };
  click_with(d, at, false);
  EXPECT_EQ(word(), (std::array<uint8_t, 4>{96, 0, 0, 0}));
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Gate off");
  click_with(d, at, true);
  EXPECT_EQ(history().back(), "Gate on");
  EXPECT_EQ(word(), (std::array<uint8_t, 4>{0, 0x80, 0, 0}));
  click_with(d, at, true);
  EXPECT_EQ(history().back(), "Remove gate on");
  EXPECT_EQ(word(), (std::array<uint8_t, 4>{}));
  // On a struck note's own step a gate click makes no step.
  click_with(d, cell_point(d, 4, 37), false);
  EXPECT_EQ(history().size(), steps + 3);
  EXPECT_EQ(step_bytes(song_now(), o.pattern, o.offset + 4), (std::array<uint8_t, 4>{37, 0, 1, 0}));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(lib::undo());
  EXPECT_EQ(song_now().pool[o.pattern], before.pool[o.pattern]);
}

TEST(AppClipEdits, AGateOffDraggedOntoAnEmptyStepMovesThere) {
  Driver d;
  const Opened o = open_with_notes(d);
  std::optional<ImRect> gate;
  for (const piano_roll::IdRect& r : editor(d).roll.gate_off_rects)
    if (r.id == 8) gate = r.rect;
  ASSERT_TRUE(gate) << "the gate off on step 8 is drawn";
  const std::size_t steps = history().size();
  const ImVec2 from = gate->GetCenter();
  testing::drag(d, from, ImVec2(cell_point(d, 10, 37).x, from.y));
  d.frames(2);
  const Song s = song_now();
  EXPECT_EQ(step_bytes(s, o.pattern, o.offset + 8), (std::array<uint8_t, 4>{}));
  EXPECT_EQ(step_bytes(s, o.pattern, o.offset + 10), (std::array<uint8_t, 4>{96, 0, 0, 0}));
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Move gate off");
}

TEST(AppClipEdits, ShiftTAndShiftGConnectThePickedNoteToTheNoteBefore) {
  Driver d;
  const Opened o = open_with_notes(d);
  d.click_at(note_centre(d, 4));
  d.frames(2);
  ASSERT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{4}));
  d.key(SDLK_t, KMOD_LSHIFT);
  d.frames(2);
  EXPECT_EQ(history().back(), "Tie notes");
  EXPECT_EQ(step_bytes(song_now(), o.pattern, o.offset + 4), (std::array<uint8_t, 4>{37, 0x80, 1, 0}));
  d.key(SDLK_t, KMOD_LSHIFT);
  d.frames(2);
  EXPECT_EQ(history().back(), "Disconnect notes");
  EXPECT_EQ(step_bytes(song_now(), o.pattern, o.offset + 4), (std::array<uint8_t, 4>{37, 0, 1, 0}));
  // Shift+G glides it from C-3; a glide between equal pitches still names its rate.
  d.key(SDLK_g, KMOD_LSHIFT);
  d.frames(2);
  EXPECT_EQ(history().back(), "Glide to note");
  EXPECT_EQ(step_bytes(song_now(), o.pattern, o.offset + 4)[1] & 0x90, 0x10);
}

// Only the clip's first note has a socket at its left end, and a click there ties it to what
// sounds before the clip. On a later note, after a rest or not, the same spot is its body: the
// click picks the note and writes nothing.
TEST(AppClipEdits, OnlyTheClipsFirstNoteTiesByAClickOnItsLeftEnd) {
  Driver d;
  const Opened o = open_with_notes(d);
  lib::edit_song("Note after a rest", [&](Song& s) {  // step 9 rests after the gate off on 8
    uint8_t* step = s.pool[o.pattern].data() + 4 * (o.offset + 10);
    step[0] = 37, step[2] = 1;
  });
  d.frames(2);
  const piano_roll::PianoRoll& roll = editor(d).roll;
  std::vector<uint64_t> socketed;
  for (const piano_roll::IdRect& r : roll.in_socket_rects) socketed.push_back(r.id);
  EXPECT_EQ(socketed, (std::vector<uint64_t>{0}));
  // The socket's place on the first note's bar, taken to the same place on another note.
  std::optional<ImRect> first_bar;
  for (const piano_roll::IdRect& r : roll.note_rects)
    if (r.id == 0) first_bar = r.rect;
  ASSERT_TRUE(first_bar && !roll.in_socket_rects.empty() && roll.in_socket_rects[0].id == 0);
  const ImVec2 socket = roll.in_socket_rects[0].rect.GetCenter();
  const auto left_end = [&](uint64_t id) {
    for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
      if (r.id == id) return ImVec2(r.rect.Min.x + socket.x - first_bar->Min.x, r.rect.GetCenter().y);
    ADD_FAILURE() << "note " << id << " is drawn";
    return ImVec2{};
  };
  for (const uint64_t id : {uint64_t(4), uint64_t(10)}) {
    SCOPED_TRACE(id == 4 ? "right after the first note" : "after a rest");
    const std::size_t steps = history().size();
    d.click_at(left_end(id));
    d.frames(30);  // far enough apart not to make a double-click
    EXPECT_EQ(history().size(), steps) << history().back();
    EXPECT_EQ(step_bytes(song_now(), o.pattern, o.offset + id)[1], 0);
    EXPECT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{id}));
  }
  const std::size_t steps = history().size();
  d.click_at(socket);
  d.frames(30);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Tie notes");
  EXPECT_EQ(step_bytes(song_now(), o.pattern, o.offset)[1], 0x80);
}

TEST(AppClipEdits, CopiedNotesPasteOnTheClickedCellShiftedToItsPitch) {
  Driver d;
  const Opened o = open_with_notes(d);
  d.click_at(note_centre(d, 4));
  d.frames(2);
  d.key(SDLK_c, KMOD_LCTRL);
  d.frames(2);
  const std::size_t steps = history().size();
  d.click_at(cell_point(d, 12, 39));  // an empty cell, two semitones up
  d.frames(2);
  d.key(SDLK_v, KMOD_LCTRL);
  d.frames(2);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Paste notes");
  const Song s = song_now();
  EXPECT_EQ(step_bytes(s, o.pattern, o.offset + 12), (std::array<uint8_t, 4>{39, 0, 1, 0}));
  EXPECT_EQ(step_bytes(s, o.pattern, o.offset + 4), (std::array<uint8_t, 4>{37, 0, 1, 0}));
}

// A copied note keeps its length: one ended by a gate off brings its gate off along into the
// middle of a long note (which it cuts, one note at a time on a voice), while one that ran into
// the next note has no end and sounds on until whatever follows where it lands.
TEST(AppClipEdits, APastedNoteKeepsTheLengthItWasCopiedWith) {
  Driver d;
  const Opened o = open_with_notes(d);
  ASSERT_EQ(o.length, 16u);
  lib::edit_song("Long note", [&](Song& s) {  // C-3 on 9, ended on 15
    uint8_t* p = s.pool[o.pattern].data() + 4 * o.offset;
    p[4 * 9] = 37, p[4 * 9 + 2] = 1;
    p[4 * 15] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  struct Case {
    const char* what;
    uint64_t copied;
    std::vector<uint8_t> notes;  // note bytes on steps 10 to 15 after the paste
  } cases[] = {
      {"four steps and a gate off", 4, {39, 0, 0, 0, 96, 96}},
      {"no end: only its head", 0, {39, 0, 0, 0, 0, 96}},
  };
  const Song before = song_now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.click_at(note_centre(d, c.copied));
    d.frames(30);
    ASSERT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{c.copied}));
    d.key(SDLK_c, KMOD_LCTRL);
    d.frames(2);
    d.click_at(cell_point(d, 10, 39));  // an empty cell on D-3, under the long note's steps
    d.frames(30);
    d.key(SDLK_v, KMOD_LCTRL);
    d.frames(2);
    EXPECT_EQ(history().back(), "Paste notes");
    const Song s = song_now();
    std::vector<uint8_t> notes;
    for (uint64_t k = 10; k <= 15; ++k) notes.push_back(step_bytes(s, o.pattern, o.offset + k)[0]);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(step_bytes(s, o.pattern, o.offset + 9), (std::array<uint8_t, 4>{37, 0, 1, 0}));
    ASSERT_TRUE(lib::undo());
    d.frames(2);
    EXPECT_EQ(song_now().pool[o.pattern], before.pool[o.pattern]);
  }
}

TEST(AppClipEdits, ABendPointThatWouldCompeteShowsItsSentenceAndChangesNothing) {
  Driver d;
  const Opened o = open_with_notes(d);
  lib::edit_song("VIB", [](Song& s) {
    s.automation[0] = {{LaneEvent{uint16_t(s.arrangement[0][0].start + 2), CMD_VIB, 4, 2}}};
  });
  editor(d).pitch_bends = true;
  d.frames(3);
  const Song before = song_now();
  d.click_at(cell_point(d, 2, 37));
  d.frames(2);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
  EXPECT_EQ(d.app().status.message()->text, "No bend point here: voice 1's lane's VIB at tick " +
                                                std::to_string(before.arrangement[0][0].start + 2) +
                                                " sets the voice's one effect too.");
  EXPECT_EQ(song_now().cmds[o.pattern], before.cmds[o.pattern]);
  // Beside it the click puts a point down; the release records it as one step.
  const std::size_t steps = history().size();
  d.click_at(cell_point(d, 3, 37));
  d.frames(2);
  EXPECT_EQ(song_now().cmds[o.pattern][3 * (o.offset + 3)], CMD_BND);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit command lane");
}

// A click on a bend line after a point of +2.5 semitones: the new point stores the line's pitch
// there from its note, 2.5 x 256 as a signed word (p1 2, p2 $80); one on the line's end where
// the next note strikes stores 0.
TEST(AppClipEdits, AnAddedBendPointStoresTheLinesPitchFromItsNoteAsASignedWord) {
  Driver d;
  const Opened o = open_with_notes(d);
  lib::edit_song("Point", [&](Song& s) {
    uint8_t* c = s.cmds[o.pattern].data() + 3 * (o.offset + 1);
    c[0] = CMD_BND, c[1] = 2, c[2] = 0x80;  // +2.5 on step 1: the line holds 39.5 up to step 4
  });
  editor(d).pitch_bends = true;
  d.app().settings.snap = false;
  d.frames(3);
  // The line's height of 39.5: halfway between the rows of 39 and 40.
  const auto on_line = [&](double step) {
    const ImVec2 a = cell_point(d, step, 39), b = cell_point(d, step, 40);
    return ImVec2(a.x - float(0.5 * editor(d).roll.px_per_tick), (a.y + b.y) / 2);
  };
  struct Case {
    uint32_t step;  // the clicked tick, where the point goes
    PatternCommand want;
    const char* what;
  } cases[] = {
      {2, {CMD_BND, 2, 0x80}, "the held bend's pitch from C-3"},
      {4, {CMD_BND, 0, 0}, "C-3 strikes again on step 4: no bend from the note struck there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t steps = history().size();
    d.click_at(on_line(double(c.step)));
    d.frames(30);
    EXPECT_EQ(song_now().pattern_command(o.pattern, o.offset + c.step).value_or(PatternCommand{}), c.want);
    ASSERT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), "Edit command lane");
  }
}

TEST(AppClipEdits, ADoubleClickOnABendPointRemovesItAsItsOwnStep) {
  Driver d;
  const Opened o = open_with_notes(d);
  lib::edit_song("Point", [&](Song& s) {
    uint8_t* c = s.cmds[o.pattern].data() + 3 * (o.offset + 2);
    c[0] = CMD_BND, c[1] = 1, c[2] = 0;
  });
  editor(d).pitch_bends = true;
  d.frames(3);
  std::optional<ImVec2> dot;
  for (const piano_roll::IdRect& r : editor(d).roll.point_rects)
    if (r.id == 2) dot = r.rect.GetCenter();
  ASSERT_TRUE(dot) << "the bend point is drawn";
  const std::size_t steps = history().size();
  testing::double_click_at(d, *dot);
  d.frames(2);
  const Song s = song_now();
  EXPECT_EQ(s.cmds[o.pattern][3 * (o.offset + 2)], 0);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Remove bend point");
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(song_now().cmds[o.pattern][3 * (o.offset + 2)], CMD_BND);
}

// A glide's landing dot is no bend point: a double-click on it leaves the song and the history.
TEST(AppClipEdits, ADoubleClickOnAGlidesLandingDotChangesNothing) {
  Driver d;
  const Opened o = open_with_notes(d);
  lib::edit_song("Glide", [&](Song& s) {
    uint8_t* step = s.pool[o.pattern].data() + 4 * (o.offset + 4);
    step[0] = 39, step[1] = PatternStep::GLIDE, step[3] = 0x40;  // D-3 glides from C-3
  });
  editor(d).pitch_bends = true;
  d.frames(3);
  std::optional<ImVec2> dot;
  for (const piano_roll::IdRect& r : editor(d).roll.point_rects)
    if ((r.id & kDotGlide) && editor(d).roll.grid_rect.Contains(r.rect.GetCenter())) dot = r.rect.GetCenter();
  ASSERT_TRUE(dot) << "the glide's landing dot is drawn";
  const Song before = song_now();
  const std::size_t steps = history().size();
  testing::double_click_at(d, *dot);
  d.frames(30);
  EXPECT_EQ(song_now().pool[o.pattern], before.pool[o.pattern]);
  EXPECT_EQ(song_now().cmds[o.pattern], before.cmds[o.pattern]);
  EXPECT_EQ(history().size(), steps) << history().back();
}

}  // namespace clip_edits_in_app
}  // namespace app
