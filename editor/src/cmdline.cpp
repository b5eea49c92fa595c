/*
 * Answers two questions about the argument list and reads the import's options in one pass.
 * wants_help asks wants_import first, so the import switch takes precedence. parse_import_args
 * hands the text after an option's "=" to parse_unsigned and turns a bad number into a default,
 * not an error.
 */
#include "cmdline.h"

#include <cstring>

namespace app {

bool wants_import(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--import") return true;
  return false;
}

bool wants_help(const std::vector<std::string>& args) {
  if (wants_import(args)) return false;
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

std::optional<uint64_t> parse_unsigned(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) return std::nullopt;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so v * 10 + d cannot wrap: with v = 1844674407370955161 a digit 5
    // still fits and a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

static bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

ImportArgs parse_import_args(const std::vector<std::string>& args, const char* filt_stop_env) {
  ImportArgs out;
  bool seen_subtune = false, seen_multiplier = false;
  for (const auto& a : args) {
    if (!starts_with(a, "--")) {
      out.operands.push_back(a);
    } else if (starts_with(a, "--subtune=") && !seen_subtune) {
      // Set before the number is read, so a malformed first option still shuts out later ones.
      seen_subtune = true;
      out.subtune = parse_unsigned(a.substr(10)).value_or(0);
    } else if (starts_with(a, "--multiplier=") && !seen_multiplier) {
      seen_multiplier = true;
      if (auto n = parse_unsigned(a.substr(13))) out.multiplier = static_cast<uint32_t>(*n);
    }
  }
  out.filt_stop = filt_stop_env != nullptr && std::strcmp(filt_stop_env, "1") == 0;
  return out;
}

}  // namespace app
