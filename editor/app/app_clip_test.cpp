// The clip editor hosted in the real App, driven through the input queue: opening a clip from
// the timeline, drawing, moving, resizing, deleting and quantizing notes, the ear, Follow
// playback and the header bar.
#include "app/app_clip_testing.h"

#include "live/live_state.h"
#include "views/toolbar/toolbar.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/publish/publish.h"
#include "app/hosts/slides_host.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

using testing::cell_point;
using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;
using testing::step_bytes;

// The default song's first clip on voice 1, given two notes first: C-3 on step 2 ending with a
// gate off on step 5, and E-3 on step 8, two frames late (note delay 2), ending on step 10.
struct Opened {
  ClipRef ref = 0;
  uint8_t pattern = 0;
  uint32_t offset = 0, length = 0, start = 0;
};
constexpr uint8_t kC3 = 37, kE3 = 41;
Opened open_first_clip(Driver& d, bool with_notes = true) {
  d.frames(2);
  if (with_notes)
    lib::edit_song("Set up", [](Song& s) {
      std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
      ASSERT_GE(p.size(), 4u * 16);
      p[4 * 2] = kC3, p[4 * 5] = PatternStep::NOTE_OFF;
      p[4 * 8] = kE3, p[4 * 8 + 1] = 0x04, p[4 * 10] = PatternStep::NOTE_OFF;
    });
  d.frames(2);
  Opened o;
  o.ref = clip_ref(0, 0);
  testing::open_from_timeline(d, o.ref);
  const Song s = song_now();
  const ClipInst& c = s.arrangement[0][0];
  o.pattern = c.seq;
  o.offset = c.offset;
  o.length = s.clip_length(c);
  o.start = c.start;
  d.frames(2);
  return o;
}

// The screen rectangle the roll drew a note in.
ImRect note_rect(Driver& d, uint64_t id) {
  for (const auto& r : editor(d).roll.note_rects)
    if (r.id == id) return r.rect;
  return {};
}

using Bytes = std::vector<uint8_t>;
Bytes pattern_bytes(uint8_t pattern) {
  return lib::with_song([&](const Song* s) { return s->pool[pattern]; });
}
// The pattern with steps set as given (note, flags, instrument, fourth byte).
Bytes with_steps(Bytes p, std::initializer_list<std::pair<std::size_t, std::array<uint8_t, 4>>> steps) {
  for (const auto& [k, w] : steps)
    for (std::size_t i = 0; i < 4; ++i) p[4 * k + i] = w[i];
  return p;
}

// Pitch bends on with the footer's switch.
void show_bends(Driver& d) {
  const auto bends = testing::header_button(d, "Pitch bends");
  ASSERT_TRUE(bends);
  if (!editor(d).pitch_bends) d.click_at(bends->GetCenter());
  d.frames(2);
}

bool gate(int v) { return (lib::sid_registers_now()[7 * v + 4] & 1) != 0; }
uint16_t frequency(int v) {
  const auto r = lib::sid_registers_now();
  return uint16_t(r[7 * v] | (r[7 * v + 1] << 8));
}
// A note's frequency register value: 440 Hz * 2^((note - 58) / 12) on the PAL clock of 985248 Hz.
double frequency_of(int note) { return 440.0 * std::pow(2.0, (note - 58) / 12.0) * 16777216.0 / 985248.0; }

// Waits, running no frame, until the engine has run `n` more callback buffers.
uint64_t wait_buffers(uint64_t n) {
  const uint64_t from = engine::SUPERVISOR.clocked_buffers.load();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (engine::SUPERVISOR.clocked_buffers.load() < from + n && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return engine::SUPERVISOR.clocked_buffers.load() - from;
}

TEST(AppClipEditor, ADoubleClickOnATimelineClipOpensItWithItsNotes) {
  Driver d;
  open_first_clip(d);
  EXPECT_EQ(d.app().tabs.left_tab, kTabClip) << "the Clip editor tab shows";
  const clip::ClipEditorState& st = editor(d);
  EXPECT_GT(st.roll.grid_rect.GetWidth(), 100.0f);
  std::vector<uint64_t> drawn;
  for (const auto& r : st.roll.note_rects) drawn.push_back(r.id);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<uint64_t>{2, 8})) << "both notes, each drawn once";
  EXPECT_GT(note_rect(d, 2).GetWidth(), note_rect(d, 8).GetWidth()) << "three steps against two";
  char want[32];
  std::snprintf(want, sizeof want, "Voice 1 clip %02X", song_now().arrangement[0][0].seq);
  EXPECT_NE(d.find(want), nullptr) << "the header names the clip";
}

