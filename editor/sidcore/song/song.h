// The song in memory as one plain value, and every operation of the song model.
// A Song holds no pointers into itself: patterns, lanes, instruments and speed entries are
// referred to by number. Copying is deep, except that the take wheels are shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"
#include "sidcore/song/song_types.h"

// The song model's refusals: a value or one whole sentence.
using morvane::Result;
using morvane::fail;

inline constexpr std::size_t MAX_INSTRUMENTS = 64;
inline constexpr std::size_t MAX_PATTERNS = 256;
inline constexpr std::size_t VOICES = 3;
inline constexpr std::size_t AUTOMATION_LANES = 4;  // V1, V2, V3, Global
inline constexpr std::size_t STEP_BYTES = 4;
inline constexpr std::size_t CMD_BYTES = 3;

struct Song {
  // The speed table; entries are numbered from 1 wherever the song names one (0 names none).
  std::vector<std::array<uint8_t, 2>> speeds;
  // The shared pool of lane programs and curves; lane 0 is an empty lane.
  std::vector<Lane> lanes;
  // Per pattern its steps, 4 bytes a step.
  std::vector<std::vector<uint8_t>> pool;
  // Per pattern its command cells, 3 bytes a step.
  std::vector<std::vector<uint8_t>> cmds;
  // Per pattern an optional take wheel shared by copies; may be shorter than `pool`; never saved.
  std::vector<std::shared_ptr<const TakeWheel>> wheels;
  // The clips placed on voices 1, 2 and 3, each in placement order.
  std::array<std::vector<ClipInst>, VOICES> arrangement;
  // Clips kept in the clip list off the timeline.
  std::vector<ClipInst> kept;
  // The instrument names; their count is the song's instrument count (0 to 64).
  std::vector<std::string> names;
  std::vector<Marker> markers;
  // The saved key is "export" (a C++ keyword).
  ExportSettings export_;
  // The automation lanes V1, V2, V3 and Global; no order, at most one event a tick each.
  std::array<std::vector<LaneEvent>, AUTOMATION_LANES> automation;
  // Per-instrument parallel arrays: instrument i is entry i of each.
  std::array<InstrRecord, MAX_INSTRUMENTS> instruments{};
  std::array<uint8_t, MAX_INSTRUMENTS> instr_glide{};
  std::array<std::array<uint16_t, 4>, MAX_INSTRUMENTS> instr_pw12{};
  std::array<uint8_t, MAX_INSTRUMENTS> instr_gt{};
  std::array<uint8_t, MAX_INSTRUMENTS> instr_fw{};
  std::array<std::array<uint8_t, 3>, MAX_INSTRUMENTS> instr_vibrato{};
  std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS> instr_vibgen{};
  std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS> instr_sweepgen{};
  // Per instrument a rate for programs 0 pitch+wave, 1 pulse, 2 filter, 3 vibrato, 4 arp.
  std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS> instr_rates{};
  std::array<std::array<uint8_t, 3>, MAX_INSTRUMENTS> instr_drum{};
  // Per instrument the lane of each LaneSlot; lane 0 means no program.
  std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS> instr_lanes{};
  // The record range (start, end); when present start < end.
  std::optional<std::array<uint32_t, 2>> rec_range;
  uint32_t loop_a = 0;  // locator start point
  uint32_t loop_r = 0;  // locator loop point
  uint32_t loop_b = 0;  // locator end point
  bool loop_on = false;
  Params params;

  bool operator==(const Song&) const = default;

  // The new song (`Song::new`; renamed since `new` is a C++ keyword).
  static Song new_song();

  // Pattern access; a missing pattern has no steps, and reads past the end give nothing.
  std::size_t pattern_count() const { return pool.size(); }
  uint32_t pattern_step_count(std::size_t pattern) const;
  std::optional<PatternStep> pattern_step(std::size_t pattern, std::size_t step) const;
  std::optional<PatternCommand> pattern_command(std::size_t pattern, std::size_t step) const;

  // A clip's length in ticks (`len`, or for 0 up to its pattern's end) and its end tick.
  uint32_t clip_length(const ClipInst& clip) const;
  uint32_t clip_end(const ClipInst& clip) const;

  // Instrument slot i has a record byte that is not zero.
  bool instrument_in_use(std::size_t instr) const;

