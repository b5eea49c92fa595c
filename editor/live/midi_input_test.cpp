// MIDI messages by the MIDI standard's status bytes, and what a port's thread does with them on a
// play-along state of the test's own: which notes it plays at once, which it leaves queued for
// the UI, the phrase count, the port names' address suffix.
#include "live/midi_input.h"

#include <gtest/gtest.h>

namespace {

using live::MidiEventKind;
using live::ParsedMidi;

TEST(MidiMessages, ParsedByTheirStatusByte) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::optional<MidiEventKind> kind;
    uint8_t channel = 0, data1 = 0, data2 = 0;
  } cases[] = {
      {{0x90, 60, 100}, MidiEventKind::NoteOn, 0, 60, 0},  // the velocity is not kept
      {{0x9F, 0xBC, 1}, MidiEventKind::NoteOn, 15, 60, 0},  // data bytes masked to 7 bits
      {{0x95, 60, 0}, MidiEventKind::NoteOff, 5, 60, 0},    // velocity 0 is a Note Off
      {{0x83, 61, 64}, MidiEventKind::NoteOff, 3, 61, 0},
      {{0xB2, 7, 100}, MidiEventKind::Control, 2, 7, 100},
      {{0xB0, 1, 0xFF}, MidiEventKind::Control, 0, 1, 0x7F},
      {{0xE0, 0x00, 0x40}, MidiEventKind::Bend, 0, 0x00, 0x00},  // centre: 0
      {{0xE1, 0x00, 0x00}, MidiEventKind::Bend, 1, 0x00, 0xE0},  // down: -8192
      {{0xE0, 0x7F, 0x7F}, MidiEventKind::Bend, 0, 0xFF, 0x1F},  // up: 8191
      {{0xFA}, MidiEventKind::Start},
      {{0xFB}, MidiEventKind::Continue},
      {{0xFC, 1, 2}, MidiEventKind::Stop},
      {{}, std::nullopt},
      {{0xB0, 7}, std::nullopt},           // a two-byte control change
      {{0x90, 60}, std::nullopt},
      {{0xA0, 60, 10}, std::nullopt},      // polyphonic pressure
      {{0xC0, 5, 0}, std::nullopt},        // program change
      {{0xD0, 5, 0}, std::nullopt},        // channel pressure
      {{0xF0, 0x7E, 0xF7}, std::nullopt},  // system exclusive
      {{0xF8}, std::nullopt},              // clock
      {{0xFE}, std::nullopt},              // active sensing
      {{0x3C, 0x40, 0x00}, std::nullopt},  // running status is not followed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const std::optional<ParsedMidi> m = live::parse_midi_message(c.bytes);
    ASSERT_EQ(m.has_value(), c.kind.has_value());
    if (!m) continue;
    EXPECT_EQ(m->kind, *c.kind);
    EXPECT_EQ(m->channel, c.channel);
    EXPECT_EQ(m->data1, c.data1);
    EXPECT_EQ(m->data2, c.data2);
  }
  auto bend = [](std::vector<uint8_t> b) {
    const ParsedMidi m = *live::parse_midi_message(b);
    return live::MidiEvent{{}, nullptr, m.kind, m.channel, m.data1, m.data2, false}.bend();
  };
  EXPECT_EQ(bend({0xE0, 0x00, 0x40}), 0);
  EXPECT_EQ(bend({0xE0, 0x00, 0x00}), -8192);
  EXPECT_EQ(bend({0xE0, 0x7F, 0x7F}), 8191);
  const live::MidiEvent e{{}, nullptr, MidiEventKind::Control, 2, 7, 100, false};
  EXPECT_EQ(e.packed(), 0x64070202u);
}

// A play-along state of the test's own with no play-along voice (nothing reaches the engine):
// one controller "Keys" whose key 36 on channel 9 is learned onto a control.
struct MidiPort {
  live::Shared sh;
  live::MidiPortContext port;
  int wakes = 0;
  MidiPort(const std::string& name = "Keys", bool notes = true) {
    port.name = std::make_shared<const std::string>(name);
    port.queue = std::make_shared<live::MidiQueue>();
    port.wake = [this] { ++wakes; };
    sh.state.play_mask = 0;
    sh.state.controllers = {live::LiveController{"Keys", {{9, 36}}, notes}};
  }
  void send(std::vector<uint8_t> b) { live::midi_input_message(port, b, sh); }
  std::vector<live::HeldKey> held() {
    std::lock_guard<std::mutex> g(sh.lock);
    return sh.state.held;
  }
};

TEST(MidiPortThread, PlaysTheControllersKeysAndQueuesEverythingInOrder) {
  MidiPort p;
  live::MIDI_NOTE_WAITING = false;
  p.send({0x90, 60, 100});
  EXPECT_TRUE(live::MIDI_NOTE_WAITING);
  p.send({0x99, 36, 100});  // learned: left to the dispatcher
  p.send({0xB0, 1, 64});
  p.send({0xC0, 3, 0});     // ignored: nothing queued, no wake
  p.send({0x90, 60, 90});   // held already: once
  ASSERT_EQ(p.held().size(), 1u);
  EXPECT_TRUE(p.held()[0].same(live::HeldKey::midi(0, 60)));
  EXPECT_EQ(p.wakes, 4);
  p.send({0x80, 60, 0});
  EXPECT_TRUE(p.held().empty());
  const std::vector<live::MidiEvent> got = live::drain_midi_events(*p.port.queue);
  EXPECT_FALSE(live::MIDI_NOTE_WAITING);
  ASSERT_EQ(got.size(), 5u);
  const std::vector<std::pair<MidiEventKind, bool>> want = {{MidiEventKind::NoteOn, true},
                                                            {MidiEventKind::NoteOn, false},
                                                            {MidiEventKind::Control, false},
                                                            {MidiEventKind::NoteOn, true},
                                                            {MidiEventKind::NoteOff, true}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ((std::pair{got[i].kind, got[i].handled}), want[i]) << i;
    EXPECT_EQ(got[i].port, p.port.name) << "the port's one shared name";
    if (i > 0) {
      EXPECT_LE(got[i - 1].time, got[i].time);
    }
  }
  EXPECT_TRUE(live::drain_midi_events(*p.port.queue).empty());
}

