// The play-along on the real store and engine (the engine on its own clock, no device): note
// keys pushed through the toolkit's input queue sound on the play-along voices in the chip's
// registers; the voicing, arp, note-key and arrow-key rules by their cases.
#include "live/arrow_target.h"
#include "live/input_frame.h"
#include "live/live_state.h"
#include "live/note_keys.h"
#include "live/play_along.h"
#include "live/take_ops.h"

#include "ui/env_flags.h"
#include "ui/keys.h"

#include "deckwork/headless.h"

#include "sidcore/base/leak_check.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using live::HeldKey;

// The engine runs once per test program, on its own clock of 1536 frames at 48 kHz.
constexpr auto kBuffer = std::chrono::microseconds(1536 * 1'000'000 / 48'000);

class EngineEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    lib::mark_ui_thread();
    lib::install_image_backend();
    lib::set_silent(true);
    lib::engine_start(lib::default_song(), engine::AudioHosts{});
    // The clock's first buffer comes once the chip is built: wait until a live note sounds.
    lib::set_keys_voices(4);
    lib::live_note_strike(2, 49, 0);
    std::fprintf(stderr, "engine warm: %d\n", int(wait_gate(2, true)));
    lib::live_note_off(2);
    wait_gate(2, false);
    lib::set_keys_voices(0);
  }
  static bool wait_gate(int v, bool on) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && bool(lib::sid_registers_now()[7 * v + 4] & 1) != on)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return bool(lib::sid_registers_now()[7 * v + 4] & 1) == on;
  }
  void TearDown() override { lib::stop_audio_for_exit(); }
};

// The frequency register value the chip's documentation gives for a note (1 = C-0, equal
// temperament on A-4 = 440 Hz, PAL clock 985248 Hz).
double freq_reg(int note) {
  const double hz = 440.0 * std::pow(2.0, (note - 58) / 12.0);
  return hz * 16777216.0 / 985248.0;
}

uint16_t voice_freq(const std::array<uint8_t, 25>& r, int v) { return uint16_t(r[7 * v] | (r[7 * v + 1] << 8)); }
bool gate(const std::array<uint8_t, 25>& r, int v) { return r[7 * v + 4] & 1; }

