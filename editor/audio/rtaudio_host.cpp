#include "audio/rtaudio_host.h"

#include <RtAudio.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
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

// JACK's library prints two lines of its own for every client that cannot reach a server, and
// RtAudio's JACK interface makes such a client at every question. JACK's messages are quiet
// while the host asks or opens (the failures come back as errors), and printed again after, as
// JACK prints them. Set under the device client lock, which the MIDI side's look takes too.
void quiet_jack(const char*) {}
void print_jack(const char* message) { std::fprintf(stderr, "%s\n", message); }
class QuietJack {
 public:
  QuietJack() {
    jack_set_error_function(&quiet_jack);
    jack_set_info_function(&quiet_jack);
  }
  ~QuietJack() {
    jack_set_error_function(&print_jack);
    jack_set_info_function(&print_jack);
  }
  QuietJack(const QuietJack&) = delete;
  QuietJack& operator=(const QuietJack&) = delete;
};

std::atomic<uint64_t> g_rtaudio_made{0};

// MORVANE_AUDIO_TIMING=1: each start of a stream says on standard error how long its steps took
// (the interface's start, a close and open before a retry, the first callback after it).
bool timing_wanted() {
  static const bool wanted = [] {
    const char* v = std::getenv("MORVANE_AUDIO_TIMING");
    return v && *v && *v != '0';
  }();
  return wanted;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

std::unique_ptr<RtAudio> make_rtaudio(RtAudio::Api api) {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&quiet_alsa); });
  g_rtaudio_made.fetch_add(1);
  auto rt = std::make_unique<RtAudio>(api);
  rt->showWarnings(false);
  return rt;
}

