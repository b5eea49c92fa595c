// A SID Factory II song built byte by byte in the file's own layout (load address, $1337 magic,
// the header block chain, the table directory, the music data, orderlists and sequences): one
// that needs 256 patterns imports and opens, one that needs 257 is refused by the importer with
// its own sentence, before the project reader ever sees a pattern number it cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"
#include "sidcore/import/sf2.h"

namespace {

// A driver 11 file loaded at $1000, built from the reader's layout.
class Sf2Builder {
 public:
  static constexpr uint16_t kLoad = 0x1000;

  Sf2Builder() : mem_(0x4000, 0) {}

  // A table of the directory: its data lies column by column at `at`.
  void table(const char* name, uint8_t id, uint16_t at, uint16_t columns, uint16_t rows) {
    tables_.push_back({name, id, at, columns, rows});
  }
  uint8_t& cell(uint16_t at, uint16_t rows, uint32_t row, uint32_t column) {
    return byte(static_cast<uint16_t>(at + column * rows + row));
  }
  uint8_t& byte(uint16_t address) { return mem_.at(address - kLoad); }
  void put(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) byte(address++) = b;
  }

  std::vector<std::vector<uint8_t>> orderlists;  // one a track, each ending in $FE or $FF n
  std::vector<std::vector<uint8_t>> sequences;   // each ending in $7F

  std::vector<uint8_t> file() {
    // The header block chain from L + 2.
    std::vector<uint8_t> chain;
    auto block = [&](uint8_t id, const std::vector<uint8_t>& data) {
      chain.push_back(id);
      chain.push_back(static_cast<uint8_t>(data.size()));
      chain.insert(chain.end(), data.begin(), data.end());
    };
    // Block 1: three bytes not read, the driver's name, four bytes not read, the major version.
    block(1, {0, 0, 0, 'D', 'R', 'V', 0, 0, 0, 0, 0, 11});
    // Block 3: type, id, a byte not read, the name, five bytes not read, address, columns, rows,
    // a byte not read; $FF ends the list.
    std::vector<uint8_t> dir;
    for (const Table& t : tables_) {
      dir.insert(dir.end(), {0x80, t.id, 0});
      dir.insert(dir.end(), t.name.begin(), t.name.end());
      dir.insert(dir.end(), {0, 0, 0, 0, 0, 0});
      for (uint16_t w : {t.at, t.columns, t.rows}) {
        dir.push_back(static_cast<uint8_t>(w));
        dir.push_back(static_cast<uint8_t>(w >> 8));
      }
      dir.push_back(0);
    }
    dir.push_back(0xFF);
    block(3, dir);
    // Block 5: track count, orderlist pointer tables, sequence count, sequence pointer tables.
    const uint16_t ol_lo = 0x2F00, ol_hi = 0x2F10, seq_lo = 0x2E00, seq_hi = 0x2E80;
    block(5, {static_cast<uint8_t>(orderlists.size()), lo(ol_lo), hi(ol_lo), lo(ol_hi), hi(ol_hi),
              static_cast<uint8_t>(sequences.size()), lo(seq_lo), hi(seq_lo), lo(seq_hi), hi(seq_hi)});
    chain.push_back(0xFF);
    put(kLoad, {0x37, 0x13});
    put(kLoad + 2, chain);
    EXPECT_LT(kLoad + 2 + chain.size(), 0x1100u) << "the header chain runs into the tables";
    uint16_t at = 0x2000;
    for (std::size_t t = 0; t < orderlists.size(); ++t) {
      byte(static_cast<uint16_t>(ol_lo + t)) = lo(at);
      byte(static_cast<uint16_t>(ol_hi + t)) = hi(at);
      put(at, orderlists[t]);
      at = static_cast<uint16_t>(at + orderlists[t].size());
    }
    EXPECT_LE(at, seq_lo) << "the orderlists run into the pointer tables";
    at = 0x3000;
    for (std::size_t s = 0; s < sequences.size(); ++s) {
      byte(static_cast<uint16_t>(seq_lo + s)) = lo(at);
      byte(static_cast<uint16_t>(seq_hi + s)) = hi(at);
      put(at, sequences[s]);
      at = static_cast<uint16_t>(at + sequences[s].size());
    }
    std::vector<uint8_t> out = {lo(kLoad), hi(kLoad)};
    out.insert(out.end(), mem_.begin(), mem_.begin() + (at - kLoad));
    return out;
  }

