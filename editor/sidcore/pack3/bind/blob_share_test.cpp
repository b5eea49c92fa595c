// The compact export's overlapping tables: the shared layout of byte strings, two instrument
// columns that share a byte and a sequence that is another's tail, each played on the real
// player and CPU against the preview's end-to-end layout, and the tables that keep their place.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/pack3/bind/blob_share.h"
#include "sidcore/pack3/bind/freq_trace_testing.h"
#include "sidcore/pack3/psid/idle_testing.h"
#include "sidcore/pack3/image/image_testing.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/bind/player_bind.h"
#include "sidcore/song/song_testing.h"

namespace pack3 {
namespace {

using export_::LayoutOptions;
using testing::fixed_pass;

// The offset just past a table's bytes.
uint32_t table_end(const BlobTable& t) { return t.offset + static_cast<uint32_t>(t.bytes.size()); }

// The blob holds each table's bytes at its offset (the tables named in `skip` left out).
void expect_bytes_at_offsets(const std::vector<BlobTable>& tables, const Bytes& blob,
                             std::initializer_list<std::string_view> skip = {}) {
  for (const BlobTable& x : tables) {
    if (std::find(skip.begin(), skip.end(), x.name) != skip.end()) continue;
    ASSERT_LE(table_end(x), blob.size()) << x.name;
    EXPECT_TRUE(std::equal(x.bytes.begin(), x.bytes.end(), blob.begin() + x.offset)) << x.name;
  }
}

constexpr int kFrames = 600;

const BlobTable* table(const std::vector<BlobTable>& t, const std::string& name) {
  for (const BlobTable& b : t)
    if (b.name == name) return &b;
  return nullptr;
}

// Every part lies in the shared bytes where its start says.
void expect_holds(const std::vector<Bytes>& parts, const SharedBytes& s) {
  ASSERT_EQ(s.at.size(), parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    ASSERT_LE(s.at[i] + parts[i].size(), s.bytes.size()) << "part " << i;
    EXPECT_TRUE(std::equal(parts[i].begin(), parts[i].end(), s.bytes.begin() + s.at[i])) << "part " << i;
  }
}

TEST(BlobShare, PartsShareTheirEqualBytes) {
  struct Case {
    const char* name;
    std::vector<Bytes> parts;
    Bytes bytes;
    std::vector<uint32_t> at;
  };
  const std::vector<Case> cases = {
      {"two equal parts", {{1, 2, 3}, {1, 2, 3}}, {1, 2, 3}, {0, 0}},
      {"a part inside another", {{5, 0, 0, 7}, {0, 0}}, {5, 0, 0, 7}, {0, 1}},
      {"a tail", {{9, 8, 7, 0}, {7, 0}}, {9, 8, 7, 0}, {0, 2}},
      {"one's end is the other's start", {{1, 0, 0}, {0, 0, 2}}, {1, 0, 0, 2}, {0, 1}},
      {"the later part's end is the earlier's start", {{0, 0, 2}, {1, 0, 0}}, {1, 0, 0, 2}, {1, 0}},
      // a and c share two bytes, a and b one: a and c join first, and b finds no end to join
      {"the largest overlap first", {{1, 2, 3}, {3, 5}, {2, 3, 4}}, {1, 2, 3, 4, 3, 5}, {0, 4, 1}},
      {"nothing in common", {{1}, {2}}, {1, 2}, {0, 1}},
      {"an empty part", {{}, {4}}, {4}, {0, 0}},
      {"zero columns of one byte", {{0}, {0}, {9}, {0}}, {0, 9}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedBytes s = share_bytes(c.parts);
    EXPECT_EQ(s.bytes, c.bytes);
    EXPECT_EQ(s.at, c.at);
    expect_holds(c.parts, s);
  }
  // share_bytes_first keeps part 0 at the start: as share_bytes where that already holds, else
  // part 0 and then the others shared
  const std::vector<Case> first_cases = {
      {"part 0 already first", {{1, 2}, {2, 3}}, {1, 2, 3}, {0, 1}},
      // share_bytes would join the second list's end byte 0 to the first's start
      {"order lists ending in their jump", {{0, 0xFF, 0}, {2, 0xFF, 0}, {2, 0xFF, 0}},
       {0, 0xFF, 0, 2, 0xFF, 0}, {0, 3, 3}},
      {"part 0 inside another", {{2}, {1, 2, 3}}, {2, 1, 2, 3}, {0, 1}},
      {"a part inside part 0 and one joined to its end", {{4, 5, 6}, {5}, {6, 7}}, {4, 5, 6, 7}, {0, 1, 2}},
  };
  for (const Case& c : first_cases) {
    SCOPED_TRACE(c.name);
    const SharedBytes s = share_bytes_first(c.parts);
    EXPECT_EQ(s.bytes, c.bytes);
    EXPECT_EQ(s.at, c.at);
    expect_holds(c.parts, s);
  }
  // with the bytes' address $ff the first part would cross into the next page: the parts go
  // the other way round
  const std::vector<Bytes> two = {{1, 2}, {3}};
  EXPECT_EQ(share_bytes(two, 0x1FF), (SharedBytes{{3, 1, 2}, {1, 0}}));
  EXPECT_EQ(share_bytes(two, 0x1FE), (SharedBytes{{1, 2, 3}, {0, 2}}));
  // random parts over a small alphabet: every part is where it is said to be, and the bytes
  // are never more than the parts end to end
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<Bytes> parts(1 + rng() % 12);
    size_t total = 0;
    for (Bytes& b : parts) {
      b.resize(rng() % 9);
      for (uint8_t& x : b) x = static_cast<uint8_t>(rng() % 3);
      total += b.size();
    }
    const SharedBytes s = share_bytes(parts);
    expect_holds(parts, s);
    EXPECT_LE(s.bytes.size(), total);
    const SharedBytes turned = share_bytes(parts, 0x10F0 + rng() % 16);
    expect_holds(parts, turned);
    EXPECT_EQ(turned.bytes.size(), s.bytes.size());
    const SharedBytes first = share_bytes_first(parts);
    expect_holds(parts, first);
    EXPECT_EQ(first.at[0], 0u);
    EXPECT_LE(first.bytes.size(), total);
  }
}

// The one-pass overlaps are those of tail_overlap, pair by pair: on parts over an alphabet of
// two (so that ends and starts match at many lengths at once), of lengths 0 to 40, some of them
// equal, some inside others.
TEST(BlobShare, TheOverlapsOfAllPairsAreEachPairsTailOverlap) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<Bytes> parts(1 + rng() % 16);
    for (Bytes& b : parts) {
      b.resize(rng() % 41);
      for (uint8_t& x : b) x = static_cast<uint8_t>(rng() % 2);
    }
    if (parts.size() > 2) parts[1] = parts[0];
    std::vector<size_t> kept;
    for (size_t i = 0; i < parts.size(); ++i)
      if (rng() % 4 != 0) kept.push_back(i);
    const auto ov = tail_overlaps(parts, kept);
    ASSERT_EQ(ov.size(), kept.size());
    for (size_t a = 0; a < kept.size(); ++a)
      for (size_t b = 0; b < kept.size(); ++b)
        ASSERT_EQ(ov[a][b], a == b ? 0u : tail_overlap(parts[kept[a]], parts[kept[b]]))
            << "round " << round << ", parts " << kept[a] << " and " << kept[b];
  }
}

