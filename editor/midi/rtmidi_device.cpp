#include "midi/rtmidi_device.h"

#include "sidcore/engine/device.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <cstdio>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace midi {

namespace {

// The library's errors and warnings are answered by what the caller sees (a port missing from
// the list, a port not opened), never by an exception thrown through its threads or a print.
void quiet(RtMidiError::Type, const std::string&, void*) {}

std::unique_ptr<RtMidiIn> make_client(RtMidi::Api api) {
  try {
    auto in = std::make_unique<RtMidiIn>(api, "Morvane");
    in->setErrorCallback(&quiet, nullptr);
    return in;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

void quiet_jack(const char*) {}
void print_jack(const char* message) { std::fprintf(stderr, "%s\n", message); }

// Whether a JACK server runs (none is started): asked before the library's JACK client is made,
// which would otherwise complain on standard error at every look while no server runs. JACK's
// messages are quiet for the question and printed again afterwards, as JACK prints them.
bool jack_server_runs() {
  jack_set_error_function(&quiet_jack);
  jack_set_info_function(&quiet_jack);
  jack_status_t status{};
  jack_client_t* c = jack_client_open("Morvane look", JackNoStartServer, &status);
  if (c) jack_client_close(c);
  jack_set_error_function(&print_jack);
  jack_set_info_function(&print_jack);
  return c != nullptr;
}

std::vector<RtMidi::Api> input_apis() {
  std::vector<RtMidi::Api> all, out;
  RtMidi::getCompiledApi(all);
  // ALSA's sequencer only where its device is: elsewhere each start prints the system's complaint.
  std::error_code ec;
  const bool sequencer = std::filesystem::exists("/dev/snd/seq", ec);
  for (RtMidi::Api a : all)
    if ((a == RtMidi::LINUX_ALSA && sequencer) || a == RtMidi::UNIX_JACK) out.push_back(a);
  return out;
}

// The client's ports in its order with their numbers (a name that cannot be read left out).
std::vector<std::pair<unsigned, std::string>> port_names(RtMidiIn& in) {
  std::vector<std::pair<unsigned, std::string>> out;
  try {
    const unsigned n = in.getPortCount();
    for (unsigned i = 0; i < n; ++i) {
      std::string name = in.getPortName(i);
      if (!name.empty()) out.emplace_back(i, std::move(name));
    }
  } catch (const RtMidiError&) {
  }
  return out;
}

// JACK's MIDI outputs, as the library names them, through a client of our own that has no process
// callback: the server wakes it only for its shutdown, never once a period as it wakes the
// library's own client (which keeps one whether or not a port is open), so a program that only
// looks for keyboards costs the server's cycle nothing.
class JackLister {
 public:
  static std::unique_ptr<JackLister> open() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("Morvane MIDI look", JackNoStartServer, &status);
    if (!client) return nullptr;
    std::unique_ptr<JackLister> l(new JackLister(client));
    jack_on_shutdown(client, &JackLister::on_shutdown, l.get());
    if (jack_activate(client) != 0) return nullptr;
    return l;
  }
  ~JackLister() { jack_client_close(client_); }
  JackLister(const JackLister&) = delete;
  JackLister& operator=(const JackLister&) = delete;
  bool alive() const { return alive_.load(); }
  std::vector<std::string> ports() const {
    std::vector<std::string> out;
    if (const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
      for (const char** n = names; *n; ++n) out.emplace_back(*n);
      jack_free(names);
    }
    return out;
  }

 private:
  explicit JackLister(jack_client_t* client) : client_(client) {}
  static void on_shutdown(void* self) { static_cast<JackLister*>(self)->alive_ = false; }
  jack_client_t* client_;
  std::atomic<bool> alive_{true};
};

class Port final : public live::MidiDevice::Connection {
  // Declared first, so it goes last, after the library's client.
  std::function<void(std::span<const uint8_t>)> handler_;

 public:
  explicit Port(std::function<void(std::span<const uint8_t>)> handler) : handler_(std::move(handler)) {}
  // The library's client goes first: its thread is done with the handler before the handler goes.
  ~Port() override {
    if (!in_) return;
    const std::lock_guard hold(engine::device_client_lock());
    try {
      in_->closePort();
      in_.reset();
    } catch (const RtMidiError&) {
    }
  }
  static void on_message(double, std::vector<unsigned char>* message, void* self) {
    if (!message || !self) return;
    static_cast<Port*>(self)->handler_(std::span<const uint8_t>(message->data(), message->size()));
  }
  std::unique_ptr<RtMidiIn> in_;
};

class Device final : public live::MidiDevice {
 public:
  ~Device() override {
    const std::lock_guard hold(engine::device_client_lock());
    clients_.clear();
    jack_.reset();
  }
  std::vector<std::string> list_inputs() override {
    const std::lock_guard hold(engine::device_client_lock());
    std::vector<std::string> out;
    const auto now = std::chrono::steady_clock::now();
    for (RtMidi::Api api : input_apis()) {
      if (api == RtMidi::UNIX_JACK) {
        if (jack_ && !jack_->alive()) jack_.reset();
        if (!jack_ && jack_server_runs()) jack_ = JackLister::open();
        if (!jack_) continue;
        for (std::string& name : jack_->ports())
          if (!live::hidden_midi_port(name)) out.push_back(std::move(name));
        continue;
      }
      std::unique_ptr<RtMidiIn>& c = clients_[api];
      // An API that cannot start here is asked again only now and then.
      if (!c && now >= retry_[api]) {
        c = make_client(api);
        if (!c) retry_[api] = now + std::chrono::seconds(30);
      }
      if (!c) continue;
      for (auto& [i, name] : port_names(*c))
        if (!live::hidden_midi_port(name)) out.push_back(std::move(name));
    }
    return out;
  }

  std::unique_ptr<Connection> open_input(const std::string& name,
                                         std::function<void(std::span<const uint8_t>)> on_message) override {
    const std::lock_guard hold(engine::device_client_lock());
    for (RtMidi::Api api : input_apis()) {
      if (api == RtMidi::UNIX_JACK ? !jack_ : !clients_[api]) continue;  // not started here: it lists no port
      std::unique_ptr<RtMidiIn> in = make_client(api);
      if (!in) continue;
      for (const auto& [i, port] : port_names(*in)) {
        if (port != name) continue;
        auto conn = std::make_unique<Port>(std::move(on_message));
        try {
          in->ignoreTypes(false, false, false);
          in->setCallback(&Port::on_message, conn.get());
          in->openPort(i, "MIDI in");
        } catch (const RtMidiError&) {
          return nullptr;
        }
        if (!in->isPortOpen()) return nullptr;
        conn->in_ = std::move(in);
        return conn;
      }
    }
    return nullptr;
  }

 private:
  std::map<RtMidi::Api, std::unique_ptr<RtMidiIn>> clients_;
  std::map<RtMidi::Api, std::chrono::steady_clock::time_point> retry_;
  std::unique_ptr<JackLister> jack_;
};

}  // namespace

std::unique_ptr<live::MidiDevice> make_rtmidi_device() { return std::make_unique<Device>(); }

}  // namespace midi
