// Test support: a config folder of the test's own under TMPDIR (XDG_CONFIG_HOME points there
// for the test's life; APPDATA and HOME are put back afterwards).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui_testing {

class ConfigFolder {
 public:
  ConfigFolder() {
    const char* tmp = std::getenv("TMPDIR");
    base_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
            ("morvane-keys-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_);
    for (const char* v : {"XDG_CONFIG_HOME", "APPDATA", "HOME"}) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", base_.c_str(), 1);
  }
  ~ConfigFolder() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  ConfigFolder(const ConfigFolder&) = delete;
  ConfigFolder& operator=(const ConfigFolder&) = delete;
  // The program's own folder in it, where keys.txt goes.
  std::filesystem::path folder() const { return base_ / "morvane"; }
  std::filesystem::path base() const { return base_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path base_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

}  // namespace ui_testing
