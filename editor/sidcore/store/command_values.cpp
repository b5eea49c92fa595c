/*
 * Decides whether a song accepts a command's two value bytes and words the reason when it does
 * not. The song's own check comes first, then a timing check for vibratos; an empty optional means
 * accepted. The same refusal also filters remembered values when a new command needs starting
 * ones.
 */
#include "sidcore/store/command_values.h"

#include <algorithm>

#include "sidcore/pack3/pass/timing.h"

namespace lib {
namespace {

// Given "a tempo", 1, "TMP", 2 and 127 it returns "a tempo of 1 (TMP takes 2 to 127)". There is no
// capital or full stop, because no_command_here puts the text inside its own sentence.
std::string range_text(const char* what, unsigned v, const char* kind, unsigned lo, unsigned hi) {
  return std::string(what) + " of " + std::to_string(v) + " (" + kind + " takes " + std::to_string(lo) +
         " to " + std::to_string(hi) + ")";
}

// Any kind other than 1 or 2 reads as filter, so callers must rule out bad kinds first.
const char* program_name(uint8_t kind) { return kind == 1 ? "wave" : kind == 2 ? "pulse" : "filter"; }

template <class List>
bool holds(const List& list, std::size_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Why Song::command_valid refuses the command, in the order it tests.
std::optional<std::string> song_refusal(const Song& s, uint8_t kind, uint8_t p1, uint8_t p2) {
  if (s.command_valid(kind, p1, p2)) return std::nullopt;
  const auto [lo1, hi1] = s.command_range(kind, 0, p1);
  // The second value's range can depend on the first, as a curve's step count does, so p1 is
  // passed here too.
  const auto [lo2, hi2] = s.command_range(kind, 1, p1);
  const auto lane = [](unsigned n, const char* holds_no) {
    return "lane " + std::to_string(n) + ", which holds no " + holds_no;
  };
  switch (kind) {
    case CMD_TMP:
      return range_text("a tempo", p1, "TMP", lo1, hi1);
    case CMD_VOL:
      return range_text("a volume", p1, "VOL", lo1, hi1);
    case CMD_FLT:
      return range_text("a filter mode", p2, "FLT", lo2, hi2);
    case CMD_FRT:
      return range_text("a routing", p1, "FRT", lo1, hi1);
    case CMD_FX:
      if (p1 > hi1) return "kind " + std::to_string(p1) + ", and FX. takes kinds 0 to 3 (a vibrato is a VIB)";
      if (s.speeds.empty())
        return "speed-table entry " + std::to_string(p2) + ", and the song's speed table is empty";
      return "speed-table entry " + std::to_string(p2) + ", and the song's speed table holds " +
             std::to_string(s.speeds.size());
    case CMD_VBC:
      if (p1 > hi1 || !holds(s.vibrato_curves(), p1)) return lane(p1, "vibrato curve");
      // hi2 is the last valid step, so the count is one more: a limit of 15 gives 16 steps.
      return "step " + std::to_string(p2) + " of a curve of " + std::to_string(unsigned{hi2} + 1) + " steps";
    case CMD_RPT:
      if (p1 < 1 || p1 > 3)
        return "kind " + std::to_string(p1) + ", and an RPT's is 1 wave, 2 pulse or 3 filter";
      if (p1 == 1 && p2 == 0) return std::string("it stops the wave program, and a wave program can't stop");
      // The joined string lives until the end of this return expression, and lane copies the text
      // before then.
      return lane(p2, (std::string(program_name(p1)) + " program an RPT can point at").c_str());
    case CMD_ARP:
      return lane(p1, "arpeggio");
    default:
      return std::string("values this song does not take");
  }
}

}  // namespace

std::string no_command_here(uint8_t kind, std::string_view reason) {
  return "No " + std::string(command_mnemonic(kind)) + " here: " + std::string(reason) + ".";
}

std::string no_velocity_here(std::string_view reason) {
  return "No velocity here: " + std::string(reason) + ".";
}

std::optional<std::string> command_value_refusal(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2) {
  if (auto r = song_refusal(song, kind, p1, p2)) return r;
  // The first byte carries a flag in its top bit: 0x88 is passed on as 8 and true.
  if (kind == CMD_VIB) return pack3::vibrato_refusal(uint8_t(p1 & 0x7F), (p1 & 0x80) != 0, p2, 0);
  return std::nullopt;
}

std::optional<std::string> command_value_refusal_text(const Song& song, uint8_t kind, uint8_t p1,
                                                      uint8_t p2) {
  if (auto r = command_value_refusal(song, kind, p1, p2)) return no_command_here(kind, *r);
  return std::nullopt;
}

std::pair<uint8_t, uint8_t> new_command_values(const Song& song, const LastCommandValues* last,
                                               uint8_t kind) {
  // last may be null. A remembered pair is tested again because it may not suit this song, for
  // instance when it names a lane the song lacks; the song's defaults then take its place.
  if (last)
    if (auto it = last->find(kind);
        it != last->end() && !command_value_refusal(song, kind, it->second.first, it->second.second))
      return it->second;
  return song.command_defaults(kind);
}

}  // namespace lib
