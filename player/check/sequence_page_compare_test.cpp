// SEQ_HI_N/SEQ_HI_K: where the compact blob's sequences span two or three pages in number order,
// seqnext takes a sequence's page from compares on its number and the blob holds no seq_hi.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace player::testing;

// A sequence of `n` one-tick notes from `note` up (64 in turn), instrument 0 first.
pack3::Bytes notes(uint8_t note, int n) {
  pack3::Bytes s{0xA0};
  for (int i = 0; i < n; ++i) s.insert(s.end(), {0x80, static_cast<uint8_t>(note + i % 0x40)});
  s.push_back(0x00);
  return s;
}

// Voice 0 plays the short sequences 4, 2 and 0 (two notes each, from 0x30, 0x38 and 0x50) in
// that order, looping; between them stand the long sequences 1 and 3 (`fill` notes each,
// never played), which spread the sequences over two pages or three.
pack3::Packed spread(int fill, bool compact, uint16_t blob_addr) {
  pack3::Packed p = simple_song(notes(0x30, 2), 3);
  p.sequences = {notes(0x30, 2), notes(0x01, fill), notes(0x38, 2), notes(0x02, fill), notes(0x50, 2),
                 {0x8F, 0x7E, 0x00}};
  p.orderlists = {pack3::Bytes{0x04, 0x02, 0x00, 0xFF, 0x00}, pack3::Bytes{0x05, 0xFF, 0x00},
                  pack3::Bytes{0x05, 0xFF, 0x00}};
  p.compact = compact;
  p.blob_addr = blob_addr;
  return p;
}

std::optional<int64_t> bound_value(const pack3::Packed& p, const char* name) {
  auto defs = pack3::law_defs(p, 0x0800, std::nullopt);
  EXPECT_TRUE(defs) << defs.error();
  if (defs)
    for (const auto& d : *defs)
      if (d.name == name) return d.value;
  return std::nullopt;
}

bool holds_seq_hi(const pack3::Packed& p) {
  auto t = pack3::blob_layout(p);
  EXPECT_TRUE(t) << t.error();
  return t && std::any_of(t->begin(), t->end(), [](const pack3::BlobTable& b) { return b.name == "seq_hi"; });
}

// Voice 0's distinct frequencies in turn: note n sounds at plain_freqs' $1000 + n * $101.
std::vector<int> tune_of(Machine& m, int calls) {
  std::vector<int> out;
  for (int f : voice0_freqs(m, calls))
    if (f >= 0 && (out.empty() || out.back() != f)) out.push_back(f);
  return out;
}

TEST(SeqHigh, SequencesOverTwoOrThreePagesPlayTheirNotesWithTheComparesAndWithSeqHi) {
  std::vector<int> want;
  for (int round = 0; round < 2; ++round)
    for (int note : {0x50, 0x51, 0x38, 0x39, 0x30, 0x31}) want.push_back(note | (0x10 + note) << 8);
  // 60 notes a long sequence: 262 bytes, starts spanning 256 (two pages); 127: 530 and 524
  // (three pages, two compares where the layout finds the starts' first page early enough);
  // 185: starts spanning 756, which three pages hold only from the first 12 bytes of a page on
  // (elsewhere the blob keeps seq_hi, and the compares' bytes pad the code)
  struct Case { int fill; int64_t compares; } cases[] = {{60, 1}, {127, 2}, {185, 2}};
  for (const Case& c : cases) {
    std::vector<size_t> lengths;  // the compact code's, at each placement
    int on = 0;
    for (uint16_t at : {0x2000, 0x2043, 0x2090, 0x20d7, 0x20fe}) {
      SCOPED_TRACE("fill " + std::to_string(c.fill) + " blob $" + std::to_string(at));
      for (bool compact : {true, false}) {
        pack3::Packed p = spread(c.fill, compact, at);
        const auto n = bound_value(p, "SEQ_HI_N");
        const auto k = bound_value(p, "SEQ_HI_K");
        // the compares only in the compact export, and there seq_hi only where they are off
        EXPECT_EQ(n, compact ? std::optional<int64_t>(c.compares) : std::nullopt);
        EXPECT_EQ(holds_seq_hi(p), !k.has_value());
        if (compact && c.compares == 1) {
          EXPECT_EQ(k, 1) << "two pages always fit one compare";
        }
        on += k.has_value();
        Machine m = must_build_padded(p);
        if (compact) lengths.push_back(code_bytes(m));
        for (uint16_t a = 0x1f00; a < 0x2000; ++a) m.mem->ram[a] = 0x7E;  // a page too low: rests
        std::vector<int> got = tune_of(m, 80);
        ASSERT_GE(got.size(), want.size());
        got.resize(want.size());
        EXPECT_EQ(got, want);
      }
    }
    EXPECT_GT(on, 0);
    // the code's length follows the compares' count alone, wherever the layout puts the blob
    EXPECT_EQ(std::count(lengths.begin(), lengths.end(), lengths.front()), long(lengths.size()));
  }
}

TEST(SeqHigh, OnePageOrSequencesOutOfNumberOrderBindNoCompares) {
  // every sequence in one page: SEQ_PAGE's case, no compares
  pack3::Packed one = spread(20, true, 0x2000);
  EXPECT_EQ(bound_value(one, "SEQ_HI_N"), std::nullopt);
  EXPECT_FALSE(holds_seq_hi(one));
  // sequence 0's bytes the end of sequence 3's: the sharing places it inside, after sequence 2
  pack3::Packed late = spread(127, true, 0x2000);
  late.sequences[0] = {0x80, 0x5D, 0x80, 0x5E, 0x00};
  late.sequences[3].resize(late.sequences[3].size() - 1);
  late.sequences[3].insert(late.sequences[3].end(), {0x80, 0x5D, 0x80, 0x5E, 0x00});
  EXPECT_EQ(bound_value(late, "SEQ_HI_N"), std::nullopt);
  EXPECT_TRUE(holds_seq_hi(late));
}

}  // namespace
