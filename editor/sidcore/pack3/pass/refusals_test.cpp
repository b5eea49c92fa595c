// Every refusal sentence of the builders, each provoked by the smallest input that gives it.
#include <gtest/gtest.h>

#include <functional>

#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/builders/curve_pack.h"
#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/builders/lane_rates.h"
#include "sidcore/pack3/builders/lane_walk.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/pass/capacity.h"
#include "sidcore/pack3/pass/refusals.h"
#include "sidcore/pack3/pass/timing.h"
#include "sidcore/pack3/builders/wave_rows.h"
#include "sidcore/song/song_testing.h"

namespace {

// A template, so results with different value types can go through it. Builders that return an
// optional sentence or a plain string don't need it; their cases dereference or return the text
// directly.
template <class R>
std::string error_of(const R& r) {
  // A success gives a marker text instead of reading an error that isn't there, so a case whose
  // input is accepted fails with a readable mismatch.
  return r ? std::string("(no refusal)") : std::string(r.error());
}

// Checks nothing, which lets the cases build windows that don't fit their data. It leaves len and
// rows as a default Lane has them, so a case that depends on either sets it afterwards.
Lane lane_of(std::vector<uint8_t> data, uint8_t start, uint8_t end, uint8_t repeat) {
  Lane l;
  l.data = std::move(data);
  l.start = start, l.end = end, l.repeat = repeat;
  return l;
}

// The base for the tempo cases: with no automation and no swing, the tick length comes from the
// Tempo alone. A Tempo of 1 is already one frame under the shortest tick, so the short-tick case
// uses the song unchanged.
Song quiet_song() {
  Song s = song_testing::equal_patterns(1, 4);
  for (auto& a : s.automation) a.clear();
  s.params.speed = 1;
  s.params.swing = 0;
  s.params.multispeed = 1;
  return s;
}

// Sentences are compared whole, so changing a word, a number or a punctuation mark in a builder
// means changing its row here too. Where a limit is tested, the input sits just past it where it
// can: 65 command rows against 64, 255 sequences against 254, 256 bend lines against 255.
TEST(Refusals, EverySentenceWithItsSmallestInput) {
  using pack3::curve::CurveTable;
  // Declared ahead of the table because the cutoff cases capture it by reference and run later, in
  // the loop at the end. They share the one vector, and none of them checks what is in it.
  std::vector<std::string> notes;
  // Each input is built only when its make is called, so a row holds a recipe and not a result.
  // The what text does nothing but name the row when a comparison fails.
  const struct {
    const char* what;
    std::function<std::string()> make;
    const char* want;
  } cases[] = {
      {"arp window", [] { return error_of(pack3::arp_lane_program(lane_of({1}, 0, 1, 0))); },
       "arp lane window 0..1 repeat 0 outside 1 rows"},
      {"arp marker", [] { return error_of(pack3::arp_lane_program(lane_of({0x7F}, 0, 0, 0))); },
       "an arp row of $7f collides with the pool's jump marker"},
      {"short tick", [] { return *pack3::tick_refusal(quiet_song(), 1, 0); },
       "a tick must last at least 2 frames, and the song's Tempo of 1 makes it 1 frame. Raise "
       "the Tempo in Song settings to 2."},
      {"long tick",
       [] {
         // The Tempo alone would fit, since 255 frames is the longest tick allowed. It is the
         // swing that brings the longest tick to 256, one too many, and so the advice is a Tempo
         // of 254.
         Song s = quiet_song();
         s.params.speed = 255;
         s.params.swing = 0x1001;
         return *pack3::tick_refusal(s, 255, 0x1001);
       },
       "a tick can last at most 255 frames, and the song's Tempo of 255 makes it 256 frames. "
       "Lower the Tempo in Song settings to 254."},
      {"tempo and swing", [] { return pack3::tempo_swing_refusal(quiet_song()); },
       "a song can change its tempo with TMP or its swing with SWG, not both, and this one has a "
       "TMP and a SWG. Remove the TMPs or the SWGs."},
      {"vibrato leg", [] { return *pack3::vibrato_refusal(0, false, 0, 0); },
       "a leg of 0 frames (the Vibrato takes 2 to 127)"},
      {"vibrato depth", [] { return *pack3::vibrato_refusal(2, true, 128, 0); },
       "a following depth of 128 (the Vibrato takes 0 to 127)"},
      {"vibrato delay", [] { return *pack3::vibrato_refusal(2, false, 0, 128); },
       "a delay of 128 frames (the Vibrato takes 0 to 127)"},
      {"voice rate", [] { return error_of(pack3::voice_schedule({0, 1, 1})); },
       "voice 1's rate is 0x: a voice's lanes step 1 to 16 times a frame"},
      {"voice calls", [] { return error_of(pack3::voice_schedule({16, 3, 1})); },
       "the voices' rates 16x, 3x and 1x need 48 calls a frame: the player takes 16 at most"},
      {"lane rate",
       [] { return error_of(pack3::lane_rates({1, 1, 1}, {{1, 0, 0, 0, 0, 17, 0, 0, 0, 0}})); },
       "an instrument steps a lane 17 times a frame: the player takes 16 at most"},
      {"lane calls",
       [] {
         // Both rates are allowed by themselves, but the calls a frame must be a multiple of each:
         // 2 and 9 first meet at 18, past 16. The sentence names each distinct rate once, so the
         // two voices at 1x appear as a single 1x. The voice-calls case works the same way, with
         // 16 and 3 meeting at 48.
         return error_of(pack3::lane_rates({2, 1, 1}, {{1, 0, 0, 0, 0, 9, 0, 0, 0, 0}}));
       },
       "the voices' and the instruments' lane rates (1x, 2x, 9x) need 18 calls a frame: the "
       "player takes 16 at most"},
      {"ran off", [] { return error_of(hostidx::decode_sequence({})); },
       "stream ran off its end at 0"},
      {"inherits", [] { return error_of(hostidx::decode_sequence({0x30, 0})); },
       "the event at 0 inherits a duration no earlier event set"},
      {"no end",
       [] {
         // The first byte sets a duration; without it the decoder would stop at once with the
         // inherited-duration refusal of the case above. The other 255 bytes are events that take
         // that duration over, and no 0 follows to end the stream.
         std::vector<uint8_t> page(256, 0x30);
         page[0] = 0x80;
         return error_of(hostidx::decode_sequence(page));
       },
       "stream did not terminate within 256 events"},
      {"wrapped sequence",
       [] {
         // One sequence with no bytes: the decoder's own sentence comes back with the sequence
         // number put in front, so this row also changes if the decoder's wording does.
         pack3::Packed p;
         p.sequences = {{}};
         return error_of(hostidx::build(p));
       },
       "sequence 0: stream ran off its end at 0"},
      {"$fe pair",
       [] {
         // $fe needs a second byte, and the list stops right after it.
         pack3::Packed p;
         p.orderlists[0] = {0xFE};
         return error_of(hostidx::build(p));
       },
       "orderlist ends inside a $fe pair"},
      {"names sequence",
       [] {
         // The order list names sequence 0 while the table of sequences is empty, hence "of 0" in
         // the sentence.
         pack3::Packed p;
         p.orderlists[0] = {0};
         return error_of(hostidx::build(p));
       },
       "voice 1: orderlist names sequence 0, of 0"},
      {"sticky instrument",
       [] {
         // Sequence 1 sets no instrument and keeps the one before it. The first time round it
         // follows sequence 0 and plays with the instrument from $A1; the loop then returns to it
         // after sequence 2, with the one from $A2. The same bytes would have to mean two
         // instruments, so the build refuses.
         pack3::Packed p;
         p.sequences = {{0xA1, 0x80, 0x30, 0}, {0x80, 0x30, 0}, {0xA2, 0x80, 0x30, 0}};
         p.orderlists[0] = {0, 1, 2, 0xFF, 1};
         return error_of(hostidx::build(p));
       },
       "voice 1: the sticky instrument does not settle round the loop"},
      {"window end", [] { return error_of(pack3::lane_order(lane_of({0}, 0, 1, 0))); },
       "lane window end 1 outside 1 rows"},
      {"wrapping window", [] { return error_of(pack3::lane_order(lane_of({0, 0}, 1, 0, 1))); },
       "wrapping window needs 256 rows"},
      {"repeat outside",
       [] { return error_of(pack3::lane_order(lane_of(std::vector<uint8_t>(256), 250, 2, 5))); },
       "lane repeat outside its window"},
      {"merged frames",
       [] {
         return error_of(pack3::merge_program({{}, {{}, {}}}, {{}, {0}}, false, 0, 1));
       },
       "merged program 2 frames"},
      {"fixed pitch",
       [] {
         return error_of(pack3::wave_rows({{}, {0, 1, 0}}, std::nullopt, std::nullopt, false, 95, 0));
       },
       "fixed pitch row 0 out of range"},
      {"self-loop",
       [] { return error_of(pack3::wave_rows({{}, {}}, 1, 1, false, 95, 0)); },
       "self-loop wave row for a non-accumulating or zero-delta program (row $80)"},
      {"vibrato rows",
       [] {
         CurveTable t("vib");
         return error_of(pack3::curve::pack_curve(Lane{}, t, false, std::nullopt));
       },
       "vibrato lane has no curve rows"},
      {"curve repeat",
       [] {
         // One row makes 0 the only valid repeat, so a repeat of 1 is the smallest that fails.
         CurveTable t("vib");
         Lane l;
         l.rows = {CurveRamp{1, 1}};
         l.repeat = 1;
         return error_of(pack3::curve::pack_curve(l, t, false, std::nullopt));
       },
       "curve repeat row 1 past its 1 rows"},
      {"cutoff empty",
       [&notes] {
         CurveTable t("filt");
         return error_of(pack3::curve::build_curves(Lane{}, 0, 0, t, nullptr, false,
                                                    pack3::curve::CutoffSeed::NoHead, notes,
                                                    false, false));
       },
       "cutoff lane is empty"},
      {"cutoff repeat",
       [&notes] {
         // A single row that sets a value gets past the empty-lane check, which leaves the repeat
         // as the fault.
         CurveTable t("filt");
         Lane l;
         l.rows = {CurveSet{0}};
         l.repeat = 1;
         return error_of(pack3::curve::build_curves(l, 0, 0, t, nullptr, false,
                                                    pack3::curve::CutoffSeed::NoHead, notes,
                                                    false, false));
       },
       "cutoff curve repeat row 1 past its 1 rows"},
      {"cutoff table window",
       [&notes] {
         // This lane has table data and no curve rows. lane_of doesn't set len, so it is set here
         // to match the one byte. The window 0..0 fits; only the repeat of 1 lies outside.
         CurveTable t("filt");
         Lane l = lane_of({1}, 0, 0, 1);
         l.len = 1;
         return error_of(pack3::curve::build_curves(l, 0, 0, t, nullptr, false,
                                                    pack3::curve::CutoffSeed::NoHead, notes,
                                                    false, false));
       },
       "cutoff table lane window 0..0 repeat 1 outside 1 rows"},
      {"unparked table",
       [] { return error_of(pack3::curve::frames_to_rows({1}, {{false, 0}}, std::nullopt, false, 0, false)); },
       "a loop entry on an unparked table"},
      {"global on voice 1",
       [] {
         // Only the first voice is full at tick 0. The others have room, yet the MRK is still
         // refused, because it plays on voice 1 and isn't moved elsewhere.
         pack3::LaneCells l;
         l[0][0].assign(2, PatternCommand{CMD_FX, 0, 0});
         return error_of(pack3::place_global_event({0, CMD_MRK, 0, 0}, l, {}));
       },
       "the global automation lane's MRK at tick 0 plays on voice 1, which already has two "
       "commands there, and a voice plays two a tick at most: move one of the three to another "
       "tick."},
      {"global no voice",
       [] {
         // A VOL can go to whichever voice has room, so every voice must be full at that tick
         // before it is refused. Filling one, as in the MRK case, would not be enough.
         pack3::LaneCells l;
         for (auto& v : l) v[0].assign(2, PatternCommand{CMD_FX, 0, 0});
         return error_of(pack3::place_global_event({0, CMD_VOL, 0, 0}, l, {}));
       },
       "the global automation lane's VOL at tick 0 has no voice to play on: a voice plays two "
       "commands a tick at most, and every voice already has two there. Move it, or one of "
       "theirs, to another tick."},
      {"overfull",
       [] {
         // Three commands in one cell, one over the limit. The finder returns the voice and tick,
         // and the sentence is made from that; the dereference relies on the finder having found
         // something.
         pack3::LaneCells l;
         l[0][0].assign(3, PatternCommand{CMD_FX, 0, 0});
         return pack3::overfull_refusal(*pack3::overfull_voice_tick(l, {}));
       },
       "voice 1 has 3 commands at tick 0, and a voice plays two a tick at most: move one to "
       "another tick."},
      {"speed table", [] { return *pack3::speed_table_refusal(256); },
       "256 speed-table entries: more than the 255 a command's byte can name"},
      {"command rows", [] { return pack3::command_rows_refusal(65, false); }, "65 command rows > 64"},
      {"command rows escaped", [] { return pack3::command_rows_refusal(256, true); },
       "256 command rows > 255"},
      {"sequences", [] { return pack3::sequences_refusal(255); }, "255 sequences > 254"},
      {"bend lines", [] { return pack3::bend_lines_refusal(256); },
       "the song's pitch bends make 256 different lines, and a song holds 255 at most: remove "
       "some, or make more of them alike."},
      {"bend start", [] { return pack3::bend_start_refusal(" at tick 0 on voice 1"); },
       "a pitch bend's line starts at tick 0 on voice 1, where the voice already has two "
       "commands, and a voice plays two a tick at most: move one of them, or the bend, to another "
       "tick."},
      {"fused origin", [] { return pack3::fused_needs_quillbox(); },
       "the fused glide rule needs the Quillbox origin: set the Origin to Quillbox, or pick "
       "another Glide rule."},
      {"fused multispeed", [] { return pack3::fused_instrument_multispeed(); },
       "the fused glide rule can't share a song with the Instruments multispeed, which steps the "
       "vibrato curve at its voice's rate: pick the Chain glide rule, or the Whole player "
       "multispeed."},
  };
  // EXPECT and not ASSERT, so one wrong sentence doesn't hide the rows after it. The left side is
  // a std::string, so the text is compared and not the pointers.
  for (const auto& c : cases) EXPECT_EQ(c.make(), c.want) << c.what;
}

}  // namespace
