// The live player on songs the store packs: image swaps during note delays, and which command
// kinds a seek's fast-forward replays, each checked against a run that played there.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "sidcore/engine/callback_rig_testing.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/live_player.h"

namespace engine {
namespace {

using testing::melody_song;
using testing::song_image;

// The melody with a note delay of `frames` on every fourth step's note.
Song delayed_melody(uint8_t frames) {
  Song s = melody_song();
  for (auto& steps : s.pool)
    for (std::size_t k = 2; k * 4 < steps.size(); k += 4)
      if (steps[k * 4] != 0 && steps[k * 4] != 96)
        steps[k * 4 + 1] = static_cast<uint8_t>((steps[k * 4 + 1] & ~0x0E) | (frames << 1));
  return s;
}

using Writes = std::vector<std::tuple<uint64_t, uint8_t, uint8_t>>;
Writes frame_writes(const LivePlayer& p) {
  Writes w;
  for (const RegWrite& x : p.writes()) w.emplace_back(x.cycle - p.frame_start(), x.reg, x.value);
  return w;
}

// An edit during playback that leaves the layout as it was (the same song packed again), at
// every frame of a song whose notes wait out note delays: the swap and re-sync the callback
// makes keep every write of every frame as the unswapped run plays it.
TEST(ImageSwap, NoteDelaysInFlightSurviveASwapAtEveryFrame) {
  for (uint8_t delay : {1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "delay " << int(delay));
    const Song song = delayed_melody(delay);
    const ImageRef first = song_image(song);
    const ImageRef second = song_image(song);
    ASSERT_TRUE(first && second);
    const pack3::PlayerImage& img = *player_image(first.get());
    for (const char* name : {"v_ndl", "v_ndlg", "play.ndlh", "play.bplop", "play.ndlp", "play.plain"})
      ASSERT_TRUE(img.symbols.get(name)) << "a song with note delays has " << name;
    auto plain = LivePlayer::for_image(first);
    auto swapped = LivePlayer::for_image(first);
    ASSERT_TRUE(plain && swapped);
    LivePlayer& a = **plain;
    LivePlayer& b = **swapped;
    int pending_frames = 0;
    for (int f = 0; f < 300; ++f) {
      ImageRef next = (f % 2) ? first : second;
      auto changed = b.swap_image(next);
      ASSERT_TRUE(changed) << changed.error();
      EXPECT_FALSE(*changed);
      b.resync();
      a.play_frame();
      b.play_frame();
      ASSERT_EQ(frame_writes(a), frame_writes(b)) << "frame " << f;
      ASSERT_EQ(a.steps_started(), b.steps_started()) << "frame " << f;
      for (uint8_t v = 0; v < 3; ++v)
        if (a.peek_voice(*a.vars().v_ndl, v) & 0x40) ++pending_frames;
    }
    EXPECT_GT(pending_frames, 10) << "frames with a note delay waiting";
    ASSERT_TRUE(b.fault().empty()) << b.fault();
  }
}

// The note-delay code patch after a swap, from the voices' state (the reload hook play.ndlh and
// the branch at play.bplop, which the swap's fresh code resets): no delay waiting gives an
// absolute load ($AD) and the branch to play.plain; a waiting delay gives the load and the
// branch to play.ndlp while the speed counter is not 0, and a subroutine call ($20) with the
// branch to play.plain when it is. The branch operand is target - (play.bplop + 2).
TEST(ImageSwap, TheNoteDelayPatchFollowsTheVoicesAfterTheSwap) {
  const Song song = delayed_melody(2);
  const ImageRef first = song_image(song);
  ASSERT_TRUE(first);
  const pack3::PlayerImage& img = *player_image(first.get());
  const uint16_t nrl = *img.symbols.get("play.ndlh"), bplop = *img.symbols.get("play.bplop");
  const uint16_t ndlp = *img.symbols.get("play.ndlp"), plain = *img.symbols.get("play.plain");
  const uint16_t v_ndl = *img.symbols.get("v_ndl");
  auto branch_to = [&](uint16_t target) { return static_cast<uint8_t>(target - bplop - 2); };
  struct Row {
    uint8_t ndl_voice;
    uint8_t ndl;
    uint8_t speed_counter;
    uint8_t opcode;
    uint16_t target;
  } rows[] = {
      {0, 0x00, 3, 0xAD, plain}, {1, 0x80, 0, 0xAD, plain}, {0, 0x40, 3, 0xAD, ndlp},
      {2, 0x42, 1, 0xAD, ndlp},  {0, 0x40, 0, 0x20, plain}, {2, 0xC1, 0, 0x20, plain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "voice " << int(row.ndl_voice) << " v_ndl $" << std::hex
                                      << int(row.ndl) << " counter " << int(row.speed_counter));
    auto made = LivePlayer::for_image(first);
    ASSERT_TRUE(made);
    LivePlayer& p = **made;
    for (int f = 0; f < 7; ++f) p.play_frame();
    for (uint8_t v = 0; v < 3; ++v) p.poke(static_cast<uint16_t>(v_ndl + 7 * v), v == row.ndl_voice ? row.ndl : 0);
    p.poke(p.vars().speed_counter, row.speed_counter);
    ImageRef next = song_image(song);
    auto ok = p.swap_image(next);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(p.peek(nrl), row.opcode);
    EXPECT_EQ(p.peek(static_cast<uint16_t>(bplop + 1)), branch_to(row.target));
  }
}

// The global state a seek rebuilds: the filter, volume and tempo operands, the filter routing
// and resonance, and the voices' sticky arpeggio selection.
std::vector<std::pair<std::string, uint8_t>> global_state(const LivePlayer& p) {
  const pack3::Symbols& s = p.image()->symbols;
  std::vector<std::pair<std::string, uint8_t>> out;
  for (const char* label : {"play.fctl", "play.ftype", "play.fvol", "play.fcut", "play.swld", "play.swlen"})
    if (auto a = s.get(label)) out.emplace_back(label, p.peek(static_cast<uint16_t>(*a + 1)));
  for (const char* var : {"flt_rout", "flt_last"})
    if (auto a = s.get(var)) out.emplace_back(var, p.peek(*a));
  for (const char* var : {"v_arpsel", "v_arpsspd"})
    if (auto a = s.get(var))
      for (uint8_t v = 0; v < 3; ++v) out.emplace_back(std::string(var) + char('1' + v), p.peek_voice(*a, v));
  return out;
}

// The state section without the voices' sequence pointers (which differ between two songs
// whose command sits at different steps) and without the speed counter and swing position.
std::vector<uint8_t> state_bytes(const LivePlayer& p) {
  const PlayerVars& v = p.vars();
  std::set<uint16_t> skip{v.speed_counter, v.swing_idx};
  for (uint16_t var : {v.v_pattptr, v.v_seqlo, v.v_seqhi, v.v_olpos, v.v_dur, v.v_newdur})
    for (uint8_t k = 0; k < 3; ++k) skip.insert(static_cast<uint16_t>(var + 7 * k));
  std::vector<uint8_t> out;
  for (uint16_t a = v.state_begin; a < v.state_end; ++a)
    if (!skip.count(a)) out.push_back(p.peek(a));
  for (auto& [name, byte] : global_state(p)) out.push_back(byte);
  return out;
}

// An arpeggio program the ARP rows name (lane 0 is the song's "no arpeggio").
constexpr uint8_t kArpLane = 1;

// A cutoff program instrument 1 opens with, for the cutoff command on a restarting note.
void restart_cutoff_program(Song& s, uint8_t step) {
  s.params.cut_start = 1;
  s.params.origin = 5;
  if (s.names.size() < 2) s.names.resize(2);
  s.instruments[1] = s.instruments[0];
  s.instruments[1][15] = 0x20;
  s.instruments[1][13] = 40;
  s.instr_lanes[1][3] = static_cast<uint16_t>(s.lanes.size());
  Lane l;
  l.rows = {CurveSet{40 * 16}, CurveSet{80 * 16}, CurveSet{120 * 16}};
  s.lanes.push_back(l);
  s.pool[0][step * 4 + 2] = 1;  // the note on the command's step plays instrument 1
}

Song with_command(uint8_t step, uint8_t kind, uint8_t p1, uint8_t p2, bool restart = false) {
  Song s = melody_song();
  if (restart) restart_cutoff_program(s, step);
  if (kind == CMD_ARP) {
    // Sticky arpeggios: an ARP is the voice's until the next one, so the seek must set it.
    s.params.arp_sticky = 1;
    s.params.origin = 5;
    s.lanes.resize(kArpLane);
    Lane arp;
    arp.data = {0, 4, 7};
    arp.end = 2;
    arp.speed = 0x10;
    s.lanes.push_back(arp);
  }
  std::vector<uint8_t>& cells = s.cmds[0];  // pattern 0: voice 1, ticks 0 to 31
  cells[step * 3] = kind;
  cells[step * 3 + 1] = p1;
  cells[step * 3 + 2] = p2;
  return s;
}

// Which command kinds a seek's fast-forward replays: tempo (1), volume (2), filter (3), swing
// (6), cutoff (12), filter program (19), filter routing (21) and cutoff start (32, a cutoff
// command on a note that restarts its instrument's cutoff program) run through the player's
// apply_cmd; the sticky arpeggio selections (28 to 31) are written; every other
// kind (an effect of the note, envelopes, vibrato, marks) is not replayed. A song with the
// command at step 2 is sought to step 10 and compared with the same song played to step 10,
// and with the song whose command comes only after step 10.
// A player without timed vibrato leaves the vibrato phase alone (it stays 0 from init): a swap
// into one from a player whose vibrato is running clears it, so that the phase does not come
// back half-way when the vibrato's player is swapped in again.
TEST(ImageSwap, APlayerWithoutVibratoTakesNoVibratoPhase) {
  Song vib = melody_song();
  vib.instr_vibrato[0] = {4, 40, 0};
  const ImageRef with = song_image(vib), without = song_image(melody_song());
  ASSERT_TRUE(with && without);
  ASSERT_TRUE(player_image(with.get())->symbols.get("vib_timed"));
  ASSERT_FALSE(player_image(without.get())->symbols.get("vib_timed"));
  auto made = LivePlayer::for_image(with);
  ASSERT_TRUE(made);
  LivePlayer& p = **made;
  const auto phases = [&p] {
    int n = 0;
    for (uint8_t v = 0; v < 3; ++v) n += p.peek_voice(p.vars().v_vibtime, v) != 0;
    return n;
  };
  for (int f = 0; f < 40 && phases() == 0; ++f) p.play_frame();
  ASSERT_GT(phases(), 0) << "the vibrato runs";
  ImageRef next = without;
  auto swapped = p.swap_image(next);
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_EQ(phases(), 0);
}

TEST(Seek, FastForwardReplaysExactlyTheGlobalCommandKinds) {
  constexpr uint32_t kTo = 10;
  struct Row {
    const char* what;
    uint8_t kind, p1, p2;
    uint8_t handler;  // the player's command kind it packs to
    bool applied;
    bool visible;  // applying it changes the global state from the song's start
    uint8_t step = 2;  // where the command sits (even steps start notes, odd ones do not)
    bool restart = false;  // its note restarts a cutoff program
  } rows[] = {
      {"TMP 3", CMD_TMP, 3, 0, 1, true, true},
      {"VOL 5", CMD_VOL, 5, 0, 2, true, true},
      {"FLT", CMD_FLT, 0x31, 2, 3, true, true},
      {"SWG", CMD_SWG, 0x20, 0, 6, true, true},
      {"CTO $80", CMD_CTO, 0x80, 0, 12, true, true},
      {"CTO $80 on a restarting note", CMD_CTO, 0x80, 0, 32, true, true, 2, true},
      {"RPT filter off", CMD_RPT, 3, 0, 19, true, false},
      {"FRT 2", CMD_FRT, 2, 0, 21, true, false},
      {"MRK", CMD_MRK, 1, 0, 5, false, false},
      {"ADS", CMD_ADS, 0x22, 0x44, 10, false, false},
      {"AD", CMD_AD, 0x11, 0, 14, false, false},
      {"SR", CMD_SR, 0x33, 0, 15, false, false},
      {"FX reset", CMD_FX, 0, 0, 20, false, false},
      {"VIB", CMD_VIB, 6, 3, 23, false, false},
      {"RPT pulse off", CMD_RPT, 2, 0, 18, false, false},
      // On a note's step an ARP packs to its note-start forms: select (28) and clear (30).
      {"ARP sticky", CMD_ARP, kArpLane, 0, 28, true, true},
      {"ARP off", CMD_ARP, 0, 0, 30, true, false},
      // Between notes: select as the next (29) and clear (31).
      {"ARP sticky between notes", CMD_ARP, kArpLane, 0, 29, true, true, 3},
      {"ARP off between notes", CMD_ARP, 0, 0, 31, true, false, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ImageRef early = song_image(with_command(row.step, row.kind, row.p1, row.p2, row.restart));
    const ImageRef late = song_image(
        with_command(static_cast<uint8_t>(row.step + kTo + 4), row.kind, row.p1, row.p2, row.restart));
    ASSERT_TRUE(early && late);
    const auto& rows_packed = player_image(early.get())->packed.command_rows;
    ASSERT_FALSE(rows_packed.empty());
    EXPECT_TRUE(std::any_of(rows_packed.begin(), rows_packed.end(),
                            [&](const pack3::PlayerCommandRow& r) { return r.handler == row.handler; }))
        << "packs to kind " << int(row.handler);
    auto sought_early = LivePlayer::for_image(early);
    auto sought_late = LivePlayer::for_image(late);
    auto played = LivePlayer::for_image(early);
    ASSERT_TRUE(sought_early && sought_late && played);
    (*sought_early)->seek(kTo);
    (*sought_late)->seek(kTo);
    LivePlayer& p = **played;
    for (int guard = 0; p.steps_started() < kTo && guard < 10000; ++guard) p.play_frame();
    ASSERT_EQ(p.steps_started(), kTo);
    const bool same = state_bytes(**sought_early) == state_bytes(**sought_late);
    if (row.restart) {
      // The cutoff start is set and the instrument's cutoff program runs on from it, as the
      // song played it (a seek leaves the player a frame into the step: one more for the run).
      auto heard = LivePlayer::for_image(early);
      ASSERT_TRUE(heard);
      for (int guard = 0; (*heard)->steps_started() < kTo && guard < 10000; ++guard) (*heard)->play_frame();
      (*heard)->play_frame();
      EXPECT_EQ(global_state(**sought_early), global_state(**heard)) << "as the song played it";
      const pack3::Symbols& sy = (*sought_early)->image()->symbols;
      EXPECT_EQ((*sought_early)->peek(static_cast<uint16_t>(*sy.get("play.fcut") + 1)), row.p1)
          << "the cutoff where the song has it there: the command's value";
      EXPECT_FALSE(same) << "the command was replayed";
    } else if (row.applied) {
      EXPECT_EQ(global_state(**sought_early), global_state(p)) << "as the song played it";
      if (row.visible) {
        EXPECT_FALSE(same) << "the command was replayed";
      }
    } else {
      EXPECT_TRUE(same) << "the command was not replayed";
    }
  }
}

// Voice 2 strikes a note of instrument 1, which routes its voice through the filter, on step 4;
// voice 1 (instrument 0, not routed) has an FLT $91 (low pass) on step 8.
Song routing_note_then_flt() {
  Song s = Song::new_blank();
  s.add_instrument();
  s.instruments[1][15] |= 0x80;
  std::vector<uint8_t> first(16 * STEP_BYTES, 0), second(16 * STEP_BYTES, 0);
  std::vector<uint8_t> cells(16 * CMD_BYTES, 0);
  first[0] = 40;
  second[4 * STEP_BYTES] = 44, second[4 * STEP_BYTES + 2] = 1;
  cells[8 * CMD_BYTES] = CMD_FLT, cells[8 * CMD_BYTES + 1] = 0x91, cells[8 * CMD_BYTES + 2] = 1;
  EXPECT_TRUE(s.add_clip(0, 0, first, cells, 0, "flt"));
  EXPECT_TRUE(s.add_clip(1, 0, second, std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "note"));
  s.loop_b = 16;
  return s;
}

// $D417 as the chip holds it at the end of each step, from the player's state now until step
// `to` has begun, and flt_last then.
std::pair<std::vector<int>, int> d417_until(LivePlayer& p, uint32_t to) {
  const uint16_t flt_last = *p.image()->symbols.get("flt_last");
  std::vector<int> held;
  int value = -1;
  for (int guard = 0; p.steps_started() < to && guard < 10000; ++guard) {
    const uint32_t step = p.steps_started();
    p.play_frame();
    if (p.steps_started() != step) held.push_back(value);
    for (const RegWrite& w : p.writes())
      if (w.reg == 0x17) value = w.value;
  }
  EXPECT_EQ(p.steps_started(), to);
  return {held, p.peek(flt_last)};
}

// A seek back over an FLT: the resonance the routing note's $D417 and the seek's own rebuild
// of it take is the one the song has there (its own, 0), not the FLT's the playback left.
TEST(Seek, AfterPlayingPastAnFltTheRoutingNoteTakesTheResonanceOfTheSeekTarget) {
  const ImageRef image = song_image(routing_note_then_flt());
  ASSERT_TRUE(image);
  ASSERT_TRUE(player_image(image.get())->packed.axes.INS_ROUTE);
  // before the routing note (the note's fetch rebuilds $D417), after it (the seek does) and
  // after the FLT
  for (uint32_t target : {2u, 6u, 12u}) {
    SCOPED_TRACE(::testing::Message() << "seek to step " << target);
    auto from_start = LivePlayer::for_image(image);
    auto sought = LivePlayer::for_image(image);
    ASSERT_TRUE(from_start && sought);
    LivePlayer& heard = **from_start;
    LivePlayer& p = **sought;
    d417_until(heard, target);
    d417_until(p, 10);
    p.seek(target);
    EXPECT_EQ(global_state(p), global_state(heard)) << "as the song played it";
    const auto [expected, expected_last] = d417_until(heard, 14);
    const auto [got, got_last] = d417_until(p, 14);
    EXPECT_EQ(got, expected) << "$D417 step by step";
    EXPECT_EQ(got_last, expected_last) << "flt_last";
    if (target < 8) {
      // voice 2 routed under no resonance until the FLT
      ASSERT_FALSE(expected.empty());
      EXPECT_NE(std::find(expected.begin(), expected.end(), 0x02), expected.end());
    }
    EXPECT_EQ(expected.back(), 0x91) << "the FLT's byte as it stands";
    EXPECT_EQ(expected_last, 0x90);
  }
}

// Voice 1 strikes a note of instrument 1 on step 0, whose filter program opens with a mode row
// of resonance $F (low pass); voice 2 strikes a note of instrument 2, which routes its voice
// through the filter, on step 8.
Song filter_program_then_routing_note() {
  Song s = Song::new_blank();
  s.add_instrument();
  s.add_instrument();
  s.instruments[1][15] = 0x20;
  s.instruments[1][13] = 40;
  s.instr_lanes[1][3] = static_cast<uint16_t>(s.lanes.size());
  Lane l;
  l.rows = {CurveSet{40 * 16}, CurveSet{80 * 16}};
  l.ctl = {0xF1, 0xF1};
  l.repeat = 1;  // the program holds its last set row: it stops there
  s.lanes.push_back(l);
  s.instruments[2][15] |= 0x80;
  std::vector<uint8_t> first(16 * STEP_BYTES, 0), second(16 * STEP_BYTES, 0);
  first[0] = 40, first[2] = 1;
  second[8 * STEP_BYTES] = 44, second[8 * STEP_BYTES + 2] = 2;
  EXPECT_TRUE(s.add_clip(0, 0, first, std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "program"));
  EXPECT_TRUE(s.add_clip(1, 0, second, std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "note"));
  s.loop_b = 16;
  return s;
}

// An edit during playback after the filter program's mode row has run: the re-sync keeps the
// resonance the row left (as it keeps the filter control), so the routing note after it writes
// $D417 as the run without the edit does.
TEST(ImageSwap, AResyncKeepsTheResonanceAFilterProgramSet) {
  const Song song = filter_program_then_routing_note();
  const ImageRef first = song_image(song);
  ASSERT_TRUE(first);
  const pack3::PlayerImage& img = *player_image(first.get());
  ASSERT_TRUE(img.packed.axes.INS_ROUTE);
  const uint16_t flt_last = *img.symbols.get("flt_last");
  auto plain = LivePlayer::for_image(first);
  auto swapped = LivePlayer::for_image(first);
  ASSERT_TRUE(plain && swapped);
  LivePlayer& a = **plain;
  LivePlayer& b = **swapped;
  for (int guard = 0; a.steps_started() < 4 && guard < 1000; ++guard) {
    a.play_frame();
    b.play_frame();
  }
  ASSERT_EQ(b.peek(flt_last) & 0xF0, 0xF0) << "the mode row has run";
  ImageRef next = song_image(song);
  auto changed = b.swap_image(next);
  ASSERT_TRUE(changed) << changed.error();
  b.resync();
  bool routed = false;
  for (int guard = 0; a.steps_started() < 12 && guard < 1000; ++guard) {
    a.play_frame();
    b.play_frame();
    ASSERT_EQ(frame_writes(a), frame_writes(b)) << "step " << a.steps_started();
    for (const RegWrite& w : a.writes()) routed = routed || (w.reg == 0x17 && w.value == 0xF2);
  }
  EXPECT_TRUE(routed) << "the note routes voice 2 under the resonance $F: $F2";
  ASSERT_TRUE(b.fault().empty()) << b.fault();
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Voice 1 strikes notes of instrument 1 on steps 0 and 12, whose filter program sets the cutoff,
// sweeps it up for 40 frames and down for 40; voice 2 strikes a plain note on step 4.
Song filter_sweep_song() {
  Song s = Song::new_blank();
  s.add_instrument();
  s.instruments[1][15] = 0x20;
  s.instruments[1][13] = 40;
  s.instr_lanes[1][3] = static_cast<uint16_t>(s.lanes.size());
  Lane l;
  l.rows = {CurveSet{20 * 16}, CurveRamp{512, 40}, CurveRamp{-512, 40}};
  l.ctl = {0xF1, 0xF1, 0xF1};
  s.lanes.push_back(l);
  std::vector<uint8_t> first(32 * STEP_BYTES, 0), second(32 * STEP_BYTES, 0);
  first[0] = 40, first[2] = 1;
  first[12 * STEP_BYTES] = 43, first[12 * STEP_BYTES + 2] = 1;
  second[4 * STEP_BYTES] = 47, second[4 * STEP_BYTES + 2] = 0;
  EXPECT_TRUE(s.add_clip(0, 0, first, std::vector<uint8_t>(32 * CMD_BYTES, 0), 0, "sweep"));
  EXPECT_TRUE(s.add_clip(1, 0, second, std::vector<uint8_t>(32 * CMD_BYTES, 0), 0, "plain"));
  s.loop_b = 32;
  return s;
}

// The filter registers' writes of each frame ($D415 to $D418).
Writes filter_writes(const LivePlayer& p) {
  Writes w;
  for (const RegWrite& x : p.writes())
    if (x.reg >= 0x15 && x.reg <= 0x18) w.emplace_back(0, x.reg, x.value);
  return w;
}

// A seek lands inside a running filter program as the song played it: the sweep the note on
// step 0 started (and the one step 12 starts again) is where a run from the start has it, so
// the filter registers ($D415 to $D418) the next frames write are the same, frame for frame,
// seeking from a later place in the song as from an earlier one.
TEST(Seek, TheFilterProgramRunsOnAsTheSongPlayedItToTheStep) {
  const ImageRef image = song_image(filter_sweep_song());
  ASSERT_TRUE(image);
  for (uint32_t target : {1u, 3u, 6u, 11u, 12u, 13u, 20u}) {
    SCOPED_TRACE(::testing::Message() << "seek to step " << target);
    auto from_start = LivePlayer::for_image(image);
    auto sought = LivePlayer::for_image(image);
    ASSERT_TRUE(from_start && sought);
    LivePlayer& heard = **from_start;
    LivePlayer& p = **sought;
    for (int guard = 0; heard.steps_started() < target && guard < 10000; ++guard) heard.play_frame();
    ASSERT_EQ(heard.steps_started(), target);
    heard.play_frame();  // a seek leaves the player as after the frame that follows the step's first
    for (int f = 0; f < 30; ++f) p.play_frame();  // elsewhere in the song first
    p.seek(target);
    std::set<uint8_t> cutoffs;
    for (int f = 0; f < 24; ++f) {
      heard.play_frame();
      p.play_frame();
      ASSERT_EQ(p.steps_started(), heard.steps_started()) << "frame " << f << " after the seek";
      ASSERT_EQ(filter_writes(p), filter_writes(heard)) << "frame " << f << " after the seek";
      for (const auto& [c, reg, value] : filter_writes(heard)) {
        if (reg == 0x16) cutoffs.insert(value);
      }
    }
    ASSERT_TRUE(p.fault().empty()) << p.fault();
    if (target == 3) {
      EXPECT_GT(cutoffs.size(), 4u) << "the program sweeps the cutoff there";
    }
  }
}


// The filter registers ($D415 to $D418) the chip holds after each frame the callback played.
using FilterRegs = std::array<uint8_t, 4>;
class FilterSeek : public testing::CallbackRig {
 protected:
  void SetUp() override { open_rig(); }
  // The song's image taken by the callback, stopped at its start.
  void load(const ImageRef& image) {
    lib::PUBLISHED.pending_image.put(image);
    CALLBACK_REQUESTS.restart = 1;
    buffer();
    ASSERT_TRUE(st->has_player);
  }
  // Plays until `n` more frames are recorded; their filter registers.
  std::vector<FilterRegs> play(std::size_t n) {
    lib::TRANSPORT_SHARED.transport_state = 1;
    const std::size_t from = frames.size();
    play_frames(n);
    std::vector<FilterRegs> out;
    for (std::size_t k = from; k < frames.size() && out.size() < n; ++k)
      out.push_back({frames[k].regs[21], frames[k].regs[22], frames[k].regs[23], frames[k].regs[24]});
    return out;
  }
  void TearDown() override {
    lib::TRANSPORT_SHARED.transport_state = 0;
    testing::CallbackRig::TearDown();
  }
};

// Through the audio callback and the chip: a seek into the sweep, asked for while stopped as the
// views do, leaves the chip's filter registers frame by frame as a play from the song's start
// has them there: the sought frames are found among the straight play's at the step's place
// (not at the sweep's own start, nor anywhere for a filter left where init has it).
TEST_F(FilterSeek, TheChipsFilterRegistersAfterASeekAreThoseOfAStraightPlay) {
  const ImageRef image = song_image(filter_sweep_song());
  ASSERT_TRUE(image);
  load(image);
  const std::vector<FilterRegs> straight = play(200);
  ASSERT_EQ(straight.size(), 200u);
  for (uint32_t target : {3u, 6u, 13u, 20u}) {
    SCOPED_TRACE(::testing::Message() << "seek to step " << target);
    lib::TRANSPORT_SHARED.transport_state = 0;
    CALLBACK_REQUESTS.silence = 1;
    buffers(2);
    lib::TRANSPORT_SHARED.resume_pos = target;
    lib::TRANSPORT_SHARED.seek_pending = 1;
    buffer();
    ASSERT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), target);
    // The frame under way at the seek ends first, as it was made; then the sought player's.
    std::vector<FilterRegs> sought = play(25);
    ASSERT_EQ(sought.size(), 25u);
    sought.erase(sought.begin());
    std::vector<std::size_t> at;
    for (std::size_t j = 0; j + sought.size() <= straight.size(); ++j)
      if (std::equal(sought.begin(), sought.end(), straight.begin() + static_cast<std::ptrdiff_t>(j))) at.push_back(j);
    // Step k begins on frame 6k (steps of six frames), and a seek to the step leaves the player
    // as the frame after the first of the step before. (The two notes' sweeps are alike: the
    // frames may stand in the other one's place too.)
    const std::size_t place = 6 * (target - 1) + 2;
    EXPECT_NE(std::find(at.begin(), at.end(), place), at.end()) << "at the step's own place, frame " << place << "; found at " << ::testing::PrintToString(at);
  }
}
}  // namespace
}  // namespace engine
