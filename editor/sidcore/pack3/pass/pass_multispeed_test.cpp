// The multispeed laws of the main pass: the whole-player form passes its calls a frame on; the
// Instruments form takes the lane-rate schedule of the voices' rates and of each record's walkers
// (calls, voices or classes a call, the records' classes), with its switches and refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/song/song_testing.h"

namespace pack3 {
namespace {

using song_testing::clip;

void set_step(Song& s, std::size_t pat, std::size_t k, uint8_t note, uint8_t flags = 0,
              uint8_t instr = 0, uint8_t vel = 0) {
  auto& p = s.pool[pat];
  p[k * 4] = note;
  p[k * 4 + 1] = flags;
  p[k * 4 + 2] = instr;
  p[k * 4 + 3] = vel;
}

uint16_t add_lane(Song& s, Lane l) {
  s.lanes.push_back(std::move(l));
  return static_cast<uint16_t>(s.lanes.size() - 1);
}

// One clip on voice 1 playing instrument 1 (and instrument 2 when asked), both with a waveform
// program and instrument 1 with a pulse program.
Song walker_song(bool second_instrument = false) {
  Song s = song_testing::song_with_patterns({8});
  s.arrangement[0] = {clip(0, 0, 8)};
  set_step(s, 0, 0, 49, 0, 1);
  if (second_instrument) set_step(s, 0, 4, 51, 0, 2);
  Lane wave;
  wave.data = {0x41};
  Lane pulse;
  pulse.rows = {CurveSet{0x800}, CurveRamp{16, 20}};
  const uint16_t wl = add_lane(s, wave), pl = add_lane(s, pulse);
  s.instr_lanes[1][1] = s.instr_lanes[2][1] = wl;
  s.instr_lanes[1][2] = pl;
  s.params.multispeed_mode = 1;
  return s;
}

Result<Packed> pack_song(const Song& s) { return main_pass(s, PackOptions::for_song(s), nullptr); }

std::size_t record_of(const Packed& p, uint8_t instrument) {
  for (std::size_t k = 0; k < p.images.records.size(); ++k)
    if (p.images.records[k].instrument == instrument) return k;
  ADD_FAILURE() << "no record of instrument " << int(instrument);
  return 0;
}

bool any_ms_switch(const AxisFlags& a) {
  return a.MULSPEED || a.MS_SCHED || a.MS_VIB || a.MS_FILT || a.MS_CLASS || a.MS_LANES;
}

// The whole-player form: a song of multispeed N is called N times a frame, every call a full
// one. Its image says so, and its PSID runs from a timer (speed bits set, init the timer stub
// after the data, which then goes on to the player's init).
TEST(PassMultispeed, TheWholePlayerFormIsCalledTheSongsCountAFrame) {
  for (uint8_t n : {1, 2, 4}) {
    Song s = song_testing::song_with_patterns({8});
    s.arrangement[0] = {clip(0, 0, 8)};
    set_step(s, 0, 0, 49, 0, 1);
    s.params.multispeed_mode = 0;
    s.params.multispeed = n;
    auto p = pack_song(s);
    ASSERT_TRUE(p) << p.error();
    EXPECT_FALSE(any_ms_switch(p->axes)) << int(n);
    EXPECT_EQ(calls_per_frame(*p), n);
    auto psid = write_psid(s, "", "", "", {std::nullopt, 0, std::nullopt, true}, default_main_pass());
    ASSERT_TRUE(psid) << psid.error();
    const Bytes& f = psid->file;
    EXPECT_EQ(psid->layout.calls_per_frame, n);
    const Bytes speed(f.begin() + 0x12, f.begin() + 0x16);
    if (n == 1) {
      EXPECT_EQ(speed, (Bytes{0, 0, 0, 0}));
      EXPECT_EQ(f[0x0A] << 8 | f[0x0B], psid->layout.init);
    } else {
      EXPECT_EQ(speed, (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << int(n);
      EXPECT_EQ(Bytes(f.end() - 13, f.end()), timer_stub(n, psid->layout.init)) << int(n);
      EXPECT_EQ(f[0x0A] << 8 | f[0x0B], 0x0800 + psid->layout.data.size() - 2) << int(n);
    }
  }
}

// Voice rates alone: calls a frame, the voices' mask and the schedule of the extra calls (entry
// j for the call counter calls - 1 - j).
TEST(PassMultispeed, VoiceRatesGiveTheCallsAndTheSchedule) {
  const struct {
    uint8_t mode, multispeed;
    std::array<uint8_t, 3> rates;
    uint8_t calls, voices;
    Bytes sched;
    bool mulspeed;
    const char* law_line;
  } cases[] = {
      // Whole-player form: the song's count, 0 as 1, and no multispeed switch.
      {0, 0, {1, 1, 1}, 1, 0, {}, false, "multispeed 1\n"},
      {0, 4, {1, 1, 1}, 4, 0, {}, false, "multispeed 4\n"},
      // Instruments form at 1x everywhere: one call, every voice on it, no MULSPEED.
      {1, 4, {1, 1, 1}, 1, 7, {}, false, "multispeed 1\n"},
      // 2x, 6x, 1x: 6 calls; for f = 5 down to 1 voice 2 steps on every call, voice 1 on f = 3.
      {1, 0, {2, 6, 1}, 6, 7, {2, 2, 3, 2, 2}, true,
       "multispeed 6 -> Instruments: the voices at 2x, 6x and 1x, the frame's first call the "
       "song's (MULSPEED), a schedule of the voices' passes (MS_SCHED)\n"},
      // 4x, 4x, 1x: every voice at 1x or at the calls, so a mask and no schedule.
      {1, 0, {4, 4, 1}, 4, 3, {}, true,
       "multispeed 4 -> Instruments: the voices at 4x, 4x and 1x, the frame's first call the "
       "song's (MULSPEED)\n"},
  };
  for (const auto& c : cases) {
    Song s = walker_song();
    s.params.multispeed_mode = c.mode;
    s.params.multispeed = c.multispeed;
    s.params.voice_rates = c.rates;
    auto p = pack_song(s);
    ASSERT_TRUE(p) << p.error();
    const std::string what = "mode " + std::to_string(c.mode) + " rates " +
                             std::to_string(c.rates[0]) + std::to_string(c.rates[1]) +
                             std::to_string(c.rates[2]);
    EXPECT_EQ(p->ms_calls, c.calls) << what;
    EXPECT_EQ(p->ms_voices, c.voices) << what;
    EXPECT_EQ(p->ms_sched, c.sched) << what;
    EXPECT_EQ(p->axes.MULSPEED != 0, c.mulspeed) << what;
    EXPECT_EQ(p->axes.MS_SCHED != 0, !c.sched.empty()) << what;
    if (!c.mulspeed) {
      EXPECT_FALSE(any_ms_switch(p->axes)) << what;
    }
    EXPECT_FALSE(p->axes.MS_CLASS || p->axes.MS_LANES) << what;
    EXPECT_TRUE(p->ms_cls.empty() && p->ms_rows.empty()) << what;
    EXPECT_FALSE(p->instrument_columns.ins_rc || p->instrument_columns.ins_rprof) << what;
    EXPECT_EQ(p->ms_vc, (std::array<uint8_t, 3>{})) << what;
    EXPECT_NE(p->law_report.find(c.law_line), std::string::npos) << what << "\n" << p->law_report;
  }
}

// Instruments' own lane rates make rate classes: one class a note when a record's walkers share
// one rate, one class a walker (the five-byte rows) when they differ.
TEST(PassMultispeed, LaneRatesMakeClasses) {
  {
    // Every walker of instrument 1 at 2x, the voices at 1x: 2 calls, the class list [2x],
    // the one extra call steps class 0; the record's class byte is that class's bit.
    Song s = walker_song();
    s.instr_rates[1] = {2, 2, 2, 2, 2};
    auto p = pack_song(s);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->ms_calls, 2);
    EXPECT_TRUE(p->axes.MULSPEED && p->axes.MS_CLASS);
    EXPECT_FALSE(p->axes.MS_LANES || p->axes.MS_SCHED);
    EXPECT_EQ(p->ms_cls, (Bytes{1}));
    EXPECT_TRUE(p->ms_sched.empty() && p->ms_rows.empty());
    ASSERT_TRUE(p->instrument_columns.ins_rc);
    EXPECT_FALSE(p->instrument_columns.ins_rprof);
    EXPECT_EQ(p->instrument_columns.ins_rc->at(record_of(*p, 1)), 1);
    EXPECT_EQ(p->ms_voices, 7);
    EXPECT_EQ(p->ms_vc, (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_NE(p->law_report.find(", the instruments' own rates, a class a note (MS_CLASS)"),
              std::string::npos);
  }
  {
    // Waveform at 2x and pulse at 3x: 6 calls, classes [2x, 3x]; for f = 5 down to 1 class 0
    // steps on f = 3, class 1 on f = 4 and 2. The record's walker row names class bits 1 and 2.
    Song s = walker_song();
    s.instr_rates[1] = {2, 3, 0, 0, 0};
    s.params.voice_rates = {3, 1, 1};
    auto p = pack_song(s);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->ms_calls, 6);
    EXPECT_TRUE(p->axes.MULSPEED && p->axes.MS_CLASS && p->axes.MS_LANES);
    EXPECT_FALSE(p->axes.MS_SCHED);
    EXPECT_EQ(p->ms_cls, (Bytes{0, 2, 1, 2, 0}));
    ASSERT_TRUE(p->instrument_columns.ins_rprof);
    EXPECT_FALSE(p->instrument_columns.ins_rc);
    const uint8_t row = p->instrument_columns.ins_rprof->at(record_of(*p, 1));
    ASSERT_LT(row, p->ms_rows.size());
    EXPECT_EQ(p->ms_rows[row].pw, 1);
    EXPECT_EQ(p->ms_rows[row].pp, 2);
    EXPECT_EQ(p->ms_rows[row].pf, 0);  // no cutoff program
    // Voice 1 at 3x belongs to class 1.
    EXPECT_EQ(p->ms_vc, (std::array<uint8_t, 3>{2, 0, 0}));
    EXPECT_NE(p->law_report.find(", the instruments' own lane rates, a class a walker "
                                 "(MS_CLASS + MS_LANES)"),
              std::string::npos);
  }
}

// The cutoff program moves on the extra calls with a fast voice that may carry it, or with an
// instrument's own filter lane rate of 2x or more.
TEST(PassMultispeed, TheCutoffFollowsItsVoiceOrItsLane) {
  auto cutoff_song = [] {
    Song s = walker_song();
    s.instruments[1][15] |= 0x20;
    s.instruments[1][13] = 40;
    Lane l;
    l.rows = {CurveSet{40 * 16}, CurveSet{80 * 16}};
    s.instr_lanes[1][3] = add_lane(s, l);
    s.params.filter_law = 1;
    return s;
  };
  const struct {
    uint8_t filter_voice;
    std::array<uint8_t, 3> rates;
    uint8_t filter_rate;
    bool ms_filt;
  } cases[] = {
      {1, {2, 1, 1}, 0, true},   // the owner voice runs at 2x
      {0, {2, 1, 1}, 0, true},   // 0 counts as voice 1
      {2, {2, 1, 1}, 0, false},  // the owner runs at 1x
      {4, {2, 1, 1}, 0, false},  // the global lane names no voice
      {4, {1, 1, 1}, 2, true},   // only through the instrument's own filter lane rate
      {4, {2, 1, 1}, 1, false},  // a lane rate of 1x is not fast
  };
  for (const auto& c : cases) {
    Song s = cutoff_song();
    s.params.filter_voice = c.filter_voice;
    s.params.voice_rates = c.rates;
    s.instr_rates[1] = {0, 0, c.filter_rate, 0, 0};
    auto p = pack_song(s);
    ASSERT_TRUE(p) << p.error();
    ASSERT_TRUE(p->axes.FILTER) << "the cutoff program moves";
    EXPECT_TRUE(p->axes.MULSPEED);
    EXPECT_EQ(p->axes.MS_FILT != 0, c.ms_filt)
        << "filter voice " << int(c.filter_voice) << ", voice 1 at " << int(c.rates[0])
        << "x, filter lane " << int(c.filter_rate);
  }
}

// Every refusal of the laws, each with the smallest song that provokes it.
TEST(PassMultispeed, Refusals) {
  auto fused = [] {
    Song s = song_testing::song_with_patterns({8});
    s.arrangement[0] = {clip(0, 0, 8)};
    s.params.origin = 1;
    set_step(s, 0, 0, 49, 0, 1);
    set_step(s, 0, 4, 53, 0x10, 1, 40);  // a glide at rate 40
    s.params.multispeed_mode = 1;
    return s;
  };
  auto fused_pack = [](const Song& s) {
    PackOptions o = PackOptions::for_song(s);
    o.fuse_force = true;
    o.vib_offset_rule = 1;
    return main_pass(s, o, nullptr);
  };
  {
    // At one call a frame the fused glides stay.
    Song s = fused();
    auto p = fused_pack(s);
    ASSERT_TRUE(p) << p.error();
    EXPECT_TRUE(p->axes.GLIDE_FUSED);
  }
  const struct {
    std::function<Song()> song;
    bool fuse;
    const char* sentence;
  } cases[] = {
      {[] {
         Song s = walker_song();
         s.params.voice_rates = {1, 0, 1};
         return s;
       },
       false, "voice 2's rate is 0x: a voice's lanes step 1 to 16 times a frame"},
      {[] {
         Song s = walker_song();
         s.params.voice_rates = {16, 3, 1};
         return s;
       },
       false,
       "the voices' rates 16x, 3x and 1x need 48 calls a frame: the player takes 16 at most"},
      {[] {
         Song s = walker_song();
         s.instr_rates[1] = {20, 0, 0, 0, 0};
         return s;
       },
       false, "an instrument steps a lane 20 times a frame: the player takes 16 at most"},
      {[] {
         Song s = walker_song(true);
         s.instr_rates[1] = {3, 4, 0, 0, 0};
         s.instr_rates[2] = {5, 0, 0, 0, 0};
         return s;
       },
       false,
       "the voices' and the instruments' lane rates (1x, 3x, 4x, 5x) need 60 calls a frame: the "
       "player takes 16 at most"},
      {[&] {
         Song s = fused();
         s.params.voice_rates = {2, 1, 1};
         return s;
       },
       true,
       "the fused glide rule can't share a song with the Instruments multispeed, which steps the "
       "vibrato curve at its voice's rate: pick the Chain glide rule, or the Whole player "
       "multispeed."},
  };
  for (const auto& c : cases) {
    const Song s = c.song();
    auto p = c.fuse ? fused_pack(s) : pack_song(s);
    ASSERT_FALSE(p) << c.sentence;
    EXPECT_EQ(p.error(), c.sentence);
  }
  // A lane rate without its walker (instrument 1 has no cutoff program) asks for nothing.
  Song s = walker_song();
  s.instr_rates[1] = {0, 0, 20, 0, 0};
  auto p = pack_song(s);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->ms_calls, 1);
}

}  // namespace
}  // namespace pack3