TEST(MidiPortThread, NotesAreHeldBackForAnUnknownPortKeysThatPlayNoNotesAndALearnWaiting) {
  struct Case {
    const char* what;
    std::string port;
    bool notes;
    bool hold_back;
  } cases[] = {
      {"a port the play-along does not know yet", "Other", true, false},
      {"Keys play notes off", "Keys", false, false},
      {"a learn waiting", "Keys", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MidiPort p(c.port, c.notes);
    p.sh.state.hold_back = c.hold_back;
    p.send({0x90, 60, 100});
    p.send({0xE0, 0x00, 0x60});
    EXPECT_TRUE(p.held().empty());
    const auto got = live::drain_midi_events(*p.port.queue);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].handled);
    // The wheel is the controller's whatever its keys do; an unknown port's waits too.
    EXPECT_EQ(got[1].handled, c.port == "Keys");
  }
}

TEST(MidiPortThread, APhraseStartsWithAKeyAfterHalfASecondOfNoKeys) {
  live::LiveState s;
  const live::Moment t0 = live::Clock::now();
  live::stamp_key_event(s, true, t0);
  EXPECT_EQ(s.phrase_count, 1u);
  s.held.push_back(live::HeldKey::midi(0, 60));
  live::stamp_key_event(s, true, t0 + std::chrono::seconds(2));  // a MIDI key is held
  EXPECT_EQ(s.phrase_count, 1u);
  s.held.clear();
  live::stamp_key_event(s, true, t0 + std::chrono::milliseconds(2400));  // 0.4 s after the last
  EXPECT_EQ(s.phrase_count, 1u);
  live::stamp_key_event(s, false, t0 + std::chrono::milliseconds(2500));
  live::stamp_key_event(s, true, t0 + std::chrono::milliseconds(3000));  // exactly 0.5 s
  EXPECT_EQ(s.phrase_count, 2u);
  EXPECT_EQ(s.last_key_event, t0 + std::chrono::milliseconds(3000));
}

TEST(MidiPortThread, AllNotesOffLetsGoOfTheKeysOfItsChannelOnly) {
  live::LiveState s;  // no play-along voice: nothing reaches the engine
  const live::Moment t0 = live::Clock::now();
  const auto key = [](uint8_t c, uint8_t note) { return live::HeldKey::midi(c, note); };
  const auto held = [&] {
    std::vector<std::pair<int, int>> out;
    for (live::HeldKey k : s.held) out.emplace_back(k.a, k.b);
    return out;
  };
  live::press_midi_key(s, key(0, 60), true, t0, true, 0);
  live::press_midi_key(s, key(0, 64), true, t0, true, 1);
  live::press_midi_key(s, key(0, 67), true, t0, true, 0);
  live::press_midi_key(s, key(0, 67), true, t0, true, 1);  // the same key on both channels
  live::press_midi_key(s, key(1, 60), true, t0, true, 0);  // another controller's
  EXPECT_FALSE(live::release_midi_channel(s, 0, 5, t0, true)) << "nothing held on channel 6";
  EXPECT_EQ(held().size(), 4u);
  const live::Moment t1 = t0 + std::chrono::milliseconds(10);
  EXPECT_TRUE(live::release_midi_channel(s, 0, 0, t1, true));
  EXPECT_EQ(held(), (std::vector<std::pair<int, int>>{{0, 64}, {1, 60}}));
  EXPECT_EQ(s.last_key_event, t1);
  // A key let go by its note-off and pressed again on another channel is that channel's alone.
  live::press_midi_key(s, key(0, 64), false, t1, true, 0);
  live::press_midi_key(s, key(0, 64), true, t1, true, 2);
  EXPECT_FALSE(live::release_midi_channel(s, 0, 1, t1, true));
  // So is one the held keys lost some other way (a port unplugged).
  s.held.clear();
  live::press_midi_key(s, key(0, 64), true, t1, true, 3);
  EXPECT_FALSE(live::release_midi_channel(s, 0, 2, t1, true));
  EXPECT_TRUE(live::release_midi_channel(s, 0, 3, t1, true));
  EXPECT_TRUE(s.held.empty());
}

TEST(MidiPortNames, AddressSuffixAndHiddenPorts) {
  EXPECT_EQ(live::without_port_address("Keys 20:0"), "Keys");
  EXPECT_EQ(live::without_port_address("My Keys 128:12"), "My Keys");
  EXPECT_EQ(live::without_port_address("Keys 20"), "Keys 20") << "digits without a colon";
  EXPECT_EQ(live::without_port_address("Keys 20:"), "Keys 20:");
  EXPECT_EQ(live::without_port_address("Keys :0"), "Keys :0");
  EXPECT_EQ(live::without_port_address("keys:out"), "keys:out");
  EXPECT_TRUE(live::hidden_midi_port("Midi Through Port-0"));
  EXPECT_TRUE(live::hidden_midi_port("x Midi Through"));
  EXPECT_FALSE(live::hidden_midi_port("MIDI THROUGH"));
}

}  // namespace