  // The latest clip end over the three voices (kept clips do not count).
  uint32_t end_tick() const;
  // (first tick, end tick) that an export plays.
  std::pair<uint32_t, uint32_t> export_range() const;
  // The voice's clip index the tune restarts on (`tunerestart`-th by start), or none.
  std::optional<std::size_t> restart_clip(std::size_t voice) const;
  // Instrument i's rate byte for a lane slot; 0 for i above 63.
  uint8_t instr_rate(std::size_t instr, uint8_t slot) const;

  // The stretches of the voice's clips that play, by tick; a later-placed clip hides earlier ones.
  // A voice above 2 gives an empty list.
  std::vector<VisibleSpan> visible_spans(std::size_t voice) const;

  // Per-voice order lists of pieces of 1 to 255 ticks, and their timing.
  OrderLists order_lists() const;
  std::array<OrderTiming, VOICES> order_timing() const;
  // For each voice: the piece and step playing at a tick, wrapping past the voice's end.
  std::array<OrderPosition, VOICES> order_positions(uint32_t tick) const;
  // The clip of piece `piece` of the voice's list (-1 past its end) and the tick of that step.
  OrderEntry order_entry_at(std::size_t voice, uint8_t piece, uint16_t step) const;
  // The state-setting commands in force before a tick and the ticks since the last SWG.
  StateBefore state_before(uint32_t tick) const;
  // The first tick from `start` to `start + span` (not past 65535) on which automation lane
  // `lane` (0 V1, 1 V2, 2 V3, 3 Global) has no event; none when all are taken.
  std::optional<uint16_t> free_lane_tick(std::size_t lane, uint16_t start, uint16_t span) const;

  // ======== Instruments, lane programs, curves, generators and the saved form ========

  // ---- Curve value ranges and traces -------------------------------------------------------

  // A curve kind's value range: bits 0-15 max, 16-19 shift, bit 24 signed, in one word.
  struct CurveRange {
    uint16_t max = 0;
    uint8_t shift = 0;
    bool is_signed = false;

    static CurveRange from_word(uint32_t w) {
      return {static_cast<uint16_t>(w & 0xFFFF), static_cast<uint8_t>((w >> 16) & 0xF),
              ((w >> 24) & 1) != 0};
    }
    // The range of slot 2 (pulse), 3 (cutoff) or 4 (vibrato); other slots read as pulse.
    static CurveRange for_slot(uint8_t slot);
    uint32_t word() const { return max | uint32_t{shift} << 16 | uint32_t{is_signed} << 24; }
    int64_t modulus() const { return int64_t{max} + 1; }
    int64_t lowest() const { return is_signed ? -32768 : 0; }
    int64_t highest() const { return is_signed ? 32767 : max; }
    int64_t span() const { return highest() - lowest(); }
    int64_t step_limit() const { return max < 32767 ? max : 32767; }
    int64_t clamp(int64_t v) const;
    // (wrapped value, whether it differs from v).
    std::pair<int64_t, bool> wrap(int64_t v) const;
    int64_t clamp_step(int64_t d) const;
    // A stored 16-bit curve value read by the range's sign.
    int64_t read(uint16_t raw) const { return is_signed ? int64_t{static_cast<int16_t>(raw)} : raw; }
    bool operator==(const CurveRange&) const = default;
  };

  // A curve expanded frame by frame; values are read by the range's sign.
  struct CurveTrace {
    std::vector<int32_t> values;
    std::vector<uint8_t> kinds;  // 0 ramp inside the range, 1 a Set, 2 a ramp that wrapped
    std::vector<uint32_t> row_starts;
    std::vector<int32_t> row_start_values;
    bool operator==(const CurveTrace&) const = default;
  };

  // The curve an instrument slot plays: its lane, range and trace from the slot's start value.
  struct InstrCurve {
    uint16_t lane = 0;
    CurveRange range;
    CurveTrace trace;
  };

  // One picked dot of a drag.
  struct CurvePick {
    std::size_t dot = 0;
    bool jump = false;
    bool operator==(const CurvePick&) const = default;
  };

  // ---- Arpeggios and waveform programs ------------------------------------------------------

  struct Arpeggio {
    std::vector<uint8_t> steps;
    uint32_t start = 0;
    uint32_t repeat = 0;
    uint8_t speed = 0;
    bool operator==(const Arpeggio&) const = default;
  };