Song plain_song() {
  Song s = Song::new_song();
  s.loop_on = false;
  return s;
}

struct Built {
  PlayerImage shared, preview;
};

// The compact export of `p` and its preview image (end to end, page-aligned).
std::optional<Built> build(const Packed& p, std::optional<uint16_t> base = std::nullopt) {
  auto shared = export_::compact_layout(plain_song(), LayoutOptions{base, 0, std::nullopt, true},
                                        fixed_pass(p));
  EXPECT_TRUE(shared) << shared.error();
  auto preview = export_::compact_layout(plain_song(), LayoutOptions{base, 0, std::nullopt, false},
                                         fixed_pass(p));
  EXPECT_TRUE(preview) << preview.error();
  if (!shared || !preview) return std::nullopt;
  return Built{std::move(shared->image), std::move(preview->image)};
}

// Runs both images and checks the frames agree; returns the shared image's writes.
std::vector<testing::FrameWrites> same_writes(const Built& b) {
  const testing::FreqTrace a = testing::trace_freq_reads(b.shared, kFrames);
  const testing::FreqTrace w = testing::trace_freq_reads(b.preview, kFrames);
  EXPECT_TRUE(a.error.empty()) << a.error;
  EXPECT_TRUE(w.error.empty()) << w.error;
  EXPECT_EQ(a.frames.size(), w.frames.size());
  const auto heard = testing::as_run_hears(w.frames, a.frames);  // (the export's idle voices)
  for (size_t f = 0; f < std::min(a.frames.size(), heard.size()); ++f)
    if (a.frames[f] != heard[f]) {
      ADD_FAILURE() << "frame " << f << " writes differ from the preview's";
      break;
    }
  return a.frames;
}