// Waits on the engine's clock until the registers satisfy `ok`; how long it took, or none.
std::optional<std::chrono::microseconds> wait_regs(const std::function<bool(const std::array<uint8_t, 25>&)>& ok,
                                                   std::chrono::milliseconds limit = 400ms) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < limit) {
    if (ok(lib::sid_registers_now()))
      return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

// The play-along driven through the toolkit's input queue, one frame a call.
struct Keyboard {
  deckwork::Headless h;
  live::LiveInput in;
  live::PlayAlongSetup setup;
  live::InputFrame last;

  Keyboard() {
    keys::reset_store();
    live::reset(live::shared());
    setup.octave = 4;
  }
  // The voices the live keys take over, as the App hands them to the engine.
  void hand_voices() { lib::set_keys_voices(setup.play_mask()); }
  ~Keyboard() {
    live::release_computer_keys(in, live::shared(), setup);
    live::reset(live::shared());
  }
  void frame(bool play_keys = true) {
    hand_voices();
    h.frame([&] {
      last = live::handle_input_frame(in, live::shared(), setup, h.kit().input, ImGui::GetIO().KeysDown, play_keys);
    });
  }
  void down(SDL_Keycode k, SDL_Scancode sc, bool repeat = false, uint16_t mod = 0) {
    h.key(true, k, sc, mod, repeat);
    frame();
  }
  void up(SDL_Keycode k, SDL_Scancode sc) {
    h.key(false, k, sc);
    frame();
  }
  std::array<HeldKey, 3> sounding() {
    std::lock_guard<std::mutex> g(live::shared().lock);
    return live::shared().state.sounding;
  }
};

// ---- On the engine ------------------------------------------------------------------------

TEST(PlayAlongEngine, NoteKeyStrikesTheVoiceWithinABufferAndItsReleaseLetsGo) {
  Keyboard kb;
  ASSERT_TRUE(wait_regs([](auto& r) { return !gate(r, 0); }, 1000ms)) << "voice 1 still gated before the key";
  kb.down(SDLK_q, SDL_SCANCODE_Q);  // note 12 of the piano: C of octave 4, note 49
  ASSERT_EQ(kb.last.last_note, std::optional<uint8_t>(49));
  const auto struck = wait_regs([](auto& r) { return gate(r, 0); });
  ASSERT_TRUE(struck) << "no gate on voice 1";
  // At most one buffer waits to start while the engine renders the one in hand.
  EXPECT_LE(*struck, 2 * kBuffer + 20ms);
  const auto r = lib::sid_registers_now();
  EXPECT_NEAR(voice_freq(r, 0), freq_reg(49), 3.0) << "C-4";
  EXPECT_FALSE(gate(r, 1));
  EXPECT_FALSE(gate(r, 2));

  kb.frame();  // still held: nothing more
  EXPECT_TRUE(kb.sounding()[0].same(HeldKey::computer(keys::key::Q, 0)));
  kb.up(SDLK_q, SDL_SCANCODE_Q);
  EXPECT_TRUE(kb.sounding()[0].is_none());
  const auto released = wait_regs([](auto& r) { return !gate(r, 0); });
  ASSERT_TRUE(released) << "voice 1 still gated after the key went up";
  EXPECT_LE(*released, 2 * kBuffer + 20ms);
}

TEST(PlayAlongEngine, ChordsSpreadOverThePlayAlongVoicesAndRepeatsDoNotRestrike) {
  Keyboard kb;
  kb.setup.play_along_voices = 0b011;
  kb.down(SDLK_z, SDL_SCANCODE_Z);  // C-3, note 37
  kb.down(SDLK_c, SDL_SCANCODE_C);  // E-3, note 41
  ASSERT_TRUE(wait_regs([](auto& r) { return gate(r, 0) && gate(r, 1); })) << "the chord did not sound on V1 and V2";
  auto r = lib::sid_registers_now();
  EXPECT_NEAR(voice_freq(r, 0), freq_reg(37), 3.0);
  EXPECT_NEAR(voice_freq(r, 1), freq_reg(41), 3.0);

  // A third key: the two newest sound, E stays on V2 and V1 moves to G.
  kb.down(SDLK_b, SDL_SCANCODE_B);  // G-3, note 44
  auto s = kb.sounding();
  EXPECT_TRUE(s[0].same(HeldKey::computer(keys::key::B, 0)));
  EXPECT_TRUE(s[1].same(HeldKey::computer(keys::key::C, 0)));
  ASSERT_TRUE(wait_regs([](auto& r) { return std::abs(voice_freq(r, 0) - freq_reg(44)) < 3.0; }));

  // Auto-repeats of a held key post nothing new.
  const uint32_t serial = lib::live_event_serial(0);
  kb.down(SDLK_b, SDL_SCANCODE_B, /*repeat=*/true);
  kb.down(SDLK_b, SDL_SCANCODE_B, /*repeat=*/true);
  EXPECT_EQ(lib::live_event_serial(0), serial);

  // With Shift held a note key plays nothing.
  kb.down(SDLK_n, SDL_SCANCODE_N, false, KMOD_LSHIFT);
  EXPECT_EQ(lib::live_event_serial(0), serial);
  EXPECT_EQ(lib::live_event_serial(1), serial == 0 ? 0 : lib::live_event_serial(1));
  kb.up(SDLK_n, SDL_SCANCODE_N);

  kb.up(SDLK_b, SDL_SCANCODE_B);
  kb.up(SDLK_c, SDL_SCANCODE_C);
  kb.up(SDLK_z, SDL_SCANCODE_Z);
  EXPECT_TRUE(wait_regs([](auto& r) { return !gate(r, 0) && !gate(r, 1); })) << "the chord still sounds";
}

TEST(PlayAlongEngine, OneVoiceIsMonophonicWithLastNotePriority) {
  Keyboard kb;
  kb.down(SDLK_z, SDL_SCANCODE_Z);
  kb.down(SDLK_c, SDL_SCANCODE_C);
  EXPECT_TRUE(kb.sounding()[0].same(HeldKey::computer(keys::key::C, 0)));
  ASSERT_TRUE(wait_regs([](auto& r) { return gate(r, 0) && std::abs(voice_freq(r, 0) - freq_reg(41)) < 3.0; }));
  kb.up(SDLK_c, SDL_SCANCODE_C);
  EXPECT_TRUE(kb.sounding()[0].same(HeldKey::computer(keys::key::Z, 0)));
  ASSERT_TRUE(wait_regs([](auto& r) { return gate(r, 0) && std::abs(voice_freq(r, 0) - freq_reg(37)) < 3.0; }))
      << "the older key did not sound again";
  kb.up(SDLK_z, SDL_SCANCODE_Z);
}

TEST(PlayAlongEngine, KeysDoNotPlayWhileTheyAreTakenElsewhereButTheirReleaseStillCounts) {
  Keyboard kb;
  kb.down(SDLK_q, SDL_SCANCODE_Q);
  EXPECT_FALSE(kb.sounding()[0].is_none());
  kb.h.key(true, SDLK_w, SDL_SCANCODE_W);
  kb.frame(/*play_keys=*/false);
  EXPECT_TRUE(kb.sounding()[0].same(HeldKey::computer(keys::key::Q, 0)));
  kb.h.key(false, SDLK_q, SDL_SCANCODE_Q);
  kb.frame(false);
  EXPECT_TRUE(kb.sounding()[0].is_none());
  kb.up(SDLK_w, SDL_SCANCODE_W);
}

TEST(PlayAlongEngine, ArpVoicePlaysItsKeysAsALiveChordUnderOneNote) {
  Keyboard kb;
  kb.setup.arp_mask = 1;
  auto chord = [] {
    return engine::CALLBACK_REQUESTS.arp_chords.with([](std::optional<std::array<engine::ArpChord, 3>>& c) {
      std::vector<int> out;
      if (c && (*c)[0].present)
        for (int i = 0; i < (*c)[0].count; ++i) out.push_back(int8_t((*c)[0].notes[i]));
      return out;
    });
  };
  // Up order, E then C then G: E starts and keeps sounding, the offsets go -4, 0 then -4, 0, 3.
  kb.down(SDLK_c, SDL_SCANCODE_C);
  EXPECT_EQ(chord(), (std::vector<int>{0}));
  kb.down(SDLK_z, SDL_SCANCODE_Z);
  EXPECT_EQ(chord(), (std::vector<int>{-4, 0}));
  kb.down(SDLK_b, SDL_SCANCODE_B);
  EXPECT_EQ(chord(), (std::vector<int>{-4, 0, 3}));
  EXPECT_TRUE(kb.sounding()[0].same(HeldKey::computer(keys::key::C, 0)));
  kb.up(SDLK_c, SDL_SCANCODE_C);
  kb.up(SDLK_z, SDL_SCANCODE_Z);
  kb.up(SDLK_b, SDL_SCANCODE_B);
  EXPECT_TRUE(kb.sounding()[0].is_none());
}

// ---- The voicing rules, on the state itself --------------------------------------------------

struct StateCase {
  live::LiveState s;
  StateCase() { s.sounding.fill(HeldKey::none()); }
  void apply() { live::live_apply(s, live::Clock::now(), true); }
};

TEST(PlayAlongRules, NotesOfEachKeySource) {
  keys::reset_store();
  struct Row { HeldKey key; uint8_t octave; uint8_t note; };
  const Row rows[] = {
      {HeldKey::computer(keys::key::Q, 0), 4, 49}, {HeldKey::computer(keys::key::Q, 0), 0, 1},
      {HeldKey::computer(keys::key::Z, 0), 4, 37}, {HeldKey::computer(keys::key::P, 0), 4, 65},
      {HeldKey::computer(keys::key::Comma, keys::kPlace), 4, 49},
      {HeldKey::computer(keys::key::F1, 0), 4, 49},  // no note key any more: the octave's C
      {HeldKey::midi(0, 60), 4, 49}, {HeldKey::midi(0, 0), 0, 1}, {HeldKey::midi(0, 127), 7, 94},
      {HeldKey::midi(0, 10), 0, 1}, {HeldKey::piano(0), 4, 1}, {HeldKey::piano(50), 2, 50},
  };
  for (const Row& r : rows)
    EXPECT_EQ(live::key_note(r.key, r.octave), r.note) << int(r.key.source) << " " << int(r.key.a);
}

TEST(PlayAlongRules, TwoVoicesGivenOneControllerTakeKeysByTheirRanges) {
  StateCase c;
  c.s.play_mask = 0b011;
  c.s.key_source[0] = {2, 0};
  c.s.key_source[1] = {2, 0};
  c.s.key_range[0] = {0, 59};
  c.s.key_range[1] = {60, 127};
  c.s.held = {HeldKey::midi(0, 40), HeldKey::midi(0, 70), HeldKey::midi(0, 72)};
  c.apply();
  EXPECT_TRUE(c.s.sounding[0].same(HeldKey::midi(0, 40)));
  EXPECT_TRUE(c.s.sounding[1].same(HeldKey::midi(0, 72)));
  // Another controller's keys reach no voice, nor do keys outside every range.
  EXPECT_FALSE(live::voice_takes_key(c.s, 2, HeldKey::midi(0, 50)));
  EXPECT_TRUE(live::voice_takes_key(c.s, 2, HeldKey::midi(1, 50)));
  live::reset(live::shared());
}

// A note started after the last frame (an audition, a MIDI key) belongs to the song that is
// going: a reset forgets it, so the next frame reports no note started.
TEST(PlayAlongRules, AResetForgetsANoteStartedSinceTheLastFrame) {
  Keyboard kb;
  kb.frame();
  live::audition_note(live::shared(), 0, 49, 0);
  live::reset(live::shared());
  kb.frame();
  EXPECT_EQ(kb.last.last_note, std::nullopt);
  live::audition_note(live::shared(), 0, 51, 0);
  kb.frame();
  EXPECT_EQ(kb.last.last_note, std::optional<uint8_t>(51)) << "without a reset the note is reported";
}

TEST(PlayAlongRules, AVoiceLeavingThePlayAlongVoicesLetsGoAndLegatoTies) {
  StateCase c;
  c.s.play_mask = 1;
  c.s.legato_mask = 1;
  c.s.held = {HeldKey::piano(40)};
  c.apply();
  ASSERT_TRUE(c.s.sounding[0].same(HeldKey::piano(40)));
  const uint32_t before = lib::live_event_serial(0);
  c.s.held.push_back(HeldKey::piano(45));
  c.apply();  // tied: same instrument, legato on, one voice takes the key
  EXPECT_TRUE(c.s.sounding[0].same(HeldKey::piano(45)));
  EXPECT_EQ(lib::live_event_serial(0), before + 1);
  c.s.play_mask = 0;
  c.apply();
  EXPECT_TRUE(c.s.sounding[0].is_none());
  live::reset(live::shared());
}

TEST(PlayAlongRules, ArpOrdersAndTheSixteenOffsetSlot) {
  auto chord = [](uint8_t v) {
    return engine::CALLBACK_REQUESTS.arp_chords.with([&](std::optional<std::array<engine::ArpChord, 3>>& c) {
      std::vector<int> out;
      if (c && (*c)[v].present)
        for (int i = 0; i < (*c)[v].count; ++i) out.push_back(int8_t((*c)[v].notes[i]));
      return out;
    });
  };
  const HeldKey C = HeldKey::piano(49), E = HeldKey::piano(53), G = HeldKey::piano(56);
  struct Row { uint8_t order; std::vector<HeldKey> keys; std::vector<int> want; uint8_t base; };
  const Row rows[] = {
      {1, {C, E, G}, {7, 4, 0}, 49},     // Down: C starts, then highest first
      {2, {G, C, E}, {-7, -3, 0}, 56},   // As played within the window: the chord from the lowest up
  };
  for (const Row& r : rows) {
    StateCase c;
    c.s.play_mask = 1;
    c.s.arp_mask = 1;
    c.s.arp_order[0] = r.order;
    c.s.strike_window_ms = 250;
    for (const HeldKey& k : r.keys) {
      c.s.held.push_back(k);
      c.apply();
    }
    EXPECT_EQ(chord(0), r.want) << int(r.order);
    EXPECT_EQ(c.s.arp_base[0], r.base);
    c.s.held.clear();
    c.apply();
    EXPECT_TRUE(c.s.sounding[0].is_none());
  }
  // A key added after the window goes after the struck chord's keys, whatever its pitch.
  {
    StateCase c;
    c.s.play_mask = 1;
    c.s.arp_mask = 1;
    c.s.arp_order[0] = 2;
    c.s.strike_window_ms = 0;
    c.s.held = {E, G};
    c.apply();
    c.s.strike_at[0] = live::Clock::now() - 1s;
    c.s.held.push_back(C);
    c.apply();
    EXPECT_EQ(chord(0), (std::vector<int>{0, 3, -4}));
    c.s.held.clear();
    c.apply();
  }
  // Seventeen keys: the slot holds sixteen offsets.
  {
    StateCase c;
    c.s.play_mask = 1;
    c.s.arp_mask = 1;
    for (uint8_t n = 30; n < 47; ++n) c.s.held.push_back(HeldKey::piano(n));
    c.apply();
    EXPECT_EQ(chord(0).size(), 16u);
    c.s.held.clear();
    c.apply();
  }
  // Two Arp voices on one key source: the first takes every key, the second stays silent.
  {
    StateCase c;
    c.s.play_mask = 3;
    c.s.arp_mask = 3;
    c.s.held = {C, E};
    c.apply();
    EXPECT_FALSE(c.s.sounding[0].is_none());
    EXPECT_TRUE(c.s.sounding[1].is_none());
    c.s.held.clear();
    c.apply();
  }
  live::reset(live::shared());
}

TEST(PlayAlongRules, StrikeWindowsLogChordsForATakeAndSpreadsAreMeasured) {
  const HeldKey C = HeldKey::piano(49), E = HeldKey::piano(53), G = HeldKey::piano(56);
  const live::Moment t0 = live::Clock::now();
  StateCase c;
  c.s.play_mask = 1;
  c.s.arp_mask = 1;
  c.s.arp_order[0] = 2;  // As played
  c.s.log_mask = 1;
  c.s.strike_window_ms = 100;
  auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  for (auto [k, ms] : {std::pair{G, 0}, std::pair{C, 30}, std::pair{E, 60}}) {
    c.s.held.push_back(k);
    live::live_apply(c.s, at(ms), true);
  }
  live::flush_strike_windows(c.s, at(90));
  EXPECT_TRUE(c.s.log.empty()) << "the window closes only after its time";
  live::flush_strike_windows(c.s, at(101));
  ASSERT_EQ(c.s.log.size(), 1u);
  const auto* chord = std::get_if<live::ChordEvent>(&c.s.log[0]);
  ASSERT_TRUE(chord);
  EXPECT_EQ(chord->offsets, (std::vector<int8_t>{0, 4, 7}));
  EXPECT_EQ(chord->base, 49);
  EXPECT_EQ(chord->change, 0);
  // Released at 500 ms: the note's end is logged and the spread of 60 ms recorded.
  c.s.held.clear();
  live::live_apply(c.s, at(500), true);
  ASSERT_EQ(c.s.log.size(), 2u);
  const auto* end = std::get_if<live::NoteEvent>(&c.s.log[1]);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->note, 96);
  ASSERT_EQ(c.s.chord_spreads.size(), 1u);
  EXPECT_FLOAT_EQ(c.s.chord_spreads[0], 60.0f);

  // A change whose chord is released within its window logs only the note's end.
  c.s.log.clear();
  c.s.held = {C};
  live::live_apply(c.s, at(1000), true);
  live::flush_strike_windows(c.s, at(1150));
  c.s.held.push_back(E);
  live::live_apply(c.s, at(1200), true);
  c.s.held.clear();
  live::live_apply(c.s, at(1210), true);
  ASSERT_EQ(c.s.log.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<live::ChordEvent>(c.s.log[0]));
  EXPECT_TRUE(std::holds_alternative<live::NoteEvent>(c.s.log[1]));
  live::reset(live::shared());
}

