// The headless import: one song file converted to a project file, the report printed, and an
// exit status (0 converted, 1 refused, 2 wrong operands or a file that cannot be read or written).
#pragma once

#include <string>
#include <vector>

namespace app {

// Runs the import for the process arguments; `filt_stop_env` is PKX_FILT_STOP's value or null.
int run_import(const std::vector<std::string>& args, const char* filt_stop_env);

}  // namespace app
