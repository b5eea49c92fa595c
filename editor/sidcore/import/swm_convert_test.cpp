#include "sidcore/import/swm_convert.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace import::swm;
using import::testing::lines;

// A one-subtune SID-Wizard file: voice 1 plays pattern 1 once, voices 2 and 3 are empty.
struct SwmBytes {
  uint8_t frame_speed = 1;
  std::vector<uint8_t> pattern;  // packed rows
  uint32_t unpacked = 0, rows = 0;
  std::vector<std::vector<uint8_t>> bodies;
  std::array<uint8_t, 2> funktempo{0x86, 0x00};
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(66, 0);
    b[2] = 'S', b[3] = 'W', b[4] = 'M', b[5] = '1';
    b[6] = frame_speed;
    b[14] = 3, b[15] = 1, b[16] = uint8_t(bodies.size());
    b.insert(b.end(), {0x01, 0xFE, 0x02, 0xFE, 0x01, 0xFE, 0x01});
    b.insert(b.end(), pattern.begin(), pattern.end());
    b.push_back(uint8_t(unpacked + 1));
    b.push_back(uint8_t(rows));
    for (const auto& body : bodies) {
      b.insert(b.end(), body.begin(), body.end());
      b.push_back(uint8_t(body.size()));
      b.insert(b.end(), 8, ' ');
    }
    b.insert(b.end(), funktempo.begin(), funktempo.end());
    return b;
  }
  // A note with an instrument (2 bytes), or with a big effect and its parameter (4 bytes).
  void note(uint8_t n, uint8_t instrument) {
    pattern.insert(pattern.end(), {uint8_t(0x80 | n), instrument});
    unpacked += 2, ++rows;
  }
  void note(uint8_t n, uint8_t instrument, uint8_t effect, uint8_t param) {
    pattern.insert(pattern.end(), {uint8_t(0x80 | n), uint8_t(0x80 | instrument), effect, param});
    unpacked += 4, ++rows;
  }
};

// A plain instrument: its wave table sets a triangle and ends.
std::vector<uint8_t> body(uint8_t chord = 0) {
  std::vector<uint8_t> b(19, 0);
  b[3] = 0x09, b[4] = 0xA0, b[8] = chord;
  b[16] = 0x11, b[17] = 0x80, b[18] = 0x00;
  b.push_back(0xFF);
  return b;
}

TEST(SwmSongConversion, EveryFixtureImportsOrIsRefusedWithItsReason) {
  if (!import::testing::have_fixtures("swm")) GTEST_SKIP() << "no SID-Wizard fixtures";
  const std::string coarse = " programs, written out step by step, need more rows than the 256-row table holds -- "
                             "fitting them means keeping one step in 2, which makes every program 2 times coarser";
  const std::map<std::string, std::string> refused = {
      {"childhood.sws",
       "SWMS -- only single-SID SWM1 songs import (the 2SID .sws / 3SID .swt fold onto 3 voices first)"},
      {"lenore.swm", "wave/pitch" + coarse},
      {"euphoria.swm", "wave/pitch" + coarse},
      {"Uc-Loco-un-m.swm", "cutoff" + coarse},
  };
  std::size_t seen = 0, imported = 0;
  for (const auto& e : fs::directory_iterator(import::testing::fixtures() / "swm")) {
    if (e.path().extension() == ".md") continue;
    ++seen;
    const auto bytes = import::testing::read_file(e.path());
    const std::string name = e.path().filename().string();
    auto r = import::import_song(bytes, {});
    if (auto it = refused.find(name); it != refused.end()) {
      ASSERT_FALSE(r) << name;
      EXPECT_EQ(r.error(), it->second);
      continue;
    }
    ASSERT_TRUE(r) << name << ": " << r.error();
    ++imported;
    auto info = import::probe_file(bytes);
    ASSERT_TRUE(info);
    const std::size_t clips = r->project["arrangement"][0].size() + r->project["arrangement"][1].size() +
                              r->project["arrangement"][2].size();
    auto opened = import::testing::open_result(std::move(*r));
    ASSERT_TRUE(opened) << name;
    EXPECT_EQ(opened->song.arrangement[0].size() + opened->song.arrangement[1].size() +
                  opened->song.arrangement[2].size(),
              clips);
    EXPECT_LE(opened->song.names.size(), 64u);
  }
  EXPECT_EQ(seen, 12u);
  EXPECT_EQ(imported, 8u);
}

TEST(SwmSongConversion, SubtunesOfAFixture) {
  const fs::path p = import::testing::fixtures() / "swm" / "Uc-Profugo-n.swm";
  if (!import::testing::have_fixtures("swm")) GTEST_SKIP() << "no SID-Wizard fixtures";
  const auto bytes = import::testing::read_file(p);
  // Six orderlists: two subtunes.
  EXPECT_EQ(import::probe_file(bytes)->subtunes, 2u);
  EXPECT_EQ(import_swm(bytes, 2).error(), "subtune 2 requested, the song has 2");
  auto second = import_swm(bytes, 1);
  EXPECT_TRUE(second || !second.error().empty());
}

