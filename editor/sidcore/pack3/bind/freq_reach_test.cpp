// The frequency table's trim in the compact export: on hand-built packed songs whose indices
// come from one source each (an order-list transpose, relative and absolute wave rows, a
// note-relative vibrato, a glide's target, an arpeggio, a tie, a command before the first note,
// programs of two instruments and the tied notes that run on under them),
// the analysis keeps exactly the entries the player reads, as a run of the untrimmed image on
// the CPU shows, and the trimmed export writes what the untrimmed image writes, frame by frame.
// Reads the analysis cannot bound keep the whole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "player/player_source.h"
#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/bind/freq_trace_testing.h"
#include "sidcore/pack3/psid/idle_testing.h"
#include "sidcore/pack3/image/image_testing.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/bind/player_bind.h"

namespace pack3 {
namespace {

using export_::LayoutOptions;
using testing::fixed_pass;
using Span = std::pair<uint32_t, uint32_t>;

constexpr int kFrames = 1200;

Song plain_song() {
  Song s = Song::new_song();
  s.loop_on = false;
  return s;
}

const BlobTable* table(const std::vector<BlobTable>& t, const std::string& name) {
  for (const BlobTable& b : t)
    if (b.name == name) return &b;
  return nullptr;
}

// A song on voice 1 (voices 2 and 3 rest) with every optional column, so any switch finds the
// tables its code reads: notes 48 and 52 on instrument 0, whose wave program sets the waveform
// with a relative 0 row and stops.
Packed base_song(Bytes seq0 = {0x81, 0xA0, 0x30, 0x83, 0xA0, 0x34, 0x00}) {
  Packed p = player::testing::simple_song(std::move(seq0), 2);
  player::testing::all_tables(p);
  return p;
}

// base_song with a second instrument: instrument 0's wave program adds 0 and +12 in a loop,
// instrument 1's plays its note once and stops.
Packed two_instrument_song(Bytes seq0) {
  Packed p = base_song(std::move(seq0));
  auto& c = p.instrument_columns;
  for (Bytes* col : {&c.ins_ad, &c.ins_sr, &c.ins_gt, &c.ins_fx, &c.ins_vparam, &c.ins_vdelay,
                     &c.ins_fw, &c.ins_pulse, &c.ins_filt})
    col->push_back(col->front());
  for (std::optional<Bytes>* col : {&c.ins_vdepth, &c.ins_glide, &c.ins_fpg, &c.ins_arp,
                                    &c.ins_arpspd, &c.ins_rc, &c.ins_rprof})
    (*col)->push_back((*col)->front());
  c.ins_wave = {1, 4};
  p.wtab_l = {0x51, 0x51, 0xFF, 0x51, 0xFF};
  p.wtab_r = {0x80, 0x8C, 0x01, 0x80, 0x00};
  return p;
}

struct Case {
  const char* name;
  Packed song;
  Span reads;          // the entries the player reads (first, count)
  bool exact = true;   // the analysis keeps no entry more
};

std::vector<Case> cases() {
  std::vector<Case> out;
  {
    Packed p = base_song({0x81, 0xA0, 0x30, 0x00});
    p.axes.TRANSPOSE = 1;
    p.orderlists[0] = {0xFE, 0x07, 0x00, 0xFE, 0xFD, 0x00, 0xFF, 0x00};  // +7, then -3
    out.push_back({"an order-list transpose", p, {45, 11}});
  }
  {
    Packed p = base_song();
    p.wtab_l = {0x51, 0x51, 0xFF};
    p.wtab_r = {0x80, 0x8C, 0x00};  // relative 0, then +12 above the top note
    out.push_back({"a relative wave row above the notes", p, {48, 17}});
  }
  {
    Packed p = base_song();
    p.wtab_l = {0x51, 0x51, 0xFF};
    p.wtab_r = {0x80, 0x10, 0x00};  // relative 0, then absolute note 16
    out.push_back({"an absolute-note row below the notes", p, {16, 37}});
  }
  {
    Packed p = base_song();
    p.wtab_l = {0x51, 0x51, 0x51, 0xFF};
    p.wtab_r = {0x80, 0xF4, 0x80, 0x00};  // relative -12 wraps below the notes, & $7f
    out.push_back({"a relative wave row below the notes", p, {36, 17}});
  }
  {
    Packed p = base_song();
    p.axes.FX_VIB = 1;
    auto& c = p.instrument_columns;
    c.ins_fx = {1};
    c.ins_vparam = {3};
    c.ins_vdelay = {0x82};  // note-relative depth, after 2 frames
    c.ins_vdepth = Bytes{0x40};
    out.push_back({"a note-relative vibrato on the top note", p, {48, 6}});
  }
  {
    Packed p = base_song({0x81, 0xA0, 0x30, 0x83, 0xB2, 0x01, 0x3C, 0x00});
    p.axes.GLIDE = 1;  // the glide's target, 60, is read by the portamento alone
    out.push_back({"a portamento target", p, {48, 13}});
  }
  {
    Packed p = base_song();
    p.axes.ARP_TAB = 1;
    auto& c = p.instrument_columns;
    c.ins_arp = Bytes{1};
    c.ins_arpspd = Bytes{0};
    p.atab = {0x00, 0x07, 0x13, 0x7F, 0x01};  // 0, +7, +19, back to the first row
    out.push_back({"an arpeggio above the notes", p, {48, 24}});
  }
  {
    Packed p = base_song({0x81, 0xA0, 0x30, 0x91, 0x40, 0x00});
    p.axes.TIE = 1;  // the tie's 64 is read at once, the wave program having stopped
    out.push_back({"a tie", p, {48, 17}});
  }
  {
    // voice 2's first event is a rest whose command starts wave row 2 (+5) while v_note is
    // still init's 0: entry 5 is read, and the analysis keeps 0 as well
    Packed p = base_song();
    p.wtab_l = {0x51, 0x51, 0xFF};
    p.wtab_r = {0x80, 0x85, 0x00};
    p.handler_ids = {17};
    p.command_rows = {{2, 0, 17}};
    p.start_rows.clear();
    p.sequences.push_back({0xC0, 0x81, 0x7E, 0x00});
    p.orderlists[1] = {0x02, 0xFF, 0x00};
    out.push_back({"a wave program a command starts before the voice's first note", p, {5, 53}, false});
  }
  // An instrument's programs play under its own plain notes and the tied or glided notes of
  // the voice: instrument 0's +12 never meets instrument 1's note 64.
  out.push_back({"each instrument's program under its own notes",
                 two_instrument_song({0x81, 0xA0, 0x28, 0x81, 0xA1, 0x40, 0x00}), {40, 25}});
  {
    // the tie to 60 moves instrument 0's looping program to 72; instrument 1 plays 50
    Packed p = two_instrument_song({0x81, 0xA0, 0x28, 0x91, 0x3C, 0x81, 0xA1, 0x32, 0x00});
    p.axes.TIE = 1;
    out.push_back({"a tie under the program of the note before it", p, {40, 33}});
  }
  {
    // a tie whose note is 0 starts no note and leaves its flag set: instrument 1's note 60 is
    // taken as a tie, under instrument 0's program (72)
    Packed p = two_instrument_song({0x81, 0xA0, 0x28, 0x91, 0x00, 0x81, 0xA1, 0x3C, 0x00});
    p.axes.TIE = 1;
    out.push_back({"a flag a tie of no note leaves to the next note", p, {40, 33}});
  }
  {
    // every source at once, each reaching past the others somewhere
    Packed p = base_song({0x81, 0xA0, 0x30, 0x83, 0xB2, 0x01, 0x3C, 0x83, 0xA0, 0x34, 0x91, 0x36,
                          0x00});
    p.axes.TRANSPOSE = p.axes.GLIDE = p.axes.TIE = p.axes.ARP_TAB = p.axes.FX_VIB = 1;
    p.orderlists[0] = {0xFE, 0x02, 0x00, 0xFE, 0xFE, 0x00, 0xFF, 0x00};
    p.wtab_l = {0x51, 0x51, 0x51, 0xFF};
    p.wtab_r = {0x80, 0x0C, 0x8E, 0x00};
    auto& c = p.instrument_columns;
    c.ins_fx = {1};
    c.ins_vparam = {3};
    c.ins_vdelay = {0x81};
    c.ins_vdepth = Bytes{0x30};
    c.ins_arp = Bytes{1};
    c.ins_arpspd = Bytes{1};
    p.atab = {0x00, 0x05, 0x7F, 0x01};
    // notes 48, 52, a glide to 60 and a tie to 54, transposed +2 and -2, under an arpeggio
    // (+5), an absolute row (12), a relative row (+14) and a note-relative vibrato: the voice's
    // notes crossed with its programs keep more than the player reads (the program has stopped
    // before the glide and the tie), never less
    out.push_back({"every source at once", p, {0, 0}, false});
  }
  return out;
}

struct Built {
  PlayerImage trimmed, whole;
};

std::optional<Built> build(const Case& c) {
  auto trimmed = export_::compact_layout(plain_song(), LayoutOptions{std::nullopt, 0, std::nullopt, true},
                                         fixed_pass(c.song));
  EXPECT_TRUE(trimmed) << c.name << ": " << trimmed.error();
  auto whole = export_::compact_layout(plain_song(), LayoutOptions{std::nullopt, 0, std::nullopt, false},
                                       fixed_pass(c.song));
  EXPECT_TRUE(whole) << c.name << ": " << whole.error();
  if (!trimmed || !whole) return std::nullopt;
  return Built{std::move(trimmed->image), std::move(whole->image)};
}

TEST(FreqTrim, EachSourceKeepsExactlyTheEntriesThePlayerReads) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto b = build(c);
    if (!b) continue;
    const testing::FreqTrace whole = testing::trace_freq_reads(b->whole, kFrames);
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    const Span read = testing::traced_span(whole.read);
    if (c.reads.second != 0) {
      EXPECT_EQ(read, c.reads);  // the song reads what it was built to
    }
    auto reach = freq_reach(b->trimmed.packed);
    ASSERT_TRUE(reach) << reach.error();
    const Span kept = freq_span(*reach);
    for (uint32_t i = 0; i < 256; ++i) {
      if (whole.read[i]) {
        EXPECT_TRUE(i < kFreqEntries && (*reach)[i]) << "entry " << i << " is read";
      }
    }
    if (c.exact) {
      EXPECT_EQ(kept, read);
    }
    // the export keeps that part of both halves and binds the symbols below it
    auto layout = blob_layout(b->trimmed.packed);
    ASSERT_TRUE(layout) << layout.error();
    const BlobTable* lo = table(*layout, "freq_lo");
    const BlobTable* hi = table(*layout, "freq_hi");
    ASSERT_TRUE(lo && hi);
    const Bytes& full_lo = b->trimmed.packed.freq_lo;
    EXPECT_EQ(lo->bytes, Bytes(full_lo.begin() + kept.first, full_lo.begin() + kept.first + kept.second));
    EXPECT_EQ(hi->bytes.size(), kept.second);
    EXPECT_EQ(testing::table_symbol(b->trimmed, "freq_lo"), b->trimmed.blob_addr + lo->offset - kept.first);
    EXPECT_EQ(testing::table_symbol(b->trimmed, "freq_hi"), b->trimmed.blob_addr + hi->offset - kept.first);
    // its tables hold that many bytes fewer than the same packing's with the whole table (kept
    // by a developer's trim)
    TrimLookup keep_whole = [](std::string_view n) -> std::optional<Span> {
      if (n == "freq_lo" || n == "freq_hi") return Span{0, kFreqEntries};
      return std::nullopt;
    };
    auto whole_layout = blob_layout(b->trimmed.packed, nullptr, keep_whole);
    ASSERT_TRUE(whole_layout);
    const auto total = [](const std::vector<BlobTable>& t) {
      std::size_t n = 0;
      for (const BlobTable& x : t) n += x.bytes.size();
      return n;
    };
    EXPECT_EQ(total(*whole_layout) - total(*layout), 2 * (kFreqEntries - kept.second));
    // every table's bytes lie in the blob at its offset (where the kept part shares bytes with
    // what lies next to it, they agree), and the blob is no longer than its tables end to end
    // (cmd_lo/cmd_hi hold the handler addresses only in the image)
    for (const BlobTable& x : *layout)
      if (x.name != "cmd_lo" && x.name != "cmd_hi") {
        ASSERT_LE(x.offset + x.bytes.size(), b->trimmed.blob.size()) << x.name;
        EXPECT_TRUE(std::equal(x.bytes.begin(), x.bytes.end(), b->trimmed.blob.begin() + x.offset)) << x.name;
      }
    EXPECT_LE(b->trimmed.blob.size(), total(*layout));
    // and plays what the whole table plays
    const testing::FreqTrace cut = testing::trace_freq_reads(b->trimmed, kFrames);
    ASSERT_TRUE(cut.error.empty()) << cut.error;
    ASSERT_EQ(cut.frames.size(), whole.frames.size());
    const auto heard = testing::as_run_hears(whole.frames, cut.frames);  // (the export's idle voices)
    std::size_t writes = 0;
    for (std::size_t f = 0; f < cut.frames.size(); ++f) {
      ASSERT_EQ(cut.frames[f], heard[f]) << "frame " << f;
      writes += cut.frames[f].size();
    }
    EXPECT_GT(writes, static_cast<std::size_t>(kFrames));
  }
}

