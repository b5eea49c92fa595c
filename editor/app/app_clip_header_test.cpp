// The clip editor's header bar and help lens in the real App: the clip's name field, what the
// lens labels, the rows a fit keeps fitted.
#include "app/app_clip_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace clip_header_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

// The default song's first clip, nameless, with its pattern placed a second time on voice 2
// (a linked copy named "Old"), opened from the timeline.
uint8_t open_with_copy(Driver& d) {
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    ClipInst& c = s.arrangement[0][0];
    c.name.clear();
    std::vector<uint8_t>& p = s.pool[c.seq];
    p[4 * (c.offset + 2)] = 37, p[4 * (c.offset + 5)] = PatternStep::NOTE_OFF;
    ClipInst copy = c;
    copy.name = "Old";
    copy.start = s.clip_end(s.arrangement[1].back()) + 64;
    s.arrangement[1].push_back(copy);
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  return song_now().arrangement[0][0].seq;
}

std::vector<std::string> names_of(uint8_t pattern) {
  std::vector<std::string> out;
  for (const auto& voice : song_now().arrangement)
    for (const ClipInst& c : voice)
      if (c.seq == pattern) out.push_back(c.name);
  return out;
}

TEST(AppClipHeader, ANameTypedInTheFieldNamesEveryClipOfThePatternAsOneStepWhenTheFieldLetsGo) {
  Driver d;
  const uint8_t pattern = open_with_copy(d);
  const auto field = testing::header_button(d, "clip name");
  ASSERT_TRUE(field) << "the name field is drawn";
  const std::size_t steps = history().size();
  d.click_at(field->GetCenter());
  d.type("Bass");
  d.frames(2);
  EXPECT_EQ(history().size(), steps) << "nothing is written while the field has the keyboard";
  d.key(SDLK_UP);
  EXPECT_EQ(history().size(), steps) << "Up in the field moves no note";
  d.click_at(testing::cell_point(d, 10, 37));  // the roll takes the focus
  d.frames(2);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Rename clip");
  EXPECT_EQ(names_of(pattern), (std::vector<std::string>{"Bass", "Bass"})) << "both placements of the pattern";
  // The field shows the name; clicking in and out again changes nothing and records no step.
  d.click_at(testing::header_button(d, "clip name")->GetCenter());
  d.frames(2);
  d.click_at(testing::cell_point(d, 12, 37));
  d.frames(2);
  EXPECT_EQ(history().size(), steps + 1);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(names_of(pattern), (std::vector<std::string>{"", "Old"}));
}

}  // namespace clip_header_in_app
}  // namespace app
