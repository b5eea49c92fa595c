// The clip editor in the real App while the song plays: a note drag held until the playhead has
// left the clip ends as its edit on that clip before Follow opens the next one, and a clip late in
// the song shows the other voices' notes and its voice's next clip, and fits them with ^v.
#include "app/app_clip_testing.h"

#include "views/clip/clip_editor.h"
#include "views/timeline/timeline.h"

#include "deckwork/piano_roll/piano_roll.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace clip_follow_test {

using testing::cell_point;
using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;
using testing::step_bytes;

constexpr uint8_t kC3 = 37, kOff = PatternStep::NOTE_OFF;

// Stops the playback it outlives, a failed check included: later tests find the transport still.
struct StopsPlayback {
  StopsPlayback() = default;
  StopsPlayback(const StopsPlayback&) = delete;
  StopsPlayback& operator=(const StopsPlayback&) = delete;
  ~StopsPlayback() { lib::stop(); }
};

// The screen rectangle the roll drew one of the open clip's notes in (its id is its step).
std::optional<ImRect> note_rect(Driver& d, uint64_t id) {
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
    if (r.id == id) return r.rect;
  return std::nullopt;
}

TEST(AppClipFollow, ADragHeldUntilThePlayheadLeftTheClipEndsAsItsEditThere) {
  enum Grab : uint8_t { Body, EndGrip, Mark };
  struct Case {
    const char* what;
    Grab grab;
    bool alt;
    int steps, rows;  // the drag, in steps later and rows up
    const char* label;
    std::vector<std::pair<std::size_t, uint8_t>> notes;  // the first pattern's note bytes after
    std::size_t volume_at;                               // the step of its CMD row's VOL after
  };
  // Voice 1 plays pattern 0 from tick 0 and pattern 1 after it; pattern 0 holds C-3 on step 20
  // with its gate off on step 24, and a VOL on step 18. Alt+drag copies the note six steps on.
  const std::vector<Case> cases{
      {"the note two rows up", Body, false, 0, 2, "Move notes", {{20, kC3 + 2}, {24, kOff}}, 18},
      {"its end two steps on", EndGrip, false, 2, 0, "Resize notes", {{20, kC3}, {24, 0}, {26, kOff}}, 18},
      {"Alt+drag", Body, true, 6, 0, "Copy notes", {{20, kC3}, {24, kOff}, {26, kC3}, {30, kOff}}, 18},
      {"the VOL three steps on", Mark, false, 3, 0, "Edit command lane", {{20, kC3}, {24, kOff}}, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    lib::edit_song("Set up", [](Song& s) {
      testing::one_pattern_on_voice_1(s);
      s.pool.push_back(s.pool[0]);
      s.cmds.push_back(s.cmds[0]);
      s.pool[0][4 * 20] = kC3, s.pool[0][4 * 24] = kOff;
      s.cmds[0][CMD_BYTES * 18] = CMD_VOL, s.cmds[0][CMD_BYTES * 18 + 1] = 9;
      s.arrangement[0].push_back(ClipInst{32, 0, 1, "", 0, 0});
    });
    d.app().settings.clip_rows = {true, true, false, false};
    d.frames(2);
    testing::open_from_timeline(d, clip_ref(0, 0));
    d.app().settings.clip_follow = true;
    d.app().settings.clip_hear = false;
    d.move(ImVec2(5, 5));
    d.frames(2);
    const std::size_t steps = history().size();

    // The grab point: the note's body, its end grip, which shows under the pointer, or the VOL
    // on the lane's top row.
    const auto note = note_rect(d, 20);
    ASSERT_TRUE(note) << "the note is drawn";
    ImVec2 from = note->GetCenter();
    if (c.grab == Mark) {
      std::optional<ImRect> mark;  // its name, at the top of its box, takes a sideways drag
      for (const piano_roll::IdRect& r : editor(d).roll.mark_rects)
        if (r.id == 18 * 4) mark = r.rect;
      ASSERT_TRUE(mark) << "the VOL is drawn";
      from = ImVec2(mark->Min.x + 4, mark->Min.y + 4);
    }
    if (c.grab == EndGrip) {
      d.move(from);
      d.frames(2);
      std::optional<ImRect> grip;
      for (const auto& g : editor(d).roll.grip_rects)
        if (g.id == 20 && !g.start) grip = g.rect;
      ASSERT_TRUE(grip) << "the note's end grip is drawn";
      from = grip->GetCenter();
    }
    const float px = editor(d).roll.px_per_tick, row = editor(d).roll.row_height;
    const ImVec2 to(from.x + float(c.steps) * px, from.y - float(c.rows) * row);

    lib::seek(22);
    lib::start_playback();
    const StopsPlayback stops;
    d.move(from);
    d.frame();
    if (c.alt) d.push_key_event(true, SDLK_LALT, KMOD_LALT);
    testing::press_at(d, from, true);
    for (int i = 1; i <= 4; ++i) {
      d.move(ImVec2(from.x + (to.x - from.x) * float(i) / 4, from.y + (to.y - from.y) * float(i) / 4));
      d.frame();
    }
    ASSERT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0)))
        << "the drag began in the first clip";
    // The button held while the playhead goes on into the second clip.
    ASSERT_TRUE(d.frames_until([&] { return d.app().transport.voice_positions[0] >= 34; }));
    EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0))) << "held, the editor stays";
    testing::press_at(d, to, false);
    if (c.alt) d.push_key_event(false, SDLK_LALT, 0);
    d.frames(3);
    lib::stop();

    const std::vector<std::string> labels = history();
    EXPECT_EQ(labels.size(), steps + 1) << "one step for the drag";
    EXPECT_EQ(labels.back(), c.label);
    const Song s = song_now();
    std::array<uint8_t, 32> want{};
    for (const auto& [step, note_byte] : c.notes) want[step] = note_byte;
    for (std::size_t k = 0; k < 32; ++k) {
      EXPECT_EQ(step_bytes(s, 0, k)[0], want[k]) << "step " << k;
      EXPECT_EQ(s.cmds[0][CMD_BYTES * k], k == c.volume_at ? CMD_VOL : 0) << "the command on step " << k;
    }
    EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 1))) << "then the editor follows";
  }
}