  struct WaveProgram {
    std::vector<uint8_t> steps;
    std::vector<uint8_t> fixed;
    uint32_t repeat = 0;
    uint32_t end = 0;
    uint8_t speed = 0;
    bool operator==(const WaveProgram&) const = default;
  };

  // One entry of the arpeggio or waveform program list.
  struct ArpEntry {
    std::vector<uint16_t> lanes;
    std::vector<uint8_t> instruments;
    bool operator==(const ArpEntry&) const = default;
  };

  // What sharing a waveform lane needs: the lane, whether the first byte differs, that byte.
  struct SharedWave {
    uint16_t lane = 0;
    bool differs = false;
    uint8_t first_byte = 0;
    bool operator==(const SharedWave&) const = default;
  };

  // ---- The saved form ------------------------------------------------------------------------

  // Builds the song from its saved form, bringing formats 1 to 3 up to date. Never refuses.
  static Song from_save(SaveFile f);
  static Song from_save(SaveFile f, std::vector<std::string>& mended);  // one line per repair
  // The saved form of the song (format 4); `ui` and `import` are left empty.
  SaveFile to_save() const;
  // The vibrato of format 1 (speed-table entry and delay) and FX. 4 commands become Vibratos.
  void migrate_instr_vib(const std::vector<std::array<uint8_t, 2>>& instr_vib);
  // Record bytes 16 to 18 (the 1.7 vibrato) become vibrato curves.
  void migrate_vibrato_bytes();
  // Record bytes 6 to 15 (older sweeps) move to the sweep generators.
  void migrate_sweep_bytes();

  // ---- Blank song and default instrument ---------------------------------------------------

  static Song new_blank();
  void default_instrument(std::size_t instr);
  // The new instrument's number, or 64 when the song is full.
  std::size_t add_instrument();

  // ---- Instruments and lane slots ------------------------------------------------------------

  // The origin family: 1 Quillbox and SID-Wizard, 2 SID Factory II, 0 the rest.
  uint8_t origin_family() const;
  std::optional<InstrData> instrument_data(std::size_t instr) const;
  static morvane::Result<void> check_lanes(const InstrData& data);
  morvane::Result<void> check_instrument_fit(std::size_t instr, const InstrData& data) const;
  std::vector<std::pair<uint8_t, uint8_t>> lane_users(uint16_t lane) const;
  uint16_t ensure_instr_lane(std::size_t instr, uint8_t slot);
  morvane::Result<void> clear_instr_lane(std::size_t instr, uint8_t slot);
  // Takes the slot's program away with the further changes of its slot (sweep rates, depth).
  void release_slot(std::size_t instr, uint8_t slot);
  // 0 generator or off, 1 table, 2 curve.
  uint8_t instr_slot_kind(std::size_t instr, uint8_t slot) const;
  static uint8_t slot_program(uint8_t slot);
  std::set<uint16_t> wave_repoint_targets() const;
  morvane::Result<void> wave_repoint_conflict(std::size_t instr, uint8_t mode) const;
  morvane::Result<void> wave_repoint_orphan(std::size_t instr) const;
  morvane::Result<SharedWave> pick_shared_wave_lane(std::size_t instr,
                                                    const std::vector<uint16_t>& candidates) const;

  // ---- Lane program edits --------------------------------------------------------------------

  void resize_lane(std::size_t instr, uint8_t slot, std::size_t n);
  void set_lane_loop(std::size_t instr, uint8_t slot, uint8_t start, uint8_t repeat, uint8_t end);
  void enable_instr_lane(std::size_t instr, uint8_t slot, std::size_t n);
  void delete_lane_step(uint16_t lane, std::size_t step);
  void set_pitch_step_fixed(std::size_t instr, uint8_t slot, std::size_t step, bool fixed,
                            uint8_t note);
  void write_chord_lane(std::size_t instr, uint8_t slot, const std::vector<uint8_t>& offsets);
  void set_filter_control(std::size_t instr, uint8_t slot, bool on);
  void add_default_filter_control(uint16_t lane);

  // ---- Vibrato and sweep generators ----------------------------------------------------------

