#include "app/hosts/audio_devices.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "audio/rtaudio_host.h"
#include "sidcore/base/detached.h"
#include "sidcore/store/view_readouts.h"

namespace app {
namespace {

// Per process, not per App: the device layer a listing asks, which is the process's (a test
// puts a scripted one in its place for the whole program, before any App is made).
DeviceHostMaker& host_maker() {
  static DeviceHostMaker maker;
  return maker;
}

// An event in the window system's queue wakes the frame loop to take the finished listing.
void wake_for_listing() {
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

}  // namespace

void set_device_host_maker(DeviceHostMaker maker) { host_maker() = std::move(maker); }

std::future<pages::AudioDeviceList> list_audio_devices() {
  auto promise = std::make_shared<std::promise<pages::AudioDeviceList>>();
  std::future<pages::AudioDeviceList> got = promise->get_future();
  DeviceHostMaker make = host_maker() ? host_maker() : DeviceHostMaker([] { return audio::rtaudio_host(); });
  try {
    morvane::start_detached("audio-devices", [promise, make = std::move(make)] {
      pages::AudioDeviceList list;
      if (std::unique_ptr<engine::OutputHost> host = make()) {
        lib::OutputDeviceNames found = lib::output_device_names(*host);
        list.names = std::move(found.names);
        list.default_name = std::move(found.default_name);
      }
      promise->set_value(std::move(list));
      wake_for_listing();
    });
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return got;
}

}  // namespace app
