// The GoatTracker song conversion: two walks over the voices' rows, pattern sharing, the
// instrument merge, the filter voice, and the project value.
#include "sidcore/import/goattracker/gt_convert.h"

#include <algorithm>

#include "sidcore/song/song_types.h"

namespace import::gt {
namespace {

using morvane::fail;
using morvane::Result;

constexpr const char* kLaneFull =
    "5XY/6XY or an effect's end off a note row that the voice's automation lane could not take "
    "(one event a row there)";

using Row = std::array<uint8_t, 4>;

// Per-voice state of the second walk.
struct VoiceWalk {
  std::size_t v = 0;
  // Tick at which the current orderlist entry starts; a row lasts one tick, so row r falls on
  // start + r.
  uint64_t start = 0;
  // Carried from pattern to pattern, since a row with instrument 0 keeps the one before it.
  uint8_t instr = 1;
  bool note_seen = false;
  // The pitch as heard, with the orderlist transpose added, so that a tie in a later entry with
  // another transpose can work back from it.
  uint8_t last_pitch = 0;
  uint8_t last_slot = 0;
  // True once a 1XY to 4XY with a nonzero operand has run since the last note, or when that note
  // itself had a 3XY. Without it a 300 row makes no tied step.
  bool slide = false;
  uint8_t tie_rule = 0;
  bool prev_effect = false;
  // The last effect and its operand. It outlives rows without an effect, so it is only meaningful
  // together with prev_effect.
  std::pair<uint8_t, uint8_t> prev_running{0, 0};
};

// Both lists grow together, by four step bytes and three cell bytes a row, so steps.size() / 4 is
// the length in ticks.
struct Pattern {
  std::vector<uint8_t> steps;
  std::vector<uint8_t> cells;
};

void report_song(GtConverter& cv) {
  const GtSong& s = cv.song;
  if (s.trailing_bytes > 0)
    tally(cv.lost, "The file ends in " + std::to_string(s.trailing_bytes) +
                       " bytes Morvane does not read, in a block it does not know", 0);
  if (s.dropped_notes > 0)
    tally(cv.lost, "note rows on channels 4-6, which GTUltra does not play in a three-voice song",
          uint32_t(s.dropped_notes));
  if (!(s.wraps[0] == s.wraps[1] && s.wraps[1] == s.wraps[2] && s.wraps[0].restart))
    tally(cv.changed,
          "The voices' orderlists do not all restart at one place with one transpose, which "
          "Morvane's one loop point needs: the song loops to its start", 0);
  if (!s.funk_tempos.empty() && !s.swing_fits) {
    const auto [lo, hi] = std::minmax_element(s.tempos.begin(), s.tempos.end());
    tally(cv.changed, "The song's tempos span " + std::to_string(*hi - *lo) +
                          " frames, more than Morvane's swing holds over one base tempo (7): its "
                          "EXY funktempo is dropped and its FXY tempos play as plain tempos", 0);
  }
  // Counts the programs whose chosen sampling step is 2 or more.
  auto coarse = [](const StepChoice& steps) {
    return uint32_t(std::count_if(steps.begin(), steps.end(), [](auto& e) { return e.second >= 2; }));
  };
  if (uint32_t n = coarse(cv.plan.pulse_steps))
    tally(cv.changed, "pulse programs sampled coarser to fit Morvane's pulse table: some of their frames are approximated", n);
  if (uint32_t n = coarse(cv.plan.filter_steps))
    tally(cv.changed, "filter programs sampled coarser to fit Morvane's filter table: some of their frames are approximated", n);
}

// Requests slots for the instruments as they stand, and numbers the speed rows, before the second
// walk asks for variants with a program replaced by 8XY, 9XY or AXY. The instrument is tracked
// exactly as in convert_row, so that both walks see the same one on each row.
Result<void> first_walk(GtConverter& cv) {
  for (std::size_t v = 0; v < 3; ++v) {
    uint8_t instr = 1;
    for (const GtOrderEntry& e : cv.song.voices[v])
      for (const Row& row : pattern_rows(cv.song, e.pattern)) {
        if (row[1] != 0) instr = row[1];
        const GtInstrument& in = instrument_of(cv.song, instr);
        const bool note = is_note(row[0]);
        // Called for its side effect: speed_index numbers the speed pairs on the way. The command
        // itself is made again in the second walk.
        if (note)
          if (auto slot = instrument_slot(cv, own_key(cv.song, instr)); !slot)
            return fail(slot.error());
        (void)pattern_command(cv, row[2], row[3], in.ad, in.sr, note);
      }
  }
  return {};
}

// The command of an 8XY, 9XY or AXY off a note row: a re-pointed program, or none.
Result<std::optional<Cell>> repoint(GtConverter& cv, const VoiceWalk& w, uint8_t c, uint8_t x) {
  std::size_t lane = 0;
  uint8_t which = 0;
  if (c == 8) {
    // The wave program is reached through an instrument slot: the current instrument's key with
    // only its wave pointer changed, whose lane 1 is then the target.
    InstrumentKey key = own_key(cv.song, w.instr);
    key[3] = x;
    auto slot = instrument_slot(cv, key);
    if (!slot) return fail(slot.error());
    lane = cv.instr_lanes[*slot][1];
    which = 1;
  } else {
    auto made = x == 0 ? Result<std::size_t>(0)
                       : c == 9 ? pulse_program_lane(cv, x) : filter_program_lane(cv, x);
    if (!made) return fail(made.error());
    lane = *made;
    which = c == 9 ? 2 : 3;
  }
  // The cell has one byte for the lane. A lane past 255 is no failure: the empty result leaves the
  // row without a command and the conversion goes on.
  if (lane >= 256) {
    tally(cv.lost, "8XY/9XY/AXY off a note row pointing at a program past Morvane's 255th lane", 1);
    return std::optional<Cell>();
  }
  return std::optional<Cell>(Cell{CMD_RPT, which, uint8_t(lane)});
}

// One row of the second walk: appends its step and cell to the pattern.
Result<void> convert_row(GtConverter& cv, VoiceWalk& w, const Row& row, uint8_t tbyte, uint64_t tick,
                         Pattern& out) {
  const uint8_t n = row[0], c = row[2], x = row[3];
  const bool note = is_note(n);
  if (row[1] != 0) w.instr = row[1];
  const GtInstrument& in = instrument_of(cv.song, w.instr);
  if (note) {
    // A note starts afresh: slide survives only if the note itself glides, and an earlier 1XY, 2XY
    // or 4XY no longer decides how a later 300 is treated.
    w.slide = c == 3 && x != 0;
    w.tie_rule = 3;
  } else if (c >= 1 && c <= 4 && x != 0) {
    w.tie_rule = c;
    w.slide = true;
  }
  InstrumentKey key = own_key(cv.song, w.instr);
  uint8_t glide = 0;
  bool tie = false;
  if (c == 3 && x != 0) glide = speed_index(cv, x);
  if (c == 3 && x == 0) tie = true;
  // On a note row these commands select another instrument slot instead of making a cell. 800
  // keeps the instrument's own wave program, whereas 900 and A00 do replace theirs with 0.
  if (note && c == 8 && x != 0) key[3] = x;
  if (note && c == 9) key[4] = x;
  if (note && c == 10) key[5] = x;

  std::optional<Cell> cmd = pattern_command(cv, c, x, in.ad, in.sr, note);
  if (!note && ((c == 8 && x != 0) || c == 9 || c == 10)) {
    auto r = repoint(cv, w, c, x);
    if (!r) return fail(r.error());
    if (*r) cmd = *r;
  }
  const bool runs = c == 1 || c == 2 || c == 4 || (c == 3 && x != 0);
  const auto running = runs ? std::make_pair(c, x) : w.prev_running;
  // A new note ends the previous row's effect; a plain note does so by itself on the player, but
  // a tied one keeps the running effect there, so its row ends it like a row with no effect.
  const bool tied_note = note && tie;
  const bool ran_before = w.prev_effect && (!note || tied_note);

  Cell cell{0, 0, 0};
  // CMD_FX with 0 is the stop, so it must not count as an effect here.
  const bool effect_cmd = cmd && ((*cmd)[0] == CMD_VIB || ((*cmd)[0] == CMD_FX && (*cmd)[1] != 0));
  if (effect_cmd) {
    // An effect that merely continues leaves its cell empty. Two rows of 105 write the command
    // once; with an effectless row between them prev_effect is false and it is written again.
    if (!(!note && ran_before && running == w.prev_running)) cell = *cmd;
  } else {
    if (!runs && ran_before && (!note || tied_note)) {
      // The stop takes the cell if it is free. If the row has a command of its own, the stop moves
      // to the voice's lane at the same tick, so both can take effect.
      if (!cmd) cell = {CMD_FX, 0, 0};
      else if (!add_lane_event(cv, w.v, tick, {CMD_FX, 0, 0})) tally(cv.lost, kLaneFull, 1);
    }
    if (cmd && (*cmd)[0] == CMD_VOL) {
      // Volume goes to lane 3, which the three voices share, and stays in the cell only when that
      // lane already has an event at this tick or cannot hold the tick.
      if (!add_lane_event(cv, 3, tick, *cmd)) cell = *cmd;
    } else if (cmd) {
      cell = *cmd;
    }
  }
  if (!note && (c == 5 || c == 6))
    if (!add_lane_event(cv, w.v, tick, {uint8_t(c == 5 ? CMD_AD : CMD_SR), x, 0}))
      tally(cv.lost, kLaneFull, 1);

  std::array<uint8_t, 4> step{0, 0, 0, 0};
  // A step is pitch, flags, instrument slot and glide speed. Pitch 0 means no note and 96 is the
  // key off, so neither may come from a real note.
  if (note) {
    auto slot = instrument_slot(cv, key);
    if (!slot) return fail(slot.error());
    if (key[5] != 0) ++cv.filter_notes[w.v];
    // $60, the lowest note, becomes 1 and $6C becomes 13.
    const uint8_t pitch = uint8_t(n - 0x5F);
    step = {pitch, uint8_t((tie ? 0x80 : 0) | (glide ? 0x30 : 0)), uint8_t(*slot), glide};
    // The transpose is a two's complement byte and the sum wraps: pitch 13 at transpose -2 is 13 +
    // 254 = 267, kept as 11.
    w.last_pitch = uint8_t(pitch + tbyte);
    w.note_seen = true;
    w.last_slot = uint8_t(*slot);
  } else if (n == 0xBE) {
    step = {96, 0, 0, 0};
  } else if (n == 0xBF) {
    step = {0, 0x80, 0, 0};
  } else if (c == 3 && x == 0 && w.note_seen && w.slide) {
    // The player adds the entry's transpose again, so it is taken off here. A note of pitch 13
    // under transpose 2 is remembered as 15, and a 300 row in an entry without transpose becomes a
    // tied step of pitch 15.
    const uint8_t d = uint8_t(w.last_pitch - tbyte);
    if (d != 0 && d < 96) {
      step = {d, 0x80, w.last_slot, 0};
      // After a tone glide the tied step stands without the stop; after 1XY, 2XY or 4XY the stop
      // stays beside it.
      if (cell == Cell{CMD_FX, 0, 0} && w.tie_rule == 3) cell = {0, 0, 0};
    }
  }
  out.steps.insert(out.steps.end(), step.begin(), step.end());
  out.cells.insert(out.cells.end(), cell.begin(), cell.end());
  // Set from the row's command and not from the cell written, so a continued effect still counts
  // as running on the next row.
  w.prev_effect = runs;
  w.prev_running = running;
  return {};
}

// Orders pairs of byte lists for the pattern table's lookups (length first, then bytes, in a
// plain loop: GCC 12 warns falsely at -O3 on the library's memcmp comparison of byte vectors).
struct BytePairLess {
  using Bytes = std::vector<uint8_t>;
  static int order(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  }
  bool operator()(const std::pair<Bytes, Bytes>& x, const std::pair<Bytes, Bytes>& y) const {
    const int first = order(x.first, y.first);
    return first != 0 ? first < 0 : order(x.second, y.second) < 0;
  }
};

// pool and cmds run in parallel: index n in both is pattern n, and table finds that number from
// the contents. Clips refer to patterns by it, so entries must not be reordered.
struct Arrangement {
  std::vector<std::vector<uint8_t>> pool, cmds;
  std::map<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>, std::size_t, BytePairLess> table;
  std::array<Json, 3> clips{Json::array(), Json::array(), Json::array()};
};

Result<void> second_walk(GtConverter& cv, Arrangement& arr) {
  // Must be set before any row is converted, or the reports of pattern_command are lost.
  cv.second_pass = true;
  for (std::size_t v = 0; v < 3; ++v) {
    VoiceWalk w;
    w.v = v;
    for (const GtOrderEntry& e : cv.song.voices[v]) {
      const uint8_t tbyte = uint8_t(int8_t(e.transpose));
      Pattern p;
      const auto rows = pattern_rows(cv.song, e.pattern);
      for (std::size_t r = 0; r < rows.size(); ++r)
        if (auto ok = convert_row(cv, w, rows[r], tbyte, w.start + r, p); !ok) return ok;
      // An empty pattern becomes one blank row, so its clip has a length and start moves on.
      if (rows.empty()) p.steps.assign(4, 0), p.cells.assign(3, 0);
      // Sharing goes by the converted bytes, not by GoatTracker's pattern number. One source
      // pattern can give several here, because the instrument, running effect and last pitch come
      // in from the entry before; the transpose belongs to the clip and is not compared.
      auto key = std::make_pair(p.steps, p.cells);
      auto it = arr.table.find(key);
      std::size_t number = 0;
      if (it != arr.table.end()) {
        number = it->second;
      } else {
        arr.pool.push_back(p.steps);
        arr.cmds.push_back(p.cells);
        number = arr.pool.size() - 1;
        arr.table.emplace(std::move(key), number);
      }
      arr.clips[v].push_back(clip_value(w.start, tbyte, number));
      w.start += p.steps.size() / 4;
    }
  }
  return {};
}

// Slots made from different keys may end up with identical data, and these are folded into the
// first of them. It has to run after the second walk, when no more slots are requested, and before
// the project is built from the arrays.
void merge_instruments(GtConverter& cv, Arrangement& arr) {
  const std::size_t m = cv.combos.size();
  using Key = std::tuple<std::array<uint8_t, 19>, std::vector<std::size_t>, uint8_t, uint8_t,
                         uint8_t, std::array<uint8_t, 3>>;
  std::map<Key, std::size_t> seen;
  std::vector<std::size_t> renumber(m);
  for (std::size_t k = 0; k < m; ++k) {
    Key key{cv.instr_records[k], cv.instr_lanes[k], cv.instr_glide[k], cv.instr_gt[k],
            cv.instr_fw[k], cv.instr_vibrato[k]};
    // A new key takes the next free number and a repeated one gets back the number it has:
    // contents A, B, A give 0, 1, 0. Names are not compared, so the first slot's name is kept.
    renumber[k] = seen.emplace(key, seen.size()).first->second;
  }
  if (seen.size() == m) return;
  // The fields are emptied and refilled below, so the old values must be read from a copy.
  GtConverter old = cv;  // the arrays before the merge
  cv.instr_records = {};
  cv.instr_glide = {}, cv.instr_gt = {}, cv.instr_fw = {};
  cv.instr_vibrato = {};
  for (auto& l : cv.instr_lanes) l.assign(4, 0);
  cv.names.assign(seen.size(), "");
  std::vector<bool> named(seen.size(), false);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t n = renumber[k];
    cv.instr_records[n] = old.instr_records[k];
    cv.instr_lanes[n] = old.instr_lanes[k];
    cv.instr_glide[n] = old.instr_glide[k];
    cv.instr_gt[n] = old.instr_gt[k];
    cv.instr_fw[n] = old.instr_fw[k];
    cv.instr_vibrato[n] = old.instr_vibrato[k];
    if (!named[n]) cv.names[n] = old.names[k], named[n] = true;
  }
  // Only steps with a real pitch carry a slot in their third byte, tied ones included; blanks and
  // key offs are left alone. The cells need no change, since CMD_RPT names lanes and not slots.
  for (auto& steps : arr.pool)
    for (std::size_t i = 0; i + 4 <= steps.size(); i += 4)
      if (steps[i] != 0 && steps[i] != 96 && steps[i + 2] < m)
        steps[i + 2] = uint8_t(renumber[steps[i + 2]]);
}

// A value for a one-byte or two-byte field of the project reader; a larger one is held at the
// field's top and reported.
uint64_t fit_field(GtConverter& cv, uint64_t v, uint64_t top, const char* what) {
  if (v <= top) return v;
  tally(cv.changed, what, 0);
  return top;
}

Json params_value(GtConverter& cv, std::size_t filter_voice) {
  const GtSong& s = cv.song;
  // Keeps an absent setting apart from a stored 0: the comparisons with 0u below hold only when
  // the file has the setting and it is zero.
  auto extra = [&](const char* k) -> std::optional<uint32_t> {
    auto it = s.extras.find(k);
    return it == s.extras.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  };
  Json p = Json::object();
  p["volume"] = 15;
  p["filter"] = 0;
  p["speed"] = fit_field(cv, s.speed, 255, "The song's tempo is more than 255 frames a row: it plays at 255");
  p["swing"] = fit_field(cv, s.swing, 0xFFFF, "The song's swing does not fit Morvane's swing word: it is held");
  p["barlength"] = 4;
  // Counted from 1, unlike the voice indexes used in the walks.
  p["filter_voice"] = filter_voice;
  p["tunestart"] = 0;
  p["tunelength"] = 0;
  p["tunerestart"] = s.loop_index <= 255 ? s.loop_index : 0;
  if (s.loop_index > 255)
    tally(cv.changed, "The song loops to an orderlist place past Morvane's 255th: it loops to its start", 0);
  p["constant"] = 0;
  p["hr_window"] = 1;
  p["hr_adsr"] = fit_field(cv, extra("adparam").value_or(0x0F00), 0xFFFF,
                           "The hard-restart ADSR is wider than 16 bits: it is held at $FFFF");
  p["origin"] = 2;
  p["filter_law"] = 3;
  p["multispeed"] = fit_field(cv, s.multiplier, 255, "The song's multispeed is more than 255 calls a frame: it plays at 255");
  if (extra("optpulse") == 0u) p["pulse_fetch"] = 2;
  if (extra("optrt") == 0u) p["fx_tick0"] = 2;
  // GoatTracker Ultra stores the chip it plays on: 0 the 6581, 1 the 8580.
  if (const auto model = extra("sidmodel"); model && *model <= 1) p["sid_model"] = *model == 0 ? 1 : 2;
  return p;
}

Json project_value(GtConverter& cv, Arrangement& arr, std::size_t filter_voice) {
  ProjectParts parts;
  // The lanes first: their report line comes before those of the params.
  parts.lanes = lane_values(
      cv.lanes.size(), [&](std::size_t n) { return lane_too_long(cv, n); },
      [&](std::size_t n) { return lane_value(cv, n); }, cv.changed);
  parts.params = params_value(cv, filter_voice);
  parts.instruments = record_bytes(cv.instr_records);
  parts.instr_glide = cv.instr_glide;
  // The reader takes speed entries as (left, right) byte pairs.
  for (uint16_t e : cv.speeds) parts.speeds.push_back(Json::array({e & 0xFF, e >> 8}));
  parts.names = cv.names;
  for (const auto& l : cv.instr_lanes) parts.instr_lanes.push_back(l);
  parts.pool = arr.pool;
  parts.cmds = arr.cmds;
  parts.arrangement = Json::array({arr.clips[0], arr.clips[1], arr.clips[2]});
  Json vib = Json::array(), automation = Json::array();
  for (const auto& v : cv.instr_vibrato) vib.push_back(v);
  for (const auto& lane : cv.automation) automation.push_back(lane);
  // The parts are moved away here, so the remaining keys are added to the finished object from cv.
  Json out = import::project_value(std::move(parts));
  out["instr_gt"] = cv.instr_gt;
  out["instr_fw"] = cv.instr_fw;
  out["instr_vibrato"] = vib;
  out["automation"] = automation;
  // The song's name, author and copyright fields title the export.
  const GtSong& s = cv.song;
  if (!s.title.empty() || !s.author.empty() || !s.copyright.empty())
    out["export"] = Json{{"title", s.title}, {"author", s.author}, {"released", s.copyright}};
  return out;
}

}  // namespace