class RtStream final : public engine::OutputStream {
 public:
  RtStream(std::unique_ptr<RtAudio> rt, engine::DataCallback data, uint32_t device,
           const engine::StreamRequest& request)
      : rt_(std::move(rt)),
        data_(std::move(data)),
        device_(device),
        channels_(request.channels),
        rate_(request.rate),
        fixed_frames_(request.fixed_frames) {}
  ~RtStream() override {
    const std::lock_guard hold(engine::device_client_lock());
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

  // Opens the stream on the device as asked (the caller holds the device client lock). Opened
  // again on JACK, it looks for the device by the name it had: a JACK device's number is its
  // place in the server's list of clients, which others that came or went since have moved.
  // (Other interfaces keep the number: asking them a device's name probes the device.)
  Result<void> open() {
    try {
      if (!device_name_) {
        if (rt_->getCurrentApi() == RtAudio::UNIX_JACK) device_name_ = rt_->getDeviceInfo(device_).name;
      } else {
        const unsigned n = rt_->getDeviceCount();
        unsigned at = 0;
        while (at < n && rt_->getDeviceInfo(at).name != *device_name_) ++at;
        if (at == n) return morvane::fail("the device " + *device_name_ + " is gone");
        device_ = at;
      }
    } catch (const RtAudioError& e) {
      return morvane::fail(e.getMessage());
    }
    RtAudio::StreamParameters params;
    params.deviceId = device_;
    params.nChannels = channels_;
    params.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.streamName = "Morvane";
    if (fixed_frames_) options.flags |= RTAUDIO_MINIMIZE_LATENCY;
    unsigned frames = fixed_frames_.value_or(0);
    try {
      rt_->openStream(&params, nullptr, RTAUDIO_FLOAT32, rate_, &frames, &RtStream::trampoline, this,
                      &options, &on_error);
    } catch (const RtAudioError& e) {
      return morvane::fail(e.getMessage());
    }
    if (!rt_->isStreamOpen()) return morvane::fail(take_last_error("the stream did not open"));
    frames_ = frames;
    const long latency = rt_->getStreamLatency();
    latency_ = rate_ ? double(latency > 0 ? latency : 0) / rate_ : 0.0;
    return {};
  }

  // A start that fails is tried again on the stream opened anew, up to kStartTries in all. A
  // JACK server that times out a busy client (it waits 500 ms for the client's answer to an
  // event, here the latency question that a connection to the device's ports asks) fails the
  // connection: RtAudio then reports the stream stopped but leaves its client active, and that
  // stream does not start again. A new client starts from nothing.
  Result<void> start() override {
    const auto asked = std::chrono::steady_clock::now();
    const std::lock_guard hold(engine::device_client_lock());
    const double locked_ms = ms_since(asked);
    Result<void> started = start_once();
    for (int tries = 1; !started && tries < kStartTries; ++tries) {
      const auto reopen = std::chrono::steady_clock::now();
      try {
        if (rt_->isStreamOpen()) rt_->closeStream();
      } catch (const RtAudioError&) {
      }
      const double closed_ms = ms_since(reopen);
      auto opened = open();
      if (timing_wanted())
        std::fprintf(stderr, "audio timing: try %d failed (%s); closed in %.1f ms, opened in %.1f ms\n", tries,
                     started.error().c_str(), closed_ms, ms_since(reopen) - closed_ms);
      if (!opened) return opened;
      started = start_once();
    }
    if (timing_wanted()) {
      std::fprintf(stderr, "audio timing: start %s in %.1f ms (lock %.1f ms, last try's start %.1f ms)\n",
                   started ? "done" : "failed", ms_since(asked), locked_ms, last_start_ms_);
      started_at_ = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    return started;
  }
  // Aborted, not drained: the stream stops where it stands. The callback is shut out first and
  // waited for, whatever the interface does about a call under way.
  void stop() override {
    const std::lock_guard hold(engine::device_client_lock());
    stopped_.store(true, std::memory_order_release);
    { const std::lock_guard wait(calling_); }
    const auto from = std::chrono::steady_clock::now();
    try {
      if (rt_->isStreamRunning()) rt_->abortStream();
    } catch (const RtAudioError&) {
    }
    if (timing_wanted()) std::fprintf(stderr, "audio timing: stop in %.1f ms\n", ms_since(from));
  }
  bool running() override { return rt_->isStreamOpen() && rt_->isStreamRunning(); }
  bool closed() override { return !rt_->isStreamOpen(); }
  uint32_t buffer_frames() override { return frames_; }

  static int trampoline(void* out, void*, unsigned frames, double, RtAudioStreamStatus,
                        void* user) {
    auto* s = static_cast<RtStream*>(user);
    const std::size_t samples = std::size_t{frames} * s->channels_;
    // Only tried: the lock is the stop's, which waits for this call to end.
    std::unique_lock call(s->calling_, std::try_to_lock);
    if (!call.owns_lock() || s->stopped_.load(std::memory_order_acquire)) {
      std::fill_n(static_cast<float*>(out), samples, 0.0f);
      return 0;
    }
    if (const int64_t at = s->started_at_.exchange(0, std::memory_order_relaxed)) {
      const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - at;
      std::fprintf(stderr, "audio timing: first callback %.1f ms after the start returned\n",
                   double(since) * 1e3 * std::chrono::steady_clock::period::num / std::chrono::steady_clock::period::den);
    }
    s->data_(out, samples, true, s->latency_);
    return 0;
  }

  static constexpr int kStartTries = 3;

  Result<void> start_once() {
    stopped_.store(false, std::memory_order_release);
    const auto from = std::chrono::steady_clock::now();
    try {
      rt_->startStream();
    } catch (const RtAudioError& e) {
      last_start_ms_ = ms_since(from);
      stopped_ = true;
      return morvane::fail(e.getMessage());
    }
    last_start_ms_ = ms_since(from);
    if (!rt_->isStreamRunning()) {
      stopped_ = true;
      return morvane::fail(take_last_error("the stream did not start"));
    }
    return {};
  }

  std::unique_ptr<RtAudio> rt_;
  engine::DataCallback data_;
  uint32_t device_;
  std::optional<std::string> device_name_;  // the device's name when first opened
  uint16_t channels_;
  uint32_t rate_;
  std::optional<uint32_t> fixed_frames_;
  uint32_t frames_ = 0;
  double latency_ = 0;
  std::mutex calling_;  // held by the data callback while it runs
  std::atomic<bool> stopped_{false};
  double last_start_ms_ = 0;  // the last startStream's time
  std::atomic<int64_t> started_at_{0};  // with MORVANE_AUDIO_TIMING: when the last start returned
};

// The layer's name of a device as an owned text; none when the layer could not read it.
std::optional<std::string> device_name(const RtAudio::DeviceInfo& info) {
  if (!info.probed) return std::nullopt;
  return info.name;
}

std::atomic<uint64_t> g_device_queries{0};

// A client of the JACK server that only listens: the server calls it whenever a port comes or
// goes, so the device list is asked for again only then. RtAudio's JACK interface opens a client
// of its own for every question it is asked; the watcher makes that happen once a change, not
// once a second. It registers no ports, so it is never listed as a device. The server gives it
// a name of its own when another host (or another Morvane) already watches under that name.
class JackWatch {
 public:
  static std::unique_ptr<JackWatch> open() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("Morvane devices", JackOptions(JackNoStartServer), &status);
    if (!client) return nullptr;
    std::unique_ptr<JackWatch> w(new JackWatch(client));
    jack_set_port_registration_callback(client, &JackWatch::on_port, w.get());
    jack_on_shutdown(client, &JackWatch::on_shutdown, w.get());
    if (jack_activate(client) != 0) return nullptr;
    return w;
  }
  ~JackWatch() { jack_client_close(client_); }
  JackWatch(const JackWatch&) = delete;
  JackWatch& operator=(const JackWatch&) = delete;

  bool alive() const { return alive_.load(); }
  uint64_t changes() const { return changes_.load(); }

 private:
  explicit JackWatch(jack_client_t* client) : client_(client) {}
  // Both run on the watcher's JACK thread.
  static void on_port(jack_port_id_t, int, void* self) {
    static_cast<JackWatch*>(self)->changes_.fetch_add(1);
  }
  // alive_ goes false last: a scan that sees it false destroys the watcher at once, so the
  // callback must not touch it after that store.
  static void on_shutdown(void* self) {
    auto* w = static_cast<JackWatch*>(self);
    w->changes_.fetch_add(1);
    w->alive_.store(false);
  }

  jack_client_t* client_;
  std::atomic<bool> alive_{true};
  std::atomic<uint64_t> changes_{0};
};

// What one question to the interface found: its devices and its default output.
struct DeviceScan {
  std::vector<DeviceInfo> devices;
  std::optional<uint32_t> default_output;
};

DeviceScan scan_devices(RtAudio& rt) {
  g_device_queries.fetch_add(1);
  DeviceScan out;
  const unsigned n = rt.getDeviceCount();
  for (unsigned i = 0; i < n; ++i) {
    const RtAudio::DeviceInfo info = rt.getDeviceInfo(i);
    DeviceInfo d;
    d.id = i;
    d.name = device_name(info);
    d.channels = static_cast<uint16_t>(info.outputChannels);
    d.rates.assign(info.sampleRates.begin(), info.sampleRates.end());
    d.rate = info.preferredSampleRate;
    if (d.rate == 0 && !d.rates.empty()) d.rate = d.rates.front();
    d.format = engine::DeviceFormat::F32;  // RtAudio converts to the device's own format
    out.devices.push_back(std::move(d));
  }
  if (n > 0) {
    const unsigned id = rt.getDefaultOutputDevice();
    if (id < n && out.devices[id].channels > 0) out.default_output = id;
  }
  return out;
}

class RtHost final : public engine::OutputHost {
 public:
  explicit RtHost(RtAudio::Api api) : api_(api) {}
  ~RtHost() override {
    const std::lock_guard hold(engine::device_client_lock());
    watch_.reset();
    askers_.clear();
  }