TEST(AppClipEditor, DrawingANoteWritesItsStepAsOneUndoStepAndPlaysItWithoutAnotherFrame) {
  Driver d;
  const Opened o = open_first_clip(d);
  d.app().settings.clip_hear = false;  // what sounds is the song's own voice
  lib::set_locators(0, 0, 16, true);
  if (!lib::loop_on()) lib::set_loop(true);
  lib::start_playback();
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
  const Bytes before = pattern_bytes(o.pattern);
  const std::size_t steps = history().size();
  const uint32_t step = 12;
  const int32_t pitch = int32_t(kC3) + 2;  // D-3, on a row in view
  testing::double_click_at(d, cell_point(d, step, pitch));
  // Nothing more is drawn from here on: the edit's frame republished the image.
  const Bytes after = pattern_bytes(o.pattern);
  EXPECT_EQ(after, with_steps(before, {{o.offset + step, {uint8_t(pitch), 0, d.app().transport.entry_instrument, 0}}}))
      << "note, no flags, the Instr box's instrument, no velocity; nothing else changes";
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Draw note");
  EXPECT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{step})) << "the new note is picked";
  // The loop of 16 steps passes step 12 within a few buffers; the voice then plays D-3.
  bool heard = false;
  uint32_t at = 0;
  for (int i = 0; i < 400 && !heard; ++i) {
    wait_buffers(1);
    heard = (lib::voice_notes() & 0xFF) == uint32_t(pitch);
    at = lib::position_readout_tick();
  }
  EXPECT_TRUE(heard) << "voice 1 plays the drawn note from its step's tick";
  EXPECT_GE(at, o.start + step);
  EXPECT_NEAR(double(frequency(0)), frequency_of(pitch), 3.0);
  lib::stop();
  lib::set_loop(false);
}

TEST(AppClipEditor, TheFrameOfADrawnNotesMouseUpRepublishesSoTheNextCallbackBufferTakesTheImage) {
  Driver d;
  const Opened o = open_first_clip(d);
  d.app().settings.clip_hear = false;
  lib::start_playback();
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
  d.frames(3);
  ASSERT_TRUE(d.frames_until([] { return !testing::image_waiting(); })) << "the callback holds the image of the song so far";
  const uint32_t serial = lib::PUBLISHED.image_serial.load();
  const Bytes before = pattern_bytes(o.pattern);
  testing::double_click_at(d, cell_point(d, 12, int32_t(kC3) + 2));
  ASSERT_NE(pattern_bytes(o.pattern), before) << "the note is drawn";
  // No frame runs from the mouse-up on: that frame published the image with the note.
  EXPECT_EQ(lib::PUBLISHED.image_serial.load(), serial + 1) << "one republish, in the frame of the mouse-up";
  // The buffer running while the frame ended may have started before the image was there; the
  // one after it takes the image.
  const uint64_t clocked = wait_buffers(2);
  EXPECT_GE(clocked, 2u);
  EXPECT_FALSE(testing::image_waiting()) << "the callback took the new image within two buffers";
  lib::stop();
}

TEST(AppClipEditor, OnceTheSongIsMeasuredEachNotesReleaseIsDrawnAsLoudAsItPlays) {
  Driver d;
  open_first_clip(d);
  ASSERT_TRUE(d.frames_until([&] { return current_slides(d.app()) != nullptr; })) << "the slides are measured";
  d.frames(2);
  const slides::SlideLines* trace = latest_slides(d.app());
  ASSERT_NE(trace, nullptr);
  ASSERT_FALSE(trace->frames.empty()) << "the measurement kept the voices' levels";
  // The first note's gate off on step 5: the voice's level there is its release.
  bool releasing = false;
  const uint32_t start = song_now().arrangement[0][0].start;
  for (const slides::SlideFrame& f : trace->frames)
    releasing |= f.position >= start + 5 && f.position < start + 8 && f.levels[0] > 0;
  ASSERT_TRUE(releasing) << "voice 1 still sounds after the gate off";
  // Its curve starts at the gate off (3 steps in), falls, and ends when the voice is silent,
  // before the next note on step 8.
  const auto& drawn = editor(d).note_loudness;
  const auto first = std::find_if(drawn.begin(), drawn.end(), [](const auto& n) { return n.first == 2; });
  ASSERT_NE(first, drawn.end()) << "the note on step 2 is drawn with its release";
  const auto& curve = first->second;
  ASSERT_GE(curve.size(), 3u);
  EXPECT_GE(curve.front().first, 3.0);
  EXPECT_LE(curve.back().first, 6.0);
  EXPECT_GT(curve.front().second, curve.back().second) << "the release fades";
  for (std::size_t i = 1; i < curve.size(); ++i) EXPECT_LE(curve[i].second, curve[i - 1].second) << "and never rises";
}

TEST(AppClipEditor, DraggingANoteTwoSemitonesUpAndAStepLaterIsOneStepThatUndoPutsBack) {
  Driver d;
  const Opened o = open_first_clip(d);
  const Bytes before = pattern_bytes(o.pattern);
  const std::size_t steps = history().size();
  const ImRect r = note_rect(d, 2);
  ASSERT_GT(r.GetWidth(), 4.0f);
  const ImVec2 from = r.GetCenter();  // the body: its ends hold the grips and sockets
  const float px = editor(d).roll.px_per_tick, row = editor(d).roll.row_height;
  testing::drag(d, from, ImVec2(from.x + px, from.y - 2 * row));
  // The note with its end moves: its old steps and gate off cleared, laid at step 3 with its
  // length of 3 and a gate off after it.
  EXPECT_EQ(pattern_bytes(o.pattern),
            with_steps(before, {{o.offset + 2, {0, 0, 0, 0}},
                                {o.offset + 5, {0, 0, 0, 0}},
                                {o.offset + 3, {kC3 + 2, 0, 0, 0}},
                                {o.offset + 6, {PatternStep::NOTE_OFF, 0, 0, 0}}}));
  ASSERT_EQ(history().size(), steps + 1) << "one step for the whole drag";
  EXPECT_EQ(history().back(), "Move notes");
  EXPECT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{3})) << "the moved note stays picked";
  d.key(SDLK_z, KMOD_CTRL);
  d.frame();
  EXPECT_EQ(pattern_bytes(o.pattern), before) << "undo puts the pattern back byte for byte";
  EXPECT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{2})) << "and the note picked where it was";
}