 private:
  struct Table {
    std::string name;
    uint8_t id;
    uint16_t at, columns, rows;
  };
  static uint8_t lo(uint16_t v) { return static_cast<uint8_t>(v); }
  static uint8_t hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
  std::vector<uint8_t> mem_;
  std::vector<Table> tables_;
};

// Four instruments, each selected by a sequence of its own (a note $50 played with it), and
// `plain` sequences of one note each (notes 1, 2, ...) that name no instrument, so each converts
// to a pattern of the instrument the voice was left with. Every track plays instrument
// sequences followed by every plain sequence, so the song needs 4 x (plain + 1) patterns, plus
// one for each of the `extra` plain sequences that track 3 plays after the others.
Sf2Builder song_of_patterns(uint8_t plain, uint8_t extra) {
  Sf2Builder b;
  b.table("INSTRUMENTS", 1, 0x1100, 8, 32);
  b.table("COMMANDS", 2, 0x1200, 3, 64);
  b.table("WAVE", 3, 0x1300, 2, 256);
  b.table("PULSE", 4, 0x1500, 3, 256);
  b.table("FILTER", 5, 0x1800, 3, 256);
  b.table("ARP", 6, 0x1B00, 1, 256);
  b.table("TEMPO", 7, 0x1C00, 1, 256);
  for (uint8_t i = 0; i < 4; ++i) {
    b.cell(0x1100, 32, i, 0) = 0x09;                          // attack/decay
    b.cell(0x1100, 32, i, 1) = static_cast<uint8_t>(0xA0 + i);  // sustain/release
  }
  b.put(0x1300, {0x41, 0x7F});  // WAVE row 0: a pulse wave; row 1 jumps to itself
  b.put(0x1300 + 256, {0x00, 0x01});
  b.put(0x1C00, {0x05, 0x7F});  // TEMPO: six frames a row
  for (uint8_t i = 0; i < 4; ++i) b.sequences.push_back({static_cast<uint8_t>(0xA0 + i), 0x50, 0x7F});
  for (uint8_t k = 0; k < plain + extra; ++k) b.sequences.push_back({static_cast<uint8_t>(1 + k), 0x7F});
  auto group = [&](std::vector<uint8_t>& list, uint8_t instrument) {
    list.push_back(instrument);
    for (uint8_t k = 0; k < plain; ++k) list.push_back(static_cast<uint8_t>(4 + k));
  };
  b.orderlists.resize(3);
  group(b.orderlists[0], 0);
  group(b.orderlists[0], 1);
  group(b.orderlists[1], 2);
  group(b.orderlists[2], 3);
  for (uint8_t k = 0; k < extra; ++k) b.orderlists[2].push_back(static_cast<uint8_t>(4 + plain + k));
  for (auto& list : b.orderlists) list.push_back(0xFE);
  return b;
}

