// The process entry: the headless import or the editor window.
#include "cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int run_import(const std::vector<std::string>& args) {
  app::ImportArgs ia = app::parse_import_args(args, std::getenv("PKX_FILT_STOP"));
  if (ia.operands.size() != 2) {
    std::fprintf(stderr, "%s\n", app::kImportUsage);
    return 2;
  }
  std::fprintf(stderr, "%s: the importers are not built yet\n", ia.operands[0].c_str());
  return 2;
}

int run_window() {
  std::printf("Morvane: the editor window is not built yet.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = app::wants_import(args) ? run_import(args) : run_window();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}
