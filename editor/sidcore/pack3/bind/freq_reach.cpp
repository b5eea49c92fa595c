#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/bind/hostidx.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

// The handlers whose routines touch no voice's pitch state: tempo, volume, filter, mark, swing,
// ADSR, cutoff, AD, SR, pulse and filter programs, filter routing and the cutoff start. Every
// other id (the vibrato, effect, wave program, bend and arpeggio commands, and any id the table
// lacks) may start a program or an effect that reads the table.
bool pitch_free(uint8_t handler) {
  switch (handler) {
    case 1: case 2: case 3: case 5: case 6: case 10: case 12: case 14: case 15: case 18:
    case 19: case 21: case 32:
      return true;
    default:
      return false;
  }
}

bool has_handler(const Packed& p, uint8_t id) {
  return std::find(p.handler_ids.begin(), p.handler_ids.end(), id) != p.handler_ids.end();
}

// One event of a sequence as fetch decodes it.
struct Event {
  std::vector<uint8_t> rows;     // command rows, in prefix order (0: none)
  std::optional<uint8_t> instr;  // v_instr after the event's prefixes, when one sets it
  std::optional<uint8_t> note;   // the note byte ($00-$7d); none for $7e and $7f
  bool flags = false;            // a tie or glide prefix sets v_newflags
  bool key_off = false;          // the terminal is $7f
};

// Decodes sequence `index` as fetch reads it under the song's switches: a prefix the player was
// not assembled for is one byte, as its fallback skips it. The pointer is a byte: an offset past
// 255, or past the sequence's end, is refused.
Result<std::vector<Event>> decode(const Packed& p, std::size_t index) {
  const Bytes& s = p.sequences[index];
  const AxisFlags& a = p.axes;
  const bool cmds = !p.handler_ids.empty();
  auto byte = [&](uint32_t i) -> std::optional<uint8_t> {
    if (i >= s.size() || i > 255) return std::nullopt;
    return s[i];
  };
  auto off = [&](uint32_t i) {
    return fail("sequence " + std::to_string(index) + " is read past its end at " +
                std::to_string(i));
  };
  std::vector<Event> out;
  uint32_t at = 0;
  while (true) {
    Event e;
    while (true) {
      auto b = byte(at);
      if (!b) return off(at);
      if (*b < 0x80) {  // the terminal: a note, or $7e (no note) and $7f (key off)
        if (*b < 0x7E) e.note = *b;
        e.key_off = *b == 0x7F;
        ++at;
        break;
      }
      if (*b < 0xA0) {  // a duration (a tie's under TIE)
        if (a.TIE && *b >= 0x90) e.flags = true;
        ++at;
        continue;
      }
      if (*b < 0xB0) {  // an instrument prefix
        e.instr = static_cast<uint8_t>(*b & 0x0F);
        ++at;
        continue;
      }
      if (cmds && *b >= 0xC0) {
        e.rows.push_back(static_cast<uint8_t>((*b & 0x3F) + 1));
        ++at;
        continue;
      }
      if ((cmds && a.CMD_ESC && *b == 0xBF) || (a.INSTR_ESC && *b == 0xB0)) {
        auto operand = byte(at + 1);
        if (!operand) return off(at + 1);
        if (*b == 0xBF) e.rows.push_back(*operand);
        else e.instr = *operand;
        at += 2;
        continue;
      }
      const bool operand = (a.GLIDE && *b == 0xB2) || (a.ACCENT && *b == 0xB3) ||
                           (a.GLIDE_FUSED && *b == 0xB5) || (a.GLIDE_FUSED2 && *b == 0xB6) ||
                           (a.NDL && *b == 0xB7);
      if ((a.GLIDE && a.GLIDE_DEFAULT && *b == 0xB1) || (a.GLIDE && *b == 0xB2) ||
          (a.GLIDE_FUSED && *b == 0xB5) || (a.GLIDE_FUSED2 && *b == 0xB6) ||
          (a.GLIDE_LAST && *b == 0xB8))
        e.flags = true;
      at += operand ? 2 : 1;
    }
    out.push_back(std::move(e));
    auto next = byte(at);
    if (!next) return off(at);
    if (*next == 0) return out;
  }
}

// What one voice's walk gives: the values v_note can hold, the instruments its notes play and
// the command rows it runs. An instrument's programs start with a plain note only and run on
// through the tied and glided notes after it: each instrument's plain notes are kept apart, the
// tied and glided ones together. A flagged event that starts no note leaves its flags to the
// next one (`stale`): then no note of the voice is known to be plain.
struct VoiceReach {
  std::set<uint8_t> notes;
  std::set<uint8_t> instruments;
  std::set<uint8_t> rows;
  std::map<uint8_t, std::set<uint8_t>> plain;  // instrument -> its plain notes
  std::set<uint8_t> flagged;
  bool stale = false;
};

