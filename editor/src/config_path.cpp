#include "config_path.h"

#include <cstdlib>

namespace app {

std::optional<std::filesystem::path> config_path(std::string_view file) {
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME")) base = x;
  else if (const char* a = std::getenv("APPDATA")) base = a;
  else if (const char* h = std::getenv("HOME")) base = std::filesystem::path(h) / ".config";
  else return std::nullopt;
  return base / "morvane" / std::filesystem::path(file);
}

}  // namespace app
