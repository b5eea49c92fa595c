/*
 * Runs a song's 6502 player image in an emulated 64 KB memory and steers it: frame by frame, to
 * another step, around a loop, or onto a new image while it sounds. load resolves the image's
 * labels to addresses once, and later code reads and pokes the live memory mem_ through them.
 * run_call wraps the player's init and play calls: it snapshots state first, then counts steps,
 * gathers registers and masks voices. A jump does not play the song through: rewind and
 * fast_forward rebuild what outlasts a step, then place_voices puts the voices on their events.
 * scratch_ is a second memory where init yields fresh state without touching the sounding one. A
 * failing 6502 call records a fault that blocks further calls until the next load.
 */
#include "sidcore/engine/live_player.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "sidcore/pack3/psid/layout.h"

namespace engine {
namespace {

using morvane::fail;

// Index-aligned with the operand constants such as kR2, kFctl, kSwld and kSwlen:
// PlayerVars::resolve fills operands[i] from entry i, so reordering one side alone would make
// speed_at read the wrong byte.
constexpr std::array<const char*, kOperands> kOperandLabels = {
    "play.fstep", "play.ftime", "play.r2",   "play.fcut", "play.fctl",
    "play.ftype", "play.fvol",  "play.swld", "play.swlen"};

// The self-modified operands an image swap carries: label, offset, page kind.
struct CodeOperand {
  const char* label;
  // Distance from the label to the byte: 1 is the byte right after an opcode, 2 the high byte of
  // an absolute address.
  uint8_t offset;
  // A page byte points into its own image, so swap_image shifts it by the difference between the
  // two images; the other operands are plain values and are copied as they stand.
  bool page;
};
// resync and swap_image keep arrays parallel to this table and find an operand by its index.
// resync also picks entries by label, so a new one needs a decision there on whether its saved
// byte is put back after the fast-forward.
constexpr std::array<CodeOperand, 16> kCodeOperands = {{
    {"play.fstep", 1, false}, {"play.ftime", 1, false}, {"play.fcut", 1, false},
    {"play.fctl", 1, false},  {"play.ftype", 1, false}, {"play.fvol", 1, false},
    {"play.swld", 1, false},  {"play.swlen", 1, false}, {"play.r1", 2, true},
    {"play.r2", 2, true},     {"play.r3", 2, true},     {"play.r5", 2, true},
    {"play.fnext", 2, true},  {"play.fset", 2, true},   {"play.fjump", 2, true},
    {"play.r6", 2, true},
}};

// Command handlers whose effect outlasts the step: fast_forward runs them while it skips over
// steps, and retrigger_voice passes over them, so that sounding a note again does not repeat a
// song-wide change.
constexpr bool global_kind(uint8_t k) {
  return k == 1 || k == 2 || k == 3 || k == 6 || k == 12 || k == 19 || k == 21 || k == 32;
}

std::string no_name(std::string_view name) { return "the player has no `" + std::string(name) + "`"; }

// (address, name) of the state variables of an image, by address then name; gives the count.
using StateSym = std::pair<uint16_t, const std::string*>;
// Names past this count are left out of the list without an error.
constexpr std::size_t kStateSyms = 512;
// The entries point at the names inside the image's symbol map, so the list is good only while
// that image lives and its map is unchanged.
std::size_t state_symbols(const pack3::PlayerImage& img, uint16_t begin, uint16_t end,
                          std::array<StateSym, kStateSyms>& out) {
  std::size_t n = 0;
  // rfind at position 0 is a prefix test. It drops state_begin and state_end, which mark the
  // section and are not variables of it.
  for (const auto& [name, value] : img.symbols.map)
    if (value >= begin && value < end && name.rfind("state_", 0) != 0 && n < out.size())
      out[n++] = {value, &name};
  // Several labels can share an address, so the name breaks the tie. Without that, two images with
  // equal layouts could list them in different orders and swap_image would take the layouts for
  // different ones.
  std::sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n),
            [](const StateSym& a, const StateSym& b) {
              return a.first != b.first ? a.first < b.first : *a.second < *b.second;
            });
  return n;
}

// An effect's number in the player's effect table: the label's distance from `fxtbl`.
std::optional<uint8_t> fx_number(const pack3::PlayerImage& img, std::string_view label,
                                 uint8_t plus = 0) noexcept {
  const auto table = img.symbols.get("fxtbl"), at = img.symbols.get(label);
  if (!table || !at) return std::nullopt;
  // With fxtbl at $1200 and the label at $1208 the number is 8, or 9 with plus 1.
  return static_cast<uint8_t>(*at - *table + plus);
}

// The three bend effects of an image: BND, and the two directions of the bend to a point.
std::array<std::optional<uint8_t>, 3> bend_fx_numbers(const pack3::PlayerImage& img) noexcept {
  return {fx_number(img, "fxtbl_bend"), fx_number(img, "fxtbl_bendp"),
          fx_number(img, "fxtbl_bendp", 1)};
}

// The first bend effect: effect bytes below it are the ordinary effects.
uint8_t first_bend_fx(const pack3::PlayerImage& img) noexcept {
  const auto b = bend_fx_numbers(img);
  // Without a bend effect the answer is 255, so each smaller effect byte passes as an ordinary
  // one.
  return b[0] ? *b[0] : b[1] ? *b[1] : 255;
}

// An arpeggio program of the table at `atab` (entries counted from 1) starting at `start`:
// its lowest entry (the smaller of start and loop) and its end mark; none without an end mark
// up to entry 255.
struct ArpProgram {
  uint8_t lower = 0, end = 0;
};
// The caller must pass a start of 1 or more, since entry e lies at atab + e - 1; carry_arpeggios
// skips start 0 beforehand.
std::optional<ArpProgram> arp_program(std::span<const uint8_t> memory, uint16_t atab,
                                      uint8_t start) noexcept {
  // The counter is wider than a byte because a uint8_t could not pass 255 and the search would not
  // end.
  for (unsigned e = start; e <= 255; ++e) {
    if (memory[static_cast<uint16_t>(atab + e - 1)] != 0x7F) continue;
    // The byte after the end mark names the entry to loop to. With start 5, the mark at entry 8
    // and a 6 after it, the result is lower 5, end 8. At entry 255 there is no further numbered
    // entry, so the program counts as looping to its start.
    const uint8_t loop = e < 255 ? memory[static_cast<uint16_t>(atab + e)] : start;
    return ArpProgram{std::min(start, loop), static_cast<uint8_t>(e)};
  }
  return std::nullopt;
}

// The multispeed lanes: the voice's rate variable, its class table, and whether it counts
// into the voice's class byte v_rc.
struct MsLane {
  const char* var;
  const char* table;
  bool counts;
};
// An image may have some of these lanes and not others; carry_rate_classes uses the ones whose
// variable it finds. The last lane gets its own class byte but is left out of the OR that makes
// v_rc.
constexpr std::array<MsLane, 5> kMsLanes = {{{"v_rw", "ms_pw", true},
                                             {"v_rp", "ms_pp", true},
                                             {"v_rv", "ms_pv", true},
                                             {"v_ra", "ms_pa", true},
                                             {"v_rf", "ms_pf", false}}};

}  // namespace

// Section offsets are relative to the blob, so the address is blob_addr plus the offset of the
// first section with that name; an absent section gives an empty result, not an error.
Addr blob_section(const pack3::PlayerImage& image, std::string_view name) noexcept {
  for (const auto& [section, offset] : image.sections)
    if (section == name) return static_cast<uint16_t>(image.blob_addr + offset);
  return std::nullopt;
}

// The lookup for sections a player cannot do without; where a section is optional, blob_section is
// used instead.
morvane::Result<uint16_t> blob_address(const pack3::PlayerImage& image, std::string_view name) {
  if (Addr at = blob_section(image, name)) return *at;
  return fail("no `" + std::string(name) + "` section in the blob");
}

// init, play and fetch are required. The other routines stay empty when their label is absent, and
// live_note, live_tie and fast_forward test for them before calling.
morvane::Result<PlayerRoutines> PlayerRoutines::resolve(const pack3::Symbols& s) {
  PlayerRoutines r;
  auto init = s.get("init");
  if (!init) return fail(no_name("init"));
  auto play = s.get("play");
  if (!play) return fail(no_name("play"));
  r.init = *init;
  r.play = *play;
  r.tick_plain = s.get("chan_tick.plain");
  r.tick_tie = s.get("chan_tick.tie");
  r.apply_cmd = s.get("apply_cmd");
  auto fetch = s.get("fetch");
  if (!fetch) return fail(no_name("fetch"));
  r.fetch = *fetch;
  return r;
}

