// The live player: the assembled player of a PlayerImage running in its own 64 KB memory on the
// 6502 emulation, one video frame at a time, with its SID writes logged at their cycles. It is
// driven only through the player's named routines and variables; seeking synthesises the state
// at a step from the host index instead of playing up to it, and a rebuilt image is swapped in
// between two frames keeping the position and the voices' state.
//
// Thread contract: a LivePlayer belongs to one thread. It is built (and its storage reserved) on
// the UI thread; from then on every member marked "audio thread" runs without allocating or
// freeing (images arrive and leave as references handed in and out), never waits and never
// throws. A routine that runs past its instruction cap does not end the process: the player
// records a fault text and plays no more until it is loaded again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/image/bend_trace.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/publish/publish.h"

namespace engine {

using cpu6502::RegWrite;
using ImageRef = std::shared_ptr<const lib::BuiltImage>;
using Addr = std::optional<uint16_t>;

inline constexpr uint32_t kFrameCycles = 19'656;
inline constexpr double kClockHz = 985'248.6111111111;
inline constexpr uint16_t kNone = 0xFFFF;  // a routine address that runs nothing

// Any thread: the player image a built image is, or none.
inline const pack3::PlayerImage* player_image(const lib::BuiltImage* image) noexcept {
  return dynamic_cast<const pack3::PlayerImage*>(image);
}

// Any thread: BLOB_ADDR plus the named section's offset, or "no `<name>` section in the blob".
morvane::Result<uint16_t> blob_address(const pack3::PlayerImage& image, std::string_view name);
// Any thread: the same, or none; allocates nothing (for sections an image may leave out).
Addr blob_section(const pack3::PlayerImage& image, std::string_view name) noexcept;

// The player's routine entry points.
struct PlayerRoutines {
  uint16_t init = kNone, play = kNone, fetch = kNone;
  Addr tick_plain, tick_tie, apply_cmd;
  // Any thread: "the player has no `<name>`" for a missing init, play or fetch.
  static morvane::Result<PlayerRoutines> resolve(const pack3::Symbols& symbols);
};

// The self-modified code operands the player keeps its filter walker, volume and tempo in.
enum Operand : uint8_t { kFstep, kFtime, kR2, kFcut, kFctl, kFtype, kFvol, kSwld, kSwlen, kOperands };

// Addresses of the player's variables (per-voice ones at + 7 x voice).
struct PlayerVars {
  std::array<uint16_t, 6> new_event_vars{};
  uint8_t new_event_count = 0;
  Addr v_trans, swing_tabs, flt_rout, flt_last, ins_gt, v_newins, regbuf;
  Addr v_arpptr, v_arptime, v_arpoff, v_arpown, v_arpsel, v_arpsspd;
  std::array<Addr, kOperands> operands{};
  Addr v_ndl, v_ndlg, ms_i;
  Addr v_newglide;  // the glide speed a glide at the last speed ($b8) reads
  std::optional<uint8_t> ftab_page;
  uint16_t state_begin = 0, state_end = 0;
  uint16_t v_snd = 0, v_instr = 0, v_note = 0, v_gate = 0, v_wave = 0, v_gt = 0, v_ollo = 0,
           v_olhi = 0, v_waveptr = 0, v_wavetime = 0, v_pulseptr = 0, v_plleft = 0, v_fx = 0,
           v_param = 0, v_vibtime = 0, v_olpos = 0, v_seqlo = 0, v_seqhi = 0, v_pattptr = 0,
           v_dur = 0, v_newdur = 0, v_newcmd = 0, v_newcmd2 = 0, v_newflags = 0, v_newacc = 0;
  uint16_t speed_counter = 0, swing_idx = 0, seq_lo = 0;
  // none where every sequence lies in one page: the fetch takes the page as an immediate, and
  // v_seqhi stays at init's 0
  Addr seq_hi;
  // SEQ_HI_K (compact export): none either, sequence k's page being h0 + (k >= k1) + (k >= k2)
  std::optional<std::array<uint8_t, 3>> seq_pages;
  // V_IDLE (compact export): bit v where play leaves voice v out (it only rests); its state
  // stays as init left it, so a seek or a loop leaves it there too
  uint8_t idle = 0;
  bool buffered = false;
  // Any thread: the map, or the first missing name's text.
  static morvane::Result<PlayerVars> resolve(const pack3::PlayerImage& image);
};

// What a frame reports between its multispeed calls, for solo and mute.
struct VoiceEntry {
  uint64_t cycle = 0;
  std::array<uint8_t, 3> instr{};  // song instruments; $40 or more: none
};
struct MuteEntry {
  uint64_t cycle = 0;
  uint8_t mask = 0;  // bit v: voice v silenced from that cycle on
};

// Audio thread: one MuteEntry per VoiceEntry into `out` (at most out.size()); gives the count.
// Solo wins over mute; both empty give the base mask.
std::size_t apply_solo_mute(std::span<const VoiceEntry> entries, uint8_t base, uint64_t solo,
                            uint64_t mute, std::span<MuteEntry> out) noexcept;

class LivePlayer;
// The owner's action between the calls of a multispeed frame.
using FrameHook = void (*)(LivePlayer& player, void* context) noexcept;

class LivePlayer {
 public:
  static constexpr std::size_t kLogReserve = 16'384;  // SID writes a frame, reserved up front
  static constexpr std::size_t kStateMax = 512;