// Whether register `reg` was ever written `value`.
bool wrote(const std::vector<testing::FrameWrites>& frames, uint8_t reg, uint8_t value) {
  for (const auto& f : frames)
    for (auto [r, v] : f)
      if (r == reg && v == value) return true;
  return false;
}

// Two instruments on voice 1, one note each: instrument 1's attack/decay and instrument 0's
// sustain/release are the same byte, $4f, so ins_sr starts inside ins_ad.
TEST(BlobShare, TwoInstrumentColumnsShareAByteAndPlayAsBefore) {
  Packed p = player::testing::simple_song({0x83, 0xA0, 0x30, 0x83, 0xA1, 0x34, 0x00}, 2);
  auto& c = p.instrument_columns;
  c.ins_ad = {0x29, 0x4F};
  c.ins_sr = {0x4F, 0xA8};
  for (Bytes* col : {&c.ins_gt, &c.ins_fx, &c.ins_vparam, &c.ins_vdelay, &c.ins_pulse,
                     &c.ins_filt, &c.ins_wave, &c.ins_fw})
    col->push_back(col->front());
  p.compact = true;
  ASSERT_TRUE(blob_share_safe(p));
  auto b = build(p);
  ASSERT_TRUE(b);
  const uint16_t ad = testing::table_symbol(b->shared, "ins_ad");
  const uint16_t sr = testing::table_symbol(b->shared, "ins_sr");
  EXPECT_EQ(sr, ad + 1);  // the shared $4f
  EXPECT_EQ(b->shared.memory[ad + 1], 0x4F);
  EXPECT_LT(b->shared.blob.size(), b->preview.blob.size());
  const auto frames = same_writes(*b);
  // voice 1's envelope registers take each instrument's own values
  EXPECT_TRUE(wrote(frames, 5, 0x29));
  EXPECT_TRUE(wrote(frames, 6, 0x4F));
  EXPECT_TRUE(wrote(frames, 5, 0x4F));
  EXPECT_TRUE(wrote(frames, 6, 0xA8));
}