// Works on a local copy and returns it whole or an error, so load and swap_image can refuse an
// image before they change anything of the running player.
morvane::Result<PlayerVars> PlayerVars::resolve(const pack3::PlayerImage& img) {
  const pack3::Symbols& s = img.symbols;
  PlayerVars v;
  // The label play.r2 marks a player that reads the cutoff table, and then the table's page is
  // required; without the label ftab is not looked up.
  if (s.get("play.r2")) {
    auto ftab = blob_address(img, "ftab");
    if (!ftab) return fail("no `ftab` section in the blob, but the player has a cutoff walker");
    v.ftab_page = static_cast<uint8_t>(*ftab >> 8);
  }
  // Each name is paired with the member that receives its address. The first name missing from the
  // symbols ends the resolve with an error, so later code uses these members without a test.
  const std::pair<const char*, uint16_t*> required[] = {
      {"v_snd", &v.v_snd},         {"v_instr", &v.v_instr},       {"v_note", &v.v_note},
      {"v_gate", &v.v_gate},       {"v_wave", &v.v_wave},         {"v_gt", &v.v_gt},
      {"v_ollo", &v.v_ollo},       {"v_olhi", &v.v_olhi},         {"v_waveptr", &v.v_waveptr},
      {"v_wavetime", &v.v_wavetime}, {"v_pulseptr", &v.v_pulseptr}, {"v_plleft", &v.v_plleft},
      {"v_fx", &v.v_fx},           {"v_param", &v.v_param},       {"v_vibtime", &v.v_vibtime},
      {"state_begin", &v.state_begin}, {"state_end", &v.state_end},
      {"speed_counter", &v.speed_counter}, {"swing_idx", &v.swing_idx},
      {"v_olpos", &v.v_olpos},     {"v_seqlo", &v.v_seqlo},       {"v_seqhi", &v.v_seqhi},
      {"v_pattptr", &v.v_pattptr}, {"v_dur", &v.v_dur},           {"v_newdur", &v.v_newdur},
      {"v_newcmd", &v.v_newcmd},   {"v_newcmd2", &v.v_newcmd2},   {"v_newflags", &v.v_newflags},
      {"v_newacc", &v.v_newacc},
  };
  for (const auto& [name, at] : required) {
    auto a = s.get(name);
    if (!a) return fail(no_name(name));
    *at = *a;
  }
  // These are the variables zeroed when a voice is placed on another event. Slots past
  // new_event_count hold address 0, so loops must run to the count and not to the array's size.
  v.new_event_vars = {v.v_newcmd, v.v_newcmd2, v.v_newflags, v.v_newacc, 0, 0};
  v.new_event_count = 4;
  for (const char* name : {"v_newgate", "v_ndl"})
    if (auto a = s.get(name)) v.new_event_vars[v.new_event_count++] = *a;
  // Optional variables: a packed player carries them only where its song needs the feature, so an
  // empty address means that the step using it is skipped.
  v.v_trans = s.get("v_trans");
  v.v_newglide = s.get("v_newglide");
  v.v_arpptr = s.get("v_arpptr");
  v.v_arptime = s.get("v_arptime");
  v.v_arpoff = s.get("v_arpoff");
  v.v_arpown = s.get("v_arpown");
  v.v_arpsel = s.get("v_arpsel");
  v.v_arpsspd = s.get("v_arpsspd");
  auto lo = blob_address(img, "seq_lo");
  if (!lo) return fail(lo.error());
  v.seq_lo = *lo;
  v.seq_hi = blob_section(img, "seq_hi");  // none where the sequences lie in one page
  // SEQ_HI_K: the page's base and bounds, the operands of seqnext's lda and compares (no third
  // page where there is no second compare: no sequence number reaches $ff)
  if (auto k1 = s.get("seqnext.hik1")) {
    auto h0 = s.get("seqnext.hih0");
    if (!h0) return fail(no_name("seqnext.hih0"));
    auto k2 = s.get("seqnext.hik2");
    // The immediate sits one byte after the opcode. It is taken from the image's memory, not from
    // the live one.
    const auto operand = [&](uint16_t at) { return img.memory[static_cast<uint16_t>(at + 1)]; };
    v.seq_pages = std::array<uint8_t, 3>{operand(*h0), operand(*k1), k2 ? operand(*k2) : uint8_t{0xFF}};
  }
  const std::array<const char*, 3> idle_marks = {"play.idle0", "play.idle1", "play.idle2"};
  // Bit v is set when the image has the mark for that voice. place_voices and apply_loop pass over
  // such voices, which have nothing to fetch.
  for (uint8_t voice = 0; voice < 3; ++voice)
    if (s.get(idle_marks[voice])) v.idle = static_cast<uint8_t>(v.idle | 1u << voice);
  // The label play.swlen marks a player with swing programs. Without it swing_tabs stays empty,
  // and speed_at takes the operand itself as the speed.
  if (s.get("play.swlen")) {
    auto sw = blob_address(img, "swing_tabs");
    if (!sw) return fail(sw.error());
    v.swing_tabs = *sw;
  }
  v.flt_rout = s.get("flt_rout");
  v.flt_last = s.get("flt_last");
  // ins_gt is required only with v_newins; fast_forward rebuilds the filter routing when both and
  // flt_rout are there.
  if (s.get("v_newins")) {
    auto gt = blob_address(img, "ins_gt");
    if (!gt) return fail(gt.error());
    v.ins_gt = *gt;
  }
  v.v_newins = s.get("v_newins");
  v.regbuf = s.get("regbuf");
  // In a buffered player the registers heard during a call belong to the state before it. run_call
  // then keeps earlier snapshots and reads the sounding instrument from them.
  v.buffered = v.regbuf && !s.get("vflush");
  // An absent label leaves the slot empty. For play.r2 the wanted byte is the high byte of an
  // absolute address, at +2; for the others it is the immediate at +1.
  for (std::size_t i = 0; i < kOperands; ++i)
    if (auto a = s.get(kOperandLabels[i]))
      v.operands[i] = static_cast<uint16_t>(*a + (i == kR2 ? 2 : 1));
  v.v_ndl = s.get("v_ndl");
  v.v_ndlg = s.get("v_ndlg");
  v.ms_i = s.get("ms_i");
  return v;
}

// Turns the instruments heard over time into mute masks, one per entry, and returns how many were
// written; a full out ends the run early. A set bit means silent here, the reverse of voice_mask.
// Any solo makes mute irrelevant. With base 0, solo on instrument 5 and voices playing 5, 9 and an
// invalid number, the mask is binary 110.
std::size_t apply_solo_mute(std::span<const VoiceEntry> entries, uint8_t base, uint64_t solo,
                            uint64_t mute, std::span<MuteEntry> out) noexcept {
  std::size_t n = 0;
  for (const VoiceEntry& e : entries) {
    if (n == out.size()) break;
    uint8_t mask = base;
    if (solo != 0 || mute != 0)
      for (uint8_t v = 0; v < 3; ++v) {
        const uint8_t k = e.instr[v];
        // The sets have 64 bits, and shifting a 64-bit value by 64 or more is undefined in C++, so
        // the range test must come before the shifts below. An invalid number is silenced by a
        // solo but not by a mute.
        const bool valid = k < 0x40;
        const bool silenced = solo != 0 ? (!valid || !((solo >> k) & 1))
                                        : (valid && ((mute >> k) & 1));
        if (silenced) mask = static_cast<uint8_t>(mask | (1u << v));
      }
    out[n++] = {e.cycle, mask};
  }
  return n;
}

LivePlayer::LivePlayer() {
  mem_.log.reserve(kLogReserve);
  scratch_.log.reserve(kLogReserve);
}

// load does not run the player's init, restart does, so a fault in init shows up after it and is
// turned into an error here. The text is copied into a string because the player goes away on
// return.
morvane::Result<std::unique_ptr<LivePlayer>> LivePlayer::for_image(ImageRef image) {
  auto p = std::make_unique<LivePlayer>();
  if (auto ok = p->load(image); !ok) return fail(ok.error());
  p->restart();
  if (!p->fault().empty()) return fail(std::string(p->fault()));
  return p;
}

morvane::Result<std::unique_ptr<LivePlayer>> LivePlayer::for_export_image(
    const Song& song, const pack3::FrameTrace& trace) {
  const ExportSettings& x = song.export_;
  pack3::export_::LayoutOptions options;
  options.base = x.base;
  // A search limit has meaning only for a compact layout; otherwise it is passed as 0.
  options.search = x.compact ? x.search : uint16_t{0};
  options.zp = x.zp;
  options.compact = x.compact;
  options.trace = trace;
  // The whole song's player memory at a later start point, for the state the cut song starts in.
  options.seek = [](const pack3::PlayerImage& whole, uint32_t tick) -> morvane::Result<pack3::Bytes> {
    // Builds a throwaway player on a copy of the whole song's image, moves it to the tick and
    // returns its 64 KB. It captures nothing, so it does not depend on this function's locals
    // while the layout runs it.
    auto player = for_image(std::make_shared<const pack3::PlayerImage>(whole));
    if (!player) return fail(player.error());
    (*player)->seek(tick);
    return pack3::Bytes((*player)->mem_.ram.begin(), (*player)->mem_.ram.end());
  };
  auto layout = pack3::export_::compact_layout(song, options);
  if (!layout) return fail(layout.error());
  return for_image(std::make_shared<const pack3::PlayerImage>(std::move(layout->image)));
}

// Lookup by name for labels not kept in vars_ or routines_; empty when no image is loaded.
Addr LivePlayer::sym(std::string_view name) const noexcept {
  return image_ ? image_->symbols.get(name) : std::nullopt;
}

uint8_t LivePlayer::calls_per_frame() const noexcept {
  return image_ ? pack3::calls_per_frame(image_->packed) : 1;
}

// Maps a packed record number, as the player's v_instr and v_snd hold it, back to the song's
// instrument number. The packer may give one song instrument several records, so the mapping has
// no single inverse; renumber_instruments deals with that.
uint8_t LivePlayer::song_instrument(uint8_t packed) const noexcept {
  if (!image_) return 0;
  const auto& recs = image_->packed.images.records;
  return packed < recs.size() ? recs[packed].instrument : 0;
}

// The text is cut to the fixed buffer, so nothing is allocated and the noexcept paths can use it.
// Setting ended_ makes play_frame stop calling the player.
void LivePlayer::set_fault(std::string_view text) noexcept {
  fault_len_ = std::min(text.size(), fault_.size());
  std::memcpy(fault_.data(), text.data(), fault_len_);
  ended_ = true;
}

bool LivePlayer::routine(uint16_t address, cpu6502::CpuMemory& mem,
                         cpu6502::Cpu6502& cpu) noexcept {
  // After a fault no more 6502 code runs through here. The fault belongs to the whole player, even
  // when the failing call ran in the scratch memory.
  if (fault_len_ != 0) return false;
  auto ok = cpu.run_call(mem, address);
  if (!ok) {
    set_fault(ok.error());
    return false;
  }
  return true;
}

// Checks all that can fail before changing a member, so after an error both the player and the
// caller's ref are as they were. After success ref holds the image this player had before.
morvane::Result<void> LivePlayer::load(ImageRef& ref) noexcept {
  const pack3::PlayerImage* img = player_image(ref.get());
  if (!img) return fail("the image holds no player");
  if (img->memory.size() != 65536) return fail("the player image is not 65,536 bytes");
  auto routines = PlayerRoutines::resolve(img->symbols);
  if (!routines) return fail(routines.error());
  auto vars = PlayerVars::resolve(*img);
  if (!vars) return fail(vars.error());
  if (!img->host_index) return fail(img->host_index_error);
  // run_call copies state_len_ bytes into fixed snapshot buffers on each call, so a longer section
  // has to be refused here.
  if (vars->state_end < vars->state_begin || std::size_t(vars->state_end - vars->state_begin) > kStateMax)
    return fail("the player's state section is out of range");
  // image_ and index_ point into the object that ref_ keeps alive, so these three must change
  // together.
  std::swap(ref_, ref);
  image_ = img;
  index_ = &*img->host_index;
  routines_ = *routines;
  vars_ = *vars;
  state_len_ = static_cast<std::size_t>(vars_.state_end - vars_.state_begin);
  std::memcpy(mem_.ram.data(), img->memory.data(), 65536);
  mem_.log.clear();
  cpu_ = {};
  last_ = older_ = {};
  call_code_ = {};
  frame_start_ = 0;
  step_mark_count_ = 0;
  steps_started_ = 0;
  looped_on_.reset();
  loop_keyed_ = 0;
  frame_cycles_used_ = 0;
  idle_calls_ = {};
  stop_pending_ = ended_ = false;
  regs_ = {};
  kept_chords_ = {};
  play_calls_ = 0;
  voice_sound_ = {};
  // A fault ends here, with the new image; restart and seek leave it standing.
  fault_len_ = 0;
  return {};
}

// Starts the song from the top: puts the code range back and lets init run on the live memory.
// Chords kept by set_arp_chord are left alone, as they lie in the blob and not in the code.
void LivePlayer::restart() noexcept {
  if (!image_) return;
  // The code as the image has it: its operands may hold what a swap carried over from the
  // player before (a tempo, a swing program's place) or what the song changed while playing.
  for (uint32_t a = image_->player_addr; a < image_->code_end && a < 65536; ++a)
    mem_.ram[a] = image_->memory[a];
  mem_.log.clear();
  regs_ = {};
  steps_started_ = 0;
  looped_on_.reset();
  stop_pending_ = ended_ = false;
  // The snapshots describe calls from before the restart, and a buffered player would take its
  // first idle counts from them.
  last_.present = older_.present = false;
  idle_calls_ = {};
  run_call(routines_.init);
}

// A set bit in voice_mask means audible. The control register of a muted voice (4, 11 or 18) loses
// its gate and waveform bits and keeps test, ring and sync. Log and regs_ are both changed, but
// not the player's memory, so the song runs on underneath and the voice returns with a later
// control write.
void LivePlayer::apply_mask() noexcept {
  for (uint8_t v = 0; v < 3; ++v) {
    if (voice_mask & (1u << v)) continue;
    const uint8_t reg = static_cast<uint8_t>(7 * v + 4);
    for (RegWrite& w : mem_.log)
      if (w.reg == reg) w.value &= 0x0E;
    regs_[reg] &= 0x0E;
  }
}

