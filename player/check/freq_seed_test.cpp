// FREQ_SEED: the compact export's init builds the song's window of the note frequency table in
// RAM from the window's top entries and a list of fixes (freq_reach.h), where that is shorter
// than the window and gives every entry of it; else the blob keeps the window.
#include "player/check/frames_testing.h"
#include "player/check/song_run_testing.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/tables/freq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

bool has_section(const pack3::PlayerImage& img, const std::string& name) {
  return std::any_of(img.sections.begin(), img.sections.end(),
                     [&](const auto& s) { return s.first == name; });
}

// consultant's compact export holds the seed in the window's place: its init builds every entry
// of the window in RAM as GoatTracker's table (kind 0, no tuning) holds it, in a few thousand
// cycles, and the export names the RAM table among the memory the player works in, which
// lies above the export's own bytes (so the export still loads as low as $0400).
TEST(FreqSeed, ConsultantsCompactExportBuildsItsWindowOfTheTableInInit) {
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures");
  auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / "consultant.sng");
  ASSERT_TRUE(song) << song.error();
  pack3::export_::LayoutOptions lo;
  lo.compact = true;
  auto layout = pack3::export_::compact_layout(*song, lo);
  ASSERT_TRUE(layout) << layout.error();
  const pack3::PlayerImage& img = layout->image;
  EXPECT_TRUE(has_section(img, "fseed_lo") && has_section(img, "fseed_hi") && has_section(img, "fseed_fix"));
  EXPECT_FALSE(has_section(img, "freq_lo") || has_section(img, "freq_hi"));
  EXPECT_TRUE(img.freq_trimmed);
  auto reach = pack3::freq_reach(img.packed);
  ASSERT_TRUE(reach) << reach.error();
  const auto [first, count] = pack3::freq_span(*reach);
  ASSERT_GT(count, 12u);
  const uint16_t freq_lo = img.symbols.get("freq_lo").value_or(0);
  const uint16_t freq_hi = img.symbols.get("freq_hi").value_or(0);
  EXPECT_EQ(freq_lo & 0xFF, 0);  // a page's start: no note's read crosses a page
  EXPECT_EQ(freq_hi, freq_lo + 128);
  // the page after the state, which the compact layout places after the blob: the export claims
  // no memory below its base
  const uint16_t state_end = img.symbols.get("state_end").value_or(0);
  EXPECT_GE(freq_lo, state_end);
  EXPECT_LT(freq_lo - state_end, 256);
  EXPECT_GE(state_end, img.blob_addr + img.blob.size());
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(img.memory.begin(), img.memory.end(), mem->ram.begin());
  cpu6502::Cpu6502 cpu;
  ASSERT_TRUE(cpu.run_call(*mem, img.symbols.get("init").value_or(0)));
  EXPECT_LT(cpu.cycles, 8000u);  // (the whole init: the generator's loops take some 2,600)
  const pack3::FrequencyTable gt = pack3::frequency_table(0, 0);
  for (uint32_t n = first; n < first + count; ++n) {
    EXPECT_EQ(mem->ram[freq_lo + n], gt.lo[n]) << "entry " << n;
    EXPECT_EQ(mem->ram[freq_hi + n], gt.hi[n]) << "entry " << n;
  }
  auto regions = pack3::export_::work_regions(img);
  ASSERT_TRUE(regions) << regions.error();
  EXPECT_TRUE(std::any_of(regions->begin(), regions->end(), [&](const pack3::export_::WorkRegion& r) {
    return r.start == freq_lo && r.end == uint32_t{freq_lo} + 256;
  }));
  pack3::export_::LayoutOptions low = lo;
  low.base = 0x0400;
  auto at_low = pack3::export_::compact_layout(*song, low);
  ASSERT_TRUE(at_low) << at_low.error();
  EXPECT_TRUE(has_section(at_low->image, "fseed_lo"));
}

