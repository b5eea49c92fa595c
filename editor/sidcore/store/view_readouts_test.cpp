// The views' engine reads and the small look-ups, over the slots the engine's threads fill.
#include "sidcore/store/view_readouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "sidcore/engine/control.h"
#include "sidcore/engine/device_standin.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace {

using Lists = std::array<std::vector<int16_t>, 3>;

// Three rings per call put a full, a wrapped and an empty one side by side, so a voice that took
// its neighbour's position or count would show up in the lists.
TEST(ScopeSamples, BytesScaleBy128AndRingsReadOldestFirst) {
  const std::vector<uint8_t> a = {0, 1, 255};
  const std::vector<uint8_t> wrapped = {30, 40, 10, 20};  // read position 2: 10 20 30 40
  const std::vector<uint8_t> none;
  std::array<lib::RingView<uint8_t>, 3> rings{{{a, 0, 3}, {wrapped, 2, 4}, {none, 0, 0}}};
  // The largest byte gives 255 x 128 = 32640, which still fits a signed 16-bit sample.
  EXPECT_EQ(lib::scope_samples_from_bytes(rings),
            (Lists{{{0, 128, 32640}, {1280, 2560, 3840, 5120}, {}}}));
  const std::vector<int16_t> s = {-5, 7, -32768, 32767};
  // The count ends the read, not the storage: from position 3 three values are 32767, then -5 and
  // 7 after the wrap, and -32768 is left out. A count of 0 gives an empty list even over filled
  // storage.
  std::array<lib::RingView<int16_t>, 3> sixteen{{{s, 3, 3}, {s, 0, 0}, {s, 1, 2}}};
  EXPECT_EQ(lib::scope_samples_copy(sixteen), (Lists{{{32767, -5, 7}, {}, {7, -32768}}}));
}

// The slots get different contents, so a mode that reads the wrong ring cannot pass by chance.
// Modes 1 and 3 share the voice output and expect the same lists.
TEST(ScopeSamples, TheScopeModePicksTheRing) {
  engine::SCOPE_READOUTS.scope_wave.put(engine::VoiceSamples{{{-7}, {}, {}}});
  engine::SCOPE_READOUTS.scope_out.put(engine::VoiceSamples{{{1, 3}, {}, {-2, 2}}});
  engine::SCOPE_READOUTS.envelope_history.put(std::array<std::deque<uint8_t>, 3>{{{0, 1, 255}, {}, {2}}});
  struct Case {
    uint8_t mode;
    Lists expected;
  };
  const Case cases[] = {
      {0, {{{-7}, {}, {}}}},                   // "OSC": the waveform tap
      {1, {{{1, 3}, {}, {-2, 2}}}},            // "WAVE": the voice's output
      {2, {{{0, 128, 32640}, {}, {256}}}},     // "ENV": the envelope readings x 128
      {3, {{{1, 3}, {}, {-2, 2}}}},            // "FFT": the voice's output
  };
  for (const Case& c : cases) {
    lib::CONTROL.scope_mode = c.mode;
    EXPECT_EQ(lib::voice_scope_samples(), c.expected) << "mode " << int(c.mode);
  }
  // The slots are global and outlive the test, so they are emptied here. The last check then uses
  // that state: an empty slot reads as three empty lists.
  lib::CONTROL.scope_mode = 1;
  engine::SCOPE_READOUTS.scope_wave.put(std::nullopt);
  engine::SCOPE_READOUTS.scope_out.put(std::nullopt);
  engine::SCOPE_READOUTS.envelope_history.put(std::nullopt);
  EXPECT_EQ(lib::voice_scope_samples(), Lists{}) << "nothing captured yet";
}

