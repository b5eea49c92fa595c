// Test helper: a GoatTracker song file built from its parts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace import::gt::testing {

using Row = std::array<uint8_t, 4>;

// The parts of a song file, which bytes() writes in file order without checking them, so a test
// can also describe a broken song. The defaults make a whole song: one subtune, one instrument, a
// two-row wave table and one pattern.
struct SongBytes {
  std::string ident = "GTS5";
  std::string title, author, copyright;
  // per subtune its three orderlists, each the entries (ending $FF) and the restart byte
  std::vector<std::vector<std::vector<uint8_t>>> subtunes{{{0x00, 0xFF, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0x00}}};
  // per instrument: ad, sr, wave, pulse, filter, vib param, vib delay, gate timer, first wave
  std::vector<std::array<uint8_t, 9>> instruments{{0x09, 0x00, 0x01, 0x00, 0x00, 0, 0, 2, 0x09}};
  // Matched to instruments by index; an instrument without an entry gets an empty name.
  std::vector<std::string> names;
  // Wave, pulse, filter and speed table, in that order. left[t] and right[t] must be equally long,
  // because the file has one count for both and it is taken from left.
  std::array<std::vector<uint8_t>, 4> left{std::vector<uint8_t>{0x41, 0xFF}, {}, {}, {}};
  std::array<std::vector<uint8_t>, 4> right{std::vector<uint8_t>{0x80, 0x00}, {}, {}, {}};
  std::vector<std::vector<Row>> patterns{{{0x60, 1, 0, 0}, {0xBD, 0, 0, 0}, {0xFF, 0, 0, 0}}};
  // Raw bytes after the last pattern, for extension blocks and trailing data.
  std::vector<uint8_t> tail;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(ident.begin(), ident.end());
    // Fixes the header at 100 bytes, zero filled, so short text fields come out padded.
    b.resize(100, 0);
    for (std::size_t i = 0; i < title.size() && i < 32; ++i) b[4 + i] = uint8_t(title[i]);
    for (std::size_t i = 0; i < author.size() && i < 32; ++i) b[36 + i] = uint8_t(author[i]);
    for (std::size_t i = 0; i < copyright.size() && i < 32; ++i) b[68 + i] = uint8_t(copyright[i]);
    b.push_back(uint8_t(subtunes.size()));
    for (const auto& sub : subtunes)
      for (const auto& list : sub) {
        // The length byte leaves out the restart byte: {$00, $FF, $00} is written with length 2.
        // An empty list would wrap to 255.
        b.push_back(uint8_t(list.size() - 1));
        b.insert(b.end(), list.begin(), list.end());
      }
    b.push_back(uint8_t(instruments.size()));
    for (std::size_t i = 0; i < instruments.size(); ++i) {
      b.insert(b.end(), instruments[i].begin(), instruments[i].end());
      std::string name = i < names.size() ? names[i] : "";
      // The name field is 16 bytes wide: longer names are cut, shorter ones filled with zeros.
      name.resize(16, '\0');
      b.insert(b.end(), name.begin(), name.end());
    }
    for (std::size_t t = 0; t < 4; ++t) {
      b.push_back(uint8_t(left[t].size()));
      b.insert(b.end(), left[t].begin(), left[t].end());
      b.insert(b.end(), right[t].begin(), right[t].end());
    }
    b.push_back(uint8_t(patterns.size()));
    for (const auto& p : patterns) {
      b.push_back(uint8_t(p.size()));
      for (const Row& r : p) b.insert(b.end(), r.begin(), r.end());
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  }
};

}  // namespace import::gt::testing