TEST(FreqTrim, ReadsThatCannotBeBoundedKeepTheWholeTable) {
  struct Unbounded {
    const char* name;
    Packed song;
    const char* reason;
  };
  std::vector<Unbounded> all;
  {
    Packed p = base_song({0x81, 0xA0, 0x30, 0x00});
    p.axes.TRANSPOSE = 1;
    p.orderlists[0] = {0xFE, 0x50, 0x00, 0xFF, 0x00};  // 48 + 80: note 128
    all.push_back({"a note past the table", p, "voice 1 plays note 128, past the table's 128 entries"});
  }
  {
    Packed p = base_song({0x81, 0xA0, 0x7D, 0x00});
    p.axes.FX_VIB = 1;
    p.axes.TRANSPOSE = 1;
    p.orderlists[0] = {0xFE, 0x02, 0x00, 0xFF, 0x00};  // 125 + 2: the vibrato reads 128
    all.push_back({"a vibrato on the table's last note", p,
                   "the player reads entry 128, past the table's 128 entries"});
  }
  {
    Packed p = base_song();
    p.instrument_columns.ins_wave = {9};  // past the wave table
    all.push_back({"a wave program past its table", p,
                   "the wave program at row 9 reads past the table"});
  }
  {
    Packed p = base_song();
    p.orderlists[2] = {0x05, 0xFF, 0x00};
    all.push_back({"an order list naming a missing sequence", p,
                   "voice 3's order list names sequence 5, of 2"});
  }
  {
    Packed p = base_song({0x81, 0xA0, 0x30});  // no end
    all.push_back({"a sequence without its end", p, "sequence 0 is read past its end at 3"});
  }
  for (Unbounded& u : all) {
    SCOPED_TRACE(u.name);
    u.song.compact = true;
    auto reach = freq_reach(u.song);
    ASSERT_FALSE(reach);
    EXPECT_EQ(reach.error(), u.reason);
    EXPECT_EQ(freq_window(u.song), std::nullopt);
    auto layout = blob_layout(u.song);
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(table(*layout, "freq_lo")->bytes, u.song.freq_lo);
    EXPECT_EQ(table(*layout, "freq_hi")->bytes, u.song.freq_hi);
    EXPECT_EQ(table(*layout, "freq_lo")->bytes.size() + table(*layout, "freq_hi")->bytes.size(), 256u);
    // a read past the end finds freq_hi's first entry and cmd_lo's row 0, as in the plain image
    const bool past = std::string_view(u.reason).ends_with("past the table's 128 entries");
    EXPECT_EQ(reads_past_table(reach), past);
    if (past) {
      EXPECT_EQ(table(*layout, "freq_hi")->offset, table(*layout, "freq_lo")->offset + 128);
      EXPECT_EQ(table(*layout, "cmd_lo")->offset, table(*layout, "freq_hi")->offset + 128);
    }
  }
  // the first case exports whole as well
  auto whole = export_::compact_layout(plain_song(), LayoutOptions{std::nullopt, 0, std::nullopt, true},
                                       fixed_pass(all[0].song));
  ASSERT_TRUE(whole) << whole.error();
  auto layout = blob_layout(whole->image.packed);
  ASSERT_TRUE(layout);
  EXPECT_EQ(table(*layout, "freq_lo")->bytes.size(), 128u);
  EXPECT_EQ(testing::table_symbol(whole->image, "freq_lo"), whole->image.blob_addr + table(*layout, "freq_lo")->offset);
}

