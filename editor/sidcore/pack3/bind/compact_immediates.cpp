// The compact export's immediates (the envelope columns, the vibrato's depth, the command
// parameters every row holds) and the instrument columns and command parameters its code then
// no longer reads.
#include "sidcore/pack3/bind/player_bind_parts.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "sidcore/pack3/bind/player_bind.h"

namespace pack3::bind_parts {

namespace {

// The byte every record of a column holds (in the blob's form: an empty column holds one 0).
std::optional<uint8_t> shared_byte(const Bytes& col) {
  const Bytes b = or_zero(col);
  if (std::all_of(b.begin(), b.end(), [&](uint8_t x) { return x == b[0]; })) return b[0];
  return std::nullopt;
}

}  // namespace

// The compact export's envelope columns as immediates: INS_AD_K and INS_SR_K, $100 plus the
// byte every record shares (the sustain/release not under ACCENT, whose ns_sr folds the accent
// into the column's byte).
std::vector<std::pair<const char*, uint8_t>> envelope_immediates(const Packed& p) {
  std::vector<std::pair<const char*, uint8_t>> out;
  if (!p.compact) return out;
  const InstrumentColumns& c = p.instrument_columns;
  if (auto k = shared_byte(c.ins_ad)) out.push_back({"INS_AD_K", *k});
  if (auto k = shared_byte(c.ins_sr); k && !p.axes.ACCENT) out.push_back({"INS_SR_K", *k});
  return out;
}

// VIB_DEPTH_K (compact images): the one depth a running vibrato can hold: every record that
// sets it (1, 4 or 7) and every VIBSET row hold it; every record where an FX row sets a vibrato.
std::optional<uint8_t> vib_depth_k(const Packed& p) {
  const InstrumentColumns& c = p.instrument_columns;
  const auto vib = [](unsigned fx) { return (fx & 7) == 1 || (fx & 7) == 4 || (fx & 7) == 7; };
  const bool fx_rows = std::any_of(p.command_rows.begin(), p.command_rows.end(),
                                   [&](const PlayerCommandRow& r) { return r.handler == 16 && vib(r.p1 & 0xFF); });
  std::optional<uint8_t> depth;
  bool one = c.ins_vdepth.has_value();
  for (size_t i = 0; one && c.ins_vdepth && i < c.ins_fx.size(); ++i)
    if (fx_rows || vib(c.ins_fx[i])) {
      const uint8_t d = i < c.ins_vdepth->size() ? (*c.ins_vdepth)[i] : 0;
      one = !depth || *depth == d;
      depth = d;
    }
  for (const PlayerCommandRow& r : p.command_rows)
    if (one && r.handler == 23) {
      const auto d = static_cast<uint8_t>(r.p2);
      one = !depth || *depth == d;
      depth = d;
    }
  if (one && depth) return depth;
  return std::nullopt;
}

// VIB_RATE_K (compact images): the one rate (the parameter) a running vibrato can hold: every
// record that sets it, every VIBSET row's (bit 7 is the note-relative flag) and every FX row's
// that sets it.
std::optional<uint8_t> vib_rate_k(const Packed& p) {
  if (!p.compact) return std::nullopt;
  const InstrumentColumns& c = p.instrument_columns;
  const auto vib = [](unsigned fx) { return (fx & 7) == 1 || (fx & 7) == 4 || (fx & 7) == 7; };
  std::optional<uint8_t> rate;
  bool same = true;
  const auto take = [&](uint8_t r) { same &= !rate || *rate == r, rate = r; };
  for (size_t i = 0; i < c.ins_fx.size(); ++i)
    if (vib(c.ins_fx[i])) take(i < c.ins_vparam.size() ? c.ins_vparam[i] : 0);
  for (const PlayerCommandRow& r : p.command_rows) {
    if (r.handler == 23) take(static_cast<uint8_t>(r.p1 & 0x7F));
    if (r.handler == 16 && vib(r.p1 & 0xFF)) take(static_cast<uint8_t>(r.p2));
  }
  if (same && rate) return rate;
  return std::nullopt;
}

// VP_UNREAD (compact images): VP_OFF's rule read from the packed song. Every record's effect is
// none or a vibrato (VP_DEAD), whose rate is VIB_RATE_K's one immediate (below $ff), with no
// c_vskip, fused glide, centred or SF2 vibrato reading the parameter, and no c_fxreset, bend or
// VIB_OFFSET landing reading the records' vibrato columns again: nothing reads the parameter the
// note start would store, so it stores none and ins_vparam leaves the blob.
bool vparam_unread(const Packed& p) {
  const AxisFlags& a = p.axes;
  const Bytes& fx = p.instrument_columns.ins_fx;
  const auto rate = vib_rate_k(p);  // (fx_4 compares with the rate and 1: not for $ff)
  if (!p.compact || !rate || *rate == 0xFF || a.GLIDE_FUSED || a.GLIDE_FUSED2 || a.VIB_CENTRE || a.VIB_SF2 || a.VIB_OFFSET)
    return false;
  if (!std::all_of(fx.begin(), fx.end(), [](uint8_t f) { return f == 0 || f == 1 || f == 4 || f == 7; })) return false;
  for (uint8_t id : p.handler_ids)
    if (const Handler* h = handler_of(id))
      for (std::string_view axis : {"CMD_VSKIP", "CMD_FXRESET", "CMD_BEND", "CMD_BENDP", "CMD_BENDL"})
        if (axis == h->axis) return false;
  return true;
}

namespace {

// VD_K: VIB_DEPTH_K under VS_DIRECT (VIB_DIRECT under VS_INLINE: VIB_ABS, neither VIB_CENTRE nor
// CMD_VSKIP), where fx_4 adds the depth as an immediate and no code reads v_vdepth.
bool vib_depth_direct(const Packed& p) {
  if (!p.compact || !vib_depth_k(p) || p.axes.VIB_CENTRE) return false;
  if (std::find(p.handler_ids.begin(), p.handler_ids.end(), uint8_t{22}) != p.handler_ids.end()) return false;
  const auto flags = flag_defs(p);
  const auto bound = [&](std::string_view f) {
    return std::any_of(flags.begin(), flags.end(), [&](const AxisDef& d) { return d.first == f; });
  };
  return bound("VIB_DIRECT") && bound("VIB_ABS");
}

}  // namespace

// CMD_K (compact images): the parameter bytes every row of a TEMPO, SWING, VIBSET or FX command
// holds (as the blob holds them), by the name of the routine's immediate.
std::vector<std::pair<const char*, uint8_t>> command_immediates(const Packed& p) {
  std::vector<std::pair<const char*, uint8_t>> out;
  if (!p.compact) return out;
  const bool masked = swing_mask(p);
  for (auto [id, p1_name, p2_name] : {std::tuple{uint8_t{1}, "TEMPO_P1K", "TEMPO_P2K"},
                                      {uint8_t{6}, "SWING_P1K", "SWING_P2K"},
                                      {uint8_t{23}, "VIBSET_P1K", "VIBSET_P2K"},
                                      {uint8_t{16}, "FX_P1K", "FX_P2K"}}) {
    std::optional<uint8_t> k1, k2;
    bool same1 = true, same2 = true;
    for (const PlayerCommandRow& r : p.command_rows) {
      if (r.handler != id) continue;
      const auto b1 = static_cast<uint8_t>(r.p1 + (id == 1 || id == 6 ? p.blob_addr & 0xFF : 0));
      const auto b2 = static_cast<uint8_t>(r.p2 - (id == 6 && masked));
      same1 &= !k1 || *k1 == b1;
      same2 &= !k2 || *k2 == b2;
      k1 = b1, k2 = b2;
    }
    if (k1 && same1) out.push_back({p1_name, *k1});
    if (k2 && same2) out.push_back({p2_name, *k2});
  }
  return out;
}

// Whether the compact export's command routines read cmd_p1 (`second` false) or cmd_p2: not
// where every routine the song holds loads that parameter as CMD_K's immediate or reads none.
// The table is then left out and its label not bound, so a reader still assembled fails the
// assembly. (No live poke of a command row reaches a compact image.)
bool compact_reads_param(const Packed& p, bool second) {
  const auto k = command_immediates(p);
  const auto has = [&](std::string_view name) {
    return std::any_of(k.begin(), k.end(), [&](const auto& e) { return name == e.first; });
  };
  Bytes ids = p.handler_ids;  // (and every row's, should a hand-built song name none)
  for (const PlayerCommandRow& r : p.command_rows) ids.push_back(r.handler);
  const auto holds = [&](uint8_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  const bool swing = holds(6), tempo = holds(1);
  for (uint8_t id : ids) {
    if (id == 20 || id == 22) continue;  // c_fxreset, c_vskip: no parameter
    // c_tempo's immediates not with c_swing, whose rows run on into it
    if (id == 1 && !swing && has(second ? "TEMPO_P2K" : "TEMPO_P1K")) continue;
    if (id == 6 && !tempo && has(second ? "SWING_P2K" : "SWING_P1K")) continue;
    if (id == 16 && has(second ? "FX_P2K" : "FX_P1K")) continue;
    // c_vibset's depth: none stored under VD_K
    if (id == 23 && has(second ? "VIBSET_P2K" : "VIBSET_P1K")) continue;
    if (id == 23 && second && vib_depth_direct(p)) continue;
    return true;
  }
  return false;
}

// Whether the compact export's code reads instrument column `name`: not where each of its
// readers is an immediate (INS_*_K, the note start's) or is left out by the song's switches.
// Its label is then not bound, so a reader still assembled fails the assembly. (No live player
// runs a compact image: LivePlayer's read of ins_gt is INS_ROUTE's, kept here.)
bool compact_reads(const Packed& p, std::string_view name) {
  const AxisFlags& a = p.axes;
  const InstrumentColumns& c = p.instrument_columns;
  const auto handler = [&](std::initializer_list<std::string_view> axes) {
    return std::any_of(p.handler_ids.begin(), p.handler_ids.end(), [&](uint8_t id) {
      const Handler* h = handler_of(id);
      return h && std::find(axes.begin(), axes.end(), std::string_view(h->axis)) != axes.end();
    });
  };
  // c_fxreset and the portamento's landing under VIB_OFFSET read the vibrato's columns again
  const bool vib_again = a.VIB_OFFSET || handler({"CMD_FXRESET", "CMD_BEND", "CMD_BENDP", "CMD_BENDL"});
  const auto k = [](const Bytes& col) { return shared_byte(col).has_value(); };
  if (name == "ins_gt") return !k(c.ins_gt) || a.GOFF_LATE || a.ARP_WALK || a.INS_ROUTE;
  if (name == "ins_fw") return !k(c.ins_fw);
  if (name == "ins_pulse") return !k(c.ins_pulse);
  if (name == "ins_wave") return !k(c.ins_wave);
  if (name == "ins_ad") return !k(c.ins_ad);
  if (name == "ins_sr") return !k(c.ins_sr) || a.ACCENT;
  if (name == "ins_fx") return !k(c.ins_fx) || vib_again;
  if (name == "ins_vparam") return (!k(c.ins_vparam) || vib_again) && !vparam_unread(p);
  if (name == "ins_vdelay") return !k(c.ins_vdelay) || vib_again;
  if (name == "ins_vdepth") {
    // VD_K: fx_4 adds VIB_DEPTH_K as an immediate (VS_DIRECT: VIB_DIRECT under VS_INLINE), so no
    // code reads the depth and the note start, c_fxreset and the slide's landing store none
    if (vib_depth_direct(p)) return false;
    return !c.ins_vdepth || !k(*c.ins_vdepth) || vib_again;
  }
  if (name == "ins_filt") return a.FILTER != 0;
  return true;
}

// SWING_MASK (compact images: no live player reads play.swlen): every swing program the song
// holds (the first and each SWING row's) has a power-of-two length, no TEMPO row keeps a
// position across programs, and the start position lies inside every program. The reload
// then wraps the position by an AND with the length less 1, which play.swlen holds and the
// SWING rows' second parameters store.
bool swing_mask(const Packed& p) {
  const auto pow2 = [](unsigned n) { return n != 0 && n <= 128 && (n & (n - 1)) == 0; };
  if (!p.compact || !pow2(p.swing0_len) || p.start_phase >= p.swing0_len) return false;
  for (const PlayerCommandRow& r : p.command_rows)
    if (r.handler == 1 || (r.handler == 6 && (!pow2(r.p2 & 0xFF) || p.start_phase >= (r.p2 & 0xFF))))
      return false;  // (the start phase applies after the start rows, which may switch programs)
  return true;
}

}  // namespace pack3::bind_parts
