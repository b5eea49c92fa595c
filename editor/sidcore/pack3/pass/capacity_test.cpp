/*
 * Checks the helpers behind the capacity report and the blob with small hand-made inputs:
 * reordering of record columns, rows with their owners and places, and the splitting of triples
 * into bytes. The last test goes a level higher, giving blob_layout a whole packed song and
 * reading the named tables back. The tests share no state; within the first one, the speed-table
 * vectors and the lookup start empty and are filled by the call under test.
 */
#include "sidcore/pack3/pass/capacity.h"
#include "sidcore/pack3/bind/blob_tables.h"
#include "sidcore/pack3/image/image_testing.h"
#include "sidcore/pack3/bind/player_bind.h"

#include <gtest/gtest.h>

namespace {

using namespace pack3;
using B = std::vector<uint8_t>;

TEST(RecordColumns, PackedOrderGateLeadsSpeedIdsAndRates) {
  // An order entry is a source index, so the output starts with column[2] = 12.
  EXPECT_EQ(*gather_column({2, 0, 1}, {10, 11, 12}), (B{12, 10, 11}));
  EXPECT_FALSE(gather_column({3}, {10, 11, 12}));
  // References, not copies: each entry is the record itself.
  const std::vector<std::string> named{"a", "b", "c"};
  const auto refs = record_refs_in_order({2, 0}, named);
  ASSERT_TRUE(refs);
  ASSERT_EQ(refs->size(), 2u);
  EXPECT_EQ(&(*refs)[0].get(), &named[2]);
  EXPECT_EQ(&(*refs)[1].get(), &named[0]);
  EXPECT_FALSE(record_refs_in_order({3}, named));
  // 0 is the voice's own lead, not a default window.
  EXPECT_EQ(gate_lead_column({5, 0}, 2), (B{1, 0}));
  // A shortest tick of 6 caps leads at 5, so a lead of 5 just fits.
  EXPECT_EQ(gate_lead_column({5, 0}, 6), (B{5, 0}));
  EXPECT_EQ(gate_lead_column({63, 0}, 0), (B{63, 0}));  // no shortest tick: no cap

  std::array<uint8_t, MAX_INSTRUMENTS> glides{};
  glides[1] = 9, glides[2] = 9, glides[3] = 4;
  B l, r;
  SpeedLookup lookup;
  // Ids count from 1, which leaves 0 for instrument 5, outside the looked-up set. Instruments 1
  // and 2 both glide by 9 and share entry 1; instrument 3 gets entry 2.
  EXPECT_EQ(speed_id_column({1, 2, 3, 5}, {1, 2, 3}, glides, l, r, lookup), (B{1, 1, 2, 0}));
  EXPECT_EQ(r, (B{9, 4}));
  EXPECT_FALSE(speed_table_refusal(255));
  EXPECT_EQ(speed_table_refusal(256),
            "256 speed-table entries: more than the 255 a command's byte can name");

  std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS> rates{};
  rates[7] = {2, 3, 4, 5, 6};
  const B a = {0, 1}, b = {0, 0}, c = {3, 0}, d = {5, 4};
  // The expected flags read inverted: in the first three columns a zero byte gives 1 and any other
  // 0, while in the fourth 5 gives 0 and 4 gives 1. The null fifth column takes its default of 1
  // unchanged.
  const auto recs = rate_inputs({1, 0}, {&a, &b, &c, &d, nullptr}, {0, 1, 0, 0, 1}, {0, 7},
                                rates);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0], (LaneRateRecord{0, 1, 1, 1, 1, 2, 3, 4, 5, 6}));  // record 1: instrument 7
  EXPECT_EQ(recs[1], (LaneRateRecord{1, 1, 0, 0, 1, 0, 0, 0, 0, 0}));

  // The third low byte has no high partner and drops out.
  EXPECT_EQ(note_frequencies({0x17, 0x27, 9}, {0x01, 0x01}), (std::vector<uint16_t>{0x117, 0x127}));
  EXPECT_EQ(swing_value_bytes({0x1234, 0x0007}), (B{0x34, 0x07}));
}