// A note a MIDI thread left waiting is started by the next input frame; with the debug flag its
// wait from the note's arrival is kept, without it nothing is.
TEST(PlayAlongEngine, TheDispatcherKeepsAWaitingNotesWaitOnlyWithTheDebugFlag) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "flag on" : "flag off");
    app::set_debug(on);
    Keyboard kb;
    const live::Moment arrived = live::Clock::now() - 1000ms;
    {
      std::lock_guard<std::mutex> g(live::shared().lock);
      live::shared().state.note_waits.clear();
      live::shared().state.pending[0] = live::PendingNote{false, 49, 0, arrived};
    }
    kb.frame();
    std::lock_guard<std::mutex> g(live::shared().lock);
    EXPECT_FALSE(live::shared().state.pending[0]) << "handed to the engine";
    const std::vector<float> waits = live::shared().state.note_waits;
    ASSERT_EQ(waits.size(), on ? 1u : 0u);
    if (on) {
      EXPECT_GE(waits[0], 1000.0f);
    }
  }
  app::set_debug(false);
  lib::live_note_off(0);
}

TEST(PlayAlongRules, NoteWaitsKeepTheLastThirtyInMillisecondsAndAKeyCountsOnceItsNoteStarted) {
  live::LiveState s;
  const live::Moment t0 = live::Clock::now();
  for (int i = 0; i < 32; ++i) live::record_latency(s, t0, t0 + std::chrono::microseconds(1500 * i));
  ASSERT_EQ(s.note_waits.size(), 30u) << "the oldest two dropped";
  EXPECT_FLOAT_EQ(s.note_waits.front(), 3.0f);
  EXPECT_FLOAT_EQ(s.note_waits.back(), 46.5f);
  live::record_latency(s, t0, t0 - 5ms);
  EXPECT_EQ(s.note_waits.back(), 0.0f) << "a reading after now waited nothing";
  EXPECT_EQ(s.note_waits.size(), 30u);

  const HeldKey key = HeldKey::midi(1, 60);
  EXPECT_FALSE(live::key_sounds_now(s, key));
  s.sounding[2] = key;
  s.pending[2] = live::PendingNote{};
  EXPECT_FALSE(live::key_sounds_now(s, key)) << "its note still waits";
  s.pending[2].reset();
  EXPECT_TRUE(live::key_sounds_now(s, key));
  EXPECT_FALSE(live::key_sounds_now(s, HeldKey::midi(0, 60))) << "the same note from another controller";
}

