// The one reader of the developer switches: PKX_*, FUSE_DEBUG, MV_DEBUG, MORVANE_SILENT and
// MORVANE_NO_SPLASH (which the tests use too) and the profile tool's PROFILE_*. Every layer that
// honours one asks here, so that the preview, the export and the tools read the same value; a
// user's song never sets them. The documented user settings (MORVANE_RATE, MORVANE_VSYNC) and
// the platform's variables are read where they apply.
//
// Thread contract: any thread; each call reads the environment as it is at that moment (a test
// may set a switch between two builds), so no caller caches behind another's back.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Every developer switch the core reads.
inline constexpr std::string_view kDevSwitchNames[] = {
    "PKX_ARMS", "PKX_TRIM",  "PKX_FILT_STOP", "PKX_INSTR_BY_USE", "PKX_BAKE",  "FUSE_DEBUG",
    "PKX_FLAT", "PKX_COMPACT", "PKX_BLOB_PAD", "PKX_STATE",     "PKX_VSKIP",
};

constexpr bool is_dev_switch(std::string_view name) {
  return std::find(std::begin(kDevSwitchNames), std::end(kDevSwitchNames), name) !=
         std::end(kDevSwitchNames);
}

// The switch's value as the environment holds it now, or none when unset. Any thread.
inline std::optional<std::string> dev_switch(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// Whether the switch is set at all (its value does not matter). Any thread.
inline bool dev_switch_set(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace morvane