TEST(AppClipEditor, TheEndGripLengthensANoteAndDeleteRemovesItWithItsEnd) {
  Driver d;
  const Opened o = open_first_clip(d);
  const Bytes before = pattern_bytes(o.pattern);
  d.move(note_rect(d, 2).GetCenter());  // the grips show under the pointer
  d.frames(2);
  std::optional<ImRect> grip;
  for (const auto& g : editor(d).roll.grip_rects)
    if (g.id == 2 && !g.start) grip = g.rect;
  ASSERT_TRUE(grip) << "the note's end grip is drawn";
  const float px = editor(d).roll.px_per_tick;
  testing::drag(d, grip->GetCenter(), ImVec2(grip->GetCenter().x + 2 * px, grip->GetCenter().y));
  EXPECT_EQ(history().back(), "Resize notes");
  const Bytes resized = with_steps(before, {{o.offset + 5, {0, 0, 0, 0}}, {o.offset + 7, {PatternStep::NOTE_OFF, 0, 0, 0}}});
  EXPECT_EQ(pattern_bytes(o.pattern), resized) << "five steps long, the gate off after them";
  // Picked by a click, then Delete: the note and its gate off go.
  d.click_at(note_rect(d, 2).GetCenter());
  EXPECT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{2}));
  d.key(SDLK_DELETE);
  EXPECT_EQ(history().back(), "Delete notes");
  EXPECT_EQ(pattern_bytes(o.pattern), with_steps(resized, {{o.offset + 2, {0, 0, 0, 0}}, {o.offset + 7, {0, 0, 0, 0}}}));
}

TEST(AppClipEditor, PressingANoteSoundsItOnThePlayAlongVoiceUntilThePointerLetsGo) {
  Driver d;
  open_first_clip(d);
  ASSERT_TRUE(d.app().settings.clip_hear) << "the ear is on as shipped";
  ASSERT_TRUE(d.frames_until([] { return !gate(0); }));
  const ImRect r = note_rect(d, 8);
  d.move(r.GetCenter());
  d.frame();
  testing::press_at(d, r.GetCenter(), true);
  // The note was posted in that frame: the next buffer plays it.
  wait_buffers(2);
  EXPECT_TRUE(gate(0)) << "voice 1 gated within a buffer of the press";
  EXPECT_EQ(lib::voice_notes() & 0xFF, kE3);
  EXPECT_NEAR(double(frequency(0)), frequency_of(kE3), 3.0);
  ASSERT_TRUE(editor(d).ear_note.has_value());
  testing::press_at(d, r.GetCenter(), false);
  wait_buffers(2);
  EXPECT_FALSE(gate(0)) << "the release lets go";
  EXPECT_FALSE(editor(d).ear_note.has_value());
}

TEST(AppClipEditor, EnterOpensThePickedClipAndCtrlEnterTheOneAtThePlayhead) {
  Driver d;
  d.frames(2);
  const ImRect c = testing::timeline_clip_rect(d, clip_ref(1, 0));
  d.click_at(c.GetCenter());
  ASSERT_EQ(d.app().timeline->picked_clips, (std::vector<uint64_t>{clip_ref(1, 0)}));
  d.key(SDLK_RETURN);
  d.frame();
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(1, 0)));
  EXPECT_EQ(d.app().tabs.left_tab, kTabClip);
  // Back on the timeline, Ctrl+Enter opens the clip under the playhead on the focused voice.
  d.app().timeline->focus_voice = 2;
  d.click_at(testing::timeline_clip_rect(d, clip_ref(2, 0)).GetCenter());
  d.key(SDLK_RETURN, KMOD_CTRL);
  d.frame();
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(2, 0)));
}

TEST(AppClipEditor, FollowPlaybackOpensTheNextClipThePlayheadReachesOnTheVoice) {
  Driver d;
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, s.clip_end(s.arrangement[0][0]), false));
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  ASSERT_GE(song_now().arrangement[0].size(), 2u);
  // F in the header switches Follow on.
  const auto follow = testing::header_button(d, "F");
  ASSERT_TRUE(follow);
  d.click_at(follow->GetCenter());
  ASSERT_TRUE(d.app().settings.clip_follow);
  d.move(ImVec2(5, 5));  // the pointer away from the roll: no button held
  const uint32_t second = song_now().arrangement[0][1].start;
  lib::seek(second + 1);
  lib::start_playback();
  EXPECT_TRUE(d.frames_until([&] { return d.app().selection.clip == std::optional<uint64_t>(clip_ref(0, 1)); }))
      << "the editor follows the playhead into the second clip";
  lib::stop();
}

