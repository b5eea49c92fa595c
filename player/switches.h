// Every switch the player's source is steered by, declared once: its name, its kind, the values
// it takes, its default in the source, what binds it and what it requires. The player's `.equ`
// block and its forms' declarations, the packer's bindings and the source's own assertions of
// what a switch needs are each checked against this table (switches_test.cpp).
#pragma once

#include <cstdint>
#include <string_view>

namespace player {

// The kind settles how a row is filled in. Address, axis and form rows carry a default text, while
// derived and value rows leave it empty. It does not settle who binds the switch: address rows
// alone are split between law, axes and none, so read the binder from its own field.
enum class SwitchKind : uint8_t {
  // Two of these defaults follow the player's address. With PLAYER_ADDR at $0800, the mask keeps
  // $0800 and STATE_ADDR becomes $0700 and FREQ_ADDR $0600. At $1080 the mask drops the low byte,
  // giving $0F00 and $0E00, so both stay on a page boundary wherever the player starts.
  address,  // where the player, its blob, its state and the chip lie (the source's first block)
  // Not every axis is a plain on/off switch that starts off: RT_SKIP defaults to 1, and CMD_PAD
  // takes a whole byte, 0 to 255.
  axis,     // a feature a song reaches, declared in the source's switch block (0 off)
  // An unbound form is not necessarily zero: WT_WAIT and PT_JUMP start at 1, OL_N at $fe and
  // FX_DATA at 7. Ranges vary too, from 0-1 through bytes to 16-bit words such as INS_AD_K, and
  // SEQ_ABS takes 0 to 2.
  form,     // a form of the code for what the packed song holds, declared where it is used
  // SWING and CMD_FXRESET are the rows of this kind. Their default text is empty because the
  // source computes the value instead of stating a constant.
  derived,  // the source derives it from other switches, and the packer binds it over that
  // Such a row must name a real binder, because with no default to fall back on, Binder::none
  // would leave the symbol without a value. The rows here all fit in a byte, 0 to 255.
  value,    // a number the packer supplies and the source reads, with no default of its own
};

// Binder::axes and SwitchKind::axis are different things. CMD_ADSR is of kind axis but bound by
// flags, and BLOB_ADDR is of kind address but bound by axes.
enum class Binder : uint8_t {
  axes,   // pack3::axis_defs: the song's values, addresses and developer arms
  flags,  // pack3::flag_defs: the features and forms the packed song reaches
  law,    // the rest of pack3::law_defs: the tables' places, immediates and layout forms
  // Used by FREQ_ADDR and SIDCHIP. FREQ_ADDR can still move, since its default is an expression
  // over PLAYER_ADDR, which is bound.
  none,   // never bound: the source's default stands
};

// A plain aggregate, so the rows can be constant-initialised by position. A field added or moved
// here changes the meaning of every row; lo and hi have the same type, so swapping them would
// still compile. The string views own nothing and point at string literals, which last as long as
// the program.
struct Switch {
  // Acts as the key for find_switch, so it has to be unique: a second row with the same name would
  // never be returned.
  std::string_view name;
  SwitchKind kind;
  // Both ends are inclusive, so 0, 1 is a flag, 0, 255 a byte and 0, 65535 a 16-bit word. ZP has
  // the full word range although its default, $fc, fits in a byte. The bounds are data only;
  // nothing in this header enforces them.
  int64_t lo, hi;             // the values it may take
  // Kept as assembler text rather than a number, because some defaults are expressions, such as
  // STATE_ADDR's, and hex is written with a dollar sign. It cannot be read as an integer without
  // evaluating it.
  std::string_view fallback;  // its `.equ` text in the source (none for derived and values)
  Binder by;
  // What must hold where it is on, as the source asserts it: conditions joined by "; ".
  std::string_view requires_;
};

namespace switch_table {
using K = SwitchKind;
using B = Binder;
// Each row lists only its direct requirements, so follow the chain before turning a switch on.
// MS_VIBOWN needs MS_LANES and MS_VIB; MS_LANES needs MS_CLASS; MS_CLASS needs MULSPEED on and
// MS_SCHED off; MULSPEED needs GLIDE_FUSED off. Defaults can also conflict with a requirement:
// WT_PRE needs WT_WAIT at 0, yet WT_WAIT starts at 1, so the two must be bound together. Splitting
// on "; " yields two conditions for MS_VIBOWN but one for MS_CLASS, whose "&" is part of the
// expression.
inline constexpr Switch kSwitches[] = {
    {"PLAYER_ADDR", K::address, 0, 65535, "$0800", B::law, ""},
    {"BLOB_ADDR", K::address, 0, 65535, "$1000", B::axes, ""},
    {"ZP", K::address, 0, 65535, "$fc", B::law, ""},
    {"STATE_ADDR", K::address, 0, 65535, "(PLAYER_ADDR & $ff00) - $0100", B::axes, ""},
    {"FREQ_ADDR", K::address, 0, 65535, "(PLAYER_ADDR & $ff00) - $0200", B::none, ""},
    {"SIDCHIP", K::address, 0, 65535, "$d400", B::none, ""},
    {"HR", K::axis, 0, 1, "0", B::flags, ""},
    {"NOHR", K::axis, 0, 1, "0", B::flags, ""},
    {"LEGATO_INS", K::axis, 0, 1, "0", B::flags, ""},
    {"CMDS", K::axis, 0, 1, "0", B::flags, ""},
    {"GLIDE", K::axis, 0, 1, "0", B::flags, ""},
    {"TIE", K::axis, 0, 1, "0", B::flags, ""},
    {"ACCENT", K::axis, 0, 1, "0", B::flags, ""},
    {"KEYON", K::axis, 0, 1, "0", B::flags, ""},
    {"TRANSPOSE", K::axis, 0, 1, "0", B::flags, ""},
    {"INSTR_ESC", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_ESC", K::axis, 0, 1, "0", B::flags, ""},
    {"INS_ROUTE", K::axis, 0, 1, "0", B::flags, ""},
    {"FILTER", K::axis, 0, 1, "0", B::flags, ""},
    {"FX_CVIB", K::axis, 0, 1, "0", B::flags, ""},
    {"FX_VIB", K::axis, 0, 1, "0", B::flags, ""},
    {"FX_PORTA", K::axis, 0, 1, "0", B::flags, ""},
    {"ARP_TAB", K::axis, 0, 1, "0", B::flags, ""},
    {"NDL", K::axis, 0, 1, "0", B::axes, ""},
    {"ADSR_SF2", K::axis, 0, 1, "0", B::axes, ""},
    {"GATE_FIRST", K::axis, 0, 1, "0", B::axes, "(ADSR_SF2 == 0)"},
    {"CMD2", K::axis, 0, 1, "0", B::axes, ""},
    {"GLIDE_FUSED", K::axis, 0, 1, "0", B::axes, ""},
    {"GLIDE_FUSED2", K::axis, 0, 1, "0", B::axes, "(FX_VIB == 0)"},
    {"FILT_PAGES", K::axis, 0, 1, "0", B::axes, ""},
    {"FREQ_GEN", K::axis, 0, 1, "0", B::axes, ""},
    {"GLIDE_DEFAULT", K::axis, 0, 1, "0", B::axes, ""},
    {"GLIDE_LAST", K::axis, 0, 1, "0", B::axes, "(GLIDE != 0)"},
    {"FILTER_ANY", K::axis, 0, 1, "0", B::axes, ""},
    {"FILT_ROW_ROUTING", K::axis, 0, 1, "0", B::axes, ""},
    {"PULSE_SKIP_TICK", K::axis, 0, 1, "0", B::axes, ""},
    {"PULSE_SKIP_SEQ", K::axis, 0, 1, "0", B::axes, "(RT_SKIP != 0)"},
    {"FX_ON_FETCH", K::axis, 0, 1, "0", B::axes, ""},
    {"HR_KEEP_FX", K::axis, 0, 1, "0", B::axes, ""},
    {"GATE_TICK", K::axis, 0, 1, "0", B::axes, ""},
    {"HR_PULSE_HOLD", K::axis, 0, 1, "0", B::axes, ""},
    {"PULSE_ON_FETCH", K::axis, 0, 1, "0", B::axes, ""},
    {"NOHR_PULSE_HOLD", K::axis, 0, 1, "0", B::axes, ""},
    {"ARP_WALK", K::axis, 0, 1, "0", B::axes, ""},
    {"VIB_SF2", K::axis, 0, 1, "0", B::axes, ""},
    {"VIB_CENTRE", K::axis, 0, 1, "0", B::axes, ""},
    {"ARP_SF2", K::axis, 0, 1, "0", B::axes, ""},
    {"ARP_STICKY", K::axis, 0, 1, "0", B::axes, "(ARP_TAB != 0)"},
    {"FX_LATE", K::axis, 0, 1, "0", B::axes, ""},
    {"FILT_LO", K::axis, 0, 1, "0", B::axes, ""},
    {"FILT_LAST", K::axis, 0, 1, "0", B::axes, ""},
    {"CALCSPEED", K::axis, 0, 1, "0", B::axes, ""},
    {"FW_KEEP", K::axis, 0, 1, "0", B::axes, ""},
    {"BUF_WRITES", K::axis, 0, 1, "0", B::axes, ""},
    {"BUF_UP", K::axis, 0, 1, "0", B::axes, ""},
    {"BUF_VOICE", K::axis, 0, 1, "0", B::axes, "(BUF_WRITES != 0)"},
    {"MULSPEED", K::axis, 0, 1, "0", B::axes, "(GLIDE_FUSED == 0)"},
    {"MS_SCHED", K::axis, 0, 1, "0", B::axes, "(MULSPEED != 0)"},
    {"MS_VIB", K::axis, 0, 1, "0", B::axes, "(MULSPEED != 0)"},
    {"MS_FILT", K::axis, 0, 1, "0", B::axes, "(MULSPEED != 0)"},
    {"MS_CLASS", K::axis, 0, 1, "0", B::axes, "((MULSPEED != 0) & (MS_SCHED == 0))"},
    {"MS_LANES", K::axis, 0, 1, "0", B::axes, "(MS_CLASS != 0)"},
    {"HR_PARK", K::axis, 0, 1, "0", B::axes, ""},
    {"GOFF_LATE", K::axis, 0, 1, "0", B::axes, ""},
    {"WAVE_ACC", K::axis, 0, 1, "0", B::axes, ""},
    {"WAVE_ACC_ROW", K::axis, 0, 1, "0", B::axes, ""},
    {"VIB_OFFSET", K::axis, 0, 1, "0", B::axes, ""},
    {"RT_SKIP", K::axis, 0, 1, "1", B::axes, ""},
    {"START_ROWS", K::axis, 0, 1, "0", B::axes, ""},
    {"START_PHASE", K::axis, 0, 1, "0", B::axes, ""},
    {"PAD_TRIM", K::axis, 0, 1, "0", B::axes, ""},
    {"CMD_PAD", K::axis, 0, 255, "0", B::axes, ""},
    {"TG_LATE", K::axis, 0, 1, "0", B::axes, ""},
    {"CMD_TEMPO", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_VOL", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_FILTER", K::axis, 0, 1, "0", B::axes, ""},
    {"CMD_MARK", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_SWING", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_ADSR", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_CUTOFF", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_VIB", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_AD", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_SR", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_FX", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_FXP", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_RPP", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_RPF", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_FROUTE", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_VSKIP", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_VIBSET", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_BEND", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_BENDP", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_BENDL", K::axis, 0, 1, "0", B::flags, ""},
    {"CMD_ARP", K::axis, 0, 1, "0", B::flags, "(ARP_TAB != 0)"},
    {"CMD_ARPM", K::axis, 0, 1, "0", B::flags, "(ARP_TAB != 0)"},
    {"CMD_ARPCLR", K::axis, 0, 1, "0", B::flags, "(ARP_STICKY != 0)"},
    {"CMD_ARPCLRM", K::axis, 0, 1, "0", B::flags, "(ARP_STICKY != 0)"},
    {"CUT_START", K::axis, 0, 1, "0", B::flags, ""},
    {"SWING", K::derived, 0, 1, "", B::flags, ""},
    {"CMD_FXRESET", K::derived, 0, 1, "", B::flags, ""},
    {"OL_LOOP0", K::form, 0, 1, "0", B::flags, ""},
    {"OL_SEQ0", K::form, 0, 1, "0", B::flags, "(OL_LOOP0 != 0); (OL_TSEQ != 0)"},
    {"FREQ_SEED", K::form, 0, 1, "0", B::law, "(FREQ_GEN == 0)"},
    {"FSEED_TOP", K::form, 0, 255, "0", B::law, ""},
    {"FSEED_K", K::form, 0, 255, "0", B::law, ""},
    {"VIB_ABS", K::form, 0, 1, "0", B::flags, ""},
    {"VIB_DIRECT", K::form, 0, 1, "0", B::flags, ""},
    {"FILT_SEALED", K::form, 0, 1, "0", B::law, ""},
    {"FILT_NOJUMP", K::form, 0, 1, "0", B::law, "(FPAGES == 0)"},
    {"FILT_NOEND", K::form, 0, 1, "0", B::law, "(FPAGES == 0)"},
    {"FILT_COARSE", K::form, 0, 1, "0", B::law, "(FPAGES == 0); (FILT_LO == 0)"},
    {"FILT_NOMR", K::form, 0, 1, "0", B::law, ""},
    {"TEMPO_LOW", K::form, 0, 1, "0", B::law, ""},
    {"SWING_MASK", K::form, 0, 1, "0", B::law, "(CMD_TEMPO == 0)"},
    {"V_IDLE", K::form, 0, 255, "0", B::flags, ""},
    {"WT_ANY", K::form, 0, 1, "1", B::flags, ""},
    {"WT_WAIT", K::form, 0, 1, "1", B::flags, ""},
    {"WT_ABS", K::form, 0, 1, "1", B::flags, ""},
    {"WT_REL", K::form, 0, 1, "1", B::flags, ""},
    {"WT_BARE", K::form, 0, 1, "1", B::flags, ""},
    {"PT_ANY", K::form, 0, 1, "1", B::flags, ""},
    {"PT_SET", K::form, 0, 1, "1", B::flags, ""},
    {"PT_RAMP", K::form, 0, 1, "1", B::flags, ""},
    {"PT_JUMP", K::form, 0, 1, "1", B::flags, ""},
    {"PT_END", K::form, 0, 1, "1", B::flags, ""},
    {"WT_DELAY", K::form, 0, 1, "1", B::flags, ""},
    {"WT_PRE", K::form, 0, 1, "0", B::flags, "(WT_WAIT == 0)"},
    {"WT_PRE0", K::form, 0, 1, "0", B::flags, "((WT_WAIT != 0) & (WT_DELAY == 0) & (WT_PRE == 0))"},
    {"FX_SEALED", K::form, 0, 1, "0", B::flags, ""},
    {"FETCH_LR", K::form, 0, 1, "0", B::flags, ""},
    {"PITCH_FALL", K::form, 0, 1, "0", B::flags, ""},
    {"GT_ONE", K::form, 0, 255, "0", B::flags, ""},
    {"GT_NZ", K::form, 0, 1, "0", B::flags, ""},
    {"B_KNOWN", K::form, 0, 1, "0", B::flags, ""},
    {"SEQ_KEYOFF", K::form, 0, 1, "1", B::flags, ""},
    {"DUR_LAST", K::form, 0, 1, "0", B::flags, ""},
    {"INS_NEXT", K::form, 0, 1, "0", B::flags, ""},
    {"INS_DUR", K::form, 0, 1, "0", B::flags, "INS_NEXT"},
    {"CMD_NEXT", K::form, 0, 1, "0", B::flags, ""},
    {"NN_HIGH", K::form, 0, 1, "0", B::flags, "NN_STORE"},
    {"NT_NO7E", K::form, 0, 1, "0", B::flags, "(TRANSPOSE != 0)"},
    {"VP_UNREAD", K::form, 0, 1, "0", B::flags, "(VP_OFF != 0)"},
    {"SEQ_ABS", K::form, 0, 2, "0", B::law, ""},
    {"SEQ_HI_N", K::form, 0, 255, "0", B::law, ""},
    {"SEQ_HI_K", K::form, 0, 1, "0", B::law, "((SEQ_HI_N != 0) & (SEQ_PAGE == 0))"},
    {"SEQ_H0", K::form, 0, 255, "0", B::law, ""},
    {"SEQ_K1", K::form, 0, 255, "0", B::law, ""},
    {"SEQ_K2", K::form, 0, 255, "0", B::law, ""},
    {"INS_GT_K", K::form, 0, 65535, "0", B::law, ""},
    {"INS_FX_K", K::form, 0, 65535, "0", B::law, ""},
    {"INS_VPARAM_K", K::form, 0, 65535, "0", B::law, ""},
    {"INS_VDELAY_K", K::form, 0, 65535, "0", B::law, ""},
    {"INS_VDEPTH_K", K::form, 0, 65535, "0", B::law, ""},
    {"INS_FW_K", K::form, 0, 65535, "0", B::law, ""},
    {"INS_PULSE_K", K::form, 0, 65535, "0", B::law, ""},
    {"INS_WAVE_K", K::form, 0, 65535, "0", B::law, ""},
    {"OL_T1", K::form, 0, 1, "0", B::flags, "(TRANSPOSE != 0)"},
    {"OL_TSEQ", K::form, 0, 1, "0", B::flags, "(OL_T1 != 0)"},
    {"OL_N", K::form, 0, 255, "$fe", B::flags, ""},
    {"OL_BIAS", K::form, 0, 255, "0", B::flags, ""},
    {"INS_AD_K", K::form, 0, 65535, "0", B::law, ""},
    {"INS_SR_K", K::form, 0, 65535, "0", B::law, "(ACCENT == 0)"},
    {"VIB_DEPTH_K", K::form, 0, 65535, "0", B::law, ""},
    {"GLIDE_K", K::form, 0, 65535, "0", B::flags, ""},
    {"VP_DEAD", K::form, 0, 1, "0", B::flags, ""},
    {"TEMPO_P1K", K::form, 0, 65535, "0", B::law, ""},
    {"TEMPO_P2K", K::form, 0, 65535, "0", B::law, ""},
    {"SWING_P1K", K::form, 0, 65535, "0", B::law, ""},
    {"SWING_P2K", K::form, 0, 65535, "0", B::law, ""},
    {"VIBSET_P1K", K::form, 0, 65535, "0", B::law, ""},
    {"VIBSET_P2K", K::form, 0, 65535, "0", B::law, ""},
    {"FX_P1K", K::form, 0, 65535, "0", B::law, ""},
    {"FX_P2K", K::form, 0, 65535, "0", B::law, ""},
    {"VIB_RATE_K", K::form, 0, 65535, "0", B::law, ""},
    {"FXR_ONE", K::form, 0, 255, "0", B::flags, ""},
    {"FX_TRIM", K::form, 0, 1, "0", B::flags, ""},
    {"FX_DATA", K::form, 0, 255, "7", B::flags, ""},
    {"PORTA_ONE", K::form, 0, 255, "0", B::flags, ""},
    {"FX_NO_GLIDE", K::form, 0, 1, "0", B::flags, ""},
    {"TEMPO_FITS", K::form, 0, 1, "0", B::flags, ""},
    {"SPD_LO", K::form, 0, 255, "0", B::flags, ""},
    {"MS_VIBOWN", K::form, 0, 1, "0", B::flags, "(MS_LANES != 0); (MS_VIB != 0)"},
    {"ACC_ROW", K::value, 0, 255, "", B::axes, ""},
    {"FIRSTLEGATO", K::value, 0, 255, "", B::axes, ""},
    {"FIRSTNOHR", K::value, 0, 255, "", B::axes, ""},
    {"GOFF_FRAME", K::value, 0, 255, "", B::axes, ""},
    {"G_V0", K::value, 0, 255, "", B::axes, ""},
    {"G_V1", K::value, 0, 255, "", B::axes, ""},
    {"G_V2", K::value, 0, 255, "", B::axes, ""},
    {"HR_AD", K::value, 0, 255, "", B::axes, ""},
    {"HR_SR", K::value, 0, 255, "", B::axes, ""},
    {"MS_CALLS", K::value, 0, 255, "", B::axes, ""},
    {"MS_VOICES", K::value, 0, 255, "", B::axes, ""},
    {"OWNER", K::value, 0, 255, "", B::axes, ""},
    {"SONG_FILTER", K::value, 0, 255, "", B::axes, ""},
    {"SONG_TEMPO", K::value, 0, 255, "", B::law, ""},
    {"SONG_TYPE", K::value, 0, 255, "", B::axes, ""},
    {"SONG_VOL", K::value, 0, 255, "", B::axes, ""},
    {"SWING0", K::value, 0, 255, "", B::axes, ""},
    {"SWING0_LEN", K::value, 0, 255, "", B::axes, ""},
};
}  // namespace switch_table

// Returns a reference to the array itself, so its length stays in the type and range-for or
// std::size work on the result. With plain auto the array would decay to a pointer and lose its
// length.
inline constexpr auto& switches() { return switch_table::kSwitches; }

// The entry of `name`; none where the table has no such switch.
inline const Switch* find_switch(std::string_view name) {
  // Scans in table order and stops at the first match. The comparison covers the whole name and is
  // case-sensitive, so "FX" does not match "FX_VIB". The pointer returned refers to the static
  // table, so it stays valid and the caller must not free it.
  for (const Switch& s : switch_table::kSwitches)
    if (s.name == name) return &s;
  // Reached even by some names that appear in requirements: FPAGES, SEQ_PAGE, NN_STORE and VP_OFF
  // have no row of their own. Code that looks up the symbols of a condition must therefore test
  // for null before using the result.
  return nullptr;
}

}  // namespace player