class Walker {
 public:
  explicit Walker(const Packed& p) : p_(p), decoded_(p.sequences.size()) {}

  Result<const PlayerCommandRow*> row(uint8_t r) const {
    if (r == 0 || r > p_.command_rows.size())
      return fail("command row " + std::to_string(r) + " is not in the table of " +
                  std::to_string(p_.command_rows.size()));
    return &p_.command_rows[r - 1u];
  }

  // Runs command row `r` on the voice: before its first note, a row that may touch the pitch
  // makes 0 (v_note's value from init) one of the voice's notes.
  Result<void> run_row(VoiceReach& v, uint8_t r, bool noted) const {
    auto cmd = row(r);
    if (!cmd) return fail(cmd.error());
    v.rows.insert(r);
    if (!noted && !pitch_free((*cmd)->handler)) v.notes.insert(0);
    return {};
  }

  // The voice's order list from position 0 with transpose 0 and instrument 0, as seqnext and
  // fetch walk it, until the walk's state comes round again.
  Result<VoiceReach> walk(std::size_t voice) {
    const Bytes& ol = p_.orderlists[voice];
    const std::string who = "voice " + std::to_string(voice + 1) + "'s order list";
    VoiceReach out;
    for (std::size_t i = 0; i + 1 < p_.start_rows.size(); i += 2)
      if (p_.start_rows[i] == voice * 7)
        if (auto ok = run_row(out, p_.start_rows[i + 1], false); !ok) return fail(ok.error());
    uint32_t pos = 0;
    uint8_t trans = 0, instr = 0;
    bool noted = false;
    std::set<std::tuple<uint32_t, uint8_t, uint8_t, bool>> seen;
    while (seen.insert({pos, trans, instr, noted}).second) {
      uint8_t seq = 0;
      for (int k = 0;; ++k) {
        if (k > 512) return fail(who + " loops without naming a sequence");
        if (pos >= ol.size() || pos > 255)
          return fail(who + " is read past its end at " + std::to_string(pos));
        const auto e = hostidx::list_entry(p_, ol, pos);
        if (!e) return fail(who + " ends inside a pair at " + std::to_string(pos));
        if (e->kind == hostidx::ListEntry::kSequence) {
          seq = e->value;
          pos = (pos + 1) & 0xFF;
          break;
        }
        // (a player without the transpose reads a $fe pair as a jump)
        if (e->kind == hostidx::ListEntry::kTranspose && p_.axes.TRANSPOSE) {
          trans = e->value;
          pos += e->size;
        } else {
          pos = e->value;
        }
      }
      if (seq >= p_.sequences.size())
        return fail(who + " names sequence " + std::to_string(seq) + ", of " +
                    std::to_string(p_.sequences.size()));
      if (!decoded_[seq]) {
        auto events = decode(p_, seq);
        if (!events) return fail(events.error());
        decoded_[seq] = std::move(*events);
      }
      for (const Event& e : *decoded_[seq]) {
        if (e.instr) instr = *e.instr;
        // a note's commands run after v_note takes it; an event without one leaves v_note be
        std::optional<uint8_t> note;
        if (e.note) {
          const uint8_t n = static_cast<uint8_t>(*e.note + trans);
          if (n != 0 && n != 0x7E) note = n;
        }
        if (note) {
          out.notes.insert(*note);
          out.instruments.insert(instr);
          if (e.flags) out.flagged.insert(*note);
          else out.plain[instr].insert(*note);
          noted = true;
        } else if (e.note && e.flags) {
          out.stale = true;  // fetch leaves the flags for the tick, which takes no note
        }
        for (uint8_t r : e.rows)
          if (r != 0)
            if (auto ok = run_row(out, r, noted); !ok) return fail(ok.error());
      }
    }
    return out;
  }

 private:
  const Packed& p_;
  std::vector<std::optional<std::vector<Event>>> decoded_;
};

// The column byte of instrument `i`, or the reason it is not there.
Result<uint8_t> column_at(const Bytes* col, const char* name, uint8_t i) {
  if (!col || i >= col->size())
    return fail(std::string(name) + " has no byte for instrument " + std::to_string(i));
  return (*col)[i];
}

