#include "sidcore/pack3/builders/wave_rows.h"

#include <gtest/gtest.h>

namespace {

using pack3::MergedFrame;
using pack3::WaveRow;
using R = std::vector<WaveRow>;

std::vector<MergedFrame> frames(std::size_t n, uint8_t wave, uint8_t first_wave) {
  std::vector<MergedFrame> f(n, MergedFrame{0, 0, wave});
  f[0].wave = first_wave;
  return f;
}

TEST(WaveRows, RowsOfMergedPrograms) {
  struct Case {
    const char* what;
    std::vector<MergedFrame> frames;
    std::optional<std::size_t> loop;
    bool acc;
    uint8_t mode;
    R want;
  };
  auto change20 = frames(22, 0x41, 0x41);
  for (std::size_t i = 20; i < 22; ++i) change20[i].wave = 0x40;
  auto fixed = frames(3, 0x41, 0x41);
  fixed[1] = {126, 1, 0x41};
  fixed[2] = {126, 1, 0x41};
  auto rel = frames(4, 0x41, 0x41);
  rel[1].value = 0, rel[2].value = 12, rel[3].value = 0;
  const Case cases[] = {
      {"holding, own first frame", frames(5, 0x41, 0x41), std::nullopt, false, 0,
       {{0, 0x80}, {0xFF, 0}}},
      {"test-bit first frame", frames(5, 0x41, 0x09), std::nullopt, false, 0,
       {{0x51, 0x80}, {0xFF, 0}}},
      {"waveform change at frame 20", change20, std::nullopt, false, 0,
       {{0, 0x80}, {0x0F, 0}, {0x01, 0}, {0x50, 0}, {0xFF, 0}}},
      {"high control byte", frames(3, 0xF1, 0x41), std::nullopt, false, 0,
       {{0x11, 0x80}, {0xFF, 0}}},
      {"clamped fixed note", fixed, std::nullopt, false, 0, {{0, 95}, {0xFF, 0}}},
      {"carried-over first frame writes the control byte", frames(3, 0x41, 0x41), std::nullopt,
       false, 0xFE, {{0x51, 0x80}, {0xFF, 0}}},
      {"accumulating differences", rel, 1, true, 0, {{0x51, 0x80}, {0, 0x8C}, {0, 0xF4}, {0xFF, 1}}},
  };
  for (const Case& c : cases) {
    auto r = pack3::wave_rows(c.frames, c.loop, c.loop, c.acc, 95, c.mode);
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(r->rows, c.want) << c.what;
  }
  EXPECT_EQ(pack3::wave_rows(frames(3, 0xF1, 0x41), {}, {}, false, 95, 0)->high_waves, 1u);
  EXPECT_EQ(pack3::wave_rows(fixed, {}, {}, false, 95, 0)->clamped, 1u);
  auto note = pack3::high_wave_note(1, 3);
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("instrument 03: 1 waveform row with a control byte of $e0"), std::string::npos);
  EXPECT_FALSE(pack3::high_wave_note(0, 3));
}

TEST(WaveRows, Refusals) {
  auto zero = frames(3, 0x41, 0x41);
  zero[1] = {0, 1, 0x41};
  auto r = pack3::wave_rows(zero, {}, {}, false, 95, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "fixed pitch row 0 out of range");
  auto self = frames(2, 0x41, 0x41);
  auto s = pack3::wave_rows(self, 1, 1, false, 95, 0);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "self-loop wave row for a non-accumulating or zero-delta program (row $80)");
  auto bad = pack3::wave_rows(self, 5, 5, false, 95, 0);
  ASSERT_FALSE(bad);  // an internal check, refused rather than trusted
}

TEST(PackWaveProgram, UnrollsWhenTheAccumulatingLoopWouldRunAhead) {
  Lane wave;
  wave.data = {0x41};
  Lane pitch;
  pitch.data = {1};
  auto w = pack3::wave_walk(&wave);
  auto p = pack3::lane_walk(&pitch);
  ASSERT_TRUE(w && p);
  auto r = pack3::pack_wave_program(*p, *w, true, true, 4000, 95, 0, 1);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->rows, (R{{0, 0x82}, {0x51, 0x81}, {0xFF, 2}}));
  EXPECT_EQ(r->unrolled, 1);
  EXPECT_EQ(r->first_frame, 0x41);
  // The player plays 2, 3, 4, ... from frame 1.
  auto sim = pack3::simulate_wave_rows(r->rows, 6);
  for (std::size_t f = 1; f < 6; ++f) EXPECT_EQ(sim[f].note, f + 1) << f;

  auto flat = pack3::pack_wave_program(*p, *w, true, false, 4000, 95, 0, 1);
  ASSERT_FALSE(flat);
  EXPECT_EQ(flat.error(), "self-loop wave row for a non-accumulating or zero-delta program (row $82)");
}

