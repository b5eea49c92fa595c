// The audio supervisor on a scripted output layer and a clock of the test's own: the silent
// clock's pace counted in buffers, reopening on a lost device, a stopped stream, a moved
// default, a returning device and a setting, and a failed open retried with growing pauses
// while the engine runs on the clock.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sidcore/engine/control.h"
#include "sidcore/engine/device_standin.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/publish/publish.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using testing::device;
using testing::Script;
using testing::ScriptedHost;
using TP = PaceClock::time_point;

// A clock that moves only when slept on, up to a limit the test sets; a sleep past the limit
// waits (really) until the limit moves or the clock is released.
class TestPace final : public PaceClock {
 public:
  TP now() override {
    std::lock_guard<std::mutex> lock(m_);
    return now_;
  }
  bool sleep_until(TP t) override {
    std::unique_lock<std::mutex> lock(m_);
    sleeps_.push_back(t);
    if (t <= limit_) {
      if (t > now_) now_ = t;
      return true;
    }
    cv_.wait(lock, [&] { return released_ || t <= limit_; });
    if (released_) return false;
    now_ = t;
    return true;
  }
  void set_limit(TP t) {
    {
      std::lock_guard<std::mutex> lock(m_);
      limit_ = t;
    }
    cv_.notify_all();
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      released_ = true;
    }
    cv_.notify_all();
  }
  // The clock is waiting at its limit (everything before it has happened).
  bool parked_at_limit() {
    std::lock_guard<std::mutex> lock(m_);
    return now_ + 1s > limit_ && !sleeps_.empty() && sleeps_.back() > limit_;
  }
  void jump(std::chrono::milliseconds d) {
    std::lock_guard<std::mutex> lock(m_);
    now_ += d;
  }
  std::vector<TP> sleeps() {
    std::lock_guard<std::mutex> lock(m_);
    return sleeps_;
  }
  TP start() const { return TP{}; }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  TP now_{};
  TP limit_{};
  bool released_ = false;
  std::vector<TP> sleeps_;
};

bool wait_for(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(ClockStep, KeepsA32MsRunningDeadlineAndDoesNotCatchUpAfterAStall) {
  auto st = new_playback_state(kClockRate, 2);
  ASSERT_TRUE(st);
  TestPace pace;
  pace.set_limit(TP{} + 10s);
  std::vector<float> buffer(kClockFrames * 2);
  TP deadline = pace.now();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(clock_step(**st, buffer, pace, deadline));
  pace.jump(200ms);  // the machine stalled: the deadline restarts from now
  ASSERT_TRUE(clock_step(**st, buffer, pace, deadline));
  ASSERT_TRUE(clock_step(**st, buffer, pace, deadline));
  const auto s = pace.sleeps();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0], TP{} + 32ms);
  EXPECT_EQ(s[1], TP{} + 64ms);
  EXPECT_EQ(s[2], TP{} + 96ms);
  EXPECT_EQ(s[3], TP{} + 296ms + 32ms);
}

// A pace whose next sleeps end early, as a wake of the supervisor ends them, with no time gone.
class WakingPace final : public PaceClock {
 public:
  TP now() override { return now_; }
  bool sleep_until(TP t) override {
    if (wakes > 0) {
      --wakes;
      return false;
    }
    now_ = std::max(now_, t);
    return true;
  }
  int wakes = 0;

 private:
  TP now_{};
};

// Woken ten times in a row before its next buffer is due, the clock makes that buffer at its own
// 32 ms all the same: a wake must not put the engine ahead of real time (each one used to make
// the next buffer at once, for good).
TEST(ClockStep, AWakeDoesNotMakeABufferBeforeItsTime) {
  auto st = new_playback_state(kClockRate, 2);
  ASSERT_TRUE(st);
  WakingPace pace;
  std::vector<float> buffer(kClockFrames * 2);
  TP deadline = pace.now();
  const uint64_t before = SUPERVISOR.clocked_buffers.load();
  pace.wakes = 10;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(clock_step(**st, buffer, pace, deadline));
  EXPECT_EQ(SUPERVISOR.clocked_buffers.load() - before, 1u) << "one buffer at the start, none ahead of time";
  EXPECT_EQ(pace.now(), TP{});
  ASSERT_TRUE(clock_step(**st, buffer, pace, deadline));
  EXPECT_EQ(SUPERVISOR.clocked_buffers.load() - before, 2u);
  EXPECT_EQ(pace.now(), TP{} + 64ms) << "the second buffer made at 32 ms, then a sleep to the third's";
}