// Voice 2 plays sequence 2, the last event of sequence 0 (voice 1's): it is stored once, and
// seq_lo/seq_hi (or seq_lo and the sequences' one page) point voice 2 into sequence 0's bytes.
TEST(BlobShare, ASequenceThatIsAnothersTailIsStoredOnce) {
  const Bytes seq0 = {0x81, 0xA0, 0x30, 0x85, 0xA0, 0x37, 0x00};
  Packed p = player::testing::simple_song(seq0, 2);
  p.sequences.push_back({0x85, 0xA0, 0x37, 0x00});
  p.orderlists[1] = {0x02, 0xFF, 0x00};
  p.compact = true;
  ASSERT_TRUE(blob_share_safe(p));
  auto b = build(p);
  ASSERT_TRUE(b);
  auto tables = blob_layout(b->shared.packed);
  ASSERT_TRUE(tables) << tables.error();
  const BlobTable* streams = table(*tables, "streams");
  ASSERT_TRUE(streams);
  EXPECT_EQ(streams->bytes.size(), seq0.size() + 3);  // sequence 1 ({$8f $7e $00}) has no home
  const uint16_t seq_lo = testing::table_symbol(b->shared, "seq_lo");
  const uint16_t seq_hi = testing::table_symbol(b->shared, "seq_hi");
  const uint16_t page = testing::table_symbol(b->shared, "streams") >> 8;
  auto address = [&](int k) {
    return b->shared.memory[seq_lo + k] | (seq_hi ? b->shared.memory[seq_hi + k] : page) << 8;
  };
  EXPECT_EQ(address(2), address(0) + 3);
  EXPECT_LT(b->shared.blob.size(), b->preview.blob.size());
  const auto frames = same_writes(*b);
  // voice 2 plays note $37: plain_freqs' entry is $47 $37
  EXPECT_TRUE(wrote(frames, 7, 0x37));
  EXPECT_TRUE(wrote(frames, 8, 0x47));
}

// Voice 1 plays notes $30 and $40, voices 2 and 3 the same order list, which plays note $34: the
// two equal lists are stored once after voice 1's, voice 1's list starts with the end byte (0)
// of the last sequence, and the frequency table's high bytes start with the last low byte
// (plain_freqs: entry n is $10+n, n; the notes keep entries $30-$40). The blob is 5 bytes
// shorter than the tables end to end, and plays as the preview does.
TEST(BlobShare, OrderListsAndTablesReadInsideTheirBytesShareTheirEnds) {
  Packed p = player::testing::simple_song({0x81, 0xA0, 0x30, 0x85, 0xA0, 0x40, 0x00}, 2);
  p.sequences.push_back({0x83, 0xA0, 0x34, 0x00});
  p.orderlists[1] = {0x02, 0xFF, 0x00};
  p.orderlists[2] = {0x02, 0xFF, 0x00};
  p.compact = true;
  ASSERT_TRUE(blob_share_safe(p));
  // a load address where the sequences, the order lists and the frequency table's halves follow
  // one another, no other table between them (the compact blob orders its tables by their
  // pages too)
  std::optional<Built> b;
  std::optional<std::vector<BlobTable>> tables;
  for (uint16_t base = 0x0800; base < 0x0900 && !b; base += 0x10) {
    b = build(p, base);
    ASSERT_TRUE(b);
    tables = *blob_layout(b->shared.packed);
    const auto at = [&](const char* n) { return table(*tables, n)->offset; };
    bool between = false;  // another table between the sequences and the frequency table's end
    for (const BlobTable& x : *tables)
      between |= !x.bytes.empty() && x.offset >= at("streams") && x.offset <= at("freq_hi") &&
                 x.name != "streams" && x.name != "freq_lo" && x.name != "freq_hi" &&
                 !x.name.starts_with("ol");
    if (between || !(at("streams") < at("ol0") && at("ol0") < at("freq_lo") && at("freq_lo") < at("freq_hi")))
      b.reset();
  }
  ASSERT_TRUE(b) << "no load address keeps the sequences, the lists and the halves in order";
  const BlobTable* streams = table(*tables, "streams");
  const BlobTable* ol[3] = {table(*tables, "ol0"), table(*tables, "ol1"), table(*tables, "ol2")};
  const BlobTable* lo = table(*tables, "freq_lo");
  const BlobTable* hi = table(*tables, "freq_hi");
  for (const BlobTable* t : {streams, ol[0], ol[1], ol[2], lo, hi}) ASSERT_TRUE(t);
  ASSERT_EQ(streams->bytes.back(), 0x00);
  EXPECT_EQ(ol[0]->offset, table_end(*streams) - 1);
  EXPECT_EQ(ol[1]->offset, table_end(*ol[0]));
  EXPECT_EQ(ol[2]->offset, ol[1]->offset);
  EXPECT_EQ(lo->offset, table_end(*ol[1]));
  EXPECT_EQ(lo->bytes.back(), 0x40);
  EXPECT_EQ(hi->bytes.front(), 0x40);
  EXPECT_EQ(hi->offset, table_end(*lo) - 1);
  // the other tables fill the rest of the blob, no byte between them left over, the last
  // ending the blob
  uint32_t blob_end = 0;
  for (const BlobTable& t : *tables) blob_end = std::max(blob_end, table_end(t));
  EXPECT_EQ(b->shared.blob.size(), blob_end);
  std::vector<bool> held(blob_end, false);
  for (const BlobTable& t : *tables)
    for (uint32_t k = t.offset; k < table_end(t); ++k) held[k] = true;
  EXPECT_EQ(std::count(held.begin(), held.end(), false), 0);
  // voices 2 and 3 read their list 3 bytes past ol0 (v_oloff), which ol_end bounds
  const uint16_t ol0 = testing::table_symbol(b->shared, "ol0");
  EXPECT_EQ(testing::table_symbol(b->shared, "ol1"), ol0 + 3);
  EXPECT_EQ(testing::table_symbol(b->shared, "ol2"), ol0 + 3);
  auto defs = law_defs(b->shared.packed, 0x0800, std::nullopt);
  ASSERT_TRUE(defs) << defs.error();
  for (const asm6502::SymbolBinding& d : *defs)
    if (d.name == "ol_end") {
      EXPECT_EQ(d.value, ol0 + 6);
    }
  const auto frames = same_writes(*b);
  // every voice plays its notes: voice 1 $30 and $40, voices 2 and 3 $34 ($44 $34)
  for (auto [reg, value] : {std::pair{0, 0x30}, {1, 0x40}, {0, 0x40}, {1, 0x50}, {7, 0x34},
                            {8, 0x44}, {14, 0x34}, {15, 0x44}})
    EXPECT_TRUE(wrote(frames, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)))
        << "register " << reg << " value " << value;
}

