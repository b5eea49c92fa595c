// The clip editor's note keys on picked notes in the real App, set off both ways a musician
// has: the key through the input queue, and the action through the executor as a menu entry,
// a MIDI control or a view's button sets it off. Each edit is one labelled step that undo
// takes back byte for byte.
#include "app/app_clip_testing.h"
#include "app/hosts/clip_host.h"

#include "sidcore/store/lib.h"
#include "ui/keys.h"

#include <gtest/gtest.h>

namespace app {
namespace clip_keys_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

using Bytes = std::vector<uint8_t>;
using Steps = std::vector<std::pair<std::size_t, std::array<uint8_t, 4>>>;
constexpr uint8_t kC3 = 37, kE3 = 41, kOff = PatternStep::NOTE_OFF;

// The default song's first clip, given C-3 on step 2 (a gate off on 5) and E-3 on step 8, two
// frames late (note delay 2, flags 0x04), ending on step 10; opened from the timeline.
struct Open {
  uint8_t pattern = 0;
  uint32_t offset = 0;
};
Open open_two_notes(Driver& d) {
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin() + 4 * c.offset, p.begin() + 4 * (c.offset + 16), 0);
    p[4 * (c.offset + 2)] = kC3, p[4 * (c.offset + 5)] = kOff;
    p[4 * (c.offset + 8)] = kE3, p[4 * (c.offset + 8) + 1] = 0x04, p[4 * (c.offset + 10)] = kOff;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  const ClipInst c = song_now().arrangement[0][0];
  d.frames(2);
  return {c.seq, c.offset};
}

Bytes pattern_of(uint8_t pattern) { return song_now().pool[pattern]; }

ImVec2 centre_of(Driver& d, uint64_t id) {
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
    if (r.id == id) return r.rect.GetCenter();
  ADD_FAILURE() << "note " << id << " is drawn";
  return {};
}

struct KeyCase {
  const char* what;
  uint8_t kind;
  SDL_Keycode key;
  uint16_t mod;
  const char* label;
  Steps steps;  // the clip's steps as they are after the edit
};

// The notes' bytes after each key, worked out from what the edits do to a note: its pitch moves
// by a semitone or an octave with its flags kept; a step earlier or later (Snap to grid on, as
// shipped) takes its gate off along and drops its note delay; a tie sets the tie bit (0x80)
// beside the delay; quantize clears the delay bits (0x0E).
const std::vector<KeyCase>& key_cases() {
  static const std::vector<KeyCase> cases{
      {"Up: a semitone up", keys::kind::NotesUp, SDLK_UP, 0, "Move notes", {{8, {kE3 + 1, 0x04, 0, 0}}}},
      {"Down: a semitone down", keys::kind::NotesDown, SDLK_DOWN, 0, "Move notes", {{8, {kE3 - 1, 0x04, 0, 0}}}},
      {"Shift+Up: an octave up", keys::kind::NotesOctUp, SDLK_UP, KMOD_LSHIFT, "Move notes",
       {{8, {kE3 + 12, 0x04, 0, 0}}}},
      {"Shift+Down: an octave down", keys::kind::NotesOctDown, SDLK_DOWN, KMOD_LSHIFT, "Move notes",
       {{8, {kE3 - 12, 0x04, 0, 0}}}},
      {"Shift+Alt+Left: a step earlier, its end along", keys::kind::NotesEarlier, SDLK_LEFT, KMOD_LSHIFT | KMOD_LALT,
       "Move notes", {{7, {kE3, 0, 0, 0}}, {8, {0, 0, 0, 0}}, {9, {kOff, 0, 0, 0}}, {10, {0, 0, 0, 0}}}},
      {"Shift+Alt+Right: a step later, its end along", keys::kind::NotesLater, SDLK_RIGHT, KMOD_LSHIFT | KMOD_LALT,
       "Move notes", {{8, {0, 0, 0, 0}}, {9, {kE3, 0, 0, 0}}, {10, {0, 0, 0, 0}}, {11, {kOff, 0, 0, 0}}}},
      {"Shift+T: tied to the note before", keys::kind::Tie, SDLK_t, KMOD_LSHIFT, "Tie notes",
       {{8, {kE3, 0x84, 0, 0}}}},
      {"Shift+Q: on its step", keys::kind::Quantize, SDLK_q, KMOD_LSHIFT, "Quantize notes", {{8, {kE3, 0, 0, 0}}}},
  };
  return cases;
}

