// Preferences > Audio: the driver, the output channels and low latency, with the output's
// status; and the Chip row, the emulated SID's DAC leakage. The page draws what it is handed and
// says what the musician changed; the App hands it to the engine and writes editor.txt. UI thread.
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pages {

// What is open, as the engine reports it.
struct AudioOutputInfo {
  enum class Kind : uint8_t { none, open, failed };
  Kind kind = Kind::none;
  std::string name;                    // what plays
  std::optional<std::string> missing;  // the wanted device or driver that was not found
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::string error;
};

struct AudioPageEnv {
  const deckwork::Theme& theme;
  bool interface_driver = false;
  std::optional<uint16_t> pair;  // the output pair's first channel from 0; none: All
  bool low_latency = false;
  std::optional<double> key_latency;  // seconds
  uint8_t dac_leakage = 0;            // 0 By chip, 1 On, 2 Off
  AudioOutputInfo output;
};

struct AudioPageState {
  std::map<std::string, ImRect> drawn;  // the controls as last drawn, for the tests
  // The key latency as last read from the engine (at most twice a second) and when.
  std::optional<double> latency_read_at;
  std::optional<double> key_latency;
};

struct AudioPageResult {
  std::optional<bool> interface_driver;
  std::optional<std::optional<uint16_t>> pair;
  std::optional<bool> low_latency;
  std::optional<uint8_t> dac_leakage;
};

// The text beside the output: "", "nothing plays: {}", "{} at {} kHz" and the missing-device forms.
std::string output_status_text(const AudioOutputInfo& o, bool interface_driver);
// The Output entries: "All", then "1-2", "3-4", ...; an odd count ends with the last channel alone.
std::vector<std::string> channel_entries(uint16_t channels);
// The entry text of a pair's first channel (from 0) on an output of `channels`.
std::string pair_text(uint16_t first, uint16_t channels);
// The note beside the Output choice.
std::string channels_note(std::optional<uint16_t> pair, uint16_t channels);
// The Low latency row's text from the key latency (seconds) and the driver.
std::string latency_text(std::optional<double> seconds, bool interface_driver);

AudioPageResult draw_audio_page(AudioPageState& st, const AudioPageEnv& env, const ImRect& rect);

}  // namespace pages
