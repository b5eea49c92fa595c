/*
 * Builds one hover sentence from two counts and leaves out a count of zero, so 3 and 0 give
 * "Played by 3 instrument(s)." with no mention of commands.
 */
#include "views/instrument/played_by.h"

namespace app {

std::string played_by_text(uint64_t instruments, uint64_t commands) {
  const std::string by_instruments = std::to_string(instruments) + " instrument(s)";
  const std::string by_commands = std::to_string(commands) + " ARP command(s)";
  if (instruments == 0 && commands == 0) return "Nothing in the song plays it yet.";
  if (commands == 0) return "Played by " + by_instruments + ".";
  if (instruments == 0) return "Played by " + by_commands + ".";
  return "Played by " + by_instruments + " and " + by_commands + ".";
}

}  // namespace app
