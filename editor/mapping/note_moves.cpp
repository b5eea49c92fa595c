/*
 * Moves or copies notes inside a clip window of a pattern, together with the commands, lane events
 * and bend dots that go with them. The edit collects everything from the unchanged song first,
 * then clears the sources, and only then writes the targets, because source and target steps may
 * overlap. Notes are written before the dots, since a dot's stored value is relative to the note
 * under it. The two operand functions at the end stand apart: they work out how a change to one
 * picked command carries over to another.
 */
#include "mapping/note_moves.h"

#include <algorithm>
#include <cmath>

#include "mapping/clip_notes.h"
#include "mapping/compete_texts.h"

namespace app {
namespace {

// The exclusive end of the window, cut at the pattern's own end: first 12 and length 8 in a
// 16-step pattern give 16, not 20.
uint64_t window_end(const Song& song, uint8_t pattern, uint64_t first, uint64_t length) {
  return std::min<uint64_t>(song.pattern_step_count(pattern), first + length);
}

// A step outside the pattern reads as an empty one, so scans need no range check; code that must
// tell the two apart asks pattern_step itself.
PatternStep step_at(const Song& song, uint8_t pattern, uint64_t s) {
  return song.pattern_step(pattern, s).value_or(PatternStep{});
}

// A step takes four bytes, so step s fills bytes 4s to 4s + 3; a write that doesn't fit whole is
// dropped silently.
void put_step(Song& song, uint8_t pattern, uint64_t s, const PatternStep& b) {
  if (pattern >= song.pool.size() || 4 * (s + 1) > song.pool[pattern].size()) return;
  uint8_t* p = song.pool[pattern].data() + 4 * s;
  p[0] = b.note, p[1] = b.flags, p[2] = b.instr, p[3] = b.vel;
}

void put_cell(Song& song, uint8_t pattern, uint64_t s, uint8_t kind, uint8_t p1, uint8_t p2) {
  if (pattern >= song.cmds.size() || 3 * (s + 1) > song.cmds[pattern].size()) return;
  uint8_t* c = song.cmds[pattern].data() + 3 * s;
  c[0] = kind, c[1] = p1, c[2] = p2;
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// The value is stored in 256ths of a semitone: p1 is the signed whole part rounded down, p2 the
// fraction above it. For -0.5, x is -128, so p1 is -1 (0xFF) and p2 is 128 (0x80).
std::pair<uint8_t, uint8_t> bnd_operands(double value) {
  // clamp lets a NaN through, and converting one to an integer is undefined.
  if (std::isnan(value)) value = 0;
  value = std::clamp(value, -128.0, 127.99);
  const int64_t x = int64_t(std::round(value * 256.0));
  const int64_t hi = int64_t(std::floor(double(x) / 256.0));
  // C++'s % keeps the sign of a negative x, hence the added 256 before the second %.
  return {uint8_t(int8_t(hi)), uint8_t(((x % 256) + 256) % 256)};
}

// Only collects, changing nothing. Each note's span runs from its first step to the next note, or
// through the gate off that ends it, and the whole span shifts by the distance the note really
// travels.
std::pair<std::vector<CarriedCommand>, std::vector<LaneEventMove>> anchor_carry(
    const Song& song, uint8_t pattern, const std::vector<uint64_t>& notes, uint64_t first, uint64_t length,
    int64_t offset, bool copy, const std::vector<uint64_t>& excluded) {
  std::vector<CarriedCommand> cmds;
  std::vector<LaneEventMove> events;
  const uint64_t we = window_end(song, pattern, first, length);
  const auto places = pattern_step_places(song, pattern);
  for (const uint64_t v : notes) {
    if (v < first || !strikes(step_at(song, pattern, v).note) || !song.pattern_step(pattern, v)) continue;
    const int64_t own = int64_t(v - first);
    int64_t h = offset + own;
    // The same limits as in move_notes, so commands go along just with notes that get written: a
    // copy landing outside the window is dropped, a move is held at its edge. In a 16-step window
    // a note on step 10 moved by 9 stops at 15, so its commands shift by 5.
    if (copy && (h < 0 || uint64_t(h) >= length)) continue;
    h = length < 2 ? 0 : std::clamp<int64_t>(h, 0, int64_t(length) - 1);
    if (h == own) continue;
    const int64_t delta = h - own;
    uint64_t end = we;
    for (uint64_t k = v + 1; k < we; ++k) {
      const uint8_t n = step_at(song, pattern, k).note;
      if (n != 0) {
        // The gate-off step still belongs to this note; the step of a following note doesn't.
        end = n == PatternStep::NOTE_OFF ? k + 1 : k;
        break;
      }
    }
    for (uint64_t s = v; s < end; ++s) {
      const int64_t t = int64_t(s) + delta;
      const auto cell = song.pattern_command(pattern, s);
      // A command whose target leaves the window isn't listed, so its source isn't cleared and it
      // stays where it was. Excluded steps hold dots, which move_notes places itself.
      if (cell && cell->kind != 0 && std::find(excluded.begin(), excluded.end(), s) == excluded.end() &&
          t >= int64_t(first) && uint64_t(t) < we)
        cmds.push_back({s, uint64_t(t), cell->kind, cell->p1, cell->p2});
      // A pattern step can sound at several places, so the lane events at each of its voice and
      // tick pairs shift too. They are bound by the 16-bit tick range, not by the clip window.
      const auto it = places.find(uint32_t(s));
      if (it == places.end()) continue;
      for (const auto& [voice, tick] : it->second) {
        const auto& lane = song.automation[voice];
        const auto e = std::find_if(lane.begin(), lane.end(), [&](const LaneEvent& x) { return x.tick == tick; });
        const int64_t target = int64_t(tick) + delta;
        if (e == lane.end() || target < 0 || target > 65535) continue;
        events.push_back({voice, voice, uint16_t(tick), uint16_t(target), e->kind, e->p1, e->p2});
      }
    }
  }
  return {cmds, events};
}

// Empties the steps from s to the next one that holds a note value, or to e. A gate off found
// there is cleared with the note it ended; a new note is left alone.
void clear_note(Song& song, uint8_t pattern, uint64_t s, uint64_t e) {
  uint64_t t = e;
  for (uint64_t k = s + 1; k < e; ++k)
    if (step_at(song, pattern, k).note != 0) {
      t = k;
      break;
    }
  for (uint64_t k = s; k < t; ++k) put_step(song, pattern, k, {});
  if (t < e && step_at(song, pattern, t).note == PatternStep::NOTE_OFF) put_step(song, pattern, t, {});
}

// Writes the note on s and empties the rest of its n steps, whatever they held, but nothing from e
// on. A length of 0 counts as 1.
void write_note(Song& song, uint8_t pattern, uint64_t s, const PatternStep& bytes, uint64_t n, uint64_t e) {
  if (s >= e) return;
  put_step(song, pattern, s, bytes);
  if (n == 0) n = 1;
  for (uint64_t k = s + 1; k < std::min(e, s + n); ++k) put_step(song, pattern, k, {});
  // The gate off goes just on a step without a note value: a note or gate off already there ends
  // this note anyway.
  if (s + n < e)
    if (const auto st = song.pattern_step(pattern, s + n); st && st->note == 0)
      put_step(song, pattern, s + n, {PatternStep::NOTE_OFF, 0, 0, 0});
}

std::optional<uint8_t> base_note(const Song& song, uint8_t pattern, uint64_t first, uint64_t step,
                                 std::optional<uint8_t> lead_in_note) {
  // Testing before the decrement makes k run from first + step down to first without wrapping
  // below zero.
  for (uint64_t k = first + step + 1; k-- > first;)
    if (const auto s = song.pattern_step(pattern, k); s && strikes(s->note)) return s->note;
  return lead_in_note;
}

// Turns each picked dot into the absolute pitch it bends to: over note 40, operands 1 and 0x80
// give 41.5. Dots with no BND in their cell or no note to bend from are left out.
std::vector<DotPitch> picked_dot_pitches(const std::vector<uint64_t>& ids, const Song& song, uint8_t pattern,
                                         uint64_t first, std::optional<uint8_t> lead_in_note) {
  std::vector<DotPitch> out;
  for (const uint64_t id : ids) {
    // The low 40 bits of an id are the window step; ids with either of the two bits above set are
    // skipped.
    if ((id >> 40) & 3) continue;
    const uint64_t step = id & ((uint64_t{1} << 40) - 1);
    const auto c = song.pattern_command(pattern, first + step);
    if (!c || c->kind != CMD_BND) continue;
    const auto base = base_note(song, pattern, first, step, lead_in_note);
    if (!base) continue;
    out.push_back({step, float(*base) + float(int8_t(c->p1)) + float(c->p2) / 256.0f, CMD_BND, c->p1, c->p2});
  }
  return out;
}

// An empty result means that nothing competes, which move_notes requires before it places a dot.
std::optional<std::string> bend_point_tooltip(const Song& song, uint8_t pattern, uint32_t step) {
  const auto own = [&](const compete::CompeteItem& c) { return c.origin == 0 && c.pattern == pattern && c.step == step; };
  const auto text = first_competitor(song, CommandPlace::clip_step(pattern, step), {false, CMD_BND, 0}, own);
  if (!text) return std::nullopt;
  return "No bend point here: " + *text + ".";
}

void move_notes(Song& song, const NoteMove& mv, const std::vector<CarriedCommand>& carried, std::vector<uint64_t>& out) {
  const uint8_t p = mv.pattern;
  const uint64_t we = window_end(song, p, mv.first, mv.length);
  // 1. The picked stored dots with their absolute pitches.
  const auto dots = picked_dot_pitches(mv.dots, song, p, mv.first, mv.lead_in_note);
  // All picked cells are emptied before any dot is placed, so a dot can land where another picked
  // one was.
  if (!mv.copy)
    for (const DotPitch& d : dots) put_cell(song, p, mv.first + d.step, 0, 0, 0);
  // 2. The notes, their lengths and whether a gate off ends them.
  struct Moved {
    uint64_t step;
    PatternStep bytes;
    uint64_t length;
    bool gate_off;
  };
  std::vector<Moved> moved;
  for (const uint64_t v : mv.notes) {
    if (v < mv.first) continue;
    const auto st = song.pattern_step(p, v);
    if (!st || !strikes(st->note)) continue;
    // Until a later note value is found, the note counts as running to the window's end with no
    // gate off.
    Moved m{v, *st, we > v ? we - v : 0, false};
    for (uint64_t k = v + 1; k < we; ++k) {
      const uint8_t n = step_at(song, p, k).note;
      if (n != 0) {
        m.length = k - v;
        m.gate_off = n == PatternStep::NOTE_OFF;
        break;
      }
    }
    moved.push_back(m);
  }
  // Clearing every source before the first write matters when ranges overlap: with notes on 2 and
  // 4 moved by 2, clearing step 4 later would erase the note just written there.
  if (!mv.copy)
    for (const Moved& m : moved) clear_note(song, p, m.step, we);
  for (const Moved& m : moved) {
    int64_t d = int64_t(m.step - mv.first) + mv.offset;
    if (mv.copy && (d < 0 || uint64_t(d) >= mv.length)) continue;
    d = mv.length == 0 ? 0 : std::clamp<int64_t>(d, 0, int64_t(mv.length) - 1);
    PatternStep b = m.bytes;
    // Pitches stop at 1 and 95 because 0 marks an empty step and 96 is the gate off.
    b.note = uint8_t(clamp_int(int(b.note) + mv.semitones, 1, 95));
    if (mv.offset != 0 && mv.snap) b.flags &= uint8_t(~PatternStep::DELAY_MASK);
    const uint64_t at = mv.first + uint64_t(d);
    // A note with a gate off is rewritten with its length, cut at the window's end. One without
    // gets just its first step, so whatever follows decides how long it sounds.
    if (m.gate_off) write_note(song, p, at, b, std::min<uint64_t>(mv.length - uint64_t(d), m.length), we);
    else if (at < we) put_step(song, p, at, b);
  }
  // 3. The carried commands.
  for (const CarriedCommand& c : carried) put_cell(song, p, c.target, c.kind, c.p1, c.p2);
  // 4. The dots, each on its new step at the pitch it bent to.
  for (const DotPitch& dot : dots) {
    // Unlike notes, dots aren't clamped to the window; one that would leave it isn't placed.
    const int64_t e = int64_t(dot.step) + mv.offset;
    bool placed = false;
    if (e >= 0 && uint64_t(e) < mv.length) {
      const uint64_t at = mv.first + uint64_t(e);
      const auto cell = song.pattern_command(p, at);
      // A copied dot may replace a bend already there; a moved one may not. The carried commands
      // are written by now and count as taken too.
      const bool taken = cell && cell->kind != 0 && !(mv.copy && cell->kind == CMD_BND);
      const auto base = base_note(song, p, mv.first, uint64_t(e), mv.lead_in_note);
      if (cell && !taken && !bend_point_tooltip(song, p, uint32_t(at)) && base) {
        const auto st = song.pattern_step(p, at);
        // A struck step gets a bend of 0. Elsewhere the value is measured from the note now in
        // force: a dot at 41.5 raised by 12 over a note now at 52 gives 53.5 - 52 = 1.5, the
        // operands it had before.
        const double value = st && strikes(st->note) ? 0.0 : double(dot.pitch) + mv.semitones - double(*base);
        const auto [p1, p2] = bnd_operands(value);
        put_cell(song, p, at, CMD_BND, p1, p2);
        out.push_back(uint64_t(e));
        placed = true;
      }
    }
    // A moved dot that found no place returns to its old step with its old operands. A copy needs
    // nothing, as its source was never cleared.
    if (!placed && !mv.copy) {
      put_cell(song, p, mv.first + dot.step, dot.kind, dot.p1, dot.p2);
      out.push_back(dot.step);
    }
  }
}

std::vector<uint64_t> move_or_copy_notes(Song& song, const NoteMove& mv) {
  std::vector<CarriedCommand> carried;
  std::vector<LaneEventMove> events;
  if (mv.anchor)
    std::tie(carried, events) = anchor_carry(song, mv.pattern, mv.notes, mv.first, mv.length, mv.offset, mv.copy,
                                             mv.excluded);
  // Every source is emptied before move_notes writes a target, so a command shifted onto another's
  // old step survives.
  if (!mv.copy)
    for (const CarriedCommand& c : carried) put_cell(song, mv.pattern, c.source, 0, 0, 0);
  // The lane events move before the dots are placed, because the check for competitors must see
  // the lanes as they will be.
  move_lane_events(song, events, mv.copy);
  std::vector<uint64_t> out;
  move_notes(song, mv, carried, out);
  return out;
}

// Adds the edited command's change, e0 to e1, to the other command's own value o. An operand the
// edit left alone stays as it is in o, apart from the limits a kind sets.
Operands relative_operand_change(uint8_t kind, Operands e0, Operands e1, Operands o, const Song& song) {
  const bool c1 = e0.first != e1.first, c2 = e0.second != e1.second;
  const int d1 = int(e1.first) - int(e0.first), d2 = int(e1.second) - int(e0.second);
  switch (kind) {
    case CMD_SWG: {
      // The length is read as 1 to 4 from the word's top bits; up to four 3-bit fields lie below
      // them.
      auto length = [](unsigned word) {
        const unsigned hi = word >> 8;
        if (hi < 16) return 1u;
        if (hi >= 64) return 4u;
        return (word >> 12) & 7u;
      };
      const unsigned we0 = e0.first | e0.second << 8, we1 = e1.first | e1.second << 8, wo = o.first | o.second << 8;
      unsigned fields[4];
      for (unsigned i = 0; i < 4; ++i) {
        const int a = int((we0 >> (3 * i)) & 7), b = int((we1 >> (3 * i)) & 7), x = int((wo >> (3 * i)) & 7);
        fields[i] = unsigned(a != b ? clamp_int(x + (b - a), 0, 7) : x);
      }
      unsigned len = length(wo);
      if (length(we0) != length(we1)) len = unsigned(clamp_int(int(len) + int(length(we1)) - int(length(we0)), 1, 4));
      unsigned word = len << 12;
      for (unsigned i = 0; i < len; ++i) word |= fields[i] << (3 * i);
      // Length 1 with a zero field is stored as the word 0.
      if (len == 1 && fields[0] == 0) word = 0;
      return {uint8_t(word & 0xFF), uint8_t(word >> 8)};
    }
    case CMD_VIB: {
      const bool toggled = ((e0.first ^ e1.first) & 0x80) != 0;
      const int r0 = e0.first & 0x7F, r1 = e1.first & 0x7F;
      int rate = o.first & 0x7F;
      if (r0 != r1) rate = clamp_int(rate + (r1 - r0), 2, 127);
      const uint8_t flag = toggled ? (e1.first & 0x80) : (o.first & 0x80);
      int depth = o.second;
      // When the drag flips the flag bit, the other command takes the flag but not the depth
      // change; with the flag set its depth is capped at 127.
      if (c2 && !toggled) depth = clamp_int(depth + d2, 0, 255);
      if (flag) depth = std::min(depth, 127);
      return {uint8_t(flag | rate), uint8_t(depth)};
    }
    case CMD_BND: {
      int p1 = int8_t(o.first), p2 = o.second;
      // The two operands clamp separately: a fraction pushed past 255 stays there and doesn't
      // carry into p1.
      if (c1) p1 = clamp_int(p1 + (int(int8_t(e1.first)) - int(int8_t(e0.first))), -128, 127);
      if (c2) p2 = clamp_int(p2 + d2, 0, 255);
      return {uint8_t(int8_t(p1)), uint8_t(p2)};
    }
    case CMD_VBC:
    case CMD_RPT:
    case CMD_ARP:
      return absolute_operand_change(kind, e0, e1, o);
    default: {
      uint8_t p1 = o.first, p2 = o.second;
      if (c1) {
        const auto [lo, hi] = song.command_range(kind, 0, o.first);
        p1 = uint8_t(lo <= hi ? clamp_int(int(o.first) + d1, lo, hi) : o.first);
      }
      if (c2) {
        // The second range depends on the new p1, so p1 has to be settled first. A range with lo
        // above hi leaves the operand unchanged.
        const auto [lo, hi] = song.command_range(kind, 1, p1);
        p2 = uint8_t(lo <= hi ? clamp_int(int(o.second) + d2, lo, hi) : o.second);
      }
      return {p1, p2};
    }
  }
}

// Gives the other command the edited value itself wherever the edit changed something, and keeps
// the rest of o.
Operands absolute_operand_change(uint8_t kind, Operands e0, Operands e1, Operands o) {
  const bool c1 = e0.first != e1.first, c2 = e0.second != e1.second;
  switch (kind) {
    case CMD_VBC:
    case CMD_RPT:
      // These two kinds are taken as a whole pair: changing either operand copies both.
      return c1 || c2 ? e1 : o;
    case CMD_SWG: {
      auto length = [](unsigned word) {
        const unsigned hi = word >> 8;
        if (hi < 16) return 1u;
        if (hi >= 64) return 4u;
        return (word >> 12) & 7u;
      };
      const unsigned we0 = e0.first | e0.second << 8, we1 = e1.first | e1.second << 8, wo = o.first | o.second << 8;
      // The length is settled first because fields beyond it are dropped from the new word.
      const unsigned len = length(we0) != length(we1) ? length(we1) : length(wo);
      unsigned word = len << 12;
      unsigned first_field = 0;
      for (unsigned i = 0; i < len; ++i) {
        const unsigned a = (we0 >> (3 * i)) & 7, b = (we1 >> (3 * i)) & 7, x = (wo >> (3 * i)) & 7;
        const unsigned f = a != b ? b : x;
        if (i == 0) first_field = f;
        word |= f << (3 * i);
      }
      if (len == 1 && first_field == 0) word = 0;
      return {uint8_t(word & 0xFF), uint8_t(word >> 8)};
    }
    case CMD_VIB: {
      const bool toggled = ((e0.first ^ e1.first) & 0x80) != 0;
      const uint8_t rate = (e0.first & 0x7F) != (e1.first & 0x7F) ? (e1.first & 0x7F) : (o.first & 0x7F);
      const uint8_t flag = toggled ? (e1.first & 0x80) : (o.first & 0x80);
      uint8_t depth = c2 && !toggled ? e1.second : o.second;
      if (flag) depth = std::min<uint8_t>(depth, 127);
      return {uint8_t(flag | rate), depth};
    }
    default:
      return {c1 ? e1.first : o.first, c2 ? e1.second : o.second};
  }
}

}  // namespace app
