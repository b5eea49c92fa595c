// The song File > New starts from, and the sound every new instrument starts with.
#include "sidcore/song/song.h"

Song Song::new_blank() {
  Song s = new_song();
  s.params.origin = 5;
  s.params.filter_voice = 1;
  s.params.last_clip_wins = true;
  s.default_instrument(0);
  return s;
}

void Song::default_instrument(std::size_t i) {
  if (i >= MAX_INSTRUMENTS) return;
  instruments[i][4] = 0;
  instruments[i][5] = 248;
  // The bit depends on params.origin, so origin must be set before this runs: new_blank sets 5
  // first and gets the bit.
  if (params.origin != 1) instruments[i][3] |= 1;
  instr_pw12[i] = {512, 3584, 0, 2048};
  instr_vibrato[i] = {2, 0, 0};
  resize_lane(i, 1, 1);
  lanes[instr_lanes[i][1]].data[0] = 0x41;
  set_lane_loop(i, 1, 0, 0, 0);
  // The lane is written while it is one step long, then grown, which leaves it as {0x41, 0x41}.
  resize_lane(i, 1, 2);
}

std::size_t Song::add_instrument() {
  if (names.size() >= MAX_INSTRUMENTS) return MAX_INSTRUMENTS;
  names.emplace_back();
  default_instrument(names.size() - 1);
  return names.size() - 1;
}