TEST(Sf2PatternCount, TheBuiltFileReadsAsItWasLaidOut) {
  auto bytes = song_of_patterns(63, 1).file();
  auto f = import::sf2::parse_sf2_blocks(bytes);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->driver_major, 11);
  EXPECT_EQ(f->track_count, 3);
  EXPECT_EQ(f->sequence_count, 68);
  ASSERT_EQ(f->orderlists.size(), 3u);
  EXPECT_EQ(f->orderlists[0].entries.size(), 128u);
  EXPECT_EQ(f->orderlists[2].entries.size(), 65u);
  EXPECT_EQ(f->used_instruments, (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(f->used_sequences.size(), 68u);
  EXPECT_EQ(f->speed, 6u);
  EXPECT_TRUE(f->tables.count("INSTRUMENTS") && f->tables.count("TEMPO"));
}

TEST(Sf2PatternCount, MoreThan256PatternsAreRefusedByTheImporter) {
  struct Case {
    uint8_t plain, extra;
    std::size_t patterns;  // 4 x (plain + 1) + extra
  } cases[] = {{63, 0, 256}, {63, 1, 257}, {70, 0, 284}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns);
    auto r = import::import_song(song_of_patterns(c.plain, c.extra).file(), {});
    if (c.patterns > 256) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "the song would need " + std::to_string(c.patterns) +
                               " patterns, more than the 256 a Morvane song holds");
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->project["pool"].size(), c.patterns);
    auto opened = import::testing::open_result(std::move(*r));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->song.pool.size(), c.patterns);
    // Track 1 plays the instrument 0 and instrument 1 groups, tracks 2 and 3 one group each,
    // clip after clip.
    EXPECT_EQ(opened->song.arrangement[0].size(), 2u * (c.plain + 1));
    EXPECT_EQ(opened->song.arrangement[1].size(), c.plain + 1u);
    EXPECT_EQ(opened->song.arrangement[2].size(), c.plain + 1u);
    uint32_t highest = 0;
    for (const auto& voice : opened->song.arrangement)
      for (const auto& clip : voice) highest = std::max<uint32_t>(highest, clip.seq);
    EXPECT_EQ(highest, c.patterns - 1);
  }
}

}  // namespace

namespace {

// Driver 11's T2 holds one 16-bit speed, XXYY: a note played under it glides at that rate a
// frame, which Morvane's speed table holds whole. (0, YY) is a slow glide, not portamento off;
// (0, 0) and ($80, 0) switch it off; a speed past $7FFF plays at $7FFF and is counted.
// A bare song: one instrument, TEMPO row 0 = `tempo_byte` (a row lasts the
// byte + 1 frames), the commands given, one sequence on every track.
Sf2Builder one_sequence_song(uint8_t tempo_byte, const std::vector<std::array<uint8_t, 3>>& cmds,
                             std::vector<uint8_t> seq) {
  Sf2Builder b;
  b.table("INSTRUMENTS", 1, 0x1100, 8, 32);
  b.table("COMMANDS", 2, 0x1200, 3, 64);
  b.table("WAVE", 3, 0x1300, 2, 256);
  b.table("PULSE", 4, 0x1500, 3, 256);
  b.table("FILTER", 5, 0x1800, 3, 256);
  b.table("ARP", 6, 0x1B00, 1, 256);
  b.table("TEMPO", 7, 0x1C00, 1, 256);
  b.cell(0x1100, 32, 0, 0) = 0x09;
  b.cell(0x1100, 32, 0, 1) = 0xA0;
  b.put(0x1300, {0x41, 0x7F});
  b.put(0x1300 + 256, {0x00, 0x01});
  b.put(0x1C00, {tempo_byte, 0x7F});
  for (std::size_t k = 0; k < cmds.size(); ++k)
    for (std::size_t col = 0; col < 3; ++col) b.cell(0x1200, 64, uint32_t(k), uint32_t(col)) = cmds[k][col];
  b.sequences = {std::move(seq)};
  b.orderlists = {{0x00, 0xFE}, {0x00, 0xFE}, {0x00, 0xFE}};
  return b;
}

TEST(Sf2Portamento, TheT2SpeedIsReadWhole) {
  const std::vector<std::array<uint8_t, 3>> t2 = {
      {0x02, 0x00, 0x30}, {0x02, 0x01, 0x20}, {0x02, 0x00, 0x00}, {0x02, 0x80, 0x00}, {0x02, 0x90, 0x00}};
  // One note under each command, a plain note between them.
  std::vector<uint8_t> seq = {0xA0, 0x30};
  for (std::size_t k = 0; k < t2.size(); ++k) seq.insert(seq.end(), {uint8_t(0xC0 + k), uint8_t(0x34 + 2 * k)});
  seq.push_back(0x7F);
  Sf2Builder b = one_sequence_song(0x05, t2, seq);
  auto r = import::import_song(b.file(), {});
  ASSERT_TRUE(r) << r.error();
  // The speeds the glides of the song's instruments point at (the glide byte is a 1-based entry
  // of the speed table, whose entries are (left, right) = (high byte, low byte) of the rate).
  std::set<uint32_t> glides;
  const Json& speeds = r->project["speeds"];
  for (const Json& g : r->project["instr_glide"]) {
    const uint32_t n = g.get<uint32_t>();
    if (n == 0) continue;
    ASSERT_LE(n, speeds.size());
    glides.insert(speeds[n - 1][0].get<uint32_t>() << 8 | speeds[n - 1][1].get<uint32_t>());
  }
  EXPECT_EQ(glides, (std::set<uint32_t>{0x0030, 0x0120, 0x7FFF}));
  const auto changed = import::testing::lines(r->changed);
  EXPECT_NE(std::find(changed.begin(), changed.end(),
                      "1 x portamentos faster than $7FFF a frame: they glide at $7FFF, Morvane's fastest"),
            changed.end())
      << ::testing::PrintToString(changed);
}

}  // namespace