TEST(AppClipKeys, EachNoteKeyOnThePickedNoteIsOneLabelledStepByKeyAndByTheExecutor) {
  for (const bool by_key : {true, false})
    for (const KeyCase& c : key_cases()) {
      SCOPED_TRACE(std::string(c.what) + (by_key ? " (key)" : " (executor)"));
      Driver d;
      const Open o = open_two_notes(d);
      d.click_at(centre_of(d, 8));
      d.frames(30);  // the press's own sounding over, and no double-click with what follows
      ASSERT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{8}));
      const Bytes before = pattern_of(o.pattern);
      const std::size_t steps = history().size();
      if (by_key) {
        d.key(c.key, c.mod);
      } else {
        d.app().requests.run(keys::Action{c.kind, 0});
        d.frames(2);
      }
      ASSERT_EQ(history().size(), steps + 1) << "one step";
      EXPECT_EQ(history().back(), c.label);
      Bytes want = before;
      for (const auto& [k, w] : c.steps)
        for (std::size_t i = 0; i < 4; ++i) want[4 * (o.offset + k) + i] = w[i];
      EXPECT_EQ(pattern_of(o.pattern), want);
      ASSERT_TRUE(lib::undo());
      EXPECT_EQ(pattern_of(o.pattern), before) << "undo gives the pattern back byte for byte";
    }
}

TEST(AppClipKeys, ShiftGGlidesThePickedNoteFromTheNoteBeforeAsOneStep) {
  Driver d;
  const Open o = open_two_notes(d);
  d.click_at(centre_of(d, 8));
  d.frames(30);
  const std::size_t steps = history().size();
  d.app().requests.run(keys::Action{keys::kind::Glide, 0});
  d.frames(2);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Glide to note");
  const auto word = testing::step_bytes(song_now(), o.pattern, o.offset + 8);
  EXPECT_EQ(word[0], kE3);
  EXPECT_EQ(word[1] & 0x90, 0x10) << "the glide bit, no tie";
}

TEST(AppClipKeys, LeftAndShiftRightPickTheNotesAndUpThenMovesBothInOneStep) {
  Driver d;
  const Open o = open_two_notes(d);
  d.click_at(centre_of(d, 8));
  d.frames(30);
  d.key(SDLK_LEFT);
  EXPECT_EQ(d.app().selection.picks[0], (std::vector<uint64_t>{2})) << "Left: the note before";
  d.key(SDLK_RIGHT, KMOD_LSHIFT);
  std::vector<uint64_t> picked = d.app().selection.picks[0];
  std::sort(picked.begin(), picked.end());
  ASSERT_EQ(picked, (std::vector<uint64_t>{2, 8})) << "Shift+Right: on to the note after";
  const std::size_t steps = history().size();
  d.key(SDLK_UP);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Move notes");
  const Song s = song_now();
  EXPECT_EQ(testing::step_bytes(s, o.pattern, o.offset + 2), (std::array<uint8_t, 4>{kC3 + 1, 0, 0, 0}));
  EXPECT_EQ(testing::step_bytes(s, o.pattern, o.offset + 8), (std::array<uint8_t, 4>{kE3 + 1, 0x04, 0, 0}));
}

