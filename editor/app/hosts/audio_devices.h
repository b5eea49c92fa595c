// The Audio page's device listing: the output devices asked of the device layer on a worker
// thread (asking the system can take long), handed back through a future.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "sidcore/engine/device.h"
#include "views/pages/audio_page.h"

namespace app {

// Makes the host a listing asks; the program's is the device layer's own choice of interface.
using DeviceHostMaker = std::function<std::unique_ptr<engine::OutputHost>()>;
// UI thread: the maker the next listings use (tests give a scripted host); none: the program's.
void set_device_host_maker(DeviceHostMaker maker);

// UI thread: starts a listing on a worker of its own, which wakes the frame loop when done;
// the engine's output device names with the default's (none while the engine runs without a
// device). A worker that cannot be started ends the program with "failed to spawn thread".
std::future<pages::AudioDeviceList> list_audio_devices();

}  // namespace app
