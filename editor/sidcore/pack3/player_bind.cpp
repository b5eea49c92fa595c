#include "sidcore/pack3/player_bind.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>

#include "sidcore/base/dev_switch.h"
#include "sidcore/pack3/blob_share.h"
#include "sidcore/pack3/capacity.h"
#include "sidcore/pack3/freq_reach.h"
#include "sidcore/pack3/hex_text.h"
#include "sidcore/pack3/hostidx.h"

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

std::string dec(unsigned v) { return std::to_string(v); }

// The second table of step A, in binding order.
std::vector<std::pair<const char*, uint8_t>> step_a_flags(const AxisFlags& a, bool freq_gen) {
  return {{"NDL", a.NDL}, {"ADSR_SF2", a.ADSR_SF2}, {"GATE_FIRST", a.GATE_FIRST},
          {"CMD2", a.CMD2}, {"CMD_FILTER", a.CMD_FILTER}, {"GLIDE_FUSED", a.GLIDE_FUSED},
          {"GLIDE_FUSED2", a.GLIDE_FUSED2}, {"FILT_PAGES", a.FILT_PAGES},
          {"FREQ_GEN", freq_gen ? uint8_t{1} : uint8_t{0}}, {"GLIDE_DEFAULT", a.GLIDE_DEFAULT},
          {"FILTER_ANY", a.FILTER_ANY}, {"FILT_ROW_ROUTING", a.FILT_ROW_ROUTING},
          {"PULSE_SKIP_TICK", a.PULSE_SKIP_TICK}, {"PULSE_SKIP_SEQ", a.PULSE_SKIP_SEQ},
          {"FX_ON_FETCH", a.FX_ON_FETCH}, {"GATE_TICK", a.GATE_TICK},
          {"HR_PULSE_HOLD", a.HR_PULSE_HOLD}, {"PULSE_ON_FETCH", a.PULSE_ON_FETCH},
          {"NOHR_PULSE_HOLD", a.NOHR_PULSE_HOLD}, {"ARP_WALK", a.ARP_WALK},
          {"VIB_SF2", a.VIB_SF2}, {"VIB_CENTRE", a.VIB_CENTRE}, {"ARP_SF2", a.ARP_SF2},
          {"ARP_STICKY", a.ARP_STICKY}, {"FX_LATE", a.FX_LATE}, {"FILT_LO", a.FILT_LO},
          {"FILT_LAST", a.FILT_LAST}, {"CALCSPEED", a.CALCSPEED}, {"FW_KEEP", a.FW_KEEP},
          {"BUF_WRITES", a.BUF_WRITES}, {"BUF_UP", a.BUF_UP}, {"BUF_VOICE", a.BUF_VOICE},
          {"MULSPEED", a.MULSPEED}, {"MS_SCHED", a.MS_SCHED}, {"MS_VIB", a.MS_VIB},
          {"MS_FILT", a.MS_FILT}, {"MS_CLASS", a.MS_CLASS}, {"MS_LANES", a.MS_LANES}};
}

void push_table(std::vector<BlobTable>& out, std::string name, Bytes bytes) {
  out.push_back({std::move(name), std::move(bytes), 0, false});
}

// A byte column of 16-bit values (high false: low bytes).
template <class T, class F>
Bytes column(const std::vector<T>& rows, F&& f) {
  Bytes b;
  b.reserve(rows.size());
  for (const T& r : rows) b.push_back(static_cast<uint8_t>(f(r)));
  return b;
}

Bytes or_zero(const Bytes& b) { return b.empty() ? Bytes{0} : b; }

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
bool wave_pre(const Packed& p) {
  if (!p.compact || p.live_rows || p.arp_rows) return false;
  const auto k = row_kinds(p);
  return k && wave_pre(*k);
}
// WT_PRE0: as WT_PRE where every wait row waits 0 frames (left byte 0) and no row writes
// waveform 0 (left byte $10, which would read as a wait row once $10 is taken off).
bool wave_pre0(const RowKinds& k) { return k.wave && k.wait && !k.delay && !k.wave0; }
bool wave_pre0(const Packed& p) {
  if (!p.compact || p.live_rows || p.arp_rows) return false;
  const auto k = row_kinds(p);
  return k && wave_pre0(*k);
}

}  // namespace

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
  // NN_HIGH: in the compact export (no live poke or image swap reaches v_newnote) without the
  // transpose, a key-off leaves its $7f in v_newnote, so that v_newnote is never 0 at a tick
  // and the tick's no-note test is one compare. Not where a sequence holds a 0 before its end
  // byte: that may be a terminal 0 (a flagged event of no note, whose flags the tick leaves to
  // the next note), or an operand, which only leaves the switch off.
  if (p.compact && !a.TRANSPOSE &&
      std::none_of(p.sequences.begin(), p.sequences.end(),
                   [](const Bytes& s) { return !s.empty() && std::find(s.begin(), s.end() - 1, 0) != s.end() - 1; }))
    out.push_back({"NN_HIGH", "1"});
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
             (a.GLIDE_FUSED2 && b == 0xB6) || (a.NDL && b == 0xB7) || (cmds && a.CMD_ESC && b == 0xBF);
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

std::vector<std::pair<std::string, Bytes>> instrument_tables(const InstrumentColumns& c) {
  std::vector<std::pair<std::string, Bytes>> out = {
      {"ins_ad", c.ins_ad},       {"ins_sr", c.ins_sr},         {"ins_gt", c.ins_gt},
      {"ins_fx", c.ins_fx},       {"ins_vparam", c.ins_vparam}, {"ins_vdelay", c.ins_vdelay},
      {"ins_fw", c.ins_fw},       {"ins_pulse", c.ins_pulse},   {"ins_filt", c.ins_filt},
      {"ins_wave", c.ins_wave}};
  for (auto [name, col] : {std::pair{"ins_vdepth", &c.ins_vdepth}, {"ins_glide", &c.ins_glide},
                           {"ins_fpg", &c.ins_fpg}, {"ins_arp", &c.ins_arp},
                           {"ins_arpspd", &c.ins_arpspd}, {"ins_rc", &c.ins_rc},
                           {"ins_rprof", &c.ins_rprof}})
    if (*col) out.push_back({name, **col});
  return out;
}

