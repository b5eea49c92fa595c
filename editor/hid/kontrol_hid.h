// The KONTROL keyboards' buttons over hidapi: a detached "kontrol" thread looks for a supported
// keyboard every 2 seconds, reads its input reports and queues each newly pressed button.
//
// Threads: spawn_kontrol on the UI thread; the reader runs on its own thread and calls `wake`
// there after queueing (it must be safe from any thread).
#pragma once

#include "live/kontrol.h"

#include <functional>
#include <memory>

namespace hid {

// A new queue that the reader fills from now on. The reader thread is started by the first call
// and lives until the process ends; a later call (another application object) takes its presses
// over. Without hidapi in the build, or when the thread cannot start, nothing fills the queue.
std::shared_ptr<live::KontrolButtonQueue> spawn_kontrol(std::function<void()> wake);

}  // namespace hid
