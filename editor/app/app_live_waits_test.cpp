// MIDI notes that wait for the UI thread, on the real App and a JACK MIDI port of the test's own:
// a key whose instrument the player image lacks is left for the next frame (which brings the
// instrument in and starts the note), a key that comes while a button's MIDI learn waits is
// bound and not played, and a waiting key let go before any frame leaves nothing sounding. What
// sounds is read from the chip's registers; the engine runs on its own clock. Skipped, saying
// why, only where jackd cannot start.
#include "app/app_testing.h"
#include "app/hosts/learn_host.h"
#include "app/hosts/midi_host.h"

#include "live/live_state.h"
#include "live/midi_input.h"
#include "app/app_midi_jack_testing.h"
#include "midi/jack_midi_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace live_waits {

using namespace std::chrono_literals;
using testing::Driver;
using testing::TempConfig;

using Regs = std::array<uint8_t, 25>;

bool voice_gate(const Regs& r, int v) { return (r[std::size_t(7 * v + 4)] & 1) != 0; }
uint16_t voice_freq(const Regs& r, int v) { return uint16_t(r[std::size_t(7 * v)] | r[std::size_t(7 * v + 1)] << 8); }
// The frequency register of a note by the chip's documentation: note 58 is A-4 at 440 Hz, equal
// temperament, the PAL clock at 985248 Hz, 2^24 steps a cycle.
double table_freq(int note) { return 440.0 * std::pow(2.0, (note - 58) / 12.0) * 16777216.0 / 985248.0; }
// The note a MIDI key plays on a voice at octave O: max(key + 12 O, 60) - 59.
int key_note_at(int key, int octave) { return std::max(key + 12 * octave, 60) - 59; }

// A look at the play-along state under its lock.
template <class F>
auto live_now(F f) {
  live::Shared& sh = live::shared();
  std::lock_guard<std::mutex> g(sh.lock);
  return f(sh.state);
}

// Waits, running no frame of the App, for what the MIDI thread or the engine's clock brings about.
bool without_frames(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  return midi_testing::wait_until(done, limit);
}

bool gate_now(int v) { return voice_gate(lib::sid_registers_now(), v); }
// Whether V1 is gated at the note's frequency now (within 3 steps of the register).
bool v1_sounds(int note) {
  const Regs r = lib::sid_registers_now();
  return voice_gate(r, 0) && std::abs(voice_freq(r, 0) - table_freq(note)) <= 3.0;
}

class AppLiveWaits : public testing::JackMidiAppTest {
 protected:

  // The App listening to the sender's port, its play-along voice V1 handed to the keys.
  void listen(Driver& d) {
    ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); })) << "the port was not opened";
    d.frames_for(300);
    ASSERT_TRUE(without_frames([] { return !gate_now(0); })) << "V1 sounds before any key";
  }

  // Instrument 1 made as a copy of instrument 0 with an envelope of its own, played by no clip,
  // so the image lacks it; the toolbar's instrument switched to it while a key sounds, so the
  // frames do not bring it into the image before the key goes up. On return no key is held and
  // V1 plays instrument 1 next. Gives instrument 1's attack-decay byte.
  uint8_t switch_to_missing_instrument(Driver& d, midi_testing::MidiSender& keys) {
    uint8_t ad = 0;
    lib::edit_song("Add an instrument", [&](Song& s) {
      const auto data = s.instrument_data(0);
      if (!data || !s.put_instrument(1, *data)) return;
      ad = uint8_t(s.instruments[0][4] ^ 0x53);
      s.instruments[1][4] = ad;
    });
    EXPECT_NE(ad, 0) << "instrument 1 was not made";
    EXPECT_TRUE(d.frames_until_image_taken());
    EXPECT_FALSE(lib::image_holds_instrument(1)) << "no clip plays instrument 1";
    keys.send({0x90, 60, 100});
    EXPECT_TRUE(without_frames([] { return gate_now(0); })) << "the first key did not sound";
    d.app().transport.entry_instrument = 1;
    d.frames(3);
    EXPECT_EQ(live_now([](const live::LiveState& s) { return s.instrument[0]; }), 1) << "V1's keys play instrument 1";
    EXPECT_FALSE(lib::image_holds_instrument(1)) << "nothing is prepared under a sounding key";
    keys.send({0x80, 60, 0});
    EXPECT_TRUE(without_frames([] { return live_now([](const live::LiveState& s) { return s.held.empty(); }); }));
    EXPECT_TRUE(without_frames([] { return !gate_now(0); })) << "the first key was not let go";
    EXPECT_FALSE(lib::image_holds_instrument(1));
    return ad;
  }

  // A key down and up again on the MIDI thread, with no frame in between: it sounds on V1 at
  // once, at its note for the octave, and its release lets go.
  static void key_sounds_at_once(midi_testing::MidiSender& keys, uint8_t key, int octave) {
    const int note = key_note_at(key, octave);
    ASSERT_TRUE(note_queued(keys, {0x90, key, 100}));
    EXPECT_FALSE(live_now([](const live::LiveState& s) { return s.pending[0].has_value(); })) << "the note waits";
    EXPECT_TRUE(without_frames([&] { return v1_sounds(note); }))
        << "V1 at " << voice_freq(lib::sid_registers_now(), 0) << " for " << table_freq(note);
    keys.send({0x80, key, 0});
    EXPECT_TRUE(without_frames([] { return !gate_now(0); })) << "V1 still sounds after its key went up";
  }

  // Sends a note message and waits, running no frame, until the MIDI thread has queued it.
  static bool note_queued(midi_testing::MidiSender& keys, std::vector<uint8_t> on) {
    live::MIDI_NOTE_WAITING = false;
    keys.send(std::move(on));
    return without_frames([] { return live::MIDI_NOTE_WAITING.load(); });
  }

};

