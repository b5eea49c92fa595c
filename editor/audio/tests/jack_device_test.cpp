// The output through RtAudio's JACK interface on a real JACK server: its dummy backend, started
// here with a server name of this process's own, plays the default song. Skipped, saying why,
// only where jackd cannot start.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <RtAudio.h>

#include "audio/jack_listener_testing.h"
#include "audio/rtaudio_host.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/jack_server_testing.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace {

using namespace std::chrono_literals;

// Waits for a condition, at most `limit` (a bound on a wait, not a measurement).
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Standard error into a file for the test's life, readable while the threads write it.
class StderrFile {
 public:
  StderrFile() {
    path_ = std::filesystem::temp_directory_path() /
            ("morvane-jack-stderr-" + std::to_string(getpid()) + ".txt");
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrFile() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::fprintf(stderr, "%s", text().c_str());  // the run's lines stay in the test's log
    std::filesystem::remove(path_);
  }
  std::string text() const {
    std::fflush(stderr);
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::size_t count(const std::string& line) const {
    const std::string t = text();
    std::size_t n = 0;
    for (std::size_t at = t.find(line + "\n"); at != std::string::npos; at = t.find(line + "\n", at + 1))
      if (at == 0 || t[at - 1] == '\n') ++n;
    return n;
  }

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

std::string server_name() { return "morvane-test-" + std::to_string(getpid()); }

// The shared dummy server under this program's name; ready once RtAudio's JACK interface sees
// its device.
class JackServer : public jack_testing::DummyServer {
 public:
  JackServer() : DummyServer(server_name()) {}
  bool start() {
    if (!DummyServer::start()) return false;
    return wait_for([&] {
      auto listed = audio::rtaudio_host("jack")->list();
      return ended() || (listed && !listed->empty());
    }, 15s) && !ended();
  }
};

class JackDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", server_name().c_str(), 1);
    lib::install_image_backend();
  }
  void SetUp() override {
    if (!jack_testing::jackd_installed())
      GTEST_SKIP() << "jackd is not installed (scripts/install-deps installs jackd1)";
    if (!server_.start()) GTEST_SKIP() << "jackd could not start its dummy backend here";
    engine::SUPERVISOR.low_latency = 0;
    engine::OUTPUT_STATE.output_lost = 0;
    engine::SUPERVISOR.open_output.put(std::nullopt);
    lib::start_with_default_song();
    engine::CALLBACK_REQUESTS.restart = 1;
  }
  void TearDown() override {
    stop_supervisor();
    lib::TRANSPORT_SHARED.transport_state = 0;
    engine::SUPERVISOR.output_device_name.put(std::nullopt);
    engine::CALLBACK_REQUESTS.keys_voices = 0;
    engine::CALLBACK_REQUESTS.file_preview = 0;
    for (uint8_t v = 0; v < 3; ++v) lib::silence_voice(v);
    // A failed test's log keeps what the server said about its clients.
    if (HasFailure()) std::fprintf(stderr, "jackd's log:\n%s", server_.log().c_str());
    server_.stop();
    unsetenv("MORVANE_RATE");
  }
  void start_supervisor(engine::PaceClock& clock = engine::steady_pace()) {
    engine::AudioHosts hosts;
    hosts.system = [] { return audio::rtaudio_host("jack"); };
    count_ = engine::SUPERVISOR.open_output_count.load();
    thread_ = std::jthread([hosts, &clock](std::stop_token stop) {
      engine::supervise(hosts, engine::default_hooks(), clock, stop);
    });
  }
  void stop_supervisor() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    engine::wake_supervisor();
    thread_.join();
  }
  engine::OpenOutput published() { return engine::SUPERVISOR.open_output.get().value_or(engine::OpenOutput{}); }
  bool published_after(uint32_t n) { return engine::SUPERVISOR.open_output_count.load() >= count_ + n; }

  JackServer server_;
  std::jthread thread_;
  uint32_t count_ = 0;
};

