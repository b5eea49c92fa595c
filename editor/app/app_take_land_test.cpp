// A take's bends landing in a song with little room for bend lines, on the real App: Record
// first asks whether to go on, and a take whose bend points the song's tables cannot hold lands
// with fewer dots (a larger tolerance) or without its bends, saying so on the status line (B05).
// The take is played through the App's MIDI port callback (the kit's TestMidiPorts): a note
// bent a semitone up, the wheel swinging there a little under a third of a semitone, then back.
// And the Tolerance window opened on a recorded take's dots fits them again.
#include "app/app_clip_testing.h"
#include "app/midi_port_testing.h"
#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"
#include "app/parts/take_part.h"
#include "app/windows/tolerance_window.h"

#include "mapping/note_moves.h"

#include "sidcore/store/bend_lines_testing.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"
#include "sidcore/render/export_plan.h"

#include "ui/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace app {
namespace take_land_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;
using testing::TempConfig;
using testing::TestMidiPorts;

constexpr const char* kPort = "Land Keys";
// The wheel's swings: each one a little under a third of a semitone from the last, more than
// 20 cents and less than 40, so that a line within 40 cents passes over them and one within 20
// cannot.
constexpr int kSwings = 12;

// The wheel's 14-bit value for a bend in semitones, with the bend range of 2.
std::vector<uint8_t> wheel_at(double semitones) {
  const int v = std::clamp(int(std::lround(8192 + semitones * 4096)), 0, 16383);
  return {0xE0, uint8_t(v & 0x7F), uint8_t(v >> 7)};
}

// The song given as many different bend lines as `dots` makes (V3's clips of a bent note).
void fill_bend_lines(uint32_t dots) {
  lib::edit_song("Test bend lines", [&](Song& s) { ASSERT_TRUE(testing_songs::put_bend_lines(s, dots)); });
}

// The song's room for more bend lines brought to `room` by the number of filler dots, as the
// packer counts them in the image it publishes.
void leave_bend_room(Driver& d, uint32_t room) {
  uint32_t dots = 254 - room;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt) {
      ASSERT_TRUE(lib::undo());
    }
    fill_bend_lines(dots);
    ASSERT_TRUE(d.frames_until_image_taken());
    ASSERT_TRUE(d.frames_until([] { return lib::bend_room().has_value(); })) << "the song builds";
    const uint32_t now = *lib::bend_room();
    if (now == room) return;
    dots = dots + now - room;
  }
  FAIL() << "the song's bend room is not " << room;
}

// Record pressed on a song nearly out of room for bends: the question, with the room in it,
// and its Record button arms.
void record_past_the_question(Driver& d, const std::string& room_sentence) {
  run_action(d.app(), keys::kind::RecArm, 0, 0);
  run_action(d.app(), keys::kind::Record, 0, 0);
  d.frames(2);
  EXPECT_FALSE(d.app().transport.record) << "Record asks first";
  ASSERT_NE(d.find("The song is nearly out of room for bends"), nullptr);
  bool sentence = false;
  for (const auto& item : d.log().items)
    if (item.text.rfind(room_sentence + " A take", 0) == 0) sentence = true;
  EXPECT_TRUE(sentence) << room_sentence;
  ASSERT_TRUE(d.click("Record"));
  d.frames(2);
  ASSERT_TRUE(d.app().transport.record) << "the question's Record arms";
  ASSERT_EQ(headers(d.app()).record_armed, 1);
}

// From the song's start: the heard playhead shows the start before Play (an earlier test may
// have left the song paused further on, and the bends go by the heard playhead).
void play_into_a_take(Driver& d) {
  lib::seek(0);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead < 1; })) << d.app().transport.playhead;
  run_action(d.app(), keys::kind::Play, 0, 0);
  ASSERT_TRUE(d.frames_until([&] { return take_voices(d.app()) == 1; })) << "a take runs on V1";
}

