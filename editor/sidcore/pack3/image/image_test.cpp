// The image build on hand-built packed songs with the real assembler and the embedded player.
#include "sidcore/pack3/image/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/image/image_testing.h"
#include "sidcore/tables/freq.h"

namespace pack3 {
namespace {

using testing::looping_song;

PlayerImage must(morvane::Result<PlayerImage> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error());
  if (!r) throw std::runtime_error(r.error());
  return std::move(*r);
}

void expect_invariants(const PlayerImage& img) {
  EXPECT_LE(img.code_end, img.blob_addr);
  EXPECT_LE(img.blob_addr + img.blob.size(), 65536u);
  ASSERT_EQ(img.memory.size(), 65536u);
  EXPECT_TRUE(std::equal(img.blob.begin(), img.blob.end(), img.memory.begin() + img.blob_addr));
  EXPECT_EQ(img.packed.blob_addr, img.blob_addr);
}

// The trimmed player's size, which does not depend on where it loads.
uint16_t trimmed_size() {
  Packed p = looping_song();
  p.pad_trim = true;
  p.blob_addr = 0xC000;
  PlayerImage a = must(PlayerImage::from_packed(p, 0x0800));
  PlayerImage b = must(PlayerImage::from_packed(p, 0x0923));
  EXPECT_EQ(a.code_end - 0x0800, b.code_end - 0x0923);
  return static_cast<uint16_t>(a.code_end - 0x0800);
}

class FlatSource : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("morvane_flat_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override {
    ::unsetenv("PKX_FLAT");
    std::filesystem::remove_all(dir);
  }
  // A player of `size` bytes of code from PLAYER_ADDR on, without the source's own assertion.
  void use_flat(unsigned size) {
    std::filesystem::path f = dir / "flat.s";
    std::ofstream(f) << ".org PLAYER_ADDR\r\ninit:\r\n  rts\r\nplay:\r\n  rts\r\n.res " << size - 2
                     << "\r\ncode_end:\r\n";
    ::setenv("PKX_FLAT", f.c_str(), 1);
  }
};

TEST(Placement, OneByteOverTheBlobMovesItAPageAndCodeEndingAtTheBlobStays) {
  const uint16_t size = trimmed_size();
  Packed p = looping_song();
  p.pad_trim = true;
  // code_end = $1001 with the blob asked at $1000
  PlayerImage moved = must(PlayerImage::place(p, static_cast<uint16_t>(0x1001 - size)));
  EXPECT_EQ(moved.code_end, 0x1001);
  EXPECT_EQ(moved.blob_addr, 0x1100);
  EXPECT_EQ(moved.packed.blob_addr, 0x1100);
  expect_invariants(moved);
  // code_end exactly at BLOB_ADDR: the blob follows the code with no gap
  PlayerImage flush = must(PlayerImage::place(p, static_cast<uint16_t>(0x1000 - size)));
  EXPECT_EQ(flush.code_end, 0x1000);
  EXPECT_EQ(flush.blob_addr, 0x1000);
  expect_invariants(flush);
  // the embedded player's own assertion is what refuses a single assembly
  auto once = PlayerImage::from_packed(p, static_cast<uint16_t>(0x1001 - size));
  ASSERT_FALSE(once);
  EXPECT_NE(once.error().find("the player runs into the blob"), std::string::npos) << once.error();
  EXPECT_EQ(once.error().kind(), morvane::RefusalKind::blob_overlap);
}

TEST_F(FlatSource, TheImageChecksCodeEndItselfAndGivesUpAfterEightPages) {
  use_flat(0x1001 - 0x0800);
  Packed p = looping_song();
  auto one = PlayerImage::from_packed(p, 0x0800);
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error(), "the player runs into the blob: code_end=$1001 BLOB_ADDR=$1000");
  EXPECT_EQ(one.error().kind(), morvane::RefusalKind::blob_overlap);
  // eight page moves reach $1800; code ending at $1802 is refused by the ninth attempt
  use_flat(0x1802 - 0x0800);
  auto nine = PlayerImage::place(p, 0x0800);
  ASSERT_FALSE(nine);
  EXPECT_EQ(nine.error(), "the player runs into the blob: code_end=$1802 BLOB_ADDR=$1800");
  use_flat(0x1800 - 0x0800);
  PlayerImage eight = must(PlayerImage::place(p, 0x0800));
  EXPECT_EQ(eight.blob_addr, 0x1800);
  expect_invariants(eight);
  // an export never takes the developer's source
  PlayerImage own = must(PlayerImage::place(p, 0x0800, SourceChoice::embedded));
  EXPECT_EQ(own.blob_addr, 0x1000);
  EXPECT_TRUE(own.symbols.get("fx_none"));
}

