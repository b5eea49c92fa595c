#include "sidcore/pack3/bind/player_bind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace pack3 {
namespace {

const BlobTable& table(const std::vector<BlobTable>& t, const std::string& name) {
  auto it = std::find_if(t.begin(), t.end(), [&](const BlobTable& b) { return b.name == name; });
  if (it == t.end()) throw std::runtime_error("no table " + name);
  return *it;
}
std::optional<int64_t> bound(const std::vector<asm6502::SymbolBinding>& b, const std::string& name) {
  for (const auto& s : b)
    if (s.name == name) return s.value;
  return std::nullopt;
}

TEST(AxisDefs, AllOffGivesTheImmediatesAndTheBlobAddressOnly) {
  Packed p;
  p.hr_ad = 0x0F;
  p.song_vol = 0x0A;
  std::vector<AxisDef> a = axis_defs(p, std::nullopt);
  ASSERT_EQ(a.size(), 18u);
  EXPECT_EQ(a[0], (AxisDef{"HR_AD", "$0f"}));
  EXPECT_EQ(a[8], (AxisDef{"SONG_VOL", "$0a"}));
  EXPECT_EQ(a[15], (AxisDef{"MS_CALLS", "1"}));  // 0 is raised to 1
  EXPECT_EQ(a.back(), (AxisDef{"BLOB_ADDR", "$1000"}));
  EXPECT_TRUE(flag_defs(p).empty());
}

TEST(AxisDefs, RtSkipFollowsVibOffsetAndArmsEntriesStandInForTheSongs) {
  Packed p;
  p.axes.VIB_OFFSET = 1;
  p.pad_trim = true;
  std::vector<AxisDef> a = axis_defs(p, ",FETCH_TEST,,PAD_TRIM,CMD_LOW=$1");
  auto at = [&](const std::string& n) {
    return std::find_if(a.begin(), a.end(), [&](const AxisDef& d) { return d.first == n; }) - a.begin();
  };
  EXPECT_EQ(at("RT_SKIP"), at("VIB_OFFSET") + 1);
  EXPECT_EQ(a[static_cast<size_t>(at("RT_SKIP"))].second, "0");
  EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const AxisDef& d) { return d.first == "PAD_TRIM"; }), 1);
  EXPECT_EQ(a[static_cast<size_t>(at("FETCH_TEST"))].second, "1");
  auto defs = law_defs(p, 0x0800, std::string_view("CMD_LOW=$1"));
  ASSERT_TRUE(defs) << defs.error();
  EXPECT_EQ(bound(*defs, "CMD_LOW"), 1);
  auto bad = law_defs(p, 0x0800, std::string_view("CMD_LOW=$1x"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "`CMD_LOW`: invalid digit found in string");
  EXPECT_EQ(read_value("X", "").error(), "`X`: cannot parse integer from empty string");
  EXPECT_EQ(read_value("X", "99999999999999999999").error(),
            "`X`: number too large to fit in target type");
  EXPECT_EQ(read_value("X", "-$10"), -16);
}

TEST(FlagDefs, HandlerAxesOnceEachAndTheFilterCommandFromItsOwnFlag) {
  Packed p;
  p.handler_ids = {3, 24, 28, 33};
  p.axes.HR = 1;
  std::vector<AxisDef> f = flag_defs(p);
  EXPECT_EQ(f, (std::vector<AxisDef>{{"HR", "1"}, {"CMDS", "1"}, {"CMD_BEND", "1"}, {"CMD_ARP", "1"}}));
}

TEST(BlobLayout, OffsetsCommandRowsAndTheOneByteTables) {
  Packed p;
  p.blob_addr = 0x1010;
  p.swing_tabs = {5, 0, 0, 0};
  p.sequences = {{0x80, 0x7E, 0x00}, {0x81, 0x30, 0x00}};
  p.command_rows = {{7, 1, 13}};
  auto t = blob_layout(p);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(table(*t, "swing_tabs").offset, 0xF0u);
  EXPECT_EQ(table(*t, "wtab_l").offset, 0xF4u);
  EXPECT_EQ(table(*t, "wtab_r").offset, 0xF4u);  // empty tables share the next one's offset
  EXPECT_EQ(table(*t, "spd_r").bytes, Bytes{0});
  EXPECT_EQ(table(*t, "ins_ad").bytes, Bytes{0});
  EXPECT_EQ(table(*t, "cmd_lo").bytes, (Bytes{0, 13}));
  EXPECT_EQ(table(*t, "cmd_hi").bytes, (Bytes{0, 0}));
  uint32_t streams = 0x1010 + table(*t, "streams").offset;
  EXPECT_EQ(table(*t, "seq_lo").bytes, (Bytes{uint8_t(streams), uint8_t(streams + 3)}));
  std::map<uint8_t, uint16_t> handlers = {{13, 0x0A42}};
  auto mapped = blob_layout(p, &handlers);
  EXPECT_EQ(table(*mapped, "cmd_lo").bytes, (Bytes{0, 0x42}));
  EXPECT_EQ(table(*mapped, "cmd_hi").bytes, (Bytes{0, 0x0A}));
  EXPECT_EQ(table(*mapped, "ol2").offset, table(*t, "ol2").offset);

  Packed c;
  c.compact = true;
  c.blob_addr = 0x1234;
  c.command_rows = {{5, 2, 1}, {6, 2, 1}};  // (two starts: c_tempo reads the column)
  auto ct = blob_layout(c);
  EXPECT_EQ(table(*ct, "swing_tabs").offset, 0u);
  EXPECT_EQ(table(*ct, "cmd_p1").bytes, (Bytes{0, 0x39, 0x3A}));
}