// C-4 from step 4, bent up a semitone at 6, swinging around it from 8 on every other step,
// back at rest two steps after the last swing and released four steps later; then Stop.
void play_swinging_bend(Driver& d, TestMidiPorts& ports) {
  auto reach = [&](double step) { return d.frames_until([&] { return d.app().transport.playhead >= step; }); };
  ASSERT_TRUE(reach(4));
  ASSERT_TRUE(ports.send(kPort, {0x90, 60, 100}));
  ASSERT_TRUE(reach(6));
  ASSERT_TRUE(ports.send(kPort, wheel_at(1.0)));
  for (int k = 0; k < kSwings; ++k) {
    ASSERT_TRUE(reach(8 + 2 * k));
    // 1.14 and 0.86 semitones, each pair a little farther apart: 28 to 33 cents a swing.
    const double by = 0.14 + 0.005 * (k / 2);
    ASSERT_TRUE(ports.send(kPort, wheel_at(k % 2 ? 1.0 - by : 1.0 + by)));
  }
  ASSERT_TRUE(reach(8 + 2 * kSwings + 2));
  ASSERT_TRUE(ports.send(kPort, wheel_at(0)));
  ASSERT_TRUE(reach(8 + 2 * kSwings + 6));
  ASSERT_TRUE(ports.send(kPort, {0x80, 60, 0}));
  ASSERT_TRUE(reach(8 + 2 * kSwings + 8));
  run_action(d.app(), keys::kind::Stop, 0, 0);
  ASSERT_TRUE(d.frames_until([&] { return take_voices(d.app()) == 0 && lib::transport_state() != lib::PlayState::playing; }));
}

// Record off, V1 disarmed and the song stopped at its start (Stop pressed twice more), as the
// next test expects it.
void disarm(Driver& d) {
  if (d.app().transport.record) run_action(d.app(), keys::kind::Record, 0, 0);
  if (headers(d.app()).record_armed & 1) run_action(d.app(), keys::kind::RecArm, 0, 0);
  for (int i = 0; i < 2; ++i) {
    run_action(d.app(), keys::kind::Stop, 0, 0);
    d.frames(2);
  }
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::stopped; }));
}

// V1's clip named "Take": its place, pattern, BND dots (step from the clip's start -> semitones)
// and the wheel kept with its pattern.
struct LandedTake {
  std::size_t clip = 0;
  uint8_t pattern = 0;
  uint32_t offset = 0;
  bool has_note = false;
  std::map<uint64_t, double> dots;
  std::shared_ptr<const TakeWheel> wheel;
};

std::optional<LandedTake> landed_take(const Song& s) {
  for (std::size_t i = 0; i < s.arrangement[0].size(); ++i) {
    const ClipInst& c = s.arrangement[0][i];
    if (c.name != "Take") continue;
    LandedTake t{i, c.seq, c.offset, false, {}, nullptr};
    for (uint32_t k = 0; k < s.pattern_step_count(c.seq); ++k) {
      if (const auto st = s.pattern_step(c.seq, k); st && st->note >= 1 && st->note <= 95) t.has_note = true;
      if (const auto cmd = s.pattern_command(c.seq, k); cmd && cmd->kind == CMD_BND)
        t.dots[k - c.offset] = double(int16_t(uint16_t(cmd->p1 << 8 | cmd->p2))) / 256.0;
    }
    if (c.seq < s.wheels.size()) t.wheel = s.wheels[c.seq];
    return t;
  }
  return std::nullopt;
}

// `steps` undone, and frames until the engine has the song back: the builds this test's songs
// started are done before the next test.
void undo_steps(Driver& d, int steps) {
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(lib::undo());
  ASSERT_TRUE(d.frames_until_image_taken());
  d.frames_for(300);
}

// A song left `room` more bend lines, Record through its question, and the swinging bend
// played into a take on V1: one "Record" step.
void record_with_little_room(Driver& d, TestMidiPorts& ports, uint32_t room, const std::string& room_sentence) {
  d.frames(3);
  ASSERT_TRUE(ports.is_open(kPort));
  ASSERT_EQ(midi_state(d.app()).settings.bend_range, 2);
  leave_bend_room(d, room);
  record_past_the_question(d, room_sentence);
  const std::size_t steps = history().size();
  play_into_a_take(d);
  play_swinging_bend(d, ports);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Record");
}

