// For tests and benchmarks: a JACK client with two audio inputs, listed as the output device
// "listener". RtAudio connects a stream opened on it whenever the stream starts, and the server
// drops the connections when the stream stops. It keeps what it heard: the loudest sample, the
// first one that was not silence, and whether a stream is connected to it.
// Thread contract: its callback runs on its JACK thread; the readings and clear() on any other.
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace audio::testing {

class Listener {
 public:
  static constexpr const char* kName = "listener";
  Listener() = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() {
    if (client_) jack_client_close(client_);
  }
  // Opens and activates it on the default server; false when it cannot.
  bool open() {
    client_ = jack_client_open(kName, JackNoStartServer, nullptr);
    if (!client_) return false;
    for (std::size_t i = 0; i < in_.size(); ++i)
      in_[i] = jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                  JackPortIsInput, 0);
    if (!in_[0] || !in_[1]) return false;
    jack_set_process_callback(client_, &Listener::process, this);
    return jack_activate(client_) == 0;
  }
  // Forgets what it heard. Its own callback does, so that no period under way brings it back;
  // false when the callback did not come within 5 s.
  bool clear() {
    clear_ = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (clear_.load()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  float peak() const { return peak_.load(); }
  // The first sample heard that was not silence (-1: none yet).
  float first() const { return first_.load(); }
  // When it was heard (the start of its period, on the steady clock).
  std::chrono::steady_clock::time_point first_at() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(first_at_.load()));
  }
  bool connected() const { return connected_.load(); }
  // The periods the server has run it (counted at each period's end), and in which of them the
  // first sample that was not silence came (the count at that period's start).
  uint64_t periods() const { return periods_.load(); }
  uint64_t first_period() const { return first_period_.load(); }

 private:
  static int process(jack_nframes_t frames, void* self) {
    auto* l = static_cast<Listener*>(self);
    if (l->clear_.load()) {
      l->peak_ = 0;
      l->first_ = -1;
      l->clear_ = false;
    }
    l->connected_ = jack_port_connected(l->in_[0]) > 0 && jack_port_connected(l->in_[1]) > 0;
    float peak = l->peak_.load();
    for (jack_port_t* port : l->in_) {
      const auto* x = static_cast<const float*>(jack_port_get_buffer(port, frames));
      for (jack_nframes_t i = 0; i < frames; ++i) {
        const float a = std::fabs(x[i]);
        if (a > 0 && l->first_.load() < 0) {
          l->first_at_ = std::chrono::steady_clock::now().time_since_epoch().count();
          l->first_period_ = l->periods_.load();
          l->first_ = a;
        }
        peak = std::max(peak, a);
      }
    }
    l->peak_ = peak;
    l->periods_.fetch_add(1);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  std::array<jack_port_t*, 2> in_{};
  std::atomic<float> peak_{0}, first_{-1};
  std::atomic<int64_t> first_at_{0};
  std::atomic<uint64_t> periods_{0}, first_period_{0};
  std::atomic<bool> connected_{false}, clear_{false};
};

}  // namespace audio::testing
