/*
 * Turns a finished take into one line of JSON and stores it as a new file in a folder. Small
 * helpers each render one value as text; the lap text joins their results, and the log text joins
 * the laps with the settings and names. Nothing sorts or checks the JSON afterwards, so the order
 * of the appends is the order of the keys. The writer builds the whole text first, then looks for
 * a free name, writes a temporary file beside it and renames that. Failures come back as error
 * text, not through errno or an error code.
 */
#include "live/take_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

namespace live {

namespace {

// Positions and milliseconds are written with a fraction part (twelve as 12.0); a value that is
// no finite number, which JSON has no word for, as null.
std::string float_text(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;  // the shortest text that reads back
  std::string s(buf, end);
  // Whole numbers come out of to_chars bare, so 12 gets ".0"; text such as 1e+20 already has an
  // exponent and stays as it is.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// The length of the well-formed UTF-8 character at the start of `s` (no overlong form, no
// surrogate, nothing past U+10FFFF); 0 when it starts with none.
std::size_t utf8_char_length(std::string_view s) {
  // Needs a non-empty `s`, since byte 0 is read without a check.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  // Only the second byte has a range that depends on the first; later bytes take the plain 0x80 to
  // 0xBF. For example, ED A0 80 gives 0 because A0 is above the 0x9F limit set for ED.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  // The size test must come first: it keeps the reads of the second and later bytes inside the
  // view when a character is cut off at the end.
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

// A JSON string: the control characters, '"' and '\\' escaped, UTF-8 characters as they are, and
// each byte that starts no UTF-8 character (a file or port name in another encoding) as U+FFFD,
// so the log stays JSON whatever the names hold.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  std::string_view rest = s;
  while (!rest.empty()) {
    const char c = rest[0];
    if (c == '"' || c == '\\') {
      out += '\\', out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else if (const std::size_t n = utf8_char_length(rest)) {
      out.append(rest.substr(0, n));
      rest.remove_prefix(n);
      continue;
    } else {
      // Only this one byte is dropped, and the scan resumes at the next. ED A0 80 thus becomes
      // three replacement marks, while a valid character after a bad byte is still kept.
      out += "\\ufffd";
    }
    rest.remove_prefix(1);
  }
  return out + "\"";
}

// The comma goes before each item but the first, so an empty list gives "[]". `each` must return a
// std::string for the joining to compile.
template <class T, class F>
std::string array_of(const std::vector<T>& items, F&& each) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + each(items[i]);
  return out + "]";
}

std::string bytes_text(const std::vector<uint8_t>& b) {
  return array_of(b, [](uint8_t v) { return std::to_string(v); });
}

std::string local_stamp(std::chrono::system_clock::time_point at, const char* format) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// "%Y-%m-%d %H:%M:%S %:z": the zone's offset with a colon.
std::string started_text(std::chrono::system_clock::time_point at) {
  std::string s = local_stamp(at, "%Y-%m-%d %H:%M:%S %z");
  // %z gives the offset as +hhmm, so the colon goes before the last two digits: +0130 becomes
  // +01:30.
  if (s.size() >= 4) s.insert(s.size() - 2, ":");
  return s;
}

// A note is an array without keys, so a reader depends on this order of fields.
std::string note_text(const TakeNote& n) {
  return "[" + float_text(n.position) + "," + std::to_string(n.frame) + "," + std::to_string(n.note) + "," +
         std::to_string(n.instrument) + "," + (n.tie ? "true" : "false") + "," + std::to_string(n.chord) + "]";
}

// Offsets keep their sign here: 0, -5, 4 is written as [0,-5,4], not as the signed bytes the
// song's arpeggio stores.
std::string chord_text(const TakeChord& c) {
  std::string cells = "[";
  for (std::size_t i = 0; i < c.offsets.size(); ++i) cells += (i ? "," : "") + std::to_string(int(c.offsets[i]));
  return "{\"cells\":" + cells + "],\"speed\":" + std::to_string(c.speed) + "}";
}

std::string clip_text(const TakeClip& c) {
  return "{\"commands\":" + bytes_text(c.cells) + ",\"pattern\":" + bytes_text(c.steps) +
         ",\"start\":" + std::to_string(c.start) + ",\"voice\":" + std::to_string(c.voice) + "}";
}

// The name index is capped at 6 to stay inside the table. Kinds 4 and up end after the port, with
// no channel or data. A control change splits its data into number and value: 0x4007 is written as
// 7,64.
std::string midi_text(const TakeRawMidi& m) {
  static constexpr const char* kNames[] = {"on", "off", "cc", "bend", "start", "continue", "stop"};
  std::string s = "[" + quoted(kNames[std::min<uint8_t>(m.kind, 6)]) + "," + std::to_string(m.micros) + "," +
                  float_text(m.position) + "," + std::to_string(m.frame) + "," + std::to_string(m.port);
  if (m.kind <= 1 || m.kind == 3) s += "," + std::to_string(m.channel) + "," + std::to_string(m.data);
  if (m.kind == 2) s += "," + std::to_string(m.channel) + "," + std::to_string(m.data & 0xFF) + "," + std::to_string(m.data >> 8 & 0xFF);
  return s + "]";
}

// The notes, plays and wheel arrays hold one entry per voice even when a voice has nothing, as in
// [[],[],[]], so the index is the voice. A new key has to be inserted at its place in byte order.
std::string lap_text(const TakeLogLap& l) {
  std::string notes = "[";
  for (std::size_t v = 0; v < 3; ++v) notes += (v ? "," : "") + array_of(l.notes[v], note_text);
  notes += "]";
  std::string s = "{\"clips\":" + array_of(l.clips, clip_text);
  s += ",\"finish\":" + float_text(l.finish);
  s += ",\"grid\":[" + std::to_string(l.grid.length) + "," + std::to_string(l.grid.phase) + "]";
  s += std::string(",\"kept\":") + (l.kept ? "true" : "false");
  s += ",\"lead\":" + std::to_string(l.lead) + ",\"midi\":" + array_of(l.midi, midi_text) + ",\"notes\":" + notes;
  std::string plays = "[";
  for (std::size_t v = 0; v < 3; ++v)
    plays += (v ? "," : "") + array_of(l.plays[v], [](const std::pair<uint32_t, uint32_t>& p) {
               return "[" + std::to_string(p.first) + "," + std::to_string(p.second) + "]";
             });
  s += ",\"plays\":" + plays + "],\"room\":";
  s += l.timing.delays ? "[" + std::to_string(l.timing.longest) + "," + std::to_string(l.timing.scale) + "]" : "null";
  s += ",\"span\":";
  s += l.span ? "[" + std::to_string(l.span->first) + "," + std::to_string(l.span->second) + "]" : "null";
  std::string wheel = "[";
  for (std::size_t v = 0; v < 3; ++v)
    wheel += (v ? "," : "") + array_of(l.wheel[v], [](const std::pair<double, float>& p) {
               // The float is widened before printing, so the text is the shortest for the double:
               // 0.85f appears as 0.8500000238418579.
               return "[" + float_text(p.first) + "," + float_text(double(p.second)) + "]";
             });
  s += ",\"stick\":" + array_of(l.stick, [](const TakeStick& t) {
         return "[" + float_text(t.position) + "," + (t.state ? "true" : "false") + "]";
       });
  s += std::string(",\"stick_held\":") + (l.stick_held ? "true" : "false") + ",\"wheel\":" + wheel + "]}";
  return s;
}

// T is deduced from the member pointer, so 8-bit and 16-bit settings share this helper. With no
// song, each setting read through it becomes null.
template <class T>
std::string or_null(const std::optional<TakeLogSong>& song, T TakeLogSong::*field) {
  return song ? std::to_string((*song).*field) : "null";
}

// Writes the text to `tmp` whole and flushes it to the disk before the caller moves it into
// place, so a crash never leaves a log cut short under its final name; the error text otherwise
// (the temporary removed).
std::optional<std::string> write_synced(const std::filesystem::path& tmp, std::string_view text) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return tmp.string() + ": " + std::strerror(errno);
  // The error number is passed in by value because close and unlink may change errno before the
  // message is made.
  const auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return tmp.string() + ": " + std::strerror(err);
  };
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // write may take only part of the text, so the loop goes on with what is left.
    text.remove_prefix(std::size_t(n));
  }
  if (::fsync(fd) != 0) return fail(errno);
  // On Linux the descriptor is released even when close reports an error, so this path does not go
  // through `fail`, which would close it a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return tmp.string() + ": " + std::strerror(err);
  }
  return std::nullopt;
}

}  // namespace