// Runs one player routine with the bookkeeping around it. The log is not cleared here: play_frame
// collects several calls in it, so clearing is the caller's part.
bool LivePlayer::run_call(uint16_t address) noexcept {
  if (!image_) return false;
  // Must come before the call: the step test, the idle count and the sounding instrument below all
  // look at the state as the call found it.
  std::memcpy(call_state_.data(), mem_.ram.data() + vars_.state_begin, state_len_);
  for (std::size_t i = 0; i < kOperands; ++i)
    call_code_[i] = vars_.operands[i] ? mem_.ram[*vars_.operands[i]] : 0;
  const bool play = address == routines_.play;
  if (play && vars_.buffered) {
    // Order matters: older_ takes the previous snapshot before last_ is overwritten, so the two
    // stand one call apart.
    older_ = last_;
    last_.state = call_state_;
    last_.code = call_code_;
    last_.present = true;
  }
  if (play)
    for (uint8_t v = 0; v < 3; ++v) {
      const uint16_t a = static_cast<uint16_t>(vars_.v_waveptr + 7 * v);
      const bool inside = in_state(a);
      // A v_waveptr outside the state section cannot be looked up in a snapshot, so the byte stays
      // 1 and the voice counts as not idle.
      uint8_t byte = 1;
      if (inside)
        byte = (vars_.buffered && older_.present) ? older_.state[a - vars_.state_begin]
                                                  : call_state_[a - vars_.state_begin];
      // Counts the calls in a row in which the voice's wave pointer was 0 and stops at 65535
      // instead of wrapping. Players with ms_i do not count, and their figure stays 0.
      if (!vars_.ms_i && inside && byte == 0) {
        if (idle_calls_[v] < 65535) ++idle_calls_[v];
      } else {
        idle_calls_[v] = 0;
      }
    }
  frame_start_ = cpu_.cycles;
  const bool ok = routine(address, mem_, cpu_);
  // A speed counter of 1 before the call means the call took it to zero and began a step. With
  // ms_i a step also needs that variable to be 0. A step begun ends the state left by a loop back.
  if (ok && play && at_call_start(vars_.speed_counter) == 1 &&
      (!vars_.ms_i || at_call_start(*vars_.ms_i) == 0)) {
    ++steps_started_;
    looped_on_.reset();
  }
  for (const RegWrite& w : mem_.log)
    if (w.reg < 25) regs_[w.reg] = w.value;
  for (uint8_t v = 0; v < 3; ++v) {
    const uint16_t a = static_cast<uint16_t>(vars_.v_snd + 7 * v);
    voice_sound_[v] = (play && vars_.buffered && in_state(a)) ? call_state_[a - vars_.state_begin]
                                                              : mem_.ram[a];
  }
  // Comes last because it edits regs_ and the log, which the code above has just filled.
  apply_mask();
  return ok;
}

// Plays one frame, made of one or several player calls, and leaves their register writes in the
// log at the cycles where they belong within the frame.
void LivePlayer::play_frame(FrameHook hook, void* context) noexcept {
  mem_.log.clear();
  step_mark_count_ = 0;
  play_calls_ = 0;
  const uint64_t f = cpu_.cycles;
  const uint8_t n = one_call ? 1 : calls_per_frame();
  uint64_t prev_end = f;
  uint32_t used = 0;
  for (uint8_t i = 0; i < n && image_; ++i) {
    // A pending stop waits for the call that would begin the next step, tested before the call is
    // made, so the last step sounds for its full length.
    if (stop_pending_ && mem_.ram[vars_.speed_counter] == 1 &&
        (!vars_.ms_i || mem_.ram[*vars_.ms_i] == 0))
      ended_ = true;
    if (ended_) break;
    const uint64_t b = cpu_.cycles;
    const std::size_t first = mem_.log.size();
    const uint32_t before = steps_started_;
    run_call(routines_.play);
    ++play_calls_;
    const uint64_t took = cpu_.cycles - b;
    // The sum stops at the largest 32-bit value instead of wrapping.
    used += static_cast<uint32_t>(std::min<uint64_t>(took, UINT32_MAX - used));
    // run_call has already counted the step, so the step that began in call i is steps_started_ -
    // 1.
    if (steps_started_ != before && step_mark_count_ < step_marks_.size())
      step_marks_[step_mark_count_++] = {i, steps_started_ - 1};
    if (n > 1) {
      // The emulator runs the calls back to back, so their writes are moved to evenly spaced
      // slots. With frame_cycles 20000 and n 4, call 2 starts at f + 10000, or when call 1 ends if
      // that is later.
      const uint64_t s = std::max<uint64_t>(f + uint64_t{i} * (frame_cycles / n), prev_end);
      for (std::size_t k = first; k < mem_.log.size(); ++k) mem_.log[k].cycle += s - b;
      prev_end = s + took;
    }
    // The hook sees the player between two calls, before a loop back can move it; after the last
    // call it is not run.
    if (i + 1 < n && hook) hook(*this, context);
    apply_loop();
  }
  // run_call set this to the start of its own call; readers of the log need the start of the
  // frame.
  frame_start_ = f;
  frame_cycles_used_ = used;
}

// Lets the sounding notes go on for a frame without the song stepping. The speed counter is held,
// the mask narrows the audible voices for this frame, and both are put back. Returns a bit for
// each voice whose v_gate is $FF.
uint8_t LivePlayer::hold_frame(uint8_t mask, FrameHook hook, void* context) noexcept {
  if (!image_) return 0;
  uint8_t top = 0;
  for (uint8_t v = 0; v < 3; ++v) top = std::max(top, peek_voice(vars_.v_gt, v));
  // A voice fetches its next event when the counter comes down to its v_gt. Holding two above the
  // largest keeps the counter clear of them even after the call counts down by one: v_gt values of
  // 2, 4 and 3 give 6.
  const uint8_t hold = static_cast<uint8_t>(std::min(255, top + 2));
  const uint8_t saved_sc = mem_.ram[vars_.speed_counter];
  const uint8_t saved_mask = voice_mask;
  voice_mask &= mask;
  mem_.log.clear();
  const uint64_t f = cpu_.cycles;
  const uint8_t n = calls_per_frame();
  uint64_t prev_end = f;
  const uint32_t steps = steps_started_;
  for (uint8_t i = 0; i < n; ++i) {
    // Set again before each call, because the call before has counted it down.
    mem_.ram[vars_.speed_counter] = hold;
    const uint64_t b = cpu_.cycles;
    const std::size_t first = mem_.log.size();
    run_call(routines_.play);
    if (n > 1) {
      const uint64_t s = std::max<uint64_t>(f + uint64_t{i} * (frame_cycles / n), prev_end);
      for (std::size_t k = first; k < mem_.log.size(); ++k) mem_.log[k].cycle += s - b;
      prev_end = s + (cpu_.cycles - b);
    }
    if (i + 1 < n && hook) hook(*this, context);
  }
  steps_started_ = steps;
  frame_start_ = f;
  voice_mask = saved_mask;
  mem_.ram[vars_.speed_counter] = saved_sc;
  uint8_t gated = 0;
  for (uint8_t v = 0; v < 3; ++v)
    if (peek_voice(vars_.v_gate, v) == 0xFF) gated = static_cast<uint8_t>(gated | (1u << v));
  return gated;
}

// Makes the state init leaves in a fresh copy of the image. It uses a CPU of its own, so the live
// registers and cycle count stay, and it drops the log, so nothing is heard.
bool LivePlayer::init_scratch() noexcept {
  std::memcpy(scratch_.ram.data(), image_->memory.data(), 65536);
  scratch_.log.clear();
  cpu6502::Cpu6502 cpu;
  const bool ok = routine(routines_.init, scratch_, cpu);
  scratch_.log.clear();
  return ok;
}

// Runs after each player call and moves the song back once the last step of the range has begun.
// The end is exclusive: with range 4 to 8, the start of step 7 brings steps_started_ to 8, the
// voices are placed as in step 3, and the next step to begin is 4.
void LivePlayer::apply_loop() noexcept {
  if (!loop_range) return;
  const auto [from, to] = *loop_range;
  if (stop_at_end) {
    stop_pending_ = stop_pending_ || steps_started_ == to;
    return;
  }
  // A pending reload (bit $40) belongs to the step still playing, so the jump waits for a later
  // call.
  if (vars_.v_ndl)
    for (uint8_t v = 0; v < 3; ++v)
      if (peek_voice(*vars_.v_ndl, v) & 0x40) return;
  if (steps_started_ < to) return;
  // The step just begun keeps its own timing: counter and swing place are put back after the
  // voices have moved, or the loop would stumble.
  const uint8_t sc = mem_.ram[vars_.speed_counter], sw = mem_.ram[vars_.swing_idx];
  if (from > 0) {
    // seek_voice writes $FE into v_gate, which would end notes still sounding, so the gates are
    // kept around the move.
    std::array<uint8_t, 3> gates{};
    for (uint8_t v = 0; v < 3; ++v) gates[v] = peek_voice(vars_.v_gate, v);
    place_voices(from - 1, true, sc, false, 0);
    for (uint8_t v = 0; v < 3; ++v) poke(static_cast<uint16_t>(vars_.v_gate + 7 * v), gates[v]);
  } else {
    // There is no step before 0 to place the voices on, so they take their starting positions from
    // a fresh init.
    if (!init_scratch()) return;
    const uint8_t e = std::max<uint8_t>(1, speed_at(sw));
    mem_.ram[vars_.speed_counter] = e;
    // An unset counter stands for one just about to be reloaded, one above the step's speed,
    // capped at 255.
    const uint8_t t = sc != 0 ? sc : (e == 255 ? 255 : static_cast<uint8_t>(e + 1));
    uint32_t keyed = 0;
    for (uint8_t v = 0; v < 3; ++v) {
      if (vars_.idle & (1u << v)) continue;
      voice_to_start(v);
      const uint8_t gt = peek_voice(vars_.v_gt, v);
      // The counter runs downwards. With the counter at 3, a voice with v_gt 4 has missed its
      // moment in this step and must fetch now; one with v_gt 2 will be fetched by the player
      // itself.
      if (gt == 0 || gt >= t) {
        fetch_voice(v, true);
        ++keyed;
      }
    }
    loop_keyed_ = keyed;
  }
  mem_.ram[vars_.speed_counter] = sc;
  mem_.ram[vars_.swing_idx] = sw;
  // The step just begun plays on to its end: the frames until the next step still play it.
  looped_on_ = tick();
  steps_started_ = from;
}

// Speed byte at place p of the swing program; a step lasts that value plus one. With tables, the
// operand is an offset in their page: page $1A00, place 2 and operand $10 read $1A12. Without
// tables the operand is the speed, and without the operand the answer is 1.
uint8_t LivePlayer::speed_at(uint8_t p) const noexcept {
  const Addr swld = vars_.operands[kSwld];
  if (!swld) return 1;
  if (!vars_.swing_tabs) return mem_.ram[*swld];
  const uint16_t a = static_cast<uint16_t>(((*vars_.swing_tabs & 0xFF00) | p) + mem_.ram[*swld]);
  return mem_.ram[a];
}

uint8_t LivePlayer::swing_length() const noexcept {
  return vars_.operands[kSwlen] ? mem_.ram[*vars_.operands[kSwlen]] : 0;
}