  // UI thread: an empty player with its memories and write log reserved.
  LivePlayer();
  LivePlayer(const LivePlayer&) = delete;
  LivePlayer& operator=(const LivePlayer&) = delete;

  // UI thread: a player of `image`, restarted; or the first error text.
  static morvane::Result<std::unique_ptr<LivePlayer>> for_image(ImageRef image);
  // UI or worker thread: a started player of the song laid out as its PSID export lays it out:
  // the compact layout with the song's export settings (base, zero page, compact form and
  // search), the song cut to its locator range when the locators are on, with the state a live
  // player of the whole song reaches at the start point. `trace` measures the bend lines as the
  // export measures them (none: the bend packer's own lengths). The layout's or the player's
  // sentence when it cannot be built.
  static morvane::Result<std::unique_ptr<LivePlayer>> for_export_image(
      const Song& song, const pack3::FrameTrace& trace = {});

  // Audio thread: takes `image` over as a new player (not yet initialised: restart next). On
  // success `image` holds the image the player had before (for the caller to retire); on
  // failure the player is unchanged and `image` is left as it was.
  morvane::Result<void> load(ImageRef& image) noexcept;
  // Audio thread: swaps `image` into the running player keeping its state; true when the state
  // or data layout changed (then resync). Everything is resolved before memory is written: a
  // refused swap leaves the player, its memory and `image` untouched. On success `image` holds
  // the old image.
  morvane::Result<bool> swap_image(ImageRef& image) noexcept;

  // Audio thread: lets the image go (into `out`, for the caller to retire); the player is then
  // empty until the next load.
  void unload(ImageRef& out) noexcept {
    std::swap(out, ref_);
    ref_.reset();
    image_ = nullptr;
    index_ = nullptr;
  }
  // Audio thread: runs init afresh on the image's own code (clearing the log, registers, step
  // count and flags).
  void restart() noexcept;
  // Audio thread: one routine call to its return, with the return trap at $FFFE / $01FE.
  bool run_call(uint16_t address) noexcept;
  // Audio thread: one video frame; `hook` runs between the calls of a multispeed frame.
  void play_frame(FrameHook hook = nullptr, void* context = nullptr) noexcept;
  // Audio thread: a frame that sounds without the song advancing; gives the gated voices.
  uint8_t hold_frame(uint8_t mask, FrameHook hook = nullptr, void* context = nullptr) noexcept;