  Result<std::vector<DeviceInfo>> list() override {
    auto s = scan();
    if (!s) return morvane::fail(s.error());
    return s->devices;
  }

  std::optional<uint32_t> default_output() override {
    auto s = scan();
    if (!s) return std::nullopt;
    return s->default_output;
  }

  Result<std::unique_ptr<engine::OutputStream>> open(uint32_t device,
                                                     const engine::StreamRequest& request,
                                                     engine::DataCallback data,
                                                     engine::ErrorCallback error) override {
    if (request.format != engine::DeviceFormat::F32)
      return morvane::fail("only 32-bit float streams are opened here");
    const std::lock_guard hold(engine::device_client_lock());
    const QuietJack quiet;
    g_error_callback = error;
    take_last_error("");
    auto stream = std::make_unique<RtStream>(make_rtaudio(resolve()), std::move(data), device, request);
    if (auto opened = stream->open(); !opened) return morvane::fail(opened.error());
    return std::unique_ptr<engine::OutputStream>(std::move(stream));
  }

 private:
  // The host's one RtAudio of an interface, made at its first question and asked again after:
  // with no stream open, an RtAudio looks at the interface's devices anew at every question.
  RtAudio& asker(RtAudio::Api api) {
    for (auto& [a, rt] : askers_)
      if (a == api) return *rt;
    askers_.emplace_back(api, make_rtaudio(api));
    return *askers_.back().second;
  }

  // The host's interface; for RtAudio's own choice the first compiled one that has devices
  // (asked each time, so that a JACK server started later is followed), made here so that the
  // interfaces it tries print no warnings.
  RtAudio::Api resolve() {
    if (api_ != RtAudio::UNSPECIFIED) return api_;
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    for (RtAudio::Api a : apis) {
      try {
        if (asker(a).getDeviceCount() > 0) return a;
      } catch (const RtAudioError&) {
      }
    }
    return apis.empty() ? RtAudio::UNSPECIFIED : apis.front();
  }

  // The last scan while the JACK server says nothing changed since; a new scan otherwise. On
  // interfaces that tell nothing of their changes (ALSA, Pulse) every question scans.
  Result<DeviceScan> scan() {
    const std::lock_guard hold(engine::device_client_lock());
    const QuietJack quiet;
    if (watch_ && !watch_->alive()) watch_.reset();
    if (watch_ && last_ && watch_->changes() == last_changes_) return *last_;
    try {
      const RtAudio::Api api = resolve();
      if (api == RtAudio::UNIX_JACK && !watch_) watch_ = JackWatch::open();
      // Read before the scan, so that a change during it makes the next question scan again.
      const uint64_t changes = watch_ ? watch_->changes() : 0;
      DeviceScan found = scan_devices(asker(api));
      if (watch_) {
        last_ = found;
        last_changes_ = changes;
      } else {
        last_.reset();
      }
      return found;
    } catch (const RtAudioError& e) {
      last_.reset();
      return morvane::fail(e.getMessage());
    }
  }

  RtAudio::Api api_;
  std::vector<std::pair<RtAudio::Api, std::unique_ptr<RtAudio>>> askers_;
  std::unique_ptr<JackWatch> watch_;
  std::optional<DeviceScan> last_;
  uint64_t last_changes_ = 0;
};

}  // namespace

uint64_t device_queries() { return g_device_queries.load(); }

uint64_t rtaudio_made() { return g_rtaudio_made.load(); }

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
