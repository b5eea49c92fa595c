// GoatTracker pattern commands, speed-table effects and automation-lane events.
#include "sidcore/import/goattracker/gt_convert.h"

#include "sidcore/song/song_types.h"

namespace import::gt {
namespace {

constexpr const char* kNoSpeed =
    "1XY/2XY/4XY pointing at no speed (00, or past the speed table): they stop the effect, but "
    "the instrument's own vibrato plays on under them, where GoatTracker silences it";
constexpr const char* kNoRowVibrato =
    "4XY vibratos on a speed-table row Morvane's vibrato cannot take (a leg past 127 frames, or a "
    "note-following depth past F): they stop the effect before them and play no vibrato";
constexpr const char* kFunk = "EXY funktempo that Morvane's swing cannot hold";

// Rows count from 1, so xy 0 names no row and row xy sits at index xy - 1. Only the left column's
// length is tested while callers read the right column at the same index, so both columns must be
// equally long.
bool in_speed_table(const GtConverter& cv, uint8_t xy) {
  return xy != 0 && xy <= cv.song.table_left[SPEED].size();
}

// Both walks pass the same rows through pattern_command, so a line is counted in the second one
// only; counting in both would double it.
void report(GtConverter& cv, std::vector<Note>& list, const char* what) {
  if (cv.second_pass) tally(list, what, 1);
}

Cell swing_cell(uint32_t word) { return {CMD_SWG, uint8_t(word & 0xFF), uint8_t(word >> 8)}; }

std::optional<Cell> funktempo(GtConverter& cv, uint8_t xy) {
  if (!in_speed_table(cv, xy) || !cv.song.swing_fits) {
    report(cv, cv.lost, kFunk);
    return std::nullopt;
  }
  const int64_t l = std::max<int>(cv.song.table_left[SPEED][xy - 1], 1);
  const int64_t r = std::max<int>(cv.song.table_right[SPEED][xy - 1], 1);
  // The tempos are kept as offsets over the song's base tempo, three bits each, so both must lie
  // in 0 to 7. With speed 5 and the row (8, 6) the offsets are 3 and 1, the word is 3 | 8 | $2000
  // = $200B, and the cell is {CMD_SWG, $0B, $20}.
  const int64_t o1 = l - int64_t(cv.song.speed), o2 = r - int64_t(cv.song.speed);
  if (o1 < 0 || o1 > 7 || o2 < 0 || o2 > 7) {
    report(cv, cv.lost, kFunk);
    return std::nullopt;
  }
  return swing_cell(uint32_t(o1 | o2 << 3 | 2 << 12));
}

std::optional<Cell> tempo(GtConverter& cv, uint8_t xy) {
  if (xy <= 0x02 || (xy >= 0x80 && xy <= 0x82)) {
    report(cv, cv.lost, "FXY $00-$02 or $80-$82, the funktempo recall among them: Morvane does not take them");
    return std::nullopt;
  }
  if (xy >= 0x83) {
    report(cv, cv.lost, "FXY of $83 and over, one channel's tempo: Morvane's tempo is the whole song's");
    return std::nullopt;
  }
  if (!cv.song.swing_fits) return Cell{CMD_TMP, xy, 0};
  const uint64_t v[1] = {xy};
  if (auto word = swing_code(v, cv.song.speed)) return swing_cell(*word);
  report(cv, cv.lost, "FXY tempo that Morvane's swing cannot hold beside the song's funktempo");
  return std::nullopt;
}

}  // namespace

// An empty result and Cell{CMD_FX, 0, 0} are different answers: empty leaves the cell to
// convert_row, which may still write a stop there, while the second is itself the stop. ad and sr
// are the current instrument's, and fill the half of the envelope that 5XY or 6XY does not set.
std::optional<Cell> pattern_command(GtConverter& cv, uint8_t c, uint8_t xy, uint8_t ad, uint8_t sr,
                                    bool note_row) {
  switch (c) {
    case 1: case 2: case 4:
      if (!in_speed_table(cv, xy)) {
        report(cv, cv.changed, kNoSpeed);
        return Cell{CMD_FX, 0, 0};
      }
      if (c == 4) {
        // A row Morvane's vibrato cannot take comes back as the stand-in leg of 1 frame, which
        // the player refuses: the row stops the effect before it, and the report says so.
        const auto vib = speed_vibrato(cv, xy, 1);
        if ((vib[0] & 0x7F) < 2) {
          report(cv, cv.lost, kNoRowVibrato);
          return Cell{CMD_FX, 0, 0};
        }
        return Cell{CMD_VIB, vib[0], vib[1]};
      }
      return Cell{CMD_FX, c, speed_index(cv, xy)};
    case 3: {
      // On a note row convert_row puts the glide into the step itself, and 300 is a tie it also
      // handles, so neither needs a command.
      if (note_row || xy == 0) return std::nullopt;
      const uint8_t n = speed_index(cv, xy);
      return n == 0 ? Cell{CMD_FX, 0, 0} : Cell{CMD_FX, 3, n};
    }
    // Off a note row 5XY and 6XY give nothing here, because convert_row sends them to the voice's
    // automation lane.
    case 5: return note_row ? std::optional<Cell>(Cell{CMD_ADS, xy, sr}) : std::nullopt;
    case 6: return note_row ? std::optional<Cell>(Cell{CMD_ADS, ad, xy}) : std::nullopt;
    case 7:
      report(cv, cv.lost, "7XY set waveform: Morvane has no command that sets the waveform from a pattern row");
      return std::nullopt;
    case 0x0B: return Cell{CMD_FLT, xy, 8};
    case 0x0C: return Cell{CMD_CTO, xy, 0};
    case 0x0D:
      if (xy < 0x10) return Cell{CMD_VOL, xy, 0};
      report(cv, cv.lost, "DXY with X other than 0, which sets GoatTracker's timing mark: Morvane's player has none");
      return std::nullopt;
    case 0x0E: return funktempo(cv, xy);
    case 0x0F: return tempo(cv, xy);
    default: return std::nullopt;  // 0, and 8, 9, A which the conversion handles
  }
}

uint8_t speed_index(GtConverter& cv, uint8_t xy) {
  if (!in_speed_table(cv, xy)) return 0;
  const std::pair<uint8_t, uint8_t> pair{cv.song.table_left[SPEED][xy - 1],
                                         cv.song.table_right[SPEED][xy - 1]};
  if (auto it = cv.speed_slots.find(pair); it != cv.speed_slots.end()) return uint8_t(it->second);
  cv.speeds.push_back(uint16_t(pair.first | pair.second << 8));
  // The size is read after the push, so numbers start at 1 and 0 stays free to mean no speed.
  // Equal pairs share one number.
  cv.speed_slots[pair] = cv.speeds.size();
  return uint8_t(cv.speeds.size());  // at most 255 distinct rows exist
}

std::array<uint8_t, 3> speed_vibrato(const GtConverter& cv, uint8_t xy, uint8_t delay) {
  const std::array<uint8_t, 3> none{1, 0, 0};
  if (!in_speed_table(cv, xy)) return none;
  const uint8_t l = cv.song.table_left[SPEED][xy - 1], r = cv.song.table_right[SPEED][xy - 1];
  // Adding 2 keeps a real leg at 2 or more, which is how pattern_command tells it from the refused
  // {1, 0, 0}. Left $82 with right 4 gives 4 legs, rate $84 and depth 120 - 32 = 88.
  const unsigned legs = (l & 0x7F) + 2u;
  if (legs >= 128 || delay > 128) return none;
  const uint8_t rate = uint8_t(legs | (l & 0x80));
  uint8_t depth = r;
  if (l & 0x80) {
    if (r > 15) return none;
    depth = uint8_t(120 - 8 * r);
  }
  return {rate, depth, uint8_t(delay == 0 ? 0 : delay - 1)};
}

bool add_lane_event(GtConverter& cv, std::size_t lane, uint64_t tick, const Cell& cell) {
  if (tick > 0xFFFF || lane >= cv.automation.size()) return false;
  // A lane holds one event a tick, and the first to arrive wins. The caller decides on false
  // whether to keep the command in the cell or report it lost.
  if (!cv.automation_ticks[lane].insert(uint32_t(tick)).second) return false;
  cv.automation[lane].push_back({uint8_t(tick & 0xFF), uint8_t(tick >> 8), cell[0], cell[1], cell[2]});
  return true;
}

}  // namespace import::gt
