#include "audio/rtaudio_host.h"

#include <RtAudio.h>
#include <alsa/asoundlib.h>

#include <atomic>
#include <mutex>
#include <string>

namespace audio {
namespace {

using engine::DeviceInfo;
using engine::StreamError;
using engine::StreamErrorKind;
using morvane::Result;

// RtAudio's error callback carries no user pointer: the one callback of the process and the
// last error text live here. Only the supervisor opens streams, one at a time.
std::atomic<engine::ErrorCallback> g_error_callback{nullptr};
std::mutex g_last_error_mutex;
std::string g_last_error;

void on_error(RtAudioError::Type type, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(g_last_error_mutex);
    g_last_error = text;
  }
  if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
  StreamError e;
  e.text = text;
  e.kind = (type == RtAudioError::INVALID_DEVICE || type == RtAudioError::NO_DEVICES_FOUND)
               ? StreamErrorKind::device_not_available
               : StreamErrorKind::other;
  if (auto cb = g_error_callback.load()) cb(e);
}

std::string take_last_error(const char* fallback) {
  std::lock_guard<std::mutex> lock(g_last_error_mutex);
  std::string t = g_last_error.empty() ? fallback : g_last_error;
  g_last_error.clear();
  return t;
}

RtAudio::Api api_of(std::string_view name) {
  if (name.empty()) return RtAudio::UNSPECIFIED;
  return RtAudio::getCompiledApiByName(std::string(name));
}

// ALSA's library writes its own lines for every card it cannot open; the supervisor polls the
// devices every second, so they are kept off standard error.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

std::unique_ptr<RtAudio> make_rtaudio(RtAudio::Api api) {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&quiet_alsa); });
  auto rt = std::make_unique<RtAudio>(api);
  rt->showWarnings(false);
  return rt;
}

// RtAudio's own choice (the first compiled interface with devices), made here so that the
// interfaces it tries print no warnings.
RtAudio::Api resolve(RtAudio::Api api) {
  if (api != RtAudio::UNSPECIFIED) return api;
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  for (RtAudio::Api a : apis) {
    try {
      if (make_rtaudio(a)->getDeviceCount() > 0) return a;
    } catch (const RtAudioError&) {
    }
  }
  return apis.empty() ? RtAudio::UNSPECIFIED : apis.front();
}

class RtStream final : public engine::OutputStream {
 public:
  RtStream(std::unique_ptr<RtAudio> rt, engine::DataCallback data, uint16_t channels)
      : rt_(std::move(rt)), data_(std::move(data)), channels_(channels) {}
  ~RtStream() override {
    // A stream the library closed by itself (JACK's server went away) was closed on a thread of
    // its own that may not have returned yet: that RtAudio is kept until the next stream ends.
    static std::unique_ptr<RtAudio> closed_by_library;
    closed_by_library.reset();
    try {
      if (!rt_->isStreamOpen()) {
        closed_by_library = std::move(rt_);
        return;
      }
      if (rt_->isStreamRunning()) rt_->abortStream();
      rt_->closeStream();
    } catch (const RtAudioError&) {
    }
  }

  Result<void> start() override {
    try {
      rt_->startStream();
    } catch (const RtAudioError& e) {
      return morvane::fail(e.getMessage());
    }
    if (!rt_->isStreamRunning()) return morvane::fail(take_last_error("the stream did not start"));
    return {};
  }
  void stop() override {
    try {
      if (rt_->isStreamRunning()) rt_->stopStream();
    } catch (const RtAudioError&) {
    }
  }
  bool running() override { return rt_->isStreamOpen() && rt_->isStreamRunning(); }
  uint32_t buffer_frames() override { return frames_; }

  static int trampoline(void* out, void*, unsigned frames, double, RtAudioStreamStatus,
                        void* user) {
    auto* s = static_cast<RtStream*>(user);
    s->data_(out, std::size_t{frames} * s->channels_, true, s->latency_);
    return 0;
  }