// Levels are measured from the mean, so a constant 12000 counts as silence.
TEST(ScopeSamples, PeaksAreTheLargestDistanceFromTheMean) {
  std::vector<int16_t> square;
  // Each 64 samples hold 32 high and 32 low ones, so the mean is -0.5 and the largest distance
  // 32767.5. Times 2^-15 that is just under 1, hence the tolerance below.
  for (int i = 0; i < 1024; ++i) square.push_back(i % 64 < 32 ? 32767 : -32768);
  const Lists rings{{std::vector<int16_t>(1024, 12'000), square, {}}};
  const std::array<float, 3> p = lib::peaks_of(rings);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_NEAR(p[1], 1.0f, 1e-4);
  EXPECT_EQ(p[2], 0.0f);
  // The ring 1, 3 has mean 2 and distance 1; the ring -2, 2 has mean 0 and distance 2. Both
  // results are exact in a float, so they are compared without a tolerance.
  engine::SCOPE_READOUTS.scope_out.put(engine::VoiceSamples{{{1, 3}, {}, {-2, 2}}});
  EXPECT_EQ(lib::voice_peaks(), (std::array<float, 3>{1 / 32768.0f, 0, 2 / 32768.0f}));
  engine::SCOPE_READOUTS.scope_out.put(std::nullopt);
  EXPECT_EQ(lib::voice_peaks(), (std::array<float, 3>{}));
  // Three different phases show the byte order: voice 1's 2 lands in the low byte, voice 3's 1 in
  // bits 16-23.
  engine::SCOPE_READOUTS.envelope_states.put(std::array<uint8_t, 3>{2, 0, 1});
  EXPECT_EQ(lib::voice_envelope_phases(), 0x010002u);
  engine::SCOPE_READOUTS.envelope_states.put(std::nullopt);
}

TEST(SignalPath, TracesTakeEveryStepthPointOfHeldFrames) {
  std::deque<engine::ReplayFrame> frames(2);
  // Only voice index 1 is filled, and each accumulator names its frame and point: 1064 is point 64
  // of the second frame.
  for (std::size_t f = 0; f < 2; ++f)
    for (std::size_t i = 0; i < 128; ++i) frames[f][1][i].accumulator = uint32_t(f * 1000 + i);
  engine::REPLAY_TRACE.put(frames);
  // With base 10 and two frames in the slot, the held frames are 10 and 11.
  engine::REPLAY_TRACE_BASE = 10;
  struct Case {
    uint64_t first, count;
    uint8_t voice;
    uint32_t step;
    std::size_t points;
  };
  // Step 3 takes points 0, 3, ... 126, which is 43 a frame; step 200 leaves only point 0, and step
  // 0 acts as 1. Frame 9 is before the base, so the whole request is empty although frame 10 is
  // held. Five frames from 11 give just the one that is held, and 12 lies past the end.
  const Case cases[] = {
      {10, 1, 1, 3, 43}, {10, 2, 1, 3, 86}, {10, 1, 1, 200, 1}, {10, 2, 1, 0, 256},
      {10, 1, 3, 1, 0},  {9, 2, 1, 1, 0},   {11, 5, 1, 128, 1}, {12, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.count << " v" << int(c.voice) << " s" << c.step);
    EXPECT_EQ(lib::voice_traces(c.first, c.count, c.voice, c.step).size(), c.points);
  }
  // Frame 11 is the second stored frame, so its values start at 1000, not at 0.
  const auto t = lib::voice_traces(11, 1, 1, 64);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].accumulator, 1000u);
  EXPECT_EQ(t[1].accumulator, 1064u);
  engine::REPLAY_TRACE.put(std::nullopt);
  engine::REPLAY_TRACE_BASE = 0;
}

TEST(SignalPath, FrameJumpsComeOldestFirst) {
  // The history is global; clearing it first makes the two records pushed below the only ones.
  lib::clear_signal_rings();
  lib::REPLAY_HISTORY.with([](std::optional<lib::FrameHistory>& h) {
    // The slot may hold no history at this point, so one is created in place before the pushes.
    if (!h) h.emplace();
    engine::FrameRecord r;
    r.largest_step = 100;
    r.half_steps = 3;
    h->push(r);
    r.largest_step = 7;
    // 65535 is the largest count the 16-bit pair can carry, and it has to come back unchanged.
    r.half_steps = 65535;
    h->push(r);
  });
  EXPECT_EQ(lib::frame_jumps(), (std::vector<std::pair<uint16_t, uint16_t>>{{100, 3}, {7, 65535}}));
  lib::clear_signal_rings();
  EXPECT_TRUE(lib::frame_jumps().empty());
}

TEST(Lookups, PlayerSymbolsCompareByteForByte) {
  pack3::Symbols s;
  s.map["state_begin"] = 0x1234;
  EXPECT_EQ(lib::player_symbol(s, "state_begin"), 0x1234);
  // Only the case of the first letter differs from the stored name. The error repeats the name as
  // it was asked for, not the nearest one in the map.
  auto missing = lib::player_symbol(s, "State_begin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the player has no `State_begin`");
  EXPECT_EQ(lib::player_symbol(pack3::Symbols{}, "x").error(), "the player has no `x`");
}

TEST(Lookups, ARowTakesTheWalksValuesOverItsFrames) {
  // Frames 0.. of the walk: lead 9, then 5 5 5 repeating... and a second with 5 6 5.
  const pack3::LaneOrder flat{{9}, {5}};
  // Frame 0 is the lead and the cycle starts at frame 1, so frames 1 to 3 read 5, 6, 5. One
  // differing value keeps the full list, while the flat walk shrinks to a single 5.
  const pack3::LaneOrder moving{{9}, {5, 6}};
  // With two lead values and no cycle, frame 1 is the last one there is. A request for frames 1 to
  // 3 therefore gives just the value 2.
  const pack3::LaneOrder short_lead{{1, 2}, {}};
  struct Case {
    const char* name;
    std::optional<pack3::LaneOrder> walk;
    uint16_t frames;
    uint64_t first;
    std::vector<uint16_t> values;
  };
  const Case cases[] = {
      {"all equal", flat, 3, 1, {5}},
      {"one differs", moving, 3, 1, {5, 6, 5}},
      {"the lead first", moving, 2, 0, {9, 5}},
      {"no walk", std::nullopt, 3, 1, {}},
      {"past a lead without a cycle", short_lead, 3, 1, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lib::PlacedRowCell cell = lib::row_frame_values(4, c.frames, c.first, c.walk);
    EXPECT_EQ(cell.values, c.values);
    EXPECT_TRUE(cell.second.empty());
    EXPECT_EQ(cell.row, 4);
    EXPECT_EQ(cell.one, 1);
    // The cell keeps the requested frame count even when fewer values come back, so a reader must
    // not take the length of the value list for the row's duration.
    EXPECT_EQ(cell.frames, c.frames);
  }
}

TEST(BendRoom, TheRoomIsTheSmallerOfTheLinesAndTheTablesLeft) {
  struct Case {
    lib::BendCounts k;
    uint32_t room;
  };
  // The halving rounds down, so empty tables leave room for 127 bends. In the last case option a
  // alone would allow 255, but 256 lines are past the limit and bring the result to 0.
  const Case cases[] = {
      {{0, 0, 0, 0, false, false}, 127},        // (255 - 0) / 2 against 255
      {{55, 0, 0, 0, false, false}, 100},       // (255 - 55) / 2
      {{55, 0, 0, 200, false, false}, 55},      // the lines are shorter: 255 - 200
      {{300, 0, 0, 0, false, false}, 0},        // past 255 counts as no room
      {{0, 0, 10, 0, true, false}, 245},        // option a: 255 - c
      {{0, 250, 10, 0, true, true}, 5},         // option b lowers it to 255 - b
      {{0, 100, 0, 0, false, true}, 127},       // ... only when it is lower
      {{0, 0, 0, 256, true, false}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lib::bend_room_of(c.k), c.room) << c.k.a << " " << c.k.b << " " << c.k.c << " " << c.k.d;
  // Without a packed image the answer is no value, which differs from 0, a full table.
  lib::PUBLISHED.packed_image.put(std::nullopt);
  EXPECT_EQ(lib::bend_room(), std::nullopt) << "no image published";
}

TEST(OutputDevices, EachNameOnceInTheHostsOrderAndNoneWhenSilent) {
  auto script = std::make_shared<engine::testing::Script>();
  auto dev = [](uint32_t id, std::optional<std::string> name, uint16_t channels) {
    engine::DeviceInfo d;
    d.id = id;
    d.name = std::move(name);
    d.channels = channels;
    return d;
  };
  script->devices = {dev(3, "hdmi", 2), dev(1, "system", 2), dev(4, "hdmi", 8), dev(5, std::nullopt, 2),
                     dev(6, "mic", 0)};
  script->default_id = 1;
  engine::testing::ScriptedHost host(script);
  // Five devices leave two names: the second hdmi is a repeat, one device has no name and mic has
  // no output channels. The default is given by id 1 and comes back as the name system.
  EXPECT_EQ(lib::output_device_names(host),
            (lib::OutputDeviceNames{{"hdmi", "system"}, std::string("system")}));
  script->default_id.reset();
  EXPECT_EQ(lib::output_device_names(host).default_name, std::nullopt);
  engine::SUPERVISOR.silent = 1;
  EXPECT_EQ(lib::output_device_names(host), lib::OutputDeviceNames{});
  // The switch goes off again before the listing is made to fail; otherwise the last check would
  // pass because of the silence and not because of the failure.
  engine::SUPERVISOR.silent = 0;
  script->list_fails = true;
  EXPECT_EQ(lib::output_device_names(host), lib::OutputDeviceNames{});
}

class LiveNotes : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so the instrument list does not leak into later tests
  // through the global slot.
  void TearDown() override { lib::IMAGE_INSTRUMENTS.put(std::nullopt); }
};

TEST_F(LiveNotes, ANoteIsPostedOnlyForAnInstrumentTheImageHolds) {
  lib::IMAGE_INSTRUMENTS.put(std::vector<uint8_t>{1, 4});
  // The serials are global counters that other tests may have moved, so the checks compare with
  // this starting value.
  const uint32_t before = lib::CONTROL.live_serial[1].load();
  // Voices are 0 to 2, so voice 3 is refused although instrument 4 is held; the next call has a
  // good voice but an instrument outside the list.
  EXPECT_FALSE(lib::try_live_note(3, 60, 4, 1));
  EXPECT_FALSE(lib::try_live_note(1, 60, 2, 1));
  EXPECT_EQ(lib::CONTROL.live_serial[1].load(), before) << "nothing posted";
  EXPECT_TRUE(lib::try_live_note(1, 60, 4, 1));
  EXPECT_EQ(lib::CONTROL.live_serial[1].load(), before + 1);
  EXPECT_EQ(lib::CONTROL.live_note_serial[1].load(), before + 1);
  // The note sits in the high byte and the instrument in the low one: 60 * 256 + 4 = 15364.
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].note_instr.load(), 60 * 256 + 4);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].new_event.load(), 1);
  EXPECT_TRUE(lib::try_live_note(1, 60, 4, 0));
  // Note and release draw on one running serial: the note took before + 1 and the release takes
  // before + 2, so their order can be told from the numbers.
  EXPECT_EQ(lib::CONTROL.release_serial[1].load(), before + 2);
  EXPECT_EQ(lib::PUBLISHED.keep_instruments.get(), std::nullopt) << "never adds the instrument";
}