TEST_F(FlatSource, AMissingFlatFileIsRefusedWithItsPath) {
  ::setenv("PKX_FLAT", (dir / "none.s").c_str(), 1);
  auto r = PlayerImage::from_packed(looping_song(), 0x0800);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("PKX_FLAT " + (dir / "none.s").string() + ": ", 0), 0u) << r.error();
  auto export_symbols = PlayerImage::assemble_export(Song::new_song(), PackOptions{}, 0x0800,
                                                     testing::fixed_pass(looping_song()));
  EXPECT_TRUE(export_symbols) << export_symbols.error();
}

TEST(Placement, ABlobThatMustLeaveThePageAtFF40EndsAtFFFFAndIsRefused) {
  Packed p = looping_song();
  p.blob_addr = 0xFF40;
  // code running into $FF40 is made by loading the player right under it
  const uint16_t size = trimmed_size();
  p.pad_trim = true;
  auto r = PlayerImage::place(p, static_cast<uint16_t>(0xFF41 - size));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("bytes at $ffff"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().rfind("the blob runs past $ffff: ", 0), 0u) << r.error();
}

TEST(Image, HandlersArePokedIntoTheCommandRowsAndTheMemoryHoldsCodeAndBlob) {
  Packed p = looping_song();
  p.handler_ids = {2};
  p.command_rows = {{0x0C, 0, 2}};
  PlayerImage img = must(PlayerImage::from_packed(p, 0x0800));
  expect_invariants(img);
  auto vol = img.symbols.get("c_vol");
  ASSERT_TRUE(vol);
  std::map<uint8_t, uint16_t> handlers = command_handlers(img.symbols);
  EXPECT_EQ(handlers.at(2), *vol);
  EXPECT_FALSE(handlers.count(24));  // CMD_BEND is not assembled
  // the bindings are not labels: the table addresses come from the blob layout
  auto tables = blob_layout(img.packed);
  ASSERT_TRUE(tables);
  uint32_t lo = 0, hi = 0;
  for (const BlobTable& t : *tables) {
    if (t.name == "cmd_lo") lo = img.blob_addr + t.offset;
    if (t.name == "cmd_hi") hi = img.blob_addr + t.offset;
  }
  EXPECT_EQ(img.memory[lo + 1], *vol & 0xFF);
  EXPECT_EQ(img.memory[hi + 1], *vol >> 8);
  EXPECT_EQ(img.player_addr, 0x0800);
  EXPECT_EQ(*img.symbols.get("init"), 0x0800);
  EXPECT_NE(img.memory[0x0800], 0);  // init's first instruction
  ASSERT_TRUE(img.zp_range);
  EXPECT_EQ(img.zp_range->first, 0xFC);
}

TEST(Image, BuildPacksWithACopyAndFillsTheCallersReport) {
  Song song = Song::new_song();
  PackOptions o;
  CapacitySlot report;
  PlayerImage img = must(PlayerImage::build(song, o, 0x0800, &report, testing::fixed_pass(looping_song())));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->at(0).name, "records");
  EXPECT_EQ(img.blob_addr, 0x1000);
  // Without a pass of its own the build packs with the packer's main pass.
  report.reset();
  auto own = PlayerImage::build(song, o, 0x0800, &report);
  ASSERT_TRUE(own) << own.error();
  EXPECT_TRUE(report);
  EXPECT_LE(own->code_end, own->blob_addr);
}