// Puts one voice's reading position at the start of the song. It copies from scratch_, so
// init_scratch must have succeeded just before. The sounding side of the voice, such as its gate,
// is not touched.
void LivePlayer::voice_to_start(uint8_t v) noexcept {
  auto copy = [&](uint16_t var) {
    const uint16_t a = static_cast<uint16_t>(var + 7 * v);
    mem_.ram[a] = scratch_.ram[a];
  };
  copy(vars_.v_olpos);
  copy(vars_.v_seqlo);
  copy(vars_.v_seqhi);
  if (vars_.v_trans) copy(*vars_.v_trans);
  // A v_dur of 0 means that the current event is over, so the fetch that follows reads the voice's
  // first one.
  for (uint16_t var : {vars_.v_pattptr, vars_.v_dur, vars_.v_newdur, vars_.v_instr})
    poke(static_cast<uint16_t>(var + 7 * v), 0);
  for (uint8_t i = 0; i < vars_.new_event_count; ++i)
    poke(static_cast<uint16_t>(vars_.new_event_vars[i] + 7 * v), 0);
  // Under SEQ_ABS the position is the first event's offset in the sequences' page: the start of
  // the sequence init's order-list step stopped past (v_seqlo stays 0 there).
  if (image_->packed.seq_abs) {
    const uint8_t olpos = mem_.ram[static_cast<uint16_t>(vars_.v_olpos + 7 * v)];
    for (const hostidx::OrderEntry& e : index_->voices[v])
      if (e.orderlist == olpos) {
        poke(static_cast<uint16_t>(vars_.v_pattptr + 7 * v),
             mem_.ram[static_cast<uint16_t>(vars_.seq_lo + e.seq)]);
        break;
      }
  }
}

// Prepares the live memory for fast_forward, which starts from step 0. It restores the code with
// its operands and the few variables that commands change for good, and leaves the rest of the
// voices' state, so sounding notes can go on.
void LivePlayer::rewind() noexcept {
  if (!init_scratch()) return;
  for (uint32_t a = image_->player_addr; a < image_->code_end && a < 65536; ++a)
    mem_.ram[a] = scratch_.ram[a];
  for (uint8_t v = 0; v < 3; ++v)
    for (Addr var : {Addr(vars_.v_ollo), Addr(vars_.v_olhi), vars_.v_arpsel, vars_.v_arpsspd})
      if (var) {
        const uint16_t a = static_cast<uint16_t>(*var + 7 * v);
        mem_.ram[a] = scratch_.ram[a];
      }
  // the filter routing and resonance ($D417 but the pass band) as init sets them
  for (Addr var : {vars_.flt_rout, vars_.flt_last})
    if (var) mem_.ram[*var] = scratch_.ram[*var];
  mem_.ram[vars_.swing_idx] = 0;
}

// Entry t of the result is the frame where step t begins, n + 1 entries in all; a constant speed
// byte of 5 gives 0, 6, 12. It moves the live memory as a seek does but leaves the voices
// unplaced, so the player has to be sought or restarted before it plays on.
std::vector<uint32_t> LivePlayer::tick_frames(uint32_t n) noexcept(false) {
  std::vector<uint32_t> list{0};
  if (!image_) return list;
  // Room is taken here, where an exception may leave, because fast_forward appends to the list and
  // is noexcept.
  list.reserve(std::size_t{n} + 1);
  rewind();
  fast_forward(n, &list);
  return list;
}

// Finds where the filter code begins and ends, so that run_filter_walk can run it apart from play.
// A missing label or unexpected bytes leave present false, and the seek then goes without the
// filter program.
LivePlayer::FilterWalk LivePlayer::filter_walk() const noexcept {
  FilterWalk w;
  const Addr start = sym("play.filt"), fstep = sym("play.fstep"), fvol = sym("play.fvol");
  if (!start || !fstep || !fvol) return w;
  w.start = *start;
  w.position = static_cast<uint16_t>(*fstep + 1);
  // Inline in play, the block ends with the volume's immediate (lda or ora #) and its store
  // (sta $D418); as a subroutine the next byte is its rts.
  const uint16_t at = static_cast<uint16_t>(*fvol + 2);
  const uint8_t op = mem_.ram[*fvol];
  // $A9 and $09 are lda and ora with an immediate, $8D is an absolute store and $60 is rts. With
  // play.fvol at $1100 the store sits at $1102 and the next code at $1105.
  if ((op != 0xA9 && op != 0x09) || mem_.ram[at] != 0x8D) return w;
  const uint16_t after = static_cast<uint16_t>(at + 3);
  // An end of 0 tells run_filter_walk that the block is a subroutine and returns by itself.
  w.end = mem_.ram[after] == 0x60 ? 0 : after;
  w.present = true;
  return w;
}

void LivePlayer::run_filter_walk(const FilterWalk& w) noexcept {
  // A stopped program (position 0) only writes the registers: nothing to run.
  if (!w.present || fault_len_ != 0 || mem_.ram[w.position] == 0) return;
  if (w.end == 0) {
    routine(w.start, mem_, cpu_);
    return;
  }
  const std::array<uint16_t, 1> stops{w.end};
  // Inline code has no rts to return by, so it runs up to the first address after the block. This
  // goes around routine, which is why the fault is tested above and recorded below.
  auto ok = cpu_.run_until(mem_, w.start, std::span<const uint16_t>(stops.data(), stops.size()));
  if (!ok) set_fault(ok.error());
}

// Does for a note passed over by the seek what its instrument does to the filter: starts its
// program. It applies only to players with one plain filter program, and unless FILTER_ANY is set
// only the owning voice counts; pk.owner is a voice offset (0, 7 or 14), hence 7 * v.
void LivePlayer::start_instrument_filter(uint8_t v, uint8_t instrument) noexcept {
  const pack3::Packed& pk = image_->packed;
  if (!pk.axes.FILTER || pk.axes.FILT_PAGES || pk.axes.MS_FILT) return;
  if (!pk.axes.FILTER_ANY && 7 * v != pk.owner) return;
  const Addr fstep = sym("play.fstep"), ftime = sym("play.ftime");
  const pack3::Bytes& table = pk.instrument_columns.ins_filt;
  if (!fstep || !ftime || instrument >= table.size()) return;
  const uint8_t program = table[instrument];
  if (program == 0) return;
  mem_.ram[static_cast<uint16_t>(*fstep + 1)] = program;
  // With no time left the filter code goes on to the new program when it next runs.
  mem_.ram[static_cast<uint16_t>(*ftime + 1)] = 0;
  if (const Addr foff = sym("foff")) mem_.ram[*foff] = 0;
}

// Goes through steps 0 to n - 1 without playing them and redoes what outlasts a step: lasting
// commands, arpeggio choices, filter routing and, if asked, the filter program. Returns for each
// voice whether an instrument change still waits for its note, and the call within the frame where
// step n falls. The live memory must have been rewound first.
std::pair<std::array<uint8_t, 3>, uint8_t> LivePlayer::fast_forward(uint32_t n,
                                                                    std::vector<uint32_t>* list,
                                                                    bool walk_filter) noexcept {
  const pack3::Packed& pk = image_->packed;
  const bool inst_ms = pk.axes.MULSPEED && pk.axes.MS_SCHED;
  const uint8_t calls = inst_ms ? 1 : std::max<uint8_t>(1, calls_per_frame());
  const bool routing = vars_.flt_rout && vars_.v_newins && vars_.ins_gt;
  // The filter program runs on through the steps as the player runs it, a frame at a time:
  // once at the start of each step's first frame (before the step's notes and commands), then
  // on the step's later frames. Only with the song stepping once a frame.
  const FilterWalk walk = walk_filter && calls == 1 ? filter_walk() : FilterWalk{};
  // p is the place in the swing program and c the call within a frame, both as of step last. s +
  // (step - q) is the number of steps since the swing program last restarted.
  uint8_t p = 0, c = 0;
  uint32_t last = 0, s = 0, q = 0;
  std::array<uint8_t, 3> acc_new{}, acc_tie{};
  // Moves the clock on by k steps. It is called just before the commands of a step, so steps
  // already passed are timed at their own speed and not at the new one. When nobody needs the
  // timing it does nothing, which keeps long seeks short.
  auto advance = [&](uint32_t k) {
    if (calls < 2 && !list && !walk.present) return;
    const uint8_t len = swing_length();
    for (uint32_t j = 0; j < k; ++j) {
      const uint32_t d = speed_at(p);
      if (list) list->push_back(list->back() + d + 1);  // reserved by tick_frames
      // With 2 calls a frame and speed byte 2 a step takes 3 calls, so the steps begin in calls 0,
      // 1, 0 and so on.
      c = static_cast<uint8_t>((c + d + 1) % calls);
      p = (p + 1u < len) ? static_cast<uint8_t>(p + 1) : 0;
    }
  };
  for (uint32_t t = 0; t < n; ++t) {
    run_filter_walk(walk);
    for (uint8_t v = 0; v < 3; ++v) {
      auto pos = hostidx::position(*index_, v, t);
      if (!pos || !pos->record) continue;
      const hostidx::SeqTick& r = *pos->record;
      // Commands and notes belong to an event's first step: a duration of 4 starts with 3 ticks
      // left, and the other three steps are passed over.
      if (uint32_t{r.ticks_left} + 1 != r.duration) continue;
      if (t > last) {
        advance(t - last);
        last = t;
      }
      // The note starts before its commands run (a cutoff start then offsets the program).
      if (walk.present && r.note >= 1 && r.note <= 125 && !r.tie) start_instrument_filter(v, pos->instrument);
      for (uint8_t cmd : {r.cmd1, r.cmd2}) {
        if (cmd == 0 || !routines_.apply_cmd) continue;
        const std::size_t row = cmd - 1u;
        if (row >= pk.command_rows.size()) continue;
        const pack3::PlayerCommandRow& cr = pk.command_rows[row];
        const uint8_t k = cr.handler;
        // The arpeggio commands are worked out here and poked directly: 28 selects p1, 29 selects
        // p1 + 1, both with speed p2, and 30 and 31 clear selection and speed.
        if (k >= 28 && k <= 31 && vars_.v_arpsel && vars_.v_arpsspd) {
          const uint8_t sel = k == 28 ? static_cast<uint8_t>(cr.p1)
                            : k == 29 ? static_cast<uint8_t>(cr.p1 + 1) : 0;
          const uint8_t spd = k <= 29 ? static_cast<uint8_t>(cr.p2) : 0;
          poke(static_cast<uint16_t>(*vars_.v_arpsel + 7 * v), sel);
          poke(static_cast<uint16_t>(*vars_.v_arpsspd + 7 * v), spd);
        } else if (global_kind(k)) {
          // Handler 6 restarts the swing program, so both the place and the step count begin
          // again. For the others the count so far moves into s, because q is set to this step
          // below.
          if (k == 6) {
            p = 0;
            s = 0;
          } else {
            s += t - q;
          }
          // The player's own routine does the work, with the voice offset in X and the command
          // number, counted from 1, in Y.
          cpu_.x = static_cast<uint8_t>(7 * v);
          cpu_.y = cmd;
          routine(*routines_.apply_cmd, mem_, cpu_);
          q = t;
        }
      }
      // An instrument decides whether its voice goes through the filter, but only when an untied
      // note starts with it. The change is therefore gathered over events and used up by the next
      // such note; a tied note leaves it waiting.
      if (routing) {
        acc_new[v] |= r.sets_instr;
        acc_tie[v] |= r.tie;
        if (r.note >= 1 && r.note <= 125) {
          if (acc_tie[v] == 0 && (acc_new[v] & 1)) {
            const uint8_t bit = static_cast<uint8_t>(1u << v);
            uint8_t& fr = mem_.ram[*vars_.flt_rout];
            const uint8_t gt = mem_.ram[static_cast<uint16_t>(*vars_.ins_gt + pos->instrument)];
            // Bit 7 of the instrument's ins_gt byte routes the voice through the filter. The
            // player's control operand is refreshed along with the variable, so the two agree.
            fr = (gt & 0x80) ? (fr | bit) : (fr & ~bit);
            if (vars_.flt_last && vars_.operands[kFctl])
              mem_.ram[*vars_.operands[kFctl]] = fr | mem_.ram[*vars_.flt_last];
            acc_new[v] = 0;
          }
          acc_tie[v] = 0;
        }
      }
    }
    // The seek leaves the player as after the frame that follows step n - 1's first frame
    // (the speed counter reloaded): of the last step, that one frame more.
    if (walk.present) {
      if (t > last) {
        advance(t - last);
        last = t;
      }
      // A speed byte of 5 is a step of six frames: one run was made at the top of the loop and
      // five follow here.
      for (uint32_t f = t + 1 < n ? speed_at(p) : 1; f > 0; --f) run_filter_walk(walk);
    }
  }
  advance(n - last);
  const uint8_t len = swing_length();
  // With a swing length of 3, a restart at step 4 and n = 9, five steps have passed and the place
  // is 2.
  mem_.ram[vars_.swing_idx] = len == 0 ? 0 : static_cast<uint8_t>((s + n - q) % len);
  return {acc_new, c};
}

