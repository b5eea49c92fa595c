/*
 * Opens the live output stream and prepares the chips that feed it. open_output picks a device,
 * settles rate, buffer and format, then builds a playback state through new_playback_state and
 * hands it to the stream's data callback, which passes each buffer to stream_callback. Chip setup
 * reads the model from TRANSPORT_SHARED and the DAC mode from OUTPUT_STATE, and ends in
 * settle_sid. Results go back through OUTPUT_STATE, where stream_error also flags a lost device
 * before waking the supervisor.
 */
#include "sidcore/engine/device.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/publish/publish.h"

namespace engine {
namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "audio: %s\n", line.c_str());
  std::fflush(stderr);
}

// Runs the chip and throws its samples away. chunk must be above 0, or n stays 0 and the loop
// never ends. For example, 2500 cycles in chunks of 1000 run as 1000, 1000 and 500.
void clock_away(sid_chip* sid, uint32_t cycles, uint32_t chunk) {
  std::array<int16_t, 4096> scratch{};
  while (cycles > 0) {
    const uint32_t n = std::min(cycles, chunk);
    sid_clock(sid, static_cast<int>(n), scratch.data(), static_cast<int>(scratch.size()));
    cycles -= n;
  }
}

}  // namespace

// The function-local static gives the whole process one lock, built on first use even when threads
// race to it.
std::recursive_mutex& device_client_lock() {
  static std::recursive_mutex lock;
  return lock;
}

std::string_view format_name(DeviceFormat f) {
  // Indexed by the enum's value, so the names must keep DeviceFormat's order and count.
  static constexpr std::array<std::string_view, 15> kNames = {
      "I8", "I16", "I24", "I32", "I64", "U8", "U16", "U24",
      "U32", "U64", "F32", "F64", "DsdU8", "DsdU16", "DsdU32"};
  return kNames[static_cast<std::size_t>(f)];
}

