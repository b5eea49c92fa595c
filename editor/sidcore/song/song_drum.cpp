// Drum notes of the clip editor's drum view, and how far the song's notes reach into programs.
#include <algorithm>
#include <limits>
#include <map>

#include "sidcore/song/song.h"
#include "sidcore/song/song_clip_util.h"

namespace {

// drum_note_rows uses an accepted byte as an index into 96 counters, so NOTE_MAX must not exceed
// 95.
bool is_note(uint8_t n) { return n >= 1 && n <= PatternStep::NOTE_MAX; }

// Calls fn(tick, step bytes, cell or null) for every step a clip's window shows that its
// pattern holds.
template <class F>
void each_window_step(const Song& s, const ClipInst& c, F&& fn) {
  if (c.seq >= s.pool.size()) return;
  const auto& steps = s.pool[c.seq];
  // The division drops a trailing partial step, so the pointer handed to fn has a whole step
  // behind it.
  const uint64_t n = steps.size() / STEP_BYTES;
  const uint64_t len = song_clip::length_of(s, c);
  const std::vector<uint8_t>* cells = c.seq < s.cmds.size() ? &s.cmds[c.seq] : nullptr;
  // The sum is taken in 64 bits so a large offset plus length cannot wrap. A window longer than
  // the pattern stops at the pattern's last step.
  for (uint64_t k = c.offset; k < n && k < uint64_t{c.offset} + len; ++k) {
    // The command bytes may be shorter than the pattern; a step without a whole cell gets null,
    // which callbacks must check.
    const uint8_t* cell = cells && (k + 1) * CMD_BYTES <= cells->size() ? &(*cells)[k * CMD_BYTES] : nullptr;
    // With start 10 and offset 4, step 4 falls on tick 10 and step 5 on tick 11.
    fn(uint64_t{c.start} + (k - c.offset), &steps[k * STEP_BYTES], cell);
  }
}

// A tempo change on a tick: TMP (kind 1) or SWG (kind 5) with its operands.
struct TempoEvent {
  uint64_t tick;
  // Kept only to order commands on the same tick.
  std::size_t voice;
  uint8_t kind, p1, p2;
};

// Swing entries of a swing word: bits 12-15 count them (at most 4), entry k is bits 3k..3k+2.
std::vector<uint32_t> swing_entries(uint32_t word) {
  // The word 0x2001 gives two entries, 1 and 0. A count of zero gives an empty list, which
  // TickClock treats as even ticks.
  std::vector<uint32_t> e;
  for (uint32_t k = 0; k < std::min<uint32_t>(word >> 12, 4); ++k) e.push_back((word >> (3 * k)) & 7);
  return e;
}

// The frames at which ticks start, walked forward in closed form between tempo changes.
class TickClock {
 public:
  // The events must come sorted by tick, because next_ only moves forward through them.
  TickClock(const Song& s, std::vector<TempoEvent> events)
      : events_(std::move(events)), speed_(s.params.speed), swing_(swing_entries(s.params.swing)) {}

  // S(t) for t at or after the last asked tick.
  uint64_t frames_at(uint64_t t) {
    // An earlier t skips the loop and would get the frames of the later tick already reached, so
    // callers ask in ascending order.
    while (tick_ < t) {
      // Changes on the current tick apply before it is run, so a TMP on a note's own tick already
      // times that tick.
      apply_events();
      // The run stops at the next change, and the + 1 guarantees that each round advances by at
      // least one tick.
      const uint64_t stop = next_ < events_.size() ? std::min(t, std::max(events_[next_].tick, tick_ + 1)) : t;
      run(stop - tick_);
    }
    return frames_;
  }

