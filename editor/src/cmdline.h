// The command line: choosing between the window and the headless import, and reading
// the import's operands and options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* kImportUsage =
    "usage: morvane --import <song.sng|.sf2|.swm|.mid> <out.morvane> [--multiplier=N] [--subtune=N]";
// What --help prints.
inline constexpr const char* kUsage =
    "usage: morvane                  opens the editor window\n"
    "       morvane --import <song.sng|.sf2|.swm|.mid> <out.morvane> [--multiplier=N] [--subtune=N]\n"
    "       morvane --help";

// True when one argument is exactly "--help" or "-h" and none is "--import": an import's
// arguments are its operands, so "-h" among them is a usage error of the import.
bool wants_help(const std::vector<std::string>& args);

// True when one argument is exactly "--import", wherever it stands.
bool wants_import(const std::vector<std::string>& args);

// An unsigned decimal: an optional leading '+', then digits only, fitting in 64 bits.
std::optional<uint64_t> parse_unsigned(const std::string& text);

struct ImportArgs {
  std::vector<std::string> operands;  // arguments that do not begin with "--"
  std::optional<uint32_t> multiplier;  // low 32 bits of the first --multiplier=N
  uint64_t subtune = 0;                // the first --subtune=N, or 0
  bool filt_stop = false;              // PKX_FILT_STOP is exactly "1"
};

// Reads the import's arguments; `filt_stop_env` is PKX_FILT_STOP's value, or null when unset.
ImportArgs parse_import_args(const std::vector<std::string>& args, const char* filt_stop_env);

}  // namespace app
