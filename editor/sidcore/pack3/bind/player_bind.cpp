// The command handlers, the player's zero page, the feature axes with the song immediates, and
// the step-B flags.
#include "sidcore/pack3/bind/player_bind.h"

#include <algorithm>
#include <optional>
#include <string>

#include "sidcore/base/dev_switch.h"
#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/bind/player_bind_parts.h"
#include "sidcore/pack3/hex_text.h"

namespace pack3 {
namespace {

using bind_parts::column;

std::string dec(unsigned v) { return std::to_string(v); }

// The second table of step A, in binding order.
std::vector<std::pair<const char*, uint8_t>> step_a_flags(const AxisFlags& a, bool freq_gen) {
  return {{"NDL", a.NDL}, {"ADSR_SF2", a.ADSR_SF2}, {"GATE_FIRST", a.GATE_FIRST},
          {"CMD2", a.CMD2}, {"CMD_FILTER", a.CMD_FILTER}, {"GLIDE_FUSED", a.GLIDE_FUSED},
          {"GLIDE_FUSED2", a.GLIDE_FUSED2}, {"FILT_PAGES", a.FILT_PAGES},
          {"FREQ_GEN", freq_gen ? uint8_t{1} : uint8_t{0}}, {"GLIDE_DEFAULT", a.GLIDE_DEFAULT},
          {"GLIDE_LAST", a.GLIDE_LAST},
          {"FILTER_ANY", a.FILTER_ANY}, {"FILT_ROW_ROUTING", a.FILT_ROW_ROUTING},
          {"PULSE_SKIP_TICK", a.PULSE_SKIP_TICK}, {"PULSE_SKIP_SEQ", a.PULSE_SKIP_SEQ},
          {"FX_ON_FETCH", a.FX_ON_FETCH}, {"HR_KEEP_FX", a.HR_KEEP_FX}, {"GATE_TICK", a.GATE_TICK},
          {"HR_PULSE_HOLD", a.HR_PULSE_HOLD}, {"PULSE_ON_FETCH", a.PULSE_ON_FETCH},
          {"NOHR_PULSE_HOLD", a.NOHR_PULSE_HOLD}, {"ARP_WALK", a.ARP_WALK},
          {"VIB_SF2", a.VIB_SF2}, {"VIB_CENTRE", a.VIB_CENTRE}, {"ARP_SF2", a.ARP_SF2},
          {"ARP_STICKY", a.ARP_STICKY}, {"FX_LATE", a.FX_LATE}, {"FILT_LO", a.FILT_LO},
          {"FILT_LAST", a.FILT_LAST}, {"CALCSPEED", a.CALCSPEED}, {"FW_KEEP", a.FW_KEEP},
          {"BUF_WRITES", a.BUF_WRITES}, {"BUF_UP", a.BUF_UP}, {"BUF_VOICE", a.BUF_VOICE},
          {"MULSPEED", a.MULSPEED}, {"MS_SCHED", a.MS_SCHED}, {"MS_VIB", a.MS_VIB},
          {"MS_FILT", a.MS_FILT}, {"MS_CLASS", a.MS_CLASS}, {"MS_LANES", a.MS_LANES}};
}

// Whether voice `v` of the packed song only rests: its order list names one sequence (and no
// transpose), which holds durations ($80-$9f) and no-note bytes ($7e) before its end 0, and no
// start row runs on it. (With one entry the list position a host reads between calls, which
// the export's manifest lists, holds one value whether or not play runs the voice.)
bool rests_only(const Packed& p, unsigned v) {
  for (size_t i = 0; i + 1 < p.start_rows.size(); i += 2)
    if (p.start_rows[i] == v * 7) return false;
  const Bytes& ol = p.orderlists[v];
  unsigned named = 0;
  for (size_t at = 0; at < ol.size();) {
    const auto e = hostidx::list_entry(p, ol, at);
    if (!e || e->kind == hostidx::ListEntry::kTranspose) return false;
    if (e->kind == hostidx::ListEntry::kSequence) {
      if (++named > 1 || e->value >= p.sequences.size()) return false;
      const Bytes& s = p.sequences[e->value];
      if (s.empty() || s.back() != 0) return false;
      if (!std::all_of(s.begin(), s.end() - 1, [](uint8_t b) { return b == 0x7E || (b >= 0x80 && b < 0xA0); }))
        return false;
    }
    at += e->size;
  }
  return named == 1;
}

// Whether no note of the packed song comes out as $7e once transposed: no sequence byte below
// $7e (an operand counted as a note) plus a transpose of the lists, or the 0 every voice starts
// with, is $7e (mod 256, as the fetch's add). A list that does not read to its end proves nothing.
bool no_transposed_7e(const Packed& p) {
  std::array<bool, 256> trans{};
  trans[0] = true;
  for (const Bytes& list : p.orderlists)
    for (std::size_t i = 0; i < list.size();) {
      const auto e = hostidx::list_entry(p, list, i);
      if (!e) return false;
      if (e->kind == hostidx::ListEntry::kTranspose) trans[e->value] = true;
      i += e->size;
    }
  for (const Bytes& s : p.sequences)
    for (const uint8_t b : s)
      if (b < 0x7E && trans[(0x7E - b) & 0xFF]) return false;
  return true;
}

// Whether a vibrato curve of the packed song steps on an extra call that steps neither its
// record's wave walker nor (under ARP_TAB) its arpeggio, on some voice (bit 7 of a mask is the
// voice's own class): its lane has a rate of its own. The extra call must then enter the voice
// for the curve alone (MS_VIBOWN).
bool vibrato_steps_alone(const Packed& p) {
  const AxisFlags& a = p.axes;
  if (!a.MULSPEED || !a.MS_CLASS || !a.MS_LANES || !a.MS_VIB) return false;
  for (const MsRow& r : p.ms_rows)
    for (unsigned v = 0; v < 3; ++v) {
      const auto own = [&](uint8_t m) { return (m & 0x80) ? p.ms_vc[v] : m; };
      const uint8_t vib = own(r.pv);
      const uint8_t walks = static_cast<uint8_t>(own(r.pw) | (a.ARP_TAB ? own(r.pa) : 0));
      for (uint8_t call : p.ms_cls)
        if ((vib & call) && !(walks & call)) return true;
    }
  return false;
}

}  // namespace

const std::vector<Handler>& handler_table() {
  static const std::vector<Handler> t = {
      {1, "c_tempo", "CMD_TEMPO"},     {2, "c_vol", "CMD_VOL"},
      {3, "c_filter", "CMD_FILTER"},   {5, "c_mark", "CMD_MARK"},
      {6, "c_swing", "CMD_SWING"},     {10, "c_adsr", "CMD_ADSR"},
      {12, "c_cutoff", "CMD_CUTOFF"},  {13, "c_vib", "CMD_VIB"},
      {14, "c_ad", "CMD_AD"},          {15, "c_sr", "CMD_SR"},
      {16, "c_fx", "CMD_FX"},          {17, "c_fxp", "CMD_FXP"},
      {18, "c_rpp", "CMD_RPP"},        {19, "c_rpf", "CMD_RPF"},
      {20, "c_fxreset", "CMD_FXRESET"}, {21, "c_frout", "CMD_FROUTE"},
      {22, "c_vskip", "CMD_VSKIP"},    {23, "c_vibset", "CMD_VIBSET"},
      {24, "c_bend", "CMD_BEND"},      {25, "c_bendpu", "CMD_BENDP"},
      {26, "c_bendpd", "CMD_BENDP"},   {27, "c_bendl", "CMD_BENDL"},
      {28, "c_arp", "CMD_ARP"},        {29, "c_arpm", "CMD_ARPM"},
      {30, "c_arpclr", "CMD_ARPCLR"},  {31, "c_arpclrm", "CMD_ARPCLRM"},
      {32, "c_cutstart", "CUT_START"}, {33, "c_arp1", "CMD_ARP"},
  };
  return t;
}

const Handler* handler_of(uint8_t id) {
  for (const Handler& h : handler_table())
    if (h.id == id) return &h;
  return nullptr;
}

const std::vector<std::string>& player_zero_page() {
  static const std::vector<std::string> zp = {"ZP"};
  return zp;
}

std::vector<AxisDef> axis_defs(const Packed& p) {
  const auto arms = morvane::dev_switch("PKX_ARMS");
  return axis_defs(p, arms ? std::optional<std::string_view>(*arms) : std::nullopt);
}

std::vector<AxisDef> axis_defs(const Packed& p, std::optional<std::string_view> arms) {
  const AxisFlags& a = p.axes;
  std::vector<AxisDef> out = {
      {"HR_AD", hex2(p.hr_ad)},                {"HR_SR", hex2(p.hr_sr)},
      {"FIRSTNOHR", dec(p.first_nohr)},        {"FIRSTLEGATO", dec(p.first_legato)},
      {"GOFF_FRAME", dec(p.goff_frame)},       {"ACC_ROW", dec(p.acc_row)},
      {"SONG_FILTER", hex2(p.song_filter)},
      {"SONG_TYPE", hex2(p.song_type)},        {"SONG_VOL", hex2(p.song_vol)},
      {"SWING0", dec(p.swing0)},               {"SWING0_LEN", dec(p.swing0_len)},
      {"G_V0", dec(p.g_v[0])},                 {"G_V1", dec(p.g_v[1])},
      {"G_V2", dec(p.g_v[2])},                 {"OWNER", dec(p.owner)},
      {"MS_CALLS", dec(p.ms_calls == 0 ? 1u : p.ms_calls)}, {"MS_VOICES", dec(p.ms_voices)},
  };
  if (a.MS_CLASS)
    for (int v = 0; v < 3; ++v) out.push_back({"MS_VC" + std::to_string(v), dec(p.ms_vc[v])});
  if (!p.start_rows.empty()) out.push_back({"START_ROWS", "1"});
  if (p.start_phase != 0) out.push_back({"START_PHASE", dec(p.start_phase)});
  for (auto [name, on] : {std::pair{"HR_PARK", a.HR_PARK}, {"GOFF_LATE", a.GOFF_LATE},
                          {"WAVE_ACC", a.WAVE_ACC}, {"WAVE_ACC_ROW", a.WAVE_ACC_ROW}})
    if (on) out.push_back({name, "1"});
  if (a.VIB_OFFSET) {
    out.push_back({"VIB_OFFSET", "1"});
    out.push_back({"RT_SKIP", "0"});
  } else if (a.rt_skip_off) {
    out.push_back({"RT_SKIP", "0"});
  }
  for (auto [name, on] : step_a_flags(a, p.freq_gen))
    if (on) out.push_back({name, "1"});
  bool arms_pad_trim = false, arms_cmd_pad = false;
  if (arms) {
    std::string_view rest = *arms;
    while (true) {
      size_t comma = rest.find(',');
      std::string_view piece = rest.substr(0, comma);
      if (!piece.empty()) {
        size_t eq = piece.find('=');
        AxisDef d = eq == std::string_view::npos
                        ? AxisDef{std::string(piece), "1"}
                        : AxisDef{std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1))};
        arms_pad_trim |= d.first == "PAD_TRIM";
        arms_cmd_pad |= d.first == "CMD_PAD";
        out.push_back(std::move(d));
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (p.pad_trim && !arms_pad_trim) out.push_back({"PAD_TRIM", "1"});
  if (p.cmd_pad != 0 && !arms_cmd_pad) out.push_back({"CMD_PAD", dec(p.cmd_pad)});
  if (p.tg_late) out.push_back({"TG_LATE", "1"});
  out.push_back({"BLOB_ADDR", hex4(p.blob_addr)});
  if (p.state_addr) out.push_back({"STATE_ADDR", hex4(*p.state_addr)});
  return out;
}

namespace {

// The row kinds the wave and pulse walkers meet in a compact export image, walked from every
// program start its data holds: the instruments' columns and every wave (17) and pulse (18)
// command row; none where a walk reads past its table (then every kind is kept).
struct RowKinds {
  bool wave = false, wait = false, absolute = false, relative = false, bare = false;
  bool delay = false;  // a wait row that counts frames (left byte $01-$0f)
  bool wave0 = false;  // a row that writes waveform 0 (left byte $10)
  bool pulse = false, set = false, ramp = false, jump = false, end = false;
};

std::optional<RowKinds> row_kinds(const Packed& p) {
  std::vector<uint32_t> waves, pulses;
  for (uint8_t s : p.instrument_columns.ins_wave) waves.push_back(s);
  for (uint8_t s : p.instrument_columns.ins_pulse) pulses.push_back(s);
  for (const PlayerCommandRow& r : p.command_rows) {
    if (r.handler == 17) waves.push_back(r.p1 & 0xFF);
    if (r.handler == 18) pulses.push_back(r.p1 & 0xFF);
  }
  RowKinds k;
  // chan.wave at pointer y: the row's left byte (wtab_l-1,y), the next row's (wtab_l,y; $ff a
  // jump, its target wtab_r,y) and the row's right byte (wtab_r-1,y)
  const Bytes& l = p.wtab_l;
  const Bytes& r = p.wtab_r;
  std::vector<bool> seen(256, false);
  while (!waves.empty()) {
    const uint32_t y = waves.back();
    waves.pop_back();
    if (y == 0 || seen[y]) continue;
    seen[y] = true;
    if (y >= l.size() || y > r.size()) return std::nullopt;
    k.wave = true;
    k.wait |= l[y - 1] < 0x10;
    k.delay |= l[y - 1] != 0 && l[y - 1] < 0x10;
    k.wave0 |= l[y - 1] == 0x10;
    const uint8_t pitch = r[y - 1];
    k.bare |= pitch == 0;
    k.absolute |= pitch != 0 && pitch < 0x80;
    k.relative |= pitch >= 0x80;
    if (l[y] == 0xFF) {
      if (y >= r.size()) return std::nullopt;
      waves.push_back(r[y]);
    } else {
      if (y + 1 > 255) return std::nullopt;
      waves.push_back(y + 1);
    }
  }
  // pulse.pgo at pointer y: the row's first byte (ptab-1,y; bit 7 a set row of 2 bytes, else
  // a ramp of 3), then the next row's first byte ($7f a jump to ptab,y; $ff the end)
  const Bytes& t = p.ptab;
  std::fill(seen.begin(), seen.end(), false);
  while (!pulses.empty()) {
    const uint32_t y = pulses.back();
    pulses.pop_back();
    if (y == 0 || seen[y]) continue;
    seen[y] = true;
    if (y > t.size()) return std::nullopt;
    k.pulse = true;
    const bool set = t[y - 1] & 0x80;
    k.set |= set;
    k.ramp |= !set;
    const uint32_t next = y + (set ? 2 : 3);
    if (next > 255 || next > t.size()) return std::nullopt;
    const uint8_t head = t[next - 1];
    if (head == 0x7F) {
      if (next >= t.size()) return std::nullopt;
      k.jump = true;
      pulses.push_back(t[next]);
    } else if (head == 0xFF) {
      k.end = true;
    } else {
      pulses.push_back(next);
    }
  }
  return k;
}

// WT_PRE: a compact image whose wave programs hold no wait row (and no live or arpeggio rows,
// as for the row kinds) stores its waveform rows' left bytes with $10 taken off; the walker
// writes them as they are.
bool wave_pre(const RowKinds& k) { return k.wave && !k.wait; }
// WT_PRE0: as WT_PRE where every wait row waits 0 frames (left byte 0) and no row writes
// waveform 0 (left byte $10, which would read as a wait row once $10 is taken off).
bool wave_pre0(const RowKinds& k) { return k.wave && k.wait && !k.delay && !k.wave0; }

}  // namespace

namespace bind_parts {

// WT_PRE and WT_PRE0 for a packed song: the row kinds its compact image's walkers meet.
bool wave_pre(const Packed& p) {
  if (!p.compact || p.live_rows || p.arp_rows) return false;
  const auto k = row_kinds(p);
  return k && wave_pre(*k);
}
bool wave_pre0(const Packed& p) {
  if (!p.compact || p.live_rows || p.arp_rows) return false;
  const auto k = row_kinds(p);
  return k && wave_pre0(*k);
}

}  // namespace bind_parts

using bind_parts::wave_pre;
using bind_parts::wave_pre0;

std::vector<AxisDef> flag_defs(const Packed& p) {
  const AxisFlags& a = p.axes;
  uint8_t cmds = p.handler_ids.empty() ? 0 : 1;
  std::vector<AxisDef> out;
  for (auto [name, on] :
       {std::pair{"HR", a.HR}, {"NOHR", a.NOHR}, {"LEGATO_INS", a.LEGATO_INS}, {"CMDS", cmds},
        {"GLIDE", a.GLIDE}, {"TIE", a.TIE}, {"ACCENT", a.ACCENT}, {"KEYON", a.KEYON},
        {"TRANSPOSE", a.TRANSPOSE}, {"INSTR_ESC", a.INSTR_ESC}, {"CMD_ESC", a.CMD_ESC},
        {"INS_ROUTE", a.INS_ROUTE}, {"SWING", a.SWING}, {"FILTER", a.FILTER},
        {"FX_CVIB", a.FX_CVIB}, {"FX_VIB", a.FX_VIB}, {"FX_PORTA", a.FX_PORTA},
        {"ARP_TAB", a.ARP_TAB}})
    if (on) out.push_back({name, "1"});
  size_t flags_end = out.size();
  for (uint8_t id : p.handler_ids) {
    const Handler* h = handler_of(id);
    if (!h || std::string_view(h->axis) == "CMD_FILTER") continue;
    bool seen = false;
    for (size_t i = flags_end; i < out.size() && !seen; ++i) seen = out[i].first == h->axis;
    if (!seen) out.push_back({h->axis, "1"});
  }
  if (vibrato_steps_alone(p)) out.push_back({"MS_VIBOWN", "1"});
  // The compact image's fetch leaves out the key-off path where no event of the sequences ends
  // in one ($7f): it reads only the packed streams, which no live poke changes.
  if (p.compact)
    if (auto off = streams_key_off(p); off && !*off) out.push_back({"SEQ_KEYOFF", "0"});
  // The walkers' row kinds a compact export's own programs never hold: their code left out.
  // (Only there: a live image's state can be carried over from an image of other tables.)
  if (p.compact && !p.live_rows && !p.arp_rows)
    if (const auto k = row_kinds(p)) {
      for (auto [name, on] :
           {std::pair{"WT_ANY", k->wave}, {"WT_WAIT", k->wait}, {"WT_ABS", k->absolute},
            {"WT_REL", k->relative}, {"WT_BARE", k->bare}, {"PT_ANY", k->pulse},
            {"PT_SET", k->set}, {"PT_RAMP", k->ramp}, {"PT_JUMP", k->jump}, {"PT_END", k->end}})
        if (!on) out.push_back({name, "0"});
      if (wave_pre(*k)) out.push_back({"WT_PRE", "1"});
    }
  // The plain frame's walkers: WT_DELAY 0 where every wait row of the compact export's wave
  // programs waits 0 frames (left byte 0), so the walker applies it at once and keeps no count.
  if (p.compact && !p.live_rows && !p.arp_rows)
    if (const auto k = row_kinds(p); k && k->wait && !k->delay) out.push_back({"WT_DELAY", "0"});
  // The plain frame's compact-only forms from the song's own tables: WT_PRE0, the waveform rows'
  // left bytes stored less $10 beside wait rows of 0 frames, so the walker tests a row for 0.
  if (wave_pre0(p)) out.push_back({"WT_PRE0", "1"});
  // PITCH_FALL: the wave walker's pitch row falls into the fetch check after the effect, where
  // some instrument starts no effect (every effect's return then passes that check's tick test,
  // 2 cycles, which a song whose every note runs an effect would pay on every plain frame).
  if (p.compact) {
    const Bytes& fx = p.instrument_columns.ins_fx;
    if (std::any_of(fx.begin(), fx.end(), [](uint8_t f) { return f == 0; })) out.push_back({"PITCH_FALL", "1"});
  }
  // The plain frame's gate-timer forms. Only the compact export (a live note or an image swap
  // may store another gate timer) and without the note delay (which moves it): a note start
  // stores its record's gate timer, or the voice's default where the record's is 0. GT_NZ where
  // no default is 0 (no fetch check then meets a tick frame, so PITCH_FALL costs the effects
  // nothing and is bound too); GT_ONE, the one value every voice then holds, where every
  // default is it and every record's is it or 0.
  if (p.compact && !a.NDL && std::none_of(p.g_v.begin(), p.g_v.end(), [](uint8_t g) { return g == 0; })) {
    out.push_back({"GT_NZ", "1"});
    if (std::none_of(out.begin(), out.end(), [](const AxisDef& d) { return d.first == "PITCH_FALL"; }))
      out.push_back({"PITCH_FALL", "1"});
    const bool bits = a.INS_ROUTE || a.ARP_WALK || a.GOFF_LATE;  // the column's low 6 bits (GT_BITS)
    const uint8_t g = p.g_v[0];
    if (p.g_v[1] == g && p.g_v[2] == g &&
        std::all_of(p.instrument_columns.ins_gt.begin(), p.instrument_columns.ins_gt.end(), [&](uint8_t b) {
          const uint8_t t = bits ? b & 0x3F : b;
          return t == 0 || t == g;
        }))
      out.push_back({"GT_ONE", dec(g)});
  }
  // The effects' and commands' paths no record or command row of a compact image selects (no
  // live swap carries another image's voice state into one): VIB_ABS, the vibrato without its
  // note-relative step, where no record's delay byte and no VIBSET row's rate has bit 7.
  if (p.compact) {
    const auto& rows = p.command_rows;
    const bool vibset = std::any_of(rows.begin(), rows.end(), [](const PlayerCommandRow& r) { return r.handler == 23; });
    const bool relative =
        std::any_of(p.instrument_columns.ins_vdelay.begin(), p.instrument_columns.ins_vdelay.end(),
                    [](uint8_t d) { return (d & 0x80) != 0; }) ||
        std::any_of(rows.begin(), rows.end(), [](const PlayerCommandRow& r) { return r.handler == 23 && (r.p1 & 0x80); });
    if ((a.FX_VIB || vibset) && !relative) out.push_back({"VIB_ABS", "1"});
    // FX_TRIM: the effect table ends at the highest effect a record or an FX row sets (the
    // player adds the ones its own code sets)
    unsigned top = 0;
    for (uint8_t fx : p.instrument_columns.ins_fx) top = std::max<unsigned>(top, fx);
    for (const PlayerCommandRow& r : rows)
      if (r.handler == 16) top = std::max<unsigned>(top, r.p1 & 0xFF);
    out.push_back({"FX_TRIM", "1"});
    out.push_back({"FX_DATA", dec(top)});
    // PORTA_ONE: the one portamento direction (2 up, 6 down) the records and FX rows set
    const auto sets = [&](uint8_t fx) {
      const Bytes& col = p.instrument_columns.ins_fx;
      return std::find(col.begin(), col.end(), fx) != col.end() ||
             std::any_of(rows.begin(), rows.end(), [&](const PlayerCommandRow& r) { return r.handler == 16 && (r.p1 & 0xFF) == fx; });
    };
    if (a.FX_PORTA && sets(2) != sets(6)) out.push_back({"PORTA_ONE", sets(2) ? "2" : "6"});
    // FX_NO_GLIDE: no FX row sets a glide, so c_fx needs no test for one
    if (!std::any_of(rows.begin(), rows.end(), [](const PlayerCommandRow& r) { return r.handler == 16 && (r.p1 & 0xFF) == 3; }))
      out.push_back({"FX_NO_GLIDE", "1"});
    // TEMPO_FITS: no TEMPO row's program is shorter than the longest program (the first one's
    // and the TEMPO and SWING rows'), so the position it keeps always fits
    unsigned longest = p.swing0_len;
    for (const PlayerCommandRow& r : rows)
      if (r.handler == 1 || r.handler == 6) longest = std::max<unsigned>(longest, r.p2 & 0xFF);
    if (std::none_of(rows.begin(), rows.end(), [&](const PlayerCommandRow& r) { return r.handler == 1 && (r.p2 & 0xFF) < longest; }))
      out.push_back({"TEMPO_FITS", "1"});
    // SPD_LO: every speed entry's high byte is 0 (byte steps)
    if (std::all_of(p.spd_l.begin(), p.spd_l.end(), [](uint8_t b) { return b == 0; }))
      out.push_back({"SPD_LO", "1"});
  }
  // The vibrato's compact-only forms (no live poke of its state): FXR_ONE, FXRESET leaving a
  // run-out vibrato's 1 for fx_1 to recompute; VIB_DIRECT, where no record and no FX row sets 4
  // (every way into fx_4 passes the recompute), fx_4 steps by the depth itself.
  if (p.compact) {
    out.push_back({"FXR_ONE", "1"});
    const auto four = [](unsigned fx) { return (fx & 7) == 4; };
    const Bytes& col = p.instrument_columns.ins_fx;
    if (std::none_of(col.begin(), col.end(), four) &&
        std::none_of(p.command_rows.begin(), p.command_rows.end(),
                     [&](const PlayerCommandRow& r) { return r.handler == 16 && four(r.p1 & 0xFF); }))
      out.push_back({"VIB_DIRECT", "1"});
  }
  // FX_SEALED: in the compact export no live poke or image swap reaches v_fx, so a player
  // without effect routines (which then never reads it) leaves out the fetch's stores to it.
  if (p.compact) out.push_back({"FX_SEALED", "1"});
  // FETCH_LR: the compact export is sized before it is timed: where the fetch would end in its
  // own copy of the register writes, it joins loadregs' in place of it (3 cycles a fetch).
  if (p.compact) out.push_back({"FETCH_LR", "1"});
  // NN_HIGH: in the compact export (no live poke or image swap reaches v_newnote) without the
  // transpose, a key-off leaves its $7f in v_newnote, so that v_newnote is never 0 at a tick
  // and the tick's no-note test is one compare. Not where a sequence holds a 0 before its end
  // byte: that may be a terminal 0 (a flagged event of no note, whose flags the tick leaves to
  // the next note), or an operand, which only leaves the switch off.
  if (p.compact && !a.TRANSPOSE &&
      std::none_of(p.sequences.begin(), p.sequences.end(),
                   [](const Bytes& s) { return !s.empty() && std::find(s.begin(), s.end() - 1, 0) != s.end() - 1; }))
    out.push_back({"NN_HIGH", "1"});
  // NT_NO7E: in the compact export with the transpose, where no note byte (every sequence
  // byte below $7e, operands too) plus any transpose in the lists or the 0 a voice starts with
  // comes to $7e, a no-note value the tick would take it for.
  if (p.compact && a.TRANSPOSE && no_transposed_7e(p)) out.push_back({"NT_NO7E", "1"});
  // The byte after a prefix, from one walk of the compact export's sequences: DUR_LAST, every
  // duration ($80-$9f) right before the terminal (below $80); INS_NEXT, every instrument prefix
  // ($a0 up to the commands, and the escape $b0's operand under INSTR_ESC) right before a
  // duration or the terminal; INS_DUR (with INS_NEXT), a duration after every instrument;
  // CMD_NEXT, a duration or the terminal after every command ($c0 on, and the escape $bf's
  // operand under CMD_ESC). Every byte is looked at, operands too: one that reads as a prefix
  // only leaves a switch off. B_KNOWN: every byte from $b0 that is not a command is a prefix
  // the player reads (its prefix chain then needs no fallback for unknown ones).
  if (p.compact) {
    const bool cmds = !p.handler_ids.empty();
    const unsigned cmd_from = cmds ? 0xC0 : 0x100;
    const auto dur = [](unsigned b) { return b >= 0x80 && b < 0xA0; };
    const auto known = [&](unsigned b) {
      return (a.INSTR_ESC && b == 0xB0) || (a.GLIDE && a.GLIDE_DEFAULT && b == 0xB1) || (a.GLIDE && b == 0xB2) ||
             (a.ACCENT && b == 0xB3) || (a.KEYON && b == 0xB4) || (a.GLIDE_FUSED && b == 0xB5) ||
             (a.GLIDE_FUSED2 && b == 0xB6) || (a.NDL && b == 0xB7) || (a.GLIDE_LAST && b == 0xB8) ||
             (cmds && a.CMD_ESC && b == 0xBF);
    };
    bool dur_last = true, ins_next = true, ins_dur = true, cmd_next = cmds, b_known = true;
    for (const Bytes& s : p.sequences)
      for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xB0 && s[i] < cmd_from && !known(s[i])) b_known = false;
        const unsigned next = i + 1 < s.size() ? s[i + 1] : 0x100, after = i + 2 < s.size() ? s[i + 2] : 0x100;
        const bool ins = s[i] >= 0xA0 && s[i] < cmd_from, esc = a.INSTR_ESC && s[i] == 0xB0;
        if (next != 0x100) {
          if (dur(s[i]) && next >= 0x80) dur_last = false;
          if (ins && next >= 0xA0) ins_next = false;
          if (esc && after != 0x100 && after >= 0xA0) ins_next = false;
        }
        if (ins && !esc && !dur(next)) ins_dur = false;
        if (esc && !dur(after)) ins_dur = false;
        if (cmds && s[i] >= 0xC0 && next >= 0xA0) cmd_next = false;
        if (cmds && a.CMD_ESC && s[i] == 0xBF && after >= 0xA0) cmd_next = false;
      }
    if (dur_last) out.push_back({"DUR_LAST", "1"});
    if (ins_next) out.push_back({"INS_NEXT", "1"});
    if (ins_next && ins_dur) out.push_back({"INS_DUR", "1"});
    if (cmd_next) out.push_back({"CMD_NEXT", "1"});
    if (b_known) out.push_back({"B_KNOWN", "1"});
  }
  // OL_T1: the compact export's order lists write each transpose as one byte, OL_N (the first
  // above the sequence numbers) to $fd, its value plus OL_BIAS (the packer's Packed::ol_short).
  if (p.ol_short) {
    out.push_back({"OL_T1", "1"});
    out.push_back({"OL_N", dec(p.ol_short->first)});
    out.push_back({"OL_BIAS", dec(p.ol_short->second)});
    // OL_TSEQ: every transpose is followed by a sequence, which seqnext then reads at once.
    bool tseq = true;
    for (const Bytes& list : p.orderlists)
      for (std::size_t i = 0; tseq && i < list.size();) {
        const auto e = hostidx::list_entry(p, list, i);
        if (!e) break;
        if (e->kind == hostidx::ListEntry::kTranspose) {
          const auto next = hostidx::list_entry(p, list, i + e->size);
          tseq = next && next->kind == hostidx::ListEntry::kSequence;
        }
        i += e->size;
      }
    if (tseq) out.push_back({"OL_TSEQ", "1"});
    // OL_SEQ0: and every list loops to its start, a sequence, which the loop then reads at once.
    if (tseq && p.ol_loop0 && std::all_of(p.orderlists.begin(), p.orderlists.end(), [&](const Bytes& list) {
          const auto e = hostidx::list_entry(p, list, 0);
          return e && e->kind == hostidx::ListEntry::kSequence;
        }))
      out.push_back({"OL_SEQ0", "1"});
  }
  // OL_LOOP0: the compact export's lists all loop to their start, each jump $ff alone
  // (Packed::ol_loop0), whose target seqnext loads as an immediate.
  if (p.ol_loop0) out.push_back({"OL_LOOP0", "1"});
  // GLIDE_K (compact images: no live poke starts a glide there): the one step of every glide,
  // where each speed entry a glide can select holds it with a high byte of 0: the operand of
  // every $b2 byte of the sequences (operands that read as $b2 only add entries), and the
  // parameter of every record and FX row of effect 3. Not with the default or fused glides,
  // whose speeds come from elsewhere.
  if (p.compact && a.GLIDE && !a.GLIDE_DEFAULT && !a.GLIDE_FUSED && !a.GLIDE_FUSED2 && !a.CALCSPEED) {
    std::optional<uint8_t> step;
    bool one = true;
    const auto take = [&](unsigned entry) {
      if (entry == 0 || entry > p.spd_r.size() || entry > p.spd_l.size() || p.spd_l[entry - 1] != 0) one = false;
      else if (step && *step != p.spd_r[entry - 1]) one = false;
      else step = p.spd_r[entry - 1];
    };
    for (const Bytes& s : p.sequences)
      for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == 0xB2) take(i + 1 < s.size() ? s[i + 1] : 0);
    const Bytes& fx = p.instrument_columns.ins_fx;
    for (size_t i = 0; i < fx.size(); ++i)
      if ((fx[i] & 7) == 3) take(i < p.instrument_columns.ins_vparam.size() ? p.instrument_columns.ins_vparam[i] : 0);
    for (const PlayerCommandRow& r : p.command_rows)
      if (r.handler == 16 && (r.p1 & 7) == 3) take(r.p2 & 0xFF);
    if (one && step) out.push_back({"GLIDE_K", dec(0x100u + *step)});
  }
  // VP_DEAD (compact images: no live poke of a voice's effect): every record's effect is none or
  // a vibrato, so c_fxreset sets no effect that reads its parameter (and, where fx_4 takes the
  // rate as an immediate, the player stores none there nor on a VIBSET row).
  if (p.compact) {
    const Bytes& fx = p.instrument_columns.ins_fx;
    if (std::all_of(fx.begin(), fx.end(), [](uint8_t f) { return f == 0 || f == 1 || f == 4 || f == 7; }))
      out.push_back({"VP_DEAD", "1"});
  }
  // VP_UNREAD (compact images, VP_OFF's rule): the note start stores no effect parameter
  if (bind_parts::vparam_unread(p)) out.push_back({"VP_UNREAD", "1"});
  // V_IDLE (compact images: no live note or poke wakes a voice there): the voices whose order
  // list names only sequences of rests (durations and $7e) and which no start row reaches.
  if (p.compact) {
    unsigned idle = 0;
    for (unsigned v = 0; v < 3; ++v)
      if (rests_only(p, v)) idle |= 1u << v;
    if (idle) out.push_back({"V_IDLE", dec(idle)});
  }
  return out;
}

}  // namespace pack3
