// Pasting copied clips: their instruments, programs, speed rows and patterns come into a copy of
// the song, which replaces the song only when everything fits.
#include <algorithm>
#include <map>

#include "sidcore/docs/clipfile.h"
#include "sidcore/song/song_limits.h"

namespace clipfile {

namespace {

bool has_name(const Song& s, const std::string& name) {
  return std::any_of(s.lanes.begin(), s.lanes.end(), [&](const Lane& l) { return l.name == name; });
}

// A copied lane fitted to the song for its slot.
Lane incoming(const Song& song, uint8_t slot, Lane l) {
  // A lane with rows is a curve and is made to run over all of them: 8 rows give start 0, end 7
  // and length 8.
  if (!l.rows.empty()) {
    l.start = 0;
    l.end = static_cast<uint8_t>(l.rows.size() - 1);
    l.len = static_cast<uint8_t>(l.rows.size());
    l.kind = slot;
    // A taken name is replaced by the slot's word and the lowest free number: with "Pulse 1" in
    // the song, the lane becomes "Pulse 2". The search ends because the song has finitely many
    // names.
    if (!l.name.empty() && has_name(song, l.name)) {
      const char* word = slot == 2 ? "Pulse" : slot == 3 ? "Cutoff" : slot == 4 ? "Vibrato" : "Curve";
      for (unsigned n = 1;; ++n) {
        std::string candidate = std::string(word) + " " + std::to_string(n);
        if (!has_name(song, candidate)) {
          l.name = candidate;
          break;
        }
      }
    }
  } else if (l.len == 0) {
    // A table without a length gets one covering the lowest step it uses up to its end: start 4,
    // repeat 2, end 7 gives 7 - 2 + 1 = 6. An end below both gives 1, and 0 to 255 would give 256,
    // which is capped to fit the byte.
    unsigned low = std::min(l.start, l.repeat);
    unsigned len = l.end < low ? 1 : l.end - low + 1;
    l.len = static_cast<uint8_t>(std::min(len, 255u));
  }
  // A renamed curve already has a free name and keeps it, so this clears the names of slot 5 lanes
  // without rows.
  if (slot == 5 && !l.name.empty() && has_name(song, l.name)) l.name.clear();
  return l;
}

// An instrument as the paste compares it: its own name and its lanes' names left out.
InstrData comparable(InstrData d) {
  // Two instruments that sound alike but are named differently therefore match, and the song's own
  // name for it stays.
  d.name.clear();
  for (auto& lane : d.lanes)
    if (lane) lane->name.clear();
  return d;
}

// Gives the lowest matching slot; slots without instrument data are passed over.
std::optional<uint8_t> find_instrument(const Song& song, const InstrData& wanted) {
  InstrData w = comparable(wanted);
  for (std::size_t i = 0; i < song.names.size() && i < MAX_INSTRUMENTS; ++i)
    if (auto d = song.instrument_data(i); d && comparable(*d) == w) return static_cast<uint8_t>(i);
  return std::nullopt;
}

// Only lengthens, never cuts: 3 bytes padded to 6 gain three zeros, while 9 stay 9.
std::vector<uint8_t> padded(std::vector<uint8_t> cells, std::size_t len) {
  cells.resize(std::max(cells.size(), len), 0);
  return cells;
}

// Rewrites the numbers in place, from the source song's to this song's. Each byte is looked up
// once, so with 1 to 2 and 2 to 3 in a map, a 1 becomes 2 and is not carried on to 3. Instruments
// and speed rows that are not in their map keep their number, as all do when a plain copy brings
// empty maps.
void renumber(std::vector<uint8_t>& steps, std::vector<uint8_t>& cells,
              const std::map<uint8_t, uint8_t>& instr, const std::map<uint16_t, uint8_t>& lanes,
              const std::map<uint8_t, uint8_t>& speeds) {
  // The key is taken by value, so the same byte can be passed as key and as target.
  auto through = [](const auto& map, auto key, uint8_t& value) {
    if (auto it = map.find(key); it != map.end()) value = it->second;
  };
  // The bound leaves an incomplete last step alone. The instrument byte is translated just where
  // the step has a note, and the speed row where the flag is set and the row is not 0.
  for (std::size_t i = 0; i + 4 <= steps.size(); i += 4) {
    if (steps[i] >= 1 && steps[i] <= PatternStep::NOTE_MAX) through(instr, steps[i + 2], steps[i + 2]);
    if ((steps[i + 1] & PatternStep::GLIDE_SPEED) && steps[i + 3] != 0)
      through(speeds, steps[i + 3], steps[i + 3]);
  }
  // A lane number the clip text carries no lane for would name whatever program the song holds
  // there: such a command is dropped, never kept with its number.
  auto lane_through = [&](uint8_t* cell, uint8_t& lane) {
    if (auto it = lanes.find(lane); it != lanes.end()) {
      lane = it->second;
    } else {
      // Clears the command with both parameters, so nothing of it remains to act on.
      cell[0] = cell[1] = cell[2] = 0;
    }
  };
  for (std::size_t i = 0; i + 3 <= cells.size(); i += 3) {
    // Where the number sits depends on the command: the first parameter for CMD_VBC and CMD_ARP,
    // the second for CMD_RPT and CMD_FX. Zero is never translated. With row 1 mapped to 2,
    // {CMD_FX, 0, 1} becomes {CMD_FX, 0, 2}.
    uint8_t k = cells[i];
    if ((k == CMD_VBC || k == CMD_ARP) && cells[i + 1] != 0) lane_through(&cells[i], cells[i + 1]);
    if (k == CMD_RPT && cells[i + 2] != 0) lane_through(&cells[i], cells[i + 2]);
    if (k == CMD_FX && cells[i + 2] != 0) through(speeds, cells[i + 2], cells[i + 2]);
  }
}

}  // namespace

morvane::Result<std::vector<std::pair<std::size_t, ClipInst>>> paste_clips(Song& song, const Clips& clips,
                                                                           bool linked, uint32_t at) {
  // All work is done on this copy, so any refusal below can return at once. Instruments, programs
  // and speed rows come before the clips because renumber needs their finished maps.
  Song copy = song;
  // Counted before anything is added, so the refusal can name the full number: 4 unmatched with 62
  // of 64 slots taken leaves room for 2.
  std::size_t unmatched = 0;
  for (const CopiedInstr& c : clips.instruments)
    if (!find_instrument(copy, c.instr)) ++unmatched;
  std::size_t room = copy.names.size() >= MAX_INSTRUMENTS ? 0 : MAX_INSTRUMENTS - copy.names.size();
  if (unmatched > room)
    return morvane::fail("the clips play " + std::to_string(unmatched) +
                         " instrument(s) this song does not have, and it has room for " +
                         std::to_string(room) + " more");
  std::map<uint8_t, uint8_t> instr_map;
  for (const CopiedInstr& c : clips.instruments) {
    // Searched again in the growing copy, so an instrument added a moment ago can be matched by a
    // later one.
    std::optional<uint8_t> slot = find_instrument(copy, c.instr);
    if (!slot) {
      std::size_t next = copy.names.size();
      if (auto ok = copy.put_instrument(next, c.instr); !ok) return morvane::fail(ok.error());
      slot = static_cast<uint8_t>(next);
    }
    instr_map[c.number] = *slot;
  }
  std::map<uint16_t, uint8_t> lane_map;
  for (const CopiedLane& c : clips.lanes) {
    // Fitted before the comparison, because the song's lanes are compared with the adapted length
    // and range. Names are checked against lanes already added by this paste too.
    Lane adapted = incoming(copy, c.slot, c.lane);
    Lane unnamed = adapted;
    unnamed.name.clear();
    // The size means "not found" and is also the index the lane gets when it is appended.
    std::size_t found = copy.lanes.size();
    // Starts at 1 because a 0 in a command names no program, so lane 0 could not be referred to.
    for (std::size_t i = 1; i < copy.lanes.size(); ++i) {
      Lane other = copy.lanes[i];
      other.name.clear();
      if (other == unnamed) {
        found = i;
        break;
      }
    }
    if (found == copy.lanes.size()) copy.lanes.push_back(std::move(adapted));
    // A command names a program in one byte, so 255 is the last usable index.
    if (found > 255) return morvane::fail("the song has more programs than a command can name");
    lane_map[c.number] = static_cast<uint8_t>(found);
  }
  std::map<uint8_t, uint8_t> speed_map;
  for (const CopiedSpeed& c : clips.speeds) {
    auto it = std::find(copy.speeds.begin(), copy.speeds.end(), c.speed);
    // Rows count from 1. If the speed is missing, the end position plus 1 is the number it gets
    // when appended: after a single row {9, 9}, a new {1, 2} becomes row 2. Computed before
    // push_back, which may invalidate the iterator.
    std::size_t row = static_cast<std::size_t>(it - copy.speeds.begin()) + 1;
    if (it == copy.speeds.end()) copy.speeds.push_back(c.speed);
    if (row > 255) return morvane::fail("the song's speed table is full");
    speed_map[c.number] = static_cast<uint8_t>(row);
  }
  std::vector<std::pair<std::size_t, ClipInst>> placed;
  for (const CopiedClip& c : clips.clips) {
    // Added in 64 bits so that a large start plus `at` cannot wrap round and pass the limit. Start
    // 32 at tick 100 with 64 step bytes plays from 132 to 148. Ending exactly on the limit is
    // allowed.
    const uint64_t start = uint64_t{c.start} + at, end = start + c.steps.size() / STEP_BYTES;
    if (start >= song::MAX_SONG_TICKS || end > song::MAX_SONG_TICKS)
      return morvane::fail("a clip would play to tick " + std::to_string(end) +
                           ", past the longest song the player holds (" +
                           std::to_string(song::MAX_SONG_TICKS) + " ticks)");
    std::vector<uint8_t> steps = c.steps, cells = c.cmds;
    // Must come before the search for a pattern, which compares the cells in this song's numbers.
    renumber(steps, cells, instr_map, lane_map, speed_map);
    std::size_t full = steps.size() / STEP_BYTES * CMD_BYTES;
    std::optional<std::size_t> seq;
    // The steps must be identical, while commands missing at the end count as zeros. Patterns
    // added for earlier clips are searched too, so equal clips in one paste share a pattern.
    if (linked)
      for (std::size_t p = 0; p < copy.pattern_count() && !seq; ++p)
        if (copy.pool[p] == steps && copy.cmds[p].size() <= full &&
            padded(copy.cmds[p], full) == padded(cells, full))
          seq = p;
    if (!seq) {
      // The check keeps the new pattern's number within the byte that a clip stores it in.
      if (copy.pattern_count() >= MAX_PATTERNS)
        return morvane::fail("the song holds the notes of 256 clips, the most it can");
      // Read before the notes are appended, while the count is still the index of the new pattern.
      seq = copy.pattern_count();
      copy.pool.push_back(std::move(steps));
      // A pattern keeps three command bytes for every step.
      copy.cmds.push_back(padded(std::move(cells), full));
    }
    // The voice stays relative, while the start already includes `at`. Fields not set here keep
    // their defaults.
    ClipInst inst;
    inst.name = c.name;
    inst.start = static_cast<uint32_t>(start);
    inst.transpose = c.transpose;
    inst.seq = static_cast<uint8_t>(*seq);
    placed.emplace_back(static_cast<std::size_t>(c.voice), std::move(inst));
  }
  // The one place where the caller's song changes, reached when nothing was refused.
  song = std::move(copy);
  return placed;
}

}  // namespace clipfile