class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SUPERVISOR.silent = 0;
    SUPERVISOR.low_latency = 0;
    SUPERVISOR.interface_driver = 0;
    OUTPUT_STATE.output_lost = 0;
    SUPERVISOR.output_device_name.put(std::nullopt);
    SUPERVISOR.open_output.put(std::nullopt);
    lib::TRANSPORT_SHARED.transport_state = 0;
    script->devices = {device(0, "Speakers"), device(1, "Headphones")};
    script->default_id = 0;
    hosts.system = [s = script]() -> std::unique_ptr<OutputHost> {
      auto h = std::make_unique<ScriptedHost>(s);
      return h;
    };
    hooks.refresh_image = [this] { ++refreshes; };
    hooks.stop_playback = [this] { ++stops; };
  }
  void TearDown() override {
    stop();
    SUPERVISOR.silent = 0;
    SUPERVISOR.output_device_name.put(std::nullopt);
  }
  void start(PaceClock& pace) {
    count = SUPERVISOR.open_output_count.load();
    ::testing::internal::CaptureStderr();
    thread = std::jthread([this, &pace](std::stop_token st) { supervise(hosts, hooks, pace, st); });
  }
  // Stops the supervisor and gives what it printed.
  std::string stop(TestPace* pace = nullptr) {
    if (!thread.joinable()) return err;
    thread.request_stop();
    if (pace) pace->release();
    wake_supervisor();
    thread.join();
    err = ::testing::internal::GetCapturedStderr();
    return err;
  }
  bool published(uint32_t n) { return SUPERVISOR.open_output_count.load() >= count + n; }
  OpenOutput record() { return SUPERVISOR.open_output.get().value_or(OpenOutput{}); }
  int opened() {
    std::lock_guard<std::mutex> lock(script->m);
    return static_cast<int>(script->opened.size());
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
  AudioHosts hosts;
  SupervisorHooks hooks;
  std::atomic<int> refreshes{0}, stops{0};
  std::jthread thread;
  uint32_t count = 0;
  std::string err;
};

TEST_F(SupervisorTest, SilentRunsTheCallbackOnItsClock1536FramesEvery32Ms) {
  SUPERVISOR.silent = 1;
  TestPace pace;
  pace.set_limit(TP{} + 3200ms);
  const uint64_t before = SUPERVISOR.clocked_buffers.load();
  start(pace);
  ASSERT_TRUE(wait_for([&] { return pace.parked_at_limit(); }));
  // Buffers at 0, 32, ..., 3,200 ms: 101 buffers of 1,536 frames in 3.2 s, one a step.
  EXPECT_EQ(SUPERVISOR.clocked_buffers.load() - before, 101u);
  pace.set_limit(TP{} + 6400ms);
  ASSERT_TRUE(wait_for([&] { return SUPERVISOR.clocked_buffers.load() - before == 201; }));
  const std::string out = stop(&pace);
  EXPECT_EQ(out, "audio: no device -- the engine on a clock of 1536 frames at 48000 Hz\n");
  EXPECT_FALSE(SUPERVISOR.open_output.get());  // nothing opened, nothing published
  EXPECT_EQ(script->open_attempts, 0);
}

TEST_F(SupervisorTest, OpensPublishesAndReopensOnALostDeviceWithTheMovedLine) {
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  EXPECT_EQ(record().kind, OpenOutput::Kind::open);
  EXPECT_EQ(record().name, "Speakers");
  EXPECT_EQ(refreshes.load(), 0);  // the first open takes the image engine start published
  // The stream reports its device gone.
  stream_error({StreamErrorKind::device_not_available,
                "The requested audio device is not available. It may have been disconnected."});
  ASSERT_TRUE(wait_for([&] { return published(2); }));
  EXPECT_EQ(stops.load(), 1);
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_EQ(CALLBACK_REQUESTS.restart.load(), 1);
  EXPECT_EQ(opened(), 2);
  const std::string out = stop();
  EXPECT_EQ(out,
            "audio: Speakers, 48000 Hz x2 channels, buffer Default\n"
            "audio stream error: The requested audio device is not available. It may have been "
            "disconnected.\n"
            "audio: the output moved; opening it again\n"
            "audio: Speakers, 48000 Hz x2 channels, buffer Default\n");
}