TEST(PlayAlongRules, BendIsPostedInSemitonesOfItsRange) {
  StateCase c;
  c.s.midi_mask = 1;
  c.s.bend = 8191;
  c.apply();
  EXPECT_EQ(c.s.posted_bend, 1.999755859375f);
  c.s.bend = -8192;
  c.apply();
  EXPECT_EQ(c.s.posted_bend, -2.0f);
  c.s.bend = 0;
  c.apply();
}

TEST(PlayAlongRules, HeldKeyOperations) {
  keys::reset_store();
  const std::vector<HeldKey> held = {HeldKey::computer(keys::key::Q, 0), HeldKey::midi(0, 60), HeldKey::piano(0)};
  EXPECT_EQ(live::held_key_notes(held, 4), (std::vector<uint8_t>{49, 49, 1}));
  const std::size_t counts[] = {2, 1};
  using O = std::optional<std::size_t>;
  EXPECT_EQ(live::decode_combination(0, counts), (std::vector<O>{std::nullopt, std::nullopt}));
  EXPECT_EQ(live::decode_combination(2, counts), (std::vector<O>{1, std::nullopt}));
  EXPECT_EQ(live::decode_combination(5, counts), (std::vector<O>{1, 0}));
  live::LiveState s;
  s.held = {HeldKey::midi(0, 1), HeldKey::computer(keys::key::Z, 0), HeldKey::midi(0, 3)};
  s.key_source[0] = {1, 0};
  EXPECT_EQ(live::newest_held_positions(s, 5, 0), (std::vector<std::size_t>{1}));
  EXPECT_EQ(live::newest_held_positions(s, 1, 1), (std::vector<std::size_t>{2}));
}

