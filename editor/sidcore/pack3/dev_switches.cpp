/*
 * Reads the named switches once into a function-local static, so a later change to the environment
 * goes unnoticed, and turns them back into report lines. The trim switch stays raw text until a
 * table asks for it: trim_for takes it from that shared set, and trim_in walks its entries afresh
 * on each call. Numbers that do not read make an entry count as absent, not as an error.
 */
#include "sidcore/pack3/dev_switches.h"

#include "sidcore/base/dev_switch.h"

namespace pack3 {
namespace {

std::optional<std::string> env(const char* name) { return morvane::dev_switch(name); }

// A decimal number with an optional leading "+", at most 32 bits.
std::optional<uint32_t> number(std::string_view s) {
  // One sign at most is dropped: "+12" reads as 12, while "+" alone leaves nothing and is refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Tested after each digit, so v fits 32 bits before the next multiply and the 64-bit sum
    // cannot wrap, however long the text.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(v);
}

}  // namespace

const DevSwitches& dev_switches() {
  static const DevSwitches s = [] {
    DevSwitches d;
    d.trim = env("PKX_TRIM");
    d.filt_stop = env("PKX_FILT_STOP");
    d.instr_by_use = env("PKX_INSTR_BY_USE");
    d.bake = env("PKX_BAKE");
    d.fuse_debug = env("FUSE_DEBUG");
    d.flat = env("PKX_FLAT");
    d.compact = env("PKX_COMPACT");
    d.blob_pad = env("PKX_BLOB_PAD");
    d.state = env("PKX_STATE");
    return d;
  }();
  return s;
}

std::vector<std::string> dev_switch_lines(const DevSwitches& s) {
  const std::pair<const char*, const std::optional<std::string>*> all[] = {
      {"PKX_TRIM", &s.trim},       {"PKX_FILT_STOP", &s.filt_stop},
      {"PKX_INSTR_BY_USE", &s.instr_by_use}, {"PKX_BAKE", &s.bake},
      {"FUSE_DEBUG", &s.fuse_debug}, {"PKX_FLAT", &s.flat},
      {"PKX_COMPACT", &s.compact}, {"PKX_BLOB_PAD", &s.blob_pad},
      {"PKX_STATE", &s.state},
  };
  std::vector<std::string> out;
  // A switch set to empty text still gets its line, ending in "=".
  for (const auto& [name, value] : all)
    if (*value) out.push_back(std::string("  developer switch ") + name + "=" + **value);
  return out;
}

std::optional<std::pair<uint32_t, uint32_t>> trim_in(std::string_view value, std::string_view name) {
  while (true) {
    const std::size_t comma = value.find(',');
    const std::string_view entry = value.substr(0, comma);
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (entry.substr(0, eq) == name) {
      const std::string_view part = entry.substr(eq + 1);
      const std::size_t colon = part.find(':');
      if (colon == std::string_view::npos) {
        // An unreadable number falls through to the next entry, so for A the value "A=x,A=5" gives
        // (0, 5); the first readable entry wins.
        if (auto len = number(part)) return std::make_pair(uint32_t(0), *len);
      } else {
        auto start = number(part.substr(0, colon));
        auto len = number(part.substr(colon + 1));
        if (start && len) return std::make_pair(*start, *len);
      }
    }
    if (comma == std::string_view::npos) return std::nullopt;
    value.remove_prefix(comma + 1);
  }
}

std::optional<std::pair<uint32_t, uint32_t>> trim_for(std::string_view name) {
  const auto& s = dev_switches();
  if (!s.trim) return std::nullopt;
  return trim_in(*s.trim, name);
}

}  // namespace pack3
