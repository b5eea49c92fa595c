/*
 * Checks how a Packed song becomes assembler input. axis_defs and flag_defs give ordered name and
 * text pairs, law_defs resolves them with the table addresses into numeric symbols, and
 * blob_layout gives the named tables with their offsets and bytes. The tests fill a Packed by hand
 * and compare exact names, bytes and error texts, so order and wording are part of what is held
 * fixed.
 */
#include "sidcore/pack3/player_bind.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pack3 {
namespace {

// The result refers into the vector passed in, so the layout must outlive it. A missing name
// throws, which ends the test instead of dereferencing end().
const BlobTable& table(const std::vector<BlobTable>& t, const std::string& name) {
  auto it = std::find_if(t.begin(), t.end(), [&](const BlobTable& b) { return b.name == name; });
  if (it == t.end()) throw std::runtime_error("no table " + name);
  return *it;
}
// An absent symbol gives nullopt, which keeps "not defined" apart from "defined as 0"; the
// FREQ_GEN checks rely on that.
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
  ASSERT_EQ(a.size(), 19u);
  EXPECT_EQ(a[0], (AxisDef{"HR_AD", "$0f"}));
  EXPECT_EQ(a[9], (AxisDef{"SONG_VOL", "$0a"}));
  EXPECT_EQ(a[16], (AxisDef{"MS_CALLS", "1"}));  // 0 is raised to 1
  // blob_addr is left unset here, so this entry shows the default of Packed.
  EXPECT_EQ(a.back(), (AxisDef{"BLOB_ADDR", "$1000"}));
  EXPECT_TRUE(flag_defs(p).empty());
}

TEST(AxisDefs, RtSkipFollowsVibOffsetAndArmsEntriesStandInForTheSongs) {
  Packed p;
  p.axes.VIB_OFFSET = 1;
  p.pad_trim = true;
  // The list has empty entries, which are skipped, and bare names, which get the value 1. PAD_TRIM
  // is set both in the song and in the list, yet must come out once.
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
  // Twenty nines exceed the int64_t maximum of about 9.2e18, and this must be told apart from a
  // bad digit.
  EXPECT_EQ(read_value("X", "99999999999999999999").error(),
            "`X`: number too large to fit in target type");
  // The sign stands before the radix mark: $10 is 16, negated to -16.
  EXPECT_EQ(read_value("X", "-$10"), -16);
}

