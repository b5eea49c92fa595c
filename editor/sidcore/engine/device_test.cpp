// Opening the engine's output on a scripted output layer: the device by name or the default,
// MORVANE_RATE, the low-latency buffer and its refusal, the formats, the open line, and the chip
// every stream starts with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/device_standin.h"

namespace engine {
namespace {

using testing::device;
using testing::Script;
using testing::ScriptedHost;

// The result of one open together with what it printed to stderr, so that a test can check the
// error and the line, or their absence, from the same call.
struct Opened {
  Result<OutputDevice> device;
  std::string err;
};

// Braced initialisers run left to right, so the device is moved out first and the capture is read
// after open_output has finished. The returned value owns the stream; host.last points into it and
// is valid only while that value lives.
Opened open_on(ScriptedHost& host, std::optional<std::string> name, bool low) {
  ::testing::internal::CaptureStderr();
  auto d = open_output(host, name, low);
  return {std::move(d), ::testing::internal::GetCapturedStderr()};
}

class OpenOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment belongs to the whole process. A MORVANE_RATE left by the shell or by another
    // test would change the rates these tests expect, so it is removed before and after each one.
    unsetenv("MORVANE_RATE");
    // The two devices differ in name and rate, so the open line alone shows which of them was
    // chosen.
    script->devices = {device(0, "Speakers"), device(1, "Interface", 96'000, {48'000, 96'000})};
    script->default_id = 0;
  }
  void TearDown() override { unsetenv("MORVANE_RATE"); }
  // The script has to be declared before the host, because members are built in this order and the
  // host copies the pointer. The tests change the same object the host reads.
  std::shared_ptr<Script> script = std::make_shared<Script>();
  ScriptedHost host{script};
};

TEST_F(OpenOutputTest, TheDefaultOpensWithTheDevicesOwnBufferAndSaysSo) {
  auto [d, err] = open_on(host, std::nullopt, false);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(err, "audio: Speakers, 48000 Hz x2 channels, buffer Default\n");
  EXPECT_EQ(d->name, "Speakers");
  EXPECT_FALSE(d->missing);
  EXPECT_EQ(d->rate, 48'000u);
  EXPECT_EQ(OUTPUT_STATE.output_rate.load(), 48'000u);
  EXPECT_EQ(OUTPUT_STATE.fixed_buffer.load(), 0);
  ASSERT_EQ(script->opened.size(), 1u);
  // An empty fixed_frames is how a request asks for the device's own buffer, printed as "Default".
  EXPECT_FALSE(script->opened[0].fixed_frames);
  EXPECT_TRUE(d->stream->running());
}

TEST_F(OpenOutputTest, ANamedDeviceOpensAndAMissingOneFallsBackToTheDefaultOnce) {
  auto [named, e1] = open_on(host, "Interface", false);
  ASSERT_TRUE(named);
  EXPECT_EQ(e1, "audio: Interface, 96000 Hz x2 channels, buffer Default\n");
  EXPECT_FALSE(named->missing);

  auto [missing, e2] = open_on(host, "USB DAC", false);
  ASSERT_TRUE(missing);
  EXPECT_EQ(e2,
            "audio: no output device is named USB DAC; the system's default plays instead\n"
            "audio: Speakers, 48000 Hz x2 channels, buffer Default\n");
  EXPECT_EQ(missing->missing, "USB DAC");

  // A device without outputs and one whose name cannot be read never match.
  script->devices.push_back(device(2, "Microphone"));
  // The helper gives every device two channels, so the count is cleared after the push. The name
  // still matches the one asked for below, which leaves the missing outputs as the only reason to
  // pass it over.
  script->devices.back().channels = 0;
  script->devices.push_back(device(3, ""));
  script->devices.back().name.reset();
  auto [mic, e3] = open_on(host, "Microphone", false);
  ASSERT_TRUE(mic);
  EXPECT_EQ(mic->name, "Speakers");
  EXPECT_EQ(mic->missing, "Microphone");
}

TEST_F(OpenOutputTest, NoDefaultDeviceIsAnErrorWithoutALine) {
  script->default_id.reset();
  auto [d, err] = open_on(host, std::nullopt, false);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "no default output device");
  EXPECT_EQ(err, "");
  // The default is put back so that the failing list is the only cause left for the second error.
  script->default_id = 0;
  script->list_fails = true;  // no list: no device, not even the default
  auto [d2, err2] = open_on(host, "Speakers", false);
  ASSERT_FALSE(d2);
  EXPECT_EQ(d2.error(), "no default output device");
}

TEST_F(OpenOutputTest, MorvaneRateIsUsedOnlyWhereTheDeviceOffersIt) {
  // Speakers offers 44100 and 48000 and runs at 48000. "+44100" is read as a number, "96000" is a
  // number the device does not offer, and 4294967296 is 2^32, one more than a uint32_t holds. A
  // value that cannot be used leaves the rate at 48000 and does not fail the open.
  struct Case {
    const char* value;
    uint32_t rate;
  } cases[] = {
      {"44100", 44'100}, {"+44100", 44'100}, {"48000", 48'000}, {"96000", 48'000},
      {"96k", 48'000},   {"", 48'000},       {"+", 48'000},     {"-44100", 48'000},
      {"4294967296", 48'000},
  };
  for (const Case& c : cases) {
    setenv("MORVANE_RATE", c.value, 1);
    auto [d, err] = open_on(host, std::nullopt, false);
    ASSERT_TRUE(d) << c.value;
    EXPECT_EQ(d->rate, c.rate) << c.value;
    EXPECT_EQ(err, "audio: Speakers, " + std::to_string(c.rate) +
                       " Hz x2 channels, buffer Default\n") << c.value;
  }
  // A rate that differs, on a device whose configurations cannot be listed, fails the open.
  script->devices[0].configs_listed = false;
  setenv("MORVANE_RATE", "44100", 1);
  auto [d, err] = open_on(host, std::nullopt, false);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "no default output config");
}

TEST_F(OpenOutputTest, LowLatencyAsks256FramesClampedIntoTheDevicesRange) {
  // The wish is 256 frames. A range of 512 to 4096 raises it to 512, 32 to 128 lowers it to 128,
  // 64 to 1024 contains it, and a device without a known range is asked for 256 as it is.
  struct Case {
    std::optional<BufferRange> range;
    uint32_t asked;
  } cases[] = {
      {BufferRange{512, 4096}, 512}, {BufferRange{64, 1024}, 256}, {std::nullopt, 256},
      {BufferRange{32, 128}, 128},
  };
  for (const Case& c : cases) {
    script->devices[0].buffer = c.range;
    // The script keeps adding requests across opens, so the list is emptied for the size check to
    // see this pass alone.
    script->opened.clear();
    auto [d, err] = open_on(host, std::nullopt, true);
    ASSERT_TRUE(d);
    ASSERT_EQ(script->opened.size(), 1u);
    EXPECT_EQ(script->opened[0].fixed_frames, c.asked);
    EXPECT_EQ(err, "audio: Speakers, 48000 Hz x2 channels, buffer Fixed(" +
                       std::to_string(c.asked) + ")\n");
    EXPECT_EQ(OUTPUT_STATE.fixed_buffer.load(), 1);
  }
}

TEST_F(OpenOutputTest, ARefusedBufferFallsBackToTheDevicesOwn) {
  // The scripted layer refuses only requests with a fixed size, and does so before recording them.
  // The one entry in opened is therefore the second try, made without a size.
  script->refuse_fixed = "period size not supported";
  auto [d, err] = open_on(host, std::nullopt, true);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(err,
            "audio: a 256-frame buffer was refused (period size not supported); the device's own "
            "instead\naudio: Speakers, 48000 Hz x2 channels, buffer Default\n");
  EXPECT_EQ(OUTPUT_STATE.fixed_buffer.load(), 0);
  ASSERT_EQ(script->opened.size(), 1u);
  EXPECT_FALSE(script->opened[0].fixed_frames);
}

TEST_F(OpenOutputTest, ALayerThatChangesTheBufferSizeStillPlaysEveryFrameItAsksFor) {
  // The granted size wins over the 256 frames asked for, so the stream reports 333.
  script->grant_frames = 333;
  auto [d, err] = open_on(host, std::nullopt, true);
  ASSERT_TRUE(d);
  // A borrowed pointer: d owns the stream and has to outlive every use of s.
  auto* s = host.last.load();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->buffer_frames(), 333u);
  std::vector<float> buf;
  s->pump(buf, 333);  // the callback fills whatever size it is given
  // 333 frames of two channels are 666 floats.
  EXPECT_EQ(buf.size(), 666u);
}

TEST_F(OpenOutputTest, BuildAndPlayFailuresAndUnsupportedFormats) {
  // The format is checked before the layer is asked for a stream, which is why the attempt count
  // below stays at zero.
  script->devices[0].format = DeviceFormat::F64;
  auto [f64, e0] = open_on(host, std::nullopt, false);
  ASSERT_FALSE(f64);
  EXPECT_EQ(f64.error(), "unsupported sample format F64");
  EXPECT_EQ(script->open_attempts, 0);  // nothing is built

  for (DeviceFormat ok : {DeviceFormat::I16, DeviceFormat::I24, DeviceFormat::I32,
                          DeviceFormat::U16, DeviceFormat::F32}) {
    script->devices[0].format = ok;
    EXPECT_TRUE(open_on(host, std::nullopt, false).device) << format_name(ok);
  }
  for (DeviceFormat no : {DeviceFormat::I8, DeviceFormat::U8, DeviceFormat::U32,
                          DeviceFormat::DsdU16}) {
    script->devices[0].format = no;
    auto [d, e] = open_on(host, std::nullopt, false);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), "unsupported sample format " + std::string(format_name(no)));
  }
  // A supported format again, so that the next two errors come from the build and the start.
  script->devices[0].format = DeviceFormat::F32;
  script->refuse_build = "device busy";
  auto [b, e1] = open_on(host, std::nullopt, true);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "build stream failed: device busy");
  script->refuse_build.reset();
  // Now the build succeeds and start() fails, which gives the error its other prefix.
  script->refuse_play = "cannot start";
  auto [p, e2] = open_on(host, std::nullopt, false);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), "play failed: cannot start");
}