  std::unique_ptr<RtAudio> rt_;
  engine::DataCallback data_;
  uint16_t channels_;
  uint32_t frames_ = 0;
  double latency_ = 0;
};

// The layer's name of a device as an owned text; none when the layer could not read it.
std::optional<std::string> device_name(const RtAudio::DeviceInfo& info) {
  if (!info.probed) return std::nullopt;
  return info.name;
}

class RtHost final : public engine::OutputHost {
 public:
  explicit RtHost(RtAudio::Api api) : api_(api) {}

  Result<std::vector<DeviceInfo>> list() override {
    try {
      auto rt = make_rtaudio(resolve(api_));
      std::vector<DeviceInfo> out;
      const unsigned n = rt->getDeviceCount();
      for (unsigned i = 0; i < n; ++i) {
        const RtAudio::DeviceInfo info = rt->getDeviceInfo(i);
        DeviceInfo d;
        d.id = i;
        d.name = device_name(info);
        d.channels = static_cast<uint16_t>(info.outputChannels);
        d.rates.assign(info.sampleRates.begin(), info.sampleRates.end());
        d.rate = info.preferredSampleRate;
        if (d.rate == 0 && !d.rates.empty()) d.rate = d.rates.front();
        d.format = engine::DeviceFormat::F32;  // RtAudio converts to the device's own format
        out.push_back(std::move(d));
      }
      return out;
    } catch (const RtAudioError& e) {
      return morvane::fail(e.getMessage());
    }
  }

  std::optional<uint32_t> default_output() override {
    try {
      auto rt = make_rtaudio(resolve(api_));
      if (rt->getDeviceCount() == 0) return std::nullopt;
      const unsigned id = rt->getDefaultOutputDevice();
      if (rt->getDeviceInfo(id).outputChannels == 0) return std::nullopt;
      return id;
    } catch (const RtAudioError&) {
      return std::nullopt;
    }
  }

  Result<std::unique_ptr<engine::OutputStream>> open(uint32_t device,
                                                     const engine::StreamRequest& request,
                                                     engine::DataCallback data,
                                                     engine::ErrorCallback error) override {
    if (request.format != engine::DeviceFormat::F32)
      return morvane::fail("only 32-bit float streams are opened here");
    g_error_callback = error;
    take_last_error("");
    auto stream = std::make_unique<RtStream>(make_rtaudio(resolve(api_)), std::move(data), request.channels);
    RtAudio::StreamParameters params;
    params.deviceId = device;
    params.nChannels = request.channels;
    params.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.streamName = "Morvane";
    if (request.fixed_frames) options.flags |= RTAUDIO_MINIMIZE_LATENCY;
    unsigned frames = request.fixed_frames.value_or(0);
    try {
      stream->rt_->openStream(&params, nullptr, RTAUDIO_FLOAT32, request.rate, &frames,
                              &RtStream::trampoline, stream.get(), &options, &on_error);
    } catch (const RtAudioError& e) {
      return morvane::fail(e.getMessage());
    }
    if (!stream->rt_->isStreamOpen()) return morvane::fail(take_last_error("the stream did not open"));
    stream->frames_ = frames;
    const long latency = stream->rt_->getStreamLatency();
    stream->latency_ = request.rate ? double(latency > 0 ? latency : 0) / request.rate : 0.0;
    return std::unique_ptr<engine::OutputStream>(std::move(stream));
  }

 private:
  RtAudio::Api api_;
};

}  // namespace

std::unique_ptr<engine::OutputHost> rtaudio_host(std::string_view api) {
  return std::make_unique<RtHost>(api_of(api));
}

engine::AudioHosts rtaudio_hosts() {
  engine::AudioHosts h;
  h.system = [] { return rtaudio_host(); };
  h.interface = []() -> Result<std::unique_ptr<engine::OutputHost>> {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    for (auto a : apis)
      if (a == RtAudio::UNIX_JACK) return rtaudio_host("jack");
    return morvane::fail("this build of RtAudio has no JACK");
  };
  return h;
}

}  // namespace audio