// The status line's B05 sentence, ending with the packer's reason; the song as it landed builds
// its own image (as export writes it). Then Record, the take and the filler are undone.
void expect_b05_and_a_song_that_builds(Driver& d, const std::string& said) {
  const auto& status = d.app().status.message();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, StatusCode::B05);
  EXPECT_EQ(status->text.rfind(said, 0), 0u) << status->text;
  EXPECT_NE(status->text.find("different lines, and a song holds 255 at most", said.size()), std::string::npos)
      << "with the packer's reason: " << status->text;
  const auto image = render::image_for_song(song_now());
  EXPECT_TRUE(image) << image.error();
  disarm(d);
  undo_steps(d, 2);
}

TEST(TakeLanding, BendsTheSongCannotHoldAtTenCentsLandFittedWithinFortyWithB05) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {kPort});
  record_with_little_room(d, ports, 8, "It has room for about 8 more bend lines.");
  const Song s = song_now();
  const std::optional<LandedTake> t = landed_take(s);
  ASSERT_TRUE(t) << "the take landed on V1";
  EXPECT_TRUE(t->has_note);
  ASSERT_TRUE(t->wheel) << "the wheel as played stays with the pattern";
  EXPECT_FLOAT_EQ(t->wheel->tolerance, 40.0f);
  // Fitted within 40 cents: the swings need no dot each, the semitone up and the way back do.
  ASSERT_FALSE(t->dots.empty());
  EXPECT_LT(t->dots.size(), std::size_t(kSwings));
  double top = -100;
  for (const auto& [k, v] : t->dots) top = std::max(top, v);
  EXPECT_GE(top, 1.0 - 0.4);
  EXPECT_LE(top, 1.165 + 0.4);
  EXPECT_NEAR(std::prev(t->dots.end())->second, 0.0, 0.4) << "back at rest";
  EXPECT_EQ(s.arrangement[2].size(), 3u) << "the song's own bends stay";
  expect_b05_and_a_song_that_builds(
      d,
      "the take's bends got fewer dots, each line within 40 cents of what you played instead of 10, since the "
      "song's tables had no room for more: ");
}

TEST(TakeLanding, ASongWithNoRoomForBendLinesGetsTheTakeWithoutItsBendsWithB05) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {kPort});
  record_with_little_room(d, ports, 0, "It has no room left for bend lines.");
  const std::optional<LandedTake> t = landed_take(song_now());
  ASSERT_TRUE(t) << "the take landed on V1";
  EXPECT_TRUE(t->has_note) << "its note is kept";
  EXPECT_TRUE(t->dots.empty()) << "no BND cells";
  expect_b05_and_a_song_that_builds(d, "the take's bends were left out, since the song's tables had no room for them: ");
}

// The same take on V1 in Arp mode in a song whose Arpeggio lane is off: the bends are left out
// as above, and M01, set after B05, is the message that shows.
TEST(TakeLanding, AnArpVoicesTakeShowsM01AfterItsBendsWereLeftOut) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {kPort});
  d.frames(3);
  lib::edit_song("Lane off", [](Song& s) { s.params.arp_lane = 1; });
  run_action(d.app(), keys::kind::Arp, 0, 0);
  d.frames(2);
  ASSERT_EQ(headers(d.app()).arp_voices, 1);
  record_with_little_room(d, ports, 0, "It has no room left for bend lines.");
  const std::optional<LandedTake> t = landed_take(song_now());
  ASSERT_TRUE(t) << "the take landed on V1";
  EXPECT_TRUE(t->has_note);
  EXPECT_TRUE(t->dots.empty()) << "no BND cells";
  const auto& status = d.app().status.message();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, StatusCode::M01);
  EXPECT_EQ(status->text,
            "the take kept the first note of each Arp chord: this song's Arpeggio lane is off, so an ARP would play nothing");
  run_action(d.app(), keys::kind::Arp, 0, 0);
  disarm(d);
  undo_steps(d, 3);  // the take, the song's bends, the lane
}