TEST_F(JackDevice, OpensTheServersOutputAndPlaysTheDefaultSong) {
  StderrFile err;
  start_supervisor();
  ASSERT_TRUE(wait_for([&] { return published_after(1); }));
  const engine::OpenOutput open = published();
  ASSERT_EQ(open.kind, engine::OpenOutput::Kind::open) << open.error;
  EXPECT_EQ(open.name, "system");
  EXPECT_EQ(open.rate, 48'000u);
  EXPECT_EQ(open.channels, 2u);
  EXPECT_FALSE(open.missing);
  EXPECT_EQ(engine::OUTPUT_STATE.fixed_buffer.load(), 0);
  EXPECT_EQ(err.count("audio: system, 48000 Hz x2 channels, buffer Default"), 1u) << err.text();
  // The playhead moves through the song once it plays.
  const uint32_t from = lib::TRANSPORT_SHARED.play_pos.load();
  lib::TRANSPORT_SHARED.transport_state = 1;
  EXPECT_TRUE(wait_for([&] { return lib::TRANSPORT_SHARED.play_pos.load() >= from + 8; })) << lib::TRANSPORT_SHARED.play_pos.load();
  EXPECT_EQ(err.text().find("audio stream error"), std::string::npos) << err.text();
}

TEST_F(JackDevice, LowLatencyAsksAFixedBufferAndTheServerKeepsItsOwn) {
  // The layer may change the size it is asked for: JACK runs at its period whatever is asked.
  auto host = audio::rtaudio_host("jack");
  auto listed = host->list();
  ASSERT_TRUE(listed && !listed->empty());
  engine::StreamRequest req;
  req.channels = 2;
  req.rate = 48'000;
  req.fixed_frames = 1024;
  auto stream = host->open(listed->front().id, req, [](void*, std::size_t, bool, double) {}, nullptr);
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_EQ((*stream)->buffer_frames(), 256u);
  stream->reset();

  StderrFile err;
  engine::SUPERVISOR.low_latency = 1;
  start_supervisor();
  ASSERT_TRUE(wait_for([&] { return published_after(1); }));
  EXPECT_EQ(published().kind, engine::OpenOutput::Kind::open);
  EXPECT_EQ(err.count("audio: system, 48000 Hz x2 channels, buffer Fixed(256)"), 1u) << err.text();
  EXPECT_EQ(engine::OUTPUT_STATE.fixed_buffer.load(), 1);
}

TEST_F(JackDevice, ARateTheServerDoesNotRunIsRefusedAndMorvaneRateIgnoresIt) {
  auto host = audio::rtaudio_host("jack");
  auto listed = host->list();
  ASSERT_TRUE(listed && !listed->empty());
  engine::StreamRequest req;
  req.channels = 2;
  req.rate = 44'100;
  auto refused = host->open(listed->front().id, req, [](void*, std::size_t, bool, double) {}, nullptr);
  EXPECT_FALSE(refused);

  StderrFile err;
  setenv("MORVANE_RATE", "44100", 1);
  start_supervisor();
  ASSERT_TRUE(wait_for([&] { return published_after(1); }));
  EXPECT_EQ(published().rate, 48'000u);
  EXPECT_EQ(err.count("audio: system, 48000 Hz x2 channels, buffer Default"), 1u) << err.text();
  setenv("MORVANE_RATE", "+48000", 1);  // the device's own rate changes nothing
  engine::SUPERVISOR.output_reopens.fetch_add(1);
  engine::wake_supervisor();
  ASSERT_TRUE(wait_for([&] { return published_after(2); }));
  EXPECT_EQ(published().rate, 48'000u);
  EXPECT_EQ(err.count("audio: system, 48000 Hz x2 channels, buffer Default"), 2u) << err.text();
  EXPECT_EQ(err.text().find("moved"), std::string::npos) << err.text();  // a quiet reopen
}

TEST_F(JackDevice, AServerThatGoesAwayIsNoticedAndItsReturnReopens) {
  StderrFile err;
  start_supervisor();
  ASSERT_TRUE(wait_for([&] { return published_after(1); }));
  ASSERT_EQ(published().kind, engine::OpenOutput::Kind::open);
  lib::TRANSPORT_SHARED.transport_state = 1;

  // The server's end closes the stream without an error callback: the supervisor sees the
  // stream stopped on its next wake.
  server_.stop();
  ASSERT_TRUE(wait_for([&] { return published_after(2); })) << err.text();
  EXPECT_EQ(published().kind, engine::OpenOutput::Kind::failed);
  EXPECT_EQ(published().error, "no default output device");
  const std::string t = err.text();
  const auto moved = t.find("audio: the output moved; opening it again\n");
  const auto none = t.find("audio: no default output device\n");
  ASSERT_NE(moved, std::string::npos) << t;
  ASSERT_NE(none, std::string::npos) << t;
  EXPECT_LT(moved, none);
  EXPECT_EQ(t.find("audio stream error"), std::string::npos) << t;
  EXPECT_EQ(lib::TRANSPORT_SHARED.transport_state.load(), 0);  // the move stopped playback

  // While no device opens, the engine runs on the supervisor's clock.
  const uint64_t buffers = engine::SUPERVISOR.clocked_buffers.load();
  EXPECT_TRUE(wait_for([&] { return engine::SUPERVISOR.clocked_buffers.load() > buffers + 4; }));

  ASSERT_TRUE(server_.start());
  ASSERT_TRUE(wait_for([&] { return published().kind == engine::OpenOutput::Kind::open; }))
      << err.text();
  EXPECT_EQ(published().name, "system");
  EXPECT_EQ(err.count("audio: system, 48000 Hz x2 channels, buffer Default"), 2u) << err.text();
  EXPECT_EQ(err.count("audio: the output moved; opening it again"), 2u) << err.text();
  EXPECT_EQ(err.count("audio: no default output device"), 1u) << err.text();
}

TEST_F(JackDevice, TheDeviceListIsAskedForAgainOnlyWhenAPortComesOrGoes) {
  auto host = audio::rtaudio_host("jack");
  auto first = host->list();
  ASSERT_TRUE(first && !first->empty());
  const uint64_t asked = audio::device_queries();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(host->list());
    EXPECT_TRUE(host->default_output());
  }
  EXPECT_EQ(audio::device_queries(), asked);

  // A client that comes with an audio port is a device of its own at the next question.
  jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr);
  ASSERT_NE(probe, nullptr);
  ASSERT_NE(jack_port_register(probe, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0), nullptr);
  ASSERT_EQ(jack_activate(probe), 0);
  EXPECT_TRUE(wait_for([&] {
    auto l = host->list();
    return l && l->size() == first->size() + 1;
  }));
  EXPECT_GT(audio::device_queries(), asked);
  jack_client_close(probe);
  EXPECT_TRUE(wait_for([&] {
    auto l = host->list();
    return l && l->size() == first->size();
  }));
}

// Two hosts at once (the supervisor's and the Audio page's, or two Morvanes on one server) each
// keep their watcher, so neither asks the server again while no port comes or goes.
TEST_F(JackDevice, TwoHostsAtOnceEachAskAgainOnlyWhenAPortComesOrGoes) {
  auto a = audio::rtaudio_host("jack"), b = audio::rtaudio_host("jack");
  ASSERT_TRUE(a->list());
  ASSERT_TRUE(b->list());
  const uint64_t asked = audio::device_queries();
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(a->list());
    ASSERT_TRUE(b->list());
  }
  EXPECT_EQ(audio::device_queries(), asked);
}