TEST(AppClipEditor, TheNoteMenusSelectAllNotesPicksEveryNoteOfTheClip) {
  Driver d;
  open_first_clip(d);
  // A right-click on a note opens the menu on it.
  d.click_at(note_rect(d, 2).GetCenter(), SDL_BUTTON_RIGHT);
  d.frames(2);
  const auto entry = [&](std::string_view label) -> std::optional<ImRect> {
    for (const auto& [l, r] : editor(d).menu_rects)
      if (l == label) return r;
    return std::nullopt;
  };
  ASSERT_TRUE(entry("Copy")) << "the note menu is open";
  EXPECT_TRUE(entry("Tie") && entry("Glide") && entry("Paste here"));
  // Select is a submenu: hovering it shows its rows.
  const auto select = entry("Select");
  ASSERT_TRUE(select);
  d.move(select->GetCenter());
  d.frames(3);
  ASSERT_TRUE(entry("All notes"));
  d.click_at(entry("All notes")->GetCenter());
  std::vector<uint64_t> picks = editor(d).roll.picked_notes;
  std::sort(picks.begin(), picks.end());
  EXPECT_EQ(picks, (std::vector<uint64_t>{2, 8}));
}

// Escape over a menu of the roll closes that menu alone; the next Escape closes the tab.
TEST(AppClipEditor, EscapeOverTheRollsMenuClosesTheMenuAndLeavesTheTab) {
  struct Case {
    const char* where;
    bool on_note;
    const char* entry;  // an entry the menu shows
  };
  for (const Case c : {Case{"an empty cell", false, "Paste here"}, Case{"a note", true, "Add velocity"}}) {
    SCOPED_TRACE(c.where);
    Driver d;
    open_first_clip(d);
    const ImVec2 at = c.on_note ? note_rect(d, 2).GetCenter() : cell_point(d, 12, kC3 + 5);
    d.click_at(at, SDL_BUTTON_RIGHT);
    d.frames(2);
    const auto shown = [&] {
      for (const auto& [l, r] : editor(d).menu_rects)
        if (l == c.entry) return true;
      return false;
    };
    ASSERT_TRUE(shown()) << "the right-click opens the roll's menu";
    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_FALSE(shown()) << "Escape closes the menu";
    EXPECT_FALSE(editor(d).note_menu_notes);
    EXPECT_EQ(d.app().tabs.left_tab, kTabClip) << "the clip editor's tab stays";
    EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0))) << "with its clip open";
    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_NE(d.app().tabs.left_tab, kTabClip) << "the next Escape closes the tab";
  }
}

TEST(AppClipEditor, TheHeadersTransposeButtonsAndFieldSetThePlacedClipsTransposeAsOneStepEach) {
  Driver d;
  open_first_clip(d);
  const auto plus = testing::header_button(d, "+"), minus = testing::header_button(d, "-");
  ASSERT_TRUE(plus && minus);
  d.click_at(plus->GetCenter());
  d.click_at(plus->GetCenter());
  EXPECT_EQ(int8_t(song_now().arrangement[0][0].transpose), 2);
  EXPECT_EQ(history().back(), "Set clip transpose");
  d.click_at(minus->GetCenter());
  EXPECT_EQ(int8_t(song_now().arrangement[0][0].transpose), 1);
  EXPECT_EQ(song_now().arrangement[1][0].transpose, 0) << "the clip's own transpose, not its pattern's";
  // Dragging the field shows the value live and sets it as one step when let go.
  const auto field = testing::header_button(d, "Transpose field");
  ASSERT_TRUE(field);
  const std::size_t steps = history().size();
  testing::drag(d, field->GetCenter(), ImVec2(field->GetCenter().x + 60, field->GetCenter().y), 12);
  d.frames(2);
  EXPECT_GT(int8_t(song_now().arrangement[0][0].transpose), 1);
  EXPECT_EQ(history().size(), steps + 1) << "one step for the whole drag";
  EXPECT_EQ(history().back(), "Set clip transpose");
}

TEST(AppClipEditor, TheHelpLensLabelsTheNotesTheKeyboardAndTheLane) {
  Driver d;
  open_first_clip(d);
  d.app().windows.lens_on = true;
  d.frame();
  const auto label_at = [&](const ImRect& r) -> std::string {
    for (const LensLabel& l : d.app().windows.lens_labels)
      if (l.rect.Min.x == r.Min.x && l.rect.Min.y == r.Min.y && l.rect.Max.x == r.Max.x) return l.text;
    return "";
  };
  EXPECT_EQ(label_at(note_rect(d, 2)), "A note and its instrument. Alt+drag copies; double-click opens its instrument.");
  bool keyboard = false;
  for (const LensLabel& l : d.app().windows.lens_labels) {
    keyboard |= l.text.starts_with("The keyboard, C-0 to A#-7.");
    if (l.text.starts_with("A note")) {
      EXPECT_EQ(l.help, "clips.md");
    }
  }
  EXPECT_TRUE(keyboard);
  d.app().windows.lens_on = false;
  d.frame();
  for (const LensLabel& l : d.app().windows.lens_labels) EXPECT_FALSE(l.text.starts_with("A note")) << "none with the lens off";
}

TEST(AppClipEditor, CtrlClickPutsAGateOffOnAnEmptyStepAndAgainTakesItAway) {
  Driver d;
  const Opened o = open_first_clip(d);
  const Bytes before = pattern_bytes(o.pattern);
  const ImVec2 at = cell_point(d, 13, kC3);
  d.move(at);
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  d.frame();
  d.click_at(at);
  d.push_key_event(false, SDLK_LCTRL);
  d.frame();
  EXPECT_EQ(history().back(), "Gate off");
  EXPECT_EQ(pattern_bytes(o.pattern), with_steps(before, {{o.offset + 13, {PatternStep::NOTE_OFF, 0, 0, 0}}}));
  d.frames(30);  // past the double-click time
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  d.frame();
  d.click_at(at);
  d.push_key_event(false, SDLK_LCTRL);
  d.frame();
  EXPECT_EQ(history().back(), "Remove gate off");
  EXPECT_EQ(pattern_bytes(o.pattern), before);
}

