// Takes that keep what was heard: two keys let go together on one voice add no note, a legato
// key lands tied only when the chip tied it, and a chord on two voices lands on one step while
// their heard tables are still being measured; a MIDI key ties under Legato as a computer key
// does.
#include "app/app_take_testing.h"
#include "app/app_testing.h"
#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"
#include "app/midi_port_testing.h"

#include "sidcore/store/measure/take_heard_job.h"
#include "sidcore/store/view_readouts.h"

#include "ui/keys.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;
using testing::TestMidiPorts;

constexpr uint8_t kTie = 0x80;

// V1's take cells by absolute step: (note, flags).
std::map<uint32_t, std::pair<uint8_t, uint8_t>> take_cells() {
  return lib::with_song([](const Song* s) {
    std::map<uint32_t, std::pair<uint8_t, uint8_t>> out;
    for (const ClipInst& c : s->arrangement[0]) {
      if (c.name != "Take") continue;
      for (uint32_t k = 0; k < s->pattern_step_count(c.seq); ++k)
        if (const auto st = s->pattern_step(c.seq, k); st && st->note)
          out[c.start + k] = {st->note, st->flags};
    }
    return out;
  });
}

std::vector<uint8_t> take_notes() {
  std::vector<uint8_t> out;
  for (const auto& [step, cell] : take_cells()) out.push_back(cell.first);
  return out;
}

bool reach(Driver& d, double step) {
  return d.frames_until([&] { return d.app().transport.playhead >= step; });
}

int envelope() { return int(lib::envelope_now() & 0xFF); }

// A song of one clip, past where the takes play, on voice `voice`; with `tie` its second note
// is tied, so the player is built with its tie. Its instrument's attack is slow enough that a
// struck note is seen starting again: attack 250 ms, sustain full.
void clip_song(std::size_t voice, bool tie) {
  lib::edit_song("Clip", [&](Song& s) {
    testing::one_pattern_on_voice_1(s);
    std::swap(s.arrangement[0], s.arrangement[voice]);
    s.arrangement[voice][0].start = 64;
    s.pool[0][0] = 25;
    s.pool[0][8 * STEP_BYTES] = 27;
    s.pool[0][8 * STEP_BYTES + 1] = tie ? kTie : 0;
    s.pool[0][16 * STEP_BYTES] = 96;
    s.instruments[0][4] = 0x90;
    s.instruments[0][5] = 0xF0;
  });
}

// Two ways of playing the same keys on the armed voice.
struct Keys {
  const char* name;
  bool midi;
};
constexpr Keys kKeys[] = {{"MIDI keys", true}, {"computer keys", false}};

// Presses (or lets go) the key `k` semitones above middle C (MIDI) or above the computer
// keys' C.
void key(Driver& d, TestMidiPorts& ports, const Keys& how, int k, bool down) {
  if (how.midi) {
    ports.send("Test Keys", {uint8_t(down ? 0x90 : 0x80), uint8_t(60 + k), uint8_t(down ? 100 : 0)});
  } else {
    d.push_key_event(down, k == 0 ? SDLK_z : k == 2 ? SDLK_x : SDLK_c);
  }
}

// The song's note of that key: middle C plays the entry octave's C an octave up, the computer
// keys' C the entry octave's.
uint8_t song_note(Driver& d, const Keys& how, int k) {
  return uint8_t(1 + 12 * (d.app().transport.entry_octave - (how.midi ? 0 : 1)) + k);
}