// A song of two untransposed clips on voice 1, notes 30 and 31, looping: the compact export's
// list holds no transpose pair (init starts the voice on transpose 0) and loops to its start,
// and plays the preview's writes, each note at its own frequency.
TEST(BlobShare, ACompactListWithoutTheStartingPairPlaysAsThePreview) {
  Song s = song_testing::song_with_patterns({8, 8});
  s.arrangement[0] = {song_testing::clip(0, 0, 8), song_testing::clip(8, 1, 8)};
  s.pool[0][0] = 30;
  s.pool[1][0] = 31;
  auto compact = export_::compact_layout(s, LayoutOptions{std::nullopt, 0, std::nullopt, true});
  ASSERT_TRUE(compact) << compact.error();
  auto preview = export_::compact_layout(s, LayoutOptions{std::nullopt, 0, std::nullopt, false});
  ASSERT_TRUE(preview) << preview.error();
  const Packed& c = compact->image.packed;
  EXPECT_EQ(c.orderlists[0], (Bytes{0, 1, 0xFF}));  // the loop to its start: $ff alone
  EXPECT_EQ(preview->image.packed.orderlists[0], (Bytes{0xFE, 0, 0, 1, 0xFF, 2}));
  EXPECT_FALSE(c.axes.TRANSPOSE);
  const auto frames = same_writes(Built{compact->image, preview->image});
  for (uint8_t note : {30, 31}) {
    EXPECT_TRUE(wrote(frames, 0, c.freq_lo[note])) << int{note};
    EXPECT_TRUE(wrote(frames, 1, c.freq_hi[note])) << int{note};
  }
}