// ---- the compact note start's envelope immediates, and the columns its code no longer reads
namespace {

// The byte every record of a column holds (in the blob's form: an empty column holds one 0).
std::optional<uint8_t> shared_byte(const Bytes& col) {
  const Bytes b = or_zero(col);
  if (std::all_of(b.begin(), b.end(), [&](uint8_t x) { return x == b[0]; })) return b[0];
  return std::nullopt;
}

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

bool swing_mask(const Packed& p);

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
  if (name == "ins_vparam") return !k(c.ins_vparam) || vib_again;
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


// ---- the compact blob's order

// The units compact_order moves: the shared block (its tables' indices, block.front() standing
// for it), the order lists from ol_at (one unit, stored as `ols` where shared, else end to end
// in their order: v_oloff holds offsets from ol0), seq_lo, seq_hi and streams at seq_at on, and
// every other table alone; joins[i]: table i is read only inside its bytes and may start inside
// the end of the table before it (the shared block and the shared order lists likewise);
// inside[i]: so too, and its bytes are final, so it may lie anywhere inside a host's bytes where
// they hold its own (it then takes no bytes of its own, and leaves the block where it is in it),
// and where it stays in the order it may start inside the end of the table before it and host
// the next.
struct CompactUnits {
  std::vector<size_t> block;
  size_t ol_at = 0, seq_at = 0;
  bool ol_shared = false;
  const SharedBytes* ols = nullptr;
  bool hi_free = true;  // seq_hi may go (no developer trim names it)
  // SEQ_HI_N: seq_hi may also go where the sequences' starts (`starts`, from streams' label, in
  // number order) lie in at most hi_n + 1 pages (seqnext then takes the page from compares)
  uint32_t hi_n = 0;
  std::vector<uint32_t> starts;
  std::vector<bool> joins;
  // hosts[i]: table i's bytes are final here (not seq_lo/seq_hi, which the layout fills, nor
  // cmd_lo/cmd_hi, which wait for the handlers), so a joining table may start inside its end:
  // its own bytes stay as they are
  std::vector<bool> hosts;
  std::vector<bool> inside;
};

// The tables' offsets; pad: under SEQ_PAGE or SEQ_HI_K the zeros in seq_hi's place (0: seq_hi
// goes), none where seq_hi stays.
struct CompactPlace {
  std::vector<uint32_t> off;
  std::optional<uint32_t> pad;
  std::vector<size_t> order;  // the units in blob order (compact_order's search)
};

// How much a read across a page costs the player (abs,y: a cycle), by table, in quarters of a
// blob byte: the walkers' tables are read every frame for each voice (a crossing outweighs a
// byte), the frequency table by the wave walker and the note start too, the instrument columns
// and the command parameters on a note or a command, the order lists and seq_lo where a
// sequence ends (the peak frames are often the ones where every voice's sequence ends).
uint32_t read_weight(const std::string& name) {
  if (name == "freq_lo" || name == "freq_hi" || name == "wtab_l" || name == "wtab_r" || name == "ptab")
    return 6;
  if (name == "ftab" || name == "atab" || name == "vtab" || name == "spd_l" || name == "spd_r") return 3;
  if (name == "ol0" || name == "ol1" || name == "ol2" || name == "seq_lo") return 2;
  if (name.starts_with("ins_") || name.starts_with("cmd_") || name.starts_with("bn") ||
      name.starts_with("ms_"))
    return 1;
  return 0;
}

// The programs are read at `table-1,y` too (their rows count from 1): a base one below the label.
bool read_below(const std::string& name) {
  return name == "wtab_l" || name == "wtab_r" || name == "ptab" || name == "ftab" || name == "atab" ||
         name == "vtab" || name == "spd_l" || name == "spd_r";
}

// An order's rank: the pad bytes (seq_hi's length where it stays), the weights of the tables
// more of whose reads cross a page than in the layout it is measured against (`extra`), the
// bytes and the weighted crossings.
struct CompactRank {
  uint32_t pad = 0, extra = 0, length = 0, hot = 0;
  bool operator<(const CompactRank& o) const {
    const uint32_t cost = 4 * length + hot, other = 4 * o.length + o.hot;
    if (pad != o.pad) return pad < o.pad;
    if (extra != o.extra) return extra < o.extra;
    if (cost != other) return cost < other;
    return length < o.length;
  }
};

// The order of the compact blob's tables: swing_tabs first (the tempo rows hold offsets into it),
// the rest in the order that keeps the sequences in one page with the fewest pad bytes (SEQ_PAGE
// drops seq_hi, SEQ_ABS wants the page) or their starts in the pages SEQ_HI_N's compares tell
// (SEQ_HI_K drops it too), then has the fewest blob bytes (the joins depend on what
// follows what) and weighted page crossings of the tables' abs,y reads together (read_weight; a
// read spans the label less `first`, one below for the programs, up to the last byte), then the
// fewest bytes. Searched from the tables' own order, from it with the sequences last and from it
// with some of the tables after the sequences moved before them, by moving one unit at a time
// while that ranks better; ties keep the earlier order. The result depends only on the tables'
// sizes and the bytes that join, not on cmd_lo/cmd_hi's (the handler addresses come after
// assembly).
// With the tables that may lie inside a host placed there (`contain`) or not; with `against`,
// another layout: for each table the first index from its label at which its reads cross a page
// there (kNoCross: none; a table whose reads cross from a lower index counts as extra), and its
// order, one more seed. The chosen layout's rank and crossings go to `ranked` and `crossed`.
constexpr uint32_t kNoCross = 0x10000;
struct Against {
  std::vector<uint32_t> crossed;
  std::vector<size_t> order;
};
CompactPlace order_tables(const std::vector<BlobTable>& t, const CompactUnits& u, uint16_t blob_addr,
                          bool contain, const Against* against, CompactRank& ranked,
                          std::vector<uint32_t>& crossed) {
  const size_t hi_at = u.seq_at + 1, streams_at = u.seq_at + 2;
  const uint32_t hi_len = static_cast<uint32_t>(t[hi_at].bytes.size());
  // homes[i]: each (host, start) where table i's bytes lie inside a host's, the hosts being the
  // tables that stay in the order and keep their bytes (no table that may itself lie inside one)
  std::vector<std::vector<std::pair<size_t, uint32_t>>> homes(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    const Bytes& b = t[i].bytes;
    if (!contain || !u.inside[i] || b.empty()) continue;
    for (size_t j = 0; j < t.size(); ++j) {
      const Bytes& h = t[j].bytes;
      if (j == i || !u.hosts[j] || u.inside[j] || h.size() < b.size()) continue;
      for (auto it = std::search(h.begin(), h.end(), b.begin(), b.end()); it != h.end();
           it = std::search(it + 1, h.end(), b.begin(), b.end()))
        homes[i].emplace_back(j, static_cast<uint32_t>(it - h.begin()));
    }
  }
  std::vector<size_t> block;  // the block's tables less those that lie inside a host
  for (size_t k : u.block)
    if (homes[k].empty()) block.push_back(k);
  const auto in_block = [&](size_t i) { return std::find(u.block.begin(), u.block.end(), i) != u.block.end(); };
  std::vector<size_t> base;
  for (size_t i = 0; i < t.size(); ++i) {
    if (!homes[i].empty()) continue;
    if (in_block(i) && (block.empty() || i != block.front())) continue;
    if (i == u.ol_at + 1 || i == u.ol_at + 2) continue;
    base.push_back(i);
  }
  // the shared block, laid out once for the place the tables' own order gives it (its parts'
  // order turned for the fewest page crossings there)
  std::optional<SharedBytes> block_laid;
  const auto block_bytes = [&](uint32_t at) -> const SharedBytes& {
    if (!block_laid) {
      std::vector<Bytes> parts;
      for (size_t k : block) parts.push_back(t[k].bytes);
      block_laid = share_bytes(parts, uint32_t{blob_addr} + at);
    }
    return *block_laid;
  };
  std::vector<uint8_t> weight(t.size()), below(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    weight[i] = i == hi_at || t[i].bytes.empty() ? 0 : static_cast<uint8_t>(read_weight(t[i].name));
    below[i] = read_below(t[i].name) ? 1 : 0;
  }
  std::map<std::pair<const Bytes*, const Bytes*>, uint32_t> overlaps;
  const auto overlap = [&](const Bytes* a, const Bytes& b) {
    auto [it, fresh] = overlaps.try_emplace({a, &b}, 0);
    if (fresh) it->second = tail_overlap(*a, b);
    return it->second;
  };
  using Rank = CompactRank;
  std::vector<uint32_t> cross(t.size(), kNoCross);
  const auto joins = [&](size_t i) { return u.joins[i] || (contain && u.inside[i]); };
  const auto hosts = [&](size_t i) { return u.hosts[i] || (contain && u.inside[i]); };
  // the offsets for `order` with `hi` bytes in seq_hi's place; whether the sequences cross a page
  std::vector<uint32_t> off(t.size(), 0);
  const auto lay = [&](const std::vector<size_t>& order, uint32_t hi, Rank& rank) {
    uint32_t at = 0;
    const Bytes* before = nullptr;
    for (size_t i : order) {
      if (!block.empty() && i == block.front()) {
        const SharedBytes& s = block_bytes(at);  // (laid out for its place before the join)
        if (before) at -= overlap(before, s.bytes);
        for (size_t k = 0; k < block.size(); ++k) off[block[k]] = at + s.at[k];
        at += static_cast<uint32_t>(s.bytes.size());
        before = &s.bytes;
      } else if (i == u.ol_at && u.ol_shared) {
        if (before) at -= overlap(before, u.ols->bytes);
        for (size_t k = 0; k < 3; ++k) off[u.ol_at + k] = at + u.ols->at[k];
        at += static_cast<uint32_t>(u.ols->bytes.size());
        before = &u.ols->bytes;
      } else if (i == u.ol_at) {
        for (size_t k = 0; k < 3; ++k) {
          off[u.ol_at + k] = at;
          at += static_cast<uint32_t>(t[u.ol_at + k].bytes.size());
        }
        before = nullptr;
      } else if (i == hi_at) {
        off[i] = at;
        at += hi;
        before = nullptr;
      } else {
        if (joins(i) && before) at -= overlap(before, t[i].bytes);
        off[i] = at;
        at += static_cast<uint32_t>(t[i].bytes.size());
        before = hosts(i) ? &t[i].bytes : nullptr;
      }
    }
    // a table inside a host: at the first start whose reads keep to one page where a crossing
    // costs the player, else the first
    for (size_t i = 0; i < t.size(); ++i) {
      if (homes[i].empty()) continue;
      off[i] = off[homes[i].front().first] + homes[i].front().second;
      for (auto [j, start] : homes[i]) {
        const uint32_t addr = uint32_t{blob_addr} + off[j] + start;
        if (weight[i] == 0 || !crosses_page(addr - t[i].first - below[i],
                                            static_cast<uint32_t>(t[i].bytes.size()) + t[i].first + below[i])) {
          off[i] = off[j] + start;
          break;
        }
      }
    }
    rank.length = at;
    rank.hot = 0;
    rank.extra = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      // (seq_hi, where it stays, is read as often as seq_lo; the weights leave it out, since the
      // order that drops it is not charged for its reads)
      const uint32_t w = weight[i], read = i == hi_at && hi > 0 ? 2 : w;
      cross[i] = kNoCross;
      if (read == 0) continue;
      const uint32_t addr = uint32_t{blob_addr} + off[i];
      // (the order lists are read at ol0-1,y and, under OL_FLAT, each at ol0 plus its offset)
      const bool list = i >= u.ol_at && i <= u.ol_at + 2;
      const uint32_t low = list ? uint32_t{blob_addr} + off[u.ol_at] - 1
                                : addr - t[i].first - below[i];
      const uint32_t n = i == hi_at ? hi : static_cast<uint32_t>(t[i].bytes.size());
      if ((low >> 8) != ((addr + n - 1) >> 8)) {
        rank.hot += w;
        cross[i] = 0x100 - (low & 0xFF);  // the first index from the label that crosses
        if (against && cross[i] < against->crossed[i]) rank.extra += read;
      }
    }
    return crosses_page(uint32_t{blob_addr} + off[streams_at], static_cast<uint32_t>(t[streams_at].bytes.size()));
  };
  // whether the sequences' starts, as `lay` placed them, lie in the pages SEQ_HI_N's compares tell
  const auto starts_fit = [&]() {
    if (u.hi_n == 0 || u.starts.empty()) return false;
    const uint32_t at = uint32_t{blob_addr} + off[streams_at];
    return ((at + u.starts.back()) >> 8) - ((at + u.starts.front()) >> 8) <= u.hi_n;
  };
  // an order's rank with seq_hi gone, else with seq_hi
  const auto rank_of = [&](const std::vector<size_t>& order) {
    Rank r;
    if (u.hi_free && (!lay(order, 0, r) || starts_fit())) return r;
    lay(order, hi_len, r);
    r.pad = hi_len;
    return r;
  };
  std::vector<size_t> seqs_last;
  for (size_t i : base)
    if (i < u.seq_at || i > streams_at) seqs_last.push_back(i);
  for (size_t i = u.seq_at; i <= streams_at; ++i) seqs_last.push_back(i);
  // and each set of the tables after the sequences moved before them (the one ranking best):
  // the sequences' page wants a number of bytes before them that one move seldom makes
  std::vector<size_t> after;
  for (size_t k = 0; k < base.size(); ++k)
    if (base[k] == streams_at) after.assign(base.begin() + static_cast<long>(k) + 1, base.end());
  std::vector<size_t> moved = base;
  Rank moved_rank = against ? Rank{} : rank_of(base);
  for (uint32_t mask = 1; !against && after.size() <= 8 && mask < (1u << after.size()); ++mask) {
    std::vector<size_t> order, ahead;
    for (size_t k = 0; k < after.size(); ++k)
      if (mask >> k & 1) ahead.push_back(after[k]);
    for (size_t i : base) {
      if (i == u.seq_at) order.insert(order.end(), ahead.begin(), ahead.end());
      if (std::find(ahead.begin(), ahead.end(), i) == ahead.end()) order.push_back(i);
    }
    if (const Rank r = rank_of(order); r < moved_rank) {
      moved_rank = r;
      moved = std::move(order);
    }
  }
  // the other layout's order, less the tables that now lie inside a host, the block where its
  // first table stood
  std::vector<size_t> theirs;
  if (against)
    for (size_t i : against->order) {
      if (in_block(i)) i = block.empty() ? t.size() : block.front();
      if (i < t.size() && std::find(base.begin(), base.end(), i) != base.end() &&
          std::find(theirs.begin(), theirs.end(), i) == theirs.end())
        theirs.push_back(i);
    }
  if (theirs.size() != base.size()) theirs = base;
  std::vector<size_t> best = base;
  Rank best_rank = rank_of(base);
  // (with another layout to start from, its order alone: the tables inside a host change it
  // little, and the search then costs a quarter)
  for (const std::vector<size_t>* seed : {&base, &seqs_last, &moved, &theirs}) {
    if (against && seed != &theirs) continue;
    if (seed != &base && *seed == base) continue;
    std::vector<size_t> order = *seed;
    Rank rank = rank_of(order);
    for (int round = 0; round < 3; ++round) {
      bool better = false;
      for (size_t a = 1; a < order.size(); ++a)
        for (size_t b = 1; b < order.size(); ++b) {
          if (a == b) continue;
          std::vector<size_t> next = order;
          const size_t moved = next[a];
          next.erase(next.begin() + static_cast<long>(a));
          next.insert(next.begin() + static_cast<long>(b), moved);
          if (const Rank r = rank_of(next); r < rank) {
            rank = r;
            order = std::move(next);
            better = true;
          }
        }
      if (!better) break;
    }
    if (rank < best_rank) {
      best_rank = rank;
      best = order;
    }
  }
  // With tables inside a host, the block laid with each of its tables first or last in it (the
  // rest shared as before), where that ranks better in the order found: its ends may then share
  // bytes with the tables around it.
  if (contain && block.size() > 1 && block_laid) {
    std::vector<SharedBytes> variants;
    variants.reserve(2 * block.size());
    for (size_t k = 0; k < block.size(); ++k) {
      const Bytes& end = t[block[k]].bytes;
      std::vector<Bytes> rest;
      for (size_t m = 0; m < block.size(); ++m)
        if (m != k) rest.push_back(t[block[m]].bytes);
      const SharedBytes r = share_bytes(rest);
      if (std::search(r.bytes.begin(), r.bytes.end(), end.begin(), end.end()) != r.bytes.end()) continue;
      for (bool last : {true, false}) {
        SharedBytes v;
        v.at.assign(block.size(), 0);
        const Bytes& a = last ? r.bytes : end;
        const Bytes& z = last ? end : r.bytes;
        const uint32_t join = static_cast<uint32_t>(a.size()) - tail_overlap(a, z);
        v.bytes = a;
        v.bytes.resize(join);
        v.bytes.insert(v.bytes.end(), z.begin(), z.end());
        for (size_t m = 0, q = 0; m < block.size(); ++m)
          v.at[m] = m == k ? (last ? join : 0) : (last ? 0 : join) + r.at[q++];
        variants.push_back(std::move(v));
      }
    }
    SharedBytes kept = *block_laid;
    const size_t at = static_cast<size_t>(std::find(best.begin(), best.end(), block.front()) - best.begin());
    std::vector<size_t> taken = best;
    for (const SharedBytes& v : variants) {
      block_laid = v;
      overlaps.clear();  // (keyed by the block's bytes' address, which stays)
      for (size_t b = 1; at < best.size() && b < best.size(); ++b) {
        std::vector<size_t> next = best;
        next.erase(next.begin() + static_cast<long>(at));
        next.insert(next.begin() + static_cast<long>(b), block.front());
        if (const Rank rv = rank_of(next); rv < best_rank) {
          best_rank = rv;
          kept = v;
          taken = std::move(next);
        }
      }
    }
    best = std::move(taken);
    block_laid = std::move(kept);
    overlaps.clear();
  }
  CompactPlace out;
  Rank r;
  if (best_rank.pad == hi_len && u.hi_free) {
    // seq_hi stays: fewer zeros in its place may still keep the sequences' page
    for (uint32_t k = 1; k <= hi_len && !out.pad; ++k)
      if (!lay(best, k, r) || starts_fit()) out.pad = k;
  } else if (u.hi_free) {
    out.pad = 0;
  }
  lay(best, out.pad.value_or(hi_len), r);
  r.pad = best_rank.pad;
  ranked = r;
  crossed = cross;
  out.off = off;
  out.order = best;
  return out;
}

