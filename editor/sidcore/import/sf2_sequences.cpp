// SID Factory II sequences as pattern rows: every sequence converted in the voice state it is
// entered in, its commands turned into Morvane commands (one a step), its notes into slots.
#include <algorithm>

#include "sidcore/import/sf2_convert.h"

namespace import::sf2 {
namespace {

using morvane::fail;
using morvane::Result;

// These numbers are written as the first byte of a Cell, so their values are part of the converted
// song and not free to change.
enum Kind : uint8_t { SWG = 5, ADS = 6, VOL = 2, FX = 11, RPT = 12, VIB = 14, ARP = 16 };

constexpr const char* kMet = "commands that met another on one step: Morvane keeps one command a step, the last";
constexpr const char* kAdsMet =
    "T8/T9 on a step that has another command: Morvane keeps one command a step, and the other one wins";
constexpr const char* kSlideOn =
    "slides SID Factory II ends on a tie or a new effect, on a step that already has a command: the slide runs on";
constexpr const char* kTd =
    "Td tempo programs Morvane's swing cannot hold (more than 4 steps, or a step more than 7 frames over the song's "
    "base)";
constexpr const char* kTbRow = "Tb on a row without a note past Morvane's 64 instruments";
constexpr const char* kTiedOpen =
    "tied notes opening a sequence under a vibrato: the note they tie from is another sequence's, so the vibrato is "
    "taken as ended";
constexpr const char* kT3Tie =
    "T3 on a tie or a row without a note: the arpeggio starts on the note sounding, its first step a frame longer "
    "than in SID Factory II";
constexpr const char* kT23Row =
    "T2/T3 on a row without a note: SID Factory II starts the effect on the note sounding, Morvane on the next note";
constexpr const char* kHighNotes =
    "notes above A#7, the top of Morvane's note range (SID Factory II note bytes $5F-$7D): played whole octaves lower";
constexpr const char* kSpeedsFull = "slides past the 255 entries of Morvane's speed table: dropped";
constexpr const char* kFret = "T4 fret slides: Morvane has no fret slide, the notes play unslid";
constexpr const char* kDelayNibble =
    "note delays driver 11.04 keeps in a command's high nibble: the notes play on their rows";
constexpr const char* kPortaFast =
    "portamentos faster than $7FFF a frame: they glide at $7FFF, Morvane's fastest";
constexpr const char* kLanePast = "re-points to a program past Morvane's 255th lane: dropped";

// One command of a row: the low nibble of the COMMANDS type byte and the two parameter bytes,
// already looked up.
struct RowCommand {
  uint8_t type = 0, p1 = 0, p2 = 0;
};

// One sequence's conversion.
struct Walker {
  Sf2Conversion& cv;
  // On the first pass commands are not written, arpeggios are not placed and losses are not
  // tallied, but state and slots are still worked out.
  bool first;
  // A reference to the caller's state: after run() it holds the state the sequence is left in,
  // which convert_sequences stores and hands to the next entry.
  SequenceState& st;
  std::vector<uint8_t> out;
  // Starts empty for each sequence, so the first note always writes its slot and the converted
  // sequence doesn't depend on what was played before it.
  std::optional<uint32_t> last_slot;
  std::optional<Sf2Combination> last_combination;

  // Silent on the first pass; otherwise a sequence converted in both passes would be counted
  // twice.
  void note(std::vector<Note>& list, const char* what, uint32_t count = 1) {
    if (!first) tally(list, what, count);
  }

  // Numbers count from 1, so speeds[n - 1] is the rate and 0 is free to mean no glide. A rate
  // already in the table gets its number even when the table is full; only a new one is refused.
  std::optional<uint8_t> speed_number(uint16_t rate) {
    if (auto it = cv.speed_numbers.find(rate); it != cv.speed_numbers.end()) return it->second;
    if (cv.speeds.size() >= 255) return std::nullopt;
    cv.speeds.push_back(rate);
    const uint8_t n = uint8_t(cv.speeds.size());
    cv.speed_numbers[rate] = n;
    return n;
  }