// The tables the player reads past their stored bytes, or whose place other tables rely on,
// stay where they were; a song the walk cannot follow, or a preview, keeps every table end to
// end.
TEST(BlobShare, TablesThatMustNotMoveKeepTheirPlace) {
  Packed p = player::testing::simple_song({0x81, 0xA0, 0x30, 0xC0, 0x85, 0xA0, 0x37, 0x00}, 2);
  player::testing::all_tables(p);
  p.handler_ids = {2};
  p.command_rows = {{0x0A, 0, 2}};
  p.compact = true;
  ASSERT_TRUE(blob_share_safe(p));
  auto t = blob_layout(p);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(table(*t, "swing_tabs")->offset, 0u);
  // the programs start inside no other table (a table read only inside its bytes may start
  // inside a program's end: the program keeps its bytes; the speed tables, read at an entry
  // inside their bytes, may lie inside another)
  const char* fixed[] = {"swing_tabs", "wtab_l", "wtab_r", "ptab", "atab", "vtab", "ftab"};
  for (const char* name : fixed) {
    const BlobTable* prog = table(*t, name);
    ASSERT_TRUE(prog) << name;
    for (const BlobTable& x : *t)
      if (&x != prog && !x.bytes.empty() && !prog->bytes.empty()) {
        EXPECT_FALSE(x.offset <= prog->offset && prog->offset < table_end(x)) << name << " inside " << x.name;
      }
  }
  // streams just before the order lists, which lie in a row (voices 2 and 3's equal lists
  // stored once) and end at ol_end; the frequency table and cmd_lo/cmd_hi follow (seq_hi, or
  // the pad that keeps the sequences' page, where the blob holds one). Voice 1's list starts
  // with the last sequence's end byte, 0, which it shares.
  std::vector<std::string> tail = {"seq_lo", "streams", "ol0", "ol1", "freq_lo", "freq_hi",
                                   "cmd_lo", "cmd_hi"};
  for (const char* between : {"seq_hi", "seq_pad"})
    if (table(*t, between)) tail.insert(tail.begin() + 1, between);
  for (size_t i = 1; i < tail.size(); ++i)
    EXPECT_EQ(table(*t, tail[i])->offset, table_end(*table(*t, tail[i - 1])) - (tail[i] == "ol0"))
        << tail[i];
  EXPECT_EQ(table(*t, "ol2")->offset, table(*t, "ol1")->offset);
  // the command parameters leave out row 0, the symbols one below their bytes; cmd_lo and
  // cmd_hi keep theirs, where the live player looks a row's handler up
  EXPECT_EQ(table(*t, "cmd_p1")->bytes, Bytes{0x0A});
  EXPECT_EQ(table(*t, "cmd_p1")->first, 1u);
  EXPECT_EQ(table(*t, "cmd_lo")->bytes, (Bytes{0, 2}));
  EXPECT_EQ(table(*t, "cmd_lo")->first, 0u);
  auto defs = law_defs(p, 0x0800, std::nullopt);
  ASSERT_TRUE(defs) << defs.error();
  for (const asm6502::SymbolBinding& d : *defs)
    if (d.name == "cmd_p1") {
      EXPECT_EQ(d.value, p.blob_addr + table(*t, "cmd_p1")->offset - 1);
    }
  // the preview, and a compact song whose voice 3 names a missing sequence, lay every table
  // end to end
  Packed missing = p;
  missing.orderlists[2] = {0x05, 0xFF, 0x00};
  Packed preview = p;
  preview.compact = false;
  for (const Packed* q : {&preview, &missing}) {
    EXPECT_FALSE(blob_share_safe(*q));
    auto whole = blob_layout(*q);
    ASSERT_TRUE(whole) << whole.error();
    uint32_t at = 0;
    for (const BlobTable& b : *whole) {
      EXPECT_EQ(b.offset, at) << b.name;
      at = table_end(b);
    }
    EXPECT_EQ(table(*whole, "cmd_p1")->bytes.size(), 2u);
    EXPECT_EQ(table(*whole, "streams")->bytes.size(), p.sequences[0].size() + p.sequences[1].size());
  }
}


// The fewest bytes after the code that keep the swing tables (the blob's first bytes) in one page.
uint32_t swing_gap(const PlayerImage& img) {
  uint32_t gap = 0;
  const uint32_t swing = static_cast<uint32_t>(img.packed.swing_tabs.size());
  while (((img.code_end + gap) >> 8) != ((img.code_end + gap + swing - 1) >> 8)) ++gap;
  return gap;
}