TEST(AppClipEditor, CopiedNotesPasteAtTheClickedCellShiftedToItsPitch) {
  Driver d;
  const Opened o = open_first_clip(d);
  const Bytes before = pattern_bytes(o.pattern);
  d.click_at(note_rect(d, 2).GetCenter());
  d.key(SDLK_c, KMOD_CTRL);
  ASSERT_EQ(editor(d).note_clipboard.size(), 1u) << "Ctrl+C copies the picked note";
  d.frames(30);
  d.click_at(cell_point(d, 11, kC3 + 2));
  d.key(SDLK_v, KMOD_CTRL);
  EXPECT_EQ(history().back(), "Paste notes");
  // The note with its end of three steps, two semitones up: 11 to 13, the gate off on 14.
  EXPECT_EQ(pattern_bytes(o.pattern),
            with_steps(before, {{o.offset + 11, {kC3 + 2, 0, 0, 0}}, {o.offset + 14, {PatternStep::NOTE_OFF, 0, 0, 0}}}));
  EXPECT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{11}));
  // Once the timeline was clicked last, Ctrl+V is the timeline's: no notes are pasted.
  const std::size_t steps = history().size();
  const Bytes now = pattern_bytes(o.pattern);
  d.click_at(ImVec2(d.app().timeline->timeline_rect.Max.x - 40, d.app().timeline->timeline_rect.Max.y - 12));
  d.key(SDLK_v, KMOD_CTRL);
  EXPECT_EQ(pattern_bytes(o.pattern), now);
  for (std::size_t k = steps; k < history().size(); ++k) EXPECT_NE(history()[k], "Paste notes");
}

TEST(AppClipEditor, ABendPointThatWouldCompeteIsRefusedWithItsSentenceAndChangesNothing) {
  Driver d;
  d.frames(2);
  lib::edit_song("Lane", [](Song& s) { s.automation[0] = {{4, CMD_VIB, 1, 2}}; });
  const Opened o = open_first_clip(d);
  // The footer's Pitch bends switch shows every note's bend line.
  show_bends(d);
  ASSERT_TRUE(editor(d).pitch_bends);
  const Song before = song_now();
  const std::size_t steps = history().size();
  d.click_at(cell_point(d, 4, kC3));
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
  EXPECT_EQ(d.app().status.message()->text,
            "No bend point here: voice 1's lane's VIB at tick 4 sets the voice's one effect too.");
  EXPECT_EQ(song_now().cmds[o.pattern], before.cmds[o.pattern]) << "no bend point written";
  EXPECT_EQ(history().size(), steps);
  // A step where nothing competes takes the point, recorded as one step at the release.
  d.click_at(cell_point(d, 3, kC3));
  EXPECT_EQ(song_now().cmds[o.pattern][3 * (o.offset + 3)], CMD_BND);
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit command lane");
}

TEST(AppClipEditor, DraggingABendDotTwoAndAHalfRowsUpWithShiftStoresThatBendAsOneStep) {
  Driver d;
  const Opened o = open_first_clip(d);
  editor(d).roll.row_height = 40;  // rows of whole points: 2.5 rows is a whole number of pixels
  show_bends(d);
  ASSERT_TRUE(editor(d).pitch_bends);
  d.click_at(cell_point(d, 3, kC3));
  ASSERT_EQ(song_now().cmds[o.pattern][3 * (o.offset + 3)], CMD_BND) << "a point on C-3's line at step 3";
  const std::size_t steps = history().size();
  d.frames(30);
  std::optional<ImRect> dot;
  for (const auto& r : editor(d).roll.point_rects)
    if (r.id == 3) dot = r.rect;
  ASSERT_TRUE(dot) << "the dot is drawn";
  const float row = editor(d).roll.row_height;
  // Shift held: the dot follows between semitones.
  d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
  d.frame();
  testing::drag(d, dot->GetCenter(), ImVec2(dot->GetCenter().x, dot->GetCenter().y - 2.5f * row));
  d.push_key_event(false, SDLK_LSHIFT);
  d.frame();
  const Song now = song_now();
  const std::size_t at = 3 * (o.offset + 3);
  // 2.5 semitones over C-3's line: p1 the whole semitones, p2 the 256ths.
  EXPECT_EQ((std::array<uint8_t, 3>{now.cmds[o.pattern][at], now.cmds[o.pattern][at + 1], now.cmds[o.pattern][at + 2]}),
            (std::array<uint8_t, 3>{CMD_BND, 2, 128}));
  EXPECT_EQ(history().size(), steps + 1) << "one step at the release";
  EXPECT_EQ(history().back(), "Edit command lane");
}

