// The KONTROL keyboard's transport buttons on the real App: recorded input reports go through
// the reader's own entry onto the queue the App's first frame made, and the next frames run
// their actions as a musician sees them (the transport, Loop and the metronome).
#include "app/app_testing.h"
#include "app/hosts/midi_host.h"

#include "live/kontrol.h"

#include "sidcore/engine/metro.h"
#include "sidcore/store/lib.h"

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;

// A 25-byte report of id 1 with these bits of bytes 1 (Loop 0x40, Metro 0x80) and 2 (Play 0x02,
// Rec 0x04, Stop 0x08).
std::vector<uint8_t> kontrol_app_report(uint8_t byte1, uint8_t byte2) {
  std::vector<uint8_t> r(25, 0);
  r[0] = 1;
  r[1] = byte1;
  r[2] = byte2;
  return r;
}

TEST(AppKontrol, TheKeyboardsButtonsDriveTheTransportLoopAndMetronome) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frame();
  ASSERT_TRUE(d.app().midi && d.app().midi->kontrol) << "the first frame starts the reader";
  live::KontrolButtonQueue& q = *d.app().midi->kontrol;
  const std::shared_ptr<live::KontrolButtonQueue> first = d.app().midi->kontrol;
  d.frame();
  EXPECT_EQ(d.app().midi->kontrol, first) << "started once";
  ASSERT_EQ(lib::transport_state(), lib::PlayState::stopped);

  for (const uint16_t product : {uint16_t{0x1860}, uint16_t{0x1730}}) {
    SCOPED_TRACE(product);
    live::KontrolReader keyboard{live::kontrol_model(product), {}};
    // Play plays; held on, it plays no second time (which would pause).
    ASSERT_TRUE(live::kontrol_read_report(keyboard, kontrol_app_report(0, 0x02), q));
    ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; })) << "Play";
    EXPECT_FALSE(live::kontrol_read_report(keyboard, kontrol_app_report(0, 0x02), q));
    EXPECT_FALSE(live::kontrol_read_report(keyboard, kontrol_app_report(0, 0), q)) << "a release queues nothing";
    d.frames(2);
    EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
    // Stop halts the song where it is; pressed again, it goes back to the start.
    ASSERT_TRUE(live::kontrol_read_report(keyboard, kontrol_app_report(0, 0x08), q));
    ASSERT_TRUE(d.frames_until([] { return lib::transport_state() != lib::PlayState::playing; })) << "Stop";
    EXPECT_EQ(lib::transport_state(), lib::PlayState::paused);
    EXPECT_FALSE(live::kontrol_read_report(keyboard, kontrol_app_report(0, 0), q));
    ASSERT_TRUE(live::kontrol_read_report(keyboard, kontrol_app_report(0, 0x08), q));
    d.frame();
    EXPECT_LE(d.app().transport.playhead, double(lib::locators().loop_a)) << "the second Stop";
  }
  lib::stop();
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::stopped; }));

  // Loop and Metro pressed together: both switch in the next frame, and again on the next press.
  live::KontrolReader keyboard{live::kontrol_model(0x1860), {}};
  const bool loop = lib::loop_on(), metronome = metro::is_on();
  ASSERT_TRUE(live::kontrol_read_report(keyboard, kontrol_app_report(0xC0, 0), q));
  d.frame();
  EXPECT_EQ(lib::loop_on(), !loop);
  EXPECT_EQ(metro::is_on(), !metronome);
  EXPECT_TRUE(live::take_kontrol_actions(q).empty()) << "the frame took every code";
  live::kontrol_read_report(keyboard, kontrol_app_report(0, 0), q);
  ASSERT_TRUE(live::kontrol_read_report(keyboard, kontrol_app_report(0xC0, 0), q));
  d.frame();
  EXPECT_EQ(lib::loop_on(), loop);
  EXPECT_EQ(metro::is_on(), metronome);
}

}  // namespace
}  // namespace app
