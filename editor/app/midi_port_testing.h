// For App tests without a MIDI device: ports of the test's own in place of the device layer.
// The App opens them as it opens real ones; a message sent to one goes to the callback the App
// gave the port, the same entry a device's port thread calls.
#pragma once

#include "app/app.h"
#include "app/hosts/midi_host.h"

#include "live/midi_input.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace app::testing {

class TestMidiPorts {
 public:
  using Sink = std::function<void(std::span<const uint8_t>)>;
  // Puts ports with these names in the App before its first frame (which opens them).
  TestMidiPorts(App& a, std::vector<std::string> names) : state_(std::make_shared<Shared>()) {
    state_->names = std::move(names);
    midi_state(a).device = std::make_unique<Device>(state_);
  }
  // Sends one message to the port as its device would; false when the App has it closed.
  bool send(const std::string& port, std::vector<uint8_t> bytes) {
    auto it = state_->open.find(port);
    if (it == state_->open.end()) return false;
    it->second(bytes);
    return true;
  }
  bool is_open(const std::string& port) const { return state_->open.count(port) != 0; }

 private:
  struct Shared {
    std::vector<std::string> names;
    std::map<std::string, Sink> open;
  };
  struct PortConnection final : live::MidiDevice::Connection {
    std::shared_ptr<Shared> s;
    std::string name;
    ~PortConnection() override { s->open.erase(name); }
  };
  struct Device final : live::MidiDevice {
    std::shared_ptr<Shared> s;
    explicit Device(std::shared_ptr<Shared> shared) : s(std::move(shared)) {}
    std::vector<std::string> list_inputs() override { return s->names; }
    std::unique_ptr<Connection> open_input(const std::string& name, Sink on_message) override {
      s->open[name] = std::move(on_message);
      auto c = std::make_unique<PortConnection>();
      c->s = s;
      c->name = name;
      return c;
    }
  };
  std::shared_ptr<Shared> state_;
};

}  // namespace app::testing