TEST_F(JackDevice, AnOpenOutputAtRestAsksTheServerNothing) {
  start_supervisor();
  ASSERT_TRUE(wait_for([&] { return published_after(1); }));
  ASSERT_EQ(published().kind, engine::OpenOutput::Kind::open) << published().error;
  // The stream's own ports came after the first question: one more scan may follow them.
  std::this_thread::sleep_for(1500ms);
  const uint64_t asked = audio::device_queries();
  // The supervisor looks at the default output once a second.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(audio::device_queries(), asked);
  EXPECT_EQ(published().kind, engine::OpenOutput::Kind::open);
}


// A clock whose sleeps end at once at their deadline: a supervisor on it polls as often as the
// test's thread can run it.
class JumpingClock final : public engine::PaceClock {
 public:
  time_point now() override { return time_point(std::chrono::nanoseconds(at_.load())); }
  bool sleep_until(time_point t) override {
    at_.store(std::max<int64_t>(at_.load(), t.time_since_epoch().count()));
    return true;
  }
  std::chrono::seconds passed() const { return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::nanoseconds(at_.load())); }

 private:
  std::atomic<int64_t> at_{0};
};

// The supervisor looks at the default output once a second; its host keeps one RtAudio for its
// questions, so its polls build none, whether the device list is cached (JACK) or asked anew.
TEST_F(JackDevice, TheSupervisorsPollsBuildNoRtAudio) {
  start_supervisor();
  ASSERT_TRUE(wait_for([&] { return published_after(1); }));
  ASSERT_EQ(published().kind, engine::OpenOutput::Kind::open) << published().error;
  std::this_thread::sleep_for(1500ms);
  const uint64_t made = audio::rtaudio_made(), asked = audio::device_queries();
  // Ports that come and go make every next poll ask the server again.
  for (int i = 0; i < 3; ++i) {
    jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr);
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(jack_port_register(probe, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0), nullptr);
    ASSERT_EQ(jack_activate(probe), 0);
    std::this_thread::sleep_for(1100ms);
    jack_client_close(probe);
    std::this_thread::sleep_for(1100ms);
  }
  EXPECT_GT(audio::device_queries(), asked) << "the polls asked the server again";
  EXPECT_EQ(audio::rtaudio_made(), made);
  EXPECT_EQ(published().kind, engine::OpenOutput::Kind::open);
}

