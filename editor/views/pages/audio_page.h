// Preferences > Audio: the driver, the output channels and low latency, with the output's
// status; and the Chip row, the emulated SID's DAC leakage. The page draws what it is handed and
// says what the musician changed; the App hands it to the engine and writes editor.txt. UI thread.
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pages {

// The Driver row's first choice, the system's own audio output: on Windows its shared mixer, here
// the first of the system's sound interfaces that has a device.
#ifdef _WIN32
inline constexpr const char* kSystemAudio = "Windows audio";
#else
inline constexpr const char* kSystemAudio = "System audio";
#endif

struct SettingsRows;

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

// The output devices a listing found: their names, each once, and the system default's name.
struct AudioDeviceList {
  std::vector<std::string> names;
  std::optional<std::string> default_name;
};

struct AudioPageEnv {
  const deckwork::Theme& theme;
  bool interface_driver = false;
  std::optional<uint16_t> pair;  // the output pair's first channel from 0; none: All
  bool low_latency = false;
  std::optional<double> key_latency;  // seconds
  uint8_t dac_leakage = 0;            // 0 By chip, 1 On, 2 Off
  AudioOutputInfo output;
  std::optional<std::string> wanted_device;     // none: the system default
  std::optional<std::string> wanted_interface;  // none: the first driver
  std::vector<std::string> interface_drivers;   // the drivers the engine found
};

struct AudioPageState {
  std::map<std::string, ImRect> drawn;  // the controls as last drawn, for the tests
  // The key latency as last read from the engine (at most twice a second) and when.
  std::optional<double> latency_read_at;
  std::optional<double> key_latency;
  // The output devices as last listed (none before the first listing ends), and the listing
  // in progress, started by the App on a worker when the page asks for one.
  std::optional<AudioDeviceList> devices;
  std::optional<std::future<AudioDeviceList>> listing;
  bool device_menu_was_open = false;
};

struct AudioPageResult {
  std::optional<bool> interface_driver;
  std::optional<std::optional<uint16_t>> pair;
  std::optional<bool> low_latency;
  std::optional<uint8_t> dac_leakage;
  std::optional<std::optional<std::string>> output_device;  // the pick; none inside: the system default
  std::optional<std::string> interface_name;
  bool list_devices = false;  // a device listing is wanted (none is in progress)
};

// The Device drop-down's entries under the system's audio: "System default" (with the default's
// name when known), the listed devices, then the wanted device missing from a list as
// "{} (not plugged in)". Each entry's name: none for the system default.
struct DeviceEntry {
  std::string text;
  std::optional<std::string> name;
};
std::vector<DeviceEntry> device_entries(const std::optional<AudioDeviceList>& list,
                                        const std::optional<std::string>& wanted);
// Under the interface driver: the drivers, then the wanted one missing from them.
std::vector<DeviceEntry> driver_entries(const std::vector<std::string>& drivers,
                                        const std::optional<std::string>& wanted);
// UI thread: takes a finished listing off the state (an ended one that sent nothing leaves an
// empty list where there was none).
void take_device_listing(AudioPageState& st);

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

// `rows`, when given, gets each row's label and band for the help beside the page.
AudioPageResult draw_audio_page(AudioPageState& st, const AudioPageEnv& env, const ImRect& rect,
                                SettingsRows* rows = nullptr);

}  // namespace pages