  // Vibrato centring: vib_centre 2, or 0 with a family other than 0.
  bool vibrato_centring() const;
  morvane::Result<void> set_instr_vibrato(std::size_t instr, std::array<uint8_t, 3> bytes);
  morvane::Result<void> set_vibrato_source(std::size_t instr, uint8_t source);
  morvane::Result<void> set_instr_vibgen(std::size_t instr, std::array<uint8_t, 4> knobs);
  morvane::Result<void> regen_vibrato(std::size_t instr);
  morvane::Result<void> set_instr_sweep(std::size_t instr, uint8_t slot,
                                        std::array<uint16_t, 4> values, uint8_t flags);
  morvane::Result<void> regen_sweep(std::size_t instr, uint8_t slot, bool family_zero);
  morvane::Result<void> install_curve_rows(std::size_t instr, uint8_t slot,
                                           const std::vector<CurveRow>& rows, std::size_t loop_row);
  unsigned regen_generated(std::size_t instr, bool centring, bool family_zero);
  unsigned regen_all_generated();

  // ---- Putting, deleting and sorting instruments --------------------------------------------

  morvane::Result<void> put_instrument(std::size_t instr, const InstrData& data);
  void delete_instrument(std::size_t instr);
  std::vector<uint8_t> instruments_by_name() const;
  // The old-to-new map of instrument numbers.
  std::vector<uint8_t> sort_instruments_by_name();

  // ---- Curves in slots and deleting programs ------------------------------------------------

  std::pair<bool, uint16_t> new_curve(uint8_t kind);
  std::pair<bool, uint16_t> add_slot_curve(std::size_t instr, uint8_t slot);
  std::pair<bool, uint16_t> clone_curve(uint16_t lane);
  bool clone_slot_curve(std::size_t instr, uint8_t slot);
  bool set_slot_curve(std::size_t instr, uint8_t slot, uint16_t lane);
  void set_slot_source(std::size_t instr, uint8_t slot, uint8_t source);
  morvane::Result<void> curve_deletable(uint16_t lane) const;
  morvane::Result<void> delete_curve(uint16_t lane);
  void delete_arpeggio_lane(uint16_t lane);

  // ---- Curve rows, their expansion and edits --------------------------------------------------

  // Whether the cutoff seed applies (cutoff_seed 1 or 2, or 0 with origin 1 or 5).
  bool cutoff_seeded() const;
  // The value a slot's curve is expanded from.
  int64_t curve_start_value(std::size_t instr, uint8_t slot) const;
  // The slot's curve; switches the slot over to its drawn curve.
  std::optional<InstrCurve> instr_curve(std::size_t instr, uint8_t slot);
  uint16_t note_start_cutoff(std::size_t instr) const;

  bool curve_set_loop(std::size_t instr, uint8_t slot, std::size_t loop_row);
  bool curve_hold_from(std::size_t instr, uint8_t slot, std::size_t row);
  bool curve_set_value(std::size_t instr, uint8_t slot, std::size_t dot, bool jump, int64_t value);
  bool curve_row_set(std::size_t instr, uint8_t slot, std::size_t dot, int64_t frame);
  bool curve_set_row_kind(std::size_t instr, uint8_t slot, std::size_t row, bool to_jump);
  bool curve_rewrite(std::size_t instr, uint8_t slot);
  bool curve_add_dot(std::size_t instr, uint8_t slot, int64_t frame);
  bool curve_add_jump(std::size_t instr, uint8_t slot, int64_t frame, bool with_value,
                      int64_t value, bool absolute);
  bool curve_make_ramp(std::size_t instr, uint8_t slot, std::size_t row);

  bool curve_move_dot(std::size_t instr, uint8_t slot, const std::vector<CurveRow>& rows,
                      uint8_t cutoff_start, std::size_t dot, bool jump, bool in_time,
                      int64_t frame, bool in_value, int64_t value);
  bool curve_drag(std::size_t instr, uint8_t slot, std::size_t dot, bool jump, int64_t value,
                  bool absolute);
  std::vector<CurvePick> curve_move_dots(std::size_t instr, uint8_t slot, const Lane& saved,
                                         uint8_t saved_start, const std::vector<CurvePick>& picks,
                                         int64_t dt, int64_t dv, bool absolute);
  // (changed, joining dots added).
  std::pair<bool, unsigned> curve_remove_dots(std::size_t instr, uint8_t slot,
                                              const std::vector<std::size_t>& dots, bool absolute);

  // ---- Arpeggios and waveform program lists --------------------------------------------------