// ---- Note-key lookups ------------------------------------------------------------------------

TEST(NoteKeys, LookupsFollowTheBindingsAndTheSectionSwitches) {
  keys::reset_store();
  using keys::KeyChord;
  namespace k = keys::key;
  EXPECT_EQ(keys::note_key_of(k::Q, k::Q), (KeyChord{k::Q, 0}));
  EXPECT_EQ(keys::note_of_key({k::Q, 0}), std::optional<uint8_t>(12));
  EXPECT_EQ(keys::note_of_key({k::Z, 0}), std::optional<uint8_t>(0));
  // The US comma position, whatever the layout types there.
  EXPECT_EQ(keys::note_key_of(k::Semicolon, k::Comma), (KeyChord{k::Comma, keys::kPlace}));
  EXPECT_EQ(keys::note_of_key({k::Comma, keys::kPlace}), std::optional<uint8_t>(12));
  // A top-row digit by its position.
  EXPECT_EQ(keys::note_key_of(k::Quote, k::Num2), (KeyChord{k::Num2, 0}));
  EXPECT_FALSE(keys::note_key_of(k::F1, k::F1));

  keys::set_notes_off(1);  // "Note keys, Oct - 1" off
  EXPECT_FALSE(keys::note_key_of(k::Z, k::Z));
  EXPECT_FALSE(keys::note_of_key({k::Z, 0}));
  EXPECT_TRUE(keys::is_note_key(k::Z, k::Z));
  keys::set_notes_off(0);

  // A note key bound with Shift is found by its chord only.
  keys::with_bindings([](keys::BindingList& l) {
    for (auto& b : l)
      if (b.action == keys::note_action(24)) b.chord = {k::I, keys::kShift};
  });
  EXPECT_FALSE(keys::note_key_of(k::I, k::I));
  EXPECT_EQ(keys::note_of_key({k::I, keys::kShift}), std::optional<uint8_t>(24));
  EXPECT_TRUE(keys::is_note_key(k::I, k::I));
  keys::reset_store();
}