GtConverter::GtConverter(GtSong s, TablePlan p, bool stop)
    : song(std::move(s)), plan(std::move(p)), filter_stop(stop) {
  for (auto& t : flat_left) t.assign(kFlatRows, 0);
  pitch_right.assign(kFlatRows, 0);
  filter_right.assign(kFlatRows, 0);
}

Result<GtImportResult> convert_gt_song(Bytes bytes, const ImportOptions& options) {
  auto song = parse_gt_song(bytes, options.subtune, options.multiplier);
  if (!song) return fail(song.error());
  // The plan is made from the same bytes and options as the song, and both must describe the same
  // subtune.
  auto plan = plan_tables(bytes, options.subtune, options.multiplier, options.filter_stop);
  if (!plan) return fail(plan.error());
  GtConverter cv(std::move(*song), std::move(*plan), options.filter_stop);
  // (a song of flat pulse programs keeps them running on: a flat program sets a width each frame
  // and cannot hold one)
  cv.pulse_hold = cv.plan.pulse_as_curves && !program_starts(cv.song, ProgramKind::Pulse).empty();
  report_song(cv);
  // The empty lane comes before both walks because the instruments' lanes are preset to it.
  auto empty = add_table_lane(cv, PULSE_LANE, {PairRow{0, 0}}, 0, 0);
  if (!empty) return fail(empty.error());
  cv.empty_lane = *empty;
  for (auto& l : cv.instr_lanes) l.assign(5, cv.empty_lane);
  if (auto ok = first_walk(cv); !ok) return fail(ok.error());
  Arrangement arr;
  if (auto ok = second_walk(cv, arr); !ok) return fail(ok.error());
  merge_instruments(cv, arr);
  std::size_t voice = 0;
  // The voice with the most filtered notes gets the filter, and a draw goes to the lower voice:
  // counts of 2, 5 and 5 give voice 2. With no filtered note at all it is voice 1.
  for (std::size_t v = 1; v < 3; ++v)
    if (cv.filter_notes[v] > cv.filter_notes[voice]) voice = v;
  const std::size_t filter_voice = cv.filter_notes[voice] == 0 ? 1 : voice + 1;
  Json project = project_value(cv, arr, filter_voice);
  // The report lists are moved out last, since project_value still adds lines to them.
  return import_result(std::move(project), std::move(cv.lost), std::move(cv.changed));
}

}  // namespace import::gt