// Voice 1 plays a sequence of 64 notes (193 bytes, $30-$3b in turn). Over load addresses 8
// bytes apart, at some address the compact blob stands right after the code (past the swing
// tables' page fit) and keeps the sequences in one page by placing tables the plain order puts
// after them (the order lists, the frequency table, cmd_lo/cmd_hi) before them: no seq_hi, no
// pad, every blob byte a table's, SEQ_ABS, and the preview's writes.
TEST(BlobShare, TablesMoveAheadOfTheSequencesToKeepThemInOnePageWithoutAPad) {
  Bytes seq;
  for (int i = 0; i < 64; ++i)
    seq.insert(seq.end(), {0x81, 0xA0, static_cast<uint8_t>(0x30 + i % 12)});
  seq.push_back(0x00);
  Packed p = player::testing::simple_song(seq, 2);
  p.compact = true;
  ASSERT_TRUE(blob_share_safe(p));
  std::optional<uint16_t> moved;
  for (uint32_t base = 0x0800; base < 0x0900 && !moved; base += 8) {
    auto img = export_::compact_layout(plain_song(), LayoutOptions{static_cast<uint16_t>(base), 0, std::nullopt, true},
                                       fixed_pass(p));
    ASSERT_TRUE(img) << img.error();
    auto t = blob_layout(img->image.packed);
    ASSERT_TRUE(t) << t.error();
    const BlobTable* streams = table(*t, "streams");
    ASSERT_TRUE(streams);
    const PlayerImage& at = img->image;
    if (at.blob_addr != at.code_end + swing_gap(at)) continue;  // (padded: no order fits here)
    if (!at.packed.seq_abs) continue;  // (the sequences' page kept without SEQ_ABS's shorter code)
    // (a table moved ahead holds bytes of its own: cmd_lo/cmd_hi, row 0's zeros alone here, may
    // lie inside another table's)
    const auto own = [&](const BlobTable* x) {
      return std::none_of(t->begin(), t->end(), [&](const BlobTable& y) {
        return &y != x && !y.bytes.empty() && y.offset <= x->offset && table_end(*x) <= table_end(y);
      });
    };
    for (const char* after : {"ol0", "freq_lo", "freq_hi", "cmd_lo", "cmd_hi"}) {
      const BlobTable* x = table(*t, after);
      if (x->offset < streams->offset && (!x->name.starts_with("cmd_") || own(x)))
        moved = static_cast<uint16_t>(base);
    }
  }
  ASSERT_TRUE(moved) << "no load address moves a table ahead of the sequences";
  auto b = build(p, *moved);
  ASSERT_TRUE(b);
  const PlayerImage& img = b->shared;
  EXPECT_TRUE(img.packed.seq_abs);
  EXPECT_EQ(img.blob_addr, img.code_end + swing_gap(img));
  auto t = blob_layout(img.packed);
  ASSERT_TRUE(t) << t.error();
  EXPECT_FALSE(table(*t, "seq_hi"));
  EXPECT_FALSE(table(*t, "seq_pad"));
  const BlobTable* streams = table(*t, "streams");
  const uint32_t first = img.blob_addr + streams->offset;
  EXPECT_EQ(first >> 8, (first + streams->bytes.size() - 1) >> 8);
  std::vector<bool> held(img.blob.size(), false);
  for (const BlobTable& x : *t)
    for (uint32_t k = x.offset; k < table_end(x) && k < held.size(); ++k) held[k] = true;
  EXPECT_EQ(std::count(held.begin(), held.end(), false), 0);
  const auto frames = same_writes(*b);
  // the notes at plain_freqs' entries ($10+n, n)
  for (uint8_t note : {0x30, 0x35, 0x3B}) EXPECT_TRUE(wrote(frames, 0, note)) << int{note};
}