TEST_F(SupervisorTest, AStreamThatStopsByItselfIsNoticedOnTheNextWake) {
  // One host for the supervisor's life, so the test can reach its streams.
  auto host = std::make_shared<ScriptedHost>(script);
  struct Shared final : OutputHost {
    std::shared_ptr<ScriptedHost> h;
    Result<std::vector<DeviceInfo>> list() override { return h->list(); }
    std::optional<uint32_t> default_output() override { return h->default_output(); }
    Result<std::unique_ptr<OutputStream>> open(uint32_t d, const StreamRequest& r, DataCallback data,
                                               ErrorCallback e) override {
      return h->open(d, r, std::move(data), e);
    }
  };
  hosts.system = [host]() -> std::unique_ptr<OutputHost> {
    auto s = std::make_unique<Shared>();
    s->h = host;
    return s;
  };
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  // The server went away: no error callback; the stream just stopped.
  host->last.load()->vanish();
  wake_supervisor();
  ASSERT_TRUE(wait_for([&] { return published(2); }));
  EXPECT_EQ(stops.load(), 1);
  const std::string out = stop();
  EXPECT_NE(out.find("audio: the output moved; opening it again\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("audio stream error"), std::string::npos);
}

TEST_F(SupervisorTest, AFollowedDefaultThatMovesReopensOnTheNewDefault) {
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  {
    std::lock_guard<std::mutex> lock(script->m);
    script->default_id = 1;
  }
  wake_supervisor();
  ASSERT_TRUE(wait_for([&] { return published(2); }));
  EXPECT_EQ(record().name, "Headphones");
  EXPECT_EQ(stops.load(), 1);
  const std::string out = stop();
  EXPECT_EQ(out,
            "audio: Speakers, 48000 Hz x2 channels, buffer Default\n"
            "audio: the output moved; opening it again\n"
            "audio: Headphones, 48000 Hz x2 channels, buffer Default\n");
}

TEST_F(SupervisorTest, APickedDeviceIgnoresTheDefaultAndAMissingOneIsOpenedWhenItReturns) {
  SUPERVISOR.output_device_name.put("Headphones");
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  EXPECT_EQ(record().name, "Headphones");
  {
    std::lock_guard<std::mutex> lock(script->m);
    script->default_id = 1;
  }
  wake_supervisor();
  // A picked device that plays does not follow the default: the next reopen is the quiet one
  // a setting asks for.
  SUPERVISOR.output_reopens.fetch_add(1);
  wake_supervisor();
  ASSERT_TRUE(wait_for([&] { return published(2); }));
  EXPECT_EQ(record().name, "Headphones");
  EXPECT_EQ(stop(), "audio: Headphones, 48000 Hz x2 channels, buffer Default\n"
                    "audio: Headphones, 48000 Hz x2 channels, buffer Default\n");
  {
    std::lock_guard<std::mutex> lock(script->m);
    script->default_id = 0;
  }

  // Absent at start: the default plays, the name is missing; it comes back and is opened.
  SUPERVISOR.output_device_name.put("USB DAC");
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  EXPECT_EQ(record().missing, "USB DAC");
  EXPECT_EQ(record().name, "Speakers");
  {
    std::lock_guard<std::mutex> lock(script->m);
    script->devices.push_back(device(7, "USB DAC"));
  }
  wake_supervisor();
  ASSERT_TRUE(wait_for([&] { return published(2); }));
  EXPECT_EQ(record().name, "USB DAC");
  EXPECT_FALSE(record().missing);
  const std::string out = stop();
  EXPECT_EQ(out,
            "audio: no output device is named USB DAC; the system's default plays instead\n"
            "audio: Speakers, 48000 Hz x2 channels, buffer Default\n"
            "audio: the output moved; opening it again\n"
            "audio: USB DAC, 48000 Hz x2 channels, buffer Default\n");
}

TEST_F(SupervisorTest, ASettingChangeReopensQuietly) {
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  SUPERVISOR.low_latency = 1;
  wake_supervisor();
  ASSERT_TRUE(wait_for([&] { return published(2); }));
  SUPERVISOR.output_reopens.fetch_add(1);
  wake_supervisor();
  ASSERT_TRUE(wait_for([&] { return published(3); }));
  EXPECT_EQ(stops.load(), 0);  // the setter stops playback itself
  const std::string out = stop();
  EXPECT_EQ(out,
            "audio: Speakers, 48000 Hz x2 channels, buffer Default\n"
            "audio: Speakers, 48000 Hz x2 channels, buffer Fixed(256)\n"
            "audio: Speakers, 48000 Hz x2 channels, buffer Fixed(256)\n");
  SUPERVISOR.low_latency = 0;
}

TEST_F(SupervisorTest, AFailedOpenRunsTheEngineOnTheClockAndRetriesWithGrowingPauses) {
  {
    std::lock_guard<std::mutex> lock(script->m);
    script->refuse_build = "device busy";
  }
  TestPace pace;
  pace.set_limit(TP{} + 60s);
  const uint64_t before = SUPERVISOR.clocked_buffers.load();
  start(pace);
  ASSERT_TRUE(wait_for([&] { return pace.parked_at_limit(); }));
  // Turns of the wait last 32 clock steps (1.024 s): attempts at 0, 1, 3, 7, 15, 31 and 48 s.
  {
    std::lock_guard<std::mutex> lock(script->m);
    EXPECT_EQ(script->open_attempts, 7);
  }
  EXPECT_EQ(record().kind, OpenOutput::Kind::failed);
  EXPECT_EQ(record().error, "build stream failed: device busy");
  // The engine ran on the clock the whole minute.
  EXPECT_GE(SUPERVISOR.clocked_buffers.load() - before, 1800u);
  // The device frees up: the next retry opens it.
  {
    std::lock_guard<std::mutex> lock(script->m);
    script->refuse_build.reset();
  }
  pace.set_limit(TP{} + 70s);
  ASSERT_TRUE(wait_for([&] { return record().kind == OpenOutput::Kind::open; }));
  const std::string out = stop(&pace);
  // One line for the failure, however often it is retried.
  EXPECT_EQ(out,
            "audio: build stream failed: device busy\n"
            "audio: Speakers, 48000 Hz x2 channels, buffer Default\n");
}

// The stop on a moved output is the transport's stop: the count-in (its plan, flag, clicks left,
// end and the take's wait) and a running clip loop end with it, and the song is rewound.
TEST(SupervisorStop, AMovedOutputStopsAsTheTransportsStopDoes) {
  lib::reset_requests();
  CountInPlan plan;
  plan.add({});
  plan.frames = 100;
  COUNT_IN_STATE.plan.put(plan);
  COUNT_IN_STATE.running = 1;
  COUNT_IN_STATE.left = 3;
  METRO.count_in_end = 64;
  lib::TRANSPORT_SHARED.record_start = 48;
  lib::CONTROL.clip_loop = 1;
  lib::CONTROL.loop_changed = 0;
  lib::TRANSPORT_SHARED.transport_state = 1;
  default_hooks().stop_playback();
  EXPECT_FALSE(COUNT_IN_STATE.plan.take().has_value());
  EXPECT_EQ(COUNT_IN_STATE.running.load(), 0);
  EXPECT_EQ(COUNT_IN_STATE.left.load(), 0u);
  EXPECT_EQ(METRO.count_in_end.load(), 0u);
  EXPECT_EQ(lib::TRANSPORT_SHARED.record_start.load(), 0u);
  EXPECT_EQ(lib::CONTROL.clip_loop.load(), 0);
  EXPECT_EQ(lib::CONTROL.loop_changed.load(), 1) << "the player drops the clip loop";
  EXPECT_EQ(CALLBACK_REQUESTS.silence.load(), 1);
  EXPECT_EQ(CALLBACK_REQUESTS.rewind.load(), 1);
  EXPECT_EQ(lib::TRANSPORT_SHARED.transport_state.load(), 0);
  lib::reset_requests();
}

// The engine's threads carry their names, as the system shows them (at most 15 bytes).
TEST(ThreadNames, EachEngineThreadIsNamedAndALongNameIsCut) {
  const auto name_on_a_thread = [](const char* name) {
    std::string got;
    std::thread([&] {
      name_this_thread(name);
      char buf[32] = {};
      pthread_getname_np(pthread_self(), buf, sizeof buf);
      got = buf;
    }).join();
    return got;
  };
  for (const char* name : {SUPERVISOR_THREAD, SCOPE_THREAD, REPLAY_THREAD})
    EXPECT_EQ(name_on_a_thread(name), name);
  EXPECT_EQ(name_on_a_thread("a-name-longer-than-fifteen"), "a-name-longer-t");
}

// The parker keeps one permit: unparks before a park make it return at once, once; a park with
// none ends at its deadline; an unpark from another thread ends a park with a far deadline.
TEST(Parker, KeepsOnePermitAndAnUnparkFromAnotherThreadEndsAPark) {
  Parker p;
  const auto soon = [] { return std::chrono::steady_clock::now() + 5ms; };
  EXPECT_FALSE(p.park_until(soon()));
  p.unpark();
  p.unpark();
  EXPECT_TRUE(p.park_until(soon()));
  EXPECT_FALSE(p.park_until(soon()));
  EXPECT_FALSE(p.park_until(std::chrono::steady_clock::now() - 1s));  // a past deadline
  for (int i = 0; i < 50; ++i) {
    std::atomic<bool> parked{false};
    bool woken = false;
    std::thread t([&] {
      parked = true;
      woken = p.park_until(std::chrono::steady_clock::now() + 30s);
    });
    while (!parked.load()) std::this_thread::yield();
    p.unpark();
    t.join();
    EXPECT_TRUE(woken) << i;
  }
  std::thread t([&] { p.park(); });
  p.unpark();
  t.join();
}

TEST(RetryPause, DoublesFromOneSecondTo16) {
  const int want[] = {1000, 1000, 2000, 4000, 8000, 16000, 16000, 16000};
  for (unsigned f = 0; f < 8; ++f) EXPECT_EQ(retry_pause(f).count(), want[f]) << f;
}

TEST_F(SupervisorTest, TheInterfaceDriverListsItsDriversAndFailsWithoutAny) {
  SUPERVISOR.interface_driver = 1;
  hosts.interface = [s = script]() -> Result<std::unique_ptr<OutputHost>> {
    return std::unique_ptr<OutputHost>(std::make_unique<ScriptedHost>(s));
  };
  // A device without output and one whose name cannot be read are not drivers that can play.
  DeviceInfo input_only = device(2, "Line in");
  input_only.channels = 0;
  DeviceInfo unnamed = device(3, "");
  unnamed.name.reset();
  script->devices.push_back(input_only);
  script->devices.push_back(unnamed);
  SUPERVISOR.driver_list.put(std::nullopt);
  EXPECT_TRUE(lib::driver_list().empty()) << "nothing before the first interface open";
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  EXPECT_EQ(record().name, "Speakers");
  EXPECT_EQ(lib::driver_list(), (std::vector<std::string>{"Speakers", "Headphones"}));
  {
    std::lock_guard<std::mutex> lock(script->m);
    script->devices.clear();
    script->default_id.reset();
  }
  SUPERVISOR.output_reopens.fetch_add(1);
  wake_supervisor();
  ASSERT_TRUE(wait_for([&] { return published(2); }));
  EXPECT_EQ(record().kind, OpenOutput::Kind::failed);
  EXPECT_EQ(record().error, "no default output device");
  EXPECT_TRUE(SUPERVISOR.driver_list.get().value_or(std::vector<std::string>{"x"}).empty());
  EXPECT_TRUE(lib::driver_list().empty());
  stop();
  SUPERVISOR.interface_driver = 0;
  hosts.interface = []() -> Result<std::unique_ptr<OutputHost>> {
    return morvane::fail("none installed");
  };
  SUPERVISOR.interface_driver = 1;
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  EXPECT_EQ(record().error, "no interface drivers: none installed");
  EXPECT_EQ(stop(), "audio: no interface drivers: none installed\n");

  script->list_fails = true;
  hosts.interface = [s = script]() -> Result<std::unique_ptr<OutputHost>> {
    return std::unique_ptr<OutputHost>(std::make_unique<ScriptedHost>(s));
  };
  start(steady_pace());
  ASSERT_TRUE(wait_for([&] { return published(1); }));
  EXPECT_EQ(stop(), "audio: the interface drivers could not be listed: the devices cannot be "
                    "listed\n");
  SUPERVISOR.interface_driver = 0;
}

}  // namespace
}  // namespace engine
