// The take log's writer: a log whose song file and port names hold any bytes and whose positions
// and delays are any doubles (infinities and NaN among them) is one line of JSON that a strict
// reader and the program's own take; a name that is UTF-8 text reads back as it was.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "live/take_log.h"
#include "sidcore/files/json_text.h"

namespace {

struct Bytes {
  const uint8_t* at;
  size_t left;
  double number() {
    double v = 0;
    if (left >= sizeof v) {
      std::memcpy(&v, at, sizeof v);
      at += sizeof v, left -= sizeof v;
    }
    return v;
  }
  std::string name() {
    const size_t n = left ? std::min<size_t>(at[0], left - 1) : 0;
    std::string s = left ? std::string(reinterpret_cast<const char*>(at + 1), n) : std::string();
    if (left) at += n + 1, left -= n + 1;
    return s;
  }
};

bool utf8(const std::string& s) {
  try {
    (void)nlohmann::json(s).dump();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  live::TakeLog log;
  log.song_file = in.name();
  log.ports = {in.name(), in.name()};
  log.not_written = in.name();
  log.click_delay_ms = in.number();
  log.key_delay_ms = in.number();
  live::TakeLogLap lap;
  lap.finish = in.number();
  lap.notes[0] = {{in.number(), 0, 1, 37, 0, 0}};
  const double semitones = in.number();
  const float f = std::isfinite(semitones) && std::fabs(semitones) > std::numeric_limits<float>::max()
                      ? std::copysign(std::numeric_limits<float>::infinity(), float(semitones > 0 ? 1 : -1))
                      : float(semitones);
  lap.wheel[1] = {{in.number(), f}};
  lap.midi = {{1, in.number(), 0, 1, 0, 0, 60}};
  log.laps = {lap};
  const std::string text = live::take_log_text(log);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (...) {
    __builtin_trap();
  }
  if (text.find('\n') != std::string::npos) __builtin_trap();
  // The program's own JSON reader takes it too.
  if (!json::parse_json_value(text)) __builtin_trap();
  for (const auto& [key, name] : {std::pair{"song", *log.song_file}, std::pair{"not_written", *log.not_written}})
    if (utf8(name) && j[key] != name) __builtin_trap();
  for (std::size_t k = 0; k < log.ports.size(); ++k)
    if (utf8(log.ports[k]) && j["ports"][k] != log.ports[k]) __builtin_trap();
  return 0;
}
