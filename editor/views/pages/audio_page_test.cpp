// The Audio page's texts and choices from what the engine reports, and the Editor page's zoom
// steps and FFT range bounds, against the values a musician reads.
#include "views/pages/audio_page.h"
#include "views/pages/editor_page.h"

#include <gtest/gtest.h>

namespace pages {
namespace {

// Covers each kind of output, the singular and plural channel counts, and a missing device under
// both drivers, whose sentences differ.
TEST(AudioPageTexts, OutputStatusReadsWhatPlays) {
  using K = AudioOutputInfo::Kind;
  struct Case {
    AudioOutputInfo o;
    bool interface_driver;
    std::string want;
  };
  // The output's fields follow their declaration order: kind, name, missing, rate, channels,
  // error. A field inserted among them would shift these values.
  const Case cases[] = {
      {{K::none, "", {}, 0, 0, ""}, false, ""},
      {{K::failed, "", {}, 0, 0, "device busy"}, false, "nothing plays: device busy"},
      {{K::open, "Speakers", {}, 48000, 2, ""}, false, "2 channels at 48 kHz"},
      {{K::open, "Speakers", {}, 44100, 1, ""}, false, "1 channel at 44.1 kHz"},
      {{K::open, "Speakers", "USB box", 48000, 2, ""}, false, "not found, so the system's default plays: 2 channels at 48 kHz"},
      {{K::open, "ASIO4ALL", "Fireface", 96000, 8, ""}, true, "not found, so ASIO4ALL plays: 8 channels at 96 kHz"},
  };
  for (const Case& c : cases) EXPECT_EQ(output_status_text(c.o, c.interface_driver), c.want) << c.want;
}

TEST(AudioPageTexts, ChannelPairsAndTheirNote) {
  EXPECT_EQ(channel_entries(2), (std::vector<std::string>{"All", "1-2"}));
  // An odd count: the pairs start at 0, 2 and 4, and the last has no partner, so it reads "5".
  EXPECT_EQ(channel_entries(5), (std::vector<std::string>{"All", "1-2", "3-4", "5"}));
  EXPECT_EQ(channels_note(std::nullopt, 8), "");
  // Pairs count from 0, so 2 means the third channel, which a two-channel output lacks. The same
  // pair on six channels is valid and silences the rest.
  EXPECT_EQ(channels_note(uint16_t(2), 2), "not on this device, so every channel plays");
  EXPECT_EQ(channels_note(uint16_t(2), 6), "the other channels are silent");
  EXPECT_EQ(channels_note(uint16_t(0), 2), "");
}

TEST(AudioPageTexts, LatencyTextAndTheInterfaceDriversPanel) {
  // 12.4 ms rounds down here and 12.6 ms rounds up below, so cutting off the fraction would fail
  // the second.
  EXPECT_EQ(latency_text(0.0124, false), "a key is heard after about 12 ms");
  EXPECT_EQ(latency_text(std::nullopt, false), "");
  EXPECT_EQ(latency_text(0.0126, true), "a key is heard after about 13 ms; the driver's own panel sets the buffer");
  EXPECT_EQ(latency_text(std::nullopt, true), "the driver's own panel sets the buffer");
}

// The Device entries: the system default (with its name once known), the listed devices, and
// a wanted device missing from a finished list as not plugged in; none before a list.
TEST(AudioPageTexts, DeviceEntriesAndTheWantedDevice) {
  using L = std::optional<AudioDeviceList>;
  using W = std::optional<std::string>;
  struct Case {
    L list;
    W wanted;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {"System default"}},
      {std::nullopt, "USB Box", {"System default", "USB Box"}},
      {AudioDeviceList{{"Speakers", "USB Box"}, "Speakers"}, std::nullopt, {"System default (Speakers)", "Speakers", "USB Box"}},
      {AudioDeviceList{{"Speakers"}, std::nullopt}, "USB Box", {"System default", "Speakers", "USB Box (not plugged in)"}},
      {AudioDeviceList{}, std::nullopt, {"System default"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const DeviceEntry& e : device_entries(c.list, c.wanted)) texts.push_back(e.text);
    // The message names a failing case by its last entry, which needs each expected list to hold
    // at least one text.
    EXPECT_EQ(texts, c.texts) << c.texts.back();
  }
  // The cases above compare only the texts; the name is what a pick hands back, so it is checked
  // separately and must not carry the "(not plugged in)" ending.
  const auto missing = device_entries(AudioDeviceList{{"Speakers"}, "Speakers"}, "USB Box");
  EXPECT_EQ(missing.front().name, std::nullopt) << "the system default picks no device";
  EXPECT_EQ(missing.back().name, "USB Box") << "the missing device keeps its own name";
  // The interface drivers: no system default entry.
  const auto drivers = driver_entries({"system"}, "Fireface");
  // Stops the test on a wrong size, before the indexing below could read past the end.
  ASSERT_EQ(drivers.size(), 2u);
  EXPECT_EQ(drivers[0].text, "system");
  EXPECT_EQ(drivers[1].text, "Fireface (not plugged in)");
}

// At 0.5 and 3.0 a further step changes nothing. A zoom between steps, 1.05, goes to the
// neighbouring step on either side, 1.0 or 1.2.
TEST(EditorPageSteps, ZoomStepsAndFftRangeKeepTheirBounds) {
  EXPECT_FLOAT_EQ(zoom_step_down(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(zoom_step_up(3.0f), 3.0f);
  EXPECT_FLOAT_EQ(zoom_step_down(1.05f), 1.0f);
  EXPECT_FLOAT_EQ(zoom_step_up(1.05f), 1.2f);
  int32_t from = -10, to = -12;
  // With true `from` gives way: `to` stays at -12 and -12 - 6 is -18. With false below, `to` moves
  // instead, to -84 + 6 = -78.
  keep_fft_range(from, to, true);
  EXPECT_EQ(from, -18) << "from stops 6 dB under to";
  from = -84, to = -90;
  keep_fft_range(from, to, false);
  EXPECT_EQ(to, -78) << "to stays 6 dB over from";
  // Both ends start outside the limits, and each is brought back to its own, -120 and 12, though
  // the flag is true.
  from = -200, to = 40;
  keep_fft_range(from, to, true);
  EXPECT_EQ(from, -120);
  EXPECT_EQ(to, 12);
}

}  // namespace
}  // namespace pages