TEST_F(AppLiveWaits, AKeyWhoseInstrumentIsMissingWaitsForTheNextFrameThenSoundsAndItsReleaseLetsGo) {
  TempConfig cfg;
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  testing::DebugFlag debug(true);  // the waits are measured only with the debug flag
  listen(d);
  const uint8_t ad = switch_to_missing_instrument(d, keys);
  ASSERT_FALSE(HasFatalFailure());
  live_now([](live::LiveState& s) { s.note_waits.clear(); });

  // Key 62 on the MIDI thread: its voice is taken, its note waits, the chip stays quiet.
  const int note = key_note_at(62, d.app().transport.entry_octave);
  ASSERT_TRUE(note_queued(keys, {0x90, 62, 100})) << "the Note On never reached the queue";
  const auto waiting = live_now([](const live::LiveState& s) { return s.pending[0]; });
  ASSERT_TRUE(waiting) << "V1's note does not wait for the UI";
  EXPECT_EQ(waiting->note, note);
  EXPECT_EQ(waiting->instrument, 1);
  EXPECT_FALSE(waiting->tie);
  EXPECT_TRUE(live_now([](const live::LiveState& s) { return s.sounding[0].same(live::HeldKey::midi(0, 62)); }))
      << "the key holds V1 meanwhile";
  EXPECT_TRUE(live_now([](const live::LiveState& s) { return s.note_waits.empty(); }))
      << "a note that has not started has not finished its wait";
  EXPECT_TRUE(live::MIDI_NOTE_WAITING) << "the frame pacer is told a note waits";
  EXPECT_FALSE(gate_now(0));
  EXPECT_FALSE(lib::image_holds_instrument(1)) << "the MIDI thread built no image";

  // The next frame takes the note: the instrument comes into the image and V1 sounds the key.
  d.frame();
  EXPECT_FALSE(live::MIDI_NOTE_WAITING) << "the frame took the waiting notes";
  EXPECT_FALSE(live_now([](const live::LiveState& s) { return s.pending[0].has_value(); })) << "handed to the engine";
  EXPECT_TRUE(lib::image_holds_instrument(1)) << "the UI thread brought instrument 1 in";
  const auto waits = live_now([](const live::LiveState& s) { return s.note_waits; });
  ASSERT_EQ(waits.size(), 1u) << "the note's wait is kept once, when it started";
  EXPECT_GE(waits[0], 0.0f);
  EXPECT_LT(waits[0], 10000.0f);
  EXPECT_TRUE(d.frames_until([&] { return v1_sounds(note) && lib::sid_registers_now()[5] == ad; }, 5000))
      << "V1 at " << voice_freq(lib::sid_registers_now(), 0) << " for " << table_freq(note) << ", attack-decay "
      << int(lib::sid_registers_now()[5]) << " for " << int(ad);
  EXPECT_FALSE(gate_now(1));
  EXPECT_FALSE(gate_now(2));

  // Note Off lets it go at once, on the MIDI thread.
  keys.send({0x80, 62, 0});
  EXPECT_TRUE(without_frames([] { return !gate_now(0); })) << "V1 still sounds after its key went up";
  EXPECT_TRUE(live_now([](const live::LiveState& s) { return s.sounding[0].is_none() && s.held.empty(); }));
}