  // Audio thread: the player's state at step n, without playing up to it.
  void seek(uint32_t n) noexcept;
  // Audio thread: after a swap that changed the layout, carries on at steps_started; true when
  // it ran init again (at the song's start), which ends the live notes.
  bool resync() noexcept;
  // Worker thread (allocates): the call position each of the first n steps starts at, n + 1
  // entries from 0; leaves the player rewound and fast-forwarded, so use a player of its own.
  std::vector<uint32_t> tick_frames(uint32_t n) noexcept(false);
  // Audio thread: places one voice's sequencer at `tick`; (found, the v_dur written).
  std::pair<bool, uint8_t> seek_voice(uint8_t voice, uint32_t tick) noexcept;
  // Audio thread: the note-delay code patches from the voices' state.
  void repoint_ndl() noexcept;

  // Audio thread: forgets a stop asked for at the loop's end, and that the song ended.
  void clear_stop() noexcept { stop_pending_ = ended_ = false; }
  // Audio thread: the pokes of live playing. A live note or tie is refused on an image whose
  // frequency table is cut to the song's own notes (the compact export's): it could read past it.
  void release_voices(uint8_t mask) noexcept;
  void live_note(uint8_t voice, uint8_t note, uint8_t instrument, uint8_t command) noexcept;
  bool live_tie(uint8_t voice, uint8_t note) noexcept;
  void apply_command_row(uint8_t voice, uint8_t row) noexcept;
  // Sounds the note the voice would be holding at steps_started (a note begun earlier and not
  // yet ended); whether it started one. A note that begins at that step is the player's own.
  bool retrigger_voice(uint8_t voice) noexcept;
  // Chord into the voice's live chord slot; the command row that starts it, or none. Offsets
  // past the arpeggio table are refused, never written. The chord is kept for the voice, so
  // that a swapped-in image plays it on.
  std::optional<uint8_t> set_arp_chord(uint8_t voice, std::span<const uint8_t> chord,
                                       uint8_t speed) noexcept;
  // The chord bytes alone into the voice's slot: (command row, first arpeggio row, length), or
  // none when the image has no slot for it.
  struct ChordPoke {
    uint8_t row = 0, first = 0, length = 0;
  };
  std::optional<ChordPoke> poke_arp_chord(uint8_t voice, std::span<const uint8_t> chord,
                                          uint8_t speed) noexcept;
  // A live note struck without a chord: the voice's kept chord goes.
  void drop_arp_chord(uint8_t voice) noexcept {
    if (voice < 3) kept_chords_[voice].present = false;
  }
  // After a swap: the kept chords into the new image's slots (a chord it has no slot for is
  // dropped); with `move_pointers`, a voice inside its old chord area moves along with it.
  using ChordSlots = std::optional<std::array<uint8_t, 6>>;  // (command row, arp row) x 3
  void reapply_arp_chords(bool move_pointers, const ChordSlots& previous) noexcept;
  // The chord kept for the voice: its bytes (at most 16) and speed; none without one.
  struct KeptChord {
    std::array<uint8_t, 16> notes{};
    uint8_t count = 0, speed = 0;
    bool present = false;
  };
  const KeptChord& kept_chord(uint8_t voice) const noexcept { return kept_chords_[voice % 3]; }