TEST(AppClipKeys, TwoPickedNotesDraggedTwoRowsUpAndAStepLaterMoveTogetherAsOneStepThatUndoPutsBack) {
  Driver d;
  const Open o = open_two_notes(d);
  d.click_at(centre_of(d, 8));
  d.frames(30);
  d.key(SDLK_LEFT);
  d.key(SDLK_RIGHT, KMOD_LSHIFT);
  ASSERT_EQ(d.app().selection.picks[0].size(), 2u) << "both notes picked";
  ASSERT_TRUE(d.app().settings.snap) << "Snap to grid on as shipped";
  const Bytes before = pattern_of(o.pattern);
  const std::size_t steps = history().size();
  const ImVec2 from = centre_of(d, 2);  // the longer note's body
  const float px = editor(d).roll.px_per_tick, row = editor(d).roll.row_height;
  testing::drag(d, from, ImVec2(from.x + px, from.y - 2 * row));
  // Each note with its gate off one step later and two semitones up; with Snap to grid on the late
  // note moved in time lands on its step (its delay cleared).
  Bytes moved = before;
  for (const std::size_t k : {2, 5, 8, 10}) std::fill_n(moved.begin() + 4 * (o.offset + k), 4, 0);
  const Steps laid{{o.offset + 3, {kC3 + 2, 0, 0, 0}}, {o.offset + 6, {kOff, 0, 0, 0}},
                   {o.offset + 9, {kE3 + 2, 0, 0, 0}}, {o.offset + 11, {kOff, 0, 0, 0}}};
  for (const auto& [k, w] : laid) std::copy(w.begin(), w.end(), moved.begin() + 4 * k);
  EXPECT_EQ(pattern_of(o.pattern), moved);
  ASSERT_EQ(history().size(), steps + 1) << "one step for the whole drag";
  EXPECT_EQ(history().back(), "Move notes");
  std::vector<uint64_t> picked = d.app().selection.picks[0];
  std::sort(picked.begin(), picked.end());
  EXPECT_EQ(picked, (std::vector<uint64_t>{3, 9})) << "both stay picked where they went";
  d.key(SDLK_z, KMOD_CTRL);
  d.frame();
  EXPECT_EQ(pattern_of(o.pattern), before) << "undo puts the pattern back byte for byte";
}

TEST(AppClipKeys, RightOnTheLastNoteGoesOnToTheNextClipOfTheVoiceWithANoteAndLeftComesBack) {
  Driver d;
  d.frames(2);
  // Voice 1: the first clip with its two notes, then an empty clip, then a clip with notes on
  // its steps 3 and 9.
  lib::edit_song("Set up", [](Song& s) {
    ClipInst& first = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[first.seq];
    std::fill(p.begin() + 4 * first.offset, p.begin() + 4 * (first.offset + 16), 0);
    p[4 * (first.offset + 2)] = kC3, p[4 * (first.offset + 8)] = kE3;
    ClipInst empty = s.arrangement[2][0], notes = s.arrangement[1][0];
    for (const ClipInst* c : {&empty, &notes}) {
      std::vector<uint8_t>& q = s.pool[c->seq];
      std::fill(q.begin() + 4 * c->offset, q.begin() + 4 * (c->offset + 16), 0);
    }
    s.pool[notes.seq][4 * (notes.offset + 3)] = kE3, s.pool[notes.seq][4 * (notes.offset + 9)] = kC3;
    empty.start = s.clip_end(s.arrangement[0].back()) + 16;
    notes.start = empty.start + 64;
    s.arrangement[0].push_back(empty);
    s.arrangement[0].push_back(notes);
  });
  d.frames(2);
  const std::size_t with_notes = song_now().arrangement[0].size() - 1;
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  d.click_at(centre_of(d, 8));
  d.frames(30);
  ASSERT_EQ(d.app().selection.picks[0], (std::vector<uint64_t>{8}));
  d.key(SDLK_RIGHT);
  d.frames(2);
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, with_notes))) << "past the empty clip";
  EXPECT_EQ(d.app().selection.picks[0], (std::vector<uint64_t>{3})) << "its first note picked";
  d.key(SDLK_LEFT);
  d.frames(2);
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0))) << "back past the empty clip";
  EXPECT_EQ(d.app().selection.picks[0], (std::vector<uint64_t>{8})) << "its last note picked";
}