TEST_F(JackDevice, WithNoServerAHundredPollsBuildAnRtAudioOnlyForEachOpenTried) {
  server_.stop();
  engine::AudioHosts hosts;
  hosts.system = [] { return audio::rtaudio_host(); };  // the program's own choice of interface
  JumpingClock clock;
  const uint32_t opens = engine::SUPERVISOR.open_output_count.load();
  const uint64_t made = audio::rtaudio_made();
  {
    std::jthread supervisor([&](std::stop_token stop) { engine::supervise(hosts, {}, clock, stop); });
    ASSERT_TRUE(wait_for([&] { return clock.passed() >= 100s; }, 120s));
    supervisor.request_stop();
    engine::wake_supervisor();
  }
  const uint64_t tried = engine::SUPERVISOR.open_output_count.load() - opens;
  ASSERT_GE(tried, 1u);
  // One RtAudio per compiled interface for the host's questions, one per stream tried.
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  EXPECT_LE(audio::rtaudio_made() - made, apis.size() + tried);
}

// With no server to reach, the host's questions and a stream it tries to open write nothing on
// standard error: JACK's own lines for each refused connection are kept quiet, and JACK prints
// again after them. Needs no server and no jackd.
TEST(JackWithoutServer, TheHostsQuestionsAndOpensPrintNothing) {
  const char* was = std::getenv("JACK_DEFAULT_SERVER");
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_DEFAULT_SERVER", ("morvane-nobody-" + std::to_string(getpid())).c_str(), 1);
  std::string printed;
  bool printed_after = false;
  {
    StderrFile err;
    for (const char* api : {"jack", ""}) {
      auto host = audio::rtaudio_host(api);
      EXPECT_TRUE(!host->list() || host->list()->empty()) << api;
      EXPECT_FALSE(host->default_output()) << api;
      engine::StreamRequest request;
      auto opened = host->open(
          0, request, [](void*, std::size_t, bool, double) {}, nullptr);
      EXPECT_FALSE(opened) << api;
    }
    printed = err.text();
    // Outside the host's calls JACK's messages are printed as before.
    jack_status_t status{};
    jack_client_t* c = jack_client_open("Morvane probe", JackNoStartServer, &status);
    if (c) jack_client_close(c);
    printed_after = !err.text().empty();
  }
  if (saved)
    setenv("JACK_DEFAULT_SERVER", saved->c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(printed_after) << "JACK's lines stayed quiet after the host's calls";
}

// A sound the test asks for, and what ends it again.
struct Waker {
  const char* name;
  std::function<void()> wake;
  std::function<void()> end;
  float level = 0;  // the loudest sample the sound reaches, where the test knows it (0: not known)
};

// The output on the listener's ports, left quiet between sounds for longer than the stream
// ever stays quiet unheard.
class JackQuiet : public JackDevice {
 protected:
  void SetUp() override {
    JackDevice::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(listener_.open());
    ASSERT_TRUE(wait_for([] {
      auto l = audio::rtaudio_host("jack")->list();
      if (!l) return false;
      return std::any_of(l->begin(), l->end(), [](const engine::DeviceInfo& d) { return d.name == "listener"; });
    }));
    engine::SUPERVISOR.output_device_name.put(std::string("listener"));
    start_supervisor();
    ASSERT_TRUE(wait_for([&] { return published_after(1); }));
    ASSERT_EQ(published().kind, engine::OpenOutput::Kind::open) << published().error;
    ASSERT_EQ(published().name, "listener");
    ASSERT_TRUE(wait_for([&] { return listener_.connected(); }));
  }
  // The output silent, then a quiet spell; the stream stays on the listener's ports all along.
  bool quiet() {
    if (!wait_for([] { return engine::CALLBACK_READOUTS.output_peak.load() == 0; })) return false;
    std::this_thread::sleep_for(900ms);
    return listener_.connected();
  }

  audio::testing::Listener listener_;
};

// After a quiet spell each way of asking for sound is heard, from its fade-in out of silence,
// on the stream that stayed connected.
TEST_F(JackQuiet, AfterAQuietSpellEachSoundIsHeardFromItsFadeIn) {
  std::vector<int16_t> tone(9600);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 24) % 2 ? 16384 : -16384;  // 1 kHz, half scale
  const uint8_t instrument = 1;
  const std::vector<Waker> wakers = {
      {"play", [] { lib::TRANSPORT_SHARED.transport_state = 1; },
       [] {
         lib::TRANSPORT_SHARED.transport_state = 0;
         engine::CALLBACK_REQUESTS.silence = 1;
       }},
      {"a key on an armed voice",
       [&] {
         engine::CALLBACK_REQUESTS.keys_voices = 1;
         lib::publish_live_note(0, 48, instrument, false);
       },
       [] {
         lib::silence_voice(0);
         engine::CALLBACK_REQUESTS.keys_voices = 0;
       }},
      {"a file preview",
       [&] {
         engine::FILE_PREVIEW_QUEUE.push(tone.data(), tone.size());
         engine::CALLBACK_REQUESTS.file_preview = 1;
       },
       [] { engine::CALLBACK_REQUESTS.file_preview = 2; }, 0.5f},
  };
  for (const Waker& w : wakers) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(listener_.clear());
    w.wake();
    ASSERT_TRUE(wait_for([&] { return listener_.peak() > 0.02f; })) << listener_.peak();
    EXPECT_TRUE(listener_.connected());
    // The sound fades in from silence.
    EXPECT_LT(listener_.first(), 0.01f);
    // The preview's half-scale tone comes out at half scale once faded in.
    if (w.level > 0) {
      EXPECT_TRUE(wait_for([&] { return std::fabs(listener_.peak() - w.level) < 0.01f; })) << listener_.peak();
    }
    w.end();
  }
  EXPECT_TRUE(quiet());
}

