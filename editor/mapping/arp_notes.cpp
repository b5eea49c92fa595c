/*
 * Plays each untied, unglided note of a window frame by frame and reports the stretches where the
 * sounding pitch differs from the written one. A note and its ties form one group, which shares a
 * pitch program and a running arpeggio. The frames of a group are first collected, then runs of
 * equal pitch are joined into notes placed in fractional window steps. `arp_at_step` supplies both
 * the arpeggio a group starts with and the restarts inside it.
 */
#include "mapping/arp_notes.h"

#include <algorithm>

#include "sidcore/pack3/builders/lane_walk.h"
#include "sidcore/pack3/pass/options.h"

namespace app {
namespace {

struct ArpState {
  Song::Arpeggio arp;
  uint32_t pos = 0;
  uint32_t countdown = 0;
};

std::optional<ArpState> load_arp(const Song& song, uint16_t lane, uint32_t extra) {
  const auto a = song.arpeggio(lane);
  if (!a || a->steps.empty()) return std::nullopt;
  // A step lasts speed + 1 frames, and `extra` lengthens just the first. At speed 0 with extra 1,
  // step 0 is held for two frames, so the second offset enters on frame 2.
  return ArpState{*a, a->start, a->speed + 1u + extra};
}

// A frame position as a fractional window step.
double frame_to_step(const std::vector<uint64_t>& frames, uint64_t f) {
  // Needs at least two entries, since `s + 1` is read below; `arp_notes` returns early otherwise.
  // With frames 0, 6, 12, frame 9 gives 1.5.
  std::size_t s = 0;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i)
    if (frames[i] <= f) s = i;
  const int64_t span = int64_t(frames[s + 1]) - int64_t(frames[s]);
  const double into = f > frames[s] ? double(f - frames[s]) : 0.0;
  return double(s) + into / double(span > 0 ? span : 1);
}

}  // namespace

std::optional<uint32_t> arp_at_step(const Song& song, std::size_t voice, uint8_t pattern, uint64_t first,
                                    uint32_t window_tick, uint64_t i) {
  // A cell in the pattern wins over the lane and gives p1 alone.
  if (const auto c = song.pattern_command(pattern, first + i); c && c->kind == CMD_ARP) return c->p1;
  if (voice >= VOICES) return std::nullopt;
  const uint16_t t = uint16_t(window_tick + i);
  for (const LaneEvent& e : song.automation[voice])
    if (e.tick == t) {
      // The lane form carries p2 in the high byte; `arp_notes` masks it off again when it picks a
      // lane.
      if (e.kind == CMD_ARP) return uint32_t(e.p1) + 256u * e.p2;
      return std::nullopt;
    }
  return std::nullopt;
}

