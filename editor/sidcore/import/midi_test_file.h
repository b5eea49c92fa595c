// Test builder of Standard MIDI files: tracks of (delta, bytes) events in a header chunk.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace import::midi::testing {

// Groups of 7 bits are taken from the low end and written out in reverse: 200 is stored as 48, 81
// and emitted as 81 48. Five bytes hold any 32-bit value.
inline void vlq(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7F;
  while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(buf[--n]);
}

// Collects the body of one track chunk. Calls chain and are written in order, each delta counting
// from the event before. Nothing is checked or added, so tests can write broken events, and end()
// has to be called where an end event is wanted.
struct Track {
  std::vector<uint8_t> body;
  Track& ev(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    vlq(body, delta);
    body.insert(body.end(), bytes);
    return *this;
  }
  Track& on(uint32_t delta, uint8_t ch, uint8_t key, uint8_t vel = 100) { return ev(delta, {uint8_t(0x90 | ch), key, vel}); }
  Track& off(uint32_t delta, uint8_t ch, uint8_t key) { return ev(delta, {uint8_t(0x80 | ch), key, 0}); }
  Track& name(const std::string& s) {
    vlq(body, 0);
    body.push_back(0xFF);
    body.push_back(0x03);
    vlq(body, uint32_t(s.size()));
    body.insert(body.end(), s.begin(), s.end());
    return *this;
  }
  Track& tempo(uint32_t delta, uint32_t us) {
    // Only the low 24 bits of the value are written.
    return ev(delta, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }
  Track& sig(uint32_t delta, uint8_t num, uint8_t pow) { return ev(delta, {0xFF, 0x58, 0x04, num, pow, 24, 8}); }
  Track& end(uint32_t delta = 0) { return ev(delta, {0xFF, 0x2F, 0x00}); }
};

inline void be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

inline std::vector<uint8_t> smf(uint16_t division, const std::vector<Track>& tracks, uint16_t format = 1) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
  be(out, 6, 4);
  be(out, format, 2);
  be(out, uint32_t(tracks.size()), 2);
  be(out, division, 2);
  for (const Track& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The length comes from the finished body, so it matches whatever the track holds.
    be(out, uint32_t(t.body.size()), 4);
    out.insert(out.end(), t.body.begin(), t.body.end());
  }
  return out;
}

}  // namespace import::midi::testing