// Each way the program asks for a sound (Play, a key struck on an armed voice, a file preview
// of another project) is heard after a quiet spell.
TEST_F(JackQuiet, EachSoundTheProgramAsksForIsHeardAfterAQuietSpell) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("morvane-jack-wake-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The default song with notes on voice 1's clip, as a project file to preview.
  Song notes = lib::default_song();
  for (std::size_t i = 0; i + STEP_BYTES <= notes.pool[0].size(); i += 4 * STEP_BYTES) {
    notes.pool[0][i] = 48;
    notes.pool[0][i + 2] = 0;
  }
  const std::string file = (dir / "notes.morvane").string();
  std::ofstream(file) << lib::song_json(notes, std::nullopt, std::nullopt);
  const std::vector<Waker> wakers = {
      {"play", [] { lib::start_playback(); }, [] { lib::stop(); }},
      {"a key on an armed voice",
       [] {
         engine::CALLBACK_REQUESTS.keys_voices = 1;
         lib::live_note_strike(0, 48, 1);
       },
       [] {
         lib::live_note_off(0);
         engine::CALLBACK_REQUESTS.keys_voices = 0;
       }},
      {"a file preview", [&] { lib::start_file_preview({file, 0}); },
       [] {
         lib::stop_file_preview();
         wait_for([] { return lib::file_preview_threads() == 0; });
       }},
  };
  for (const Waker& w : wakers) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(listener_.clear());
    w.wake();
    EXPECT_TRUE(wait_for([&] { return listener_.first() > 0; })) << "not heard";
    EXPECT_TRUE(listener_.connected());
    w.end();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A quiet stream takes what the views ask of it while nothing sounds: a seek moves the playhead
// with nothing heard, and played from there the song is heard from the place sought.
TEST_F(JackQuiet, AQuietStreamTakesASeekAndPlaysFromThere) {
  ASSERT_TRUE(quiet());
  ASSERT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), 0u);
  ASSERT_TRUE(listener_.clear());
  lib::seek(12);
  EXPECT_TRUE(wait_for([] { return lib::TRANSPORT_SHARED.play_pos.load() == 12; }))
      << lib::TRANSPORT_SHARED.play_pos.load();
  EXPECT_EQ(lib::TRANSPORT_SHARED.seek_pending.load(), 0);
  EXPECT_EQ(listener_.first(), -1.0f);
  lib::TRANSPORT_SHARED.transport_state = 1;
  EXPECT_TRUE(wait_for([&] { return listener_.peak() > 0.02f; }));
  EXPECT_GE(lib::TRANSPORT_SHARED.play_pos.load(), 11u);
}

