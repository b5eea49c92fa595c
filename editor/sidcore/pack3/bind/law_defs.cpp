// The whole binding list a player is assembled with, and the reading of a binding's value text.
#include "sidcore/pack3/bind/player_bind.h"

#include <algorithm>
#include <array>
#include <optional>

#include "sidcore/base/dev_switch.h"
#include "sidcore/pack3/bind/player_bind_parts.h"

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

// The rows the filter programs reach, walked as play.filt walks them (one page) from every
// start the song holds: the instruments' filter column and the filter-program commands. A
// frame starts at the stored position, runs on through mode rows (each stores the position
// after it, unless FILT_NOMR) and ends on a row's last frame at the next row's test; a ramp's
// later frames read its own row and end 3 past it. `mode_ramp`: a ramp of more than one frame
// follows a mode row in one frame. `whole` false: a walk left the table or its positions, and nothing is known.
struct FilterRows {
  bool jump = false, end = false, fine = false, mode_ramp = false, whole = true;
};

FilterRows filter_rows(const Packed& p) {
  FilterRows r;
  const Bytes& t = p.ftab;
  std::array<bool, 256> frame_seen{}, ramp_seen{}, next_seen{};
  const auto at = [&](unsigned i) -> uint8_t {
    if (i >= t.size()) r.whole = false;
    return i < t.size() ? t[i] : 0;
  };
  const auto position = [&](unsigned y) {
    if (y == 0 || y > 255) r.whole = false;  // Y wrapped off the table
    return r.whole;
  };
  // The next row's test at y: the frame that follows starts at its result, or the program ends.
  std::vector<unsigned> frames;
  const auto next = [&](unsigned y) {
    if (!position(y) || next_seen[y]) return;
    next_seen[y] = true;
    const uint8_t b = at(y - 1);
    if (b == 0x7F) {
      r.jump = true;
      if (const uint8_t to = at(y); to != 0) frames.push_back(to);  // a jump to 0 stops it
    } else if (b == 0xFF) {
      r.end = true;
    } else {
      frames.push_back(y);
    }
  };
  const auto frame = [&](unsigned s) {
    if (!position(s) || frame_seen[s]) return;
    frame_seen[s] = true;
    unsigned y = s;
    while (position(y)) {
      const uint8_t b = at(y - 1);
      if (b & 0x80) {
        y += 2;  // a mode row: the next row in the same frame
      } else if (b == 0) {
        at(y);
        next(y + (p.axes.FILT_LO ? 3 : 2));  // a set row
        return;
      } else {
        r.fine |= at(y) != 0;  // a ramp: its low byte, then its high byte, every frame
        at(y + 1);
        r.mode_ramp |= y != s && b != 1;  // (a ramp of one frame stores its end at once)
        if (!ramp_seen[y]) {
          ramp_seen[y] = true;
          next(y + 3);
        }
        return;
      }
    }
  };
  for (uint8_t y : p.instrument_columns.ins_filt)
    if (y != 0) frames.push_back(y);
  for (const PlayerCommandRow& c : p.command_rows)
    if (c.handler == 19 && static_cast<uint8_t>(c.p1) != 0) frames.push_back(static_cast<uint8_t>(c.p1));
  while (!frames.empty() && r.whole) {
    const unsigned s = frames.back();
    frames.pop_back();
    frame(s);
  }
  return r;
}

}  // namespace

using bind_parts::column;
using bind_parts::command_immediates;
using bind_parts::envelope_immediates;
using bind_parts::or_zero;
using bind_parts::swing_mask;
using bind_parts::vib_rate_k;
using bind_parts::vib_depth_k;