// Voice 1 plays pattern 0 from tick 0, pattern 1 at kLate and pattern 2 right after it; voice 2
// plays pattern 3 at kLate only. Far from the song's start, the view's span in the song is
// nowhere near the view's span in the clip.
constexpr uint32_t kLate = 128;
constexpr uint8_t kOwn = 30, kNext = 45, kOther = 70;

void late_song(Song& s) {
  testing::one_pattern_on_voice_1(s);
  for (int i = 0; i < 3; ++i) s.pool.push_back(s.pool[0]), s.cmds.push_back(s.cmds[0]);
  s.pool[0][4 * 4] = kOwn, s.pool[0][4 * 8] = kOff;
  s.pool[1][4 * 4] = kOwn, s.pool[1][4 * 8] = kOff;
  s.pool[2][4 * 0] = kNext, s.pool[2][4 * 6] = kOff;
  s.pool[3][4 * 2] = kOther, s.pool[3][4 * 10] = kOff;
  s.arrangement[0].push_back(ClipInst{kLate, 0, 1, "", 0, 0});
  s.arrangement[0].push_back(ClipInst{kLate + 32, 0, 2, "", 0, 0});
  s.arrangement[1].push_back(ClipInst{kLate, 0, 3, "", 0, 0});
}

// The rows the roll shows, bottom and top, as the last frame drew it.
std::pair<float, float> rows_shown(Driver& d) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  return {roll.top_pitch - roll.grid_rect.GetHeight() / roll.row_height, roll.top_pitch};
}

TEST(AppClipFollow, AClipLateInTheSongShowsTheOtherVoicesNotesAndItsVoicesNextClip) {
  Driver d;
  d.frames(2);
  lib::edit_song("Set up", late_song);
  d.frames(2);
  d.app().settings.clip_shadows = true;
  d.app().settings.clip_arp = false;
  testing::open_from_timeline(d, clip_ref(0, 1));
  d.frames(2);
  // Opened with S lit, the rows fit the clip's note and voice 2's, which is drawn dashed.
  const auto [lo, hi] = rows_shown(d);
  EXPECT_LE(lo, float(kOwn));
  EXPECT_GE(hi, float(kOther + 1));
  // The voice's next clip shows past the end, dimmed, with its name band.
  const auto& regions = editor(d).roll.region_rects;
  EXPECT_TRUE(std::any_of(regions.begin(), regions.end(), [](const auto& r) {
    return r.id == clip_ref(0, 2);
  })) << "the next clip of voice 1 is drawn after this one";
  EXPECT_FALSE(std::any_of(regions.begin(), regions.end(), [](const auto& r) {
    return r.id == clip_ref(0, 0);
  })) << "and not the one at the song's start";
  ASSERT_EQ(editor(d).roll.shadow_rects.size(), 1u) << "voice 2's note is drawn";
  const ImRect shadow = editor(d).roll.shadow_rects[0].rect;
  EXPECT_NEAR(shadow.Min.x, cell_point(d, 2, kOther).x, editor(d).roll.px_per_tick) << "on its step";
  EXPECT_NEAR(shadow.GetCenter().y, cell_point(d, 2, kOther).y, 1.0f) << "on its row";
}

TEST(AppClipFollow, FitRowsTakesInTheOtherVoicesNotesOfAClipLateInTheSong) {
  Driver d;
  d.frames(2);
  lib::edit_song("Set up", late_song);
  d.frames(2);
  d.app().settings.clip_shadows = false;
  d.app().settings.clip_arp = false;
  testing::open_from_timeline(d, clip_ref(0, 1));
  d.frames(2);
  ASSERT_LT(rows_shown(d).second, float(kOther)) << "opened with S off, the rows fit the clip's own note";
  // S lit, then ^v: the rows fit both notes.
  const auto shadows = testing::header_button(d, "S");
  ASSERT_TRUE(shadows);
  d.click_at(shadows->GetCenter());
  d.frames(2);
  ASSERT_TRUE(d.app().settings.clip_shadows);
  const auto fit = testing::header_button(d, "^v");
  ASSERT_TRUE(fit);
  d.click_at(fit->GetCenter());
  d.move(ImVec2(5, 5));
  d.frames(2);
  const auto [lo, hi] = rows_shown(d);
  EXPECT_LE(lo, float(kOwn));
  EXPECT_GE(hi, float(kOther + 1));
  EXPECT_LT(hi - lo, float(kOther - kOwn + 12)) << "fitted to the two notes, not the whole range";
  EXPECT_EQ(editor(d).roll.shadow_rects.size(), 1u) << "voice 2's note is drawn";
}

}  // namespace clip_follow_test
}  // namespace app
