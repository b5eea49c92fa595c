/*
 * Joins a file name to the folder config_dir() finds, passing on a missing folder as an empty
 * result.
 */
#include "config_path.h"

#include "sidcore/store/config_dir.h"

namespace app {

std::optional<std::filesystem::path> config_path(std::string_view file) {
  auto dir = config_dir();
  if (!dir) return std::nullopt;
  return *dir / std::filesystem::path(file);
}

}  // namespace app