// Where the sequences (streams up to ol0 - 1) can lie in one page without seq_hi, the player
// takes their page as an immediate (SEQ_PAGE) and reads no seq_hi: the blob leaves it out, and
// keeps the page with as few pad bytes as it takes; where the sequences cross a page either way,
// seq_hi stays. The blob moved a byte at a time across a page boundary meets all three.
TEST(BlobLayout, SeqHiGoesWhereTheSequencesCanLieInOnePage) {
  Packed p;
  p.blob_pinned = true;
  p.swing_tabs = {5};
  p.sequences = {{0x80, 0x30, 0x00}, {0x81, 0x34, 0x7E, 0x00}, {0x82, 0x37, 0x00}, {0x80, 0x3C, 0x00}};
  p.orderlists = {Bytes{0x00, 0x01, 0xFF, 0x00}, Bytes{0x02, 0xFF, 0x00}, Bytes{0x03, 0xFF, 0x00}};
  const uint32_t n = static_cast<uint32_t>(p.sequences.size());
  const auto one_page = [](uint32_t from, uint32_t to) { return (from >> 8) == ((to - 1) >> 8); };
  int dropped = 0, padded = 0, kept = 0;
  for (uint32_t addr = 0x1180; addr < 0x1220; ++addr) {
    p.blob_addr = static_cast<uint16_t>(addr);
    auto t = blob_layout(p);
    ASSERT_TRUE(t) << t.error();
    SCOPED_TRACE("blob at " + std::to_string(addr));
    std::vector<uint8_t> mem(0x10000, 0);
    uint32_t at = 0;
    for (const BlobTable& b : *t) {
      EXPECT_EQ(b.offset, at) << b.name;  // end to end, the pad included
      at = b.offset + static_cast<uint32_t>(b.bytes.size());
      std::copy(b.bytes.begin(), b.bytes.end(), mem.begin() + addr + b.offset);
    }
    const auto has = [&](const char* name) {
      return std::any_of(t->begin(), t->end(), [&](const BlobTable& b) { return b.name == name; });
    };
    const uint32_t streams = addr + table(*t, "streams").offset, ol0 = addr + table(*t, "ol0").offset;
    const bool hi = has("seq_hi");
    if (hi) {
      ++kept;
      // not one page, nor with seq_hi's bytes taken out below the sequences
      for (uint32_t k = 0; k <= n; ++k) EXPECT_FALSE(one_page(streams - k, ol0 - k)) << k;
    } else {
      EXPECT_TRUE(one_page(streams, ol0));
      if (has("seq_pad")) {
        ++padded;
        EXPECT_LE(table(*t, "seq_pad").bytes.size(), n);
        EXPECT_EQ(streams & 0xFF, 0u);  // one byte less would cross into the page below
      } else {
        ++dropped;
      }
    }
    // each sequence's pointer, its high byte the page's where seq_hi is gone
    const uint32_t lo = addr + table(*t, "seq_lo").offset;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t page = hi ? mem[addr + table(*t, "seq_hi").offset + k] : streams >> 8;
      const uint32_t seq = mem[lo + k] | page << 8;
      EXPECT_TRUE(std::equal(p.sequences[k].begin(), p.sequences[k].end(), mem.begin() + seq)) << k;
    }
  }
  EXPECT_GT(dropped, 0);
  EXPECT_GT(padded, 0);
  EXPECT_GT(kept, 0);
}