// ---- Take and knob operations ------------------------------------------------------------------

TEST(TakeOps, ArpCellsRemappedAndInstrumentBytes) {
  const std::vector<std::vector<uint8_t>> cells = {{16, 2, 9, 14, 1, 2}, {16, 5, 1}};
  std::vector<std::pair<bool, uint8_t>> table(6, {false, 0});
  table[2] = {true, 7};
  const auto out = live::remap_arp_cells(cells, table);
  EXPECT_EQ(out[0], (std::vector<uint8_t>{16, 7, 9, 14, 1, 2}));
  EXPECT_EQ(out[1], (std::vector<uint8_t>{0, 0, 0}));  // no mapping: cleared

  EXPECT_FALSE(live::instr_record_byte(64, 0));
  EXPECT_FALSE(live::instr_record_byte(63, 19));
  EXPECT_FALSE(live::instr_vibrato_bytes(64));
  const std::size_t names = lib::with_song([](const Song* s) { return s->names.size(); });
  EXPECT_EQ(live::highest_instrument(), std::optional<uint8_t>(uint8_t(std::min<std::size_t>(names ? names - 1 : 0, 63))));

  const uint8_t before = *live::instr_record_byte(1, 4);
  const uint8_t targets[] = {1, 200};
  live::knob_set_envelope_nibble(targets, 4, 4, 0xA);
  EXPECT_EQ(*live::instr_record_byte(1, 4), uint8_t((before & 0x0F) | 0xA0));
  live::knob_set_envelope_nibble(targets, 4, 0, 0x3);
  EXPECT_EQ(*live::instr_record_byte(1, 4), uint8_t(0xA3));
  lib::undo();
}

