#include "live/midi_settings.h"

#include "ui/text_util.h"

#include "sidcore/base/read_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace live {

bool ControllerSettings::at_defaults() const {
  return listen && notes && voices == 0 && bindings.empty() &&
         std::all_of(keys.begin(), keys.end(), [](auto r) { return r.first == 0 && r.second == 127; });
}

namespace {

void voice_words(uint8_t mask, std::string& out) {
  for (uint8_t v = 0; v < 3; ++v)
    if ((mask >> v) & 1u) out += " " + std::to_string(v + 1);
}

// One or more ASCII digits after an optional single "+", at most `limit`.
std::optional<uint64_t> whole(std::string_view w, uint64_t limit) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  if (w.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = uint64_t(c - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (v > limit) return std::nullopt;
  return v;
}

uint8_t voice_set(const std::vector<std::string_view>& w) {
  uint8_t mask = 0;
  for (std::size_t i = 1; i < w.size(); ++i)
    if (auto v = whole(w[i], std::numeric_limits<uint64_t>::max()); v && *v >= 1 && *v <= 3)
      mask = uint8_t(mask | (1u << (*v - 1)));
  return mask;
}

// A controller's name goes on its "controller " line as it is when the line gives it back so:
// UTF-8 text with no line break or other control character. Any other name (a port name in
// another encoding, one with a line feed or ending in a CR) goes as "controller_hex " and two
// hex digits a byte, so every name comes back byte for byte.
bool plain_name(std::string_view name) {
  if (!ui_text::valid_utf8(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
}

std::string hex_name(std::string_view name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

int hex_digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The name a "controller_hex " line's digits give; none for an odd count or a piece that is no
// hex digit.
std::optional<std::string> name_of_hex(std::string_view digits) {
  if (digits.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
  }
  return out;
}

}  // namespace

void write_midi_bindings(const std::vector<keys::MidiBinding>& bindings, std::string& out) {
  for (const keys::MidiBinding& b : bindings) {
    const keys::ActionDef* def = keys::action_def(b.action);
    out += b.type == 1 ? "note " : "cc ";
    out += std::to_string(b.channel) + " " + std::to_string(b.number) + " ";
    if (def) out += def->id;
    out += "\n";
  }
}

std::string midi_settings_text(const MidiSettings& s) {
  std::string out = "bend_range " + std::to_string(s.bend_range) + "\n";
  out += "stick_vib " + std::to_string(s.stick_vib[0]) + " " + std::to_string(s.stick_vib[1]) + "\n";
  if (s.take_logs) out += "take_log on\n";
  if (s.computer_voices & 7) {
    out += "computer_voices";
    voice_words(s.computer_voices, out);
    out += "\n";
  }
  write_midi_bindings(s.global, out);
  for (const ControllerSettings& c : s.controllers) {
    if (c.at_defaults()) continue;
    out += plain_name(c.name) ? "controller " + c.name + "\n" : "controller_hex " + hex_name(c.name) + "\n";
    if (!c.listen) out += "listen off\n";
    if (!c.notes) out += "notes off\n";
    if (c.voices & 7) {
      out += "voices";
      voice_words(c.voices, out);
      out += "\n";
    }
    for (uint8_t v = 0; v < 3; ++v)
      if (c.keys[v].first != 0 || c.keys[v].second != 127)
        out += "keys " + std::to_string(v + 1) + " " + std::to_string(c.keys[v].first) + " " +
               std::to_string(c.keys[v].second) + "\n";
    write_midi_bindings(c.bindings, out);
  }
  return out;
}

MidiSettings read_midi_settings(std::string_view text, std::array<uint8_t, 2> stick) {
  MidiSettings s;
  std::optional<uint64_t> bend;
  std::optional<std::array<uint8_t, 2>> vib;
  ControllerSettings* latest = nullptr;
  // The lines of a "controller_hex " line that does not read belong to no controller: they are
  // read into this one and dropped with it, rather than given to the controller before.
  ControllerSettings unread;
  for (std::string_view line : ui_text::lines_of(text)) {
    // A controller line keeps its name's bytes whatever they are (a port's name in another
    // encoding, as an earlier writer put it down).
    if (line.starts_with("controller ")) {
      ControllerSettings c;
      c.name = std::string(line.substr(11));
      s.controllers.push_back(std::move(c));
      latest = &s.controllers.back();
      continue;
    }
    if (line.starts_with("controller_hex ")) {
      if (auto name = name_of_hex(ui_text::trim(line.substr(15)))) {
        ControllerSettings c;
        c.name = std::move(*name);
        s.controllers.push_back(std::move(c));
        latest = &s.controllers.back();
      } else {
        unread = {};
        latest = &unread;
      }
      continue;
    }
    // Any other line that is not UTF-8 text is skipped; the others apply.
    if (!ui_text::valid_utf8(line)) continue;
    const std::vector<std::string_view> w = ui_text::words_of(line);
    if (w.empty()) continue;
    const std::string_view k = w[0];
    if (k == "take_log") {
      s.take_logs = w.size() > 1 && w[1] == "on";
    } else if (k == "stick_vib") {
      if (w.size() < 3) continue;
      auto a = whole(w[1], 255), b = whole(w[2], 255);
      if (a && b) vib = std::array<uint8_t, 2>{uint8_t(*a), uint8_t(*b)};
    } else if (k == "bend_range") {
      if (w.size() < 2) continue;
      if (auto v = whole(w[1], 255)) bend = *v;
    } else if (k == "computer_voices") {
      s.computer_voices = voice_set(w);
    } else if (k == "listen" || k == "notes") {
      if (!latest) continue;
      const bool on = !(w.size() > 1 && w[1] == "off");
      (k == "listen" ? latest->listen : latest->notes) = on;
    } else if (k == "voices") {
      if (latest) latest->voices = voice_set(w);
    } else if (k == "keys") {
      if (!latest || w.size() < 4) continue;
      auto v = whole(w[1], std::numeric_limits<uint64_t>::max());
      auto lo = whole(w[2], 255), hi = whole(w[3], 255);
      if (!v || *v < 1 || *v > 3 || !lo || !hi || *lo > *hi || *hi > 127) continue;
      latest->keys[*v - 1] = {uint8_t(*lo), uint8_t(*hi)};
    } else if (k == "cc" || k == "note") {
      if (w.size() < 4) continue;
      auto ch = whole(w[1], 255), num = whole(w[2], 255);
      const keys::ActionDef* def = keys::action_def_by_id(w[3]);
      if (!ch || !num || !def || def->action.is_note()) continue;
      keys::MidiBinding b{uint8_t(k == "note" ? 1 : 0), uint8_t(*ch), uint8_t(*num), def->action};
      (latest ? latest->bindings : s.global).push_back(b);
    }
  }
  s.bend_range = !bend ? 2 : *bend == 0 ? 1 : *bend > 24 ? 24 : uint8_t(*bend);
  if (vib) {
    std::array<uint8_t, 2> v = *vib;
    if ((v[0] & 0x7F) < 2) v[0] = uint8_t((v[0] & 0x80) | 2);
    if ((v[0] & 0x80) && v[1] > 127) v[1] = 127;
    s.stick_vib = v;
  } else {
    s.stick_vib = stick;
  }
  return s;
}

MidiSettings read_midi_settings_file(const std::filesystem::path& path, std::array<uint8_t, 2> stick) {
  auto read = morvane::read_user_file(path);
  if (read) return read_midi_settings(*read, stick);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    std::string reason = read.error();
    if (reason == morvane::too_large_reason(morvane::kMaxUserFileBytes))
      reason = "it is larger than " + std::to_string(morvane::kMaxUserFileBytes >> 20) +
               " MB, more than a settings file holds";
    const std::string name = path.filename().string();
    if (auto aside = morvane::set_aside(path))
      std::fprintf(stderr, "%s: %s; the defaults stay, the file is kept as %s\n", name.c_str(), reason.c_str(),
                   aside->filename().c_str());
    else
      std::fprintf(stderr, "%s: %s; the defaults stay\n", name.c_str(), reason.c_str());
  }
  return read_midi_settings({}, stick);
}

}  // namespace live