// Clips, wheel or stick data alone do not count, and a log without laps gives false.
bool take_log_worth_writing(const TakeLog& log) {
  for (const TakeLogLap& l : log.laps) {
    if (!l.midi.empty()) return true;
    for (const auto& voice : l.notes)
      if (!voice.empty()) return true;
  }
  return false;
}

// Keys are in byte order by hand: "not_written" precedes "note_delay" because '_' (0x5F) sorts
// before 'e' (0x65).
std::string take_log_text(const TakeLog& log) {
  std::string s = "{\"bend_range\":" + std::to_string(log.bend_range);
  s += ",\"chords\":" + array_of(log.chords, chord_text) + ",\"click_delay_ms\":" + float_text(log.click_delay_ms);
  s += ",\"editor\":\"0.1.0\",\"format\":\"Morvane take log\",\"key_delay_ms\":";
  s += log.key_delay_ms ? float_text(*log.key_delay_ms) : "null";
  s += ",\"loop_take\":" + or_null(log.song, &TakeLogSong::loop_take);
  s += std::string(",\"low_latency\":") + (log.low_latency ? "true" : "false");
  s += ",\"multispeed_mode\":" + or_null(log.song, &TakeLogSong::multispeed_mode);
  s += ",\"not_written\":" + (log.not_written ? quoted(*log.not_written) : std::string("null"));
  s += ",\"note_delay\":" + or_null(log.song, &TakeLogSong::note_delay);
  s += ",\"os\":\"linux\",\"ports\":" + array_of(log.ports, quoted);
  s += ",\"song\":" + (log.song_file ? quoted(*log.song_file) : std::string("null"));
  s += ",\"speed\":" + or_null(log.song, &TakeLogSong::speed);
  s += ",\"started\":" + quoted(started_text(log.started));
  s += ",\"stretches\":" + array_of(log.laps, lap_text);
  s += ",\"swing\":" + or_null(log.song, &TakeLogSong::swing);
  s += ",\"tempo_calls\":" + or_null(log.song, &TakeLogSong::tempo_calls);
  s += ",\"version\":1,\"vib\":[" + std::to_string(log.vib[0]) + "," + std::to_string(log.vib[1]) + "]";
  s += ",\"voices\":" + std::to_string(log.voices) + "}";
  return s;
}

