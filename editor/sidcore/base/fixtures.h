// For test programs only: how a test that reads the shared fixture folder stops when a file it
// needs is absent. Outside CI it skips, saying why; under CI=true it fails, so a green CI always
// means the real files were read.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace morvane_testing {

inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Runs a shell command and gives its standard output; its wait status (-1 when it could not be
// started) goes to *status when asked for.
inline std::string run_command(const std::string& cmd, int* status = nullptr) {
  std::string out;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = ::pclose(p);
  if (status) *status = st;
  return out;
}

// Whether an outside tool the tests use as a judge is on the PATH.
inline bool have_tool(std::string_view tool) {
  int st = 0;
  run_command("command -v " + std::string(tool) + " >/dev/null 2>&1", &st);
  return st == 0;
}

}  // namespace morvane_testing

// Ends the test when `missing` holds: a skip, or a failure under CI=true. `why` is streamed.
#define MORVANE_NEED_FIXTURE(missing, why)                                              \
  do {                                                                                  \
    if (missing) {                                                                      \
      if (morvane_testing::under_ci()) {                                                \
        GTEST_FAIL() << why << " (the shared fixtures must be present under CI)";       \
      } else {                                                                          \
        GTEST_SKIP() << why << " (../shared/fixtures is not beside the checkout)";      \
      }                                                                                 \
    }                                                                                   \
  } while (0)

// As MORVANE_NEED_FIXTURE, for a file or folder that must exist.
#define MORVANE_NEED_FIXTURE_PATH(path, why) \
  MORVANE_NEED_FIXTURE(!std::filesystem::exists(path), why << ": " << (path))

// Ends the test when an outside tool is missing: a skip, or a failure under CI=true, where the
// project's script installs it.
#define MORVANE_NEED_TOOL(tool)                                                    \
  do {                                                                             \
    if (!morvane_testing::have_tool(tool)) {                                       \
      if (morvane_testing::under_ci())                                             \
        GTEST_FAIL() << (tool) << " is missing (scripts/install-deps installs it)"; \
      GTEST_SKIP() << (tool) << " is not installed";                               \
    }                                                                              \
  } while (0)