TEST(AppClipEditor, DraggingAGlidesLandingDotSidewaysRetimesTheGlideAsOneStep) {
  Driver d;
  d.frames(2);
  const Opened o = open_first_clip(d);
  // E-3 on step 8 glides from C-3 at a direct rate of 40.
  lib::edit_song("Glide", [&](Song& s) {
    s.pool[o.pattern][4 * (o.offset + 8) + 1] = PatternStep::GLIDE;
    s.pool[o.pattern][4 * (o.offset + 8) + 3] = 40;
  });
  show_bends(d);
  const Bytes before = pattern_bytes(o.pattern);
  const std::size_t steps = history().size();
  std::optional<ImRect> dot;
  for (const auto& r : editor(d).roll.point_rects)
    if (r.id == (uint64_t(1) << 40 | 8)) dot = r.rect;
  ASSERT_TRUE(dot) << "the glide's landing dot is drawn";
  const float px = editor(d).roll.px_per_tick;
  testing::drag(d, dot->GetCenter(), ImVec2(dot->GetCenter().x + px, dot->GetCenter().y));
  const Bytes after = pattern_bytes(o.pattern);
  EXPECT_EQ(after[4 * (o.offset + 8)], kE3);
  EXPECT_EQ(after[4 * (o.offset + 8) + 1] & PatternStep::GLIDE, PatternStep::GLIDE) << "still a glide";
  EXPECT_NE(after, before) << "a rate of its own, for the new arrival";
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Glide time");
  ASSERT_TRUE(editor(d).glide_length.has_value()) << "Shift+G glides take the length dragged to";
  const uint64_t n = *editor(d).glide_length;
  d.frame();
  EXPECT_NE(d.find("Glides take " + std::to_string(n) + " step" + (n == 1 ? "" : "s")), nullptr) << "the header says so";
  const auto forget = testing::header_button(d, "glide x");
  ASSERT_TRUE(forget);
  d.click_at(forget->GetCenter());
  EXPECT_FALSE(editor(d).glide_length.has_value()) << "its x forgets it";
}

TEST(AppClipEditor, AKeyHeldOnTheRollsKeyboardPlaysAndLightsItsNoteUntilLetGo) {
  Driver d;
  open_first_clip(d);
  ASSERT_TRUE(d.frames_until([] { return !gate(0); }));
  std::optional<ImRect> key;
  for (const auto& k : editor(d).roll.key_rects)
    if (k.pitch == kE3) key = k.rect;
  ASSERT_TRUE(key) << "E-3's key is drawn";
  const ImVec2 at(key->Min.x + 4, key->GetCenter().y);
  d.move(at);
  d.frame();
  testing::press_at(d, at, true);
  d.frame();
  EXPECT_EQ(editor(d).keys_held_note, std::optional<uint8_t>(kE3));
  EXPECT_TRUE(d.frames_until([] { return gate(0) && (lib::voice_notes() & 0xFF) == kE3; }, 5000))
      << "the play-along voice plays E-3";
  // While it sounds, its key on the roll's keyboard is lit in voice 1's colour, and only it.
  d.frame();
  using Tints = std::vector<std::pair<int32_t, deckwork::Color32>>;
  EXPECT_EQ(editor(d).roll.key_tints, (Tints{{kE3, d.app().settings.voice_colours[0]}}));
  testing::press_at(d, at, false);
  d.frame();
  EXPECT_TRUE(d.frames_until([] { return !gate(0); }, 5000)) << "and lets go";
  d.frame();
  EXPECT_TRUE(editor(d).roll.key_tints.empty()) << "let go, no key is lit";
}

ImRect mark_rect(Driver& d, uint64_t id) {
  for (const auto& r : editor(d).roll.mark_rects)
    if (r.id == id) return r.rect;
  return {};
}

TEST(AppClipEditor, ATempoMarkDraggedAlongItsRowMovesAsOneStepAndOntoTheVoiceLaneIsRefused) {
  Driver d;
  d.frames(2);
  lib::edit_song("TMP", [](Song& s) {
    const uint8_t p = s.arrangement[0][0].seq;
    s.cmds[p][3 * 3] = CMD_TMP, s.cmds[p][3 * 3 + 1] = 8;
  });
  const Opened o = open_first_clip(d);
  ASSERT_TRUE(d.app().settings.clip_rows[0] && d.app().settings.clip_rows[1]) << "CMD and Voice lane shown";
  const ImRect m = mark_rect(d, 3 * 4);
  ASSERT_GT(m.GetWidth(), 1.0f) << "the TMP's mark is drawn";
  const Song before = song_now();
  const std::size_t steps = history().size();
  // Down onto the Voice lane row: a voice's lane takes no TMP.
  const float row_h = editor(d).roll.lane_rect.GetHeight() / 2;
  // Held by its name along the top (its operands' fields below take drags of their own).
  const ImVec2 grip(m.GetCenter().x, m.Min.y + 5);
  testing::drag(d, grip, ImVec2(grip.x, grip.y + row_h));
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::L04);
  EXPECT_EQ(d.app().status.message()->text, "a voice's automation lane takes no TMP");
  EXPECT_EQ(song_now().cmds[o.pattern], before.cmds[o.pattern]);
  EXPECT_EQ(song_now().automation, before.automation);
  EXPECT_EQ(history().size(), steps) << "a refused drag makes no step";
  // Two steps later along its own row: moved, one step at the release.
  d.frames(30);
  const float px = editor(d).roll.px_per_tick;
  const ImRect again = mark_rect(d, 3 * 4);
  const ImVec2 name(again.GetCenter().x, again.Min.y + 5);
  testing::drag(d, name, ImVec2(name.x + 2 * px, name.y));
  const Song after = song_now();
  EXPECT_EQ(after.cmds[o.pattern][3 * (o.offset + 3)], 0);
  EXPECT_EQ(after.cmds[o.pattern][3 * (o.offset + 5)], CMD_TMP);
  EXPECT_EQ(after.cmds[o.pattern][3 * (o.offset + 5) + 1], 8);
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit command lane");
}