// The view switches have no shipped key: set off through the executor they flip the settings
// the header's buttons show, and the fit buttons light.
TEST(AppClipKeys, AltZZoomsTheRollOntoThePickedNotesAndAgainGoesBackToTheViewBefore) {
  Driver d;
  open_two_notes(d);
  d.click_at(centre_of(d, 8));
  d.frames(30);
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const double scroll = roll.scroll_tick;
  const float px = roll.px_per_tick, top = roll.top_pitch;
  // The steps and rows the roll shows.
  const auto steps_shown = [&] {
    return std::pair(roll.scroll_tick, roll.scroll_tick + roll.grid_rect.GetWidth() / roll.px_per_tick);
  };
  const auto rows_shown = [&] { return std::pair(roll.top_pitch - roll.grid_rect.GetHeight() / roll.row_height, roll.top_pitch); };
  d.key(SDLK_z, KMOD_LALT);
  d.frames(2);
  // The picked E-3 (steps 8 to 10) fills the view across, C-3 (steps 2 to 5) is out of it.
  const auto [first, last] = steps_shown();
  EXPECT_LE(first, 8.0);
  EXPECT_GE(last, 10.0);
  EXPECT_GT(first, 5.0) << "the unpicked note before is out of view";
  EXPECT_GT(roll.px_per_tick, px) << "zoomed in";
  const auto [low, high] = rows_shown();
  EXPECT_LE(low, float(kE3));
  EXPECT_GE(high, float(kE3 + 1));
  EXPECT_LT(high - low, 12.0f) << "the rows close round E-3";
  // Alt+Z again, the view left as the zoom set it: the view before.
  d.key(SDLK_z, KMOD_LALT);
  d.frames(2);
  EXPECT_EQ(roll.scroll_tick, scroll);
  EXPECT_EQ(roll.px_per_tick, px);
  EXPECT_EQ(roll.top_pitch, top);
}

TEST(AppClipKeys, TheViewSwitchesFlipTheirSettingsAndTheFitButtonsThroughTheExecutor) {
  Driver d;
  open_two_notes(d);
  const auto run = [&](uint8_t kind) {
    d.app().requests.run(keys::Action{kind, 0});
    d.frames(2);
  };
  const ViewSettings before = d.app().settings;
  run(keys::kind::ClipHear);
  EXPECT_NE(d.app().settings.clip_hear, before.clip_hear);
  run(keys::kind::ClipFollow);
  EXPECT_NE(d.app().settings.clip_follow, before.clip_follow);
  run(keys::kind::ClipDrums);
  EXPECT_NE(d.app().settings.clip_drums, before.clip_drums);
  run(keys::kind::ClipDrums);
  run(keys::kind::ClipArp);
  EXPECT_TRUE(d.app().settings.clip_arp);
  EXPECT_FALSE(d.app().settings.clip_shadows) << "arp notes on turns shadows off";
  run(keys::kind::ClipShadows);
  EXPECT_TRUE(d.app().settings.clip_shadows);
  EXPECT_FALSE(d.app().settings.clip_arp);
  const float zoom = editor(d).roll.px_per_tick;
  editor(d).roll.px_per_tick = zoom * 2;  // zoomed in by hand
  d.frames(1);
  run(keys::kind::ClipFit);
  EXPECT_TRUE(editor(d).fit.fit_width);
  EXPECT_EQ(editor(d).roll.scroll_tick, 0);
  EXPECT_LT(editor(d).roll.px_per_tick, zoom * 2) << "the whole clip across again";
  run(keys::kind::ClipFit);
  EXPECT_EQ(editor(d).roll.px_per_tick, zoom * 2) << "again: the zoom from before";
  run(keys::kind::ClipFitRows);
  EXPECT_TRUE(editor(d).fit.fit_height);
}

TEST(AppClipKeys, WithTheClipEditorNotInFrontTheExecutorLeavesTheNotesAlone) {
  Driver d;
  const Open o = open_two_notes(d);
  d.click_at(centre_of(d, 8));
  d.frames(30);
  d.app().open_tab(kTabSettings);
  d.frames(2);
  ASSERT_FALSE(clip_editor_in_front(d.app()));
  const Bytes before = pattern_of(o.pattern);
  const std::size_t steps = history().size();
  d.app().requests.run(keys::Action{keys::kind::NotesUp, 0});
  d.frames(2);
  d.app().open_tab(kTabClip);
  d.frames(2);
  EXPECT_EQ(history().size(), steps);
  EXPECT_EQ(pattern_of(o.pattern), before) << "the held action is gone by the next frame";
}

}  // namespace clip_keys_in_app
}  // namespace app