TEST(PlayedInstruments, TheSongsOwnNotesInOrderOfFirstUse) {
  Song s = Song::new_song();
  s.pool.assign(2, std::vector<uint8_t>(4 * STEP_BYTES, 0));
  // Pattern 0: notes on instruments 3 and 1, a gate-off carrying 7; pattern 1: instrument 3.
  s.pool[0][0] = 40, s.pool[0][2] = 3;
  s.pool[0][4] = PatternStep::NOTE_OFF, s.pool[0][6] = 7;
  s.pool[0][8] = 41, s.pool[0][10] = 1;
  s.pool[1][0] = 42, s.pool[1][2] = 3;
  // Voice index 0 plays pattern 1 and voice index 2 plays pattern 0. Instrument 3 occurs in both
  // but is listed once, and 7 is missing because a gate-off plays no note.
  ClipInst second;
  second.seq = 1;
  s.arrangement[0] = {second};
  s.arrangement[2] = {ClipInst{}};
  EXPECT_EQ(lib::instruments_played(s), (std::vector<uint8_t>{3, 1}));

  // The second half goes through the whole republish, which needs an image backend in place before
  // the song is installed.
  lib::reset_store();
  lib::install_image_backend();
  Song song = lib::default_song();
  song.pool[0][0] = 48;
  // Instrument 0 is a real instrument here and must appear in the list, not be dropped as an empty
  // field.
  song.pool[0][2] = 0;
  lib::install_new(song, "Open");
  ASSERT_EQ(lib::pack_error(), std::nullopt);
  EXPECT_EQ(lib::played_instruments(), (std::vector<uint8_t>{0}));
  // The backend and the slots are global, so they are taken down again for the tests that follow.
  lib::set_image_backend(nullptr);
  lib::reset_store();
  lib::PUBLISHED.pending_image.put(std::nullopt);
  lib::PLAYED_INSTRUMENTS.put(std::nullopt);
}

}  // namespace