// The wave table rows the walker runs from `starts` (a position from 1; 0 is no program).
Result<std::bitset<256>> wave_reach(const Packed& p, const std::set<uint8_t>& starts) {
  const Bytes& l = p.wtab_l;
  const Bytes& r = p.wtab_r;
  std::bitset<256> seen;
  std::vector<uint32_t> todo(starts.begin(), starts.end());
  while (!todo.empty()) {
    const uint32_t at = todo.back();
    todo.pop_back();
    if (at == 0 || seen[at]) continue;
    seen[at] = true;
    // the row's own bytes, then the next row's left byte (a jump row there names the target)
    if (at >= l.size() || at > r.size())
      return fail("the wave program at row " + std::to_string(at) + " reads past the table");
    if (l[at] == 0xFF) {
      if (at >= r.size()) return fail("the wave table's jump at row " + std::to_string(at + 1) +
                                      " has no target");
      todo.push_back(r[at]);
    } else {
      if (at + 1 > 255) return fail("the wave program runs past row 255");
      todo.push_back(at + 1);
    }
  }
  return seen;
}

// The offsets the arpeggio can hold: 0 (init's, and a voice without a program) and every atab
// row the walker reaches from `starts` (the arpeggio pointer from 1; 0 is no program).
Result<std::set<uint8_t>> arp_reach(const Packed& p, const std::set<uint8_t>& starts) {
  const Bytes& t = p.atab;
  auto row = [&](uint32_t y) -> Result<uint8_t> {  // atab-1,y
    if (y == 0 || y > t.size())
      return fail("the arpeggio reads past its table at position " + std::to_string(y));
    return t[y - 1];
  };
  std::set<uint8_t> out = {0};
  std::bitset<256> stepped;
  std::vector<uint32_t> todo;
  for (uint8_t s : starts) {
    if (s == 0) continue;
    auto first = row(s);  // arp_row
    if (!first) return fail(first.error());
    out.insert(*first);
    todo.push_back(s);
  }
  while (!todo.empty()) {
    const uint32_t at = todo.back();
    todo.pop_back();
    if (at == 0 || stepped[at]) continue;
    stepped[at] = true;
    uint32_t y = at + 1;
    if (y > 255) return fail("the arpeggio runs past position 255");
    auto v = row(y);
    if (!v) return fail(v.error());
    if (*v == 0x7F) {
      if (y >= t.size()) return fail("the arpeggio's jump at " + std::to_string(y) + " has no target");
      y = t[y];
      v = row(y);
      if (!v) return fail(v.error());
    }
    out.insert(*v);
    todo.push_back(y);
  }
  return out;
}

// The end of the message of a read past the tables' end.
std::string past_table() { return ", past the table's " + std::to_string(kFreqEntries) + " entries"; }

}  // namespace

