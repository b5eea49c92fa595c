// The command lane gutter's velocity field in the real App with several velocities picked: the
// relative switch shows, and with it on each velocity moves by as much as the clicked one, from
// its own value, within 1 to 15; off, each takes the typed value. One "Edit velocity" step each.
#include "app/app_clip_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace gutter_velocity_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

struct Opened {
  uint8_t pattern = 0;
  uint32_t offset = 0;
};

// Voice 1's first clip with C-3 struck on clip steps 0, 2 and 4 at velocities 4, 8 and 14, opened
// with the Velocity row alone.
Opened open_velocities(Driver& d) {
  d.frames(2);
  lib::edit_song("Notes", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (auto& lane : s.automation) lane.clear();
    const std::pair<uint32_t, uint8_t> notes[] = {{0, 4}, {2, 8}, {4, 14}};
    for (const auto& [k, v] : notes) p[4 * (c.offset + k)] = 37, p[4 * (c.offset + k) + 2] = 1, p[4 * (c.offset + k) + 3] = uint8_t(v << 4);
  });
  d.app().settings.clip_rows = {false, false, true, false};
  d.app().settings.hex_data = false;
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  const ClipInst c = song_now().arrangement[0][0];
  return {c.seq, c.offset};
}

ImVec2 velocity_point(Driver& d, double step) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  return ImVec2(roll.grid_rect.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                roll.lane_rect.GetCenter().y);
}

std::optional<ImRect> gutter(Driver& d, std::string_view name) {
  return testing::header_button(d, "gutter " + std::string(name));
}

std::array<uint8_t, 3> velocities(const Opened& o) {
  const Song s = song_now();
  std::array<uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = testing::step_bytes(s, o.pattern, o.offset + 2 * i)[3] >> 4;
  return out;
}

void shift_click(Driver& d, ImVec2 at) {
  d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
  d.frame();
  d.click_at(at);
  d.push_key_event(false, SDLK_LSHIFT, 0);
  d.frames(30);
}

TEST(GutterVelocity, SeveralPickedVelocitiesMoveTogetherWithTheRelativeSwitch) {
  Driver d;
  const Opened o = open_velocities(d);
  // The 4 clicked alone: one target, no relative switch.
  d.click_at(velocity_point(d, 0));
  d.frames(30);
  ASSERT_TRUE(gutter(d, "velocity")) << "the gutter shows the clicked velocity";
  EXPECT_FALSE(gutter(d, "relative")) << "one velocity: nothing to move relatively";
  // The 14 added, then the 8, which the gutter shows.
  shift_click(d, velocity_point(d, 4));
  shift_click(d, velocity_point(d, 2));
  ASSERT_EQ(editor(d).roll.picked_marks.size(), 3u);
  ASSERT_EQ(editor(d).roll.lane_cursor.mark, 2u * 4 + 3);
  const auto relative = gutter(d, "relative");
  ASSERT_TRUE(relative) << "three picked velocities show the relative switch";
  d.click_at(relative->GetCenter());
  d.frames(2);
  ASSERT_TRUE(editor(d).lane.relative_edits);

  struct Case {
    const char* what;
    bool relative;
    std::string typed;
    std::array<uint8_t, 3> want;
  } cases[] = {
      {"relative: the 8 to 10 moves each by +2, the 14 stops at 15", true, "10", {6, 10, 15}},
      {"relative: the 10 to 3 moves each by -7, the 6 stops at 1", true, "3", {1, 3, 8}},
      {"absolute: each takes the 12", false, "12", {12, 12, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (editor(d).lane.relative_edits != c.relative) {
      d.click_at(gutter(d, "relative")->GetCenter());
      d.frames(2);
    }
    ASSERT_EQ(editor(d).lane.relative_edits, c.relative);
    const std::size_t steps = history().size();
    testing::type_into_field(d, *gutter(d, "velocity"), c.typed);
    EXPECT_EQ(velocities(o), c.want);
    ASSERT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), "Edit velocity");
  }
}

}  // namespace gutter_velocity_in_app
}  // namespace app
