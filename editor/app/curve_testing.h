// The curve tests' song: instrument 0 plays a gated pulse wave and, in `slot`, a curve of these
// rows looping from `loop`; `more` finishes the instrument.
#pragma once

#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"

#include <vector>

namespace app::testing {

template <class F = void (*)(Song&, Lane&)>
void curve_song(uint8_t slot, std::vector<CurveRow> rows, std::size_t loop, F more = [](Song&, Lane&) {}) {
  lib::edit_song("Test curve", [&](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    while (s.names.size() > 1) s.delete_instrument(s.names.size() - 1);
    Lane wave;
    wave.data = {0x41};
    wave.start = 0, wave.repeat = 0, wave.end = 0, wave.len = 1;
    s.lanes.push_back(wave);
    s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
    s.instr_fw[0] = 0;
    s.add_slot_curve(0, slot);
    Lane& l = s.lanes[s.instr_lanes[0][slot]];
    l.rows = std::move(rows);
    l.ctl.clear();
    song::normalize_curve(l, loop);
    more(s, l);
  });
}

}  // namespace app::testing