// Puts a voice's reading position into the event that covers the tick. It returns whether there is
// such an event and how many ticks it has left; with 0 left the caller has to decide whether the
// next event must be fetched already. It also writes $FE to v_gate, so callers that keep a note
// sounding save the gate first.
std::pair<bool, uint8_t> LivePlayer::seek_voice(uint8_t voice, uint32_t tick) noexcept {
  if (!image_ || voice > 2) return {false, 0};
  auto pos = hostidx::position(*index_, voice, tick);
  if (!pos || !pos->record) return {false, 0};
  const hostidx::OrderEntry& e = index_->voices[voice][pos->entry];
  const hostidx::SeqTick& r = *pos->record;
  // The record is the state after the event's own fetch, which the player did before the event
  // began: the sequence pointer already stands at the next event, and when the event was its
  // sequence's last (next offset 0) the order list has moved on to the following entry.
  const bool own = r.next_event != 0;
  const uint8_t olpos = own ? e.orderlist : e.next_orderlist;
  const uint8_t seq = own ? e.seq : e.next_seq;
  const uint8_t trans = own ? e.transpose : e.next_transpose;
  auto put = [&](uint16_t var, uint8_t value) { poke(static_cast<uint16_t>(var + 7 * voice), value); };
  put(vars_.v_olpos, olpos);
  // Under SEQ_ABS the position is the event's offset in the sequences' one page, and v_seqlo
  // stays 0 (under PULSE_SKIP_SEQ it holds the byte after the event, 0 after a sequence's
  // last); else the offset in the sequence, from its pointer.
  const uint8_t lo = mem_.ram[static_cast<uint16_t>(vars_.seq_lo + seq)];
  const bool abs = image_->packed.seq_abs;
  uint8_t after = 0;
  if (abs && own && image_->packed.axes.PULSE_SKIP_SEQ) {
    const uint16_t page = static_cast<uint16_t>(image_->symbols.get("streams").value_or(0) & 0xFF00);
    after = mem_.ram[static_cast<uint16_t>(page + uint8_t(lo + r.next_event))];
  }
  put(vars_.v_seqlo, abs ? after : lo);
  // With page operands $20, $40 and $FF, sequence $50 passes the first compare and not the second,
  // so its page is $21.
  uint8_t hi = 0;
  if (vars_.seq_hi) hi = mem_.ram[static_cast<uint16_t>(*vars_.seq_hi + seq)];
  else if (const auto& k = vars_.seq_pages)  // SEQ_HI_K: seqnext's compares
    hi = static_cast<uint8_t>((*k)[0] + (seq >= (*k)[1]) + (seq >= (*k)[2]));
  put(vars_.v_seqhi, hi);
  put(vars_.v_pattptr, abs ? static_cast<uint8_t>(lo + r.next_event) : r.next_event);
  put(vars_.v_dur, r.ticks_left);
  put(vars_.v_newdur, static_cast<uint8_t>(r.duration - 1));
  if (vars_.v_trans) put(*vars_.v_trans, trans);
  put(vars_.v_instr, pos->instrument);
  put(vars_.v_gate, 0xFE);
  for (uint8_t i = 0; i < vars_.new_event_count; ++i) put(vars_.new_event_vars[i], 0);
  // the speed the sequence's glides at the last speed read from here on
  if (vars_.v_newglide) put(*vars_.v_newglide, r.glide_byte);
  return {true, r.ticks_left};
}

// Runs the player's fetch for one voice. The early form stops as soon as the code reaches a label
// where the event has been read and the voice's sound work would begin, so the note now sounding
// is not disturbed.
void LivePlayer::fetch_voice(uint8_t v, bool early) noexcept {
  cpu_.x = static_cast<uint8_t>(7 * v);
  if (!early) {
    routine(routines_.fetch, mem_, cpu_);
    return;
  }
  auto pulse = sym("pulse"), loadregs = sym("loadregs");
  if (!pulse) return set_fault(no_name("pulse"));
  if (!loadregs) return set_fault(no_name("loadregs"));
  // The fetch can leave by several ways depending on how the player was packed, so the stops that
  // exist are gathered and n tells how many are valid.
  std::array<uint16_t, 4> stops{*pulse, *loadregs, 0, 0};
  std::size_t n = 2;
  if (auto a = sym("chan.fx")) stops[n++] = *a;
  if (auto a = sym("pulse.pgo")) stops[n++] = *a;
  if (fault_len_ != 0) return;
  auto ok = cpu_.run_until(mem_, routines_.fetch, std::span<const uint16_t>(stops.data(), n));
  if (!ok) set_fault(ok.error());
}

// Places the voices in step t, so that t + 1 is the next to begin, and fetches the following event
// where the player would already have done so. With keep_frame the song stays inside the running
// step, a is the present speed counter (0 if just run out), and fetches are early ones. align and
// c fit the counter to a seek's place in the frame.
void LivePlayer::place_voices(uint32_t t, bool keep_frame, uint8_t a, bool align,
                              uint8_t c) noexcept {
  uint32_t e = speed_at(mem_.ram[vars_.swing_idx]);
  if (e < 2) e = 1;
  const pack3::Packed& pk = image_->packed;
  const bool inst_ms = pk.axes.MULSPEED && pk.axes.MS_SCHED;
  const uint32_t f = calls_per_frame();
  if (align && f >= 2 && !inst_ms) {
    // Lengthens the wait so that e - 1 leaves remainder c when divided by f, which makes the step
    // begin in the right call of a frame. With f = 2, c = 1 and e = 3 it becomes 4. The line below
    // takes a whole frame of calls off again, which keeps that remainder.
    e += (c + f - ((e - 1) % f)) % f;
    if (e >= 129) e -= f;
  }
  mem_.ram[vars_.speed_counter] = static_cast<uint8_t>(e);
  if (a == 0) a = e >= 255 ? 255 : static_cast<uint8_t>(e + 1);
  const uint32_t threshold = keep_frame ? a : e;
  uint32_t counted = 0;
  for (uint8_t v = 0; v < 3; ++v) {
    if (vars_.idle & (1u << v)) continue;
    const uint8_t l = vars_.v_ndl ? peek_voice(*vars_.v_ndl, v) : 0;
    // A voice with v_ndl set has more pending than its position shows, so it is fetched here
    // whatever its v_gt, and the pending byte is carried across.
    if (keep_frame && vars_.v_ndl && vars_.v_ndlg && l != 0) {
      const uint16_t gt_at = static_cast<uint16_t>(vars_.v_gt + 7 * v);
      const uint8_t saved_gt = mem_.ram[gt_at];
      // With bit $40 the event change has not happened yet, so the voice is put one step earlier,
      // or at the song's start when there is none.
      if (!(l & 0x40)) seek_voice(v, t);
      else if (t > 0) seek_voice(v, t - 1);
      else if (init_scratch()) voice_to_start(v);
      const uint16_t ndl_at = static_cast<uint16_t>(*vars_.v_ndl + 7 * v);
      if (l & 0x80) {
        mem_.ram[ndl_at] = l;
      } else {
        mem_.ram[ndl_at] = 0;
        mem_.ram[gt_at] = peek_voice(*vars_.v_ndlg, v);
      }
      fetch_voice(v, true);
      if (l & 0x40) {
        // If the fetched event has v_ndl set as well, the old byte goes back and the duration is
        // ended, so the change still comes at the next step. If not, the voice is placed in step t
        // like an ordinary one, with its own v_gt.
        if (mem_.ram[ndl_at] != 0) {
          mem_.ram[ndl_at] = l;
          poke(static_cast<uint16_t>(vars_.v_dur + 7 * v), 0);
        } else {
          mem_.ram[gt_at] = saved_gt;
          auto [found, dur] = seek_voice(v, t);
          if (found && dur == 0 && (saved_gt == 0 || saved_gt >= a)) fetch_voice(v, true);
        }
      }
      ++counted;
      continue;
    }
    auto [found, dur] = seek_voice(v, t);
    const uint8_t gt = peek_voice(vars_.v_gt, v);
    // An event with ticks left needs no fetch. At its last tick the next event is due once the
    // counter has passed v_gt, the same rule apply_loop uses.
    if (found && dur == 0 && (gt == 0 || gt >= threshold)) {
      fetch_voice(v, keep_frame);
      ++counted;
    }
  }
  loop_keyed_ = counted;
}

// Leaves the player so that step n is the next to begin, with the lasting settings of the steps
// before it. No note sounds on from before: the voices come back with their gates off.
void LivePlayer::seek(uint32_t n) noexcept {
  if (!image_) return;
  if (n == 0) {
    restart();
  } else {
    rewind();
    auto [acc, phase] = fast_forward(n, nullptr, true);
    // An instrument change that no note has used up must still reach the next note, so it goes
    // back into the player's flag.
    if (vars_.v_newins)
      for (uint8_t v = 0; v < 3; ++v) poke(static_cast<uint16_t>(*vars_.v_newins + 7 * v), acc[v]);
    place_voices(n - 1, false, 0, true, phase);
    if (vars_.ms_i) mem_.ram[*vars_.ms_i] = 0;
  }
  // The filter runs and fetches above wrote registers that are not to be heard.
  mem_.log.clear();
  steps_started_ = n;
  looped_on_.reset();
  stop_pending_ = ended_ = false;
  // ended_ was just cleared, but a fault outlives a seek, so the player must stay stopped.
  if (fault_len_ != 0) ended_ = true;
}

