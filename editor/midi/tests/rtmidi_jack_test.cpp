// The MIDI ports through RtMidi's JACK road on a real JACK server (its dummy backend, started
// here) with a JACK client of the test's own sending: listing by name, the bytes as sent, a port
// that goes away and comes back. Skipped, saying why, only where jackd cannot start.
#include "midi/jack_midi_testing.h"
#include "midi/rtmidi_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using namespace midi_testing;

class MidiJack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { use_test_server(); }
  void SetUp() override {
    if (!jackd_installed()) GTEST_SKIP() << "jackd is not installed (scripts/install-deps installs jackd1)";
    if (!server_.start()) GTEST_SKIP() << "jackd could not start its dummy backend here";
  }
  void TearDown() override { server_.stop(); }
  static bool listed(live::MidiDevice& d, const std::string& name) {
    const auto names = d.list_inputs();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  MidiJackServer server_;
};

struct Received {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> messages;
  std::function<void(std::span<const uint8_t>)> handler() {
    return [this](std::span<const uint8_t> b) {
      std::lock_guard<std::mutex> g(lock);
      messages.emplace_back(b.begin(), b.end());
    };
  }
  std::size_t count() {
    std::lock_guard<std::mutex> g(lock);
    return messages.size();
  }
};

TEST_F(MidiJack, ListsThePortAndHandsOnEveryMessageAsSent) {
  MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  auto device = midi::make_rtmidi_device();
  ASSERT_TRUE(wait_until([&] { return listed(*device, "keys:out"); })) << "keys:out not listed";
  EXPECT_EQ(device->open_input("nothing:here", [](std::span<const uint8_t>) {}), nullptr);
  Received got;
  auto conn = device->open_input("keys:out", got.handler());
  ASSERT_NE(conn, nullptr);
  // No kind is filtered by the library: a clock tick and a system exclusive arrive too.
  const std::vector<std::vector<uint8_t>> sent = {
      {0x90, 60, 100}, {0x80, 60, 0}, {0xB2, 1, 64}, {0xE0, 0x00, 0x40}, {0xF8}, {0xF0, 0x7E, 0x01, 0xF7}};
  for (const auto& m : sent) keys.send(m);
  ASSERT_TRUE(wait_until([&] { return got.count() >= sent.size(); })) << got.count();
  std::lock_guard<std::mutex> g(got.lock);
  EXPECT_EQ(got.messages, sent);
}

TEST_F(MidiJack, APortThatGoesAwayLeavesTheListAndOpensAgainWhenItReturns) {
  auto device = midi::make_rtmidi_device();
  Received got;
  std::unique_ptr<live::MidiDevice::Connection> conn;
  {
    MidiSender keys("keys");
    ASSERT_TRUE(keys.ok());
    ASSERT_TRUE(wait_until([&] { return listed(*device, "keys:out"); }));
    conn = device->open_input("keys:out", got.handler());
    ASSERT_NE(conn, nullptr);
  }
  // The sender quit while the port was open: the listing no longer has it; nothing breaks.
  ASSERT_TRUE(wait_until([&] { return !listed(*device, "keys:out"); }));
  conn.reset();
  MidiSender back("keys");
  ASSERT_TRUE(back.ok());
  ASSERT_TRUE(wait_until([&] { return listed(*device, "keys:out"); }));
  conn = device->open_input("keys:out", got.handler());
  ASSERT_NE(conn, nullptr);
  back.send({0x91, 64, 1});
  ASSERT_TRUE(wait_until([&] { return got.count() == 1; }));
  std::lock_guard<std::mutex> g(got.lock);
  EXPECT_EQ(got.messages[0], (std::vector<uint8_t>{0x91, 64, 1}));
}

}  // namespace