// ---- Arrow keys on the timeline -----------------------------------------------------------------

TEST(ArrowKeys, TargetsOfEachMove) {
  Song song = Song::new_song();
  song.pool.assign(1, std::vector<uint8_t>(16 * 4, 0));
  song.cmds.assign(1, std::vector<uint8_t>(16 * 3, 0));
  for (auto& v : song.arrangement) v.clear();
  auto clip = [](uint32_t start, uint32_t len) { ClipInst c; c.start = start; c.len = len; return c; };
  song.arrangement[0] = {clip(0, 16), clip(32, 16)};
  song.arrangement[1] = {clip(0, 32), clip(8, 8)};  // the later clip covers 8..15
  using K = live::ArrowAnswer::Kind;
  struct Row { int v, h; uint8_t voice; uint32_t step; live::ArrowAnswer want; };
  const Row rows[] = {
      {-1, 0, 0, 4, {0, 0, K::Clip, 0}},      // Up on V1 stays on V1, onto the clip there
      {-1, 0, 0, 20, {0, 20, K::Empty, 0}},   // ... or the empty spot
      {+1, 0, 0, 10, {1, 8, K::Clip, 1}},     // the later-placed of two overlapping clips
      {+1, 0, 0, 20, {1, 0, K::Clip, 0}},
      {+1, 0, 1, 5, {2, 5, K::Empty, 0}},
      {0, +1, 0, 0, {0, 32, K::Clip, 1}},
      {0, +1, 0, 32, {0, 32, K::Nothing, 0}}, // Right on the last clip
      {0, -1, 0, 0, {0, 0, K::Nothing, 0}},   // Left on the first
      {0, -1, 0, 40, {0, 32, K::Clip, 1}},    // inside a clip: to its start
      {0, -1, 0, 32, {0, 0, K::Clip, 0}},     // from its start: the one before
  };
  for (const Row& r : rows)
    EXPECT_EQ(live::arrow_target(song, r.v, r.voice, r.step, double(r.step), r.h), r.want)
        << r.v << " " << r.h << " V" << int(r.voice) + 1 << " " << r.step;
}

}  // namespace

// The engine's threads run until the process ends (as in the program): the results are reported
// and the process leaves without running the static destructors under them.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new EngineEnv);
  const int rc = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  morvane_testing::check_leaks_before_exit();
  std::_Exit(rc);
}
