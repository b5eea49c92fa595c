#include "sidcore/import/goattracker/gt_routines.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using import::FilterRow;
using import::PairRow;
using import::gt::CutTable;
using V = std::vector<uint8_t>;

TEST(ImporterRoutines, CollectRowsStepBy) {
  struct Case {
    std::size_t length, n;
    V want;
  };
  const std::vector<Case> cases = {
      {7, 3, {0, 3, 6}}, {6, 3, {0, 3}}, {5, 1, {0, 1, 2, 3, 4}}, {0, 2, {}}, {1, 4, {0}},
  };
  for (const Case& c : cases) {
    V rows(c.length);
    for (std::size_t i = 0; i < c.length; ++i) rows[i] = uint8_t(i);
    EXPECT_EQ(import::collect_rows_step_by(rows, c.n), c.want) << c.length << " / " << c.n;
  }
  // A row without a right value stays without one, and becomes (left, 0) as a pair; a right
  // value that is present and 0 is a different row that gives the same pair.
  const std::vector<FilterRow> rows = {{10, 0, 0}, {11, 1, 5}, {12, 1, 0}, {13, 0, 0}};
  const std::vector<FilterRow> every2 = import::collect_rows_step_by(rows, 2);
  EXPECT_EQ(every2, (std::vector<FilterRow>{{10, 0, 0}, {12, 1, 0}}));
  EXPECT_EQ(import::rows_to_pairs(rows),
            (std::vector<PairRow>{{10, 0}, {11, 5}, {12, 0}, {13, 0}}));
}

// Filter table rows 1-6: set cutoff 10, 20, 30, 40, then jump to row 2: the program plays
// four rows and loops to its second.
const V kLeft = {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00};
const V kRight = {10, 20, 30, 40, 0x02, 0x00};

TEST(ImporterRoutines, WalkAndCut) {
  struct Case {
    std::optional<std::optional<uint64_t>> cut;  // none: the start has no entry
    std::size_t rows, loop;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 4, 1},
      {std::optional<uint64_t>{}, 4, 1},  // entry without its cut flag
      {uint64_t{0}, 1, 0},                // a count of 0 keeps one row
      {uint64_t{1}, 1, 0},
      {uint64_t{2}, 2, 1},
      {uint64_t{3}, 3, 1},
      {uint64_t{4}, 4, 1},  // not below the walked length
      {uint64_t{900}, 4, 1},
  };
  const std::vector<FilterRow> full = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}};
  for (const Case& c : cases) {
    CutTable cuts;
    if (c.cut) cuts[1] = *c.cut;
    const V starts = {1};
    const auto got = import::gt::walk_and_cut(kLeft, kRight, starts, cuts);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].start, 1);
    EXPECT_EQ(got[0].rows, std::vector<FilterRow>(full.begin(), full.begin() + c.rows));
    EXPECT_EQ(got[0].loop, c.loop) << c.rows;
  }
  // Results come in start-list order, each start cut by its own entry.
  const V starts = {3, 1, 2};
  const auto got = import::gt::walk_and_cut(kLeft, kRight, starts, CutTable{{1, uint64_t{2}}});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].start, 3);
  EXPECT_EQ(got[0].rows, (std::vector<FilterRow>{{30, 0, 0}, {40, 0, 0}, {20, 0, 0}}));
  EXPECT_EQ(got[0].loop, 0u);
  EXPECT_EQ(got[1].rows.size(), 2u);
  EXPECT_EQ(got[2].rows.size(), 3u);
  EXPECT_EQ(got[2].loop, 0u);
}

TEST(ImporterRoutines, WalkAndCutPulse) {
  // Pulse rows 1-4: width $7F0, width $800, add $10 twice, stop.
  const V left = {0x87, 0x88, 0x02, 0xFF};
  const V right = {0xF0, 0x00, 0x10, 0x00};
  const V starts = {1};
  auto got = import::gt::walk_and_cut_pulse(left, right, starts, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rows, (V{126, 128, 129, 130}));
  EXPECT_EQ(got[0].loop, 3u);  // a program that stops: its last row
  got = import::gt::walk_and_cut_pulse(left, right, starts, CutTable{{1, uint64_t{0}}});
  EXPECT_EQ(got[0].rows, V{126});
  EXPECT_EQ(got[0].loop, 0u);
}

