// For tests of the real program on JACK's dummy server: the server under a name of the test's
// own, a listener client fed from the program's output ports, and the program started on it.
#pragma once

#include "app/app_testing.h"
#include "app/window_testing.h"

#include "sidcore/engine/jack_server_testing.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace app::window_testing {

// JACK's dummy server under a name of its own, started at once: what the program sends to its
// playback ports.
class JackServer : public jack_testing::DummyServer {
 public:
  explicit JackServer(const std::string& name) : DummyServer(name) { up_ = start(); }
  bool started() const { return up_; }

 private:
  bool up_ = false;
};

// A JACK client of the test's own: two inputs fed from every output port of the other clients
// (the program's), summing what arrives so that the test can tell sound from silence.
class JackListener {
 public:
  explicit JackListener(const std::string& server) {
    jack_status_t st;
    client_ = jack_client_open("morvane_listener", jack_options_t(JackNoStartServer | JackServerName), &st,
                               server.c_str());
    if (!client_) return;
    in_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    in_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &JackListener::process, this);
    jack_activate(client_);
  }
  ~JackListener() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  JackListener(const JackListener&) = delete;
  JackListener& operator=(const JackListener&) = delete;
  bool ok() const { return client_ != nullptr; }
  // Connects the outputs of every client but the server's own ports; how many were connected.
  int connect_program() {
    int n = 0;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    for (const char** p = ports; p && *p; ++p) {
      const std::string name = *p;
      if (name.rfind("system:", 0) == 0 || name.rfind("morvane_listener:", 0) == 0) continue;
      if (jack_connect(client_, *p, jack_port_name(in_[n % 2])) == 0) ++n;
    }
    if (ports) jack_free(ports);
    return n;
  }
  // The RMS of what arrived over `span`.
  double rms_over(std::chrono::milliseconds span) {
    sum_ = 0;
    count_ = 0;
    std::this_thread::sleep_for(span);
    const uint64_t n = count_.load();
    return n ? std::sqrt(sum_.load() / double(n)) : 0.0;
  }
  // The RMS of the first stretch of `span` louder than `level` within `limit`, else of the last:
  // a loaded machine may take the program a while to answer a key or a click.
  double rms_once_above(double level, std::chrono::milliseconds limit,
                        std::chrono::milliseconds span = std::chrono::milliseconds{100}) {
    double rms = 0;
    for (auto waited = std::chrono::milliseconds{0}; waited < limit && rms <= level; waited += span) rms = rms_over(span);
    return rms;
  }

 private:
  static int process(jack_nframes_t frames, void* self) {
    auto* l = static_cast<JackListener*>(self);
    double s = 0;
    for (jack_port_t* port : l->in_) {
      const auto* buf = static_cast<const float*>(jack_port_get_buffer(port, frames));
      for (jack_nframes_t i = 0; i < frames; ++i) s += double(buf[i]) * buf[i];
    }
    l->sum_.fetch_add(s);
    l->count_.fetch_add(uint64_t(frames) * 2);
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* in_[2] = {nullptr, nullptr};
  std::atomic<double> sum_{0};
  std::atomic<uint64_t> count_{0};
};

#ifdef MORVANE_EXE
// The program on JACK's dummy server with its output connected to a listener of the test's own;
// none (the test skipped, saying why) when the server ends as the program connects.
struct JackRun {
  // A program a failed check left running goes before its server, so that no window of it
  // outlives the test.
  ~JackRun() {
    if (program.pid > 0) {
      kill(program.pid, SIGKILL);
      wait_status(program.pid);
    }
  }
  std::unique_ptr<JackServer> jack;
  std::unique_ptr<JackListener> listener;
  Child program;
  std::string wid;
  std::string skip;
};

// Starts the real program (no splash, its config folder under `root`, its output to
// root/m.out and root/m.err) on a dummy server named `server`, and connects the listener to it.
// The config folder's editor.txt should say "audio_driver interface".
inline void start_on_jack(JackRun& r, const fs::path& root, const std::string& server) {
  r.jack = std::make_unique<JackServer>(server);
  ASSERT_TRUE(r.jack->started());
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", root.string()}, {"MORVANE_SILENT", ""},
                                                  {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_VSYNC", ""},
                                                  {"JACK_DEFAULT_SERVER", server}, {"JACK_NO_START_SERVER", "1"}};
  r.program = spawn_program({MORVANE_EXE}, env, root / "m.err", root / "m.out");
  ASSERT_GT(r.program.pid, 0);
  ASSERT_TRUE(wait_for([&] { return window_title() == "Morvane"; })) << read_file(r.program.err);
  ASSERT_TRUE(wait_for([&] { return r.jack->ended() || read_file(r.program.err).find("audio: ") != std::string::npos; },
                       std::chrono::seconds(60)))
      << read_file(r.program.err) << r.jack->log();
  ASSERT_TRUE(r.jack->ended() || wait_for([&] {
    r.listener = std::make_unique<JackListener>(r.jack->name());
    return r.jack->ended() || r.listener->ok();
  }, std::chrono::seconds(10))) << "the dummy server did not start: " << r.jack->log();
  const bool connected =
      wait_for([&] { return r.jack->ended() || r.listener->connect_program() > 0; }, std::chrono::seconds(20));
  if (r.jack->ended()) {
    r.skip = "the JACK dummy server ended when the program connected to it: " + read_file(r.program.err);
    return;
  }
  ASSERT_TRUE(connected) << read_file(r.program.err);
  r.wid = shell("xdotool search --name Morvane | head -1");
  r.wid = r.wid.substr(0, r.wid.find('\n'));
}

// Ends the program the way the window system closes it.
inline void end_program(JackRun& r) {
  if (r.program.pid > 0) {
    end_child(r.program.pid);
    r.program.pid = -1;
  }
}
#endif

}  // namespace app::window_testing