std::vector<ClipNote> arp_notes(const Song& song, std::size_t voice, uint8_t pattern, uint64_t first, uint64_t count,
                                uint32_t window_tick, const std::vector<uint64_t>& frames) {
  std::vector<ClipNote> out;
  if (frames.size() < 2) return out;
  const std::vector<ClipNote> notes = clip_notes(song, pattern, first, count);
  const bool lane_on = pack3::rule_on_for_song(song);
  const uint32_t first_extra = pack3::arp_first_short_for_song(song) ? 0 : 1;
  for (std::size_t g0 = 0; g0 < notes.size();) {
    std::size_t g1 = g0 + 1;
    while (g1 < notes.size() && notes[g1].tie) ++g1;
    const ClipNote& head = notes[g0];
    const std::size_t next = g1;
    const std::size_t group_start = g0;
    // Advanced before the checks below, so that `continue` moves on to the next group instead of
    // repeating this one.
    g0 = g1;
    if (head.tie || head.glide) continue;
    const uint64_t a = head.step;
    const uint64_t e = uint64_t(notes[next - 1].start + notes[next - 1].length);
    // `frames[e]` is read below, so a group ending past the table stops the whole walk.
    if (e >= frames.size()) break;
    const auto hs = pattern_step(song, pattern, first + a);
    const uint64_t u = frames[a] + (hs ? hs->delay() : 0);
    const uint8_t instr = std::min<uint8_t>(head.instrument, 63);
    int64_t w = int64_t(frames[e]);
    if (next < notes.size() && notes[next].step == e && !notes[next].tie && !notes[next].glide && e > 0) {
      const int64_t lead = (song.instr_gt[instr] & 0x3F) ? (song.instr_gt[instr] & 0x3F) : 2;
      const int64_t before = std::max<int64_t>(int64_t(frames[e]) - int64_t(frames[e - 1]) - 1, 0);
      // The group is cut short ahead of a newly struck note that follows directly. With a low-bits
      // value of 3 and 6 frames a step the cut is min(3, 5) = 3 frames; with 2 frames a step it is
      // min(3, 1) = 1.
      w = std::max<int64_t>(w - std::min(lead, before), 0);
    }
    const uint64_t n = w > int64_t(u) ? uint64_t(w) - u : 0;
    const uint16_t pitch_lane = song.instr_lanes[instr][uint8_t(LaneSlot::pitch)];
    const Lane* lane = pitch_lane != 0 && pitch_lane < song.lanes.size() ? &song.lanes[pitch_lane] : nullptr;
    const auto walk = pack3::lane_walk(lane);
    if (!walk) continue;
    const bool accumulates = !(song.instruments[instr][3] & 1);
    const std::vector<pack3::PitchStep> program = pack3::pitch_frames(*walk, n, accumulates);
    const uint16_t own_arp = song.instr_lanes[instr][uint8_t(LaneSlot::arp)];
    std::optional<ArpState> arp;
    if (lane_on) {
      std::optional<uint32_t> number = arp_at_step(song, voice, pattern, first, window_tick, a);
      if (!number && song.params.arp_sticky) {
        for (const StateCommand& c : song.state_before(window_tick + uint32_t(a)).commands)
          if (c.kind == CMD_ARP && c.voice == voice) {
            number = c.p1;
            break;
          }
      }
      // The order is the ARP on the head step, then the sticky one from earlier, then the
      // instrument's own lane. A low byte of 0 also falls back to the instrument's lane.
      const uint16_t lane_no = number && (*number & 0xFF) != 0 ? uint16_t(*number & 0xFF) : own_arp;
      arp = load_arp(song, lane_no, first_extra);
    }
    // ARPs part way along the group restart its arpeggio.
    std::vector<std::pair<uint64_t, uint16_t>> restarts;
    for (uint64_t i = a + 1; i < e; ++i)
      if (const auto r = arp_at_step(song, voice, pattern, first, window_tick, i))
        restarts.push_back({frames[i] > u ? frames[i] - u : 0, (*r & 0xFF) ? uint16_t(*r & 0xFF) : own_arp});
    struct Frame {
      bool plays = false;
      int pitch = 0;
      int sounding = 0;
    };
    std::vector<Frame> played;
    for (uint64_t t = 0; t < n; ++t) {
      if (lane_on)
        for (const auto& [rf, rl] : restarts)
          if (rf == t) arp = load_arp(song, rl, 0);
      const ClipNote* sounding = &notes[group_start];
      // Ends on the last note of the group already begun at this frame, so a tie changes the
      // written pitch while program and arpeggio run on.
      for (std::size_t k = group_start; k < next; ++k)
        if (frames[notes[k].step] <= u + t) sounding = &notes[k];
      Frame f;
      f.sounding = int(sounding->pitch);
      const pack3::PitchStep ps = t < program.size() ? program[t] : pack3::PitchStep{};
      // Frame 0 plays no pitch, so it can never yield a note.
      if (t != 0 && !(ps.flags & 1)) {
        f.plays = true;
        f.pitch = f.sounding + int8_t(ps.value);
        const pack3::PitchStep* row = walk->at(t);
        // The arpeggio offset is added just where the program's row is 0; other rows play the
        // program's value alone.
        if (arp && row && row->value == 0) f.pitch += int8_t(arp->arp.steps[arp->pos]);
      }
      played.push_back(f);
      // Counts on frames that play nothing too, which keeps the arpeggio in time. After the last
      // step it goes to `repeat`.
      if (arp && --arp->countdown == 0) {
        arp->pos = arp->pos + 1 >= arp->arp.steps.size() ? arp->arp.repeat : arp->pos + 1;
        arp->countdown = arp->arp.speed + 1u;
      }
    }
    for (std::size_t t = 0; t < played.size();) {
      const Frame& f = played[t];
      if (!f.plays || f.pitch == f.sounding) {
        ++t;
        continue;
      }
      // Joins following frames of the same pitch, for example 44, 44, 47 into a note of two frames
      // and one of one. A frame at its written pitch ends the run.
      std::size_t k = t + 1;
      while (k < played.size() && played[k].plays && played[k].pitch != played[k].sounding &&
             played[k].pitch == f.pitch)
        ++k;
      ClipNote note;
      note.start = frame_to_step(frames, u + t);
      note.length = frame_to_step(frames, u + k) - note.start;
      note.pitch = uint32_t(f.pitch);
      note.colour = instrument_colour(instr);
      note.open = false;
      out.push_back(std::move(note));
      t = k;
    }
  }
  return out;
}

}  // namespace app
