// A second instance for the recovery tests. XDG_CONFIG_HOME names its configuration folder.
//   recover_child hold NAME   keeps an unsaved song NAME with its copy written, then waits
//   recover_child exit NAME   the same, then closes the keeper and ends normally
//   recover_child start       starts as the editor does and prints the status it shows
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "sidcore/store/config_dir.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/recover.h"
#include "sidcore/store/recover_testing.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool keep_copy(app::RecoveryStart& r, const std::string& name) {
  lib::new_song(Song::new_song());
  lib::edit_song("Rename", [&](Song& s) { s.names[0] = name; });
  app::recovery_frame(*r.keeper, r.trigger, 0.0, false, std::nullopt, std::nullopt);
  auto copy = app::stem_file(r.keeper->stem, ".morvane");
  for (int i = 0; i < 5000 && !std::filesystem::exists(copy); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::filesystem::exists(copy);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  auto folder = app::recover_dir();
  if (!folder) return 2;
  app::RecoveryStart r = app::start_recovery(*folder, recover_testing::small_copy_text());
  if (mode == "start") {
    say("STATUS " + (r.status ? r.status->code + " " + r.status->text : std::string("none")));
    say("NAME " + lib::with_song([](const Song* s) { return s ? s->names[0] : std::string(); }));
    if (r.keeper) app::close_recovery_keeper(*r.keeper);
    return 0;
  }
  if (argc < 3 || !r.keeper || !keep_copy(r, argv[2])) return 1;
  say("ready " + r.keeper->stem.string());
  if (mode == "exit") {
    app::close_recovery_keeper(*r.keeper);
    say("closed");
    return 0;
  }
  for (;;) pause();
}
