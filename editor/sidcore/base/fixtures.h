// For test programs only: how a test that reads the shared fixture folder stops when a file it
// needs is absent. Outside CI it skips, saying why; under CI=true it fails, so a green CI always
// means the real files were read.
#pragma once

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
