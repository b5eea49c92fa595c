// For test programs only: a fresh folder for a test's files under TMPDIR (the system's temporary
// folder, /tmp when TMPDIR is unset or names no folder).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace morvane_testing {

// Makes PREFIX followed by six random characters in the temporary folder and gives its path;
// an empty path when it could not be made.
inline std::filesystem::path make_temp_dir(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec || !std::filesystem::is_directory(base, ec)) base = "/tmp";
  std::string tmpl = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

// The folder a screenshot test writes its pictures to: one of this test program's own under
// TMPDIR, made on first use and left in place so that the pictures can be looked at; two runs
// at once never write each other's. Falls back to the temporary folder itself.
inline const std::filesystem::path& picture_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = make_temp_dir("morvane-pictures-");
    std::error_code ec;
    return d.empty() ? std::filesystem::temp_directory_path(ec) : d;
  }();
  return dir;
}

// A picture's path in picture_dir().
inline std::string picture_path(std::string_view name) { return (picture_dir() / std::string(name)).string(); }

}  // namespace morvane_testing
