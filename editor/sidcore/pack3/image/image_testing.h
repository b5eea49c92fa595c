// Test support for the image build: a main pass that hands back one hand-built packed song with
// the layout fields of the options laid on it, as the packer's main pass does.
#pragma once

#include "sidcore/pack3/bind/player_testing.h"
#include "sidcore/pack3/image/image.h"

namespace pack3::testing {

inline MainPass fixed_pass(Packed p) {
  return [p](const Song&, const PackOptions& o, CapacitySlot* cap) -> morvane::Result<Packed> {
    Packed q = p;
    q.blob_addr = o.blob_addr;
    q.zero_page = o.zero_page;
    q.state_addr = o.state_addr;
    q.cmd_pad = o.cmd_pad;
    q.pad_trim = o.pad_trim;
    q.compact = o.compact;
    q.blob_pinned = o.blob_pinned;
    q.seq_abs = o.seq_abs;
    if (cap) *cap = std::vector<CapacityEntry>{{{}, "records", "records", 1, 64, true}};
    return q;
  };
}

// A song that plays a note on voice 0 and loops: the player's own test song.
inline Packed looping_song() { return player::testing::simple_song({0x81, 0xA0, 0x30, 0x00}, 3); }

}  // namespace pack3::testing