TakeLogWritten write_take_log_file(const std::filesystem::path& folder, const TakeLog& log) {
  namespace fs = std::filesystem;
  const std::string text = take_log_text(log);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error code is tested, not the return value, which is also false when the folder already
  // exists.
  if (ec) return {std::nullopt, "the folder " + folder.string() + " could not be made: " + ec.message()};
  const std::string stamp = local_stamp(log.started, "%Y-%m-%d-%H%M%S");
  // The first try has no number: take-{stamp}.json, then take-{stamp}-2.json, up to -1000. Takes
  // started in the same second share a stamp and are told apart this way.
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = n == 1 ? "take-" + stamp + ".json" : "take-" + stamp + "-" + std::to_string(n) + ".json";
    const fs::path path = folder / name;
    if (fs::exists(path, ec)) continue;
    const fs::path tmp = folder / (name + ".tmp");
    if (auto error = write_synced(tmp, text)) return {std::nullopt, std::move(*error)};
    // The name is taken only once the whole text is in; a file that appeared meanwhile stays.
    if (fs::exists(path, ec)) {
      fs::remove(tmp, ec);
      continue;
    }
    // A POSIX rename replaces an existing target, hence the second look at the name just before.
    // Both paths lie in the same folder, so it is a plain move.
    fs::rename(tmp, path, ec);
    if (ec) {
      // The message is built before the removal, which reuses `ec` and would overwrite the reason.
      const std::string error = path.string() + ": " + ec.message();
      fs::remove(tmp, ec);
      return {std::nullopt, error};
    }
    return {name, {}};
  }
  return {std::nullopt, "a thousand logs named take-" + stamp + " are in " + folder.string() + " already"};
}

}  // namespace live