Result<std::bitset<kFreqEntries>> freq_reach(const Packed& p) {
  if (p.live_rows || p.arp_rows) return fail("a live image plays any note");
  for (std::size_t i = 0; i < p.start_rows.size(); i += 2)
    if (i + 1 >= p.start_rows.size() || p.start_rows[i] % 7 != 0 || p.start_rows[i] > 14)
      return fail("a start row names no voice");
  const AxisFlags& a = p.axes;
  const auto& c = p.instrument_columns;
  const bool note_plus_one = a.FX_VIB || has_handler(p, 23) || a.CALCSPEED;
  std::bitset<256> idx;
  Walker walker(p);
  for (std::size_t v = 0; v < 3; ++v) {
    auto voice = walker.walk(v);
    if (!voice) return fail(voice.error());
    // the programs the commands start, and the arpeggio offsets they give
    std::set<uint8_t> cmd_waves, cmd_arps;
    for (uint8_t r : voice->rows) {
      const PlayerCommandRow& row = p.command_rows[r - 1u];
      const uint8_t p1 = static_cast<uint8_t>(row.p1);
      if (row.handler == 17) cmd_waves.insert(p1);
      if ((row.handler >= 28 && row.handler <= 31) || row.handler == 33)
        cmd_arps.insert({p1, static_cast<uint8_t>(p1 + 1)});
    }
    std::set<uint8_t> cmd_offsets = {0};
    if (a.ARP_TAB) {
      auto o = arp_reach(p, cmd_arps);
      if (!o) return fail(o.error());
      cmd_offsets = std::move(*o);
    }
    // Each program: the relative rows it runs (the offsets each adds to v_note, and whether it
    // keeps the sum as v_note), the arpeggio offsets it drives the pitch with, and the notes it
    // plays under (none: every note of the voice). An instrument's $80 rows and arpeggio see
    // its own offsets and the commands' (a plain note sets the offset afresh).
    struct Program {
      std::vector<std::pair<std::set<uint8_t>, bool>> relative;
      std::set<uint8_t> offsets;
      std::optional<std::set<uint8_t>> notes;
    };
    std::vector<Program> programs;
    std::map<uint8_t, std::set<uint8_t>> ins_offsets;
    std::set<uint8_t> all_offsets = cmd_offsets;
    for (uint8_t i : voice->instruments) {
      std::set<uint8_t> o = cmd_offsets;
      if (a.ARP_TAB) {
        auto start = column_at(c.ins_arp ? &*c.ins_arp : nullptr, "ins_arp", i);
        if (!start) return fail(start.error());
        auto own = arp_reach(p, {*start});
        if (!own) return fail(own.error());
        o.insert(own->begin(), own->end());
      }
      all_offsets.insert(o.begin(), o.end());
      ins_offsets[i] = std::move(o);
    }
    auto program = [&](const std::set<uint8_t>& starts, const std::set<uint8_t>& offsets,
                       std::optional<std::set<uint8_t>> notes) -> Result<void> {
      auto rows = wave_reach(p, starts);
      if (!rows) return fail(rows.error());
      Program out{{}, a.ARP_TAB ? offsets : std::set<uint8_t>{}, std::move(notes)};
      for (uint32_t q = 1; q < 256; ++q) {
        if (!(*rows)[q]) continue;
        const uint8_t r = p.wtab_r[q - 1];
        if (r == 0) continue;
        if (r < 0x80) {  // an absolute note
          idx.set(r);
          continue;
        }
        std::set<uint8_t> adds = {static_cast<uint8_t>(r & 0x7F)};
        if (r == 0x80 && a.ARP_TAB) adds = offsets;
        const bool keeps = a.WAVE_ACC && (!a.WAVE_ACC_ROW || q >= p.acc_row);
        out.relative.emplace_back(std::move(adds), keeps);
      }
      programs.push_back(std::move(out));
      return {};
    };
    if (auto ok = program(cmd_waves, all_offsets, std::nullopt); !ok) return fail(ok.error());
    // Under WAVE_ACC a program moves v_note for whatever runs after it: every program then
    // plays under every note.
    const bool paired = !a.WAVE_ACC && !voice->stale;
    for (uint8_t i : voice->instruments) {
      auto wave = column_at(&c.ins_wave, "ins_wave", i);
      if (!wave) return fail(wave.error());
      std::optional<std::set<uint8_t>> notes;
      if (paired) {
        notes = voice->flagged;
        if (auto it = voice->plain.find(i); it != voice->plain.end())
          notes->insert(it->second.begin(), it->second.end());
      }
      if (auto ok = program({*wave}, ins_offsets[i], std::move(notes)); !ok) return fail(ok.error());
    }
    std::set<uint8_t> notes = voice->notes;
    if (a.WAVE_ACC) {
      std::vector<uint8_t> todo(notes.begin(), notes.end());
      while (!todo.empty()) {
        const uint8_t n = todo.back();
        todo.pop_back();
        for (const Program& g : programs)
          for (const auto& [adds, keeps] : g.relative)
            if (keeps)
              for (uint8_t d : adds)
                if (notes.insert(static_cast<uint8_t>((n + d) & 0x7F)).second)
                  todo.push_back(static_cast<uint8_t>((n + d) & 0x7F));
      }
    }
    for (uint8_t n : notes) {
      if (n >= kFreqEntries)
        return fail("voice " + std::to_string(v + 1) + " plays note " + std::to_string(n) + past_table());
      idx.set(n);  // a tie, a glide's target, or a relative row of 0
      if (note_plus_one) idx.set(n + 1u);
    }
    for (const Program& g : programs)
      for (uint8_t n : g.notes ? *g.notes : notes) {
        for (const auto& [adds, keeps] : g.relative)
          for (uint8_t d : adds) idx.set((n + d) & 0x7Fu);
        for (uint8_t d : g.offsets) idx.set((n + d) & 0x7Fu);
      }
  }
  for (uint32_t i = kFreqEntries; i < 256; ++i)
    if (idx[i]) return fail("the player reads entry " + std::to_string(i) + past_table());
  std::bitset<kFreqEntries> out;
  for (uint32_t i = 0; i < kFreqEntries; ++i) out[i] = idx[i];
  return out;
}

bool reads_past_table(const FreqReach& reach) { return !reach && reach.error().ends_with(past_table()); }

std::pair<uint32_t, uint32_t> freq_span(const std::bitset<kFreqEntries>& reach) {
  uint32_t low = kFreqEntries, high = 0;
  for (uint32_t i = 0; i < kFreqEntries; ++i)
    if (reach[i]) {
      low = std::min(low, i);
      high = i;
    }
  if (low == kFreqEntries) return {0, 0};
  return {low, high - low + 1};
}