namespace {

// The republish publishes the good image's calls a frame, the song's multispeed count, raised
// to at least 1; an image of another kind changes nothing.
TEST(PublishedImageByte, TheGoodImagesCallsAFrame) {
  lib::reset_store();
  lib::install_image_backend();
  // The list ends on 1 after 4, so the published byte has to fall as well as rise; one that only
  // kept the largest count would fail.
  for (uint8_t multispeed : {uint8_t{1}, uint8_t{2}, uint8_t{4}, uint8_t{1}}) {
    Song s = Song::new_song();
    s.params.multispeed = multispeed;
    s.params.multispeed_mode = 0;
    lib::install_new(s, "Open");
    ASSERT_EQ(lib::pack_error(), std::nullopt) << int(multispeed);
    EXPECT_EQ(lib::published_image_byte(), multispeed);
  }
  // 3 is a value the loop never publishes, so finding it afterwards shows that the default image
  // wrote nothing.
  lib::PUBLISHED_IMAGE_BYTE = 3;
  lib::publish_image_byte(lib::BuiltImage{});
  EXPECT_EQ(lib::published_image_byte(), 3);
  lib::set_image_backend(nullptr);
  lib::reset_store();
  lib::PUBLISHED.pending_image.put(std::nullopt);
  lib::drain_retired_images();
}

}  // namespace