TEST(ImporterRoutines, ProgramSizes) {
  // Filter rows 1-3 set cutoffs 1, 2, 3 and rows 4-5 again 2 and 3, then jump to row 2:
  // five rows looping to the second, whose loop is the period (2, 3).
  const V left = {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF};
  const V right = {1, 2, 3, 2, 3, 0x02, 7, 8, 0x00};
  const V starts = {7, 1};
  const auto looped = import::gt::looped_program_size(left, right, starts, {});
  EXPECT_EQ(looped, (import::gt::StartSizes{{7, 2 + 2}, {1, 3 + 2}}));
  // Cut to one row, the program is one row.
  EXPECT_EQ(import::gt::looped_program_size(left, right, V{1}, CutTable{{1, uint64_t{1}}}),
            (import::gt::StartSizes{{1, 3}}));
  // Three bytes a curve row and two more: two set rows, and a stopping program that ends on a
  // set row gets its closing hold row only without the hold flag.
  EXPECT_EQ(import::gt::filter_program_size(left, right, V{7}, true),
            (import::gt::StartSizes{{7, 3 * 2 + 2}}));
  EXPECT_EQ(import::gt::filter_program_size(left, right, V{7}, false),
            (import::gt::StartSizes{{7, 3 * 3 + 2}}));
}

TEST(ImporterRoutines, PulseToBytes) {
  const std::vector<uint16_t> widths = {0x7F0, 0x7E0, 0x7D0, 0x800, 0xFFF, 0x000, 0x7FF, 0x80F};
  EXPECT_EQ(import::gt::pulse_to_bytes(widths), (V{126, 126, 125, 128, 255, 0, 126, 128}));
  EXPECT_TRUE(import::gt::pulse_to_bytes({}).empty());
}

TEST(ImporterRoutines, SortByDifference) {
  const std::map<uint8_t, int64_t> first = {{5, 10}, {2, 8}, {9, 4}, {4, -7}};
  const std::map<uint8_t, int64_t> second = {{5, 7}, {2, 7}, {9, 1}, {4, 0}};
  EXPECT_EQ(import::gt::sort_by_difference({5, 2, 9}, first, second), (V{2, 5, 9}));
  EXPECT_EQ(import::gt::sort_by_difference({9, 2, 5}, first, second), (V{2, 9, 5}));
  EXPECT_EQ(import::gt::sort_by_difference({9, 4, 2}, first, second), (V{4, 2, 9}));
  EXPECT_TRUE(import::gt::sort_by_difference({}, first, second).empty());
}

TEST(ImporterRoutines, CountNoteRows) {
  using Entries = std::vector<import::gt::GtOrderEntry>;
  const std::vector<V> patterns = {
      // notes $60 and $BC count; rest $BD, key-off $BE, key-on $BF do not; $FF ends it
      {0x60, 1, 0, 0, 0xBD, 0, 0, 0, 0xBC, 0, 0, 0, 0xBE, 0, 0, 0, 0xBF, 0, 0, 0, 0xFF, 0, 0, 0,
       0x70, 0, 0, 0},
      // no end row: every whole row counts, the two bytes after them do not
      {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0x63, 0},
  };
  const std::vector<Entries> lists = {
      {{0, 0}, {0, 1}},
      {{0, 7}, {0, 1}, {3, 0}},  // pattern 7 does not exist
      {},
  };
  EXPECT_EQ(import::gt::count_note_rows(patterns, lists, 0), 2u + 2u + 0u + 2u + 2u);
  EXPECT_EQ(import::gt::count_note_rows(patterns, std::span(lists).subspan(1, 1), 10), 10u + 2u + 2u);
  EXPECT_EQ(import::gt::count_note_rows({}, lists, 4), 4u);
}

}  // namespace