// The swing tables end in zeros and voice 1's order list, like the columns' block, starts with
// one: a table read only inside its bytes starts inside the end of the table before it, a
// program or the swing tables among them, which keep their bytes (the blob holds each table's
// bytes at its offset), and the image plays the preview's writes.
TEST(BlobShare, ATableStartsInsideTheEndOfAProgramBeforeIt) {
  Packed p = player::testing::simple_song({0x81, 0xA0, 0x30, 0x85, 0xA1, 0x34, 0x00}, 2);
  auto& c = p.instrument_columns;
  c.ins_ad = {0x00, 0x4F};
  for (Bytes* col : {&c.ins_sr, &c.ins_gt, &c.ins_fx, &c.ins_vparam, &c.ins_vdelay, &c.ins_pulse,
                     &c.ins_filt, &c.ins_wave, &c.ins_fw})
    col->push_back(col->front());
  p.compact = true;
  ASSERT_TRUE(blob_share_safe(p));
  auto b = build(p);
  ASSERT_TRUE(b);
  auto t = blob_layout(b->shared.packed);
  ASSERT_TRUE(t) << t.error();
  bool inside = false;
  for (const char* host : {"swing_tabs", "wtab_l", "wtab_r"}) {
    const BlobTable* h = table(*t, host);
    ASSERT_TRUE(h) << host;
    for (const BlobTable& x : *t)
      inside |= !x.bytes.empty() && x.offset > h->offset && x.offset < table_end(*h);
  }
  EXPECT_TRUE(inside);
  expect_bytes_at_offsets(*t, b->shared.blob, {"cmd_lo", "cmd_hi"});
  const auto frames = same_writes(*b);
  EXPECT_TRUE(wrote(frames, 0, 0x30));
  EXPECT_TRUE(wrote(frames, 0, 0x34));
  EXPECT_TRUE(wrote(frames, 5, 0x4F));
}


// Voice 1 plays note $30 ($4030) with portamento up (effect 2) by speed entry 1, $00:$80: the
// speed tables' bytes, $00 and $80, are already in the blob (the swing tables' zeros, wtab_r's
// $80), and so are cmd_lo/cmd_hi's, row 0's zeros alone where no row names a handler. Those
// tables lie inside the others' bytes and take none of their own, the blob holds every table's
// bytes at its offset, and the frequency rises by $80 a frame as in the preview.
TEST(BlobShare, TablesReadInsideTheirBytesLieInsideAnothers) {
  Packed p = player::testing::simple_song({0x8F, 0xA0, 0x30, 0x00}, 0x40);
  p.axes.FX_PORTA = 1;
  p.instrument_columns.ins_fx = {2};
  p.instrument_columns.ins_vparam = {1};
  p.spd_l = {0x00};
  p.spd_r = {0x80};
  p.compact = true;
  ASSERT_TRUE(blob_share_safe(p));
  auto b = build(p);
  ASSERT_TRUE(b);
  auto t = blob_layout(b->shared.packed);
  ASSERT_TRUE(t) << t.error();
  for (const char* name : {"spd_l", "spd_r", "cmd_lo", "cmd_hi"}) {
    const BlobTable* x = table(*t, name);
    ASSERT_TRUE(x) << name;
    ASSERT_EQ(x->bytes.size(), 1u) << name;
    bool inside = false;
    for (const BlobTable& y : *t)
      inside |= &y != x && y.bytes.size() > 1 && y.offset <= x->offset && table_end(*x) <= table_end(y);
    EXPECT_TRUE(inside) << name;
  }
  expect_bytes_at_offsets(*t, b->shared.blob);
  EXPECT_LT(b->shared.blob.size(), b->preview.blob.size());
  const auto frames = same_writes(*b);
  // $4030, then $40b0 and $4130: the note's frequency and the step from the speed entry
  for (auto [reg, value] : {std::pair{0, 0x30}, {0, 0xB0}, {1, 0x40}, {1, 0x41}})
    EXPECT_TRUE(wrote(frames, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)))
        << "register " << reg << " value " << value;
}

}  // namespace
}  // namespace pack3