TEST(FreqTrim, OnlyTheCompactImageTrims) {
  Packed p = base_song();
  auto preview = blob_layout(p);
  ASSERT_TRUE(preview);
  EXPECT_EQ(table(*preview, "freq_lo")->bytes.size(), 128u);
  EXPECT_EQ(freq_window(p), std::nullopt);
  p.compact = true;
  EXPECT_EQ(freq_window(p), (Span{48, 5}));
  // a developer's trim of the table goes first
  TrimLookup dev = [](std::string_view n) -> std::optional<Span> {
    if (n == "freq_lo" || n == "freq_hi") return Span{40, 20};
    return std::nullopt;
  };
  auto t = blob_layout(p, nullptr, dev);
  ASSERT_TRUE(t);
  EXPECT_EQ(table(*t, "freq_lo")->bytes.size(), 20u);
  EXPECT_EQ(table(*t, "freq_lo")->first, 40u);
  // a generated table is left out whole, as before
  p.freq_gen = true;
  EXPECT_EQ(freq_window(p), std::nullopt);
  auto gen = blob_layout(p);
  ASSERT_TRUE(gen);
  EXPECT_TRUE(table(*gen, "freq_lo")->bytes.empty());
}

TEST(FreqTrim, TheFlatOrderListsMeasureTheListsNotTheShiftedTable) {
  Packed p = base_song();
  p.compact = true;
  auto defs = law_defs(p, 0x0800, std::nullopt);
  ASSERT_TRUE(defs) << defs.error();
  auto layout = blob_layout(p);
  ASSERT_TRUE(layout);
  std::map<std::string, int64_t> bound;
  for (const auto& d : *defs) bound[d.name] = d.value;
  const BlobTable* ol2 = table(*layout, "ol2");
  EXPECT_EQ(bound.at("ol_end"), p.blob_addr + ol2->offset + ol2->bytes.size());
  EXPECT_EQ(bound.at("freq_lo"), p.blob_addr + table(*layout, "freq_lo")->offset - 48);
  // Lists of 100, 100 and 60 bytes span 260: not flat, though the table bound 48 entries below
  // its bytes starts less than 256 bytes past ol0; shorter lists are flat. (Voice 3's list ends in
  // sequence 0, so that it is no tail of voice 2's, which the compact export would store in it.)
  for (uint32_t third : {60u, 50u}) {
    SCOPED_TRACE(third);
    Packed q = base_song();
    q.orderlists[0] = Bytes(98, 0x00);
    q.orderlists[1] = Bytes(98, 0x01);
    q.orderlists[2] = Bytes(third - 3, 0x01);
    q.orderlists[2].push_back(0x00);
    for (Bytes* ol : {&q.orderlists[0], &q.orderlists[1], &q.orderlists[2]}) {
      ol->push_back(0xFF);
      ol->push_back(0x00);
    }
    Case c{"long lists", q, {48, 5}};
    auto b = build(c);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->trimmed.symbols.get("v_oloff").has_value(), third == 50);
    EXPECT_EQ(b->whole.symbols.get("v_oloff").has_value(), third == 50);
    // (the table's label, 48 entries below its bytes, lies within a page past ol0: a measure
    // up to it would take the lists for flat)
    const int below = testing::table_symbol(b->trimmed, "freq_lo") - testing::table_symbol(b->trimmed, "ol0");
    EXPECT_GT(below, 0);
    EXPECT_LT(below, 256);
    const testing::FreqTrace whole = testing::trace_freq_reads(b->whole, kFrames);
    const testing::FreqTrace cut = testing::trace_freq_reads(b->trimmed, kFrames);
    ASSERT_TRUE(whole.error.empty() && cut.error.empty()) << whole.error << cut.error;
    EXPECT_EQ(testing::traced_span(whole.read), (Span{48, 5}));
    EXPECT_EQ(cut.frames, testing::as_run_hears(whole.frames, cut.frames));  // (idle voices)
  }
}