namespace {

// What the import cannot play is counted, never dropped in silence: T4 fret slides and the note
// delay driver 11.04 keeps in a command's high nibble.
TEST(Sf2Drops, CommandsMorvaneCannotPlayAreCounted) {
  // 0: T4 fret slide; 1: T6; 2: TF; 3: T1 vibrato with a delay of 3 in its high nibble.
  const std::vector<std::array<uint8_t, 3>> cmds = {
      {0x04, 0x02, 0x00}, {0x06, 0x00, 0x00}, {0x0F, 0x00, 0x00}, {0x31, 0x04, 0x02}};
  Sf2Builder b = one_sequence_song(0x05, cmds, {0xA0, 0x30, 0xC0, 0x32, 0xC0, 0x33, 0xC1, 0x34, 0xC2, 0x35, 0xC3, 0x36, 0x7F});
  auto r = import::import_song(b.file(), {});
  ASSERT_TRUE(r) << r.error();
  const auto lost = import::testing::lines(r->lost);
  for (const char* line : {"2 x T4 fret slides: Morvane has no fret slide, the notes play unslid",
                           "1 x note delays driver 11.04 keeps in a command's high nibble: the notes play on their rows"})
    EXPECT_NE(std::find(lost.begin(), lost.end(), line), lost.end()) << line << "\n"
                                                                    << ::testing::PrintToString(lost);
}

}  // namespace

namespace {

// Values a damaged song holds that the player cannot play are brought into range with a
// counted line, or refused at import, never imported to be refused at export: a T1 vibrato leg
// of 0 (the Vibrato takes legs of 2 to 127 frames) and a tempo of 1 frame a tick.
TEST(Sf2Ranges, ALegOf0PlaysAt2AndATempoOf1IsRefused) {
  // Command 0: T1 with leg 0; on a note row (the slot's vibrato) and on a row without a note.
  Sf2Builder b = one_sequence_song(0x05, {{0x01, 0x00, 0x02}}, {0xA0, 0xC0, 0x30, 0xC0, 0x00, 0x7F});
  auto r = import::import_song(b.file(), {});
  ASSERT_TRUE(r) << r.error();
  const auto changed = import::testing::lines(r->changed);
  EXPECT_NE(std::find_if(changed.begin(), changed.end(),
                         [](const std::string& l) {
                           return l.ends_with(" x T1 vibratos with a leg of 0 frames play at 2, Morvane's shortest");
                         }),
            changed.end())
      << ::testing::PrintToString(changed);
  for (const Json& v : r->project["instr_vibrato"])
    if (v[0].get<uint32_t>() != 0) {
      EXPECT_GE(v[0].get<uint32_t>() & 0x7F, 2u) << v.dump();
    }
  // TEMPO row 0 of 0: one frame a row.
  Sf2Builder fast = one_sequence_song(0x00, {}, {0xA0, 0x30, 0x7F});
  auto refused = import::import_song(fast.file(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the song's tempo is 1 frame a tick, where a tick lasts at least 2 frames");
}

}  // namespace
