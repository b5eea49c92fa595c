// The process entry: the headless import or the editor window.
#include "cmdline.h"
#include "import_cli.h"
#include "window_main.h"

#include "sidcore/base/dev_switch.h"
#include "sidcore/store/image_backend.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int run_import(const std::vector<std::string>& args) {
  const auto filt_stop = morvane::dev_switch("PKX_FILT_STOP");
  return app::run_import(args, filt_stop ? filt_stop->c_str() : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a pipe whose reader is gone (a sound server that dropped this client) fails with
  // EPIPE for the writer to handle: it must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Every republish of the store builds the song's player image from here on.
  lib::install_image_backend();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (app::wants_help(args)) {
    std::printf("%s\n", app::kUsage);
    return 0;
  }
  if (!app::wants_import(args)) {
    int status = app::run_window();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);  // at once: other threads are not waited for
  }
  int status = run_import(args);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}
