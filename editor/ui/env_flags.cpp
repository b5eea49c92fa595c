#include "ui/env_flags.h"

#include <atomic>

#include "sidcore/base/dev_switch.h"

namespace app {

namespace {
// Read by the audio supervisor and MIDI callback threads as well as the UI thread.
std::atomic<bool> g_silent{false};
std::atomic<bool> g_debug{false};
}  // namespace

bool silent() { return g_silent.load(std::memory_order_relaxed); }
void set_silent(bool on) { g_silent.store(on, std::memory_order_relaxed); }
bool debug() { return g_debug.load(std::memory_order_relaxed); }
void set_debug(bool on) { g_debug.store(on, std::memory_order_relaxed); }

// Through the one switch reader, so every switch the program honours is read the same way.
void read_env_flags() {
  if (morvane::dev_switch_set("MORVANE_SILENT")) set_silent(true);
  if (morvane::dev_switch_set("MV_DEBUG")) set_debug(true);
}

}  // namespace app