TEST(LawDefs, TableSymbolsFrequencyGenerationAndTrims) {
  Packed p;
  p.ftab = Bytes(20, 1);
  p.freq_lo = Bytes(96, 0);
  p.freq_hi = Bytes(96, 0);
  auto defs = law_defs(p, 0x0800, std::nullopt);
  ASSERT_TRUE(defs);
  EXPECT_EQ((*defs)[0].name, "PLAYER_ADDR");
  EXPECT_TRUE(bound(*defs, "streams"));
  EXPECT_TRUE(bound(*defs, "freq_lo"));
  int64_t ftab = *bound(*defs, "ftab");
  p.freq_gen = true;
  auto gen = law_defs(p, 0x0800, std::nullopt);
  EXPECT_FALSE(bound(*gen, "freq_lo"));
  EXPECT_FALSE(bound(*gen, "freq_hi"));
  EXPECT_EQ(bound(*gen, "FREQ_GEN"), 1);

  TrimLookup trim = [](std::string_view n) -> std::optional<std::pair<uint32_t, uint32_t>> {
    if (n == "ftab") return std::pair<uint32_t, uint32_t>{4, 10};
    return std::nullopt;
  };
  auto t = blob_layout(p, nullptr, trim);
  EXPECT_EQ(table(*t, "ftab").bytes.size(), 10u);
  auto trimmed = law_defs(p, 0x0800, std::nullopt, trim);
  EXPECT_EQ(*bound(*trimmed, "ftab"), ftab - 4);
  TrimLookup past = [](std::string_view n) -> std::optional<std::pair<uint32_t, uint32_t>> {
    if (n == "ftab") return std::pair<uint32_t, uint32_t>{15, 10};
    return std::nullopt;
  };
  EXPECT_EQ(blob_layout(p, nullptr, past).error(), "\tPKX_TRIM ftab: 15+10 past 20 bytes");
}