// Places the voices anew at the current step while their notes sound on, for use after the image
// has changed under them. Returns true when no step had begun and the song was restarted instead.
bool LivePlayer::resync() noexcept {
  if (!image_) return false;
  if (steps_started_ == 0) {
    // Looped back to the start as the lap's last step began: that step still plays, so the
    // player is placed on it again and loops back as it did.
    if (looped_on_ && loop_range && loop_range->first == 0 && loop_range->second > 0) {
      // The inner call cannot come back here, since the step count is now above 0. apply_loop then
      // sees the end of the range reached and repeats the jump on the new data.
      steps_started_ = loop_range->second;
      resync();
      apply_loop();
      return false;
    }
    restart();
    return true;
  }
  const uint8_t sc = mem_.ram[vars_.speed_counter], sw = mem_.ram[vars_.swing_idx];
  // rewind resets the code, and the running place of the filter program lives in its operands, so
  // they are saved first. The swing operands are left out because fast_forward derives them again
  // from the commands.
  std::array<std::optional<std::pair<uint16_t, uint8_t>>, kCodeOperands.size()> saved{};
  for (std::size_t i = 0; i < kCodeOperands.size(); ++i) {
    const CodeOperand& op = kCodeOperands[i];
    if (std::string_view(op.label) == "play.swld" || std::string_view(op.label) == "play.swlen")
      continue;
    if (auto a = sym(op.label)) {
      const uint16_t at = static_cast<uint16_t>(*a + op.offset);
      saved[i] = std::pair{at, mem_.ram[at]};
    }
  }
  // The resonance a filter program's mode row left stays, as the filter control does: the
  // fast-forward replays only the FLTs over it.
  const uint8_t last = vars_.flt_last ? mem_.ram[*vars_.flt_last] : 0;
  rewind();
  // Put back before the fast-forward so that commands work on the present values.
  for (const auto& s : saved)
    if (s) mem_.ram[s->first] = s->second;
  if (vars_.flt_last) mem_.ram[*vars_.flt_last] = last;
  const Addr foff = sym("foff");
  const uint8_t foff_byte = foff ? mem_.ram[*foff] : 0;
  fast_forward(steps_started_);
  for (std::size_t i = 0; i < kCodeOperands.size(); ++i) {
    const std::string_view l = kCodeOperands[i].label;
    // Second restore, for the operands that hold a running filter program's place, which commands
    // passed over may have started afresh. The others (play.fctl, play.ftype, play.fvol) keep what
    // the commands set.
    const bool walker = l == "play.r1" || l == "play.r2" || l == "play.r3" || l == "play.r5" ||
                        l == "play.r6" || l == "play.fcut" || l == "play.fset" ||
                        l == "play.fstep" || l == "play.ftime" || l == "play.fnext" ||
                        l == "play.fjump";
    if (walker && saved[i]) mem_.ram[saved[i]->first] = saved[i]->second;
  }
  if (foff) mem_.ram[*foff] = foff_byte;
  std::array<uint8_t, 3> gates{};
  for (uint8_t v = 0; v < 3; ++v) gates[v] = peek_voice(vars_.v_gate, v);
  place_voices(steps_started_ - 1, true, sc, false, 0);
  for (uint8_t v = 0; v < 3; ++v) poke(static_cast<uint16_t>(vars_.v_gate + 7 * v), gates[v]);
  mem_.ram[vars_.speed_counter] = sc;
  mem_.ram[vars_.swing_idx] = sw;
  // The hook depends on the speed counter, so it is set after the counter is back.
  repoint_ndl();
  mem_.log.clear();
  return false;
}

// Rewrites two spots of the player's code to match the voices' v_ndl bytes, as a fresh or moved
// image has them in its resting form. A reload pending with the counter running sends the branch
// to play.ndlp; one pending at counter 0 makes the hook a call; otherwise both rest.
void LivePlayer::repoint_ndl() noexcept {
  if (!image_ || image_->symbols.empty() || !vars_.v_ndl) return;
  // The reload hook: an absolute load ($AD) or, with a reload pending, a call ($20). The
  // player names it play.ndlh; play.nrl is the older name.
  Addr nrl = sym("play.ndlh");
  if (!nrl) nrl = sym("play.nrl");
  auto bplop = sym("play.bplop"), ndlp = sym("play.ndlp"), plain = sym("play.plain");
  if (!nrl || !bplop || !ndlp || !plain) return;
  bool pending = false;
  for (uint8_t v = 0; v < 3; ++v) pending = pending || (peek_voice(*vars_.v_ndl, v) & 0x40);
  uint16_t target = *plain;
  uint8_t op = 0xAD;
  if (pending) {
    if (mem_.ram[vars_.speed_counter] != 0) target = *ndlp;
    else op = 0x20;
  }
  mem_.ram[*nrl] = op;
  // A 6502 branch counts from the address after its two bytes: from $1000 to $1010 the operand is
  // $0E.
  mem_.ram[static_cast<uint16_t>(*bplop + 1)] = static_cast<uint8_t>(target - *bplop - 2);
}

// The player's memory holds packed record numbers, which a new image may deal out differently.
// Each is translated through the song instrument. With old records for instruments 1, 2, 2 and
// number 2, it is the second record of instrument 2, so in new records 0, 1, 2, 2 it becomes 3.
void LivePlayer::renumber_instruments(const pack3::PlayerImage& o,
                                      const pack3::PlayerImage& n) noexcept {
  const auto& old_recs = o.packed.images.records;
  const auto& new_recs = n.packed.images.records;
  if (old_recs.size() == new_recs.size() &&
      std::equal(old_recs.begin(), old_recs.end(), new_recs.begin(),
                 [](const auto& a, const auto& b) { return a.instrument == b.instrument; }))
    return;
  for (uint8_t v = 0; v < 3; ++v)
    for (uint16_t var : {vars_.v_snd, vars_.v_instr}) {
      uint8_t& h = mem_.ram[static_cast<uint16_t>(var + 7 * v)];
      if (h >= old_recs.size()) continue;
      const uint8_t song = old_recs[h].instrument;
      std::size_t k = 0;
      for (std::size_t i = 0; i < h; ++i) k += old_recs[i].instrument == song;
      std::optional<std::size_t> first, kth;
      std::size_t seen = 0;
      for (std::size_t i = 0; i < new_recs.size(); ++i)
        if (new_recs[i].instrument == song) {
          if (!first) first = i;
          if (seen++ == k) {
            kth = i;
            break;
          }
        }
      // When the new image has fewer records of the instrument the first one serves; when it has
      // none, the number stays.
      if (kth) h = static_cast<uint8_t>(*kth);
      else if (first) h = static_cast<uint8_t>(*first);
    }
}

// Exchanges the image under a sounding player, carrying the state variables and code operands over
// by name. After success ref holds the old image. The result true means that the carried positions
// may no longer fit and the voices have to be placed again, which resync does; on an error the
// running player is as before.
morvane::Result<bool> LivePlayer::swap_image(ImageRef& ref) noexcept {
  const pack3::PlayerImage* img = player_image(ref.get());
  if (!image_) return fail("the player holds no image");
  if (!img || img->symbols.empty() || !img->symbols.get("init")) return fail(no_name("init"));
  if (img->memory.size() != 65536) return fail("the player image is not 65,536 bytes");
  // Everything that can refuse is resolved before a byte of the live memory changes.
  auto routines = PlayerRoutines::resolve(img->symbols);
  if (!routines) return fail(routines.error());
  auto vars = PlayerVars::resolve(*img);
  if (!vars) return fail(vars.error());
  if (!img->host_index) return fail(img->host_index_error);
  if (vars->state_end < vars->state_begin || std::size_t(vars->state_end - vars->state_begin) > kStateMax)
    return fail("the player's state section is out of range");
  // carry_rate_classes runs after the point of no return and has no way to report an error, so the
  // tables it reads are checked here.
  if (img->symbols.get("v_rc")) {
    if (!img->symbols.get("ms_vc"))
      return fail("MS_CLASS's voice classes (`ms_vc`) are not in the player");
    bool lanes = false;
    for (const MsLane& lane : kMsLanes)
      if (img->symbols.get(lane.var)) {
        lanes = true;
        if (auto at = blob_address(*img, lane.table); !at) return fail(at.error());
      }
    if (auto at = blob_address(*img, lanes ? "ins_rprof" : "ins_rc"); !at) return fail(at.error());
  }
  if (img->symbols.get("v_vstlo") && !img->symbols.get("v_fx")) return fail(no_name("v_fx"));
  const pack3::PlayerImage& old = *image_;
  // The operands as they stand, by the old image's labels.
  std::array<std::optional<uint8_t>, kCodeOperands.size()> operands{};
  for (std::size_t i = 0; i < kCodeOperands.size(); ++i)
    if (auto a = old.symbols.get(kCodeOperands[i].label))
      operands[i] = mem_.ram[static_cast<uint16_t>(*a + kCodeOperands[i].offset)];
  // The new player's fresh state, made in the scratch memory.
  std::memcpy(scratch_.ram.data(), img->memory.data(), 65536);
  scratch_.log.clear();
  cpu6502::Cpu6502 scratch_cpu;
  // Run directly and not through routine, so an init that fails refuses the swap without putting a
  // fault on the player still sounding.
  if (auto ok = scratch_cpu.run_call(scratch_, *img->symbols.get("init")); !ok)
    return fail(ok.error());
  scratch_.log.clear();
  // From here on the swap cannot fail.
  const uint32_t code_from = img->player_addr;
  // Covers code and blob; the state section is handled apart below, since it holds what must
  // survive.
  const uint32_t code_to = std::min<uint32_t>(65536, uint32_t{img->blob_addr} + img->blob.size());
  for (uint32_t a = code_from; a < code_to; ++a) mem_.ram[a] = scratch_.ram[a];
  // the frequency table the new image's init builds below its code (FREQ_GEN, FREQ_SEED)
  if (auto table = img->symbols.get("freq_lo"); table && img->builds_freq_table())
    for (uint32_t a = *table; a < uint32_t{*table} + 256 && a < 65536; ++a) mem_.ram[a] = scratch_.ram[a];
  std::array<StateSym, kStateSyms> old_syms{}, new_syms{};
  const std::size_t no = state_symbols(old, vars_.state_begin, vars_.state_end, old_syms);
  const std::size_t nn = state_symbols(*img, vars->state_begin, vars->state_end, new_syms);
  // With equal bounds and the same names at the same addresses, the live state fits the new player
  // byte for byte and is left in place.
  bool same_state = vars->state_begin == vars_.state_begin && vars->state_end == vars_.state_end &&
                    no == nn;
  for (std::size_t i = 0; same_state && i < no; ++i)
    same_state = old_syms[i].first == new_syms[i].first && *old_syms[i].second == *new_syms[i].second;
  bool changed = false;
  if (same_state) {
    // (a change of SEQ_ABS reads the carried positions another way, and a blob moved whole
    // leaves the carried sequence pages and pointers in the old one: the voices are placed anew)
    changed = old.sections != img->sections || old.packed.seq_abs != img->packed.seq_abs ||
              old.blob_addr != img->blob_addr;
  } else {
    for (std::size_t i = 0; i < no; ++i) {
      const uint16_t from = old_syms[i].first;
      // A variable reaches up to the next symbol, or to the section's end for the last one. Where
      // several names share an address, the earlier ones have length 0 and the last by name
      // carries the bytes.
      const uint16_t to = i + 1 < no ? old_syms[i + 1].first : vars_.state_end;
      auto at = img->symbols.get(*old_syms[i].second);
      if (!at) continue;
      for (uint32_t k = 0; from + k < to; ++k) {
        const uint32_t dst = *at + k;
        if (dst >= vars->state_begin && dst < vars->state_end)
          scratch_.ram[dst] = mem_.ram[from + k];
      }
    }
    for (uint32_t a = vars->state_begin; a < vars->state_end; ++a) mem_.ram[a] = scratch_.ram[a];
    // The snapshots follow the old layout, so offsets of the new one would read other variables.
    last_.present = older_.present = false;
    changed = true;
  }
  for (std::size_t i = 0; i < kCodeOperands.size(); ++i) {
    if (!operands[i]) continue;
    const CodeOperand& op = kCodeOperands[i];
    auto at_new = img->symbols.get(op.label);
    if (!at_new) continue;
    const uint16_t na = static_cast<uint16_t>(*at_new + op.offset);
    uint8_t byte = *operands[i];
    if (op.page)
      if (auto at_old = old.symbols.get(op.label))
        byte = static_cast<uint8_t>(
            byte + img->memory[na] - old.memory[static_cast<uint16_t>(*at_old + op.offset)]);
    mem_.ram[na] = byte;
  }
  const bool had_regbuf = vars_.regbuf.has_value();
  // From here vars_ means the new player's addresses, which the carry functions rely on. They run
  // in a fixed order: vibrato compares records by the old numbers, so it precedes the renumbering,
  // while rate classes need the new ones.
  vars_ = *vars;
  carry_bend_effects(old, *img);
  carry_vibrato(old, *img);
  std::array<uint8_t, 3> old_sounds{};
  // carry_arpeggios needs the old number to find the old program and the new one for the new
  // program, so the old ones are kept from the renumbering.
  for (uint8_t v = 0; v < 3; ++v) old_sounds[v] = peek_voice(vars_.v_snd, v);
  renumber_instruments(old, *img);
  carry_arpeggios(old, *img, old_sounds);
  carry_rate_classes(*img);
  restep_vibrato(*img);
  const ChordSlots old_chord_slots = old.packed.arp_rows;
  std::swap(ref_, ref);
  image_ = img;
  index_ = &*img->host_index;
  routines_ = *routines;
  state_len_ = static_cast<std::size_t>(vars_.state_end - vars_.state_begin);
  if (!had_regbuf && vars_.regbuf)
    for (uint8_t r = 0; r < 25; ++r) mem_.ram[static_cast<uint16_t>(*vars_.regbuf + r)] = regs_[r];
  // A player without timed vibrato or curves never steps or clears the vibrato phase: it holds
  // 0 from init, and a phase kept from the player before would come back with the next swap.
  if (!img->symbols.get("vib_timed"))
    for (uint8_t v = 0; v < 3; ++v) poke(static_cast<uint16_t>(vars_.v_vibtime + 7 * v), 0);
  repoint_ndl();
  // The blob copied above brought its own arpeggio table, so chords poked by hand must be written
  // again, now that image_ is the new one.
  reapply_arp_chords(true, old_chord_slots);
  return changed;
}

