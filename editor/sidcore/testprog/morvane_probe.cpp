// A probe for tests and reviewers (not a user feature): exports, law reports, statistics, SID
// write traces and audio renders of a song through the real packer, player, CPU and chip.
// SONG is a .morvane project or any file the importer reads. Exit status 0 on success, 1 on a
// refusal, 2 on a usage error. A new command is one row of the table below and one function in
// its own probe_NAME.cpp.
#include <cstdio>
#include <string_view>

#include "probe_commands.h"

namespace {

struct Command {
  std::string_view name;
  std::string_view usage;  // the words after the command's name
  int min_args, max_args;  // words after the name
  int (*run)(probe::Args);
};

constexpr Command kCommands[] = {
    {"psid", "SONG OUT.sid", 2, 2, probe::psid},
    {"laws", "SONG", 1, 1, probe::laws},
    {"stats", "SONG", 1, 1, probe::stats},
    {"trace", "SONG FRAMES", 2, 2, probe::trace},
    {"render", "SONG OUT.wav|OUT.flac [--seconds N] [--stems]", 2, 5, probe::render},
    {"midi", "SONG OUT.mid", 2, 2, probe::midi},
};

int usage() {
  std::fputs("usage:", stderr);
  for (const Command& c : kCommands)
    std::fprintf(stderr, "\n  morvane_probe %.*s %.*s", int(c.name.size()), c.name.data(),
                 int(c.usage.size()), c.usage.data());
  std::fputs("\n", stderr);
  return probe::kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view name = argv[1];
  const int given = argc - 2;
  for (const Command& c : kCommands) {
    if (c.name != name) continue;
    if (given < c.min_args || given > c.max_args) return usage();
    const int status = c.run(probe::Args(argv + 2, static_cast<std::size_t>(given)));
    return status == probe::kUsageError ? usage() : status == probe::kSaid ? probe::kUsageError : status;
  }
  return usage();
}