// The lines of player3.flat.s that form or read a frequency table index, as freq_reach.cpp
// follows them. A change to any of them wants the analysis reviewed, then this list updated.
// (The tie and glide handler's lines count twice: the source holds it at its place and, the
// same text, under TG_LATE.)
TEST(FreqTrim, ThePlayersIndexLinesAreTheOnesTheAnalysisFollows) {
  std::istringstream in{std::string(player::player3_source())};
  std::map<std::string, int> found;
  const char* names[] = {"freq_lo", "freq_hi", "v_note", "v_newnote", "v_trans", "v_arpoff",
                         "v_waveptr", "v_arpptr", "v_arpown"};
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find(';'));
    std::string text;
    std::istringstream words(line);
    for (std::string w; words >> w;) text += (text.empty() ? "" : " ") + w;
    for (const char* n : names)
      if (text.find(n) != std::string::npos && text.back() != ':') {
        ++found[text];
        break;
      }
  }
  const std::map<std::string, int> expected = {
      {"adc freq_hi,y", 1},    {"adc freq_lo,y", 1},
      {"adc v_arpoff,x", 1},   {"adc v_note,x", 1},     {"adc v_trans,x", 1},
      {"inc freq_lo,x", 2},    {"inc v_waveptr,x", 1},  {"lda freq_hi+1,y", 2},
      {"lda freq_hi+12,x", 2}, {"lda freq_hi,y", 5},    {"lda freq_lo+1,y", 2},
      {"lda freq_lo+12,x", 2}, {"lda freq_lo,y", 5},    {"lda v_arpoff,x", 1},
      {"lda v_arpown,x", 1},   {"lda v_newnote,x", 1},
      {"lda v_note,x", 1},     {"ldy v_arpptr,x", 2},   {"ldy v_note,x", 4},
      {"ldy v_waveptr,x", 1},  {"sbc freq_hi,y", 4},    {"sbc freq_lo,y", 4},
      {"sta freq_hi", 1},      {"sta freq_hi+84,x", 1}, {"sta freq_hi+96,x", 1},
      {"sta freq_hi,x", 3},    {"sta freq_lo", 1},      {"sta freq_lo+84,x", 1},
      {"sta freq_lo+96,x", 1}, {"sta freq_lo,x", 3},    {"sta v_arpoff,x", 2},
      {"sta v_arpown,x", 2},   {"sta v_arpptr,x", 5},   {"sta v_newnote,x", 6},
      {"sta v_note,x", 7},     {"sta v_trans,x", 4},    {"sta v_waveptr,x", 8},
  };
  EXPECT_EQ(found, expected) << "player3.flat.s forms or reads frequency table indices in other "
                                "places now: review editor/sidcore/pack3/bind/freq_reach.cpp";
}

}  // namespace
}  // namespace pack3