 private:
  void apply_events() {
    // Several changes on one tick apply in list order, so the last one stands.
    for (; next_ < events_.size() && events_[next_].tick <= tick_; ++next_) {
      const TempoEvent& e = events_[next_];
      if (e.kind == CMD_TMP) {
        speed_ = e.p1;
      } else {
        // For p1 = 0x02 and p2 = 0x20 the count is 2 and the word 0x2002, so the entries are 2 and
        // 0. At speed 6, four ticks then take 8 + 6 + 8 + 6 = 28 frames.
        const uint32_t count = e.p2 >= 64 ? 4 : e.p2 / 16;
        swing_ = swing_entries((count << 12) | (static_cast<uint32_t>(e.p2 & 0x0F) << 8) | e.p1);
        // An SWG starts its cycle afresh, which also keeps index_ inside the new list; a TMP
        // leaves the position alone.
        index_ = 0;
      }
    }
  }
  void run(uint64_t ticks) {
    const uint64_t n = swing_.size();
    if (n == 0) {
      frames_ += ticks * speed_;
    } else {
      uint64_t cycle = 0;
      for (const uint32_t e : swing_) cycle += speed_ + e;
      // A whole cycle costs the same from any position, so index_ stays put and only the
      // remainder, at most three ticks, is stepped. This keeps a gap of billions of ticks cheap.
      frames_ += ticks / n * cycle;
      for (uint64_t k = 0; k < ticks % n; ++k) {
        frames_ += speed_ + swing_[index_];
        index_ = (index_ + 1) % n;
      }
    }
    tick_ += ticks;
  }

  std::vector<TempoEvent> events_;
  std::size_t next_ = 0;
  uint32_t speed_;
  std::vector<uint32_t> swing_;
  std::size_t index_ = 0;
  uint64_t tick_ = 0;
  uint64_t frames_ = 0;
};

std::vector<TempoEvent> tempo_events(const Song& s) {
  std::vector<TempoEvent> out;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const auto& c : s.arrangement[v])
      each_window_step(s, c, [&](uint64_t tick, const uint8_t*, const uint8_t* cell) {
        if (cell && (cell[0] == CMD_TMP || cell[0] == CMD_SWG))
          out.push_back({tick, v, cell[0], cell[1], cell[2]});
      });
  // On a shared tick the higher voice sorts last and so has the final say; the stable sort keeps
  // the gathered order within a voice.
  std::stable_sort(out.begin(), out.end(), [](const TempoEvent& a, const TempoEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.voice < b.voice;
  });
  return out;
}

struct NoteStart {
  uint64_t tick;
  uint8_t instr;
};

std::vector<NoteStart> note_starts(const Song& s, std::size_t v) {
  std::vector<NoteStart> out;
  for (const auto& c : s.arrangement[v])
    each_window_step(s, c, [&](uint64_t tick, const uint8_t* step, const uint8_t*) {
      // A tied or glided note does not start a new one, so the note before it lasts on through it.
      if (is_note(step[0]) && !(step[1] & (PatternStep::TIE | PatternStep::GLIDE)))
        out.push_back({tick, step[2]});
    });
  // Clips need not be stored in time order, yet longest_note_frames measures from each entry to
  // the next.
  std::stable_sort(out.begin(), out.end(),
                   [](const NoteStart& a, const NoteStart& b) { return a.tick < b.tick; });
  return out;
}

uint32_t saturate(uint64_t v) {
  return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

std::array<Song::DrumRow, MAX_INSTRUMENTS> Song::drum_note_rows() const {
  bool counting = false;
  // Counting is needed only if some drum has Auto on (d[2]); otherwise the walk over the
  // arrangement is skipped.
  for (const auto& d : instr_drum) counting = counting || (d[0] != 0 && d[2] != 0);
  std::vector<std::array<uint32_t, 96>> counts(MAX_INSTRUMENTS, std::array<uint32_t, 96>{});
  for (std::size_t v = 0; counting && v < VOICES; ++v)
    for (const auto& c : arrangement[v]) {
      // Reset for each clip, so a glide before the clip's first plain note counts for instrument
      // 0.
      uint8_t heard = 0;
      each_window_step(*this, c, [&](uint64_t, const uint8_t* step, const uint8_t*) {
        if (!is_note(step[0])) return;
        // A glide keeps the instrument already sounding: 62 glided with instrument 2 after a 60 of
        // instrument 3 counts for 3.
        if (!(step[1] & PatternStep::GLIDE)) heard = step[2];
        // The instrument byte comes from pattern data and may lie past the table.
        if (heard < MAX_INSTRUMENTS) ++counts[heard][step[0]];
      });
    }
  std::array<DrumRow, MAX_INSTRUMENTS> out{};
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    const auto& d = instr_drum[i];
    // Starting from the row note gives a drum that is never played its own row. The strict
    // comparison below lets the lowest of equally frequent notes win.
    uint8_t most = d[1];
    uint32_t best = 0;
    for (uint8_t n = 1; n <= PatternStep::NOTE_MAX; ++n)
      if (counts[i][n] > best) {
        best = counts[i][n];
        most = n;
      }
    const uint8_t note = d[0] != 0 && d[2] != 0 ? most : d[1];
    out[i] = {d[0] != 0, std::clamp<uint8_t>(note, 1, PatternStep::NOTE_MAX)};
  }
  return out;
}