  Cell vib_cell(uint8_t leg, uint8_t depth) {
    // The depth's low nibble runs the other way round here: 0 becomes 120, 3 becomes 96 and 15
    // becomes 0.
    return {VIB, vibrato_rate_byte(cv, leg), uint8_t((15 - (depth & 15)) * 8)};
  }

  // Slots 0 to 15 fit in one byte, and higher ones take $B0 and the number, so slot 20 is $B0 $14.
  // decode_sequence reads the same two forms. A slot equal to the last one written is left out.
  void emit_slot(uint32_t slot) {
    if (last_slot && *last_slot == slot) return;
    if (slot <= 15) {
      out.push_back(uint8_t(0xA0 + slot));
    } else {
      out.push_back(0xB0);
      out.push_back(uint8_t(slot));
    }
    last_slot = slot;
  }

  // Has three outcomes: an error, a command byte, or an empty optional when the lane number passes
  // 255 or all 64 commands are taken. No arpeggio given means lane 0, which turns a running one
  // off.
  Result<std::optional<uint8_t>> arp_command(std::optional<std::pair<uint8_t, uint8_t>> arp) {
    uint32_t lane = 0;
    if (arp) {
      auto l = arp_lane(cv, arp->first, arp->second);
      if (!l) return fail(l.error());
      lane = *l;
      if (lane > 255) return std::optional<uint8_t>();
    }
    const Cell c{ARP, uint8_t(lane), 0};
    auto it = std::find(cv.commands.begin(), cv.commands.end(), c);
    if (it != cv.commands.end()) return std::optional<uint8_t>(uint8_t(0xC0 + (it - cv.commands.begin())));
    // The search is done here and not through intern_command, because a full table is an error
    // there, while here the conversion goes on without the command.
    if (cv.commands.size() >= 64) return std::optional<uint8_t>();
    cv.commands.push_back(c);
    return std::optional<uint8_t>(uint8_t(0xC0 + cv.commands.size() - 1));
  }

  // The pending list reduced to its last entry.
  std::optional<Cell> keep_last(const std::vector<Cell>& pending) {
    if (pending.empty()) return std::nullopt;
    // Repeats of the same command lose nothing, so a loss is noted only if some entry differs from
    // the last.
    if (pending.size() > 1 && std::any_of(pending.begin(), pending.end(), [&](const Cell& c) { return c != pending.back(); }))
      note(cv.lost, kMet);
    return pending.back();
  }

  // The command bytes of a row, in the order ADS, kept, re-point, arpeggio (the last one counts).
  Result<bool> emit_commands(const std::optional<Cell>& ads, const std::optional<Cell>& kept,
                             const std::optional<Cell>& rpt, std::optional<uint8_t> arp) {
    if (first) return true;
    // ADS is written first and the last command byte of a row counts, so any other command on the
    // step overrides it.
    if (ads && (kept || rpt || arp)) note(cv.lost, kAdsMet);
    if (rpt && kept) note(cv.lost, kMet);
    for (const auto* c : {&ads, &kept, &rpt}) {
      if (!*c) continue;
      auto b = intern_command(cv, (**c)[0], (**c)[1], (**c)[2]);
      if (!b) return fail(b.error());
      out.push_back(*b);
    }
    if (arp) out.push_back(*arp);
    return true;
  }