std::optional<std::pair<uint32_t, uint32_t>> freq_window(const Packed& p, const FreqReach& reach) {
  if (!p.compact || p.freq_gen) return std::nullopt;
  if (p.freq_lo.size() != kFreqEntries || p.freq_hi.size() != kFreqEntries) return std::nullopt;
  if (!reach) return std::nullopt;
  return freq_span(*reach);
}

std::array<uint8_t, 2 * kFreqEntries> freq_seed_run(const FreqSeed& s) {
  std::array<uint8_t, 2 * kFreqEntries> t{};
  // the stored entries, from the top down (X from top + K - 1 to top)
  for (uint32_t k = static_cast<uint32_t>(s.lo.size()); k-- > 0;) {
    t[s.top + k] = s.lo[k];
    t[kFreqEntries + s.top + k] = s.hi[k];
  }
  // every entry below: X from top - 1 down to 0, Y the list's position
  uint32_t y = 0;
  for (uint32_t x = s.top; x-- > 0;) {
    const uint8_t hi = t[kFreqEntries + x + 12], lo = t[x + 12];
    t[kFreqEntries + x] = static_cast<uint8_t>(hi >> 1);  // lsr
    t[x] = static_cast<uint8_t>((lo >> 1) | ((hi & 1) << 7));  // ror
    const uint8_t listed = y < s.fix.size() ? s.fix[y] : 0xFF;  // (the list ends with $ff)
    if (x == listed) {
      t[x] = static_cast<uint8_t>(t[x] + 1);  // inc freq_lo,x
      ++y;
    }
  }
  return t;
}

std::optional<FreqSeed> freq_seed(const Packed& p, std::pair<uint32_t, uint32_t> window) {
  const auto [first, count] = window;
  if (p.freq_lo.size() != kFreqEntries || p.freq_hi.size() != kFreqEntries) return std::nullopt;
  if (count < 13 || first + count > kFreqEntries) return std::nullopt;
  const uint32_t end = first + count;
  const auto entry = [&](uint32_t n) { return uint32_t{p.freq_hi[n]} << 8 | p.freq_lo[n]; };
  // the lowest entry that does not follow from the one an octave up: it and all above it are
  // stored (the window's top 12 at least)
  uint32_t top = end - 12;
  for (uint32_t n = first; n < end - 12; ++n) {
    const uint32_t half = entry(n + 12) >> 1;
    const bool plus = (half & 0xFF) != 0xFF && entry(n) == half + 1;
    if (entry(n) != half && !plus) {
      top = n;
      break;
    }
  }
  if (top == first) return std::nullopt;
  FreqSeed s;
  s.top = top;
  s.lo.assign(p.freq_lo.begin() + top, p.freq_lo.begin() + end);
  s.hi.assign(p.freq_hi.begin() + top, p.freq_hi.begin() + end);
  for (uint32_t n = top; n-- > first;)
    if (entry(n) != entry(n + 12) >> 1) s.fix.push_back(static_cast<uint8_t>(n));
  s.fix.push_back(0xFF);
  const uint32_t cost = 2 * static_cast<uint32_t>(s.lo.size()) +
                        static_cast<uint32_t>(s.fix.size()) + kFreqSeedCode;
  if (cost >= 2 * count) return std::nullopt;
  // the generator's own output, entry by entry over the window
  const auto made = freq_seed_run(s);
  for (uint32_t n = first; n < end; ++n)
    if (made[n] != p.freq_lo[n] || made[kFreqEntries + n] != p.freq_hi[n]) return std::nullopt;
  return s;
}

std::optional<bool> streams_key_off(const Packed& p) {
  for (std::size_t k = 0; k < p.sequences.size(); ++k) {
    auto events = decode(p, k);
    if (!events) return std::nullopt;
    for (const Event& e : *events)
      if (e.key_off) return true;
  }
  return false;
}

std::optional<std::pair<uint32_t, uint32_t>> freq_window(const Packed& p) {
  if (!p.compact || p.freq_gen) return std::nullopt;  // no walk where nothing is trimmed
  return freq_window(p, freq_reach_of(p));
}

FreqReach freq_reach_of(const Packed& p) { return p.memo.reach ? p.memo.reach->reach : freq_reach(p); }

void memo_freq_reach(Packed& p) {
  p.memo.reach.reset();
  if (p.compact && !p.freq_gen) p.memo.reach = std::make_shared<const ReachMemo>(ReachMemo{freq_reach(p)});
}

}  // namespace pack3
