// The program's configuration folder: XDG_CONFIG_HOME, else APPDATA, else $HOME/.config, and in
// it the folder "morvane"; none when none of the three is set.
//
// Thread contract: any thread; each call reads the environment afresh and keeps nothing.
#pragma once

#include <filesystem>
#include <optional>

namespace app {

// Any thread: the configuration folder (not created here).
std::optional<std::filesystem::path> config_dir();
// Any thread: the folder of the recovery copies, "recover" in the configuration folder.
std::optional<std::filesystem::path> recover_dir();

}  // namespace app
