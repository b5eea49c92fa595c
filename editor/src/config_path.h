// A file in the configuration folder, the store's config_dir(): XDG_CONFIG_HOME, else APPDATA,
// else HOME/.config, then "morvane"; a variable set empty counts as unset.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace app {

// The path of `file` in the configuration folder; none when no variable names a folder.
std::optional<std::filesystem::path> config_path(std::string_view file);

}  // namespace app