TEST(AppClipEditor, AltDownAndAltUpOpenTheClipInViewOnTheVoiceBelowAndAbove) {
  Driver d;
  open_first_clip(d);
  d.click_at(note_rect(d, 2).GetCenter());  // the notes have the keys
  d.key(SDLK_DOWN, KMOD_ALT);
  d.frame();
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(1, 0))) << "voice 2's clip";
  d.key(SDLK_UP, KMOD_ALT);
  d.frame();
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0))) << "back on voice 1";
  d.key(SDLK_UP, KMOD_ALT);
  d.frame();
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(2, 0))) << "up from the first voice wraps to the last";
}

std::optional<ImRect> menu_entry(Driver& d, std::string_view label) {
  for (const auto& [l, r] : editor(d).menu_rects)
    if (l == label) return r;
  return std::nullopt;
}

TEST(AppClipEditor, RemoveCommandsInTheNoteMenuClearsTheNotesCommandsButTheirBendDots) {
  Driver d;
  d.frames(2);
  lib::edit_song("Cells", [](Song& s) {
    const uint8_t p = s.arrangement[0][0].seq;
    s.cmds[p][3 * 2] = CMD_TMP, s.cmds[p][3 * 2 + 1] = 6;
    s.cmds[p][3 * 8] = CMD_BND, s.cmds[p][3 * 8 + 1] = 1;
  });
  const Opened o = open_first_clip(d);
  // Both notes picked (Shift adds the second), then the menu on one of them acts on both.
  d.click_at(note_rect(d, 2).GetCenter());
  d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
  d.frame();
  d.click_at(note_rect(d, 8).GetCenter());
  d.push_key_event(false, SDLK_LSHIFT);
  d.frame();
  std::vector<uint64_t> picked = editor(d).roll.picked_notes;
  std::sort(picked.begin(), picked.end());
  ASSERT_EQ(picked, (std::vector<uint64_t>{2, 8}));
  d.frames(30);
  d.click_at(note_rect(d, 2).GetCenter(), SDL_BUTTON_RIGHT);
  d.frames(2);
  const auto entry = menu_entry(d, "Remove commands");
  ASSERT_TRUE(entry);
  d.click_at(entry->GetCenter());
  EXPECT_EQ(history().back(), "Remove commands");
  const Song after = song_now();
  EXPECT_EQ(after.cmds[o.pattern][3 * (o.offset + 2)], 0) << "the TMP goes";
  EXPECT_EQ(after.cmds[o.pattern][3 * (o.offset + 8)], CMD_BND) << "the bend dot stays";
}

TEST(AppClipEditor, CopyToVibOnAVibMarksMenuGivesItsRateAndDepthToTheToolbar) {
  Driver d;
  d.frames(2);
  lib::edit_song("VIB", [](Song& s) {
    const uint8_t p = s.arrangement[0][0].seq;
    s.cmds[p][3 * 3] = CMD_VIB, s.cmds[p][3 * 3 + 1] = 0x12, s.cmds[p][3 * 3 + 2] = 0x34;
  });
  open_first_clip(d);
  const ImRect m = mark_rect(d, 3 * 4);
  ASSERT_GT(m.GetWidth(), 1.0f);
  d.click_at(ImVec2(m.GetCenter().x, m.Min.y + 5), SDL_BUTTON_RIGHT);
  d.frames(2);
  const auto entry = menu_entry(d, "Copy to Vib");
  ASSERT_TRUE(entry) << "the VIB mark's menu is open";
  d.click_at(entry->GetCenter());
  EXPECT_EQ(d.app().toolbar->stick_vib, (std::array<uint8_t, 2>{0x12, 0x34}));
}