TEST(PackWaveProgram, AnEarlierLoopStartSavesRows) {
  // Pitch cycle 0, 5 with a waveform lane whose lead repeats its cycle: the loop moves earlier.
  Lane wave;
  wave.data = {0x41, 0x41, 0x40};
  wave.end = 2;
  wave.repeat = 1;
  Lane pitch;
  pitch.data = {0, 5};
  pitch.end = 1;
  auto w = pack3::wave_walk(&wave);
  auto p = pack3::lane_walk(&pitch);
  auto r = pack3::pack_wave_program(*p, *w, false, false, 4000, 95, 0, 1);
  ASSERT_TRUE(r) << r.error();
  // Whatever rows were kept, the player must play the merged program frame for frame.
  auto m = pack3::merge_program(*p, *w, false, 0, 4000);
  auto first = pack3::wave_rows(m->frames, m->loop, m->loop, false, 95, 0);
  EXPECT_LE(r->rows.size(), first->rows.size());
  const auto a = pack3::simulate_wave_rows(r->rows, 40), b = pack3::simulate_wave_rows(first->rows, 40);
  for (std::size_t f = 0; f < 40; ++f) {
    EXPECT_EQ(a[f].control, b[f].control) << f;
    EXPECT_EQ(a[f].note, b[f].note) << f;
  }
}

TEST(InternWaveRows, SharesEqualProgramsAndRelocatesJumps) {
  std::vector<uint8_t> left;
  std::vector<uint16_t> right;
  pack3::WaveIndex index;
  const R a = {{0x51, 0x80}, {0xFF, 1}};
  const R b = {{0, 0x80}, {0xFF, 0}};
  EXPECT_EQ(pack3::intern_wave_rows(a, left, right, index, 0), 1u);
  EXPECT_EQ(pack3::intern_wave_rows(b, left, right, index, 0), 3u);
  EXPECT_EQ(pack3::intern_wave_rows(a, left, right, index, 0), 1u);
  EXPECT_EQ(left, (std::vector<uint8_t>{0x51, 0xFF, 0, 0xFF}));
  EXPECT_EQ(right, (std::vector<uint16_t>{0x80, 1, 0x80, 0}));
  // A second table with its own base: the jump target is a row of that table.
  std::vector<uint8_t> l2{0, 0};
  std::vector<uint16_t> r2{0, 0};
  pack3::WaveIndex i2;
  EXPECT_EQ(pack3::intern_wave_rows(a, l2, r2, i2, 100), 103u);
  EXPECT_EQ(r2[3], 103u);
}

}  // namespace

namespace {

// Asked to, the table places a program whose rows it holds already, from some row of another
// on, there: its jump rows must land on the same table rows, and it must end in its jump (the
// walker reads one row ahead, so a program without one would read the other's next row).
TEST(WaveRows, AProgramStandsInsideAnothersRowsWhereAsked) {
  using R = std::vector<pack3::WaveRow>;
  // the first program: a waveform row, then pulse with gate that loops on itself (row 2)
  const R first = {{0x81, 0x4D}, {0x41, 0x80}, {0xFF, 2}};
  struct Case {
    const char* name;
    R rows;
    uint32_t at;  // with programs placed inside others
  };
  const Case cases[] = {
      {"its tail, looping to the same row", {{0x41, 0x80}, {0xFF, 1}}, 2},
      {"the same rows, looping elsewhere", {{0x41, 0x80}, {0xFF, 2}}, 4},
      {"rows that end without a jump", {{0x81, 0x4D}, {0x41, 0x80}}, 4},
      {"a stop in place of the loop", {{0x41, 0x80}, {0xFF, 0}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> left, plain_left;
    std::vector<uint16_t> right, plain_right;
    pack3::WaveIndex index, plain_index;
    ASSERT_EQ(pack3::intern_wave_rows(first, left, right, index, 0, true), 1u);
    ASSERT_EQ(pack3::intern_wave_rows(first, plain_left, plain_right, plain_index, 0), 1u);
    EXPECT_EQ(pack3::intern_wave_rows(c.rows, left, right, index, 0, true), c.at);
    EXPECT_EQ(left.size(), c.at == 4 ? 3 + c.rows.size() : 3u);
    EXPECT_EQ(pack3::intern_wave_rows(c.rows, left, right, index, 0, true), c.at);  // and found again
    EXPECT_EQ(pack3::intern_wave_rows(c.rows, plain_left, plain_right, plain_index, 0), 4u);
  }
  // in a table with a base, the rows' jumps are that table's rows
  std::vector<uint8_t> left{0, 0};
  std::vector<uint16_t> right{0, 0};
  pack3::WaveIndex index;
  EXPECT_EQ(pack3::intern_wave_rows(first, left, right, index, 100, true), 103u);
  EXPECT_EQ(pack3::intern_wave_rows({{0x41, 0x80}, {0xFF, 1}}, left, right, index, 100, true), 104u);
  EXPECT_EQ(right.back(), 104u);
}

}  // namespace
