// The audio output as the engine sees it: one small interface over the output layer (the
// folder editor/audio implements it over the system's audio library; tests script a stand-in),
// and the open of the live engine's output stream on top of it.
//
// Thread contract: a host and its streams are used by the audio supervisor's thread only; the
// data callback runs on the layer's device thread and the error callback on a thread of the
// layer. open_output prints its own "audio: " lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/callback.h"

struct sid_chip;

namespace engine {

using morvane::Result;

// The sample formats an output layer may name; five of them have a callback copy.
enum class DeviceFormat : uint8_t {
  I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32
};
std::string_view format_name(DeviceFormat f);
// The callback copy for a device format; none for the ten unsupported ones.
std::optional<SampleFormat> callback_format(DeviceFormat f);

struct BufferRange {
  uint32_t smallest = 0, largest = 0;
};

// One output device as the layer lists it.
struct DeviceInfo {
  uint32_t id = 0;
  std::optional<std::string> name;  // none: the name cannot be read
  uint16_t channels = 0;            // output channels of the default configuration; 0: no output
  uint32_t rate = 0;                // the default configuration's rate
  DeviceFormat format = DeviceFormat::F32;
  std::optional<BufferRange> buffer;  // none: not reported
  std::vector<uint32_t> rates;        // every rate offered with that channel count and format
  bool configs_listed = true;         // false: the supported configurations cannot be listed
};

// What a stream is opened with: the buffer size is the device's own unless fixed.
struct StreamRequest {
  uint16_t channels = 2;
  uint32_t rate = 48'000;
  DeviceFormat format = DeviceFormat::F32;
  std::optional<uint32_t> fixed_frames;
};

enum class StreamErrorKind : uint8_t {
  device_not_available, stream_invalidated, route_changed, device_busy, xrun, other
};
struct StreamError {
  StreamErrorKind kind = StreamErrorKind::other;
  std::string text;
};

// The device thread fills `buffer` (samples interleaved values of the stream's format).
using DataCallback =
    std::function<void(void* buffer, std::size_t samples, bool latency_known, double latency)>;
// Called on a thread of the layer for every stream error.
using ErrorCallback = void (*)(const StreamError&);

class OutputStream {
 public:
  virtual ~OutputStream() = default;  // stops and closes the stream
  // Starts the stream, or starts a stopped one again.
  virtual Result<void> start() = 0;
  // Stops the stream at once (what the layer holds is dropped): once it returns, the data
  // callback is not running and is not called again before the next start.
  virtual void stop() = 0;
  // False once the stream stopped by itself (a server that went away closes the stream and
  // need not report an error), and while it is stopped.
  virtual bool running() = 0;
  // True once the layer closed the stream by itself (a stopped stream stays open).
  virtual bool closed() { return false; }
  // The buffer size the stream runs with, in frames (0 when the layer does not say).
  virtual uint32_t buffer_frames() = 0;
};

class OutputHost {
 public:
  virtual ~OutputHost() = default;
  virtual Result<std::vector<DeviceInfo>> list() = 0;
  // The id of the host's default output device; none when there is none.
  virtual std::optional<uint32_t> default_output() = 0;
  virtual Result<std::unique_ptr<OutputStream>> open(uint32_t device, const StreamRequest& request,
                                                     DataCallback data, ErrorCallback error) = 0;
};

// Held by every device layer (sound and MIDI) while it opens, starts, stops or closes a client
// of the platform's servers, or asks one for its devices. JACK's client library keeps state of
// the whole process (its message thread) that two threads opening or closing clients at once
// leave broken: a close then waits forever for that thread, and the audio never starts.
// Recursive: a layer's open asks for the device list under it.
std::recursive_mutex& device_client_lock();

// The hosts the supervisor chooses between: the system's default host and the interface-driver
// host (an error text when the system has none).
struct AudioHosts {
  std::function<std::unique_ptr<OutputHost>()> system;
  std::function<Result<std::unique_ptr<OutputHost>>()> interface;
};

// What the open output reports (its rate, a fixed buffer, a lost device) and the DAC mode the
// callback's chip takes. One owned struct; reset() back to no output.
struct OutputState {
  ResetAtomic<uint32_t> output_rate{0};
  ResetAtomic<uint8_t> fixed_buffer{0};
  ResetAtomic<uint8_t> output_lost{0};
  ResetAtomic<uint8_t> dac_mode{0};  // 0 by chip, 1 on, 2 off
  void reset() noexcept {
    output_rate.reset();
    for (auto* a : {&fixed_buffer, &output_lost, &dac_mode}) a->reset();
  }
};
inline constinit OutputState OUTPUT_STATE;

// The output as opened; dropping it closes the stream and its PlaybackState.
struct OutputDevice {
  std::unique_ptr<OutputStream> stream;
  // The stream's state and format: the data callback's, and the supervisor's while the stream
  // is stopped.
  std::shared_ptr<PlaybackState> state;
  SampleFormat format = SampleFormat::f32;
  std::string name;
  std::optional<std::string> missing;
  uint32_t rate = 0;
  uint16_t channels = 0;
  bool fixed = false;
};

// Supervisor thread: finds the device (by name, else the default), settles the configuration
// (MORVANE_RATE, the low-latency buffer), builds a fresh PlaybackState, opens and starts the
// stream; the error text (without "audio: ") when it cannot.
Result<OutputDevice> open_output(OutputHost& host, const std::optional<std::string>& name,
                                 bool low_latency);

// The rate MORVANE_RATE asks for: digits with an optional leading '+', at most 4294967295.
std::optional<uint32_t> parse_rate(const char* text);

// The state of a new stream: its chip made from TRANSPORT_SHARED.chip_model and OUTPUT_STATE.dac_mode and settled,
// OUTPUT_STATE.output_rate set. The chip's refusal of the rate comes back as text.
Result<std::unique_ptr<PlaybackState>> new_playback_state(uint32_t rate, uint64_t channels);

// Brings a new chip to rest: noise at the top frequency with the gate on for 12 frames, then
// every register 0 for 20 frames, in calls of at most chunk cycles (0 counts as 1).
void settle_sid(sid_chip* sid, uint32_t chunk);
// Makes a chip as the engine's threads do: noise bits 2, the DAC and model from the slots,
// sampling at `rate` with resampling, settled. Null when it cannot be made.
sid_chip* make_engine_chip(uint32_t rate);

// The stream error callback handed to every stream: prints "audio stream error: {text}"; a
// vanished device or an invalid stream raises OUTPUT_STATE.output_lost and wakes the supervisor.
void stream_error(const StreamError& e);
// Any thread: wakes the audio supervisor (its next wait returns at once when it is not waiting).
void wake_supervisor() noexcept;

}  // namespace engine
