// Test helper: a one-subtune SID-Wizard file built from its parts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace import::swm::testing {

// A one-subtune SID-Wizard file: voice 1 plays pattern 1 once, voices 2 and 3 are empty.
struct SwmBytes {
  uint8_t frame_speed = 1;
  std::vector<uint8_t> pattern;  // packed rows
  uint32_t unpacked = 0, rows = 0;
  std::vector<std::vector<uint8_t>> bodies;
  std::array<uint8_t, 2> funktempo{0x86, 0x00};
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(66, 0);
    b[2] = 'S', b[3] = 'W', b[4] = 'M', b[5] = '1';
    b[6] = frame_speed;
    b[14] = 3, b[15] = 1, b[16] = uint8_t(bodies.size());
    b.insert(b.end(), {0x01, 0xFE, 0x02, 0xFE, 0x01, 0xFE, 0x01});
    b.insert(b.end(), pattern.begin(), pattern.end());
    b.push_back(uint8_t(unpacked + 1));
    b.push_back(uint8_t(rows));
    for (const auto& body : bodies) {
      b.insert(b.end(), body.begin(), body.end());
      b.push_back(uint8_t(body.size()));
      b.insert(b.end(), 8, ' ');
    }
    b.insert(b.end(), funktempo.begin(), funktempo.end());
    return b;
  }
  // A note with an instrument (2 bytes), or with a big effect and its parameter (4 bytes).
  void note(uint8_t n, uint8_t instrument) {
    pattern.insert(pattern.end(), {uint8_t(0x80 | n), instrument});
    unpacked += 2, ++rows;
  }
  void note(uint8_t n, uint8_t instrument, uint8_t effect, uint8_t param) {
    pattern.insert(pattern.end(), {uint8_t(0x80 | n), uint8_t(0x80 | instrument), effect, param});
    unpacked += 4, ++rows;
  }
};

// A plain instrument: its wave table sets a triangle and ends.
inline std::vector<uint8_t> body(uint8_t chord = 0) {
  std::vector<uint8_t> b(19, 0);
  b[3] = 0x09, b[4] = 0xA0, b[8] = chord;
  b[16] = 0x11, b[17] = 0x80, b[18] = 0x00;
  b.push_back(0xFF);
  return b;
}

// An instrument whose filter program sets a cutoff and then steps it up and down one frame in
// two, `steps` times: every frame a row of its own in the player's filter table.
inline std::vector<uint8_t> zigzag_filter_body(std::size_t steps) {
  std::vector<uint8_t> b = body();
  b[11] = uint8_t(b.size());
  b.insert(b.end(), {0x91, 0x40, 0x00});  // low pass, resonance 1, cutoff $40
  for (std::size_t i = 0; i < steps; ++i) b.insert(b.end(), {0x01, uint8_t(i % 2 ? 0xE8 : 0x28), 0x00});
  b.push_back(0xFF);
  return b;
}

}  // namespace import::swm::testing
