// For the render's test programs: a temporary folder, and the samples of a WAV file written.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sidcore/base/temp_dir.h"

namespace render_testing {

// A fresh folder under TMPDIR, removed with everything in it at the end of its scope.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = morvane_testing::make_temp_dir("morvane_render_");
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The 16-bit samples of a WAV file's data chunk (none without one).
inline std::vector<int16_t> wav_samples(const std::filesystem::path& p) {
  const std::string b = slurp(p);
  for (std::size_t at = 12; at + 8 <= b.size();) {
    uint32_t len = 0;
    std::memcpy(&len, b.data() + at + 4, 4);
    if (b.compare(at, 4, "data") == 0) {
      std::vector<int16_t> out(std::min<std::size_t>(len, b.size() - at - 8) / 2);
      std::memcpy(out.data(), b.data() + at + 8, out.size() * 2);
      return out;
    }
    at += 8 + len + (len & 1);
  }
  return {};
}

}  // namespace render_testing