std::optional<SampleFormat> callback_format(DeviceFormat f) {
  switch (f) {
    case DeviceFormat::I16: return SampleFormat::i16;
    case DeviceFormat::I24: return SampleFormat::i24;
    case DeviceFormat::I32: return SampleFormat::i32;
    case DeviceFormat::U16: return SampleFormat::u16;
    case DeviceFormat::F32: return SampleFormat::f32;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> parse_rate(const char* text) {
  if (!text) return std::nullopt;
  std::string_view s(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Checking after each digit keeps v small enough that the next multiplication cannot wrap:
    // 4294967295 passes, 4294967296 gives none.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

void settle_sid(sid_chip* sid, uint32_t chunk) {
  if (chunk == 0) chunk = 1;
  // Each voice has seven registers, so voice 2 writes 14 and 15 for the frequency and 18 for noise
  // plus gate.
  for (int v = 0; v < 3; ++v) {
    sid_write(sid, 7 * v, 0xFF);
    sid_write(sid, 7 * v + 1, 0xFF);
    sid_write(sid, 7 * v + 4, 0x81);
  }
  clock_away(sid, 12 * kFrameCycles, chunk);
  for (int r = 0; r < 25; ++r) sid_write(sid, r, 0);
  clock_away(sid, 20 * kFrameCycles, chunk);
}

namespace {
// Modes 1 and 2 force the flag on or off; with any other mode it is on only for chip model 1.
int dac_flag() {
  const uint8_t mode = OUTPUT_STATE.dac_mode.load();
  if (mode == 1) return 1;
  if (mode == 2) return 0;
  return lib::TRANSPORT_SHARED.chip_model.load() == 1 ? 1 : 0;
}
}  // namespace

sid_chip* make_engine_chip(uint32_t rate) {
  sid_chip* sid = sid_create();
  if (!sid) return nullptr;
  sid_set_noise_bits(sid, 2);
  sid_set_dac_flag(sid, dac_flag());
  sid_set_chip_model(sid, lib::TRANSPORT_SHARED.chip_model.load());
  // A rate of 0 is raised to 1 here. If the chip refuses the rate it is destroyed before
  // returning; on success the caller owns it.
  if (sid_set_sampling(sid, kClockHz, double(std::max<uint32_t>(rate, 1)), 1) != 0) {
    sid_destroy(sid);
    return nullptr;
  }
  settle_sid(sid, settle_chunk(rate));
  return sid;
}

Result<std::unique_ptr<PlaybackState>> new_playback_state(uint32_t rate, uint64_t channels) {
  auto st = make_playback_state(rate, channels, lib::TRANSPORT_SHARED.chip_model.load());
  if (!st) return morvane::fail(st.error());
  PlaybackState& s = **st;
  // make_playback_state has already been given the chip model, so only the noise bits and DAC flag
  // are set here, before the chip settles.
  sid_set_noise_bits(s.sid, 2);
  sid_set_dac_flag(s.sid, dac_flag());
  settle_sid(s.sid, s.clock_chunk);
  OUTPUT_STATE.output_rate = rate;
  return std::move(*st);
}

void stream_error(const StreamError& e) {
  std::fprintf(stderr, "audio stream error: %s\n", e.text.c_str());
  std::fflush(stderr);
  if (e.kind == StreamErrorKind::device_not_available ||
      e.kind == StreamErrorKind::stream_invalidated) {
    // Raised before the wake, so the woken supervisor finds the flag set. Other error kinds are
    // only printed.
    OUTPUT_STATE.output_lost = 1;
    wake_supervisor();
  }
}

Result<OutputDevice> open_output(OutputHost& host, const std::optional<std::string>& name,
                                 bool low_latency) {
  std::optional<DeviceInfo> device;
  std::optional<std::string> missing;
  auto listed = host.list();
  if (name) {
    if (listed)
      for (const DeviceInfo& d : *listed)
        if (d.channels > 0 && d.name && *d.name == *name) {
          device = d;
          break;
        }
    if (!device) {
      say("no output device is named " + *name + "; the system's default plays instead");
      missing = name;
    }
  }
  // Also reached when the named device was not found; missing then keeps the wanted name for the
  // caller.
  if (!device) {
    const auto id = host.default_output();
    if (id && listed)
      for (const DeviceInfo& d : *listed)
        if (d.id == *id) device = d;
    if (!device) return morvane::fail("no default output device");
  }
  if (device->channels == 0) return morvane::fail("no default output config");
  StreamRequest req;
  req.channels = device->channels;
  req.rate = device->rate;
  req.format = device->format;
  if (const auto want = parse_rate(std::getenv("MORVANE_RATE")); want && *want != device->rate) {
    if (!device->configs_listed) return morvane::fail("no default output config");
    // A wanted rate the device does not list is ignored, and its default rate stays.
    if (std::find(device->rates.begin(), device->rates.end(), *want) != device->rates.end())
      req.rate = *want;
  }
  if (low_latency) {
    uint32_t frames = 256;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    // A device offering 512 to 4096 frames gets 512 instead of 256.
    if (device->buffer) frames = std::clamp(frames, device->buffer->smallest,
                                            std::max(device->buffer->smallest, device->buffer->largest));
    req.fixed_frames = frames;
  }
  const auto format = callback_format(req.format);
  if (!format)
    return morvane::fail("unsupported sample format " + std::string(format_name(req.format)));

  // Each attempt gets a fresh state, owned by the stream's data callback.
  std::shared_ptr<PlaybackState> last_state;
  auto build = [&]() -> Result<std::unique_ptr<OutputStream>> {
    auto state = new_playback_state(req.rate, req.channels);
    if (!state) return morvane::fail(state.error());
    std::shared_ptr<PlaybackState> owned(std::move(*state));
    last_state = owned;
    const SampleFormat f = *format;
    // Capturing owned by value keeps the state alive as long as the callback exists.
    DataCallback data = [owned, f](void* buffer, std::size_t samples, bool known, double latency) {
      stream_callback(*owned, f, buffer, samples, known, latency);
    };
    return host.open(device->id, req, std::move(data), &stream_error);
  };
  auto stream = build();
  // Only a refused fixed size earns a second try, with a new state that replaces last_state.
  if (!stream && req.fixed_frames) {
    say("a " + std::to_string(*req.fixed_frames) + "-frame buffer was refused (" +
        stream.error() + "); the device's own instead");
    req.fixed_frames.reset();
    stream = build();
  }
  if (!stream) return morvane::fail("build stream failed: " + stream.error());
  if (auto ok = (*stream)->start(); !ok) {
    stream->reset();
    return morvane::fail("play failed: " + ok.error());
  }
  OutputDevice out;
  out.name = device->name.value_or("");
  out.missing = missing;
  out.rate = req.rate;
  out.channels = req.channels;
  out.fixed = req.fixed_frames.has_value();
  say(out.name + ", " + std::to_string(out.rate) + " Hz x" + std::to_string(out.channels) +
      " channels, buffer " +
      (out.fixed ? "Fixed(" + std::to_string(*req.fixed_frames) + ")" : std::string("Default")));
  OUTPUT_STATE.fixed_buffer = out.fixed ? 1 : 0;
  out.stream = std::move(*stream);
  out.state = std::move(last_state);
  out.format = *format;
  return out;
}

}  // namespace engine