TEST(AppTakeHeardNotes, TwoKeysLetGoTogetherOnOneVoiceEndTheNewerNoteWithNoNoteOfTheOlder) {
  for (const Keys& how : kKeys) {
    SCOPED_TRACE(how.name);
    TempConfig cfg;
    Driver d(cfg.dir());
    TestMidiPorts ports(d.app(), {"Test Keys"});
    d.frames(3);
    testing::start_take_on_v1(d);
    // C held, E two steps later; both let go at once (the newer first, so the older key
    // sounds again for the moment between): twice. Then E let go three steps before C, which
    // sounds again as a note of its own.
    struct Round {
      double at;
      double c_up;  // steps after E went up
    };
    for (const Round& round : {Round{2, 0}, Round{12, 0}, Round{20, 3}}) {
      ASSERT_TRUE(reach(d, round.at));
      key(d, ports, how, 0, true);
      d.frame();
      ASSERT_TRUE(reach(d, round.at + 2));
      key(d, ports, how, 4, true);
      d.frame();
      ASSERT_TRUE(reach(d, round.at + 4));
      key(d, ports, how, 4, false);
      if (round.c_up > 0)
        ASSERT_TRUE(reach(d, round.at + 4 + round.c_up));
      else if (!how.midi)
        d.frame();  // a UI frame apart
      key(d, ports, how, 0, false);
      d.frame();
    }
    ASSERT_TRUE(reach(d, 29));
    testing::stop_take_on_v1(d);
    const uint8_t c = song_note(d, how, 0), e = song_note(d, how, 4);
    EXPECT_EQ(take_notes(), (std::vector<uint8_t>{c, e, 96, c, e, 96, c, e, c, 96}));
  }
}

TEST(AppTakeHeardNotes, AMidiKeyUnderLegatoTiesOnTheChipAsAComputerKeyDoes) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {"Test Keys"});
  d.frames(3);
  clip_song(0, true);
  flip_legato(d.app(), 0);
  d.frames_for(400);
  ASSERT_EQ(headers(d.app()).legato_voices, 1);
  for (const Keys& how : kKeys) {
    SCOPED_TRACE(how.name);
    key(d, ports, how, 0, true);
    d.frames_for(700);
    ASSERT_EQ(envelope(), 255) << "the first key's attack is over";
    key(d, ports, how, 2, true);
    // A struck note would start its 250 ms attack again from the release's level.
    int least = 255;
    for (int i = 0; i < 12; ++i) {
      d.frames_for(10);
      least = std::min(least, envelope());
    }
    EXPECT_EQ(least, 255) << "the envelope goes on: the second key tied";
    key(d, ports, how, 2, false);
    key(d, ports, how, 0, false);
    d.frames_for(1500);
  }
  flip_legato(d.app(), 0);
}

// The armed voice's own clips leave the image during a take, yet under Legato the take's image
// keeps the player's tie wherever the song's ties were: on another voice, only on the armed
// voice, or nowhere. A legato key is tied on the chip (the envelope goes on) and lands tied.
TEST(AppTakeHeardNotes, ALegatoKeyInATakeIsTiedOnTheChipAndLandsTied) {
  struct Case {
    const char* name;
    std::size_t clip_voice;
    bool tie;
  };
  for (const Case& song : {Case{"a tie on V2", 1, true}, Case{"a tie only on the armed V1", 0, true},
                           Case{"no tie in the song", 1, false}})
    for (const Keys& how : kKeys) {
      SCOPED_TRACE(std::string(song.name) + ", " + how.name);
      TempConfig cfg;
      Driver d(cfg.dir());
      TestMidiPorts ports(d.app(), {"Test Keys"});
      d.frames(3);
      clip_song(song.clip_voice, song.tie);
      flip_legato(d.app(), 0);
      d.frames_for(300);
      testing::start_take_on_v1(d);
      ASSERT_TRUE(reach(d, 2));
      key(d, ports, how, 0, true);
      d.frame();
      ASSERT_TRUE(reach(d, 12));
      ASSERT_EQ(envelope(), 255) << "the first key's attack is over";
      key(d, ports, how, 2, true);
      d.frame();
      int least = 255;
      bool gated = true;
      for (int i = 0; i < 6; ++i) {
        d.frames_for(10);
        least = std::min(least, envelope());
        gated = gated && (lib::sid_registers_now()[4] & 1) != 0;
      }
      ASSERT_TRUE(reach(d, 16));
      key(d, ports, how, 2, false);
      key(d, ports, how, 0, false);
      d.frame();
      ASSERT_TRUE(reach(d, 20));
      testing::stop_take_on_v1(d);
      flip_legato(d.app(), 0);
      EXPECT_TRUE(gated) << "V1's gate stays on";
      EXPECT_EQ(least, 255) << "the envelope goes on: the second key tied";
      const auto cells = take_cells();
      const auto second = std::find_if(cells.begin(), cells.end(),
                                       [&](const auto& c) { return c.second.first == song_note(d, how, 2); });
      ASSERT_NE(second, cells.end()) << "the second key is in the take";
      EXPECT_TRUE(second->second.second & kTie) << "the take ties it";
    }
}

