// Environment switches read once at start in window mode and kept for the engine and views.
#pragma once

namespace app {

// MORVANE_SILENT present (any value): the engine opens no output device, runs on its own clock.
bool silent();
void set_silent(bool on);
// MV_DEBUG present (any value): extra diagnostics. The MIDI callback and the input dispatcher
// keep how long MIDI notes waited, the Editor page shows it, the Export page shows Compact.
// Set once at start and read from any thread.
bool debug();
void set_debug(bool on);

// Reads MORVANE_SILENT and MV_DEBUG from the environment and sets the two flags.
void read_env_flags();

}  // namespace app
