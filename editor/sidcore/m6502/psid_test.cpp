/*
 * Checks load_psid on small files built in memory, both those it accepts and those it refuses with
 * an exact message. The helper psid writes a header whose fields can be wrong on purpose. The last
 * test goes further, running loaded code on the emulated CPU and copying data across the top of
 * memory.
 */
#include "sidcore/m6502/psid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cpu6502 {
namespace {

// A PSID v2 header ($7C bytes) with the given fields, followed by `data`.
std::vector<uint8_t> psid(std::string magic, uint16_t offset, uint16_t load, uint16_t init,
                          uint16_t play, std::vector<uint8_t> data) {
  // The header is always 124 bytes, whatever offset the caller passes, so a wrong offset stays
  // wrong in the file.
  std::vector<uint8_t> f(0x7C, 0);
  for (size_t i = 0; i < 4 && i < magic.size(); ++i) f[i] = static_cast<uint8_t>(magic[i]);
  // Stores high byte first, the order in which load_psid reads the header fields.
  auto be = [&](size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v >> 8);
    f[at + 1] = static_cast<uint8_t>(v);
  };
  be(4, 2);
  be(6, offset);
  be(8, load);
  be(10, init);
  be(12, play);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

TEST(Psid, ReadsTheAddressesAndTheData) {
  auto r = load_psid(psid("PSID", 0x7C, 0x0800, 0x0803, 0x0806, {1, 2, 3}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->load, 0x0800);
  EXPECT_EQ(r->init, 0x0803);
  EXPECT_EQ(r->play, 0x0806);
  EXPECT_EQ(r->data, (std::vector<uint8_t>{1, 2, 3}));
}

// The first two data bytes, 00 08, become the load address $0800 and must not remain in the data.
TEST(Psid, LoadAddressZeroTakesItFromTheData) {
  auto r = load_psid(psid("RSID", 0x7C, 0, 0x0803, 0x0806, {0x00, 0x08, 7, 8}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->load, 0x0800);
  EXPECT_EQ(r->data, (std::vector<uint8_t>{7, 8}));
}

TEST(Psid, DataOffsetAtTheEndGivesEmptyData) {
  auto r = load_psid(psid("PSID", 0x7C, 0x1000, 0x1000, 0x1003, {}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->data.empty());
}

TEST(Psid, BrokenHeadersAreRefusedWithASentence) {
  auto wav = std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  // The magic is right but only 9 bytes exist, so the length check has to answer before any
  // address is read.
  auto short_header = std::vector<uint8_t>{'P', 'S', 'I', 'D', 0, 2, 0, 0x7C, 0x10};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string error;
  };
  // Messages are compared whole, numbers included. One data byte behind the 124-byte header makes
  // 125 bytes, so offset 0x7E, which is 126, lies one past the end.
  const Case cases[] = {
      {"QSID", psid("QSID", 0x7C, 0x1000, 0, 0, {1}), "not a PSID file"},
      {"lower case", psid("psid", 0x7C, 0x1000, 0, 0, {1}), "not a PSID file"},
      {"WAV", wav, "not a PSID file"},
      {"empty", {}, "not a PSID file"},
      {"three bytes", {'P', 'S', 'I'}, "not a PSID file"},
      {"header cut short", short_header,
       "the PSID header is cut short: 9 bytes, fewer than the 14 that hold its addresses"},
      {"offset past the end", psid("PSID", 0x7E, 0x1000, 0, 0, {1}),
       "the PSID data offset 126 lies past the end of the 125-byte file"},
      {"offset inside the header", psid("PSID", 0x0C, 0x1000, 0, 0, {1}),
       "the PSID data offset 12 lies inside the header"},
      {"no embedded load address", psid("PSID", 0x7C, 0, 0, 0, {1}),
       "the PSID data lacks the load address it should begin with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = load_psid(c.file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Psid, LoadedCodeRunsAndCopyingWrapsAtTheTop) {
  // init: lda #$0f; sta $d418; rts
  auto r = load_psid(psid("PSID", 0x7C, 0, 0x1000, 0x1005, {0x00, 0x10, 0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0x60}));
  ASSERT_TRUE(r) << r.error();
  auto mem = std::make_unique<CpuMemory>();
  r->copy_into(*mem);
  Cpu6502 cpu;
  ASSERT_TRUE(cpu.run_call(*mem, r->init));
  // The write comes at cycle 2, after the two cycles of lda and without the four of sta, and $D418
  // is register 24 counted from $D400.
  EXPECT_EQ(mem->log, (std::vector<RegWrite>{{2, 24, 0x0F}}));

  // Three bytes from $FFFF on: the first fills the last address and the others continue at $0000.
  PsidFile top{{1, 2, 3}, 0xFFFF, 0, 0};
  top.copy_into(*mem);
  EXPECT_EQ(mem->ram[0xFFFF], 1);
  EXPECT_EQ(mem->ram[0x0000], 2);
  EXPECT_EQ(mem->ram[0x0001], 3);
}

}  // namespace
}  // namespace cpu6502