namespace {

TEST(ScopeReadouts, TheNewestEnvelopeReadingOfEachVoice) {
  engine::SCOPE_READOUTS.envelope_history.put(std::nullopt);
  EXPECT_EQ(lib::envelope_now(), 0u);
  std::array<std::deque<uint8_t>, 3> h;
  h[0] = {1, 2, 0x30};  // newest at the back
  // The larger reading is the older one: 0xFF in the result would mean the wrong end was read or a
  // maximum taken. Voice 2 has no readings and leaves its byte at 0.
  h[2] = {0xFF, 0x07};
  engine::SCOPE_READOUTS.envelope_history.put(h);
  EXPECT_EQ(lib::envelope_now(), 0x30u | 0x07u << 16);
  engine::SCOPE_READOUTS.envelope_history.put(std::nullopt);
}

// A silent voice and a voice without samples sit at the floor; a loud sine rises above it.
TEST(ScopeReadouts, SpectraOfTheLongOutputRing) {
  engine::VoiceSamples rings;
  for (int i = 0; i < 4096; ++i) {
    // A 1000 Hz sine at 48000 samples a second has 48 samples a period, so the 4096 samples hold
    // about 85 periods.
    rings[0].push_back(static_cast<int16_t>(20000 * std::sin(2 * M_PI * 1000.0 * i / 48000.0)));
    rings[1].push_back(0);
  }
  engine::SCOPE_READOUTS.scope_out_long.put(rings);
  const auto levels = lib::voice_spectra(64, 0, 0, -90, 0);
  // The size check comes first because the lines below dereference the largest element, which an
  // empty list does not have. It also covers the third voice, which got no samples.
  for (const auto& l : levels) ASSERT_EQ(l.size(), 64u);
  EXPECT_GT(*std::max_element(levels[0].begin(), levels[0].end()), 0.5f);
  EXPECT_EQ(*std::max_element(levels[1].begin(), levels[1].end()), 0.0f);
  EXPECT_EQ(*std::max_element(levels[2].begin(), levels[2].end()), 0.0f);
  engine::SCOPE_READOUTS.scope_out_long.put(std::nullopt);
}

}  // namespace
