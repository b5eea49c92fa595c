/*
 * Builds instrument files in memory and checks what the GoatTracker instrument reader makes of
 * them: the refusals, the moved table jumps and the older gate layout. Two further tests use
 * instrument files from the fixture directory, whose presence is checked first. The last one goes
 * through the general instrument-file reader and expects the same result as the direct call.
 */
#include "sidcore/import/goattracker/gtins.h"
#include "sidcore/docs/instrfile.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, which
// the instrument reader refuses.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A GTI file: header bytes 4 to 12, a name, and tables (count, left, right).
std::string ins(char version, std::array<uint8_t, 9> params, const std::string& name,
                const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>& tables) {
  std::string b = std::string("GTI") + version;
  // These nine bytes land at file offsets 4 to 12. Indexes 2 to 4 are the wave, pulse and filter
  // pointers, which tell where in its song each table began.
  b.append(params.begin(), params.end());
  std::string n = name;
  n.resize(16, '\0');
  b += n;
  for (const auto& [l, r] : tables) {
    // One count serves both columns, so each pair must hold vectors of equal length.
    b += char(l.size());
    b.append(l.begin(), l.end());
    b.append(r.begin(), r.end());
  }
  return b;
}

TEST(GtInstrumentImport, RecognitionAndCutFiles) {
  // The version is accepted and then the length check fails, so a bare ident counts as cut, not as
  // foreign.
  EXPECT_EQ(import::read_gt_instrument("GTI5").error(), "a truncated GoatTracker instrument");
  // The filler makes the file long enough, so the refusal can be put down to the version digit.
  EXPECT_EQ(import::read_gt_instrument("GTI1xxxxxxxxxxxxxxxxxxxxxxxxxxxxx").error(), "not a GoatTracker instrument");
  EXPECT_EQ(import::read_gt_instrument("GTI6xxxxxxxxxxxxxxxxxxxxxxxxxxxxx").error(), "not a GoatTracker instrument");
  EXPECT_EQ(import::read_gt_instrument("GTI!").error(),
            "a GoatTracker 1 instrument (GTI!); GoatTracker 2's (GTI2 to GTI5) are read");
  // One table where GTI5 needs four: the header is whole and reading stops at the missing second
  // count.
  std::string cut = ins('5', {}, "x", {{{0x41}, {0x00}}});
  EXPECT_EQ(import::read_gt_instrument(cut).error(), "a truncated GoatTracker instrument");
}

TEST(GtInstrumentImport, JumpsAreMovedToTheFilesRows) {
  // The wave table came from row $10 of its song and jumps back to it.
  const std::array<uint8_t, 9> p{0x09, 0xA0, 0x10, 0x00, 0x20, 0, 0, 0x02, 0x09};
  // With the wave pointer at $10, the jump to $10 becomes a jump to row 1. Left unmoved, it would
  // point past this two-row table.
  auto ok = import::read_gt_instrument(
      ins('5', p, "Lead", {{{0x41, 0xFF}, {0x00, 0x10}}, {{}, {}}, {{}, {}}, {{}, {}}}));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->name, "Lead");
  EXPECT_EQ(ok->record[4], 0x09);
  EXPECT_EQ(ok->record[5], 0xA0);
  // The filter table came from row $20, so a jump to $1F aims one row before it, and the file does
  // not hold that row.
  auto bad = import::read_gt_instrument(
      ins('5', p, "Lead", {{{0x41}, {0x00}}, {{}, {}}, {{0x90, 0xFF}, {0xF1, 0x1F}}, {{}, {}}}));
  EXPECT_EQ(bad.error(), "its filter table jumps to a row the file does not hold");
}

TEST(GtInstrumentImport, OlderLayoutsMoveTheGateBits) {
  // GTI4: first-frame waveform $80 and gate timer $02 arrive as gate timer $C2 and waveform 0.
  const std::array<uint8_t, 9> p{0x09, 0xA0, 0x01, 0x00, 0x00, 0, 0, 0x02, 0x80};
  auto r = import::read_gt_instrument(ins('4', p, "", {{{0x41, 0xFF}, {0x00, 0x00}}, {{}, {}}, {{}, {}}, {{}, {}}}));
  ASSERT_TRUE(r) << r.error();
  // The gate timer $C2 is taken apart: gt keeps the count 2, while the record byte checked below
  // keeps the count with bit $40 and drops bit $80.
  EXPECT_EQ(r->gt, 0x02);
  EXPECT_EQ(r->fw, 0x00);
  EXPECT_EQ(r->record[15], 0x02 | 0x40);
}

TEST(GtInstrumentImport, FixtureInstrumentsImport) {
  const fs::path dir = fs::path(MORVANE_FIXTURES) / "goattracker";
  MORVANE_NEED_FIXTURE_PATH(dir, "no GoatTracker fixtures");
  for (const char* f : {"sfx_arp1.ins", "sfx_gun.ins"}) {
    auto r = import::read_gt_instrument(read_file(dir / f));
    ASSERT_TRUE(r) << f << ": " << r.error();
    EXPECT_EQ(r->record.size(), 19u);
    EXPECT_FALSE(r->name.empty()) << f;
    // Must be an ASSERT, since the next check reads lanes[1].
    ASSERT_GE(r->lanes.size(), 2u);
    EXPECT_TRUE(r->lanes[1].has_value()) << f;  // every instrument has a waveform program
  }
}

}  // namespace

// Opening a GoatTracker instrument where an instrument file is expected goes through the same
// reader: the instrument-file reader takes it as its GoatTracker road.
TEST(GtInstrumentImport, OpensThroughTheInstrumentFileReader) {
  const fs::path p = fs::path(MORVANE_FIXTURES) / "goattracker" / "sfx_arp1.ins";
  MORVANE_NEED_FIXTURE_PATH(p, "no GoatTracker instrument");
  const std::string bytes = read_file(p);
  auto direct = import::read_gt_instrument(bytes);
  ASSERT_TRUE(direct.has_value()) << direct.error();
  // The GoatTracker reader is handed in as a callback, and the file reader picks it by the content
  // of the bytes, as no file name is passed.
  auto via_file = instrfile::read(bytes, import::read_gt_instrument);
  ASSERT_TRUE(via_file.has_value()) << via_file.error();
  // The file reader returns a list, and a GoatTracker file must yield exactly one instrument.
  ASSERT_EQ(via_file->size(), 1u);
  EXPECT_EQ((*via_file)[0], *direct);
}