// The heard tables of a song not heard before are measured voice by voice once the voices are
// armed; a chord struck before the second voice's is ready still lands on one step.
TEST(AppTakeHeardNotes, AChordOnTwoVoicesInTheFirstTakeOfASongLandsOnOneStep) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {"Test Keys"});
  d.frames(3);
  midi_state(d.app()).settings.take_logs = true;
  // An instrument no earlier table was measured with: release 9.
  lib::edit_song("Release",
                 [](Song& s) { s.instruments[0][5] = uint8_t((s.instruments[0][5] & 0xF0) | 0x09); });
  run_action(d.app(), keys::kind::RecArm, 0, 0);
  run_action(d.app(), keys::kind::RecArm, 1, 0);
  run_action(d.app(), keys::kind::Record, 0, 0);
  d.frames(2);
  ASSERT_EQ(headers(d.app()).record_armed, 3);
  lib::seek(0);
  run_action(d.app(), keys::kind::Play, 0, 0);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead < 4; }));
  ASSERT_TRUE(d.frames_until([&] { return take_voices(d.app()) == 3; })) << "a take on V1 and V2";
  // The chord as soon as V1's table is there (V2's comes after it).
  ASSERT_TRUE(d.frames_until(
      [&] { return d.app().transport.playhead >= 1.5 && takeheard::lookup(0, 0, true).has_value(); }));
  ports.send("Test Keys", {0x90, 60, 100});
  ports.send("Test Keys", {0x90, 64, 100});
  d.frame();
  ASSERT_TRUE(reach(d, 10));
  ports.send("Test Keys", {0x80, 60, 0});
  ports.send("Test Keys", {0x80, 64, 0});
  d.frame();
  ASSERT_TRUE(reach(d, 14));
  testing::stop_take_on_v1(d);
  run_action(d.app(), keys::kind::RecArm, 1, 0);
  d.frames(2);
  const auto cells = [](std::size_t v) {
    return lib::with_song([v](const Song* s) {
      std::vector<std::pair<uint32_t, uint8_t>> out;
      for (const ClipInst& c : s->arrangement[v]) {
        if (c.name != "Take") continue;
        for (uint32_t k = 0; k < s->pattern_step_count(c.seq); ++k)
          if (const auto st = s->pattern_step(c.seq, k); st && st->note)
            out.push_back({c.start + k, st->note});
      }
      return out;
    });
  };
  const auto v1 = cells(0), v2 = cells(1);
  ASSERT_EQ(v1.size(), 2u);
  ASSERT_EQ(v2.size(), 2u);
  EXPECT_EQ(v1[0].first, v2[0].first) << "the chord's notes on one step";
  EXPECT_EQ(v1[1].first, v2[1].first) << "their releases on one step";
  // The log's places, before the grid: the two keys within a frame's tenth of a step.
  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  const nlohmann::json log = nlohmann::json::parse(testing::file_text(logs[0]));
  ASSERT_FALSE(log["stretches"].empty());
  const nlohmann::json& notes = log["stretches"][0]["notes"];
  ASSERT_EQ(notes[0].size(), 2u);
  ASSERT_EQ(notes[1].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_NEAR(notes[0][i][0].get<double>(), notes[1][i][0].get<double>(), 0.03) << "event " << i;
}

}  // namespace
}  // namespace app