// The BND steps of the take's clip, from its first step.
std::vector<uint64_t> take_dot_steps(const Song& s, const LandedTake& t) {
  std::vector<uint64_t> out;
  for (uint64_t i = 0; 3 * (t.offset + i) < s.cmds[t.pattern].size(); ++i)
    if (s.cmds[t.pattern][3 * (t.offset + i)] == CMD_BND) out.push_back(i);
  return out;
}

// A take recorded in a song with room: its dots at 10 cents mark each swing of the wheel. Enter
// opens the clip recorded last; the first and last dots picked open the Tolerance window, and
// dragging its value up to about 50 cents fits the dots between again as one undo step: fewer
// of them, the swings within the tolerance, the picked ends as they were.
TEST(TakeLanding, TheToleranceWindowFitsARecordedTakesDotsAgain) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {kPort});
  d.frames(3);
  ASSERT_TRUE(ports.is_open(kPort));
  run_action(d.app(), keys::kind::RecArm, 0, 0);
  run_action(d.app(), keys::kind::Record, 0, 0);
  d.frames(2);
  ASSERT_TRUE(d.app().transport.record) << "a song with room arms at once";
  play_into_a_take(d);
  play_swinging_bend(d, ports);
  disarm(d);
  ASSERT_EQ(history().back(), "Record");
  const std::optional<LandedTake> t = landed_take(song_now());
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->wheel);
  EXPECT_FLOAT_EQ(t->wheel->tolerance, 10.0f);
  const std::vector<uint64_t> before = take_dot_steps(song_now(), *t);
  ASSERT_GE(before.size(), std::size_t(kSwings)) << "at 10 cents each swing has its dot";
  // The new clip is picked and the timeline has the keys: Enter opens it.
  d.key(SDLK_RETURN);
  d.frames(2);
  ASSERT_NE(d.app().clip_editor, nullptr);
  ASSERT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, t->clip)));
  editor(d).pitch_bends = true;
  d.frames(3);
  testing::pick_bend_dot(d, before.front(), false);
  testing::pick_bend_dot(d, before.back(), true);
  ASSERT_NE(d.app().windows.tolerance_state, nullptr) << "two picked dots of a take open the window";
  EXPECT_FLOAT_EQ(d.app().windows.tolerance_state->tolerance, 10.0f);
  const Song old = song_now();
  const std::size_t steps = history().size();
  const ImVec2 from = d.app().windows.tolerance_state->field.GetCenter();
  testing::drag(d, from, ImVec2(from.x + 100, from.y), 8);  // 0.4 cents a point: +40
  d.frames(2);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Tolerance");
  const Song now = song_now();
  ASSERT_NE(d.app().windows.tolerance_state, nullptr);
  const float tol = d.app().windows.tolerance_state->tolerance;
  EXPECT_GT(tol, 30.0f);
  EXPECT_LE(tol, 50.5f);
  EXPECT_FLOAT_EQ(now.wheels[t->pattern]->tolerance, tol);
  const std::vector<uint64_t> after = take_dot_steps(now, *t);
  EXPECT_LT(after.size(), std::size_t(kSwings)) << "the swings lie within the tolerance";
  EXPECT_EQ(after.front(), before.front());
  EXPECT_EQ(after.back(), before.back());
  for (const uint64_t at : {before.front(), before.back()})
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(now.cmds[t->pattern][3 * (t->offset + at) + b], old.cmds[t->pattern][3 * (t->offset + at) + b]);
  ASSERT_TRUE(lib::undo());
  d.frames(2);
  EXPECT_EQ(song_now().cmds[t->pattern], old.cmds[t->pattern]) << "one undo gives the dots as recorded";
  undo_steps(d, 1);
}

}  // namespace take_land_in_app
}  // namespace app