// A key pressed on one picked note: each is one labelled step; pressed again, what it does then.
TEST(AppClipEditor, EachNoteKeyOnAPickedNoteIsOneLabelledStep) {
  struct Case {
    const char* what;
    uint64_t note;
    SDL_Keycode key;
    uint16_t mod;
    const char* label;
    std::vector<std::pair<std::size_t, std::array<uint8_t, 4>>> steps;  // the pattern's changed steps
    const char* again;  // the label of a second press, or null for no step
    std::vector<std::pair<std::size_t, std::array<uint8_t, 4>>> steps_again;
  };
  const uint8_t off = PatternStep::NOTE_OFF;
  const std::vector<Case> cases{
      {"Shift+Q puts the late note on its step, keeping the rest of its flags", 8, SDLK_q, KMOD_SHIFT, "Quantize notes",
       {{8, {kE3, 0, 0, 0}}}, nullptr, {{8, {kE3, 0, 0, 0}}}},
      {"Shift+T ties it to the note before, the delay kept; again unties it", 8, SDLK_t, KMOD_SHIFT, "Tie notes",
       {{8, {kE3, 0x84, 0, 0}}}, "Disconnect notes", {}},
      // From step 2 to its end at 5 is 3 steps, a beat of 4: the copy lands on step 6, its gate
      // off on 9, the note at 8 cleared under it.
      {"Ctrl+D copies it after itself on the next beat", 2, SDLK_d, KMOD_CTRL, "Copy notes",
       {{6, {kC3, 0, 0, 0}}, {8, {0, 0, 0, 0}}, {9, {off, 0, 0, 0}}}, "Copy notes",
       {{6, {kC3, 0, 0, 0}}, {8, {0, 0, 0, 0}}, {9, {off, 0, 0, 0}}, {10, {kC3, 0, 0, 0}}, {13, {off, 0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    const Opened o = open_first_clip(d);
    const Bytes before = pattern_bytes(o.pattern);
    const auto expect = [&](const std::vector<std::pair<std::size_t, std::array<uint8_t, 4>>>& changed) {
      Bytes want = before;
      for (const auto& [k, w] : changed)
        for (std::size_t i = 0; i < 4; ++i) want[4 * (o.offset + k) + i] = w[i];
      return want;
    };
    d.click_at(note_rect(d, c.note).GetCenter());
    ASSERT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{c.note}));
    const std::size_t steps = history().size();
    d.key(c.key, c.mod);
    ASSERT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), c.label);
    EXPECT_EQ(pattern_bytes(o.pattern), expect(c.steps));
    d.key(c.key, c.mod);
    EXPECT_EQ(history().size(), steps + (c.again ? 2 : 1));
    if (c.again) {
      EXPECT_EQ(history().back(), c.again);
    }
    EXPECT_EQ(pattern_bytes(o.pattern), expect(c.steps_again));
  }
}

TEST(AppClipEditor, ArpNotesAndShadowNotesAreNeverOnTogether) {
  Driver d;
  open_first_clip(d);
  ASSERT_TRUE(d.app().settings.clip_shadows) << "shadow notes on as shipped";
  d.click_at(testing::header_button(d, "A")->GetCenter());
  EXPECT_TRUE(d.app().settings.clip_arp);
  EXPECT_FALSE(d.app().settings.clip_shadows) << "arp notes on turns shadows off";
  d.frames(2);
  EXPECT_TRUE(editor(d).arp_cache.built) << "the arp notes are read from the image's tick table";
  d.click_at(testing::header_button(d, "S")->GetCenter());
  EXPECT_TRUE(d.app().settings.clip_shadows);
  EXPECT_FALSE(d.app().settings.clip_arp);
  d.click_at(testing::header_button(d, "S")->GetCenter());
  EXPECT_FALSE(d.app().settings.clip_shadows);
  EXPECT_FALSE(d.app().settings.clip_arp) << "turning one off leaves the other off";
}

TEST(AppClipEditor, TheOpenClipStaysOpenWhenAClipBeforeItGoesAndClosesWhenItGoes) {
  Driver d;
  d.frames(2);
  lib::edit_song("Two clips", [](Song& s) {
    ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, s.clip_end(s.arrangement[0][0]), false));
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 1));
  const ClipInst open = song_now().arrangement[0][1];
  lib::edit_song("Delete clip", [](Song& s) { s.arrangement[0].erase(s.arrangement[0].begin()); });
  d.frames(2);
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0))) << "the same clip, one place earlier";
  EXPECT_EQ(song_now().arrangement[0][0], open);
  // Undo puts the first clip back: the editor follows its clip to its old place.
  d.key(SDLK_z, KMOD_CTRL);
  d.frames(2);
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 1)));
  // Deleting the open clip itself, with nothing like it left, closes the editor.
  lib::edit_song("Delete clip", [](Song& s) { s.arrangement[0].pop_back(); });
  d.frames(2);
  EXPECT_FALSE(d.app().selection.clip.has_value());
}

TEST(AppClipEditor, TheGlideLengthIsForgottenWhenAnotherSongOpens) {
  testing::TempConfig cfg;
  Driver d;
  open_first_clip(d);
  editor(d).glide_length = 3;
  const std::filesystem::path file = cfg.root() / "other.morvane";
  ASSERT_TRUE(lib::write_via_tmp(file, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  lib::mark_saved();  // nothing to ask about
  d.drop(file.string());
  d.frames(3);
  ASSERT_EQ(d.app().files.song_path, std::optional<std::filesystem::path>(file)) << "the dropped song is open";
  EXPECT_FALSE(editor(d).glide_length.has_value());
}

TEST(AppClipEditor, ANoteMovedUpByTheKeySoundsAtItsNewPitchForAMoment) {
  Driver d;
  open_first_clip(d);
  d.click_at(note_rect(d, 8).GetCenter());
  d.frames(40);  // the press's own sounding over
  ASSERT_TRUE(d.frames_until([] { return !gate(0); }));
  d.key(SDLK_UP);
  EXPECT_EQ(history().back(), "Move notes");
  wait_buffers(2);
  EXPECT_TRUE(gate(0));
  EXPECT_EQ(lib::voice_notes() & 0xFF, kE3 + 1u) << "the moved note at its new pitch";
  ASSERT_TRUE(editor(d).ear_note && editor(d).ear_note->until > 0) << "a short sounding, not held";
  EXPECT_TRUE(d.frames_until([] { return !gate(0); }, 5000)) << "released after its moment";
}

}  // namespace
}  // namespace app
