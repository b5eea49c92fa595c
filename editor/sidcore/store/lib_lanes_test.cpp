// The filter control's store access: the quiet write of a run of control bytes (masked, cut to
// the controls, refused where the program has no control of its own length) and the read of a
// filter program's control, routing and the song's filter rule.
#include "sidcore/store/lib_lanes.h"

#include <gtest/gtest.h>

#include "sidcore/store/lib_testing.h"

namespace {

class LaneFilterTest : public lib_testing::StoreTest {
 protected:
  // Instrument 0's filter slot on a three-step table whose control is `ctl`.
  void install(std::vector<uint8_t> ctl, uint8_t law = 3) {
    Song s = lib_testing::named_song("filter");
    Lane l;
    l.data = {0x40, 0x60, 0x80};
    l.len = 3, l.end = 2;
    l.ctl = std::move(ctl);
    l.routing = 0x0A;
    s.lanes.push_back(l);
    s.instr_lanes[0][3] = uint16_t(s.lanes.size() - 1);
    s.params.filter_law = law;
    s.params.filter_voice = 0x12;
    lib::install_new(s, "Open");
  }
  std::vector<uint8_t> ctl() {
    return lib::with_song([](const Song* s) { return s->lanes[s->instr_lanes[0][3]].ctl; });
  }
};

TEST_F(LaneFilterTest, QuietControlWritesAreMaskedCutAndRefusedWithoutAControl) {
  struct Case {
    const char* what;
    std::vector<uint8_t> before;
    std::size_t instr;
    uint8_t slot;
    std::size_t from, to;
    uint8_t mask, value;
    std::vector<uint8_t> after;
  };
  const Case cases[] = {
      {"low pass on every step", {0x30, 0x32, 0x71}, 0, 3, 0, 99, 0x01, 0xFF, {0x31, 0x33, 0x71}},
      {"resonance from step 2, cut to the controls", {0x31, 0x31, 0x31}, 0, 3, 1, 1000, 0xF0, 0xA0, {0x31, 0xA1, 0xA1}},
      {"one step", {0x01, 0x01, 0x01}, 0, 3, 1, 2, 0x04, 0x04, {0x01, 0x05, 0x01}},
      {"a control of the wrong length", {0x01, 0x01}, 0, 3, 0, 99, 0x01, 0x00, {0x01, 0x01}},
      {"not the filter slot", {0x01, 0x01, 0x01}, 0, 2, 0, 99, 0x01, 0x00, {0x01, 0x01, 0x01}},
      {"an instrument above 63", {0x01, 0x01, 0x01}, 64, 3, 0, 99, 0x01, 0x00, {0x01, 0x01, 0x01}},
  };
  for (const Case& c : cases) {
    install(c.before);
    const std::size_t steps = lib::history_labels().first.size();
    lib::set_filter_controls_quietly(c.instr, c.slot, c.from, c.to, c.mask, c.value);
    EXPECT_EQ(ctl(), c.after) << c.what;
    EXPECT_EQ(lib::history_labels().first.size(), steps) << c.what << ": quiet, no step";
  }
}

TEST_F(LaneFilterTest, TheInfoReadsTheLengthRuleTheRoutingAndTheRule) {
  install({0x01, 0x01, 0x01});
  std::optional<lib::FilterControlInfo> i = lib::filter_control_info(0);
  ASSERT_TRUE(i);
  EXPECT_TRUE(i->has_control);
  EXPECT_FALSE(i->is_curve);
  EXPECT_TRUE(i->per_program);
  EXPECT_TRUE(i->any_voice);
  EXPECT_EQ(i->routing, 0x02) << "bit 3 left out";
  EXPECT_EQ(i->song_routing, 0x02) << "the song's routing, its low four bits";
  install({0x01, 0x01}, 1);
  i = lib::filter_control_info(0);
  ASSERT_TRUE(i);
  EXPECT_FALSE(i->has_control) << "two bytes for three steps is no control";
  EXPECT_FALSE(i->per_program);
  EXPECT_FALSE(i->any_voice) << "the owner-voice rule";
  install({}, 2);
  i = lib::filter_control_info(0);
  EXPECT_FALSE(i->has_control);
  EXPECT_FALSE(i->per_program);
  EXPECT_TRUE(i->any_voice);
  EXPECT_FALSE(lib::filter_control_info(64));
}

}  // namespace
