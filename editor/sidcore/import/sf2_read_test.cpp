/*
 * Checks the reader from its small parts up to whole files. The first tests lay bytes into a
 * ReadImage and call the orderlist, sequence and tempo helpers directly. The refusal test grows
 * one image block by block, so each error message shows how far parse_sf2_blocks got. The last
 * test runs over the fixture directory and compares the parser with import::probe_file, then feeds
 * it shortened copies of each file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/sf2.h"

namespace {

using namespace import::sf2;

// A memory image loaded at $1000: file offset = address - $1000 + 2.
struct ReadImage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(2 + 0x400, 0);
  ReadImage() {
    bytes[0] = 0x00;
    bytes[1] = 0x10;
    bytes[2] = 0x37;
    bytes[3] = 0x13;
  }
  // Writes through at(), so an address outside the image throws instead of silently spoiling a
  // test.
  void put(uint16_t address, std::initializer_list<uint8_t> b) {
    std::size_t o = address - 0x1000 + 2;
    for (uint8_t x : b) bytes.at(o++) = x;
  }
  Sf2Memory mem() const { return {bytes, 0x1000}; }
};

TEST(Sf2Reader, OrderlistsAndSequences) {
  ReadImage im;
  // $A5 sets +5 for sequences 0 and 1, $9E sets 30 - 32 = -2 for sequence 2, and $FF $01 loops to
  // entry 1.
  im.put(0x1100, {0xA5, 0x00, 0x01, 0x9E, 0x02, 0xFF, 0x01});
  im.put(0x1110, {0x00, 0xFE});
  im.put(0x1120, {0x00, 0xFF, 0x00});
  auto a = parse_orderlist(im.mem(), 0x1100);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->entries, (std::vector<Sf2OrderEntry>{{5, 0}, {5, 1}, {-2, 2}}));
  EXPECT_EQ(a->loop, 1);
  EXPECT_EQ(parse_orderlist(im.mem(), 0x1110), parse_orderlist(im.mem(), 0x1120));
  EXPECT_EQ(parse_orderlist(im.mem(), 0x1110)->entries.size(), 1u);
  // A sequence without $7F is cut at 401 bytes; one that runs outside the file is refused.
  for (uint16_t i = 0; i < 500 && 0x1000 + i < 0x1400; ++i) im.bytes[2 + i] = 0x10;
  ReadImage big;
  big.bytes.assign(2 + 0x800, 0x10);
  big.bytes[0] = 0;
  big.bytes[1] = 0x10;
  EXPECT_EQ(read_sequence(big.mem(), 0x1000)->size(), 401u);
  // Only 16 bytes lie between $17F0 and the end of the image and none is $7F, so the read leaves
  // the file before the 401-byte limit can cut it.
  EXPECT_FALSE(read_sequence(big.mem(), 0x17F0));
  EXPECT_FALSE(im.mem().byte(0x0FFF));  // below the load address wraps to far past the end
}

TEST(Sf2Reader, SpeedAndSwingWords) {
  struct Case {
    std::vector<uint32_t> program;
    uint32_t base;
    std::optional<uint32_t> word;
  };
  // In order: one row at the base, two rows with the first 2 over it (8192 + 2), a row 18 over the
  // base, a row below the base, and more than four rows.
  const std::vector<Case> cases = {
      {{6}, 6, 4096},
      {{6, 4}, 4, 8194},
      {{21, 3}, 3, std::nullopt},
      {{5}, 6, std::nullopt},
      {std::vector<uint32_t>(64, 6), 6, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(swing_word(c.program, c.base), c.word);
  EXPECT_EQ(mean_speed({21, 3}), 12u);
  EXPECT_EQ(mean_speed({6, 7}), 6u);   // 6.5 to the even 6
  EXPECT_EQ(mean_speed({7, 8}), 8u);   // 7.5 to the even 8
  // The mean of 0.5 rounds to the even 0 and is then raised to the minimum of 1.
  EXPECT_EQ(mean_speed({0, 1}), 1u);
}

std::vector<uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Sf2Reader, Refusals) {
  EXPECT_EQ(parse_sf2_blocks(std::vector<uint8_t>{0, 0x10, 0x37}).error(), "not an SF2 file (too short)");
  EXPECT_EQ(parse_sf2_blocks(std::vector<uint8_t>{0, 0x10, 0x37, 0x12}).error(), "not an SF2 file ($1337 magic missing)");
  EXPECT_FALSE(parse_sf2_blocks(std::vector<uint8_t>{0, 0x10, 0x37, 0x13}));  // no room for a block
  ReadImage im;
  // An empty block 2 and the end mark: the chain itself is sound, so the error is about what it
  // lacks.
  im.put(0x1002, {0x02, 0x00, 0xFF});
  EXPECT_EQ(parse_sf2_blocks(im.bytes).error(), "no block 1");
  // Block 1 with driver 12, then the same id again with driver 11: the later counts.
  im.put(0x1002, {0x01, 0x0A, 0, 0, 0, 1, 0, 0, 0, 0, 0, 12, 0xFF});
  EXPECT_EQ(parse_sf2_blocks(im.bytes).error(), "driver 12, only 11 supported");
  im.put(0x1002, {0x01, 0x0A, 0, 0, 0, 1, 0, 0, 0, 0, 0, 12, 0x01, 0x0A, 0, 0, 0, 1, 0, 0, 0, 0, 0, 11, 0xFF});
  EXPECT_EQ(parse_sf2_blocks(im.bytes).error(), "no block 3");
  // Two blocks of 2 + 10 bytes come first, so this overwrites the old end mark at offset 24. A
  // directory of size 0 is accepted with no tables, and the next thing missed is block 5.
  im.put(0x1002 + 24, {0x03, 0x00, 0xFF});  // a directory that ends where it starts
  EXPECT_EQ(parse_sf2_blocks(im.bytes).error(), "no block 5");
}

TEST(Sf2Reader, FixturesReadOrAreRefusedWithTheirDriver) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "sf2";
  if (!std::filesystem::exists(dir)) {
    // On a CI machine missing fixtures are a failure; elsewhere the test is skipped.
    if (std::getenv("CI")) FAIL() << "fixtures missing: " << dir;
    GTEST_SKIP() << "fixtures missing: " << dir;
  }
  std::size_t read = 0, seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".sf2") continue;
    ++seen;
    const auto bytes = slurp(e.path());
    const std::string name = e.path().filename().string();
    auto f = parse_sf2_blocks(bytes);
    if (name.starts_with("Driver_1") && !name.starts_with("Driver_11")) {
      // The two digits after the seven characters of "Driver_" are the major version the refusal
      // must name.
      const std::string v = name.substr(7, 2);
      EXPECT_EQ(f.error(), "driver " + v + ", only 11 supported") << name;
    }
    if (f) {
      ++read;
      EXPECT_FALSE(f->used_sequences.empty()) << name;
      EXPECT_TRUE(f->tables.count("TEMPO")) << name;
      EXPECT_GE(f->speed, 1u);
      auto info = import::probe_file(bytes);
      ASSERT_TRUE(info) << name;
      EXPECT_EQ(info->format, import::ImportFormat::SidFactory2);
      EXPECT_EQ(info->subtunes, 1u);
    } else {
      EXPECT_EQ(import::probe_file(bytes).error(), f.error());
    }
    // Every cut of the file is refused without reading outside it.
    for (std::size_t n = 0; n < bytes.size(); n += (n < 64 ? 1 : 61)) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
      (void)parse_sf2_blocks(cut);
    }
  }
  // Fixed counts, so that adding or losing a fixture shows up here instead of quietly changing
  // what the loop covers.
  EXPECT_EQ(seen, 12u);
  EXPECT_EQ(read, 3u);  // the three driver 11 songs
}

}  // namespace