  std::optional<Arpeggio> arpeggio(uint16_t lane) const;
  std::vector<ArpEntry> arpeggios() const;
  std::optional<uint16_t> arpeggio_for_chord(const std::vector<uint8_t>& steps, uint8_t speed);
  std::size_t arp_uses(const std::vector<uint16_t>& lanes) const;
  morvane::Result<void> arpeggio_deletable(const std::vector<uint16_t>& lanes) const;
  std::optional<WaveProgram> wave_program(uint16_t lane) const;
  std::vector<ArpEntry> wave_programs() const;

  // ======== Clips, patterns, the speed table, clean-ups, tempo and commands ========

  // ---- New clip and pattern clean-up (song_clip.cpp) ----

  // Appends an empty pattern of 1..255 steps and a clip on it at `start`; nothing for a voice
  // above 2 or a song that holds 256 patterns. Refuses a clip the player could not reach (one
  // that starts at or runs past tick 65,025), leaving the song unchanged; so do the other edits
  // below that place, move, copy, resize or split a clip.
  Result<void> new_clip(std::size_t voice, uint32_t start, uint32_t steps);
  // Takes out the patterns no clip plays or keeps, except those in `keep`; per old pattern its
  // new number, or none when it was removed.
  std::vector<std::optional<uint8_t>> clean_patterns(std::span<const uint8_t> keep);

  // ---- Clip windows and pattern edits (song_clip_window.cpp) ----

  // A copy of a clip's window: steps (4 bytes each) and cells (3 bytes each).
  struct Window {
    std::vector<uint8_t> steps;
    std::vector<uint8_t> cells;
    bool operator==(const Window&) const = default;
  };
  Window clip_window(const ClipInst& clip) const;
  // The clip's pattern after giving it a copy of its own when another placed clip shares it.
  // Refuses with the 256-pattern sentence when a copy would not fit; the song is then unchanged.
  Result<uint8_t> own_pattern(std::size_t voice, std::size_t clip);
  // Sets a clip's start and length (1..255, or up to its length when it is longer), widening or
  // trimming its pattern.
  Result<void> resize_clip(std::size_t voice, std::size_t clip, uint32_t start, uint32_t len);
  // Splits a clip at a tick inside it into two clips on two new patterns.
  Result<void> split_clip(std::size_t voice, std::size_t clip, uint32_t tick);
  // Merges two clips of a voice into the earlier one, on a new pattern; with bake the parts'
  // transposes are written into their notes.
  Result<void> merge_clips(std::size_t voice, std::size_t i, std::size_t j, bool bake);
  // Inserts or deletes one step of the clip's pattern (in its steps, its cells or both).
  void shift_steps(std::size_t voice, std::size_t clip, uint32_t step, bool insert, bool steps,
                   bool cells);
  // Writes a block of steps and cells into the clip's pattern from step `at` on.
  Result<void> write_steps(std::size_t voice, std::size_t clip, uint32_t at,
                           std::span<const uint8_t> steps, std::span<const uint8_t> cells);
  // Stores the pattern's take wheel (null: none).
  void set_take_wheel(std::size_t pattern, std::shared_ptr<const TakeWheel> wheel);

  // ---- Placing, keeping and listing clips (song_clip_list.cpp) ----

  // Where a clip sits: on a voice (voice, index) or in the kept list (index).
  struct ClipPlace {
    bool is_kept = false;
    std::size_t voice = 0;
    std::size_t index = 0;
    static ClipPlace placed(std::size_t voice, std::size_t index) { return {false, voice, index}; }
    static ClipPlace kept_at(std::size_t index) { return {true, 0, index}; }
    bool operator==(const ClipPlace&) const = default;
  };
  // One row of the clip list.
  struct ClipListRow {
    ClipPlace place;
    uint32_t places = 0;  // placed clips that play the pattern
    uint8_t pattern = 0;
    uint8_t voices = 0;  // bit v: voice v has a clip of the pattern
    bool operator==(const ClipListRow&) const = default;
  };
  // A clip copied out.
  struct ClipCopy {
    std::vector<uint8_t> steps;
    std::vector<uint8_t> cells;
    uint8_t transpose = 0;
    std::string name;
    bool operator==(const ClipCopy&) const = default;
  };
  Result<void> add_clip(std::size_t voice, uint32_t start, std::vector<uint8_t> steps,
                        std::vector<uint8_t> cells, int8_t transpose, std::string name);
  Result<uint8_t> pattern_from_window(const ClipInst& clip);
  Result<uint8_t> keep_copy(ClipInst clip);
  Result<uint8_t> duplicate_clip(ClipPlace place);
  Result<void> place_clip(ClipPlace place, std::size_t voice, uint32_t start, bool copy);
  void keep_clip(ClipInst clip);
  void unplace_pattern(uint8_t pattern);
  void remove_clip(std::size_t voice, std::size_t index);
  void rename_pattern(uint8_t pattern, const std::string& name);
  std::optional<ClipCopy> clip_copy(std::size_t voice, std::size_t index) const;
  const ClipInst* clip_at(ClipPlace place) const;
  std::vector<ClipListRow> pattern_order() const;
  std::vector<uint8_t> patterns_by_name() const;
  std::vector<uint8_t> patterns_by_time() const;
  // Renumbers the patterns: order[j] becomes pattern j; gives the old-to-new map.
  std::vector<uint8_t> reorder_patterns(std::span<const uint8_t> order);