TEST_F(AppLiveWaits, AWaitingKeyLetGoBeforeAnyFrameLeavesNothingSoundingAndTheNextKeySoundsAtOnce) {
  TempConfig cfg;
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  listen(d);
  (void)switch_to_missing_instrument(d, keys);
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_TRUE(note_queued(keys, {0x90, 62, 100}));
  ASSERT_TRUE(live_now([](const live::LiveState& s) { return s.pending[0].has_value(); })) << "the note does not wait";
  // Up again before the UI took it: no note is left to start.
  ASSERT_TRUE(note_queued(keys, {0x80, 62, 0}));
  EXPECT_TRUE(live_now([](const live::LiveState& s) {
    return !s.pending[0] && s.sounding[0].is_none() && s.held.empty();
  })) << "the let-go key still holds V1 or its note";

  // Frames on: V1 never gates, and with no key held instrument 1 is brought in between notes.
  const auto until = std::chrono::steady_clock::now() + 400ms;
  bool gated = false;
  while (std::chrono::steady_clock::now() < until) {
    d.frame();
    gated |= gate_now(0);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(gated) << "a note nobody holds sounded";
  EXPECT_FALSE(live_now([](const live::LiveState& s) { return s.pending[0].has_value(); }));
  ASSERT_TRUE(d.frames_until([] { return lib::image_holds_instrument(1); })) << "instrument 1 was not prepared";
  ASSERT_TRUE(d.frames_until_image_taken());

  // The next key plays on the MIDI thread with no frame in between.
  key_sounds_at_once(keys, 64, d.app().transport.entry_octave);
}

TEST_F(AppLiveWaits, AKeyWhileAButtonsLearnWaitsIsBoundNotPlayedAndTheNextKeyPlays) {
  TempConfig cfg;
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  listen(d);
  const keys::Action oct_up{keys::kind::OctUp, 0};
  start_midi_learn(d.app(), oct_up);
  d.frames(2);
  ASSERT_TRUE(live_now([](const live::LiveState& s) { return s.hold_back != 0; })) << "the learn holds no key back";

  // Key 48 goes to the learn: the MIDI thread leaves it to the frame, which binds it.
  ASSERT_TRUE(note_queued(keys, {0x90, 48, 100}));
  EXPECT_TRUE(live_now([](const live::LiveState& s) { return s.held.empty() && !s.pending[0]; }))
      << "the learning key was played";
  ASSERT_TRUE(d.frames_until([&] { return d.app().listen.midi_learn_target.is_none(); })) << "the learn still waits";
  EXPECT_EQ(testing::file_text(cfg.dir() / "midi.txt"),
            "bend_range 2\nstick_vib 136 88\ncontroller keys:out\nnote 0 48 oct_up\n");
  EXPECT_FALSE(live_now([](const live::LiveState& s) { return s.hold_back != 0; })) << "the keys play again";
  EXPECT_FALSE(gate_now(0)) << "the learning key sounded";
  ASSERT_TRUE(note_queued(keys, {0x80, 48, 0}));
  d.frames(2);

  // The bound key now moves the octave up and sounds nothing.
  const int octave = d.app().transport.entry_octave;
  ASSERT_LT(octave, 7);
  ASSERT_TRUE(note_queued(keys, {0x90, 48, 100}));
  EXPECT_TRUE(live_now([](const live::LiveState& s) { return s.held.empty(); })) << "the bound key was played";
  d.frames(2);
  EXPECT_EQ(d.app().transport.entry_octave, octave + 1) << "the bound key did not run octave up";
  ASSERT_TRUE(note_queued(keys, {0x80, 48, 0}));
  d.frames(2);
  EXPECT_EQ(d.app().transport.entry_octave, octave + 1) << "its release ran it again";
  EXPECT_FALSE(gate_now(0));

  // Another key plays at once, an octave higher than before the learn.
  key_sounds_at_once(keys, 60, octave + 1);
}

}  // namespace live_waits
}  // namespace app