  // Any thread that owns the player: readers.
  bool loaded() const noexcept { return image_ != nullptr; }
  const pack3::PlayerImage* image() const noexcept { return image_; }
  const PlayerVars& vars() const noexcept { return vars_; }
  const PlayerRoutines& routines() const noexcept { return routines_; }
  std::span<const RegWrite> writes() const noexcept { return mem_.log; }
  void clear_writes() noexcept { mem_.log.clear(); }
  const std::array<uint8_t, 25>& regs() const noexcept { return regs_; }
  uint8_t peek(uint16_t addr) const noexcept { return mem_.ram[addr]; }
  uint8_t peek_voice(uint16_t var, uint8_t voice) const noexcept {
    return mem_.ram[static_cast<uint16_t>(var + 7 * voice)];
  }
  void poke(uint16_t addr, uint8_t value) noexcept { mem_.ram[addr] = value; }
  uint64_t cycles() const noexcept { return cpu_.cycles; }
  uint64_t frame_start() const noexcept { return frame_start_; }
  uint32_t steps_started() const noexcept { return steps_started_; }
  // The tick the player stands at: the step last begun, or, once the loop has placed the player
  // back on its loop point, the step before it (0 for the song's start; the loop point begins next).
  uint32_t tick() const noexcept { return steps_started_ == 0 ? 0 : steps_started_ - 1; }
  // The step whose frames play now: the step last begun, also after the loop has placed the
  // player back on its loop point as the loop's last step began.
  uint32_t playing_tick() const noexcept { return looped_on_.value_or(tick()); }
  uint8_t calls_per_frame() const noexcept;
  std::span<const std::pair<uint8_t, uint32_t>> step_marks() const noexcept {
    return {step_marks_.data(), step_mark_count_};
  }
  const std::array<uint8_t, 3>& voice_sound() const noexcept { return voice_sound_; }
  // The song instrument a packed instrument stands for; 0 when beyond the list.
  uint8_t song_instrument(uint8_t packed) const noexcept;
  uint32_t frame_cycles_used() const noexcept { return frame_cycles_used_; }
  bool ended() const noexcept { return ended_; }
  // The state byte at `addr` as it stood at the start of the play call now heard (the call
  // before the last under buffered writes); live memory outside the state section.
  uint8_t byte_at_call(uint16_t addr) const noexcept {
    if (!in_state(addr)) return mem_.ram[addr];
    const std::size_t i = addr - vars_.state_begin;
    return (vars_.buffered && older_.present) ? older_.state[i] : call_state_[i];
  }
  // The same for a self-modified code operand; 0 when the player lacks it.
  uint8_t operand_at_call(Operand op) const noexcept {
    if (!vars_.operands[op]) return 0;
    return (vars_.buffered && older_.present) ? older_.code[op] : call_code_[op];
  }
  // The state byte at `addr` as the play call now heard left it (the start of the last call
  // under buffered writes); live memory outside the state section.
  uint8_t byte_after_call(uint16_t addr) const noexcept {
    if (!in_state(addr) || !(vars_.buffered && older_.present)) return mem_.ram[addr];
    return call_state_[addr - vars_.state_begin];
  }
  // The same for a self-modified code operand; 0 when the player lacks it.
  uint8_t operand_after_call(Operand op) const noexcept {
    if (!vars_.operands[op]) return 0;
    return (vars_.buffered && older_.present) ? call_code_[op] : mem_.ram[*vars_.operands[op]];
  }
  // Consecutive play calls the voice began with no wave row.
  uint16_t idle_calls(uint8_t voice) const noexcept { return voice < 3 ? idle_calls_[voice] : 0; }
  // The text of a routine that ran past its cap (the player then plays nothing), or empty.
  std::string_view fault() const noexcept { return {fault_.data(), fault_len_}; }

  // The owner's settings.
  uint8_t voice_mask = 7;
  bool one_call = false;
  bool stop_at_end = false;
  std::optional<std::pair<uint32_t, uint32_t>> loop_range;
  uint32_t frame_cycles = kFrameCycles;

 private:
  struct Snapshot {
    std::array<uint8_t, kStateMax> state{};
    std::array<uint8_t, kOperands> code{};
    bool present = false;
  };