// Effect numbers are distances in a table that differs between players, so a running bend has to
// be renumbered; one the new player lacks is ended with 0.
void LivePlayer::carry_bend_effects(const pack3::PlayerImage& o, const pack3::PlayerImage& n) noexcept {
  const auto from = bend_fx_numbers(o), to = bend_fx_numbers(n);
  if (from == to) return;
  for (uint8_t v = 0; v < 3; ++v) {
    uint8_t& fx = mem_.ram[static_cast<uint16_t>(vars_.v_fx + 7 * v)];
    for (std::size_t k = 0; k < 3; ++k)
      if (from[k] && fx == *from[k]) {
        fx = to[k].value_or(0);
        // One translation is enough: mapping 8, 9, 10 to 9, 10, 11 without the break would turn an
        // 8 into 11.
        break;
      }
  }
}

// Lets a sounding note take over an edited vibrato. It acts only where the voice still has the old
// instrument's own values, so a vibrato set by a command is left alone.
void LivePlayer::carry_vibrato(const pack3::PlayerImage& o, const pack3::PlayerImage& n) noexcept {
  const pack3::InstrumentColumns& oc = o.packed.instrument_columns;
  const pack3::InstrumentColumns& nc = n.packed.instrument_columns;
  const auto depth = n.symbols.get("v_vdepth"), delay = n.symbols.get("v_vibdelay");
  if (!nc.ins_vdepth || !depth || !delay) return;
  const auto& orec = o.packed.images.records;
  const auto& nrec = n.packed.images.records;
  // The columns may differ in length, so an index must lie within the shortest of them.
  const std::size_t ocount = std::min({orec.size(), oc.ins_fx.size(), oc.ins_vparam.size(), oc.ins_vdelay.size()});
  const std::size_t ncount = std::min({nrec.size(), nc.ins_fx.size(), nc.ins_vparam.size(),
                                       nc.ins_vdelay.size(), nc.ins_vdepth->size()});
  const uint8_t bend = first_bend_fx(n);
  for (uint8_t v = 0; v < 3; ++v) {
    const auto at = [v](uint16_t var) { return static_cast<uint16_t>(var + 7 * v); };
    uint8_t& fx = mem_.ram[at(vars_.v_fx)];
    uint8_t& param = mem_.ram[at(vars_.v_param)];
    uint8_t& vdepth = mem_.ram[at(*depth)];
    uint8_t& vdelay = mem_.ram[at(*delay)];
    if (fx >= bend) continue;
    const auto take_new = [&](std::size_t c) {
      param = nc.ins_vparam[c];
      vdepth = (*nc.ins_vdepth)[c];
      // Bit 7 comes from the new instrument, while the low seven bits are the delay already
      // counting down and are kept.
      vdelay = static_cast<uint8_t>((nc.ins_vdelay[c] & 0x80) | (vdelay & 0x7F));
    };
    const uint8_t kind = fx & 7;
    for (uint16_t var : {vars_.v_snd, vars_.v_instr}) {
      const uint8_t c = mem_.ram[at(var)];
      if (c >= ocount || c >= ncount || orec[c].instrument != nrec[c].instrument) continue;
      // Kinds 1, 4 and 7 are running vibratos. Parameter, depth and the top bit of the delay must
      // all match the old record, and the new one must have a vibrato or no effect; otherwise the
      // voice's other record number is tried.
      if (kind == 1 || kind == 4 || kind == 7) {
        if (oc.ins_fx[c] != 1 || nc.ins_fx[c] > 1 || !oc.ins_vdepth || c >= oc.ins_vdepth->size())
          continue;
        if (oc.ins_vparam[c] != param || (*oc.ins_vdepth)[c] != vdepth ||
            ((oc.ins_vdelay[c] ^ vdelay) & 0x80) != 0)
          continue;
        if (nc.ins_fx[c] == 0) fx = 0;
        else take_new(c);
        break;
      }
      // A note without effect takes up a vibrato only when its instrument had none and has just
      // gained one.
      if (fx == 0) {
        if (oc.ins_fx[c] != 0 || nc.ins_fx[c] != 1) continue;
        take_new(c);
        fx = 7;  // the vibrato entry that works out its step first
        break;
      }
    }
  }
}

void LivePlayer::carry_arpeggios(const pack3::PlayerImage& o, const pack3::PlayerImage& n,
                                 const std::array<uint8_t, 3>& old_sounds) noexcept {
  const auto speed = n.symbols.get("v_arpspd");
  if (!vars_.v_arpptr || !vars_.v_arpoff || !speed) return;
  const Addr oatab = blob_section(o, "atab"), oarp = blob_section(o, "ins_arp");
  const Addr natab = blob_section(n, "atab"), narp = blob_section(n, "ins_arp"),
             nspd = blob_section(n, "ins_arpspd");
  if (!oatab || !oarp || !natab || !narp || !nspd) return;
  const std::size_t ocount = o.packed.images.records.size(), ncount = n.packed.images.records.size();
  const std::span<const uint8_t> omem(o.memory), nmem(n.memory);
  for (uint8_t v = 0; v < 3; ++v) {
    const uint8_t h = old_sounds[v];
    if (h >= ocount) continue;
    const uint8_t ostart = omem[static_cast<uint16_t>(*oarp + h)];
    if (ostart == 0) continue;
    const auto oprog = arp_program(omem, *oatab, ostart);
    if (!oprog) continue;
    uint8_t& ptr = mem_.ram[static_cast<uint16_t>(*vars_.v_arpptr + 7 * v)];
    // A pointer outside the old instrument's program is playing something else, such as a
    // command's chord, and stays.
    if (ptr < oprog->lower || ptr > oprog->end) continue;
    const uint8_t k = peek_voice(vars_.v_snd, v);
    if (k >= ncount) continue;
    const uint8_t nstart = nmem[static_cast<uint16_t>(*narp + k)];
    if (nstart == 0) {
      ptr = 0;
      poke(static_cast<uint16_t>(*vars_.v_arpoff + 7 * v), 0);
      continue;
    }
    const auto nprog = arp_program(nmem, *natab, nstart);
    if (!nprog) continue;
    // Keeps the place within the program: with the old lower entry 5, pointer 6 and the new lower
    // entry 9 it becomes 10. A place at or past the new end mark starts the program over.
    const unsigned moved = unsigned{ptr} - oprog->lower + nprog->lower;
    ptr = moved >= nprog->end ? nstart : static_cast<uint8_t>(moved);
    poke(static_cast<uint16_t>(*speed + 7 * v), nmem[static_cast<uint16_t>(*nspd + k)]);
  }
}

// Works the rate classes out again from the new tables and the sounding instruments instead of
// carrying the old bytes, so it must follow the renumbering.
void LivePlayer::carry_rate_classes(const pack3::PlayerImage& n) noexcept {
  const auto rc = n.symbols.get("v_rc"), vc = n.symbols.get("ms_vc");
  if (!rc || !vc) return;
  struct Lane {
    uint16_t var = 0, table = 0;
    bool counts = false;
  };
  std::array<Lane, kMsLanes.size()> lanes{};
  std::size_t count = 0;
  for (const MsLane& lane : kMsLanes)
    if (auto var = n.symbols.get(lane.var))
      if (auto table = blob_section(n, lane.table)) lanes[count++] = {*var, *table, lane.counts};
  const Addr profile = blob_section(n, count ? "ins_rprof" : "ins_rc");
  if (!profile) return;
  for (uint8_t v = 0; v < 3; ++v) {
    const auto at = [v](uint16_t var) { return static_cast<uint16_t>(var + 7 * v); };
    const uint8_t voice_class = mem_.ram[at(*vc)];
    const uint8_t p = mem_.ram[static_cast<uint16_t>(*profile + peek_voice(vars_.v_snd, v))];
    // Without lanes ins_rc holds the class itself; with them ins_rprof holds a profile number that
    // indexes each lane's table. In both cases bit 7 means that the voice's own class from ms_vc
    // is used.
    if (count == 0) {
      mem_.ram[at(*rc)] = (p & 0x80) ? voice_class : p;
      continue;
    }
    uint8_t all = 0;
    for (std::size_t i = 0; i < count; ++i) {
      uint8_t cls = mem_.ram[static_cast<uint16_t>(lanes[i].table + p)];
      if (cls & 0x80) cls = voice_class;
      mem_.ram[at(lanes[i].var)] = cls;
      if (lanes[i].counts) all |= cls;
    }
    mem_.ram[at(*rc)] = all;
  }
  const auto fc = n.symbols.get("ms_fc"), fv = n.symbols.get("ms_fv");
  if (!fc || !fv || mem_.ram[*fv] == 0) return;
  // The lowest set bit names the voice, so %100 is voice 2 at offset 14. Zero was ruled out above,
  // as it has no set bit.
  const unsigned voice = static_cast<unsigned>(std::countr_zero(mem_.ram[*fv]));
  if (voice > 2) return;
  const auto rf = n.symbols.get("v_rf");
  mem_.ram[*fc] = mem_.ram[static_cast<uint16_t>((rf ? *rf : *rc) + 7 * voice)];
}

void LivePlayer::restep_vibrato(const pack3::PlayerImage& n) noexcept {
  if (!n.symbols.get("v_vstlo")) return;
  const uint8_t bend = first_bend_fx(n);
  for (uint8_t v = 0; v < 3; ++v) {
    // Kind 4 uses a step already stored, which may not suit the new player. Bend effects are kept
    // out because their low bits do not tell a kind.
    uint8_t& fx = mem_.ram[static_cast<uint16_t>(vars_.v_fx + 7 * v)];
    if ((fx & 7) == 4 && fx < bend) fx |= 3;  // kind 7: the step is worked out again
  }
}