  // Converts one row: b is a note from $01 to $7D, or $00 or $7E for a row without one. The
  // commands are read first, since they change the state and fill pending. A row without a note
  // then returns early, while a note goes on to choose its arpeggio and slot. Where steps add to
  // pending, keep_last must come after them.
  Result<bool> row(uint8_t b, bool tied, bool instrument_byte, const std::vector<RowCommand>& cmds) {
    const bool is_note = b >= 0x01 && b <= 0x7D;
    // Taken before the loop, since T0 and T1 change the flag while the row is being read.
    const bool vib_before = st.vib_by_command;
    std::vector<Cell> pending;
    std::optional<Cell> ads, t1_vib;
    std::optional<uint8_t> ov_filter, ov_wave, ov_pulse;
    bool t1 = false, t2 = false, t3 = false, t3_on = false, t3_off = false, t89 = false, t9 = false;
    for (const RowCommand& c : cmds) {
      switch (c.type) {
        case 0x0: {
          // The two bytes are a signed 16-bit rate whose sign picks the direction: $FFC0 is -64,
          // written as FX 2 with the number of rate 64. $8000 has no positive counterpart in 16
          // bits and is held at $7FFF.
          const int v = int16_t(uint16_t(c.p1 << 8 | c.p2));
          if (v == 0) {
            pending.push_back({FX, 0, 0});
          } else if (auto n = speed_number(uint16_t(std::min(std::abs(v), 0x7FFF)))) {
            pending.push_back({FX, uint8_t(v > 0 ? 1 : 2), *n});
          } else {
            note(cv.lost, kSpeedsFull);
          }
          st.effect = 0;
          st.vib_by_command = false;
          break;
        }
        case 0x1:
          t1 = true;
          st.effect = 2, st.e1 = c.p1, st.e2 = c.p2;
          t1_vib = vib_cell(c.p1, c.p2);
          // On a note the vibrato goes into the note's slot through st.effect. Without a note
          // there is no slot to carry it, so it has to be a command.
          if (!is_note) {
            pending.push_back(*t1_vib);
            st.vib_by_command = true;
          }
          break;
        case 0x2: {
          // One 16-bit speed, XXYY, a frame: the glide's entry of the speed table holds it
          // whole. 0 and $8000 switch portamento off.
          t2 = true;
          const uint16_t speed = uint16_t(c.p1 << 8 | c.p2);
          st.effect = 0;
          // The effect is already cleared, so leaving here is what switches the portamento off.
          if (speed == 0 || speed == 0x8000) break;
          if (speed > 0x7FFF) note(cv.changed, kPortaFast);
          if (auto n = speed_number(std::min<uint16_t>(speed, 0x7FFF))) st.effect = 3, st.e1 = *n, st.e2 = 0;
          else note(cv.lost, kSpeedsFull);
          break;
        }
        case 0x3:
          t3 = true;
          if (c.p1 & 0x80) {
            st.effect = 0;
            t3_off = true, t3_on = false;
          } else {
            st.effect = 1, st.e1 = c.p1, st.e2 = c.p2;
            t3_on = true, t3_off = false;
          }
          break;
        case 0x8:
        case 0x9:
          t89 = true;
          if (c.type == 0x9) {
            t9 = true;
            // T8 sets the envelope for this row only. T9 is also kept in the state and repeated on
            // later notes until an instrument byte without a T9 ends it.
            st.envelope = true, st.env_ad = c.p1, st.env_sr = c.p2;
          }
          if (!first) ads = Cell{ADS, c.p1, c.p2};
          break;
        case 0xA: ov_filter = c.p2; break;
        case 0xB: ov_wave = c.p2; break;
        case 0xC: ov_pulse = c.p2; break;
        case 0xD: {
          if (first) break;
          std::vector<uint32_t> program;
          for (uint32_t r = c.p2; r <= 63; ++r) {
            const uint8_t t = table_cell(cv, "TEMPO", r, 0);
            if (t == 0x7F) break;
            program.push_back(uint32_t(t) + 1);
          }
          // The word is built on the file's speed, which the reader lowered to the shortest Td row
          // where it could. Its low byte goes first: 8194, or $2002, becomes $02, $20.
          if (auto w = swing_word(program, cv.file.speed)) pending.push_back({SWG, uint8_t(*w & 0xFF), uint8_t(*w >> 8)});
          else note(cv.lost, kTd);
          break;
        }
        case 0xE: pending.push_back({VOL, uint8_t(c.p2 & 15), 0}); break;
        case 0x4: note(cv.lost, kFret); break;
        default: break;  // T5-T7, TF: nothing
      }
    }
    const bool t123 = t1 || t2 || t3;
    // A running slide ends on this step: an FX. 0 (or the T1's VIB) when the step is free.
    auto end_slide = [&](bool with_t1) {
      if (pending.empty() && !t89) {
        pending.push_back(with_t1 && t1_vib ? *t1_vib : Cell{FX, 0, 0});
      } else if (std::none_of(pending.begin(), pending.end(), [](const Cell& c) { return c[0] == FX || c[0] == VIB; })) {
        note(cv.lost, kSlideOn);
      }
      st.slide_running = false;
    };

    if (!is_note) {
      // A T2 or T3 replaces a vibrato started by a command, which would otherwise go on under the
      // new effect.
      if (t2 || t3) {
        if (vib_before) {
          pending.push_back({FX, 0, 0});
          st.vib_by_command = false;
        }
        if (st.slide_running) end_slide(false);
      }
      if (first) {
        out.push_back(b);
        return true;
      }
      std::vector<Cell> rpts;
      auto repoint = [&](uint8_t p1, uint32_t lane) {
        // A re-point holds its lane in a single byte, so lanes above 255 are dropped and noted.
        if (lane > 255) note(cv.lost, kLanePast);
        else rpts.push_back({RPT, p1, uint8_t(lane)});
      };
      if (ov_filter) repoint(3, curve_lane(cv, 1, *ov_filter));
      if (ov_pulse) repoint(2, curve_lane(cv, 0, *ov_pulse));
      if (ov_wave) {
        Sf2Combination c;
        // The re-point acts on the note sounding, so its combination is the starting point. If
        // this sequence has played no note yet, one is put together from the current instrument's
        // own programs.
        if (last_combination) {
          c = *last_combination;
        } else {
          const InstrumentPrograms own = instrument_programs(cv, st.instrument);
          c.instrument = st.instrument, c.pulse = own.pulse, c.filter = own.filter;
        }
        c.wave = *ov_wave;
        auto slot = instrument_for(cv, c);
        if (!slot) return fail(slot.error());
        const bool reset = (table_cell(cv, "INSTRUMENTS", st.instrument, 2) & 0x10) != 0;
        auto lanes = wave_lanes(cv, *ov_wave, reset);
        if (!lanes) return fail(lanes.error());
        // Written only if the chosen slot really holds this wave lane as its second lane;
        // otherwise the change is noted as lost.
        if (cv.slot_lanes[*slot].size() > 1 && cv.slot_lanes[*slot][1] == lanes->first) repoint(1, lanes->first);
        else note(cv.lost, kTbRow);
      }
      std::optional<Cell> rpt;
      if (!rpts.empty()) {
        if (rpts.size() > 1) note(cv.lost, kMet, uint32_t(rpts.size() - 1));
        // The order above is filter, pulse, wave, so with several on one row the wave wins over
        // the pulse and the pulse over the filter.
        rpt = rpts.back();
      }
      const std::optional<Cell> kept = keep_last(pending);
      if (kept && (*kept)[0] == VIB) st.slide_running = false;
      std::optional<uint8_t> arp;
      // A T3 here needs a step with no other command at all, since the arpeggio has no note slot
      // to fall back on.
      if (t3_on && !kept && !rpt && !ads) {
        auto a = arp_command(std::pair{st.e1, st.e2});
        if (!a) return fail(a.error());
        arp = *a;
        st.arp_by_command = true;
        note(cv.changed, kT3Tie);
      } else if (t3 || t2) {
        note(cv.changed, kT23Row);
        if ((t2 || t3_off) && !t89) st.arp_by_command = false;
      }
      if (auto ok = emit_commands(ads, kept, rpt, arp); !ok) return fail(ok.error());
      out.push_back(b);
      return true;
    }

    // A note row. 1: effect bookkeeping.
    const bool other_pitch = !st.has_last || b != st.last_note;
    // An untied note without T1 to T3 ends a vibrato. An arpeggio or a glide carries on over it,
    // unless an instrument was set since the last untied note.
    if (!tied && !t123) {
      if (st.effect == 2) st.effect = 0;
      if (st.instrument_set) st.effect = 0;
    }
    if (tied && !t123 && st.effect == 2 && other_pitch) {
      st.effect = 0;
      if (st.vib_by_command) {
        pending.push_back({FX, 0, 0});
        st.vib_by_command = false;
      }
      if (!st.has_last) note(cv.changed, kTiedOpen);
    }
    // Must run before keep_last, as it may add the command that ends the slide.
    if (st.slide_running && tied && (t123 || other_pitch)) end_slide(t1);
    // 2: the persistent envelope.
    if (instrument_byte && !t9) st.envelope = false;
    if (st.envelope && !t89 && !first) {
      const uint8_t ad = table_cell(cv, "INSTRUMENTS", st.instrument, 0);
      const uint8_t sr = table_cell(cv, "INSTRUMENTS", st.instrument, 1);
      // The ADS is needed only when the instrument's own envelope differs from the one in force,
      // which keeps the step free for other commands where they match.
      if (ad != st.env_ad || sr != st.env_sr) ads = Cell{ADS, st.env_ad, st.env_sr};
    }
    const std::optional<Cell> kept = keep_last(pending);
    // 3: the arpeggio, as an ARP command on a free step or as the slot's lane.
    std::optional<uint8_t> arp;
    if (!first) {
      const bool free = !ads && !kept;
      auto place = [&](std::optional<std::pair<uint8_t, uint8_t>> a) -> Result<bool> {
        auto c = arp_command(a);
        if (!c) return fail(c.error());
        arp = *c;
        return true;
      };
      if (!tied) {
        // A free step takes the arpeggio as a command. If the step is taken, the flag below is
        // cleared and the arpeggio becomes part of the note's slot instead.
        if (st.effect == 1 && free) {
          if (auto ok = place(std::pair{st.e1, st.e2}); !ok) return fail(ok.error());
          st.arp_by_command = true;
        } else {
          st.arp_by_command = false;
        }
      } else if (t3_on) {
        if (free) {
          if (auto ok = place(std::pair{st.e1, st.e2}); !ok) return fail(ok.error());
          st.arp_by_command = true;
          note(cv.changed, kT3Tie);
        }
      } else if (t1 || t2 || t3_off) {
        // Only an arpeggio that a command started needs a command to stop it, so lane 0 is written
        // just in that case.
        if (st.arp_by_command && free)
          if (auto ok = place(std::nullopt); !ok) return fail(ok.error());
        st.arp_by_command = false;
      } else {
        st.arp_by_command = st.arp_by_command && st.effect == 1;
      }
    }
    // 4: the note's slot.
    const InstrumentPrograms own = instrument_programs(cv, st.instrument);
    Sf2Combination c;
    c.instrument = st.instrument;
    if (first) {
      // No step has been given a command on the first pass, so any running arpeggio is marked as
      // if a command would play it; the second pass uses the real choice.
      c.arp_by_command = st.effect == 1 || st.arp_by_command;
    } else {
      if (st.effect == 1 && !st.arp_by_command) c.arp = std::pair{st.e1, st.e2};
      c.arp_by_command = st.arp_by_command;
    }
    if (st.effect == 2) c.vibrato = std::pair{st.e1, st.e2};
    c.glide = st.effect == 3 ? st.e1 : 0;
    c.pulse = ov_pulse.value_or(own.pulse);
    c.filter = ov_filter ? ov_filter : own.filter;
    c.wave = first ? own.wave : ov_wave.value_or(own.wave);
    auto slot = instrument_for(cv, c);
    if (!slot) return fail(slot.error());
    last_combination = c;
    // 5: output.
    emit_slot(*slot);
    if (auto ok = emit_commands(ads, kept, std::nullopt, arp); !ok) return fail(ok.error());
    // Step notes stop at 95 (A#7) and 96 is the gate-off: higher notes move down by octaves.
    uint32_t n = uint32_t(b) + 1;
    if (n > 95) {
      while (n > 95) n -= 12;
      note(cv.changed, kHighNotes);
    }
    out.push_back(uint8_t(n));
    // 6: after the note.
    st.last_note = b, st.has_last = true;
    if (!tied) {
      st.vib_by_command = false;
      st.instrument_set = false;
      // Only a kept FX 1 or 2 on an untied note starts a slide. One that lost its step to another
      // command was not written and needs no ending.
      st.slide_running = kept && (*kept)[0] == FX && ((*kept)[1] == 1 || (*kept)[1] == 2);
    }
    if (kept && (*kept)[0] == VIB) st.slide_running = false;
    return true;
  }