// The seeded window's page stands after the state: at the highest bases, where that page would
// reach the I/O page at $d000, the export keeps the window in the blob instead (36 bytes more)
// and still builds, every byte it claims below $d000.
TEST(FreqSeed, AHighBaseKeepsTheWindowWhereTheSeededTableWouldPassTheIoPage) {
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures");
  auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / "consultant.sng");
  ASSERT_TRUE(song) << song.error();
  pack3::export_::LayoutOptions lo;
  lo.compact = true;
  std::optional<pack3::export_::ExportLayout> highest;
  bool seeded_below = false;
  // (in steps of a quarter page: the highest bases that build lie within one page)
  for (uint32_t base = 0xC600; base <= 0xCF00; base += 0x40) {
    lo.base = static_cast<uint16_t>(base);
    auto layout = pack3::export_::compact_layout(*song, lo);
    if (!layout) {
      EXPECT_NE(layout.error().find("past the I/O page"), std::string::npos) << layout.error();
      break;
    }
    if (highest) seeded_below |= has_section(highest->image, "fseed_lo");
    highest = std::move(*layout);
  }
  ASSERT_TRUE(highest);
  EXPECT_TRUE(seeded_below);
  EXPECT_TRUE(has_section(highest->image, "freq_lo"));
  EXPECT_FALSE(has_section(highest->image, "fseed_lo"));
  auto regions = pack3::export_::work_regions(highest->image);
  ASSERT_TRUE(regions) << regions.error();
  for (const auto& r : *regions) EXPECT_LE(r.end, 0xD000u) << r.name;
  const auto run = run_song(highest->image, 200);
  EXPECT_TRUE(run.error.empty()) << run.error;
}

// Voice 0 plays notes 10, 80 and 45 from GoatTracker's table, so the compact player reads
// entries 10 to 80. Every entry there below the top 12 is half the one an octave up, or one
// more: init builds the window from 12 entries. An entry that is neither is stored, with every
// one above it; where that is the window's lowest, the blob keeps the window. Each way the
// notes play their own table's entries, and the generator's code is the length the packer
// counts it at.
pack3::Packed three_notes(const pack3::FrequencyTable& t) {
  pack3::Packed p = simple_song({0xA0, 0x83, 10, 0x83, 80, 0x83, 45, 0x00});
  p.freq_lo.assign(t.lo.begin(), t.lo.end());
  p.freq_hi.assign(t.hi.begin(), t.hi.end());
  p.compact = true;
  return p;
}

TEST(FreqSeed, TheWindowIsBuiltFromItsTopWhereItsEntriesHalveElseStored) {
  const pack3::FrequencyTable gt = pack3::frequency_table(0, 0);
  struct Case {
    const char* what;
    uint32_t changed;  // the entry whose low byte is raised (0: none)
    uint8_t by;
    std::optional<uint32_t> top;  // the first stored entry; none: the window is stored
  };
  // the highest entry below the top 12 that one more (where it is one more than half the one
  // an octave up, and even) or one less (where it is that half, and odd) makes neither, with
  // the half that the entry an octave down takes as it was
  uint32_t odd = 0;
  uint8_t by = 0;
  for (uint32_t n = 80 - 12; n > 10 && !odd; --n) {
    const uint32_t half = gt.entry(n + 12) >> 1, e = gt.entry(n);
    if (e == half + 1 && e % 2 == 0) odd = n, by = 1;
    if (e == half && e % 2 == 1) odd = n, by = 0xFF;
  }
  ASSERT_GT(odd, 50u);
  const Case cases[] = {{"GoatTracker's table", 0, 0, 80 - 11},
                        {"an entry that does not halve", odd, by, odd},
                        {"the window's lowest entry off by 2", 10, 2, std::nullopt}};
  std::vector<std::pair<std::optional<uint32_t>, size_t>> codes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pack3::FrequencyTable t = gt;
    if (c.changed) t.lo[c.changed] = static_cast<uint8_t>(t.lo[c.changed] + c.by);
    const pack3::Packed p = three_notes(t);
    auto tables = pack3::blob_layout(p);
    ASSERT_TRUE(tables) << tables.error();
    std::optional<uint32_t> top;
    bool window = false;
    for (const pack3::BlobTable& b : *tables) {
      if (b.name == "fseed_lo") top = b.first;
      window |= b.name == "freq_lo";
    }
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(window, !c.top);
    Machine m = must_build_padded(p);
    codes.push_back({top, code_bytes(m)});
    std::vector<int> heard;
    for (int f : voice0_freqs(m, 200))
      if (f >= 0 && (heard.empty() || heard.back() != f)) heard.push_back(f);
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard[0], t.entry(10));
    EXPECT_EQ(heard[1], t.entry(80));
    EXPECT_EQ(heard[2], t.entry(45));
    if (c.top) {
      EXPECT_EQ(m.peek("freq_lo", 80), t.lo[80]);  // the RAM table, at the notes' own indices
      EXPECT_EQ(m.peek("freq_hi", 10), t.hi[10]);
    }
  }
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0].second, codes[2].second + pack3::kFreqSeedCode);
  EXPECT_EQ(codes[1].second, codes[2].second + pack3::kFreqSeedCode);
}