// Writes the kept chords into the present image's table and forgets those it has no room for.
// previous gives the slots of the image before, so a voice in the middle of its chord can be moved
// along.
void LivePlayer::reapply_arp_chords(bool move_pointers, const ChordSlots& previous) noexcept {
  for (uint8_t v = 0; v < 3; ++v) {
    KeptChord& kept = kept_chords_[v];
    if (!kept.present) continue;
    const auto poked = poke_arp_chord(v, {kept.notes.data(), kept.count}, kept.speed);
    if (!poked) {
      kept.present = false;
      continue;
    }
    if (!move_pointers || !vars_.v_arpptr || !previous) continue;
    const uint8_t old_first = (*previous)[2 * v + 1];
    uint8_t& ptr = mem_.ram[static_cast<uint16_t>(*vars_.v_arpptr + 7 * v)];
    // With the old slot at 40, the pointer at 42 and the new slot at 50, it becomes 52; a pointer
    // outside the old chord belongs to another program and stays.
    if (ptr >= old_first && ptr < old_first + poked->length)
      ptr = static_cast<uint8_t>(poked->first + (ptr - old_first));
  }
}

// A write by hand goes to three places: the log, the register copy and, where there is one, the
// player's buffer, whose next flush would otherwise bring the old value back.
void LivePlayer::write_reg(uint8_t reg, uint8_t value) noexcept {
  mem_.write(cpu_.cycles, static_cast<uint16_t>(cpu6502::kSidBase + reg), value);
  if (reg < 25) regs_[reg] = value;
  if (vars_.regbuf) mem_.ram[static_cast<uint16_t>(*vars_.regbuf + reg)] = value;
}

// Silences the voices in the mask at once: gate and waveform off, and sustain and release at 0 so
// that no tail is left. The song's position is not changed.
void LivePlayer::release_voices(uint8_t mask) noexcept {
  if (!image_) return;
  for (uint8_t v = 0; v < 3; ++v) {
    if (!(mask & (1u << v))) continue;
    poke(static_cast<uint16_t>(vars_.v_gate + 7 * v), 0xFE);
    write_reg(static_cast<uint8_t>(7 * v + 4), peek_voice(vars_.v_wave, v) & 0x0E);
    write_reg(static_cast<uint8_t>(7 * v + 6), 0);
  }
}

// Starts a note on a voice through the player's own note routine. instrument is a packed record
// number, and command is counted from 1, with 0 for none. The pending commands and accent are
// cleared first, so the note does not pick up what the sequence had fetched.
void LivePlayer::live_note(uint8_t v, uint8_t note, uint8_t instrument, uint8_t command) noexcept {
  if (!image_ || v > 2 || image_->freq_trimmed) return;
  poke(static_cast<uint16_t>(vars_.v_instr + 7 * v), instrument);
  poke(static_cast<uint16_t>(vars_.v_newacc + 7 * v), 0);
  poke(static_cast<uint16_t>(vars_.v_newcmd + 7 * v), 0);
  poke(static_cast<uint16_t>(vars_.v_newcmd2 + 7 * v), 0);
  if (command != 0) poke(static_cast<uint16_t>(vars_.v_newcmd + 7 * v), command);
  if (!routines_.tick_plain) return;
  const uint8_t ctrl = regs_[7 * v + 4];
  // The SID starts an attack when the gate goes from 0 to 1, so a gate still on is dropped first.
  if (ctrl & 1) write_reg(static_cast<uint8_t>(7 * v + 4), ctrl & 0xFE);
  cpu_.a = note;
  cpu_.x = static_cast<uint8_t>(7 * v);
  routine(*routines_.tick_plain, mem_, cpu_);
  // This call does not go through run_call, so the register copy is brought up to date here.
  for (const RegWrite& w : mem_.log)
    if (w.reg < 25) regs_[w.reg] = w.value;
}

// Changes the pitch of a note that is held, without a new attack. It answers false when there is
// no held note (v_gate not $FF) or the player lacks the routine, so the caller can start a plain
// note instead.
bool LivePlayer::live_tie(uint8_t v, uint8_t note) noexcept {
  if (!image_ || v > 2 || image_->freq_trimmed || !routines_.tick_tie || peek_voice(vars_.v_gate, v) != 0xFF)
    return false;
  for (uint16_t var : {vars_.v_newacc, vars_.v_newcmd, vars_.v_newcmd2})
    poke(static_cast<uint16_t>(var + 7 * v), 0);
  cpu_.a = note;
  cpu_.x = static_cast<uint8_t>(7 * v);
  routine(*routines_.tick_tie, mem_, cpu_);
  return true;
}

// Calls the handler of a command row directly, by its address in the cmd_lo and cmd_hi tables,
// with the voice offset in X and the row in Y. They are read from the live memory.
void LivePlayer::apply_command_row(uint8_t v, uint8_t row) noexcept {
  if (!image_) return;
  const Addr lo = blob_section(*image_, "cmd_lo"), hi = blob_section(*image_, "cmd_hi");
  if (!lo || !hi) return;
  const uint16_t handler = static_cast<uint16_t>(
      mem_.ram[static_cast<uint16_t>(*hi + row)] << 8 | mem_.ram[static_cast<uint16_t>(*lo + row)]);
  cpu_.x = static_cast<uint8_t>(7 * v);
  cpu_.y = row;
  routine(handler, mem_, cpu_);
}

// Sounds the note that would be playing at the current step had the song run up to it, by walking
// back event by event to the last struck note. False means that nothing was sounded.
bool LivePlayer::retrigger_voice(uint8_t v) noexcept {
  if (!image_ || v > 2) return false;
  const uint32_t s = steps_started_;
  auto here = hostidx::position(*index_, v, s);
  if (!here || !here->record) return false;
  const hostidx::SeqTick& now = *here->record;
  const bool is_note = now.note >= 1 && now.note <= 125;
  // The player is about to strike this note itself, so sounding it here would strike it twice.
  if (is_note && uint32_t{now.ticks_left} + 1 == now.duration && !(now.tie & 1)) return false;
  // The walk runs on the wrapped step, and never back past the loop's start on a looped pass.
  const uint64_t pass = index_->pass_ticks[v], loop = index_->loop_tick[v];
  uint64_t t = s;
  if (t >= pass) {
    if (loop >= pass) return false;
    // Steps past the first pass fold into the loop: with a pass of 64, a loop start of 16 and step
    // 70 the walk starts at 22. A loop start at or past the pass's end means the voice has no loop
    // to fold into.
    t = loop + (t - loop) % (pass - loop);
  }
  const uint64_t floor = here->looping ? loop : 0;
  std::optional<uint8_t> tied;
  for (;;) {
    auto pos = hostidx::position(*index_, v, t);
    if (!pos || !pos->record) return false;
    const hostidx::SeqTick& r = *pos->record;
    const uint8_t trans = vars_.v_trans ? index_->voices[v][pos->entry].transpose : 0;
    if (r.note == 127) return false;
    if (r.note >= 1 && r.note <= 125) {
      const uint8_t pitch = static_cast<uint8_t>(r.note + trans);
      if (r.tie & 1) {
        // Walking backwards, the first tie met is the latest pitch, so it is the one heard;
        // instrument and command still come from the struck note before it.
        if (!tied) tied = pitch;
      } else {
        uint8_t command = 0;
        for (uint8_t cmd : {r.cmd1, r.cmd2}) {
          if (cmd == 0 || cmd - 1u >= image_->packed.command_rows.size()) continue;
          if (!global_kind(image_->packed.command_rows[cmd - 1u].handler)) {
            command = cmd;
            break;
          }
        }
        const uint16_t gt = static_cast<uint16_t>(vars_.v_gt + 7 * v);
        const uint16_t in = static_cast<uint16_t>(vars_.v_instr + 7 * v);
        // live_note overwrites the instrument and the player's routine may set v_gt, yet both
        // belong to the event the sequence is reading, so they are put back.
        const uint8_t saved_gt = mem_.ram[gt], saved_instr = mem_.ram[in];
        live_note(v, tied.value_or(pitch), pos->instrument, command);
        mem_.ram[gt] = saved_gt;
        mem_.ram[in] = saved_instr;
        return true;
      }
    }
    const uint64_t len = std::max<uint8_t>(r.duration, 1);
    // Jumps over the rest of the event in one go: at t = 20 with duration 8 and 5 ticks left, the
    // event began at 18 and the walk goes on at 17.
    const uint64_t back = len - 1 - std::min<uint64_t>(r.ticks_left, len - 1);
    const uint64_t first = t > back ? t - back : 0;
    if (first <= floor) return false;
    t = first - 1;
  }
}

// Writes a chord into the slot that the image reserves for voice v: the notes, a $7F end mark, and
// a loop byte back to the first. With slot 40 and three notes, these are entries 40 to 42, 43 and
// 44. Only the live memory changes, so the next image brings its own table.
std::optional<LivePlayer::ChordPoke> LivePlayer::poke_arp_chord(uint8_t v, std::span<const uint8_t> chord,
                                                                uint8_t speed) noexcept {
  if (!image_ || v > 2 || !image_->packed.arp_rows) return std::nullopt;
  const Addr atab = blob_section(*image_, "atab"), p2 = blob_section(*image_, "cmd_p2");
  if (!atab || !p2) return std::nullopt;
  const uint8_t c = (*image_->packed.arp_rows)[2 * v], d = (*image_->packed.arp_rows)[2 * v + 1];
  // An empty chord becomes a single entry of 0, and a longer one is cut to 16 notes.
  const std::size_t n = chord.empty() ? 1 : std::min<std::size_t>(chord.size(), 16);
  // The chord, its end mark and its loop byte must all fall inside the arpeggio table.
  const std::size_t table = image_->packed.atab.size();
  if (d == 0 || std::size_t{d} + n >= table) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i)
    mem_.ram[static_cast<uint16_t>(*atab + d - 1 + i)] = chord.empty() ? 0 : chord[i];
  mem_.ram[static_cast<uint16_t>(*atab + d - 1 + n)] = 0x7F;
  mem_.ram[static_cast<uint16_t>(*atab + d + n)] = d;
  mem_.ram[static_cast<uint16_t>(*p2 + c)] = speed;
  return ChordPoke{c, d, static_cast<uint8_t>(n)};
}

// Sets the chord a voice's arpeggio command plays and remembers it, so that swap_image can write
// it again. The result is the command row that starts it, or nothing when the image has no slot
// for it.
std::optional<uint8_t> LivePlayer::set_arp_chord(uint8_t v, std::span<const uint8_t> chord,
                                                 uint8_t speed) noexcept {
  const auto poked = poke_arp_chord(v, chord, speed);
  if (!poked) return std::nullopt;
  const uint8_t d = poked->first, n = poked->length;
  if (vars_.v_arpptr) {
    uint8_t& ptr = mem_.ram[static_cast<uint16_t>(*vars_.v_arpptr + 7 * v)];
    // The range covers a slot at its longest, 16 notes with end mark and loop byte. A voice inside
    // it goes on in the new chord, held to its last note: with d = 40, three notes and the pointer
    // at 45 it becomes 42.
    if (ptr >= d && ptr <= d + 17) {
      ptr = static_cast<uint8_t>(std::min<std::size_t>(d + n - 1, ptr));
      if (auto spd = sym("v_arpspd")) poke(static_cast<uint16_t>(*spd + 7 * v), speed);
    }
  }
  KeptChord& kept = kept_chords_[v];
  // The chord may be empty while n is 1, so the smaller of the two keeps the copy within the
  // caller's notes; a kept count of 0 gives the same single entry again when it is written anew.
  kept.count = static_cast<uint8_t>(std::min<std::size_t>(chord.size(), n));
  std::copy_n(chord.begin(), kept.count, kept.notes.begin());
  kept.speed = speed;
  kept.present = true;
  return poked->row;
}

}  // namespace engine