Song::NoteFrames Song::longest_note_frames(std::size_t x) const {
  const uint64_t E = end_tick();
  std::array<std::vector<NoteStart>, VOICES> starts;
  // Tick 0 is needed for the lead-in measured at the end, even if no note starts there.
  std::vector<uint64_t> asked{0};
  for (std::size_t v = 0; v < VOICES; ++v) {
    starts[v] = note_starts(*this, v);
    for (const auto& n : starts[v]) {
      // Ticks are capped at the song end here exactly as in the lookup below; map::at throws for a
      // tick that was not asked.
      asked.push_back(std::min(E, n.tick));
      asked.push_back(std::min(E, n.tick + 1));
    }
  }
  // TickClock walks forward only, hence the ascending order.
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  TickClock clock(*this, tempo_events(*this));
  std::map<uint64_t, uint64_t> S;
  for (const uint64_t t : asked) S[t] = clock.frames_at(t);
  const auto at = [&](uint64_t t) { return S.at(std::min(E, t)); };
  // Two ticks past the end both cap to E and give 0; the comparison keeps the unsigned difference
  // from wrapping.
  const auto gap = [&](uint64_t a, uint64_t b) { return at(b) > at(a) ? at(b) - at(a) : 0; };
  NoteFrames out;
  for (const auto& list : starts)
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k].instr != x) continue;
      // The next start may belong to any instrument. A voice's last note gets its own tick plus
      // the stretch from tick 0 to the voice's first note: with notes at 2 and 5 and speed 6, that
      // is 6 + 12 = 18.
      const uint64_t len = k + 1 < list.size()
                               ? gap(list[k].tick, list[k + 1].tick)
                               : gap(list[k].tick, list[k].tick + 1) + gap(0, list.front().tick);
      out.plays = true;
      // Lengths beyond 32 bits stick at the maximum instead of wrapping to a short note.
      out.frames = std::max(out.frames, saturate(len));
    }
  return out;
}

std::array<Song::Reach, 6> Song::lane_reach(std::size_t instr) const {
  std::array<Reach, 6> out{};
  if (instr >= MAX_INSTRUMENTS) return out;
  const NoteFrames longest = longest_note_frames(instr);
  if (!longest.plays) return out;
  const uint64_t f = longest.frames;
  for (std::size_t s = 0; s < 6; ++s) {
    const uint16_t number = instr_lanes[instr][s];
    if (number >= lanes.size()) continue;
    const Lane& lane = lanes[number];
    if (lane.rows.empty()) {
      // The high four bits of speed plus one are the frames per table step, so this is at least 1
      // and can divide.
      const uint64_t per = (lane.speed >> 4) + 1u;
      // Rounds up, since a step begun counts as reached: 5 frames at 2 per step reach 3 steps,
      // limited by the table length. A table of length 0 stays uncounted.
      if (lane.len != 0) out[s] = {true, static_cast<uint32_t>(std::min<uint64_t>(lane.len, (f + per - 1) / per))};
      continue;
    }
    uint64_t first = 0;
    uint32_t rows = 0;
    for (const auto& row : lane.rows) {
      const uint64_t frames = std::holds_alternative<CurveSet>(row) ? 1 : std::get<CurveRamp>(row).n;
      // A row counts if it begins before the note ends. A ramp of 0 frames takes no time and is
      // passed over.
      if (frames > 0 && first < f) ++rows;
      first += frames;
    }
    out[s] = {true, rows};
  }
  return out;
}

Song::Reach Song::lane_reach_for(std::size_t lane, uint8_t slot) const {
  Reach out;
  if (slot >= 6) return out;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    if (instr_lanes[i][slot] != lane) continue;
    const Reach r = lane_reach(i)[slot];
    // The furthest reach among the instruments holding the lane wins; those that play no notes do
    // not take part.
    if (r.counted) out = {true, out.counted ? std::max(out.steps, r.steps) : r.steps};
  }
  return out;
}
