/*
 * Joins path names from environment variables without touching the disk; recover_dir builds on
 * config_dir, so both are none together.
 */
#include "sidcore/store/config_dir.h"

#include <cstdlib>

namespace app {

namespace {

// An environment variable that is set and not empty.
std::optional<std::filesystem::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  // Without the empty check, an empty XDG_CONFIG_HOME would hide APPDATA and HOME and give the
  // relative path "morvane".
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::filesystem::path(v);
}

}  // namespace

std::optional<std::filesystem::path> config_dir() {
  std::optional<std::filesystem::path> base = env_path("XDG_CONFIG_HOME");
  if (!base) base = env_path("APPDATA");
  if (!base) {
    // Only HOME needs ".config" added: /home/u gives /home/u/.config/morvane.
    if (auto home = env_path("HOME")) base = *home / ".config";
  }
  if (!base) return std::nullopt;
  return *base / "morvane";
}

std::optional<std::filesystem::path> recover_dir() {
  auto dir = config_dir();
  if (!dir) return std::nullopt;
  return *dir / "recover";
}

}  // namespace app