// The live player plays a seeded compact image as the export plays it: from the start, after a
// seek, and after a swap from an image that keeps its window in the blob (the swap takes the
// new image's RAM table with its code).
TEST(FreqSeed, TheLivePlayerPlaysSeeksAndSwapsToASeededImage) {
  const pack3::FrequencyTable gt = pack3::frequency_table(0, 0);
  pack3::FrequencyTable off = gt;
  off.lo[10] = static_cast<uint8_t>(off.lo[10] + 2);  // stored: entry 10 does not halve
  const auto image = [](pack3::Packed p) {
    auto img = pack3::PlayerImage::from_packed(std::move(p), 0x0800, pack3::SourceChoice::embedded);
    EXPECT_TRUE(img) << (img ? "" : img.error());
    return std::make_shared<const pack3::PlayerImage>(std::move(*img));
  };
  auto seeded = image(three_notes(gt));
  auto stored = image(three_notes(off));
  ASSERT_TRUE(has_section(*seeded, "fseed_lo"));
  ASSERT_FALSE(has_section(*stored, "fseed_lo"));
  const auto freq = [](const engine::LivePlayer& x) { return x.regs()[0] | x.regs()[1] << 8; };
  auto played = engine::LivePlayer::for_image(seeded);
  ASSERT_TRUE(played) << played.error();
  engine::LivePlayer& a = **played;
  std::vector<int> heard;
  for (int f = 0; f < 200 && heard.size() < 3; ++f) {
    a.play_frame();
    if (freq(a) != 0 && (heard.empty() || heard.back() != freq(a))) heard.push_back(freq(a));
  }
  EXPECT_EQ(heard, (std::vector<int>{gt.entry(10), gt.entry(80), gt.entry(45)}));
  // a seek to the second note's tick (4: each event holds 4) plays it
  auto sought = engine::LivePlayer::for_image(seeded);
  ASSERT_TRUE(sought) << sought.error();
  (*sought)->seek(4);
  for (int f = 0; f < 12; ++f) {
    (*sought)->play_frame();
  }
  EXPECT_EQ(freq(**sought), gt.entry(80));
  // a swap from the stored image: the seeded image's notes from then on
  auto swapped = engine::LivePlayer::for_image(stored);
  ASSERT_TRUE(swapped) << swapped.error();
  engine::LivePlayer& s = **swapped;
  for (int f = 0; f < 20 && freq(s) == 0; ++f) s.play_frame();
  ASSERT_EQ(freq(s), off.entry(10));
  engine::ImageRef ref = seeded;
  auto ok = s.swap_image(ref);
  ASSERT_TRUE(ok) << ok.error();
  int frames = 0;
  while (s.steps_started() < 6 && frames++ < 200) s.play_frame();
  EXPECT_EQ(freq(s), gt.entry(80));
}

}  // namespace
}  // namespace player::testing
