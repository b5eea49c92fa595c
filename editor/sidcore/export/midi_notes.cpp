/*
 * Finds the notes a voice plays, and the notes that sound once arpeggios are applied. voice_notes
 * and arp_changes each walk the ticks once, keeping a small state, and cut_to_stretch trims notes
 * to a range. render_arpeggios then splits each note by its voice's ARP changes into chords,
 * follows the player's frames through it, or passes it on unchanged. A SoundingNote names its note
 * by index, so the note list must keep its order afterwards.
 */
#include "sidcore/export/midi_notes.h"

#include <algorithm>
#include <cmath>

namespace midifile {

std::vector<ExportNote> voice_notes(uint8_t voice, const std::vector<std::array<uint8_t, 4>>& steps,
                                    uint32_t end_tick, const std::vector<uint32_t>& calls,
                                    uint32_t cpf) {
  std::vector<ExportNote> out;
  // open means the last note still has its provisional end, end_tick; met allows a gate on to
  // strike the previous note again.
  bool open = false, sounding = false, met = false, known_instr = false;
  uint8_t prev_note = 0;
  unsigned prev_instr = 0, prev_step = 0;
  const uint64_t n = std::min<uint64_t>(end_tick, steps.size());
  for (uint64_t t = 0; t < n; ++t) {
    const uint8_t note = steps[t][0], flags = steps[t][1];
    if (note >= 1 && note <= 95) {
      uint32_t c = 1;
      if (t + 1 < calls.size() && calls[t + 1] > calls[t]) c = calls[t + 1] - calls[t];
      // The delay in frames, from flag bits 1 to 3, becomes a share of the tick: 3 frames of one
      // call in a 6-call tick give 0.5. The cap keeps the start inside its own tick.
      const double delay = std::min(0.99, double(cpf) * ((flags >> 1) & 7) / c);
      const double start = double(t) + delay;
      const bool tie = (flags & 0x90) != 0;
      const unsigned instr = (tie && known_instr) ? prev_instr : steps[t][2];
      // A tie while nothing sounds makes no note unless both 0x80 and 0x01 are set, yet it is
      // remembered below, so a later gate on plays it.
      if (tie && !sounding && (flags & 0x81) != 0x81) {
        sounding = false;
      } else {
        if (open) out.back().end = start;
        out.push_back({voice, instr, start, double(end_tick), unsigned(t), note,
                       uint8_t(note + 11)});
        open = true;
        sounding = true;
      }
      met = true;
      prev_note = note;
      prev_instr = instr;
      prev_step = unsigned(t);
      known_instr = true;
    } else if (note == 96) {
      if (open) out.back().end = double(t);
      open = false;
      sounding = false;
    } else if (note == 0 && (flags & 0x80) && !sounding && met) {
      if (open) out.back().end = double(t);
      out.push_back({voice, prev_instr, double(t), double(end_tick), prev_step, prev_note,
                     uint8_t(std::min<int>(prev_note, 116) + 11)});
      open = true;
      sounding = true;
    }
  }
  return out;
}

std::vector<ArpChange> arp_changes(const std::vector<std::array<uint8_t, 4>>& steps,
                                   const std::vector<std::array<uint8_t, 3>>& cells,
                                   uint32_t end_tick, bool sticky) {
  constexpr uint8_t kArp = 16;
  std::vector<ArpChange> out{{0, false, 0}};
  for (uint32_t t = 0; t < end_tick; ++t) {
    bool active = out.back().active;
    uint8_t lane = out.back().lane;
    if (t < steps.size()) {
      const uint8_t n = steps[t][0], f = steps[t][1];
      // A struck note clears first, so an ARP cell on the same tick still takes effect.
      if (n >= 1 && n <= 95 && (f & 0x90) == 0 && !sticky) active = false;
    }
    if (t < cells.size() && cells[t][0] == kArp) {
      lane = cells[t][1];
      active = lane != 0;
    }
    const ArpChange& last = out.back();
    // Lane changes while inactive are not recorded. ARP at tick 0 adds a second entry for that
    // tick, and arp_segments takes the later one.
    if ((last.active && !(active && lane == last.lane)) || (!last.active && active))
      out.push_back({t, active, lane});
  }
  return out;
}

std::vector<ExportNote> cut_to_stretch(std::vector<ExportNote> notes, uint32_t start, uint32_t end) {
  std::vector<ExportNote> out;
  for (ExportNote& n : notes) {
    // A note that only touches an edge is dropped: one ending at 9 is not in 9 to 12.
    if (!(n.start < end && n.end > start)) continue;
    n.start = std::max(n.start, double(start));
    n.end = std::min(n.end, double(end));
    out.push_back(n);
  }
  return out;
}

static OffsetList sorted_unique(OffsetList v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

OffsetList arpeggio_offsets(const std::vector<std::pair<uint8_t, bool>>& rows) {
  OffsetList v;
  for (const auto& [value, fixed] : rows) {
    if (fixed || value == 127) continue;
    const int low = value & 0x7F;
    // 0x74 is 116 and becomes -12.
    v.push_back(low >= 64 ? low - 128 : low);
  }
  v = sorted_unique(std::move(v));
  // A single distinct offset never alternates, so it counts as no arpeggio.
  if (v.size() < 2) v.clear();
  return v;
}

OffsetList join_offsets(const OffsetList& a, const OffsetList& b) {
  OffsetList v = a;
  v.insert(v.end(), b.begin(), b.end());
  return sorted_unique(std::move(v));
}

std::vector<ArpSegment> arp_segments(const std::vector<ArpChange>& changes, double s, double e) {
  std::vector<ArpSegment> out;
  ArpSegment first{s, false, 0};
  const double fs = std::floor(s);
  // The latest change at or before the start sets the opening state, so changes must be in tick
  // order; the result holds at least one segment.
  for (const ArpChange& c : changes)
    if (double(c.tick) <= fs) first.active = c.active, first.lane = c.lane;
  out.push_back(first);
  for (const ArpChange& c : changes)
    if (double(c.tick) > s && double(c.tick) < e) out.push_back({double(c.tick), c.active, c.lane});
  return out;
}

std::map<uint16_t, uint8_t> frequency_note_map(const std::vector<uint8_t>& lo,
                                               const std::vector<uint8_t>& hi) {
  std::map<uint16_t, uint8_t> m;
  const std::size_t n = std::min(lo.size(), hi.size());
  // Counts down so that a lower note overwrites a higher one with the same frequency.
  for (int note = 95; note >= 1; --note) {
    if (std::size_t(note) >= n) continue;
    m[uint16_t(lo[note] + 256 * hi[note])] = uint8_t(note);
  }
  return m;
}

uint8_t offset_key(int note, int offset) {
  const int k = note + offset;
  if (k < -10) return 0;
  return uint8_t(std::min(k + 11, 127));
}

// The number of frames whose position lies before p.
static std::size_t frames_before(const std::vector<ExportFrame>& f, double p) {
  return std::size_t(std::lower_bound(f.begin(), f.end(), p,
                                      [](const ExportFrame& a, double v) { return a.position < v; }) -
                     f.begin());
}

// Reads the arpeggio from the frequencies in the frames: a frame counts when its frequency maps to
// a note at one of the offsets. The walk runs past the note's end up to e, so the release is
// covered.
static void note_by_note(const ArpInput& in, unsigned i, const ExportNote& note, double e,
                         std::vector<SoundingNote>& out) {
  OffsetList offs;
  for (const ArpSegment& seg : arp_segments(in.changes[note.voice % 3], note.start, e))
    offs = join_offsets(offs, in.segment_offsets(note, seg));
  static const std::vector<ExportFrame> none;
  const std::vector<ExportFrame>& fr = in.frames ? *in.frames : none;
  const std::size_t a = frames_before(fr, note.start), z = frames_before(fr, e),
                    r = frames_before(fr, note.end);
  const unsigned v = note.voice % 3;
  const double l0 = r < fr.size() ? fr[r].level[v] : 0.0;
  struct Step { double pos; int d; uint8_t vel; };
  std::vector<Step> steps;
  for (std::size_t j = a; j < z && j < fr.size() && !offs.empty() && in.freq_notes; ++j) {
    const auto it = in.freq_notes->find(fr[j].freq[v]);
    if (it == in.freq_notes->end()) continue;
    const int d = int(it->second) - int(note.note);
    if (!std::binary_search(offs.begin(), offs.end(), d)) continue;
    if (!steps.empty() && steps.back().d == d) continue;
    uint8_t vel = 100;
    if (j >= r) {
      if (l0 == 0.0) break;
      // Release velocities follow the level relative to its value at the release: 100 of 200 gives
      // 50. Below half a percent the walk ends.
      const double share = fr[j].level[v] * 100.0 / l0;
      if (share < 0.5) break;
      vel = uint8_t(std::min(127.0, std::min(255.0, std::round(share))));
    }
    steps.push_back({fr[j].position, d, vel});
  }
  if (steps.empty()) {
    out.push_back({i, note.start, note.end, note.key, 100});
    return;
  }
  // The last step rings until the first release frame at level 0, or until e when there is none.
  double rel = e;
  if (e > note.end)
    for (std::size_t j = r; j < z && j < fr.size(); ++j)
      if (fr[j].level[v] == 0) { rel = fr[j].position; break; }
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const double to = k + 1 < steps.size() ? steps[k + 1].pos : std::max(rel, steps[k].pos);
    out.push_back({i, steps[k].pos, to, offset_key(note.note, steps[k].d),
                   std::max<uint8_t>(1, steps[k].vel)});
  }
}

std::vector<SoundingNote> render_arpeggios(const ArpInput& in) {
  std::vector<SoundingNote> out;
  if (!in.notes) return out;
  const std::vector<ExportNote>& notes = *in.notes;
  for (unsigned i = 0; i < notes.size(); ++i) {
    const ExportNote& n = notes[i];
    // Relies on a voice's notes standing together in order; the voice's last note runs to
    // end_tick.
    const double e = (i + 1 < notes.size() && notes[i + 1].voice == n.voice) ? notes[i + 1].start
                                                                             : double(in.end_tick);
    if (in.arps == 2 && in.segment_offsets) {
      const auto segs = arp_segments(in.changes[n.voice % 3], n.start, n.end);
      for (std::size_t s = 0; s < segs.size(); ++s) {
        const double to = s + 1 < segs.size() ? segs[s + 1].start : n.end;
        const OffsetList offs = in.segment_offsets(n, segs[s]);
        if (offs.empty()) {
          out.push_back({i, segs[s].start, to, n.key, 100});
        } else {
          // The offsets sound together over the segment: note 30 with 0, 4 and 7 gives keys 41, 45
          // and 48.
          for (int o : offs) out.push_back({i, segs[s].start, to, offset_key(n.note, o), 100});
        }
      }
    } else if (in.arps == 1 && in.segment_offsets) {
      note_by_note(in, i, n, e, out);
    } else {
      out.push_back({i, n.start, n.end, n.key, 100});
    }
  }
  // Empty pieces must go, since instrument_track would stretch them to one tick.
  std::erase_if(out, [](const SoundingNote& s) { return !(s.end > s.start); });
  return out;
}

}  // namespace midifile
