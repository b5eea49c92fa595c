/*
 * Carries the Inspector's reads and changes between the UI and the song. Reads run inside
 * with_song and give an empty or default answer without a song. Changes go through edit_song with
 * a label or through set_song_quietly, and skip notes, commands and instruments that do not exist.
 * Operands follow a longer path: command_at finds the old bytes, set_operand_part computes new
 * ones, a refusal check sees the whole batch, and only then write_command stores them. Several
 * fields share a byte with flags, so writers replace their own bits and keep the rest.
 */
#include "sidcore/store/lib_inspector.h"

#include "sidcore/base/clamp.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"

#include <algorithm>

namespace lib {

namespace {

// Works on the wide signed value, so callers narrow only after holding: held(300, 0, 255) is 255,
// where a cast to a byte first would give 44. Expects lo not above hi.
int32_t held(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Dividing the size counts whole steps only, and comparing before multiplying keeps a huge step
// number from wrapping round to a valid byte. Note 0 and values above NOTE_MAX do not count as
// notes.
bool holds_note(const std::vector<uint8_t>& steps, uint64_t step) {
  if (step >= steps.size() / STEP_BYTES) return false;
  const uint8_t note = steps[step * STEP_BYTES];
  return note >= 1 && note <= PatternStep::NOTE_MAX;
}

// The operands of the command at a place, none when it holds none.
std::optional<std::pair<uint8_t, std::array<uint8_t, 2>>> command_at(const Song& s, const CommandPlace& p) {
  if (p.kind == 1) {
    if (p.index >= AUTOMATION_LANES) return std::nullopt;
    // The first event at the tick wins; write_command searches in the same order, so it changes
    // the very event read here.
    for (const LaneEvent& e : s.automation[p.index])
      if (e.tick == p.position) return std::pair{e.kind, std::array<uint8_t, 2>{e.p1, e.p2}};
    return std::nullopt;
  }
  if (p.index >= s.cmds.size()) return std::nullopt;
  const std::vector<uint8_t>& c = s.cmds[p.index];
  if (p.position >= c.size() / CMD_BYTES) return std::nullopt;
  const std::size_t at = p.position * CMD_BYTES;
  return std::pair{c[at], std::array<uint8_t, 2>{c[at + 1], c[at + 2]}};
}

// Relies on command_at having found a command at this place in the same song: neither the lane
// number nor the cell position is checked again here. The kind is left alone, only the two
// operands change.
void write_command(Song& s, const CommandPlace& p, uint8_t p1, uint8_t p2) {
  if (p.kind == 1) {
    for (LaneEvent& e : s.automation[p.index])
      if (e.tick == p.position) {
        e.p1 = p1;
        e.p2 = p2;
        return;
      }
    return;
  }
  std::vector<uint8_t>& c = s.cmds[p.index];
  c[p.position * CMD_BYTES + 1] = p1;
  c[p.position * CMD_BYTES + 2] = p2;
}

// The swing word's four 3-bit offsets.
std::array<uint16_t, 4> swing_offsets(uint16_t w) {
  // The first offset sits in the lowest bits: 0x2011 gives 1, 2, 0, 0. The top four bits, which
  // carry the step count, are not part of the result.
  return {uint16_t(w & 7), uint16_t((w >> 3) & 7), uint16_t((w >> 6) & 7), uint16_t((w >> 9) & 7)};
}

// Low byte first, the reverse of how set_operand_part joins p1 and p2 into a word.
std::pair<uint8_t, uint8_t> word_bytes(uint16_t w) { return {uint8_t(w & 0xFF), uint8_t(w >> 8)}; }

// Puts the new step count in the top nibble and keeps just the offsets that fit it, three bits
// each. 0x40D1 cut to two steps becomes 0x2011; counts above 4 are written as 4.
uint16_t swing_steps(uint16_t w, int32_t v) {
  if (v <= 1) {
    const uint16_t first = w & 7;
    // A single step with offset 0 is written as the word 0, not 0x1000. swing_offset keeps the
    // same form.
    return first == 0 ? 0 : uint16_t(0x1000 + first);
  }
  if (v == 2) return uint16_t(0x2000 + (w & 0x3F));
  if (v == 3) return uint16_t(0x3000 + (w & 0x1FF));
  return uint16_t(0x4000 + (w & 0xFFF));
}

// Rebuilds the word with offset k replaced: 0x2011 with k = 1 and v = 5 becomes 0x2029. An offset
// at or past the word's step count is not packed, so setting one has no lasting effect.
uint16_t swing_offset(uint16_t w, uint64_t k, int32_t v) {
  const unsigned top = w >> 12;
  // A top nibble of 0 is read as one step, which lets the word 0 take a first offset; anything
  // above 4 is read as four.
  const unsigned n = top == 0 ? 1 : std::min(top, 4u);
  std::array<uint16_t, 4> off = swing_offsets(w);
  if (k < 4) off[k] = uint16_t(held(v, 0, 7));
  if (n == 1 && off[0] == 0) return 0;
  uint16_t out = uint16_t(n * 0x1000);
  for (unsigned i = 0; i < n; ++i) out = uint16_t(out | (off[i] << (3 * i)));
  return out;
}

bool known_instrument(uint64_t i) { return i < MAX_INSTRUMENTS; }

}  // namespace

// ---- Notes ----------------------------------------------------------------------------------------

std::optional<PatternWindow> pattern_window(std::size_t voice, std::size_t index) {
  return with_song([&](const Song* s) -> std::optional<PatternWindow> {
    if (!s || voice >= VOICES || index >= s->arrangement[voice].size()) return std::nullopt;
    const ClipInst& c = s->arrangement[voice][index];
    uint32_t steps = c.len;
    // Length 0 stands for the rest of the pattern: offset 16 in a pattern of 64 steps shows 48. An
    // offset at or past the end gives 0, where a plain unsigned subtraction would wrap to a huge
    // count.
    if (steps == 0) {
      const uint32_t all = s->pattern_step_count(c.seq);
      steps = all > c.offset ? all - c.offset : 0;
    }
    return PatternWindow{c.seq, c.offset, steps, c.start};
  });
}

std::vector<uint64_t> picked_note_steps(std::span<const uint64_t> ids, uint32_t first, uint8_t pattern) {
  return with_song([&](const Song* s) {
    std::vector<uint64_t> out;
    if (!s || pattern >= s->pool.size()) return out;
    // The comparison with UINT64_MAX - first must come before the sum, or a very large id could
    // wrap round and pick an early step.
    for (uint64_t id : ids)
      if (id <= UINT64_MAX - first && holds_note(s->pool[pattern], first + id)) out.push_back(first + id);
    return out;
  });
}

std::vector<NoteValues> note_velocities_and_instruments(std::span<const uint64_t> steps, uint8_t pattern) {
  return with_song([&](const Song* s) {
    std::vector<NoteValues> out;
    if (!s) return out;
    // Each step yields one entry, even a missing one, so the result lines up with the list by
    // index.
    for (uint64_t step : steps) {
      NoteValues v;
      if (pattern < s->pool.size() && step < s->pool[pattern].size() / STEP_BYTES) {
        const uint8_t* b = &s->pool[pattern][step * STEP_BYTES];
        v.instrument = b[2];
        // A velocity of 0 marks a step without an editable velocity, since
        // set_note_velocities_quietly writes 1..15 only.
        if (b[0] >= 1 && b[0] <= PatternStep::NOTE_MAX && !(b[1] & PatternStep::GLIDE)) v.velocity = b[3] >> 4;
      }
      out.push_back(v);
    }
    return out;
  });
}

void set_note_instrument(std::span<const uint64_t> steps, uint8_t pattern, uint8_t instrument) {
  const std::vector<uint64_t> list(steps.begin(), steps.end());
  edit_song("Set instrument", [&](Song& s) {
    if (pattern >= s.pool.size()) return;
    // Glide notes take the instrument too, unlike the velocity change below, which passes over
    // them.
    for (uint64_t step : list)
      if (holds_note(s.pool[pattern], step)) s.pool[pattern][step * STEP_BYTES + 2] = instrument;
  });
}

// Runs in two passes: a read that looks for one note whose velocity would differ, then the write.
// A value asked for as 0 is written as 1.
bool set_note_velocities_quietly(uint8_t pattern, std::span<const uint64_t> steps, int32_t value) {
  const uint8_t v = uint8_t(held(value, 1, 15));
  const bool changes = with_song([&](const Song* s) {
    if (!s || pattern >= s->pool.size()) return false;
    for (uint64_t step : steps) {
      if (!holds_note(s->pool[pattern], step)) continue;
      const uint8_t* b = &s->pool[pattern][step * STEP_BYTES];
      if (!(b[1] & PatternStep::GLIDE) && (b[3] >> 4) != v) return true;
    }
    return false;
  });
  // Repeating the same value during a drag stops here without touching the song. The write below
  // also leans on this test, as it indexes the pattern unchecked: changes can be true only when
  // the pattern exists.
  if (!changes) return false;
  const std::vector<uint64_t> list(steps.begin(), steps.end());
  set_song_quietly([&](Song& s) {
    for (uint64_t step : list) {
      if (!holds_note(s.pool[pattern], step)) continue;
      uint8_t* b = &s.pool[pattern][step * STEP_BYTES];
      // Only the high nibble is replaced: velocity 12 over 0xA3 gives 0xC3.
      if (!(b[1] & PatternStep::GLIDE)) b[3] = uint8_t((v << 4) | (b[3] & 0x0F));
    }
  });
  return true;
}

// ---- Commands -------------------------------------------------------------------------------------

std::vector<PickedCommand> picked_commands(std::span<const CommandPlace> places) {
  return with_song([&](const Song* s) {
    std::vector<PickedCommand> out;
    if (!s) return out;
    for (const CommandPlace& p : places)
      if (auto c = command_at(*s, p)) out.push_back({p, c->first, c->second[0], c->second[1]});
    return out;
  });
}

std::pair<uint8_t, uint8_t> operand_range(uint8_t kind, uint8_t operand, uint8_t p1) {
  return with_song([&](const Song* s) -> std::pair<uint8_t, uint8_t> {
    if (s) return s->command_range(kind, operand, p1);
    if (operand == 0) {
      switch (kind) {
        case CMD_TMP: return {1, 15};
        case CMD_VOL: case CMD_FRT: return {0, 15};
        case CMD_FX: return {0, 3};
        case CMD_RPT: return {1, 3};
        default: return {0, 255};
      }
    }
    // Reached only for an operand other than 0, because each case above returns.
    return kind == CMD_FLT ? std::pair<uint8_t, uint8_t>{0, 8} : std::pair<uint8_t, uint8_t>{0, 255};
  });
}

// Works on the bytes alone, without the song, so a plain operand gets no more than the byte's
// limits here; set_command_operands then narrows it to the command's range.
std::pair<uint8_t, uint8_t> set_operand_part(PartKind part, uint64_t index, int32_t v, uint8_t p1, uint8_t p2) {
  const uint16_t w = uint16_t(p2 << 8 | p1);
  switch (part) {
    case PartKind::Plain:
      if (index == 0) return {uint8_t(held(v, 0, 255)), p2};
      return {p1, uint8_t(held(v, 0, 255))};
    // Bit 7 of p1 is a flag beside the 7-bit value and must survive: p1 0x85 with v = 20 becomes
    // 0x94.
    case PartKind::VibLeg: return {uint8_t((p1 & 0x80) | held(v, 2, 127)), p2};
    case PartKind::VibDepth: return {p1, uint8_t(held(v, 0, (p1 & 0x80) ? 127 : 255))};
    case PartKind::VibFollows:
      // Setting bit 7 lowers the depth ceiling to 127, so a p2 of 200 drops to 127 in the same
      // step. Clearing the bit does not bring the 200 back.
      if (v != 0) return {uint8_t(p1 | 0x80), std::min<uint8_t>(p2, 127)};
      return {uint8_t(p1 & 0x7F), p2};
    case PartKind::SwgSteps: return word_bytes(swing_steps(w, v));
    case PartKind::SwgOffset: return word_bytes(swing_offset(w, index, v));
    // The signed value is stored in two's complement: -3 becomes 0xFD.
    case PartKind::BndSemitones: return {uint8_t(int8_t(held(v, -128, 127))), p2};
    case PartKind::BndFine: return {p1, uint8_t(held(v, 0, 255))};
  }
  return {p1, p2};
}

std::optional<std::string> set_command_operands(PartKind part, uint64_t index, uint8_t kind,
                                                std::span<const CommandPlace> places, int32_t v) {
  struct Write {
    CommandPlace place;
    uint8_t p1, p2;
  };
  struct Plan {
    std::vector<Write> writes;
    std::optional<std::string> refusal;
  };
  // All new operands are worked out under one read before anything is written, which is what makes
  // the change all or nothing. Each plan starts from the song's old bytes, so a place listed twice
  // plans the same result twice.
  const Plan plan = with_song([&](const Song* s) {
    Plan out;
    if (!s) return out;
    for (const CommandPlace& p : places) {
      const auto found = command_at(*s, p);
      if (!found) continue;
      const uint8_t old1 = found->second[0], old2 = found->second[1];
      auto [p1, p2] = set_operand_part(part, index, v, old1, old2);
      if (part == PartKind::Plain) {
        // The index is capped before narrowing, since 256 cast to a byte would turn into operand
        // 0. The old p1 serves as the context for the range.
        const auto [lo, hi] = s->command_range(kind, uint8_t(std::min<uint64_t>(index, 255)), old1);
        uint8_t& op = index == 0 ? p1 : p2;
        op = morvane::safe_clamp(op, lo, hi);
      }
      // The first refusal ends the planning; writes already collected are then dropped with the
      // plan.
      if (auto r = command_value_refusal_text(*s, found->first, p1, p2)) {
        out.refusal = std::move(r);
        return out;
      }
      out.writes.push_back({p, p1, p2});
    }
    return out;
  });
  if (plan.refusal) return plan.refusal;
  set_song_quietly([&](Song& s) {
    for (const Write& w : plan.writes) write_command(s, w.place, w.p1, w.p2);
  });
  return std::nullopt;
}

// ---- Instruments ----------------------------------------------------------------------------------

namespace {

// Gives none where the instrument has no such value, so that the row can leave it out. The caller
// must have checked i against the instrument count.
std::optional<int32_t> field_value(const Song& s, InstrumentField f, uint8_t sweep_kind, uint8_t sweep_index,
                                   std::size_t i) {
  const InstrRecord& r = s.instruments[i];
  const auto& vib = s.instr_vibrato[i];
  const auto& gen = s.instr_vibgen[i];
  // The generator counts only while vibrato byte 0 is zero, so an instrument never has values for
  // both the Vib fields and the Gen fields.
  const bool generated = vib[0] == 0 && (gen[4] & 1);
  using F = InstrumentField;
  switch (f) {
    case F::Attack: return r[4] >> 4;
    case F::Decay: return r[4] & 15;
    case F::Sustain: return r[5] >> 4;
    case F::Release: return r[5] & 15;
    case F::HardRestart:
      // Bit 0x02 of byte 15 turns re-attack off, and hard restart then has no value at all. Bit
      // 0x40 is stored inverted: set means 0.
      if (r[15] & 0x02) return std::nullopt;
      return (r[15] & 0x40) ? 0 : 1;
    case F::ReAttack: return (r[15] & 0x02) ? 0 : 1;
    case F::GateLead: return s.instr_gt[i] & 0x3F;
    case F::PitchAccumulates: return (r[3] & 0x01) ? 0 : 1;
    case F::ArpHolds: return (r[15] & 0x04) ? 1 : 0;
    case F::RoutesFilter: return (r[15] & 0x80) ? 1 : 0;
    case F::Percussive: return s.instr_drum[i][0] != 0 ? 1 : 0;
    case F::Glide: return s.instr_glide[i];
    case F::VibRate: return vib[0] == 0 ? std::nullopt : std::optional<int32_t>(vib[0] & 0x7F);
    case F::VibDepth: return vib[0] == 0 ? std::nullopt : std::optional<int32_t>(vib[1]);
    case F::VibDelay: return vib[0] == 0 ? std::nullopt : std::optional<int32_t>(vib[2]);
    case F::GenRate: return generated ? std::optional<int32_t>(gen[0]) : std::nullopt;
    case F::GenDepth: return generated ? std::optional<int32_t>(gen[1]) : std::nullopt;
    case F::GenDelay: return generated ? std::optional<int32_t>(gen[2]) : std::nullopt;
    case F::GenRamp: return generated ? std::optional<int32_t>(gen[3]) : std::nullopt;
    case F::Sweep:
      // The index is checked before it reaches the sweep arrays, and any kind other than 2 or 3
      // has no value.
      if (sweep_index > 3 || (sweep_kind != 2 && sweep_kind != 3)) return std::nullopt;
      if (s.instr_slot_kind(i, sweep_kind) != 0) return std::nullopt;
      if (sweep_kind == 2) return s.instr_pw12[i][sweep_index] & 0xFFF;
      // A filter sweep is split over two places: values 0 to 2 are bytes 1 to 3 of the sweep
      // generator, value 3 is record byte 13. The setter gathers them in the same order.
      if (sweep_index == 3) return r[13];
      return s.instr_sweepgen[i][sweep_index + 1];
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<uint8_t, int32_t>> instrument_row_values(InstrumentField field, uint8_t sweep_kind,
                                                               uint8_t sweep_index,
                                                               std::span<const uint64_t> instruments) {
  return with_song([&](const Song* s) {
    std::vector<std::pair<uint8_t, int32_t>> out;
    if (!s) return out;
    // Instruments without a value are left out, so the result can be shorter than the list; each
    // value is therefore paired with its instrument number.
    for (uint64_t i : instruments)
      if (known_instrument(i))
        if (auto v = field_value(*s, field, sweep_kind, sweep_index, i)) out.emplace_back(uint8_t(i), *v);
    return out;
  });
}

std::optional<InspectorSongRules> inspector_song_rules() {
  return with_song([](const Song* s) -> std::optional<InspectorSongRules> {
    if (!s) return std::nullopt;
    const Params& p = s->params;
    return InspectorSongRules{p.hard_restart, p.origin == 3 && p.hr_window != 0 && p.low_raster == 0};
  });
}

bool vibrato_depth_limited(std::span<const uint64_t> instruments) {
  return with_song([&](const Song* s) {
    if (!s) return false;
    // With a song, an empty list gives true, as all_of does; an instrument number out of range
    // gives false.
    return std::all_of(instruments.begin(), instruments.end(), [&](uint64_t i) {
      return known_instrument(i) && (s->instr_vibrato[i][0] & 0x80);
    });
  });
}

void set_instrument_field_quietly(InstrumentField field, uint8_t sweep_kind, uint8_t sweep_index,
                                  std::span<const uint64_t> instruments, int32_t v) {
  const std::vector<uint64_t> list(instruments.begin(), instruments.end());
  using F = InstrumentField;
  set_song_quietly([&](Song& s) {
    for (uint64_t i : list) {
      if (!known_instrument(i)) continue;
      InstrRecord& r = s.instruments[i];
      const uint8_t nib = uint8_t(held(v, 0, 15));
      auto& vib = s.instr_vibrato[i];
      switch (field) {
        case F::Attack: r[4] = uint8_t((nib << 4) | (r[4] & 15)); break;
        case F::Decay: r[4] = uint8_t((r[4] & 0xF0) | nib); break;
        case F::Sustain: r[5] = uint8_t((nib << 4) | (r[5] & 15)); break;
        case F::Release: r[5] = uint8_t((r[5] & 0xF0) | nib); break;
        // The bit is stored inverted, so turning hard restart on clears it. The re-attack case
        // works the same way, and both must agree with field_value.
        case F::HardRestart: r[15] = uint8_t(v != 0 ? r[15] & ~0x40 : r[15] | 0x40); break;
        case F::ReAttack: r[15] = uint8_t(v != 0 ? r[15] & ~0x02 : r[15] | 0x02); break;
        case F::Glide: s.instr_glide[i] = uint8_t(held(v, 0, 255)); break;
        case F::VibRate: case F::VibDepth: case F::VibDelay: {
          // The change is made on a copy and handed over whole, so the song can judge the three
          // bytes together. Bit 7 of the rate byte is kept because it decides the depth limit.
          std::array<uint8_t, 3> b = vib;
          if (field == F::VibRate) b[0] = uint8_t((b[0] & 0x80) | held(v, 2, 127));
          if (field == F::VibDepth) b[1] = uint8_t(held(v, 0, (b[0] & 0x80) ? 127 : 255));
          if (field == F::VibDelay) b[2] = uint8_t(held(v, 0, 127));
          (void)s.set_instr_vibrato(i, b);  // a refused change leaves the instrument as it was
          break;
        }
        case F::GenRate: case F::GenDepth: case F::GenDelay: case F::GenRamp: {
          const auto& g = s.instr_vibgen[i];
          std::array<uint8_t, 4> k{g[0], g[1], g[2], g[3]};
          if (field == F::GenRate) k[0] = uint8_t(held(v, 2, 127));
          if (field == F::GenDepth) k[1] = uint8_t(held(v, 0, 255));
          if (field == F::GenDelay) k[2] = uint8_t(held(v, 0, 127));
          if (field == F::GenRamp) k[3] = uint8_t(held(v, 0, 255));
          (void)s.set_instr_vibgen(i, k);
          break;
        }
        case F::Sweep: {
          // The sweep's four values with one replaced, made into the instrument's curve anew (a
          // refused sweep leaves the instrument as it was).
          if (sweep_index > 3 || (sweep_kind != 2 && sweep_kind != 3)) break;
          const auto& g = s.instr_sweepgen[i];
          std::array<uint16_t, 4> w{};
          uint8_t flags = 0;
          if (sweep_kind == 2) {
            for (std::size_t k = 0; k < 4; ++k) w[k] = uint16_t(s.instr_pw12[i][k] & 0xFFF);
            // The flag bits are carried over from the present sweep, as the curve is made anew
            // from the values and flags passed.
            flags = g[0] & 0x02;
          } else {
            w = {g[1], g[2], g[3], r[13]};
            flags = g[4] & 0x06;
          }
          // Pulse values have 12 bits and filter values 8: 5000 is held to 4095 for pulse and to
          // 255 for filter.
          w[sweep_index] = uint16_t(held(v, 0, sweep_kind == 2 ? 4095 : 255));
          (void)s.set_instr_sweep(i, sweep_kind, w, flags);
          break;
        }
        default: break;  // the flags, percussive and gate lead have their own changes
      }
    }
  });
}

// Works on the raw bit, not on the value shown. For a field that field_value reads inverted, such
// as PitchAccumulates, setting the bit makes the row read 0.
void set_instrument_flag(std::string_view label, std::span<const uint64_t> instruments, std::size_t byte,
                         uint8_t mask, bool set) {
  const std::vector<uint64_t> list(instruments.begin(), instruments.end());
  edit_song(label, [&](Song& s) {
    if (byte >= std::tuple_size_v<InstrRecord>) return;
    for (uint64_t i : list)
      if (known_instrument(i)) {
        uint8_t& b = s.instruments[i][byte];
        b = uint8_t(set ? b | mask : b & ~mask);
      }
  });
}

void set_percussive(std::span<const uint64_t> instruments, bool on) {
  const std::vector<uint64_t> list(instruments.begin(), instruments.end());
  set_song_quietly([&](Song& s) {
    for (uint64_t i : list) {
      if (!known_instrument(i)) continue;
      auto& d = s.instr_drum[i];
      // Only the mark is cleared; the note and the byte after it stay, so turning the mark on
      // again finds them unchanged.
      if (!on) {
        d[0] = 0;
        continue;
      }
      d[0] = 1;
      if (d[1] == 0) {
        d[1] = 37;
        d[2] = 1;
      }
    }
  });
}

void set_gate_lead(std::span<const uint64_t> instruments, uint8_t value) {
  const std::vector<uint64_t> list(instruments.begin(), instruments.end());
  const uint8_t v = uint8_t(std::min<uint8_t>(value, 63));
  edit_song("Gate lead", [&](Song& s) {
    // The top two bits belong to something else and are kept: 0xC5 with value 10 becomes 0xCA.
    for (uint64_t i : list)
      if (known_instrument(i)) s.instr_gt[i] = uint8_t((s.instr_gt[i] & 0xC0) | v);
  });
}

}  // namespace lib
