// The program's configuration folder: XDG_CONFIG_HOME, else APPDATA, else $HOME/.config, and in
// it the folder "morvane"; none when none of the three is set.
#pragma once

#include <filesystem>
#include <optional>

namespace app {

std::optional<std::filesystem::path> config_dir();
// The folder of the recovery copies, "recover" in the configuration folder.
std::optional<std::filesystem::path> recover_dir();

}  // namespace app