  Result<bool> run(std::span<const uint8_t> seq) {
    // Ties, instruments and commands come before the byte they belong to, so they are gathered
    // here and reset after each row. Duration bytes go straight to the output and so stand ahead
    // of the slot and the commands.
    bool tie = false, instrument_byte = false;
    std::vector<RowCommand> cmds;
    for (uint8_t b : seq) {
      if (b == 0x7F) break;
      if (b >= 0x80 && b <= 0x9F) {
        out.push_back(b);
        tie = (b & 0x10) != 0;
      } else if (b >= 0xA0 && b <= 0xBF) {
        st.instrument = b & 0x1F;
        // The instrument byte itself is not written: the slot chosen for the next note takes its
        // place.
        st.instrument_set = true;
        instrument_byte = true;
      } else if (b >= 0xC0) {
        const uint32_t k = b & 0x3F;
        const uint8_t kind = table_cell(cv, "COMMANDS", k, 0);
        // Driver 11.04 keeps a note delay in the type's high nibble: Morvane plays the note on
        // its row.
        if (kind >> 4) note(cv.lost, kDelayNibble);
        cmds.push_back({uint8_t(kind & 0x0F), table_cell(cv, "COMMANDS", k, 1),
                        table_cell(cv, "COMMANDS", k, 2)});
      } else {
        if (auto ok = row(b, tie, instrument_byte, cmds); !ok) return fail(ok.error());
        tie = false, instrument_byte = false;
        cmds.clear();
      }
      // Checked after each source byte, so damage recorded along the way stops the conversion
      // there.
      if (!cv.damaged.empty()) return fail(cv.damaged);
    }
    // Written in any case, so a source sequence that was cut without an end mark still gets one.
    out.push_back(0x7F);
    return true;
  }
};

}  // namespace

// Gives equal commands one shared index. Entries are only appended, so a byte already written
// keeps its meaning. The 64 indexes fill $C0 to $FF, and a new command beyond them is an error.
Result<uint8_t> intern_command(Sf2Conversion& cv, uint8_t kind, uint8_t p1, uint8_t p2) {
  const Cell c{kind, p1, p2};
  auto it = std::find(cv.commands.begin(), cv.commands.end(), c);
  if (it != cv.commands.end()) return uint8_t(0xC0 + (it - cv.commands.begin()));
  if (cv.commands.size() >= 64) return fail("more than 64 distinct commands (the $C0-$FF row index)");
  cv.commands.push_back(c);
  return uint8_t(0xC0 + cv.commands.size() - 1);
}

Result<Sf2Sequences> convert_sequences(Sf2Conversion& cv, bool first_pass) {
  Sf2Sequences res;
  // Exit states of the sequences converted so far, shared by all orderlists. A sequence met again
  // in the same entry state isn't converted twice: its stored exit state is applied instead.
  std::map<SequenceKey, SequenceState> exits;
  for (const Sf2Orderlist& list : cv.file.orderlists) {
    SequenceState st{};
    std::vector<SequenceKey> keys;
    for (const Sf2OrderEntry& e : list.entries) {
      // The previous pitch is cleared before the key is made. Otherwise the same sequence would be
      // converted again for each different note played before it.
      st.has_last = false, st.last_note = 0;
      // Holds the state on entry, so it has to be made before run() changes st.
      const SequenceKey key{e.sequence, st};
      if (auto it = exits.find(key); it != exits.end()) {
        st = it->second;
      } else {
        auto seq = cv.file.sequences.find(e.sequence);
        if (seq == cv.file.sequences.end())
          return fail("the SID Factory II file is damaged: an orderlist plays a sequence it does not hold");
        Walker w{cv, first_pass, st, {}, std::nullopt, std::nullopt};
        if (auto ok = w.run(seq->second); !ok) return fail(ok.error());
        res.converted[key] = std::move(w.out);
        exits[key] = st;
      }
      // Added for each entry, repeats included, so a track keeps the orderlist's length and its
      // positions.
      keys.push_back(key);
    }
    res.tracks.push_back(std::move(keys));
  }
  return res;
}

// Expands a converted sequence into steps of four bytes and commands of three, kept at equal
// counts. Duration and slot hold until they are changed, while a tie or a command applies to the
// next row only.
DecodedPattern decode_sequence(std::span<const uint8_t> seq, const std::vector<Cell>& commands) {
  DecodedPattern p;
  uint32_t duration = 1;
  bool tie = false;
  uint8_t slot = 0;
  Cell cmd{0, 0, 0};
  std::optional<uint8_t> previous;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const uint8_t b = seq[i];
    if (b == 0x7F) break;
    if (b >= 0x80 && b <= 0x9F) {
      // $83 means four steps: the row itself and three empty ones after it.
      duration = (b & 0x0F) + 1u;
      tie = (b & 0x10) != 0;
    } else if (b >= 0xA0 && b <= 0xAF) {
      slot = uint8_t(b - 0xA0);
    } else if (b == 0xB0) {
      if (i + 1 < seq.size()) slot = seq[++i];
    } else if (b >= 0xB1 && b <= 0xBF) {
      // not written by the conversion
    } else if (b >= 0xC0) {
      const std::size_t r = b - 0xC0u;
      // An index outside the table is read as no command.
      cmd = r < commands.size() ? commands[r] : Cell{0, 0, 0};
    } else {
      uint8_t note = 0, flags = 0, s = 0;
      if (b == 0x00) {
        note = 96;
      } else if (b == 0x7E) {
        flags = 0x80;
      } else {
        note = b, s = slot;
        // A tied note has $80 set, plus $01 if its pitch differs from the note before or there is
        // none. Rows without a note leave previous alone, so a tie across them still compares with
        // the last real note.
        if (tie) flags = uint8_t(0x80 | ((!previous || *previous != b) ? 0x01 : 0));
        previous = b;
      }
      p.steps.insert(p.steps.end(), {note, flags, s, 0});
      p.cmds.insert(p.cmds.end(), cmd.begin(), cmd.end());
      for (uint32_t k = 1; k < duration; ++k) {
        p.steps.insert(p.steps.end(), {0, 0, 0, 0});
        p.cmds.insert(p.cmds.end(), {0, 0, 0});
      }
      cmd = {0, 0, 0};
      tie = false;
    }
  }
  // A sequence without rows still yields one empty step, so the pattern is never empty.
  if (p.steps.empty()) {
    p.steps = {0, 0, 0, 0};
    p.cmds = {0, 0, 0};
  }
  return p;
}

}  // namespace import::sf2