Result<int64_t> read_value(std::string_view name, std::string_view text) {
  auto err = [&](const char* why) { return fail("`" + std::string(name) + "`: " + why); };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return err("cannot parse integer from empty string");
  uint64_t v = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return err("invalid digit found in string");
    if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
      return err(negative ? "number too small to fit in target type"
                          : "number too large to fit in target type");
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (negative) return v == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

Result<std::vector<asm6502::SymbolBinding>> law_defs(const Packed& p, uint16_t player_addr,
                                                     const TrimLookup& trim) {
  const auto arms = morvane::dev_switch("PKX_ARMS");
  return law_defs(p, player_addr, arms ? std::optional<std::string_view>(*arms) : std::nullopt, trim);
}

Result<std::vector<asm6502::SymbolBinding>> law_defs(const Packed& p, uint16_t player_addr,
                                                     std::optional<std::string_view> arms,
                                                     const TrimLookup& trim) {
  std::vector<asm6502::SymbolBinding> out;
  out.push_back({"PLAYER_ADDR", player_addr});
  std::vector<AxisDef> defs = axis_defs(p, arms);
  std::vector<AxisDef> flags = flag_defs(p);
  defs.insert(defs.end(), flags.begin(), flags.end());
  for (const AxisDef& d : defs) {
    auto v = read_value(d.first, d.second);
    if (!v) return fail(v.error());
    out.push_back({d.first, *v});
  }
  // The note start loads an instrument column whose byte is the same for every record as an
  // immediate ($100 plus the byte). Only the compact export: the preview and live images keep
  // reading the columns, so that an image swap's carried-over instrument reads its own bytes.
  if (p.compact) {
    const InstrumentColumns& c = p.instrument_columns;
    const Bytes* vdepth = c.ins_vdepth ? &*c.ins_vdepth : nullptr;
    for (auto [name, col] : {std::pair{"INS_GT_K", &c.ins_gt}, {"INS_FX_K", &c.ins_fx},
                             {"INS_VPARAM_K", &c.ins_vparam}, {"INS_VDELAY_K", &c.ins_vdelay},
                             {"INS_VDEPTH_K", vdepth}, {"INS_FW_K", &c.ins_fw},
                             {"INS_PULSE_K", &c.ins_pulse}, {"INS_WAVE_K", &c.ins_wave}}) {
      if (!col) continue;
      const Bytes b = or_zero(*col);  // the blob's form: an empty column holds one 0
      if (std::all_of(b.begin(), b.end(), [&](uint8_t x) { return x == b[0]; }))
        out.push_back({name, 0x100 + int64_t{b[0]}});
    }
  }
  // CMD_K: a parameter that every row of a TEMPO, SWING, VIBSET or FX command holds, which its
  // routine loads as an immediate ($100 plus the byte as the blob holds it). Only the compact
  // export: no live poke of a command row reaches it.
  if (p.compact) {
    for (auto [name, k] : command_immediates(p)) out.push_back({name, 0x100 + int64_t{k}});
    // VIB_DEPTH_K: the one depth a running vibrato can hold (vib_depth_k)
    if (auto depth = vib_depth_k(p)) out.push_back({"VIB_DEPTH_K", 0x100 + int64_t{*depth}});
    // VIB_RATE_K: the one rate a running vibrato can hold (vib_rate_k)
    if (auto rate = vib_rate_k(p)) out.push_back({"VIB_RATE_K", 0x100 + int64_t{*rate}});
  }
  // the compact note start's envelope immediates (its unread columns leave the blob); and
  // TEMPO_LOW, where every tick byte the compact export's programs hold is $80 or less (the
  // counter then turns negative only past 0: play's count decrements and tests the sign)
  for (auto [name, k] : envelope_immediates(p)) out.push_back({name, 0x100 + int64_t{k}});
  if (p.compact && std::all_of(p.swing_tabs.begin(), p.swing_tabs.end(), [](uint8_t b) { return b <= 0x80; }))
    out.push_back({"TEMPO_LOW", 1});
  // SWING_MASK (see swing_mask): the reload's position wraps by an AND
  if (swing_mask(p)) out.push_back({"SWING_MASK", 1});
  if (p.zero_page) out.push_back({"ZP", *p.zero_page});
  // the first swing program's first byte: without SWING the one tempo, which play.swld holds
  // as an immediate from assembly on (init no longer copies it in)
  out.push_back({"SONG_TEMPO", p.swing0 < p.swing_tabs.size() ? p.swing_tabs[p.swing0] : 0});
  // The compact export's filter block (no live player pokes its operands or carries them into
  // it): the row kinds its programs never reach are left out; not with a second page, whose
  // re-paging stores keep every row's read.
  if (p.compact) {
    out.push_back({"FILT_SEALED", 1});
    const FilterRows f = filter_rows(p);
    if (f.whole && !p.axes.FILT_PAGES)
      for (auto [name, on] : {std::pair{"FILT_NOJUMP", !f.jump}, {"FILT_NOEND", !f.end},
                              {"FILT_COARSE", !f.fine && !p.axes.FILT_LO}, {"FILT_NOMR", !f.mode_ramp}})
        if (on) out.push_back({name, 1});
  }
  // SEQ_ABS, the compact layout's choice (`seq_abs`): fetch reads the sequences' page by the
  // positions' offsets in it. 2 in a trial build, whose blob stands where the layout will not put
  // it: the code is the same, and the player asserts the one page only where the blob is pinned.
  if (p.seq_abs) out.push_back({"SEQ_ABS", p.blob_pinned ? 1 : 2});
  SeqPages pages;
  auto tables = blob_layout(p, nullptr, trim, &pages);
  if (!tables) return fail(tables.error());
  // SEQ_HI_N/SEQ_HI_K (SeqPages): seqnext's sequence page from compares on the number in place
  // of seq_hi, the compares' count fixed by the packed song, their bounds by the layout
  if (pages.compares) out.push_back({"SEQ_HI_N", int64_t{pages.compares}});
  if (pages.on)
    for (auto [name, v] : {std::pair{"SEQ_HI_K", 1}, {"SEQ_H0", int{pages.h0}}, {"SEQ_K1", int{pages.k1}},
                           {"SEQ_K2", int{pages.k2}}})
      out.push_back({name, int64_t{v}});
  // the order lists' end: the end of the one ending last (with sharing one may lie inside another)
  int64_t ol_end = 0;
  for (const BlobTable& b : *tables)
    if (b.name == "ol0" || b.name == "ol1" || b.name == "ol2")
      ol_end = std::max(ol_end, int64_t{p.blob_addr} + b.offset + int64_t(b.bytes.size()));
  for (const BlobTable& b : *tables) {
    if (p.freq_gen && (b.name == "freq_lo" || b.name == "freq_hi")) continue;
    out.push_back({b.name, int64_t{p.blob_addr} + b.offset - b.first});
    // the order lists' end: the player's OL_FLAT measures their span up to it (the tables
    // after them may be bound below their bytes)
    if (b.name == "ol2") out.push_back({"ol_end", ol_end});
    // the sequences' end: SEQ_PAGE asks whether streams up to it lie in one page
    if (b.name == "streams")
      out.push_back({"streams_end", int64_t{p.blob_addr} + b.offset + int64_t(b.bytes.size())});
    // FREQ_SEED: the generator's stored entries run from FSEED_TOP for FSEED_K
    if (b.name == "fseed_lo")
      for (auto [name, v] : {std::pair{"FREQ_SEED", uint32_t{1}}, {"FSEED_TOP", b.first},
                             {"FSEED_K", static_cast<uint32_t>(b.bytes.size())}})
        out.push_back({name, int64_t{v}});
  }
  return out;
}

}  // namespace pack3