TEST(CapacityRows, SequencesCommandsOrderlistsSwingAndPrograms) {
  const RowPlace p96{"a", PatternCommand{CMD_TMP, 3, 0}, 96, 0, 1, std::nullopt};
  const RowPlace p0{"b", PatternCommand{CMD_SWG, 0, 0x20}, 0, 0, 2, std::nullopt};
  // The count asks for two rows but only one place list is given, so the second row must come out
  // with no places instead of failing.
  auto seq = report_sequence_rows({{1, 2, 0}, {0}}, {{p96}}, 2);
  ASSERT_EQ(seq.size(), 2u);
  EXPECT_EQ(seq[0].bytes, 3u);
  EXPECT_EQ(seq[0].places.size(), 1u);
  EXPECT_EQ(seq[1].start, 2u);
  EXPECT_TRUE(seq[1].places.empty());

  EXPECT_EQ(report_command_rows({}, 3).back().start, 3u);

  const auto ol = report_orderlist_rows({B(12), B(40), B(7)}, {});
  EXPECT_EQ(ol[0].start, 0u);
  EXPECT_EQ(ol[1].len, 40u);
  EXPECT_EQ(ol[2].len, 7u);

  // The first two command rows name program 0 with kinds 1 and 6, so both their places count. The
  // third has kind 2 and is left out, although its number matches too.
  const auto sw = report_swing_rows({0}, {{1, 0}, {6, 0}, {2, 0}}, {{p96}, {p0}, {p0}});
  ASSERT_EQ(sw.size(), 1u);
  ASSERT_EQ(sw[0].places.size(), 2u);
  EXPECT_EQ(sw[0].places[0].tick, 0u);  // sorted by tick
  EXPECT_EQ(sw[0].start, 1u);
  EXPECT_EQ(sw[0].len, 4u);

  // The rows follow the map's keys, so start 1 comes before start 5, and the repeated owners 7, 3,
  // 7, 3 shrink to 3, 7.
  const auto prog = report_program_rows({{5, {3, {7, 3, 7, 3}}}, {1, {4, {}}}});
  ASSERT_EQ(prog.size(), 2u);
  EXPECT_EQ(prog[0].start, 1u);
  EXPECT_EQ(prog[1].owners, (B{3, 7}));
  EXPECT_EQ(owner_labels({3, 7}), (std::vector<std::string>{"03", "07"}));
  EXPECT_EQ(owner_text({3, 7}), "instruments 03, 07 (one shared program)");
  EXPECT_EQ(owner_text({0x1A}), "instrument 1A");
  EXPECT_EQ(owner_text({}), "a program placed by a command, which no instrument owns");
}

TEST(BlobColumns, TriplesAndNamedTables) {
  EXPECT_EQ(byte_column({{0x123456, 0, 0}}, 0, 16), (B{0x12}));
  EXPECT_EQ(byte_column({{0, 0x123456, 0}}, 1, 0), (B{0x56}));
  EXPECT_EQ(half_column({{0, 0, 0xABCD}}, 2, true), (B{0xAB}));
  EXPECT_EQ(half_column({{0, 0, 0xABCD}}, 2, false), (B{0xCD}));
  // Two sections carry the name "atab"; the first one must win, giving {2}.
  std::vector<BlobTable> sections = {{"wtab_l", {1}, 0, false}, {"atab", {2}, 1, false},
                                     {"atab", {3}, 2, false}};
  const auto t = lib::blob_tables(sections);
  EXPECT_EQ(t[0], (B{1}));
  EXPECT_TRUE(t[2].empty());  // no "ptab"
  EXPECT_EQ(t[7], (B{2}));
}

// The blob writes a bend point's three 16-bit values as low and high bytes and a bend line's
// 24-bit rate as three bytes, its target and frame count as two each, one byte a row.
TEST(BlobColumns, TheBlobWritesTheBendTablesOneByteARow) {
  Packed p = pack3::testing::looping_song();
  p.bend_points = {{0x1234, 0x5678, 0x9ABC}, {0x0102, 0x0304, 0x0506}};
  p.bend_lines = {{0xA1B2C3, 0xD4E5, 0x0F10}};
  auto t = blob_layout(p);
  ASSERT_TRUE(t) << t.error();
  // Captures t by reference, so it searches whichever layout t holds at the time of the call.
  auto bytes = [&](const std::string& name) {
    for (const BlobTable& b : *t)
      if (b.name == name) return b.bytes;
    ADD_FAILURE() << "no table " << name;
    return B{};
  };
  // Two bend points give two bytes in each bnp table, and the single bend line one byte in each
  // bnl table.
  const std::pair<const char*, B> want[] = {
      {"bnp_slo", {0x34, 0x02}}, {"bnp_shi", {0x12, 0x01}}, {"bnp_klo", {0x78, 0x04}},
      {"bnp_khi", {0x56, 0x03}}, {"bnp_qlo", {0xBC, 0x06}}, {"bnp_qhi", {0x9A, 0x05}},
      {"bnl_rfr", {0xC3}},       {"bnl_rlo", {0xB2}},       {"bnl_rhi", {0xA1}},
      {"bnl_tlo", {0xE5}},       {"bnl_thi", {0xD4}},       {"bnl_clo", {0x10}},
      {"bnl_chi", {0x0F}}};
  for (const auto& [name, b] : want) EXPECT_EQ(bytes(name), b) << name;
  // Without bends the blob holds none of them.
  p.bend_points.clear();
  p.bend_lines.clear();
  t = blob_layout(p);
  ASSERT_TRUE(t) << t.error();
  // The prefix "bn" covers both the bnp and the bnl names.
  for (const BlobTable& b : *t) EXPECT_FALSE(b.name.starts_with("bn")) << b.name;
}

}  // namespace