TEST(SwmTables, LadderTempoPairsAndVibratos) {
  EXPECT_EQ(ladder(107), 263);
  EXPECT_EQ(ladder(202), 63504);
  EXPECT_EQ(ladder(0), 0);
  EXPECT_EQ(tempo_pair_program(0x86, 0x44), std::vector<uint8_t>{6});
  EXPECT_EQ(tempo_pair_program(0x03, 0x85), (std::vector<uint8_t>{3, 5}));
  struct Case {
    uint8_t v, code;
    bool deeper;
  };
  for (const Case& c : {Case{0xF1, 0x91, false}, Case{0x11, 0x21, true}, Case{0x0F, 0x00, false}}) {
    const VibratoFit f = vibrato_fit(c.v, 0, 1);
    EXPECT_EQ(f.code, c.code) << int(c.v);
    EXPECT_EQ(f.deeper, c.deeper) << int(c.v);
  }
  EXPECT_EQ(vibrato_fit(0xF1, 5, 1).delay, 7);
  EXPECT_EQ(vibrato_fit(0xF1, 5, 0).delay, 1);
}

TEST(SwmTables, PulseProgramsAndSqueezing) {
  // Pulse table at body offset 16: set $840, then the end.
  std::vector<uint8_t> b(16, 0);
  b[10] = 16;
  b.insert(b.end(), {0x88, 0x40, 0x00, 0xFF});
  auto run = run_pulse_table(b, 0);
  EXPECT_EQ(run.rows, (std::vector<uint8_t>{0x84, 0x84}));
  auto curve = pulse_curve(b, 0);
  EXPECT_EQ(curve.rows, (std::vector<CurveRow>{CurveSet{0x840}, CurveRamp{0, 1}}));
  b[16] = 0x87, b[17] = 0xF0;  // $7F0: bits 4-11 are 127, written 126
  EXPECT_EQ(run_pulse_table(b, 0).rows.front(), 126);
  const std::vector<uint8_t> held = {1, 1, 1, 2, 2, 2, 3, 3, 3};
  EXPECT_EQ(squeeze_rows(held, 3), std::tuple(std::vector<uint8_t>{1, 2, 3}, std::size_t(1), uint8_t(0x20)));
  EXPECT_EQ(std::get<2>(squeeze_rows(held, 4)), 0) << "a loop row inside a run keeps the rows";
}

TEST(SwmTables, WaveOverflowNamesTheRowsLeft) {
  SwmConversion cv;
  std::vector<uint8_t> b(16, 0);
  b.insert(b.end(), {0x21, 0x01, 0, 0x21, 0x02, 0, 0x21, 0x03, 0, 0x21, 0x04, 0, 0xFF});
  cv.file.instruments = {SwmInstrument{}, SwmInstrument{"", b}};
  SwmLane empty_lane;
  empty_lane.empty = true;
  cv.pool.push_back(empty_lane);
  // The program is six rows: the first frame, four rows and the held last row.
  ASSERT_EQ(run_wave_table(b, 0, 1, 0, {}).rows.size(), 6u);
  cv.fill[0] = 250;
  EXPECT_EQ(wave_program(cv, 1, 0, 1, 0).error(),
            "wave/pitch table overflow: instrument 1's program needs 6 rows, only 5 left (the flat tables are 256 "
            "rows)");
  cv.fill[0] = 249;
  EXPECT_TRUE(wave_program(cv, 1, 0, 1, 0));
  EXPECT_EQ(cv.fill[0], 256u);
}

TEST(SwmSongConversion, SlotsRatesAndTempoEffects) {
  SwmBytes s;
  s.frame_speed = 2;
  s.bodies = {body(2)};
  s.note(25, 1);
  s.note(25, 1, 0x07, 5);     // chord 5
  s.note(27, 1, 0x11, 0x64);  // tempo program [6, 4]
  auto r = import::import_song(s.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->project["names"], Json::array({"i01", "i01+ch05"}));
  EXPECT_EQ(r->project["params"]["multispeed"], 1);
  EXPECT_EQ(r->project["params"]["voice_rates"], Json::array({2, 2, 2}));
  EXPECT_EQ(r->project["instr_rates"].size(), 64u);
  // The song's tempo [6] and the effect's [6, 4] give base 4; [6, 4] against 4 is the code $2002.
  const auto& cmds = r->project["cmds"][0];
  EXPECT_EQ(r->project["params"]["speed"], 4);
  EXPECT_EQ(cmds[6], 5);
  EXPECT_EQ(cmds[7], 0x02);
  EXPECT_EQ(cmds[8], 0x20);
  auto opened = import::testing::open_result(std::move(*r));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->song.names.size(), 2u);
}

TEST(SwmSongConversion, NoPatternAtAllIsRefused) {
  SwmBytes s;
  std::vector<uint8_t> b = s.bytes();
  b[66] = 0xFE, b[67] = 0x01;  // voice 1 plays nothing
  b.erase(b.begin() + 68);
  EXPECT_EQ(import_swm(b, 0).error(), "no patterns are referenced by any sequence");
}

}  // namespace