TEST(StreamError, OnlyAVanishedDeviceOrAnInvalidStreamRaisesTheLostFlag) {
  struct Case {
    StreamErrorKind kind;
    bool lost;
  } cases[] = {
      {StreamErrorKind::device_not_available, true}, {StreamErrorKind::stream_invalidated, true},
      {StreamErrorKind::route_changed, false},       {StreamErrorKind::device_busy, false},
      {StreamErrorKind::xrun, false},                {StreamErrorKind::other, false},
  };
  for (const Case& c : cases) {
    // The flag is shared by the whole process and is cleared for each kind, or a loss raised by
    // one case would show up in the next.
    OUTPUT_STATE.output_lost = 0;
    ::testing::internal::CaptureStderr();
    stream_error({c.kind, "it happened"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio stream error: it happened\n");
    EXPECT_EQ(OUTPUT_STATE.output_lost.load(), c.lost ? 1 : 0);
  }
  OUTPUT_STATE.output_lost = 0;
}

TEST(SettleSid, LeavesEveryEnvelopeAtZeroAndChunkZeroActsAsOne) {
  for (uint32_t chunk : {84'033u, 91'464u, 0u}) {
    sid_chip* sid = sid_create();
    ASSERT_NE(sid, nullptr);
    ASSERT_EQ(sid_set_sampling(sid, kClockHz, 48'000, 1), 0);
    // A loud note first, so the settle has something to run down.
    sid_write(sid, 5, 0x00);
    // Attack and decay are 0 and sustain is 15, so the envelope rises quickly and stays at its top
    // while the gate is on. The next write selects the sawtooth and opens the gate. 20,000 cycles,
    // about 20 ms at the chip's clock of roughly 1 MHz, are long enough for that rise.
    sid_write(sid, 6, 0xF0);
    sid_write(sid, 4, 0x21);
    std::array<int16_t, 4096> s{};
    sid_clock(sid, 20'000, s.data(), 4096);
    if (chunk == 0) {
      // A chunk of one cycle is slow; it is enough that it ends with the same chip state.
      settle_sid(sid, 0);
    } else {
      settle_sid(sid, chunk);
    }
    // Only the first voice was played, but the other two have to read zero as well.
    for (int v = 0; v < 3; ++v) EXPECT_EQ(sid_voice_env3(sid, v), 0) << chunk << " voice " << v;
    sid_destroy(sid);
  }
  EXPECT_EQ(settle_chunk(48'000), 84'033u);
  EXPECT_EQ(settle_chunk(44'100), 91'464u);
}

TEST(NewPlaybackState, SetsTheOutputRateAndStartsSilent) {
  auto st = new_playback_state(44'100, 2);
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(OUTPUT_STATE.output_rate.load(), 44'100u);
  EXPECT_EQ((*st)->clock_chunk, 91'464u);
  // The buffer starts full of ones, so the zeros found below must have been written by the
  // callback.
  std::vector<float> buf(1024 * 2, 1.0f);
  stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), true, 0.0);
  for (float x : buf) ASSERT_EQ(x, 0.0f);  // no player yet: silence
}

}  // namespace
}  // namespace engine
