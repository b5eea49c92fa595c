// App tests over a real MIDI port: a JACK dummy server of the test's own, with the environment
// that points the App's clients at it, and whether the App has a port open. Skipped, saying why,
// only where jackd cannot start.
#pragma once

#include "app/app.h"
#include "app/hosts/midi_host.h"

#include "midi/jack_midi_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace app::testing {

// Whether the App listens to the input port of that name.
inline bool midi_port_open(const App& a, const std::string& name) {
  return a.midi && std::any_of(a.midi->open.begin(), a.midi->open.end(),
                               [&](const MidiState::Open& o) { return *o.name == name; });
}

class JackMidiAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!midi_testing::jackd_installed()) GTEST_SKIP() << "jackd is not installed (scripts/install-deps installs jackd1)";
    env_.emplace();
    if (!server_.start()) GTEST_SKIP() << "jackd could not start its dummy backend here";
  }
  void TearDown() override {
    server_.stop();
    env_.reset();
  }
  midi_testing::MidiJackServer server_;
  std::optional<midi_testing::TestServerEnv> env_;
};

}  // namespace app::testing
