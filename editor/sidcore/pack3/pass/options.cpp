/*
 * Turns song parameters into packing options, answers rule queries from them and lays an arpeggio
 * lane out as table bytes. In the rule queries an explicit song setting wins, and the song's
 * origin decides otherwise. The lane program ends in two control bytes, which the row listing
 * takes off again.
 */
#include "sidcore/pack3/pass/options.h"

#include <algorithm>

#include "sidcore/pack3/pass/collect.h"

namespace pack3 {

PackOptions PackOptions::for_song(const Song& song, std::string project_text) {
  const Params& p = song.params;
  PackOptions o;
  o.source = std::move(project_text);
  o.fold = p.pack_fold != 0;
  o.clip_stagger = p.pack_clipstagger != 0;
  o.gate_stagger = p.pack_gstagger != 0;
  o.freq_gen = p.pack_freq_gen != 0;
  o.low_raster = p.low_raster != 0;
  o.buffered_writes = p.buffered_writes != 0;
  // Just the value 1 selects this form, unlike the nonzero tests above; `phase_switches` heeds it
  // only together with `buffered_writes`.
  o.buffer_form = p.buffer_form == 1;
  o.rules_family = origin_family(p.origin);
  return o;
}

void apply_build_fields(PackOptions& options, const std::vector<uint8_t>& keep, bool live_input,
                        bool play_mode, std::array<uint8_t, 2> pair, bool live_extra,
                        bool data_pass) {
  // Cleared first, so applying the fields again replaces the earlier list instead of adding to it.
  options.extra_instruments.clear();
  for (uint8_t i : keep)  // each number once, in the order given
    if (std::find(options.extra_instruments.begin(), options.extra_instruments.end(), i) ==
        options.extra_instruments.end())
      options.extra_instruments.push_back(i);
  options.live_hooks = live_input;
  options.live_mode = play_mode;
  // One nonzero byte is enough to keep the pair; `phase_live_rows` packs it as the rate and depth
  // of a vibrato command.
  if (pair[0] != 0 || pair[1] != 0)
    options.live_rows = std::make_pair(pair[0], pair[1]);
  else
    options.live_rows.reset();
  options.live_arp = live_extra;
  options.measure_lines = data_pass;
}

bool rule_on_for_song(const Song& song) {
  const Params& p = song.params;
  if (p.arp_lane == 2) return true;
  if (p.arp_lane == 1) return false;
  return p.origin == 3 || p.origin == 5;
}

bool arp_first_short_for_song(const Song& song) {
  const Params& p = song.params;
  if (p.arp_first == 2) return true;
  if (p.arp_first == 1) return false;
  return p.origin == 3;
}

uint8_t filter_rule_for_song(const Song& song) {
  const Params& p = song.params;
  // A nonzero setting is passed on as it stands, without a range check.
  if (p.filter_law != 0) return p.filter_law;
  if (p.origin == 0) return 1;
  switch (origin_family(p.origin)) {
    case 1: return 1;
    case 2: return 2;
    default: return 3;
  }
}

morvane::Result<ArpProgram> arp_lane_program(const Lane& lane) {
  const std::size_t rows = lane.data.size();
  // An empty lane fails here too, since no `end` is below 0 rows.
  if (!(lane.end < rows && lane.start <= lane.end && lane.repeat <= lane.end))
    return morvane::fail("arp lane window " + std::to_string(lane.start) + ".." +
                         std::to_string(lane.end) + " repeat " + std::to_string(lane.repeat) +
                         " outside " + std::to_string(rows) + " rows");
  // The loop may go back before the start row, so the program begins at the earlier one: start 4,
  // repeat 2, end 6 copies rows 2 to 6, with start offset 2 and loop byte 0.
  const uint8_t first = std::min(lane.start, lane.repeat);
  ArpProgram p;
  p.bytes.assign(lane.data.begin() + first, lane.data.begin() + lane.end + 1);
  // Checked before the program's own marker is appended, which would otherwise be refused as well.
  for (uint8_t b : p.bytes)
    if (b == 0x7F) return morvane::fail("an arp row of $7f collides with the pool's jump marker");
  p.bytes.push_back(0x7F);
  p.bytes.push_back(uint8_t(lane.repeat - first));
  p.first = first;
  p.start_offset = uint8_t(lane.start - first);
  p.speed = uint8_t(lane.speed >> 4);
  return p;
}

ArpRows program_rows(uint32_t table_offset, std::size_t program_length, uint16_t first_row,
                     std::size_t start_offset, uint8_t speed, uint16_t start_length,
                     uint8_t instrument) {
  ArpRows r;
  r.instrument = instrument;
  r.table_offset = table_offset + uint32_t(start_offset);
  // Drops the marker and loop byte; a shorter program counts as empty, as the unsigned subtraction
  // would wrap.
  const std::size_t body = program_length >= 2 ? program_length - 2 : 0;
  for (std::size_t i = start_offset; i < body; ++i) {
    ArpRowEntry e;
    e.lane_row = uint16_t(first_row + i);
    e.position = uint16_t(i - start_offset);
    // The start row lasts `start_length`, later rows speed + 1 frames: speed 2 gives 3.
    e.frames = i == start_offset ? start_length : uint16_t(speed + 1u);
    r.rows.push_back(e);
  }
  r.bytes = uint32_t(r.rows.size());
  r.row_count = uint32_t(r.rows.size());
  return r;
}

std::string note_name(uint32_t note) {
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                         "F#", "G-", "G#", "A-", "A#", "B-"};
  // Zero is caught before the subtraction can wrap; note 96 becomes 95, "B-7".
  const uint32_t n = note == 0 ? 0 : note - 1;
  return std::string(kNames[n % 12]) + std::to_string(n / 12);
}

std::string count_text(uint64_t n, std::string_view unit) {
  return std::to_string(n) + " " + std::string(unit) + (n == 1 ? "" : "s");
}

}  // namespace pack3
