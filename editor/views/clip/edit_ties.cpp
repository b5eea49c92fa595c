/*
 * Ties, glides and disconnects pattern steps by rewriting a step's connection flags together with
 * its byte 3, which holds velocity bits on a plain note and a glide's rate, or the number of a
 * speed-table entry, on a glide. connect_notes and connect_note open the store edit and hand each
 * item to set_connection, which settles ties and disconnects itself and passes glides on to
 * ties_parts::glide. Glides with a remembered length go on through set_glide_rate, which works on
 * a bare Song and so has to run inside the caller's edit.
 */
#include <algorithm>

#include "mapping/clip_notes.h"
#include "sidcore/store/lib.h"
#include "views/clip/clip_edits.h"
#include "views/clip/edit_steps.h"

namespace clip {
// File-local helpers, named so that a unity batch never meets another file's.
namespace ties_parts {

constexpr uint8_t kConnection = PatternStep::TIE | PatternStep::GLIDE | PatternStep::GLIDE_SPEED;
// Entries are numbered from 1 in a single byte, so 255 is the last one a step can name.
constexpr std::size_t kMaxSpeeds = 255;

// High byte first: a rate of 1000 (0x03E8) becomes {0x03, 0xE8}.
std::array<uint8_t, 2> speed_entry(uint32_t rate) { return {uint8_t(rate >> 8), uint8_t(rate & 0xFF)}; }

// The number (from 1) of the first speed-table entry equal to the rate.
std::optional<uint8_t> find_speed(const Song& song, uint32_t rate) {
  const auto it = std::find(song.speeds.begin(), song.speeds.end(), speed_entry(rate));
  if (it == song.speeds.end()) return std::nullopt;
  return uint8_t(it - song.speeds.begin() + 1);
}

// Steps from `step` to the first later step the test accepts, or to the pattern's end.
template <class Stop>
uint64_t distance_to(const Song& song, uint8_t pattern, uint64_t step, Stop stop) {
  // From step 4, a match on step 7 gives 3; with no match in a 16-step pattern it gives 12. A step
  // at or past the end gives 0.
  const uint64_t end = song.pattern_step_count(pattern);
  for (uint64_t k = step + 1; k < end; ++k)
    if (stop(edit_steps::at(song, pattern, k).note)) return k - step;
  return end > step ? end - step : 0;
}

void glide(Song& song, uint8_t pattern, uint64_t step, PatternStep s, uint8_t from, uint8_t kept,
           std::optional<uint64_t> memo) {
  const bool moves_first = app::glide_moves_first_frame();
  if (memo) {
    // Only a struck note cuts the remembered length short; gate offs are passed over. With a memo
    // of 8, a gate off 2 steps on and a note 4 steps on, n is 4.
    const uint64_t n = std::min(*memo, distance_to(song, pattern, step, edit_steps::strikes));
    // A step that does not glide yet is rewritten first, because set_glide_rate keeps the other
    // flags it finds and would carry a tie along. A step that already glides is left alone, so
    // that set_glide_rate still sees which speed entry it names and can give it up.
    if (!(s.flags & PatternStep::GLIDE))
      edit_steps::put(song, pattern, step, {s.note, uint8_t(kept | PatternStep::GLIDE), s.instr, 0});
    const uint32_t rate = app::glide_rate_for_steps(song, from, s.note, n, moves_first);
    set_glide_rate(song, pattern, step, uint16_t(std::min<uint32_t>(rate, 0xFFFF)));
    return;
  }
  // An instrument with a glide rate of its own needs no entry: byte 3 stays 0 and the speed table
  // is untouched. The range check guards the array index.
  if (s.instr < MAX_INSTRUMENTS && song.instr_glide[s.instr] != 0) {
    edit_steps::put(song, pattern, step, {s.note, uint8_t(kept | PatternStep::GLIDE), s.instr, 0});
    return;
  }
  // Here a gate off ends the glide too, since any note byte but 0 stops the count: a note on step
  // 4 with a gate off on step 7 has 3 steps to arrive.
  const uint64_t n =
      std::max<uint64_t>(distance_to(song, pattern, step, [](uint8_t note) { return note != 0; }), 1);
  const uint32_t rate = app::glide_rate_for_steps(song, from, s.note, n, moves_first);
  std::optional<uint8_t> entry = find_speed(song, rate);
  if (!entry && song.speeds.size() < kMaxSpeeds) {
    song.speeds.push_back(speed_entry(rate));
    entry = uint8_t(song.speeds.size());
  }
  // Byte 3 is an entry number only when GLIDE_SPEED is set. With a full table and no equal entry
  // the flag stays off and the byte is the rate itself, held to 255.
  if (entry)
    edit_steps::put(song, pattern, step,
               {s.note, uint8_t(kept | PatternStep::GLIDE | PatternStep::GLIDE_SPEED), s.instr, *entry});
  else
    edit_steps::put(song, pattern, step,
               {s.note, uint8_t(kept | PatternStep::GLIDE), s.instr, uint8_t(std::min<uint32_t>(rate, 255))});
}

}  // namespace ties_parts

std::string_view connection_label(uint8_t flag) {
  if (flag == kGlide) return "Glide to note";
  if (flag == kTie) return "Tie notes";
  return "Disconnect notes";
}

void set_connection(Song& song, uint8_t pattern, const Connection& c, uint8_t flag,
                    std::optional<uint8_t> lead_in, std::optional<uint64_t> glide_memo) {
  const auto s = song.pattern_step(pattern, c.step);
  if (!s) return;
  const uint8_t kept = uint8_t(s->flags & ~ties_parts::kConnection);
  if (flag != kGlide) {
    const bool was_glide = (s->flags & PatternStep::GLIDE) != 0;
    const uint8_t flags = flag == kTie ? uint8_t(kept | PatternStep::TIE) : kept;
    // A glide's byte 3 is a rate or an entry number, not a velocity, so it is zeroed; otherwise
    // the high nibble survives, as 0xA5 becomes 0xA0. An entry the glide named stays in the speed
    // table.
    edit_steps::put(song, pattern, c.step, {s->note, flags, s->instr, uint8_t(was_glide ? 0 : s->vel & 0xF0)});
    return;
  }
  std::optional<uint8_t> from;
  if (c.after_note)
    if (const auto p = song.pattern_step(pattern, c.previous)) from = p->note;
  // The note sounding into the clip stands in when there is no earlier note to read. With neither,
  // the step is left as it was.
  if (!from) from = lead_in;
  if (!from) return;
  ties_parts::glide(song, pattern, c.step, *s, *from, kept, glide_memo);
}

void set_glide_rate(Song& song, uint8_t pattern, uint64_t step, uint16_t rate) {
  const auto old = song.pattern_step(pattern, step);
  if (!old) return;
  const uint8_t direct = uint8_t((old->flags & ~PatternStep::GLIDE_SPEED) | PatternStep::GLIDE);
  const uint8_t named = uint8_t(old->flags | PatternStep::GLIDE | PatternStep::GLIDE_SPEED);
  // The step lets go of its old entry before speed_uses is asked, or its own use would keep that
  // entry alive.
  edit_steps::put(song, pattern, step, {old->note, direct, old->instr, 0});
  const bool named_last = (old->flags & PatternStep::GLIDE) && (old->flags & PatternStep::GLIDE_SPEED) &&
                          old->vel != 0 && old->vel == song.speeds.size();
  // Only the last entry may go, since removing an earlier one would renumber those that other
  // steps name. With two entries and this step alone naming entry 2, a new rate of 200 drops entry
  // 2 and stores 200 directly.
  if (named_last) {
    const auto uses = song.speed_uses();
    if (!uses.empty() && uses.back().first == 0 && uses.back().second == 0) song.speeds.pop_back();
  }
  // A rate that fits a byte is stored directly even if an equal entry exists; larger ones look for
  // an entry, then append one, and with a full table fall back to a direct 255.
  if (rate < 256) {
    edit_steps::put(song, pattern, step, {old->note, direct, old->instr, uint8_t(rate)});
  } else if (const auto entry = ties_parts::find_speed(song, rate)) {
    edit_steps::put(song, pattern, step, {old->note, named, old->instr, *entry});
  } else if (song.speeds.size() < ties_parts::kMaxSpeeds) {
    song.speeds.push_back(ties_parts::speed_entry(rate));
    edit_steps::put(song, pattern, step, {old->note, named, old->instr, uint8_t(song.speeds.size())});
  } else {
    edit_steps::put(song, pattern, step, {old->note, direct, old->instr, 255});
  }
}

void connect_notes(uint8_t pattern, const std::vector<Connection>& items, uint8_t flag,
                   std::optional<uint8_t> lead_in, std::optional<uint64_t> glide_memo) {
  // All items share one edit and so one undo step. They run in order, so a later glide can reuse a
  // speed entry that an earlier one appended.
  lib::edit_song(connection_label(flag), [&](Song& s) {
    for (const Connection& c : items) set_connection(s, pattern, c, flag, lead_in, glide_memo);
  });
}

void connect_note(uint8_t pattern, const Connection& item, uint8_t flag) {
  lib::edit_song(connection_label(flag),
                 [&](Song& s) { set_connection(s, pattern, item, flag, std::nullopt, std::nullopt); });
}

void tie_glide_edit(uint8_t pattern, uint64_t previous, uint64_t step, uint8_t flag) {
  connect_note(pattern, {true, previous, step}, flag);
}

}  // namespace clip