  bool routine(uint16_t address, cpu6502::CpuMemory& mem, cpu6502::Cpu6502& cpu) noexcept;
  bool init_scratch() noexcept;
  void set_fault(std::string_view text) noexcept;
  void write_reg(uint8_t reg, uint8_t value) noexcept;
  void apply_mask() noexcept;
  void apply_loop() noexcept;
  uint8_t speed_at(uint8_t p) const noexcept;
  uint8_t swing_length() const noexcept;
  void rewind() noexcept;
  std::pair<std::array<uint8_t, 3>, uint8_t> fast_forward(uint32_t n,
                                                         std::vector<uint32_t>* list = nullptr,
                                                         bool walk_filter = false) noexcept;
  // The filter program's walker as the player runs it once a frame: where it starts, and the
  // address it has ended at when it is inline in play (0: it is a subroutine, or there is none).
  struct FilterWalk {
    uint16_t start = 0, end = 0, position = 0;  // position: the program's, play.fstep's operand
    bool present = false;
  };
  FilterWalk filter_walk() const noexcept;
  void run_filter_walk(const FilterWalk& w) noexcept;
  // A note of `instrument` starting on voice v restarts the instrument's filter program, as the
  // player's note start does.
  void start_instrument_filter(uint8_t v, uint8_t instrument) noexcept;
  void place_voices(uint32_t t, bool keep_frame, uint8_t a, bool align, uint8_t phase) noexcept;
  void fetch_voice(uint8_t voice, bool early) noexcept;
  void voice_to_start(uint8_t voice) noexcept;
  bool in_state(uint16_t addr) const noexcept {
    return addr >= vars_.state_begin && addr < vars_.state_end &&
           static_cast<std::size_t>(addr - vars_.state_begin) < state_len_;
  }
  uint8_t at_call_start(uint16_t addr) const noexcept {
    return in_state(addr) ? call_state_[addr - vars_.state_begin] : mem_.ram[addr];
  }
  uint8_t pristine(uint16_t addr) const noexcept { return image_->memory[addr]; }
  Addr sym(std::string_view name) const noexcept;
  void renumber_instruments(const pack3::PlayerImage& old_image,
                            const pack3::PlayerImage& new_image) noexcept;
  // The steps of a swap that carry the voices' effect, vibrato, arpeggio and rate-class state
  // to the new image (live memory already holds the new code, data and state).
  void carry_bend_effects(const pack3::PlayerImage& old_image, const pack3::PlayerImage& new_image) noexcept;
  void carry_vibrato(const pack3::PlayerImage& old_image, const pack3::PlayerImage& new_image) noexcept;
  void carry_arpeggios(const pack3::PlayerImage& old_image, const pack3::PlayerImage& new_image,
                       const std::array<uint8_t, 3>& old_sounds) noexcept;
  void carry_rate_classes(const pack3::PlayerImage& new_image) noexcept;
  void restep_vibrato(const pack3::PlayerImage& new_image) noexcept;

  cpu6502::CpuMemory mem_;
  cpu6502::CpuMemory scratch_;
  cpu6502::Cpu6502 cpu_;
  ImageRef ref_;
  const pack3::PlayerImage* image_ = nullptr;
  const hostidx::HostIndex* index_ = nullptr;
  PlayerRoutines routines_;
  PlayerVars vars_;
  std::array<uint8_t, kStateMax> call_state_{};
  std::size_t state_len_ = 0;
  std::array<uint8_t, kOperands> call_code_{};
  Snapshot last_, older_;
  uint64_t frame_start_ = 0;
  std::array<std::pair<uint8_t, uint32_t>, 16> step_marks_{};
  uint8_t step_mark_count_ = 0;
  uint32_t steps_started_ = 0;
  uint32_t loop_keyed_ = 0;
  // The step the loop went back from, which plays on until the next step begins.
  std::optional<uint32_t> looped_on_;
  uint32_t frame_cycles_used_ = 0;
  std::array<uint16_t, 3> idle_calls_{};
  bool stop_pending_ = false, ended_ = false;
  std::array<uint8_t, 25> regs_{};
  uint8_t play_calls_ = 0;
  std::array<uint8_t, 3> voice_sound_{};
  std::array<KeptChord, 3> kept_chords_{};
  std::array<char, 160> fault_{};
  std::size_t fault_len_ = 0;
};

}  // namespace engine
