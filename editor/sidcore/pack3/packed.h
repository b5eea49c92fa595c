// The packed song (`Packed`), one packing's options (`PackOptions`) and the data blob's tables
// (`BlobTable`): plain values, copied deep, with no behaviour of their own. The packer's main pass
// fills a `Packed`; the symbol bindings and the blob layout (player_bind.h) read only it.
//
// Thread contract: plain data; each packing owns its own copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/pack3/builders/row_maps.h"
#include "sidcore/song/song_types.h"

struct Song;

namespace pack3 {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// Element records of the packed song.

// A pitch-bend record: step, step increment and target frequency.
struct BendPoint {
  uint16_t s = 0, k = 0, q = 0;
  bool operator==(const BendPoint&) const = default;
};

// A bend line: rate (24 bits used), target offset and frame count (16 bits used each).
struct BendLine {
  uint32_t r = 0, t = 0, c = 0;
  bool operator==(const BendLine&) const = default;
};

// One command row of the player's command table; the blob writes the low bytes of p1 and p2 and
// the address of the handler's routine.
struct PlayerCommandRow {
  uint32_t p1 = 0;
  uint32_t p2 = 0;
  uint8_t handler = 0;  // 1..33
  bool operator==(const PlayerCommandRow&) const = default;
};

// One instrument record's rate profile: class masks for the wave, pulse, filter, vibrato and
// arpeggio walkers.
struct MsRow {
  uint8_t pw = 0, pp = 0, pf = 0, pv = 0, pa = 0;
  bool operator==(const MsRow&) const = default;
};

// A cutoff command on a restarting note whose offset pushes the cutoff program out of range.
struct NoteWrap {
  uint32_t tick = 0;
  uint8_t voice = 0;
  uint8_t instrument = 0;
  uint8_t value = 0;     // the command's value after rounding
  uint8_t start = 0;     // the program's start value
  uint8_t wrapping = 0;  // the program value that wraps
  uint8_t result = 0;    // the wrapped result
  bool operator==(const NoteWrap&) const = default;
};

// An automation lane event that no voice plays: its tick lies past where the timeline of the
// voice it falls to ends (a Global lane event falls to a voice that plays on there, where one has
// room). Lanes 0-2 are the voices' own, 3 the Global lane.
struct UnplayedLaneEvent {
  uint8_t lane = 0;
  uint8_t kind = 0;
  uint32_t tick = 0;
  bool operator==(const UnplayedLaneEvent&) const = default;
};

// One place where the song uses a span of a table: a clip's step or cell, a gap's, or an
// automation lane's event, on a voice at a tick.
struct RowPlace {
  std::string clip;                    // the pattern as two hex digits; "--" in a gap
  std::optional<PatternCommand> cell;  // the command; none for a pitch bend's line or a sequence
  uint32_t tick = 0;
  uint8_t source = 0;  // 1 an automation lane plays it, 0 a clip or a gap
  uint8_t voice = 0;
  std::optional<uint32_t> clip_index;  // the clip's index in its voice's clip list
  bool operator==(const RowPlace&) const = default;
};

// One span of a capacity row's table: for a program table the program's rows and owners; for
// the sequences and commands one entry (start counted from 1); for the orderlist a voice (start
// 0 to 2, length its bytes); for the swing table a program's four bytes.
struct PlacementRow {
  uint64_t start = 0;   // 1-based table position
  uint64_t length = 0;
  std::vector<uint8_t> owners;  // instrument numbers, ascending, each once
  std::vector<RowPlace> places;  // where the song uses it (none for a program table)
  uint64_t extra = 0;            // a sequence's size in bytes
  bool operator==(const PlacementRow&) const = default;
};

// One line of a capacity row's detail list. The line keeps its numbers, and its text is
// written only when asked: a republish makes the report, and only some readers show the lines.
struct CapacityDetail {
  enum class Line : uint8_t {
    none,       // no text
    sequence,   // "sequence N: (clip XX, voice V, tick T)..." from the span's start and places
    command,    // "row N: kind K (P1, P2)": the span's start, then `numbers`
    orderlist,  // "voice V: L bytes" from the span's start and length
    swing,      // "tempo T swing $WWWW at S, L tick(s)": `numbers` tempo, word, length
    program,    // "S-E owners" from the span's rows and owners
  };
  std::optional<PlacementRow> placement;  // the span, for every table that lists one
  Line line = Line::none;
  std::array<uint32_t, 3> numbers{};
  // The line as the report writes it.
  std::string text() const;
  bool operator==(const CapacityDetail&) const = default;
};

// One capped table of the capacity report.
struct CapacityEntry {
  std::vector<CapacityDetail> details;
  std::string name;
  std::string unit;
  uint64_t used = 0;
  uint64_t cap = 0;
  bool soft = false;  // a budget that never refuses
  bool operator==(const CapacityEntry&) const = default;
};

// The bend builder's third list: one entry per moving bend line that is not layered, in packing
// order. The image build measures these lines on a probe image (how many player calls each line
// really gets, and from which frequency it sets out) and packs the song again with the timings.
struct BendExtra {
  uint64_t voice = 0;  // 0..2
  uint32_t start_tick = 0, end_tick = 0;
  uint16_t start_freq = 0;  // the frequency the line leaves from, as the song's dots give it
  bool operator==(const BendExtra&) const = default;
};

// One program slot of a record image: position, length and a page/skip flag.
struct ProgramSlot {
  uint16_t position = 0;
  uint16_t length = 0;
  uint8_t flag = 0;
  bool operator==(const ProgramSlot&) const = default;
};

// One instrument record as the image builder sees it.
struct RecordImage {
  uint8_t instrument = 0;  // the song instrument the record was made from
  std::array<ProgramSlot, 5> slots{};  // wave, pulse, vibrato, filter, arpeggio
  bool operator==(const RecordImage&) const = default;
};

// One wave program of an `RPT` target.
struct ProgramImage {
  uint16_t position = 0;
  uint16_t length = 0;
  bool operator==(const ProgramImage&) const = default;
};

// One row entry of the command-row phase: the program a command row starts.
struct RowEntry {
  uint8_t kind = 0;  // the program table: 1 pulse, 2 vibrato, 3 filter, 4 arpeggio
  uint8_t page = 0;  // 0 first page, 1 second, 2 or more not listed
  uint16_t position = 0;
  uint16_t length = 0;
  uint8_t row = 0;  // the command row
  std::optional<uint16_t> lane;  // the lane the program was packed from, where one was
  bool operator==(const RowEntry&) const = default;
};

struct ImageLists {
  std::vector<RecordImage> records;
  std::vector<ProgramImage> programs;
  std::vector<RowEntry> rows;
  bool operator==(const ImageLists&) const = default;
};

// One byte column per instrument field, one byte per instrument record; the optional columns
// are absent when no record needs them.
struct InstrumentColumns {
  Bytes ins_ad, ins_sr, ins_gt, ins_fx, ins_vparam, ins_vdelay, ins_fw, ins_pulse, ins_filt,
      ins_wave;
  std::optional<Bytes> ins_glide, ins_fpg, ins_arp, ins_arpspd, ins_vdepth, ins_rc, ins_rprof;
  bool operator==(const InstrumentColumns&) const = default;
};

// The player's feature switches, one byte each (0 off); each names the axis it turns on.
// `rt_skip_off` binds `RT_SKIP` to 0 (as `VIB_OFFSET` also does).
struct AxisFlags {
  uint8_t HR_PARK = 0, GOFF_LATE = 0, NDL = 0, WAVE_ACC = 0, WAVE_ACC_ROW = 0, VIB_OFFSET = 0,
          ADSR_SF2 = 0, GATE_FIRST = 0, CMD2 = 0, CMD_FILTER = 0, GLIDE_FUSED = 0,
          GLIDE_FUSED2 = 0, FILT_PAGES = 0, GLIDE_DEFAULT = 0, FILTER_ANY = 0,
          FILT_ROW_ROUTING = 0, PULSE_SKIP_TICK = 0, PULSE_SKIP_SEQ = 0, FX_ON_FETCH = 0,
          GATE_TICK = 0, HR_PULSE_HOLD = 0, PULSE_ON_FETCH = 0, NOHR_PULSE_HOLD = 0,
          ARP_WALK = 0, VIB_SF2 = 0, VIB_CENTRE = 0, ARP_SF2 = 0, ARP_STICKY = 0, FX_LATE = 0,
          FILT_LAST = 0, FILT_LO = 0, rt_skip_off = 0, CALCSPEED = 0, FW_KEEP = 0,
          BUF_WRITES = 0, BUF_UP = 0, BUF_VOICE = 0, MULSPEED = 0, MS_SCHED = 0, MS_VIB = 0,
          MS_FILT = 0, MS_CLASS = 0, MS_LANES = 0, HR = 0, NOHR = 0, LEGATO_INS = 0, GLIDE = 0,
          TIE = 0, ACCENT = 0, KEYON = 0, TRANSPOSE = 0, INSTR_ESC = 0, CMD_ESC = 0,
          INS_ROUTE = 0, SWING = 0, FILTER = 0, FX_CVIB = 0, FX_VIB = 0, FX_PORTA = 0,
          ARP_TAB = 0, HR_KEEP_FX = 0, GLIDE_LAST = 0;
  bool operator==(const AxisFlags&) const = default;
};

// The twelve counters of the sizes report, in report order.
enum SizeCounter : std::size_t {
  kWaveRows, kPulseBytes, kVibBytes, kCutoffBytes, kArpBytes, kSpeedEntries, kRecords,
  kCommandRows, kSequences, kSequenceBytes, kOrderListBytes, kSwingBytes, kSizeCounters
};

// ---------------------------------------------------------------------------------------------
// The packed song: every table in the form the 6502 player reads, its switches and immediates,
// the reports and the size counters. Field order follows the main pass's declaration order.
struct ReachMemo;  // freq_reach.h

// Work derived from a packing alone, kept with it.
struct PackedMemo {
  std::shared_ptr<const ReachMemo> reach;
  bool operator==(const PackedMemo&) const { return true; }
};

struct Packed {
  std::string source;  // the caller's source text, unchanged
  Bytes wtab_l, wtab_r;  // wave table, one byte a row each
  Bytes ptab, atab, vtab, ftab;  // pulse, arpeggio, vibrato and cutoff program bytes
  Bytes spd_l, spd_r;  // speed table, high and low bytes of a 16-bit step
  std::vector<BendPoint> bend_points;
  std::vector<BendLine> bend_lines;
  InstrumentColumns instrument_columns;
  std::vector<PlayerCommandRow> command_rows;  // row 1 first (row 0 is the blob's unused byte)
  Bytes swing_tabs;  // frames a tick, the swing programs (at most 256 bytes)
  std::vector<Bytes> sequences;  // sequence 0 first
  std::array<Bytes, 3> orderlists;
  Bytes freq_lo, freq_hi;  // left out of the blob under freq_gen
  Bytes handler_ids;  // handler ids used, ascending, each once; empty: no command rows
  AxisFlags axes;
  std::string stats_report;
  std::string law_report;
  Bytes ms_sched;  // one voice mask per extra call
  Bytes ms_cls;    // one class mask per extra call
  std::vector<MsRow> ms_rows;  // one per instrument record
  std::string record_map;
  std::optional<std::string> fuse_log;
  ImageLists images;
  // For the lane editors' play cursor: each placed wave program's rows, and each curve or table
  // program's bytes, back to the lane rows they play (one map a placed program).
  std::vector<place::WaveRowMap> wave_maps;
  std::vector<place::CurveRowMap> curve_maps;
  Bytes used_instruments;
  // The capacity report, where the pass was given no slot for it (else the slot holds it).
  std::vector<CapacityEntry> capacity;
  std::vector<BendExtra> bend_extras;
  Bytes start_rows;  // pairs (voice * 7, command row); the blob adds the $ff end
  std::vector<NoteWrap> note_wraps;
  std::vector<UnplayedLaneEvent> unplayed_lane_events;  // by tick, then lane
  std::array<uint64_t, kSizeCounters> sizes{};
  uint64_t total_bytes = 0;
  std::optional<uint16_t> state_addr;
  uint32_t delay_room = 0;
  std::optional<uint8_t> zero_page;
  uint16_t blob_addr = 0x1000;
  uint16_t cmd_pad = 0;
  bool tg_late = false;  // the tie and glide handler after the command routines (TG_LATE)
  bool pad_trim = false;
  bool compact = false;
  bool blob_pinned = false;  // page-aligned tables start at the blob's first byte
  bool freq_gen = false;
  bool freq_seed = true;  // the compact export may build its frequency window from a seed
  bool seq_abs = false;  // fetch reads the sequences' one page by absolute offsets (SEQ_ABS)
  // The compact export's one-byte transposes (OL_T1): (N, bias), every sequence number being
  // below N and each transpose in the order lists the one byte value + bias (N to $fd); none:
  // the pairs $fe, value. Read through hostidx::list_entry.
  std::optional<std::pair<uint8_t, uint8_t>> ol_short;
  // The compact export's loop to the start (OL_LOOP0): every list ends in $ff alone, the jump to
  // its position 0; else in the pair $ff, target. Read through hostidx::list_entry.
  bool ol_loop0 = false;
  // The compact export's records dropped for their base records: each of its notes names the
  // base record and a command row with its wave start, or its filter start.
  uint32_t wave_start_variants = 0;
  uint32_t filter_start_variants = 0;
  std::optional<std::pair<uint8_t, uint8_t>> live_rows;  // live VIB row, live FX. 0 row
  std::optional<std::array<uint8_t, 6>> arp_rows;  // (command row, arp position) x 3
  uint8_t hr_ad = 0;
  uint8_t hr_sr = 0;
  uint8_t first_nohr = 0;
  uint8_t first_legato = 0;
  uint8_t goff_frame = 0;
  uint8_t acc_row = 0;
  uint8_t hr_g = 0;
  std::array<uint8_t, 3> g_v{};
  uint8_t owner = 0;
  uint8_t song_filter = 0;
  uint8_t song_type = 0;
  uint8_t song_vol = 0;
  uint8_t swing0 = 0;      // the first swing table's offset
  uint8_t swing0_len = 0;
  uint8_t ms_calls = 0;    // bound as at least 1
  uint8_t ms_voices = 0;
  std::array<uint8_t, 3> ms_vc{};  // bound only under MS_CLASS
  uint8_t start_phase = 0;  // bound only when not 0

