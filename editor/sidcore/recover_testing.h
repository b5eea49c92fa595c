// Test support for the recovery copy: a small project text the real reader opens, so the keeper's
// round trip can be tested apart from the project writer.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sidcore/recover.h"

namespace recover_testing {

// The whole content of a file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A version-4 project of one instrument whose name is the song's first instrument name.
inline std::string small_project(const std::string& name, uint32_t version = 4) {
  return "{\"version\":" + std::to_string(version) +
         ",\"params\":{\"volume\":15,\"filter\":0,\"speed\":6,\"barlength\":4,"
         "\"filter_voice\":0,\"tunestart\":0,\"tunelength\":1,\"tunerestart\":0,\"constant\":0,"
         "\"origin\":5},\"instruments\":[],\"pool\":[[0,0,0,0]],\"cmds\":[[0,0,0]],"
         "\"arrangement\":[[],[],[]],\"names\":[\"" +
         name + "\"]}";
}

inline app::CopyText small_copy_text() {
  return [](const app::RecoverWrite& w) {
    return small_project(w.song.names.empty() ? std::string() : w.song.names[0]);
  };
}

}  // namespace recover_testing