TEST(FlagDefs, HandlerAxesOnceEachAndTheFilterCommandFromItsOwnFlag) {
  Packed p;
  p.handler_ids = {3, 24, 28, 33};
  p.axes.HR = 1;
  std::vector<AxisDef> f = flag_defs(p);
  // Comparing the whole vector checks order and absence too. Four handler ids add just CMDS,
  // CMD_BEND and CMD_ARP after HR.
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
  // 0x1010 + 0xF0 = 0x1100, so the swing tables start on a page boundary. Their 4 bytes put the
  // next table at 0xF4.
  EXPECT_EQ(table(*t, "swing_tabs").offset, 0xF0u);
  EXPECT_EQ(table(*t, "wtab_l").offset, 0xF4u);
  EXPECT_EQ(table(*t, "wtab_r").offset, 0xF4u);  // empty tables share the next one's offset
  EXPECT_EQ(table(*t, "spd_r").bytes, Bytes{0});
  EXPECT_EQ(table(*t, "ins_ad").bytes, Bytes{0});
  // Entry 0 is a zero row ahead of the song's own rows. Without a handler map the low byte carries
  // the handler id 13 itself and the high byte is 0.
  EXPECT_EQ(table(*t, "cmd_lo").bytes, (Bytes{0, 13}));
  EXPECT_EQ(table(*t, "cmd_hi").bytes, (Bytes{0, 0}));
  uint32_t streams = 0x1010 + table(*t, "streams").offset;
  // The first sequence is 3 bytes long, so the second starts at streams + 3; the casts keep the
  // low address byte.
  EXPECT_EQ(table(*t, "seq_lo").bytes, (Bytes{uint8_t(streams), uint8_t(streams + 3)}));
  std::map<uint8_t, uint16_t> handlers = {{13, 0x0A42}};
  auto mapped = blob_layout(p, &handlers);
  EXPECT_EQ(table(*mapped, "cmd_lo").bytes, (Bytes{0, 0x42}));
  EXPECT_EQ(table(*mapped, "cmd_hi").bytes, (Bytes{0, 0x0A}));
  // Handler addresses change the bytes of a table but not its size, so a layout made before the
  // handlers are known has the same offsets.
  EXPECT_EQ(table(*mapped, "ol2").offset, table(*t, "ol2").offset);

  Packed c;
  c.compact = true;
  c.blob_addr = 0x1234;
  c.command_rows = {{5, 2, 1}};
  auto ct = blob_layout(c);
  EXPECT_EQ(table(*ct, "swing_tabs").offset, 0u);
  // 0x39 is the row's first value 5 added to 0x34, the low byte of the blob address, where the
  // swing tables sit at offset 0.
  EXPECT_EQ(table(*ct, "cmd_p1").bytes, (Bytes{0, 0x39}));

  // A compact image keeps the swing programs only where SWING's reload reads them: the SWING
  // flag or a tempo (1) or swing (6) command; one tempo lives in play.swld's immediate.
  struct Case {
    bool compact, swing_flag;
    uint8_t handler;
    bool kept;
  };
  for (const Case& k : {Case{true, false, 0, false}, Case{true, false, 2, false}, Case{true, true, 0, true},
                        Case{true, false, 1, true}, Case{true, false, 6, true}, Case{false, false, 0, true}}) {
    Packed s;
    s.compact = k.compact;
    s.swing_tabs = {3, 5, 0, 0};
    s.axes.SWING = k.swing_flag;
    // Handler 0 means no command at all: both the id list and the rows stay empty.
    if (k.handler) s.handler_ids = {k.handler}, s.command_rows = {{1, 1, k.handler}};
    auto st = blob_layout(s);
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(table(*st, "swing_tabs").bytes, k.kept ? s.swing_tabs : Bytes{})
        << k.compact << k.swing_flag << int(k.handler);
  }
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
  // Taken before freq_gen is set and compared after it, so dropping the frequency tables must not
  // move ftab.
  int64_t ftab = *bound(*defs, "ftab");
  p.freq_gen = true;
  auto gen = law_defs(p, 0x0800, std::nullopt);
  EXPECT_FALSE(bound(*gen, "freq_lo"));
  EXPECT_FALSE(bound(*gen, "freq_hi"));
  EXPECT_EQ(bound(*gen, "FREQ_GEN"), 1);

  TrimLookup trim = [](std::string_view n) -> std::optional<std::pair<uint32_t, uint32_t>> {
    // The pair is the bytes to skip and the bytes to keep: 4 and 10 leave bytes 4 to 13 of the 20.
    if (n == "ftab") return std::pair<uint32_t, uint32_t>{4, 10};
    return std::nullopt;
  };
  auto t = blob_layout(p, nullptr, trim);
  EXPECT_EQ(table(*t, "ftab").bytes.size(), 10u);
  auto trimmed = law_defs(p, 0x0800, std::nullopt, trim);
  // The symbol moves down by the 4 skipped bytes, so index 4 still reaches the first byte kept and
  // the player's indices need no change.
  EXPECT_EQ(*bound(*trimmed, "ftab"), ftab - 4);
  TrimLookup past = [](std::string_view n) -> std::optional<std::pair<uint32_t, uint32_t>> {
    if (n == "ftab") return std::pair<uint32_t, uint32_t>{15, 10};
    return std::nullopt;
  };
  EXPECT_EQ(blob_layout(p, nullptr, past).error(), "\tPKX_TRIM ftab: 15+10 past 20 bytes");
}

}  // namespace
}  // namespace pack3