// The compact blob's order (order_tables): with the tables that may lie inside another's bytes
// placed there where that takes fewer bytes, keeps the sequences' page as well and adds no read
// across a page that the layout without it does not have (a crossing the peak frames may pay);
// else without.
CompactPlace compact_order(const std::vector<BlobTable>& t, const CompactUnits& u, uint16_t blob_addr) {
  CompactRank plain_rank, within_rank;
  Against plain_side;
  std::vector<uint32_t> within_cross;
  CompactPlace plain = order_tables(t, u, blob_addr, false, nullptr, plain_rank, plain_side.crossed);
  if (std::none_of(u.inside.begin(), u.inside.end(), [](bool b) { return b; })) return plain;
  plain_side.order = plain.order;
  CompactPlace within = order_tables(t, u, blob_addr, true, &plain_side, within_rank, within_cross);
  if (within_rank.pad <= plain_rank.pad && within_rank.extra == 0 && within_rank.length < plain_rank.length)
    return within;
  return plain;
}
}  // namespace

Result<std::vector<BlobTable>> blob_layout(const Packed& p,
                                           const std::map<uint8_t, uint16_t>* handlers,
                                           const TrimLookup& trim, SeqPages* pages) {
  std::vector<BlobTable> t;
  t.push_back({"swing_tabs", p.swing_tabs, 0, true});
  if (wave_pre(p) || wave_pre0(p)) {
    // WT_PRE: every byte a row's left byte is read from lies in $10-$fe; $ff, the jump, stays
    // (WT_PRE0: or is a wait row's 0, which stays too)
    Bytes l = p.wtab_l;
    for (uint8_t& b : l)
      if (b >= 0x10 && b != 0xFF) b = static_cast<uint8_t>(b - 0x10);
    push_table(t, "wtab_l", std::move(l));
  } else {
    push_table(t, "wtab_l", p.wtab_l);
  }
  push_table(t, "wtab_r", p.wtab_r);
  push_table(t, "ptab", p.ptab);
  push_table(t, "atab", p.atab);
  push_table(t, "vtab", p.vtab);
  push_table(t, "ftab", p.ftab);
  push_table(t, "spd_l", p.spd_l);
  push_table(t, "spd_r", or_zero(p.spd_r));
  for (auto& [name, bytes] : bend_point_tables(p.bend_points)) push_table(t, name, std::move(bytes));
  if (!p.ms_sched.empty()) push_table(t, "ms_sched", p.ms_sched);
  if (!p.ms_cls.empty()) push_table(t, "ms_cls", p.ms_cls);
  if (!p.ms_rows.empty()) {
    const auto& m = p.ms_rows;
    push_table(t, "ms_pw", column(m, [](const MsRow& r) { return r.pw; }));
    push_table(t, "ms_pp", column(m, [](const MsRow& r) { return r.pp; }));
    push_table(t, "ms_pf", column(m, [](const MsRow& r) { return r.pf; }));
    push_table(t, "ms_pv", column(m, [](const MsRow& r) { return r.pv; }));
    if (p.instrument_columns.ins_arp)
      push_table(t, "ms_pa", column(m, [](const MsRow& r) { return r.pa; }));
  }
  for (auto& [name, bytes] : bend_line_tables(p.bend_lines)) push_table(t, name, std::move(bytes));
  if (!p.start_rows.empty()) {
    Bytes rows = p.start_rows;
    rows.push_back(0xFF);
    push_table(t, "start_rows", std::move(rows));
  }
  // The compact image stores the tables the player reads only below their length overlapping
  // (blob_share.h): the instrument columns and the command parameters as one shared block, and
  // the sequences inside `streams`.
  // the voices' walk, made once for the sharing and the frequency trim (compact images only:
  // no other image does either)
  const std::optional<FreqReach> reach =
      p.compact && !p.freq_gen ? std::optional<FreqReach>(freq_reach(p)) : std::nullopt;
  const bool share = reach && blob_share_safe(p, *reach);
  const size_t columns_at = t.size();
  for (auto& [name, col] : instrument_tables(p.instrument_columns))
    if (!p.compact || compact_reads(p, name)) push_table(t, name, or_zero(col));
  Bytes lo{0}, hi{0}, p1{0}, p2{0};
  const bool masked = swing_mask(p);
  for (const PlayerCommandRow& r : p.command_rows) {
    auto found = handlers ? handlers->find(r.handler) : std::map<uint8_t, uint16_t>::const_iterator{};
    bool mapped = handlers && found != handlers->end();
    lo.push_back(mapped ? static_cast<uint8_t>(found->second) : r.handler);
    hi.push_back(mapped ? static_cast<uint8_t>(found->second >> 8) : 0);
    uint8_t first = static_cast<uint8_t>(r.p1);
    if (p.compact && (r.handler == 1 || r.handler == 6))
      first = static_cast<uint8_t>(first + (p.blob_addr & 0xFF));
    p1.push_back(first);
    // (SWING_MASK: a SWING row's length less 1, the reload's AND mask)
    p2.push_back(static_cast<uint8_t>(r.p2 - (r.handler == 6 && masked)));
  }
  // with sharing the parameters join the instrument columns' block; cmd_lo/cmd_hi, whose bytes
  // wait for the handler addresses, stay last
  // (a compact image leaves out a parameter table no routine of its reads)
  const bool reads_p1 = !p.compact || compact_reads_param(p, false);
  const bool reads_p2 = !p.compact || compact_reads_param(p, true);
  if (share) {
    if (reads_p1) push_table(t, "cmd_p1", std::move(p1));
    if (reads_p2) push_table(t, "cmd_p2", std::move(p2));
  }
  const size_t block_end = t.size();
  // sequence addresses are filled in once the offset of `streams` is known
  size_t seq_at = t.size();
  size_t n_seq = p.sequences.empty() ? 1 : p.sequences.size();
  push_table(t, "seq_lo", Bytes(n_seq, 0));
  push_table(t, "seq_hi", Bytes(n_seq, 0));
  SharedBytes seqs;
  if (share) {
    seqs = share_bytes(p.sequences);
  } else {
    for (const Bytes& s : p.sequences) {
      seqs.at.push_back(static_cast<uint32_t>(seqs.bytes.size()));
      seqs.bytes.insert(seqs.bytes.end(), s.begin(), s.end());
    }
  }
  push_table(t, "streams", or_zero(seqs.bytes));
  for (int v = 0; v < 3; ++v)
    push_table(t, "ol" + std::to_string(v), or_zero(p.orderlists[static_cast<size_t>(v)]));
  // FREQ_SEED (freq_reach.h): where init's generator and its seed take fewer bytes than the
  // kept window, the blob holds the seed (fseed_lo/fseed_hi bound `top` below their bytes, as
  // the generator indexes them by the note) and the fix list in the window's place
  const auto window = reach ? freq_window(p, *reach) : std::nullopt;
  const auto seed = window && p.freq_seed ? freq_seed(p, *window) : std::nullopt;
  if (seed) {
    push_table(t, "fseed_lo", seed->lo);
    push_table(t, "fseed_hi", seed->hi);
    push_table(t, "fseed_fix", seed->fix);
    t[t.size() - 3].first = t[t.size() - 2].first = seed->top;
  } else {
    push_table(t, "freq_lo", p.freq_gen ? Bytes{} : p.freq_lo);
    push_table(t, "freq_hi", p.freq_gen ? Bytes{} : p.freq_hi);
  }
  push_table(t, "cmd_lo", std::move(lo));
  push_table(t, "cmd_hi", std::move(hi));
  if (!share) {
    if (reads_p1) push_table(t, "cmd_p1", std::move(p1));
    if (reads_p2) push_table(t, "cmd_p2", std::move(p2));
  }

  // A compact image keeps the frequency table's entries the song can read (freq_reach.h), and
  // with sharing leaves out row 0 of the command parameters, which no read reaches (cmd_lo and
  // cmd_hi keep it: the live player finds a row's handler at its section's offset plus the
  // row); a developer's trim of a table goes first.
  const auto freq = reach ? freq_window(p, *reach) : std::nullopt;
  std::vector<bool> trimmed(t.size(), false);
  for (size_t i = 0; i < t.size(); ++i) {
    BlobTable& b = t[i];
    std::optional<std::pair<uint32_t, uint32_t>> w;
    if (trim) w = trim(b.name);
    if (w) {
      trimmed[i] = true;
      uint64_t end = uint64_t{w->first} + w->second;
      if (end > b.bytes.size())
        return fail("\tPKX_TRIM " + b.name + ": " + std::to_string(w->first) + "+" +
                    std::to_string(w->second) + " past " + std::to_string(b.bytes.size()) +
                    " bytes");
    } else if (freq && (b.name == "freq_lo" || b.name == "freq_hi")) {
      w = freq;
    } else if (share && (b.name == "cmd_p1" || b.name == "cmd_p2")) {
      w = {1, static_cast<uint32_t>(b.bytes.size() - 1)};
    }
    if (!w) continue;
    const uint64_t end = uint64_t{w->first} + w->second;
    b.bytes = Bytes(b.bytes.begin() + w->first, b.bytes.begin() + static_cast<long>(end));
    b.first = w->first;
  }
  // the shared block: every column and parameter table a developer's trim left alone
  std::vector<size_t> block;
  if (share)
    for (size_t i = columns_at; i < block_end; ++i)
      if (!trimmed[i]) block.push_back(i);
  // With sharing the order lists are stored as one, ol0 first (blob_share.h), and the tables
  // read only inside their bytes start inside the end of such a table placed just before them.
  const size_t ol_at = seq_at + 3;
  const bool ol_shared = share && !trimmed[ol_at] && !trimmed[ol_at + 1] && !trimmed[ol_at + 2];
  const SharedBytes ols = ol_shared ? share_bytes_first({t[ol_at].bytes, t[ol_at + 1].bytes,
                                                          t[ol_at + 2].bytes})
                                    : SharedBytes{};
  // cmd_lo/cmd_hi hold their bytes from the start where no row names a handler (each row's id
  // and 0 whether or not the handlers are known): e.g. row 0 alone
  const bool cmd_known = std::none_of(p.command_rows.begin(), p.command_rows.end(),
                                      [](const PlayerCommandRow& r) { return handler_of(r.handler) != nullptr; });
  // the tables read only inside their bytes that may lie anywhere inside another's: the block's
  // (at instrument numbers and command rows), the speed tables (at a speed entry, 1 up to their
  // length, through spd_l-1/spd_r-1) and the command table where its bytes are known (a row 1
  // and up; the live player's at its section plus the row)
  const auto inside = [&](size_t i) {
    if (!share || trimmed[i]) return false;
    const std::string& n = t[i].name;
    return (i >= columns_at && i < block_end) || n == "spd_l" || n == "spd_r" ||
           (cmd_known && (n == "cmd_lo" || n == "cmd_hi"));
  };
  const auto joins = [&](size_t i) {
    if (!share || trimmed[i]) return false;
    const std::string& n = t[i].name;
    return n == "streams" || (freq && (n == "freq_lo" || n == "freq_hi")) || n.starts_with("fseed_");
  };
  SharedBytes block_bytes;
  // The tables' offsets in the order `order` lists them.
  const auto place = [&](const std::vector<size_t>& order) {
    uint32_t at = 0;
    const Bytes* before = nullptr;  // the bytes just placed, where they may share their end
    const auto join = [&](const Bytes& next) {
      if (before) at -= tail_overlap(*before, next);
    };
    for (size_t i : order) {
      BlobTable& b = t[i];
      if (!block.empty() && i == block.front()) {
        std::vector<Bytes> parts;
        for (size_t k : block) parts.push_back(t[k].bytes);
        block_bytes = share_bytes(parts, uint32_t{p.blob_addr} + at);
        for (size_t k = 0; k < block.size(); ++k) t[block[k]].offset = at + block_bytes.at[k];
        at += static_cast<uint32_t>(block_bytes.bytes.size());
        before = &block_bytes.bytes;
        continue;
      }
      if (std::find(block.begin(), block.end(), i) != block.end()) continue;
      if (ol_shared && i >= ol_at && i <= ol_at + 2) {
        if (i == ol_at) {
          join(ols.bytes);
          for (size_t k = 0; k < 3; ++k) t[ol_at + k].offset = at + ols.at[k];
          at += static_cast<uint32_t>(ols.bytes.size());
          before = &ols.bytes;
        }
        continue;
      }
      if (b.page_start && !p.compact && !p.blob_pinned)
        at = ((uint32_t{p.blob_addr} + at + 255) & ~uint32_t{255}) - p.blob_addr;
      if (joins(i)) join(b.bytes);
      b.offset = at;
      at += static_cast<uint32_t>(b.bytes.size());
      before = joins(i) ? &b.bytes : nullptr;
    }
  };
  // The compact image's order is free (every read goes through a bound label), so it is chosen
  // (compact_order): the sequences in one page where any order keeps them there, the fewest
  // bytes, then the fewest hot abs,y reads across a page.
  if (p.compact && !p.freq_gen) {
    CompactUnits u;
    u.block = block;
    u.ol_at = ol_at;
    u.seq_at = seq_at;
    u.ol_shared = ol_shared;
    u.ols = &ols;
    u.hi_free = !trimmed[seq_at + 1];
    // SEQ_HI_N: the sequences in number order (each start at or after the last), more than a
    // page of them (so never in one): the compares for the fewest pages their starts' span may
    // take, two at most
    const bool ordered = p.sequences.size() >= 2 && p.sequences.size() < 255 &&
                         std::is_sorted(seqs.at.begin(), seqs.at.end()) &&
                         t[seq_at + 2].bytes.size() > 256;
    if (u.hi_free && ordered) {
      const uint32_t span = seqs.at.back() - seqs.at.front();
      if (span < 512 + 256) {
        u.hi_n = std::max<uint32_t>(1, span >> 8);
        u.starts = seqs.at;
      }
    }
    for (size_t i = 0; i < t.size(); ++i) {
      u.joins.push_back(joins(i));
      const std::string& n = t[i].name;
      u.hosts.push_back(share && n != "seq_lo" && n != "seq_hi" && n != "cmd_lo" && n != "cmd_hi");
      u.inside.push_back(inside(i));
    }
    // (a build lays the same tables out more than once: the bindings, then the image)
    std::string key = std::to_string(p.blob_addr) + (ol_shared ? "s" : "-") + (u.hi_free ? "h" : "-");
    for (uint32_t a : u.starts) key += std::to_string(a) + ';';
    for (size_t i = 0; i < t.size(); ++i) {
      key += t[i].name + ':' + std::to_string(t[i].first) + ':' + std::to_string(t[i].bytes.size()) +
             (u.joins[i] ? "j" : "") + (u.hosts[i] ? "h" : "") + (u.inside[i] ? "i" : "") + ':';
      if (u.hosts[i] || u.inside[i]) key.append(t[i].bytes.begin(), t[i].bytes.end());
    }
    for (size_t k : block) key += std::to_string(k) + ',';
    thread_local std::vector<std::pair<std::string, CompactPlace>> laid;
    auto hit = std::find_if(laid.begin(), laid.end(), [&](const auto& e) { return e.first == key; });
    if (hit == laid.end()) {
      if (laid.size() >= 16) laid.erase(laid.begin());
      laid.emplace_back(key, compact_order(t, u, p.blob_addr));
      hit = laid.end() - 1;
    }
    const CompactPlace c = hit->second;
    for (size_t i = 0; i < t.size(); ++i) t[i].offset = c.off[i];
    const uint32_t streams_addr = uint32_t{p.blob_addr} + t[seq_at + 2].offset;
    for (size_t k = 0; k < p.sequences.size(); ++k) {
      const uint32_t addr = streams_addr + seqs.at[k];
      t[seq_at].bytes[k] = static_cast<uint8_t>(addr);
      t[seq_at + 1].bytes[k] = static_cast<uint8_t>(addr >> 8);
    }
    if (pages) {
      // (seq_hi gone with the sequences across a page: the compares take the page)
      const Bytes& hi = t[seq_at + 1].bytes;
      *pages = SeqPages{u.hi_n};
      pages->on = u.hi_n && c.pad &&
                  crosses_page(streams_addr, static_cast<uint32_t>(t[seq_at + 2].bytes.size()));
      if (pages->on) {
        const auto first = [&](uint8_t page) {
          return static_cast<uint8_t>(std::find_if(hi.begin(), hi.end(), [&](uint8_t h) { return h >= page; }) -
                                      hi.begin());
        };
        pages->h0 = hi[0];
        pages->k1 = first(static_cast<uint8_t>(hi[0] + 1));
        pages->k2 = first(static_cast<uint8_t>(hi[0] + 2));
      }
    }
    if (c.pad && *c.pad == 0) t.erase(t.begin() + static_cast<long>(seq_at) + 1);
    else if (c.pad) t[seq_at + 1] = {"seq_pad", Bytes(*c.pad, 0), t[seq_at + 1].offset, false};
    // every byte the overlapping tables share holds one value (the image copies each table's
    // bytes in turn, so a fault here would pass unseen)
    std::vector<int> held;
    for (const BlobTable& b : t) {
      if (held.size() < b.offset + b.bytes.size()) held.resize(b.offset + b.bytes.size(), -1);
      for (size_t k = 0; k < b.bytes.size(); ++k) {
        int& at = held[b.offset + k];
        if (at >= 0 && at != b.bytes[k])
          return fail("the compact layout gives blob byte " + std::to_string(b.offset + k) +
                      " two values (" + b.name + ")");
        at = b.bytes[k];
      }
    }
    return t;
  }
  // Where the sequences (the bytes of `streams`) can lie in one page without seq_hi, the
  // player's fetch takes that page as an immediate and seqnext stores no high byte (SEQ_PAGE):
  // seq_hi goes, and the tables after it move down by its length less the fewest bytes of
  // `seq_pad` (zeros) that keep the page, none where the sequences then cross one whichever way.
  const auto symbol = [&](size_t i) { return uint32_t{p.blob_addr} + t[i].offset - t[i].first; };
  const uint32_t hi_len = static_cast<uint32_t>(t[seq_at + 1].bytes.size());
  const auto seq_pad = [&]() {
    std::optional<uint32_t> pad;
    const uint32_t n = static_cast<uint32_t>(t[seq_at + 2].bytes.size());
    for (uint32_t k = 0; k <= hi_len && !trimmed[seq_at + 1] && !pad; ++k) {
      const uint32_t streams_at = symbol(seq_at + 2) - hi_len + k;
      if ((streams_at >> 8) == ((streams_at + n - 1) >> 8)) pad = k;
    }
    return pad;
  };
  std::vector<size_t> order(t.size());
  for (size_t i = 0; i < t.size(); ++i) order[i] = i;
  place(order);
  std::optional<uint32_t> pad = seq_pad();
  // The compact image whose sequences cross a page where they stand may keep them in one by
  // placing them last, after seq_lo (and seq_hi, whose bytes then go): they end with the blob.
  if (!pad && p.compact && !p.freq_gen) {
    std::vector<size_t> last;
    for (size_t i = 0; i < t.size(); ++i)
      if (i < seq_at || i > seq_at + 2) last.push_back(i);
    for (size_t i = seq_at; i <= seq_at + 2; ++i) last.push_back(i);
    place(last);
    pad = seq_pad();
    if (!pad) place(order);
  }
  const uint32_t moved = pad ? hi_len - *pad : 0;
  // sequence k's address: the streams table plus the sequence's start in it
  const uint32_t streams_addr = uint32_t{p.blob_addr} + t[seq_at + 2].offset - moved;
  for (size_t k = 0; k < p.sequences.size(); ++k) {
    const uint32_t addr = streams_addr + seqs.at[k];
    t[seq_at].bytes[k] = static_cast<uint8_t>(addr);
    t[seq_at + 1].bytes[k] = static_cast<uint8_t>(addr >> 8);
  }
  if (pad) {
    const uint32_t hi_end = t[seq_at + 1].offset + hi_len;  // the tables placed after seq_hi
    for (size_t i = 0; i < t.size(); ++i)
      if (i != seq_at + 1 && t[i].offset >= hi_end) t[i].offset -= moved;
    if (*pad == 0) t.erase(t.begin() + static_cast<long>(seq_at) + 1);
    else t[seq_at + 1] = {"seq_pad", Bytes(*pad, 0), t[seq_at + 1].offset, false};
  }
  return t;
}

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
    const InstrumentColumns& c = p.instrument_columns;
    const auto vib = [](unsigned fx) { return (fx & 7) == 1 || (fx & 7) == 4 || (fx & 7) == 7; };
    if (auto depth = vib_depth_k(p)) out.push_back({"VIB_DEPTH_K", 0x100 + int64_t{*depth}});
    // VIB_RATE_K: the one rate (the parameter) a running vibrato can hold: every record that
    // sets it, every VIBSET row's (bit 7 is the note-relative flag) and every FX row's that sets it
    std::optional<uint8_t> rate;
    bool same = true;
    const auto take = [&](uint8_t r) { same &= !rate || *rate == r, rate = r; };
    for (size_t i = 0; i < c.ins_fx.size(); ++i)
      if (vib(c.ins_fx[i])) take(i < c.ins_vparam.size() ? c.ins_vparam[i] : 0);
    for (const PlayerCommandRow& r : p.command_rows) {
      if (r.handler == 23) take(static_cast<uint8_t>(r.p1 & 0x7F));
      if (r.handler == 16 && vib(r.p1 & 0xFF)) take(static_cast<uint8_t>(r.p2));
    }
    if (same && rate) out.push_back({"VIB_RATE_K", 0x100 + int64_t{*rate}});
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
