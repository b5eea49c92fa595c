// Takes that keep what was heard on one voice: two keys let go together add no note, and a
// legato key lands tied only when the chip tied it; a MIDI key ties under Legato as a computer
// key does.
#include "app/app_take_testing.h"
#include "app/app_testing.h"
#include "app/hosts/header_host.h"
#include "app/midi_port_testing.h"

#include "sidcore/store/view_readouts.h"

#include <gtest/gtest.h>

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

// The armed voice's own clips leave the image during a take, so the tie on V2 is what keeps
// the player's tie; without one the player strikes a legato key afresh.
TEST(AppTakeHeardNotes, ALegatoKeyInATakeLandsTiedOnlyWhenTheChipTiedIt) {
  struct Case {
    const char* name;
    bool player_ties;
  };
  for (const Case& song : {Case{"a tie on V2", true}, Case{"no tie in the song", false}})
    for (const Keys& how : kKeys) {
      SCOPED_TRACE(std::string(song.name) + ", " + how.name);
      TempConfig cfg;
      Driver d(cfg.dir());
      TestMidiPorts ports(d.app(), {"Test Keys"});
      d.frames(3);
      clip_song(1, song.player_ties);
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
      for (int i = 0; i < 6; ++i) {
        d.frames_for(10);
        least = std::min(least, envelope());
      }
      ASSERT_TRUE(reach(d, 16));
      key(d, ports, how, 2, false);
      key(d, ports, how, 0, false);
      d.frame();
      ASSERT_TRUE(reach(d, 20));
      testing::stop_take_on_v1(d);
      flip_legato(d.app(), 0);
      EXPECT_EQ(least == 255, song.player_ties) << "tied on the chip only by a player with its tie";
      const auto cells = take_cells();
      const auto second = std::find_if(cells.begin(), cells.end(),
                                       [&](const auto& c) { return c.second.first == song_note(d, how, 2); });
      ASSERT_NE(second, cells.end()) << "the second key is in the take";
      EXPECT_EQ(bool(second->second.second & kTie), song.player_ties) << "the take ties it as the chip did";
    }
}

}  // namespace
}  // namespace app