// Init builds the frequency table in RAM where the table is generated (FREQ_GEN) and where a
// compact image's blob holds its window's seed (FREQ_SEED); else the player reads the table the
// blob holds, whole or (compact) its window. A run of init on the CPU shows which: the entries
// the notes read are GoatTracker's after init, and before it only where the blob holds them.
TEST(Image, InitBuildsTheFrequencyTableForAGeneratedTableOrASeededWindowOnly) {
  const FrequencyTable gt = frequency_table(0, 0);
  FrequencyTable off = gt;  // the window's lowest entry does not halve: the blob keeps the window
  off.lo[10] = static_cast<uint8_t>(off.lo[10] + 2);
  const struct Case {
    const char* what;
    const FrequencyTable& table;
    bool compact, freq_gen;
    bool builds;
  } cases[] = {
      {"generated table", gt, false, true, true},
      {"compact, seeded window", gt, true, false, true},
      {"compact, the window in the blob", off, true, false, false},
      {"the whole table in the blob", gt, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Voice 0 plays notes 10, 80 and 45: in the compact image of GoatTracker's table each entry
    // of the window 10-80 below its top 12 is half the one an octave up, or one more, so the
    // blob holds a seed for it.
    Packed p = player::testing::simple_song({0xA0, 0x83, 10, 0x83, 80, 0x83, 45, 0x00});
    p.freq_lo.assign(c.table.lo.begin(), c.table.lo.end());
    p.freq_hi.assign(c.table.hi.begin(), c.table.hi.end());
    p.compact = c.compact;
    p.freq_gen = c.freq_gen;
    PlayerImage img = must(PlayerImage::from_packed(std::move(p), 0x0800));
    EXPECT_EQ(img.builds_freq_table(), c.builds);
    // Where the player reads entry n of a half: at its label where init builds the table, else
    // in the blob's table, which starts at the table's entry `first`.
    auto tables = blob_layout(img.packed);
    ASSERT_TRUE(tables) << tables.error();
    const auto entry_at = [&](const char* half, uint32_t n) -> std::optional<uint16_t> {
      if (auto label = img.symbols.get(half)) return static_cast<uint16_t>(*label + n);
      for (const BlobTable& t : *tables)
        if (t.name == half && !t.bytes.empty())
          return static_cast<uint16_t>(img.blob_addr + t.offset + n - t.first);
      return std::nullopt;
    };
    auto init = img.symbols.get("init");
    ASSERT_TRUE(init);
    auto mem = std::make_unique<cpu6502::CpuMemory>();
    std::copy(img.memory.begin(), img.memory.end(), mem->ram.begin());
    cpu6502::Cpu6502 cpu;
    ASSERT_TRUE(cpu.run_call(*mem, *init));
    for (uint32_t n : {10u, 45u, 80u}) {
      for (const char* half : {"freq_lo", "freq_hi"}) {
        SCOPED_TRACE(std::string(half) + " entry " + std::to_string(n));
        const auto at = entry_at(half, n);
        ASSERT_TRUE(at);
        const uint8_t want = half == std::string_view("freq_lo") ? c.table.lo[n] : c.table.hi[n];
        EXPECT_EQ(mem->ram[*at], want);
        EXPECT_EQ(img.memory[*at] == want, !c.builds);
      }
    }
  }
}

TEST(Symbols, OffsetsWrapAndUnknownNamesDropOut) {
  Symbols s;
  EXPECT_TRUE(s.resolve_offsets(std::vector<std::pair<std::string, uint16_t>>{{"a", 1}}).empty());
  s.map = {{"top", 0xFFFF}, {"play.fvol", 0x0900}};
  std::vector<std::pair<std::string, uint16_t>> pairs = {{"play.fvol", 1}, {"nope", 1}, {"top", 2}};
  auto r = s.resolve_offsets(pairs);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], std::make_pair(std::string("play.fvol"), uint16_t{0x0901}));
  EXPECT_EQ(r[1], std::make_pair(std::string("top"), uint16_t{0x0001}));
}

TEST(Symbols, StateVariablesLeaveOutTheSectionBounds) {
  PlayerImage img = must(PlayerImage::from_packed(looping_song(), 0x0800));
  uint16_t begin = *img.symbols.get("state_begin"), end = *img.symbols.get("state_end");
  auto vars = img.symbols.state_variables(begin, end);
  ASSERT_FALSE(vars.empty());
  bool first_listed = false;
  for (auto& [value, name] : vars) {
    EXPECT_FALSE(name.starts_with("state_")) << name;
    EXPECT_GE(value, begin);
    EXPECT_LT(value, end);
    first_listed |= value == begin;
  }
  EXPECT_TRUE(first_listed);
}

// The calls a frame are the packed song's under either multispeed form: the whole player's
// count (MULSPEED off, every call a full one) or the Instruments form's schedule; 0 counts as 1.
TEST(CallsPerFrame, IsThePackedCountUnderEitherMultispeedForm) {
  Packed p;
  p.ms_calls = 3;
  EXPECT_EQ(calls_per_frame(p), 3);
  p.axes.MULSPEED = 1;
  EXPECT_EQ(calls_per_frame(p), 3);
  p.ms_calls = 0;
  EXPECT_EQ(calls_per_frame(p), 1);
  p.axes.MULSPEED = 0;
  EXPECT_EQ(calls_per_frame(p), 1);
}

}  // namespace
}  // namespace pack3
