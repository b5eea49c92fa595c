// Test support for the main pass: the lanes that songs using every command kind point their VBC
// and ARP commands at.
#pragma once

#include <cstdint>

#include "sidcore/song/song.h"

namespace pack3::testing {

struct CommandLanes {
  uint8_t vibrato = 0;   // a curve: set to 10, then 2 added a frame for 4 frames
  uint8_t arpeggio = 0;  // 0, 4, 7, ending on its third row, at speed $10
};

// Appends the two lanes to the song's lanes; gives their indices.
inline CommandLanes add_command_lanes(Song& s) {
  CommandLanes out;
  Lane vib;
  vib.rows = {CurveSet{10}, CurveRamp{2, 4}};
  out.vibrato = static_cast<uint8_t>(s.lanes.size());
  s.lanes.push_back(vib);
  Lane arp;
  arp.data = {0, 4, 7};
  arp.end = 2;
  arp.speed = 0x10;
  out.arpeggio = static_cast<uint8_t>(s.lanes.size());
  s.lanes.push_back(arp);
  return out;
}

}  // namespace pack3::testing
