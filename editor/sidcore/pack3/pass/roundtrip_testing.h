// Test support: a packed song's streams decoded back through the host index and compared with
// the song's own timelines, event by event: the tick each note starts on, the note heard (with
// the order list's transpose), gate offs, the instrument in force and each voice's loop tick.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/pass/pass_state.h"

namespace pack3::testing {

// The first difference, or "" when the streams play the song's events.
inline std::string host_round_trip(const Song& s, const Packed& p) {
  auto index = hostidx::build(p);
  if (!index) return "host index: " + index.error();
  PassState st(s, PackOptions::for_song(s));
  if (auto r = phase_timelines(st); !r) return "timelines: " + r.error();
  phase_rules(st);
  if (auto r = phase_placements(st); !r) return "placements: " + r.error();
  // The record map's lines: record number -> instrument.
  std::map<uint32_t, uint32_t> instrument_of;
  {
    std::istringstream in(p.record_map);
    std::string line;
    std::getline(in, line);  // the heading
    uint32_t idx = 0, instr = 0;
    while (std::getline(in, line))
      if (std::istringstream(line) >> idx >> instr) instrument_of[idx] = instr;
  }
  using Event = std::pair<uint8_t, int>;  // note heard ($7f a gate off), instrument (-1 unchecked)
  for (std::size_t v = 0; v < 3; ++v) {
    std::map<uint32_t, Event> want, got;
    uint32_t end = 0, loop = 0;
    const auto& placements = st.voices[v].placements;
    for (std::size_t i = 0; i < placements.size(); ++i) {
      const Placement& pl = placements[i];
      if (st.voices[v].loop_entry && *st.voices[v].loop_entry == i) loop = pl.start;
      end = pl.start + static_cast<uint32_t>(pl.steps_count());
      for (std::size_t k = 0; k < pl.steps_count(); ++k) {
        const uint8_t n = pl.steps[k * 4], flags = pl.steps[k * 4 + 1];
        const uint32_t t = pl.start + static_cast<uint32_t>(k);
        if (n >= 1 && n <= 95) {
          const auto heard = static_cast<uint8_t>(n + ((flags & 0x40) ? 0 : pl.transpose));
          // A tie keeps the sounding note's instrument; a new note names its own.
          want[t] = {heard, (flags & 0x80) ? -1 : pl.steps[k * 4 + 2]};
        } else if (n == 96) {
          want[t] = {0x7F, -1};
        }
      }
    }
    for (std::size_t j = 0; j < index->voices[v].size(); ++j) {
      const hostidx::OrderEntry& e = index->voices[v][j];
      const auto& seq = index->sequences[e.seq];
      for (std::size_t i = 0; i < seq.size(); ++i) {
        const hostidx::SeqTick& t = seq[i];
        if (t.ticks_left + 1u != t.duration || t.note == 0x7E) continue;
        const uint32_t tick = e.tick + static_cast<uint32_t>(i);
        if (t.note == 0x7F) {
          got[tick] = {0x7F, -1};
          continue;
        }
        const auto pos = hostidx::position(*index, v, tick);
        int instr = -2;
        if (pos) {
          auto it = instrument_of.find(pos->instrument);
          if (it != instrument_of.end()) instr = static_cast<int>(it->second);
        }
        const auto heard = static_cast<uint8_t>(t.note + e.transpose);
        got[tick] = {heard, want.count(tick) && want[tick].second < 0 ? -1 : instr};
      }
    }
    if (got != want) {
      std::ostringstream out;
      out << "voice " << v + 1 << ":";
      for (const auto& [t, ev] : want)
        if (!got.count(t) || got[t] != ev) {
          out << " tick " << t << " wants note " << int(ev.first) << " instrument " << ev.second;
          if (got.count(t))
            out << ", plays note " << int(got[t].first) << " instrument " << got[t].second;
          else
            out << ", plays nothing";
          return out.str();
        }
      for (const auto& [t, ev] : got)
        if (!want.count(t)) {
          out << " tick " << t << " plays note " << int(ev.first) << " the song does not have";
          return out.str();
        }
    }
    if (index->pass_ticks[v] != end)
      return "voice " + std::to_string(v + 1) + ": the streams last " +
             std::to_string(index->pass_ticks[v]) + " ticks, the song " + std::to_string(end);
    if (index->loop_tick[v] != loop)
      return "voice " + std::to_string(v + 1) + ": the streams loop to tick " +
             std::to_string(index->loop_tick[v]) + ", the song to " + std::to_string(loop);
  }
  return "";
}

}  // namespace pack3::testing