  // ---- Speed table, unused items and clean-ups (song_clean.cpp) ----

  // Per speed-table entry: (glide uses, FX. uses).
  std::vector<std::pair<uint32_t, uint32_t>> speed_uses() const;
  std::size_t clean_speeds();
  std::vector<uint8_t> unused_patterns() const;
  std::vector<uint8_t> unused_instruments() const;
  std::vector<uint8_t> remove_instruments(std::span<const uint8_t> list);
  std::vector<uint16_t> unused_programs() const;
  std::vector<std::optional<uint16_t>> clean_programs();

  // ---- Drum notes and program reach (song_drum.cpp) ----

  struct DrumRow {
    bool drum = false;
    uint8_t note = 0;
    bool operator==(const DrumRow&) const = default;
  };
  struct NoteFrames {
    bool plays = false;
    uint32_t frames = 0;
    bool operator==(const NoteFrames&) const = default;
  };
  struct Reach {
    bool counted = false;
    uint32_t steps = 0;
    bool operator==(const Reach&) const = default;
  };
  std::array<DrumRow, MAX_INSTRUMENTS> drum_note_rows() const;
  NoteFrames longest_note_frames(std::size_t instr) const;
  std::array<Reach, 6> lane_reach(std::size_t instr) const;
  Reach lane_reach_for(std::size_t lane, uint8_t slot) const;

  // ---- Loop-range song for export (song_export.cpp; the result type is in song_export.h) ----

  struct LoopRangeSong;
  std::optional<LoopRangeSong> loop_range_song() const;

  // ---- Tempo, lane rates and program queries (song_tempo.cpp) ----

  Result<void> set_instr_rate(std::size_t instr, uint8_t slot, uint8_t rate);
  std::optional<std::string> multispeed_refusal() const;
  bool has_vibrato(std::size_t instr) const;
  std::string lane_label(std::size_t lane) const;
  // Lanes 0..255 that are curves of kind 4, in lane order.
  std::vector<uint8_t> vibrato_curves() const;
  // Lanes 1..255 an RPT of program kind 1 (waveform), 2 (pulse) or 3 (filter) may point at.
  std::vector<uint8_t> repoint_targets(uint8_t kind) const;
  std::vector<uint64_t> curves_for_slot(uint8_t slot) const;
  void name_arpeggio(std::size_t lane, std::string name);

  // ---- Commands: value ranges and validity (song_command.cpp) ----

  std::pair<uint8_t, uint8_t> command_range(uint8_t kind, uint8_t selector, uint8_t p1) const;
  bool command_valid(uint8_t kind, uint8_t p1, uint8_t p2) const;
  std::pair<uint8_t, uint8_t> command_defaults(uint8_t kind) const;
  std::optional<std::string> command_unavailable(uint8_t kind) const;
};

namespace song {

// The lane pool and instrument slots the format-1 tables convert to.
struct LaneTables {
  std::vector<Lane> lanes;
  std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS> instr_lanes{};
};

// Converts the four legacy tables (each read as 256 bytes, zero-filled or cut) and the records'
// program bytes into lanes: instruments agreeing on a slot's program share one lane.
LaneTables lanes_from_tables(const std::array<InstrRecord, MAX_INSTRUMENTS>& records,
                             std::span<const uint8_t> arp, std::span<const uint8_t> wave,
                             std::span<const uint8_t> filt, std::span<const uint8_t> pulse);

// Adds the interval [first, end) to a covered list and merges intervals that overlap or touch.
void add_covered(CoveredTicks& covered, std::pair<uint32_t, uint32_t> interval);

}  // namespace song