// The compact export's filter block: a row kind counts where a program that the song starts
// (an instrument's filter column, a filter-program command) reaches it as the player walks the
// rows, frame by frame; bytes inside a row and programs no start names do not count.
TEST(LawDefs, TheCompactExportLeavesOutTheFilterRowsNoProgramReaches) {
  struct Case {
    const char* why;
    Bytes ftab;
    Bytes starts;
    std::vector<PlayerCommandRow> commands;
    bool filt_lo, pages;
    std::array<int, 4> want;  // FILT_NOJUMP, FILT_NOEND, FILT_COARSE, FILT_NOMR (0 unbound)
  };
  const PlayerCommandRow rpf4{4, 0, 19};
  const std::vector<Case> cases = {
      {"mode, set, ramp, jump back", {0x88, 0xF2, 0x00, 0x60, 0x60, 0x00, 0x01, 0x7F, 0x03}, {1}, {},
       false, false, {0, 1, 1, 1}},
      {"set, a fine ramp, end", {0x00, 0x40, 0x02, 0x80, 0x00, 0xFF}, {1}, {}, false, false, {1, 0, 0, 1}},
      {"a $7f inside a ramp is no jump", {0x05, 0x00, 0x7F, 0xFF}, {1}, {}, false, false, {1, 0, 1, 1}},
      {"a program no start names", {0x00, 0x40, 0xFF, 0x01, 0x10, 0x00, 0x7F, 0x04}, {1}, {}, false,
       false, {1, 0, 1, 1}},
      {"a command starts it", {0x00, 0x40, 0xFF, 0x01, 0x10, 0x00, 0x7F, 0x04}, {1}, {rpf4}, false,
       false, {0, 0, 0, 1}},
      // a ramp after a mode row runs its later frames at its own row (the mode row stores the
      // position after it): its bytes are $00 $08, and its end is 3 past it, at the end row
      {"a ramp after a mode row", {0x88, 0xF1, 0x02, 0x00, 0x08, 0xFF}, {1}, {}, false, false, {1, 0, 1, 0}},
      {"a ramp of one frame after a mode row", {0x88, 0xF1, 0x01, 0x00, 0x08, 0xFF}, {1}, {}, false, false,
       {1, 0, 1, 1}},
      {"a walk past the table", {0x00, 0x40}, {1}, {}, false, false, {0, 0, 0, 0}},
      {"FILT_LO's set row of three", {0x00, 0x40, 0x00, 0xFF}, {1}, {}, true, false, {1, 0, 0, 1}},
      {"two pages", {0x00, 0x40, 0xFF}, {1}, {}, false, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Packed p;
    p.axes.FILTER = 1;
    p.axes.FILT_LO = c.filt_lo;
    p.axes.FILT_PAGES = c.pages;
    p.ftab = c.ftab;
    p.instrument_columns.ins_filt = c.starts;
    p.command_rows = c.commands;
    for (bool compact : {false, true}) {
      p.compact = compact;
      auto defs = law_defs(p, 0x0800, std::nullopt);
      ASSERT_TRUE(defs) << defs.error();
      EXPECT_EQ(bound(*defs, "FILT_SEALED"), compact ? std::optional<int64_t>(1) : std::nullopt) << c.why;
      const char* names[4] = {"FILT_NOJUMP", "FILT_NOEND", "FILT_COARSE", "FILT_NOMR"};
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(bound(*defs, names[k]).value_or(0), compact ? c.want[static_cast<size_t>(k)] : 0)
            << c.why << " " << names[k];
    }
  }
}

// A compact image binds VIB_ABS unless a record's delay byte or a VIBSET row's rate has the
// note-relative bit 7, and FX_DATA the highest effect of the records and the FX rows; an image
// that is not compact binds neither (a live swap may carry a voice's state into it).
TEST(FlagDefs, CompactImagesBindTheVibratosAbsoluteStepAndTheTopEffect) {
  const auto value = [](const std::vector<AxisDef>& f, const char* n) -> std::optional<std::string> {
    for (const AxisDef& d : f)
      if (d.first == n) return d.second;
    return std::nullopt;
  };
  Packed p;
  p.compact = true;
  p.axes.FX_VIB = 1;
  p.instrument_columns.ins_fx = {1, 4, 0};
  p.instrument_columns.ins_vdelay = {0x05, 0x7F, 0};
  p.command_rows = {{0x84, 0x10, 1}, {6, 0, 16}, {0x04, 0x10, 23}};
  EXPECT_EQ(value(flag_defs(p), "VIB_ABS"), "1");
  EXPECT_EQ(value(flag_defs(p), "FX_TRIM"), "1");
  EXPECT_EQ(value(flag_defs(p), "FX_DATA"), "6");  // the FX row's 6 over the records' 4
  Packed rel_row = p;
  rel_row.command_rows[2].p1 = 0x84;
  EXPECT_EQ(value(flag_defs(rel_row), "VIB_ABS"), std::nullopt);
  Packed rel_ins = p;
  rel_ins.instrument_columns.ins_vdelay[2] = 0x80;
  EXPECT_EQ(value(flag_defs(rel_ins), "VIB_ABS"), std::nullopt);
  Packed live = p;
  live.compact = false;
  EXPECT_EQ(value(flag_defs(live), "VIB_ABS"), std::nullopt);
  EXPECT_EQ(value(flag_defs(live), "FX_DATA"), std::nullopt);
}

// PORTA_ONE names the one portamento direction the records and FX rows set (none for both);
// FX_NO_GLIDE holds while no FX row sets 3; TEMPO_FITS while no TEMPO row's program (p2) is
// shorter than the first program or any TEMPO or SWING row's.
TEST(FlagDefs, CompactImagesBindThePortamentosDirectionTheFxRowsAndTheTempoRows) {
  const auto value = [](const Packed& p, const char* n) -> std::optional<std::string> {
    for (const AxisDef& d : flag_defs(p))
      if (d.first == n) return d.second;
    return std::nullopt;
  };
  Packed p;
  p.compact = true;
  p.axes.FX_PORTA = 1;
  p.swing0_len = 2;
  p.instrument_columns.ins_fx = {0, 6};
  p.command_rows = {{0x04, 3, 1}};
  EXPECT_EQ(value(p, "PORTA_ONE"), "6");
  EXPECT_EQ(value(p, "FX_NO_GLIDE"), "1");
  EXPECT_EQ(value(p, "TEMPO_FITS"), "1");
  Packed both = p;
  both.command_rows.push_back({2, 1, 16});
  EXPECT_EQ(value(both, "PORTA_ONE"), std::nullopt);
  both.command_rows.push_back({3, 1, 16});
  EXPECT_EQ(value(both, "FX_NO_GLIDE"), std::nullopt);
  Packed first_longer = p;
  first_longer.swing0_len = 4;
  EXPECT_EQ(value(first_longer, "TEMPO_FITS"), std::nullopt);
  Packed swing_longer = p;
  swing_longer.command_rows.push_back({0x08, 5, 6});
  EXPECT_EQ(value(swing_longer, "TEMPO_FITS"), std::nullopt);
  p.spd_l = {0, 0};
  EXPECT_EQ(value(p, "SPD_LO"), "1");
  p.spd_l = {0, 1};
  EXPECT_EQ(value(p, "SPD_LO"), std::nullopt);
}

}  // namespace
}  // namespace pack3
