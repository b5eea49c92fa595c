// The Audio page's Device drop-down on the real App: the output devices listed on a worker from
// an output host (a scripted one: no sound card here), a pick handed to the engine and kept in
// editor.txt, a missing device shown as not plugged in.
#include "app/app_testing.h"
#include "app/hosts/audio_devices.h"
#include "app/hosts/editor_prefs.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/device_standin.h"
#include "sidcore/engine/jack_server_testing.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace app {
namespace {

using app::testing::Driver;
using app::testing::TempConfig;

std::string devices_read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool devices_has_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

// A scripted output layer with two devices, the first the default, asked by the App's listings;
// the engine is taken as running on a device while it lives, and all is put back after.
class AppAudioDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    script_->devices = {engine::testing::device(0, "Speakers"), engine::testing::device(1, "USB Box")};
    script_->default_id = 0;
    set_device_host_maker([script = script_, made = made_]() -> std::unique_ptr<engine::OutputHost> {
      made->fetch_add(1);
      return std::make_unique<engine::testing::ScriptedHost>(script);
    });
  }
  void TearDown() override {
    set_device_host_maker({});
    lib::set_silent(true);
    install_shared_prefs(EditorPrefs{});
  }
  // The Audio section open; its first listing taken.
  void open_audio(Driver& d) {
    d.frames(2);
    lib::set_silent(false);
    testing::open_preferences_section(d, "Audio");
    ASSERT_TRUE(d.frames_until([&] { return d.app().audio_page.devices.has_value(); }));
    d.frames(2);
  }
  // The drop-down opened; its entries as the page drew them.
  void open_menu(Driver& d) {
    const int before = made_->load();
    d.click_at(d.app().audio_page.drawn.at("audio_output"));
    ASSERT_TRUE(d.frames_until([&] { return made_->load() > before && !d.app().audio_page.listing.has_value(); }));
    d.frames(2);
  }
  bool listed(Driver& d, const std::string& entry) { return d.app().audio_page.drawn.contains("device: " + entry); }

  std::shared_ptr<engine::testing::Script> script_ = std::make_shared<engine::testing::Script>();
  std::shared_ptr<std::atomic<int>> made_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(AppAudioDevices, APickedDeviceReachesTheEngineAndEditorTxtAndAMissingOneShowsAsNotPluggedIn) {
  TempConfig cfg;
  const auto file = cfg.dir() / "editor.txt";
  {
    Driver d(cfg.dir());
    open_audio(d);
    EXPECT_EQ(made_->load(), 1) << "opening the page lists the devices once";
    EXPECT_NE(d.find("System default (Speakers)"), nullptr) << "the drop-down shows the system default";
    open_menu(d);
    EXPECT_EQ(made_->load(), 2) << "opening the drop-down lists them again";
    for (const char* e : {"System default (Speakers)", "Speakers", "USB Box"}) EXPECT_TRUE(listed(d, e)) << e;
    const uint32_t reopens = engine::SUPERVISOR.output_reopens.load();
    d.click_at(d.app().audio_page.drawn.at("device: USB Box"));
    d.frames(2);
    EXPECT_EQ(lib::output_device(), "USB Box");
    EXPECT_GT(engine::SUPERVISOR.output_reopens.load(), reopens) << "the engine opens the output again";
    EXPECT_TRUE(devices_has_line(devices_read(file), "audio_output USB Box")) << devices_read(file);
    EXPECT_NE(d.find("USB Box"), nullptr) << "the drop-down shows the pick";

    // Unplugged: the next opening lists it no more; it stays wanted, shown as not plugged in.
    {
      std::lock_guard<std::mutex> hold(script_->m);
      script_->devices.pop_back();
    }
    open_menu(d);
    EXPECT_TRUE(listed(d, "USB Box (not plugged in)"));
    EXPECT_FALSE(listed(d, "USB Box"));
    ASSERT_TRUE(d.click("Device")) << "a click beside the list closes it";
    d.frames(2);
    EXPECT_NE(d.find("USB Box (not plugged in)"), nullptr);
  }
  // A new App opens the kept device.
  lib::set_output_device(std::nullopt);
  {
    Driver again(cfg.dir());
    again.frames(2);
    EXPECT_EQ(lib::output_device(), "USB Box");
    open_audio(again);
    open_menu(again);
    // The system default again: no device wanted, no line kept.
    again.click_at(again.app().audio_page.drawn.at("device: System default (Speakers)"));
    again.frames(2);
    EXPECT_EQ(lib::output_device(), std::nullopt);
    EXPECT_EQ(devices_read(file).find("audio_output"), std::string::npos) << devices_read(file);
  }
}

TEST_F(AppAudioDevices, WithoutADeviceTheListHoldsOnlyTheSystemDefault) {
  Driver d;
  open_audio(d);
  lib::set_silent(true);
  open_menu(d);
  EXPECT_TRUE(listed(d, "System default"));
  EXPECT_FALSE(listed(d, "Speakers")) << "the engine on its own clock lists nothing";
}

// The program's own listing (RtAudio's choice of interface) against JACK's dummy server of this
// test's own: the server's playback ports are the device "system", the default.
TEST_F(AppAudioDevices, JackDummyServersOutputFillsTheListFromAWorker) {
  if (!jack_testing::jackd_installed()) GTEST_SKIP() << "jackd is not installed";
  jack_testing::DummyServer server("morvane-appdev-" + std::to_string(getpid()));
  if (!server.start()) GTEST_SKIP() << "jackd could not start its dummy backend here";
  // JACK's clients find this server for the test's length only.
  struct ServerEnv {
    explicit ServerEnv(const std::string& name) {
      setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
      setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~ServerEnv() {
      unsetenv("JACK_DEFAULT_SERVER");
      unsetenv("JACK_NO_START_SERVER");
    }
  } env(server.name());
  set_device_host_maker({});
  {
    Driver d;
    open_audio(d);
    const pages::AudioDeviceList& got = *d.app().audio_page.devices;
    EXPECT_EQ(got.names, std::vector<std::string>{"system"});
    EXPECT_EQ(got.default_name, "system");
    EXPECT_NE(d.find("System default (system)"), nullptr);
  }
}

}  // namespace
}  // namespace app