// The server's end after a quiet spell: the supervisor notices and opens the output again once
// the server is back.
TEST_F(JackDevice, AServerThatGoesAwayAfterAQuietSpellIsNoticed) {
  StderrFile err;
  start_supervisor();
  ASSERT_TRUE(wait_for([&] { return published_after(1); }));
  ASSERT_EQ(published().kind, engine::OpenOutput::Kind::open);
  std::this_thread::sleep_for(1500ms);
  server_.stop();
  ASSERT_TRUE(wait_for([&] { return published_after(2); })) << err.text();
  EXPECT_EQ(published().kind, engine::OpenOutput::Kind::failed);
  EXPECT_EQ(err.count("audio: the output moved; opening it again"), 1u) << err.text();
  ASSERT_TRUE(server_.start());
  ASSERT_TRUE(wait_for([&] { return published().kind == engine::OpenOutput::Kind::open; })) << err.text();
  // The song plays on the new stream.
  const uint32_t from = lib::TRANSPORT_SHARED.play_pos.load();
  lib::TRANSPORT_SHARED.transport_state = 1;
  EXPECT_TRUE(wait_for([&] { return lib::TRANSPORT_SHARED.play_pos.load() >= from + 8; }));
}

namespace first_sound {

// The ports of this process's stream ("Morvane", or the name the server gave it beside another).
std::vector<std::string> stream_ports(jack_client_t* c) {
  std::vector<std::string> out;
  if (const char** ports = jack_get_ports(c, "^Morvane[^:]*:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
    for (const char** p = ports; *p; ++p) out.emplace_back(*p);
    jack_free(ports);
  }
  return out;
}

// One road the output takes: the device the stream opens, and whether the listener is a second
// client that the test connects to the stream's ports (a recorder beside the server's playback
// ports) or the device itself (the output routed to another program's ports).
struct Road {
  const char* name;
  const char* device;
  bool recorder;
};

}  // namespace first_sound

// After a quiet spell, each of 20 sounds asked for (a key struck on an armed voice, a file preview, in turn) is heard within two
// of the server's periods of the ask, on the server's own ports with a recorder connected to the
// stream and with the output on another client's ports. The recorder's connection stays: nothing
// the program does between the sounds takes the stream off the server's graph.
TEST_F(JackDevice, EveryFirstSoundAfterAQuietSpellIsHeardWithinTwoPeriods) {
  using first_sound::Road;
  std::vector<int16_t> tone(4800, 8192);
  ASSERT_TRUE(lib::prepare_key_instrument(1));  // as the keys do before the first note
  for (const Road& road : {Road{"a recorder beside the server's ports", "system", true},
                           Road{"another client's ports", audio::testing::Listener::kName, false}}) {
    SCOPED_TRACE(road.name);
    audio::testing::Listener listener;
    ASSERT_TRUE(listener.open());
    ASSERT_TRUE(wait_for([] {
      auto l = audio::rtaudio_host("jack")->list();
      return l && std::any_of(l->begin(), l->end(), [](const engine::DeviceInfo& d) { return d.name == "listener"; });
    }));
    engine::SUPERVISOR.output_device_name.put(std::string(road.device));
    // The new supervisor's stream builds its live player from the image at its first buffer.
    engine::default_hooks().refresh_image();
    engine::CALLBACK_REQUESTS.restart = 1;
    start_supervisor();
    ASSERT_TRUE(wait_for([&] { return published().kind == engine::OpenOutput::Kind::open && published().name == road.device; }))
        << published().error;
    jack_client_t* patch = jack_client_open("patch", JackNoStartServer, nullptr);
    ASSERT_NE(patch, nullptr);
    if (road.recorder) {
      std::vector<std::string> ports;
      ASSERT_TRUE(wait_for([&] { return (ports = first_sound::stream_ports(patch)).size() == 2; }));
      ASSERT_EQ(jack_connect(patch, ports[0].c_str(), "listener:in_1"), 0);
      ASSERT_EQ(jack_connect(patch, ports[1].c_str(), "listener:in_2"), 0);
    }
    std::vector<double> late;
    for (int ask = 0; ask < 20; ++ask) {
      // The quiet spell: the last sound over and faded, then the stream silent for a while.
      ASSERT_TRUE(wait_for([] { return engine::CALLBACK_READOUTS.output_peak.load() == 0; }));
      std::this_thread::sleep_for(900ms);
      ASSERT_TRUE(listener.clear());
      const bool key = ask % 2 == 0;
      const uint64_t from = listener.periods();
      const auto asked = std::chrono::steady_clock::now();
      if (key) {
        engine::CALLBACK_REQUESTS.keys_voices = 1;
        lib::live_note_strike(0, 48, 1);
      } else {
        engine::FILE_PREVIEW_QUEUE.push(tone.data(), tone.size());
        engine::CALLBACK_REQUESTS.file_preview = 1;
      }
      const bool heard = wait_for([&] { return listener.first() > 0; }, 2s);
      // The period under way at the ask, or one of the next two. Counted in the server's
      // periods, as the listener ran them: on a loaded machine the dummy server's own periods
      // come late by up to a few hundred milliseconds, which no client can mend.
      const uint64_t periods = heard ? listener.first_period() - from : 999;
      const double ms = std::chrono::duration<double, std::milli>(listener.first_at() - asked).count();
      if (periods > 2) late.push_back(double(periods));
      EXPECT_LE(periods, 2u) << "ask " << ask << (key ? " (a key)" : " (a file preview)")
                             << (heard ? "" : ": never heard") << "; " << ms << " ms; connected " << listener.connected();
      if (key) {
        lib::live_note_off(0);
        engine::CALLBACK_REQUESTS.keys_voices = 0;
      } else {
        engine::CALLBACK_REQUESTS.file_preview = 2;
        ASSERT_TRUE(wait_for([] { return engine::CALLBACK_REQUESTS.file_preview.load() == 0; }));
      }
    }
    EXPECT_TRUE(late.empty()) << late.size() << " of 20 late";
    jack_client_close(patch);
    stop_supervisor();
  }
}

}  // namespace