  // An effect also steps on a tick frame (`RT_SKIP` bound to 0), so a glide moves on its note's
  // first frame; otherwise it first moves on the frame after.
  bool glide_moves_first_frame() const { return axes.VIB_OFFSET != 0 || axes.rt_skip_off != 0; }

  // The voices' walk (freq_reach.h) made once for every placement of this packing: the compact
  // export's search places one packing many times, and a placement changes nothing the walk
  // reads. Not part of the value (it compares equal whatever it holds); empty, the walk is made
  // where it is wanted.
  PackedMemo memo;

  bool operator==(const Packed&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The data blob.

// One table of the blob: its name, bytes, offset from BLOB_ADDR, the page-start flag (only
// `swing_tabs` carries it) and, for a table kept in part, the index of its first kept byte (the
// player's symbol for it is bound that many bytes below the part).
struct BlobTable {
  std::string name;
  Bytes bytes;
  uint32_t offset = 0;
  bool page_start = false;
  uint32_t first = 0;
  bool operator==(const BlobTable&) const = default;
};

// ---------------------------------------------------------------------------------------------
// One packing's options. `PackOptions::for_song` (with the packer) gives the defaults below;
// callers change single fields. The store's build options map onto it as: name -> none (the
// image's file stem), keep -> extra_instruments, live_input -> live_hooks, play_mode -> live_mode,
// pair -> live_rows, live_extra -> live_arp, data_pass -> measure_lines.
// The bend builder's inputs go by one name each: the shared bend record is `line_timings`, the
// bend flag is `probe`, and the image's effect-table switch is `measure_lines`.

// The measured bend lines: (voice, start tick) -> (frames, optional start frequency).
using LineTimings = std::map<std::pair<uint8_t, uint32_t>, std::pair<uint32_t, std::optional<uint16_t>>>;

struct PackOptions {
  std::string source;  // the caller's project text, copied into Packed::source
  Bytes extra_instruments;  // packed although no note plays them
  std::vector<std::array<uint8_t, 4>> extra_commands;  // bytes 1..3: kind, 16-bit value
  std::optional<std::pair<uint32_t, uint32_t>> range;  // start and end tick of the packed span
  std::optional<uint16_t> state_addr;
  uint32_t cutoff_step = 1;
  uint32_t phase = 0;  // swing phase at the start, reduced modulo the program's length
  std::optional<uint8_t> zero_page;
  uint16_t blob_addr = 0x1000;
  uint16_t cmd_pad = 0;
  bool tg_late = false;  // the compact layout's TG_LATE: the tie and glide handler last
  bool blob_pinned = false;
  bool curve_stop = true;  // a loop of flat ramps ends with $ff instead of a jump back
  bool pulse_rule = true;
  bool fuse_force = false;
  bool fuse_follow_song = true;
  bool low_raster = false;
  bool buffered_writes = false;
  bool buffer_form = false;  // the buffer is emptied per voice
  bool gate_stagger = false;
  bool fold = false;
  bool command_escape = false;
  bool clip_stagger = false;
  bool pad_trim = false;
  bool compact = false;
  bool freq_gen = false;
  bool freq_seed = true;  // the compact export may build its frequency window from a seed (FREQ_SEED)
  bool seq_abs = false;  // the compact layout's SEQ_ABS: sequence positions as offsets in their page
  // the compact export may play its wave-start and its filter-start variants as their base
  // records, a command row giving each note its start (the layout tries them off where they
  // come out on)
  bool wave_starts = true;
  bool filter_starts = true;
  uint8_t force_tie = 0;
  std::optional<std::pair<uint8_t, uint8_t>> live_rows;
  bool live_arp = false;
  bool live_mode = false;   // the editor's per-voice play mode is not all off
  bool live_hooks = false;  // live-input support in the preview image
  bool measure_lines = true;  // the image build may measure the song's bend lines
  bool probe = false;  // every bend line that is not layered crawls by 1 a call toward $8000
  std::shared_ptr<const LineTimings> line_timings;  // shared, not copied, between option copies
  uint8_t vib_offset_rule = 0;
  uint8_t filt_last_rule = 0;
  uint8_t rules_family = 0;  // 0 GoatTracker, 1 Quillbox, 2 SID Factory II
  uint8_t write_order_rule = 3;
  uint8_t cutoff_seed_rule = 0;
  uint8_t vib_pages = 2;
  uint8_t cutoff_pages = 2;

  // The options of one packing of `song` with every developer override unset (options.cpp).
  static PackOptions for_song(const Song& song, std::string project_text = {});
};

}  // namespace pack3
