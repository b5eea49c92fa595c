// For tests: a JACK server of the test's own on the dummy backend, and a JACK client with one MIDI
// output port that sends the messages it is given on its next period. Header only; the tests
// that include it link libjack.
#pragma once

#include "sidcore/engine/jack_server_testing.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace midi_testing {

// Waits for a condition, at most `limit` (a bound on a wait, not a measurement).
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string midi_server_name() { return "morvane-midi-" + std::to_string(getpid()); }

// Points this process's JACK clients at the test's server and never at one they start.
inline void use_test_server() {
  signal(SIGPIPE, SIG_IGN);
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_DEFAULT_SERVER", midi_server_name().c_str(), 1);
}

// While it lives, this process's JACK clients go to the test's server (use_test_server); the
// variables are put back as they were when it goes.
class TestServerEnv {
 public:
  TestServerEnv() {
    for (const char* k : {"JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER"})
      saved_.emplace_back(k, std::getenv(k) ? std::optional<std::string>(std::getenv(k)) : std::nullopt);
    use_test_server();
  }
  ~TestServerEnv() {
    for (const auto& [k, v] : saved_)
      if (v) setenv(k.c_str(), v->c_str(), 1);
      else unsetenv(k.c_str());
  }
  TestServerEnv(const TestServerEnv&) = delete;
  TestServerEnv& operator=(const TestServerEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using jack_testing::jackd_installed;

// The shared dummy server under the MIDI tests' name.
class MidiJackServer : public jack_testing::DummyServer {
 public:
  MidiJackServer() : DummyServer(midi_server_name()) {}
};

// A client "NAME" with the MIDI output port "NAME:out".
class MidiSender {
 public:
  explicit MidiSender(const std::string& name = "keys") {
    jack_status_t st{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &st);
    if (!client_) return;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &MidiSender::process, this);
    if (!port_ || jack_activate(client_) != 0) close();
  }
  ~MidiSender() { close(); }
  bool ok() const { return client_ != nullptr; }
  std::string port_name() const { return port_ ? jack_port_name(port_) : ""; }
  // Whether another client's input is connected to the port (a program listening to it).
  bool connected() const { return port_ && jack_port_connected(port_) > 0; }
  // Queued for the next period, in order.
  void send(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> g(lock_);
    waiting_.push_back(std::move(bytes));
  }
  // Whether everything sent has gone out.
  bool sent() {
    std::lock_guard<std::mutex> g(lock_);
    return waiting_.empty();
  }
  void close() {
    if (!client_) return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
    port_ = nullptr;
  }

 private:
  static int process(jack_nframes_t frames, void* self) {
    auto* s = static_cast<MidiSender*>(self);
    void* buf = jack_port_get_buffer(s->port_, frames);
    jack_midi_clear_buffer(buf);
    std::unique_lock<std::mutex> g(s->lock_, std::try_to_lock);
    if (!g.owns_lock()) return 0;
    for (const std::vector<uint8_t>& m : s->waiting_)
      if (!m.empty()) jack_midi_event_write(buf, 0, m.data(), m.size());
    s->waiting_.clear();
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::mutex lock_;
  std::vector<std::vector<uint8_t>> waiting_;
};

}  // namespace midi_testing
