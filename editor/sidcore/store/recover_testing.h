// Test support for the recovery copy: a small project text the real reader opens, so the keeper's
// round trip can be tested apart from the project writer.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sidcore/files/read_test_util.h"
#include "sidcore/store/recover.h"

namespace recover_testing {

// The whole content of a file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using testutil::small_project;

inline app::CopyText small_copy_text() {
  return [](const app::RecoverWrite& w) {
    return small_project(w.song.names.empty() ? std::string() : w.song.names[0]);
  };
}

}  // namespace recover_testing
