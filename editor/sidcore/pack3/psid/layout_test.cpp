// The export on real songs, packed by the packer's own main pass and assembled from the real
// player source: the layout sentence of the Export page, the song as cut for an export with the
// locators on, the clips and claims the manifest names, and the manifest's text judged by
// Python's own JSON printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/m6502/psid.h"
#include "sidcore/pack3/hex_text.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/psid/manifest.h"
#include "sidcore/pack3/bind/player_bind.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace pack3 {
namespace {

using export_::LayoutOptions;

// Pattern `p` of `steps` steps: a note every second step, a gate off every eighth.
void add_pattern(Song& s, uint8_t p, uint32_t steps) {
  std::vector<uint8_t> pool(steps * 4, 0), cmds(steps * 3, 0);
  for (uint32_t k = 0; k < steps; k += 2)
    pool[k * 4] = k % 8 == 6 ? 96 : static_cast<uint8_t>(40 + 7 * p + (k * 5) % 12);
  s.pool.push_back(std::move(pool));
  s.cmds.push_back(std::move(cmds));
}

ClipInst clip(uint32_t start, uint8_t pattern, const char* name, uint32_t len = 0) {
  ClipInst c;
  c.start = start;
  c.seq = pattern;
  c.name = name;
  c.len = len;
  return c;
}

// Voice 1 plays clip "A" (pattern 0) over ticks 0-15 and "B" (pattern 1) over 16-31; voices 2
// and 3 play pattern 2 over the same 32 ticks.
Song two_clip_song() {
  Song s = Song::new_blank();
  s.pool.clear();
  s.cmds.clear();
  for (auto& v : s.arrangement) v.clear();
  add_pattern(s, 0, 16);
  add_pattern(s, 1, 16);
  add_pattern(s, 2, 32);
  s.arrangement[0] = {clip(0, 0, "A"), clip(16, 1, "B")};
  s.arrangement[1] = {clip(0, 2, "pad")};
  s.arrangement[2] = {clip(0, 2, "bass")};
  s.loop_on = false;
  return s;
}

// The two-clip song with portamento up, down and to a note, a vibrato, and their end, so the
// player carries its effect entries.
Song effects_song() {
  Song s = two_clip_song();
  s.speeds = {{0x00, 0x20}, {0x01, 0x00}};
  const uint8_t cells[][4] = {
      {0, CMD_FX, 1, 1}, {4, CMD_FX, 2, 2}, {8, CMD_FX, 3, 1}, {10, CMD_VIB, 0x84, 0x40}, {14, CMD_FX, 0, 0}};
  for (const auto& c : cells)
    for (uint8_t p : {0, 1}) {
      s.cmds[p][c[0] * 3] = c[1];
      s.cmds[p][c[0] * 3 + 1] = c[2];
      s.cmds[p][c[0] * 3 + 2] = c[3];
    }
  return s;
}

const LayoutOptions kPreview{std::nullopt, 0, std::nullopt, false};
const LayoutOptions kCompact{std::nullopt, 0, std::nullopt, true};

// The manifest an export writes, read back.
Json manifest_of(const Song& song) {
  auto files = export_::build_sid(song, "test");
  EXPECT_TRUE(files) << files.error();
  if (!files) return Json::object();
  return Json::parse(files->manifest);
}

// Voice `v`'s steps as (tick, clip name or "-").
std::vector<std::pair<uint32_t, std::string>> steps_of(const Json& m, std::size_t v) {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (const Json& s : m["voices"][v]["steps"])
    out.emplace_back(s["tick"].get<uint32_t>(), s["name"].is_null() ? "-" : s["name"].get<std::string>());
  return out;
}

// The ticks at which a voice's steps change clip, with the clip's name.
std::vector<std::pair<uint32_t, std::string>> clip_changes(const Json& m, std::size_t v) {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (const auto& [tick, name] : steps_of(m, v))
    if (out.empty() || out.back().second != name) out.emplace_back(tick, name);
  return out;
}

TEST(LayoutSummary, ThePreviewLayoutNamesTheWorkingMemoryBelowTheFile) {
  struct Case {
    uint16_t base;
    bool freq_gen;
    uint16_t low;  // the state's page below the player, and the frequency table's below that
  } cases[] = {
      {0x0800, false, 0x0700}, {0x0800, true, 0x0600}, {0x2000, false, 0x1F00}, {0x2000, true, 0x1E00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(hex4(c.base) + (c.freq_gen ? " with a generated frequency table" : ""));
    Song song = two_clip_song();
    song.params.pack_freq_gen = c.freq_gen ? 1 : 0;
    LayoutOptions lo{c.base, 0, std::nullopt, false};
    auto layout = export_::compact_layout(song, lo);
    ASSERT_TRUE(layout) << layout.error();
    const PlayerImage& img = layout->image;
    const uint32_t state_begin = *img.symbols.get("state_begin");
    const uint32_t state_end = *img.symbols.get("state_end");
    EXPECT_EQ(state_begin, c.base - 0x100u);
    const uint32_t n = img.blob_addr + static_cast<uint32_t>(img.blob.size()) - c.base;
    const uint32_t claimed = state_end - state_begin + (c.freq_gen ? 256 : 0);
    auto text = export_::layout_summary(song, lo);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "About " + std::to_string(n) + " bytes of file at " + hex4(c.base) + "-" +
                         hex4(c.base + n - 1) + ", and " + std::to_string(claimed) +
                         " of working memory the player claims below it, from " + hex4(c.low) + ".");
  }
}

TEST(LayoutSummary, TheCompactLayoutIsOneBlockAndNeverSearches) {
  for (uint16_t base : {uint16_t{0x0800}, uint16_t{0x3000}}) {
    SCOPED_TRACE(hex4(base));
    LayoutOptions lo{base, 0, std::nullopt, true};
    auto layout = export_::compact_layout(two_clip_song(), lo);
    ASSERT_TRUE(layout) << layout.error();
    const PlayerImage& img = layout->image;
    const uint32_t blob_end = img.blob_addr + static_cast<uint32_t>(img.blob.size());
    const uint32_t state_begin = *img.symbols.get("state_begin");
    const uint32_t state_end = *img.symbols.get("state_end");
    ASSERT_GE(state_begin, blob_end);  // the state follows the blob, so the block ends with it
    const std::string want = "About " + std::to_string(state_end - base) +
                             " bytes, one block: " + hex4(base) + "-" + hex4(state_end - 1) +
                             ", the player's working memory included.";
    auto text = export_::layout_summary(two_clip_song(), lo);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, want);
    // The Export page's sentence is the first fit's, whatever the search budget says.
    lo.search = 64;
    auto searched = export_::layout_summary(two_clip_song(), lo);
    ASSERT_TRUE(searched) << searched.error();
    EXPECT_EQ(*searched, want);
  }
}

TEST(LayoutSummary, RefusalsPassThrough) {
  struct Case {
    LayoutOptions options;
    const char* refusal;
  } cases[] = {
      {{std::nullopt, 0, uint8_t{1}, true},
       "zero page $01: $00/$01 is the 6510's I/O port, which the player's pointer would overwrite "
       "-- use $02-$fe"},
      {{uint16_t{0x0400}, 0, std::nullopt, false},
       "the image at $0400 puts its state at $0300, inside the zero page, the stack and the vector "
       "page ($0000-$03ff) -- the lowest base this song takes is $0500"},
  };
  for (const Case& c : cases) {
    auto text = export_::layout_summary(two_clip_song(), c.options);
    ASSERT_FALSE(text) << *text;
    EXPECT_EQ(text.error(), c.refusal);
  }
  Song song = two_clip_song();
  song.params.pack_freq_gen = 1;
  auto text = export_::layout_summary(song, kCompact);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(),
            "the compact layout with a generated frequency table is not built: the table wants a "
            "page of its own, and no song has asked for the pair");
}

TEST(ExportCut, TheManifestDescribesTheSongAsCutToTheLocators) {
  struct Case {
    const char* what;
    bool loop_on;
    uint32_t a, r, b;                                      // start, loop and end points
    std::vector<std::pair<uint32_t, std::string>> voice1;  // where each clip begins
    uint32_t loop_tick;
  } cases[] = {
      {"locators off: the whole song", false, 16, 16, 32, {{0, "A"}, {16, "B"}}, 0},
      {"start and loop at 16: clip B alone", true, 16, 16, 32, {{0, "B"}}, 0},
      {"loop before the start: B, then A and B again", true, 16, 0, 32, {{0, "B"}, {16, "A"}, {32, "B"}}, 16},
      {"from 8 to 24: the second half of A, then the first of B", true, 8, 8, 24, {{0, "A"}, {8, "B"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song song = two_clip_song();
    song.loop_on = c.loop_on;
    song.loop_a = c.a;
    song.loop_r = c.r;
    song.loop_b = c.b;
    const Json m = manifest_of(song);
    ASSERT_TRUE(m.contains("voices"));
    EXPECT_EQ(clip_changes(m, 0), c.voice1);
    EXPECT_EQ(m["voices"][0]["loop_tick"], c.loop_tick);
    // Every step names the clip by its place in the exported song's clip list of the voice, so
    // one clip number never stands for two names.
    std::map<uint32_t, std::string> numbers;
    for (const Json& s : m["voices"][0]["steps"]) {
      ASSERT_FALSE(s["clip"].is_null());
      auto it = numbers.emplace(s["clip"].get<uint32_t>(), s["name"].get<std::string>()).first;
      EXPECT_EQ(it->second, s["name"].get<std::string>());
    }
    // The steps of the exported song cover the range and nothing past it.
    uint32_t end = 0;
    for (const Json& s : m["voices"][0]["steps"])
      end = s["tick"].get<uint32_t>() + s["ticks"].get<uint32_t>();
    const uint32_t length = !c.loop_on ? 32 : c.r >= c.a ? c.b - c.a : (c.b - c.a) + (c.b - c.r);
    EXPECT_EQ(end, length);
  }
}

// A PSID file's SID writes, (register, value) a write, for `frames` frames as a SID player runs it.
std::vector<std::vector<std::pair<uint8_t, uint8_t>>> psid_writes(const Bytes& sid, int frames) {
  std::vector<std::vector<std::pair<uint8_t, uint8_t>>> out;
  auto file = cpu6502::load_psid(sid);
  EXPECT_TRUE(file) << file.error();
  if (!file) return out;
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  file->copy_into(*mem);
  cpu6502::Cpu6502 cpu;
  EXPECT_TRUE(cpu.run_call(*mem, file->init));
  mem->log.clear();
  for (int f = 0; f < frames; ++f) {
    EXPECT_TRUE(cpu.run_call(*mem, file->play));
    std::vector<std::pair<uint8_t, uint8_t>> w;
    for (const cpu6502::RegWrite& x : mem->log) w.emplace_back(x.reg, x.value);
    mem->log.clear();
    out.push_back(std::move(w));
  }
  return out;
}

TEST(ExportCut, TheCutExportPlaysWhatTheSongCutByHandPlays) {
  auto at = [](uint32_t start, uint8_t pattern, const char* name, uint32_t offset, uint32_t len) {
    ClipInst c = clip(start, pattern, name, len);
    c.offset = offset;
    return c;
  };
  struct Case {
    const char* what;
    uint32_t a, r, b;
    // The same music placed from tick 0 by hand, and its loop (none: locators off).
    std::array<std::vector<ClipInst>, 3> by_hand;
    std::optional<std::array<uint32_t, 3>> hand_loop;
  } cases[] = {
      {"clip B alone",
       16,
       16,
       32,
       {{{clip(0, 1, "B")}, {at(0, 2, "pad", 16, 16)}, {at(0, 2, "bass", 16, 16)}}},
       std::nullopt},
      {"from 8 to 24",
       8,
       8,
       24,
       {{{at(0, 0, "A", 8, 8), at(8, 1, "B", 0, 8)}, {at(0, 2, "pad", 8, 16)}, {at(0, 2, "bass", 8, 16)}}},
       std::nullopt},
      // The loop point before the start: B, then A and B again, looping back to the A.
      {"loop before the start",
       16,
       0,
       32,
       {{{clip(0, 1, "B"), clip(16, 0, "A"), clip(32, 1, "B")},
         {at(0, 2, "pad", 16, 16), clip(16, 2, "pad")},
         {at(0, 2, "bass", 16, 16), clip(16, 2, "bass")}}},
       std::array<uint32_t, 3>{0, 16, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song cut = two_clip_song();
    cut.loop_on = true;
    cut.loop_a = c.a;
    cut.loop_r = c.r;
    cut.loop_b = c.b;
    Song by_hand = two_clip_song();
    by_hand.arrangement = c.by_hand;
    if (c.hand_loop) {
      by_hand.loop_on = true;
      by_hand.loop_a = (*c.hand_loop)[0];
      by_hand.loop_r = (*c.hand_loop)[1];
      by_hand.loop_b = (*c.hand_loop)[2];
    }
    auto a = export_::build_sid(cut, "cut");
    auto b = export_::build_sid(by_hand, "by hand");
    auto whole = export_::build_sid(two_clip_song(), "whole");
    ASSERT_TRUE(a && b && whole);
    const auto played = psid_writes(a->sid, 3000);
    const auto wanted = psid_writes(b->sid, 3000);
    ASSERT_EQ(played.size(), wanted.size());
    std::size_t writes = 0;
    for (std::size_t f = 0; f < played.size(); ++f) {
      ASSERT_EQ(played[f], wanted[f]) << "frame " << f;
      writes += played[f].size();
    }
    EXPECT_GT(writes, 3000u);
    EXPECT_NE(played, psid_writes(whole->sid, 3000));
  }
}

TEST(ExportCut, AStepNamesTheClipThatSoundsNotTheFirstPlacedOverIt) {
  // "Under" runs over ticks 0-31; "Over", placed after it, hides its ticks 8-15.
  Song song = two_clip_song();
  song.arrangement[0] = {clip(0, 2, "Under"), clip(8, 1, "Over", 8)};
  const Json m = manifest_of(song);
  ASSERT_TRUE(m.contains("voices"));
  EXPECT_EQ(clip_changes(m, 0),
            (std::vector<std::pair<uint32_t, std::string>>{{0, "Under"}, {8, "Over"}, {16, "Under"}}));
  for (const Json& s : m["voices"][0]["steps"]) EXPECT_EQ(s["clip"], s["name"] == "Over" ? 2 : 1) << s.dump();
  // A voice with no clips plays a rest that lies in no clip.
  song.arrangement[2].clear();
  const Json quiet = manifest_of(song);
  ASSERT_TRUE(quiet.contains("voices"));
  ASSERT_FALSE(quiet["voices"][2]["steps"].empty());
  for (const Json& s : quiet["voices"][2]["steps"]) {
    EXPECT_TRUE(s["clip"].is_null()) << s.dump();
    EXPECT_TRUE(s["name"].is_null()) << s.dump();
  }
  EXPECT_EQ(quiet["voices"][2]["loop_tick"], 0);
}

// Sets an environment variable for one scope.
struct ScopedEnv {
  const char* name;
  ScopedEnv(const char* n, const char* value) : name(n) { ::setenv(n, value, 1); }
  ~ScopedEnv() { ::unsetenv(name); }
};

TEST(ManifestClaims, TheZeroPagePairAndTheGeneratedFrequencyTable) {
  struct Case {
    const char* what;
    LayoutOptions options;
    bool freq_gen;
    const char* state;               // PKX_STATE, or none
    std::vector<std::string> claim;  // "image" stands for the file's own span
    const char* zeropage;
  } cases[] = {
      {"preview", kPreview, false, nullptr, {"state", "image"}, "$00fc-$00fd"},
      {"preview, generated table", kPreview, true, nullptr, {"state", "$0600-$06ff", "image"}, "$00fc-$00fd"},
      {"preview at $4000, zero page $40",
       {uint16_t{0x4000}, 0, uint8_t{0x40}, false},
       true,
       nullptr,
       {"state", "$3e00-$3eff", "image"},
       "$0040-$0041"},
      {"compact, zero page $fe",
       {std::nullopt, 0, uint8_t{0xFE}, true},
       false,
       nullptr,
       {"image+state"},
       "$00fe-$00ff"},
      // The state moved past the blob by the developer variable: one block from the load
      // address to the state's end, and the frequency table below the player on its own.
      {"state at $3000, generated table",
       kPreview,
       true,
       "3000",
       {"image+state", "$0600-$06ff"},
       "$00fc-$00fd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ScopedEnv> env;
    if (c.state) env.emplace("PKX_STATE", c.state);
    Song song = two_clip_song();
    song.params.pack_freq_gen = c.freq_gen ? 1 : 0;
    auto psid = write_psid(song, "", "", "", c.options);
    ASSERT_TRUE(psid) << psid.error();
    auto m = export_manifest(psid->layout, song, std::nullopt);
    ASSERT_TRUE(m) << m.error();
    const PlayerImage& img = psid->layout.image;
    const uint32_t load = img.player_addr;
    const uint32_t end = load + static_cast<uint32_t>(psid->layout.data.size()) - 2;
    const uint32_t s0 = *img.symbols.get("state_begin"), s1 = *img.symbols.get("state_end");
    std::vector<std::string> want;
    for (const std::string& w : c.claim)
      want.push_back(w == "image"         ? address_text(load) + "-" + address_text(end - 1)
                     : w == "state"       ? address_text(s0) + "-" + address_text(s1 - 1)
                     : w == "image+state" ? address_text(load) + "-" + address_text(s1 - 1)
                                          : w);
    EXPECT_EQ((*m)["claim"].get<std::vector<std::string>>(), want);
    EXPECT_EQ((*m)["zeropage"], c.zeropage);
    EXPECT_EQ((*m)["zeropage_bytes"], 2);
    if (c.freq_gen) {
      EXPECT_EQ(*img.symbols.get("freq_lo"), (load & 0xFF00) - 0x200);
    }
  }
}

TEST(CompactLayout, ThePadsKeepEveryPageRuleAtEveryLoadAddress) {
  // Every load address of a page moves the player's page-bound effect entries across pages; the
  // command pad, which lies before them, moves them back into one.
  std::size_t padded = 0;
  for (uint32_t k = 0; k < 256; ++k) {
    const uint16_t base = static_cast<uint16_t>(0x0800 + k);
    SCOPED_TRACE(hex4(base));
    auto r = export_::compact_layout(effects_song(), {base, 0, std::nullopt, true});
    ASSERT_TRUE(r) << r.error();
    const PlayerImage& img = r->image;
    EXPECT_EQ(r->data[0] | r->data[1] << 8, base);
    EXPECT_EQ(r->init, base);
    for (const export_::PageRule& rule : export_::page_rules()) {
      std::vector<uint32_t> at;
      for (std::size_t i = 0; i < rule.symbols.size(); ++i)
        if (auto v = img.symbols.get(rule.symbols[i]))
          at.push_back(i + 1 == rule.symbols.size() ? uint32_t(*v - rule.minus) : *v);
      if (at.empty()) continue;
      EXPECT_EQ(*std::min_element(at.begin(), at.end()) >> 8, *std::max_element(at.begin(), at.end()) >> 8)
          << rule.text;
    }
    const uint32_t n = static_cast<uint32_t>(img.packed.swing_tabs.size());
    if (n > 0) {
      EXPECT_EQ(img.blob_addr >> 8, (img.blob_addr + n - 1) >> 8);
    }
    EXPECT_GE(img.blob_addr, img.code_end);
    EXPECT_LT(img.blob_addr - img.code_end, 256);
    if (img.packed.cmd_pad > 0) ++padded;
  }
  // At $0800 the song's effect entries straddle $0c00 unless the pad moves them.
  EXPECT_GT(padded, 0u);
}

TEST(CompactLayout, TheSearchStaysWithinItsBudgetAndNeverRanksBehindTheFirstFit) {
  const Song song = effects_song();
  // the first load address from $0800 at which the effect entries need a pad (where that is
  // moves with the player's size)
  uint16_t base = 0x0800;
  auto first = export_::compact_layout(song, {base, 0, std::nullopt, true});
  while (first && first->image.packed.cmd_pad == 0 && base < 0x08FF)
    first = export_::compact_layout(song, {++base, 0, std::nullopt, true});
  ASSERT_TRUE(first) << first.error();
  SCOPED_TRACE(hex4(base));
  const uint16_t j = first->image.packed.cmd_pad;
  ASSERT_GT(j, 0u);  // the effect entries needed a pad
  const uint32_t k = first->image.blob_addr - first->image.code_end;
  auto first_cost = export_::run_check(first->image, 3000, 1);
  ASSERT_TRUE(first_cost) << first_cost.error();
  for (uint16_t budget : {1, 3}) {
    SCOPED_TRACE(budget);
    auto searched = export_::compact_layout(song, {base, budget, std::nullopt, true});
    ASSERT_TRUE(searched) << searched.error();
    const PlayerImage& img = searched->image;
    EXPECT_GE(img.packed.cmd_pad, j);
    EXPECT_LE(img.packed.cmd_pad, j + budget);
    // The blob lies no further than the budget past where the first fit put it.
    EXPECT_LE(uint32_t(img.blob_addr), uint32_t(first->image.code_end) + k + budget);
    auto cost = export_::run_check(img, 3000, 1);
    ASSERT_TRUE(cost) << cost.error();
    EXPECT_LE(cost->peak, first_cost->peak);
  }
}

TEST(CompactLayout, TheSearchBudgetIsCapped) {
  // A budget past the cap searches exactly as the cap does: the same placement, byte for byte.
  auto capped =
      export_::compact_layout(effects_song(), {std::nullopt, export_::kSearchCap, std::nullopt, true});
  auto asked = export_::compact_layout(effects_song(), {std::nullopt, 0xFFFF, std::nullopt, true});
  auto first = export_::compact_layout(effects_song(), kCompact);
  ASSERT_TRUE(capped && asked && first);
  EXPECT_EQ(asked->data, capped->data);
  EXPECT_EQ(asked->image.packed.cmd_pad, capped->image.packed.cmd_pad);
  EXPECT_LE(asked->image.packed.cmd_pad, first->image.packed.cmd_pad + export_::kSearchCap);
  EXPECT_LE(asked->image.blob_addr - asked->image.code_end, export_::kSearchCap + 255);
}

TEST(CompactLayout, StatePastTheIOPageIsRefused) {
  auto low = export_::compact_layout(two_clip_song(), kCompact);
  ASSERT_TRUE(low) << low.error();
  const uint32_t size = static_cast<uint32_t>(low->data.size()) - 2;
  const uint32_t len =
      uint32_t(*low->image.symbols.get("state_end") - *low->image.symbols.get("state_begin"));
  ASSERT_GT(len, 1u);
  // Bases whose file ends at or below $d000 while the state after it would not fit below.
  std::size_t refused = 0;
  for (uint32_t base = 0xD000 - size - len + 1; base <= 0xD000 - size; ++base) {
    auto r = export_::compact_layout(two_clip_song(), {uint16_t(base), 0, std::nullopt, true});
    if (r) {
      EXPECT_LE(*r->image.symbols.get("state_end"), 0xD000u) << hex4(base);
      continue;
    }
    const std::string head = "the compact layout puts the state at $";
    if (r.error().rfind(head, 0) != 0) {
      EXPECT_NE(r.error().find("past the I/O page at $d000"), std::string::npos) << r.error();
      continue;
    }
    const uint32_t s = std::stoul(r.error().substr(head.size(), 4), nullptr, 16);
    EXPECT_EQ(r.error(), head + address_text(s).substr(1) + ", past the I/O page at $d000");
    EXPECT_LE(s, 0xD000u);
    EXPECT_GT(s + len, 0xD000u);
    ++refused;
  }
  EXPECT_GT(refused, 0u);
  // The preview's state pinned below $d000 but running past it: the PSID writer's own refusal.
  const std::string at = address_text(0xD000 - len + 1).substr(1);
  ScopedEnv state("PKX_STATE", at.c_str());
  auto psid = write_psid(two_clip_song(), "", "", "", kPreview);
  ASSERT_FALSE(psid);
  EXPECT_EQ(psid.error(), "the image ends at " + address_text(0xD001) + ", past always-visible RAM");
}

TEST(DeveloperSwitches, AFlatPlayerPathNeverReachesAnExport) {
  const std::string missing = (std::filesystem::temp_directory_path() / "morvane_no_such_player.s").string();
  ScopedEnv flat("PKX_FLAT", missing.c_str());
  for (const LayoutOptions& lo : {kPreview, kCompact}) {
    Song song = two_clip_song();
    song.export_.compact = lo.compact;
    auto files = export_::build_sid(song, "flat");
    EXPECT_TRUE(files) << files.error();
    auto text = export_::layout_summary(song, lo);
    EXPECT_TRUE(text) << text.error();
  }
  // The image the editor builds does read it.
  auto live = PlayerImage::build_quiet(two_clip_song(), PackOptions::for_song(two_clip_song()), 0x0800);
  ASSERT_FALSE(live);
  EXPECT_EQ(live.error().rfind("PKX_FLAT " + missing + ": ", 0), 0u) << live.error();
}

// The output of `file -b` on a path, or none when the tool is absent.
std::optional<std::string> file_says(const std::filesystem::path& p) {
  if (std::system("command -v file >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string cmd = "file -b '" + p.string() + "'";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  ::pclose(pipe);
  return out;
}

TEST(PsidFile, TheFileToolReadsTheHeaderTexts) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("morvane_psid_file_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Song song = two_clip_song();
  song.export_.title = "  ";                             // blank: the fallback title
  song.export_.author = "  Ren\xC3\xA9 M\xC3\xBCller ";  // trimmed, folded to Latin-1
  song.export_.released = "2026 Morvane";
  ASSERT_TRUE(export_sid_file(song, (dir / "tune.sid").string(), "Fallback", false));
  auto says = file_says(dir / "tune.sid");
  std::ifstream in(dir / "tune.sid", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(bytes.substr(0x36, 12), std::string("Ren\xE9 M\xFCller\0", 12));
  if (!says) {
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "file is missing";
    GTEST_SKIP() << "the file tool is not installed";
  }
  EXPECT_NE(says->find("PlaySID"), std::string::npos) << *says;
  EXPECT_NE(says->find("header v2"), std::string::npos) << *says;
  EXPECT_NE(says->find("single song"), std::string::npos) << *says;
  EXPECT_NE(says->find("default song: 1"), std::string::npos) << *says;
  EXPECT_NE(says->find("name: \"Fallback\""), std::string::npos) << *says;
  EXPECT_NE(says->find("copyright: \"2026 Morvane\""), std::string::npos) << *says;
}

// Runs Python's JSON module on a file; its output, or none when Python is absent.
std::optional<std::string> python_redump(const std::filesystem::path& in) {
  const char* python = "/usr/bin/python3";
  if (::access(python, X_OK) != 0) return std::nullopt;
  const std::filesystem::path out = in.string() + ".py";
  const std::string cmd = std::string(python) +
                          " -c 'import json,sys; t=open(sys.argv[1],encoding=\"utf-8\").read(); "
                          "open(sys.argv[2],\"w\",encoding=\"utf-8\",newline=\"\").write(json.dumps("
                          "json.loads(t),indent=2,sort_keys=True,ensure_ascii=False))' '" +
                          in.string() + "' '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return std::string("python3 failed");
  std::ifstream f(out, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

TEST(ManifestText, PythonsSortedTwoSpacePrintingGivesTheSameBytes) {
  Song song = two_clip_song();
  song.arrangement[0][0].name = "quote \" backslash \\ tab \t M\xC3\xBCller";
  song.names = {"lead \"one\"", ""};
  for (bool two_calls : {false, true}) {
    SCOPED_TRACE(two_calls ? "two calls a frame" : "one call a frame");
    Song s = song;
    if (two_calls) s.params.multispeed = 2;
    auto files = export_::build_sid(s, "text");
    ASSERT_TRUE(files) << files.error();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("morvane_manifest_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "tune.sid.json";
    {
      std::ofstream o(file, std::ios::binary);
      o << files->manifest;
    }
    auto python = python_redump(file);
    std::filesystem::remove_all(dir);
    if (!python) {
      if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
        FAIL() << "/usr/bin/python3 is missing";
      GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    EXPECT_EQ(files->manifest, *python);
    EXPECT_NE(files->manifest.back(), '\n');
    EXPECT_EQ(files->manifest.find("\"sid_init\"") != std::string::npos,
              Json::parse(files->manifest)["calls_per_frame"] != 1);
  }
}

// ---- the compact fetch's stream kinds ---------------------------------------------------------

// Voice 1's gate (bit 0 of the last control register write, $d404) at the end of each tick
// frame of an image's player, over `ticks` ticks.
std::vector<int> gate_at_ticks(const PlayerImage& img, uint32_t ticks) {
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(img.memory.begin(), img.memory.end(), mem->ram.begin());
  cpu6502::Cpu6502 cpu;
  const uint16_t counter = *img.symbols.get("speed_counter");
  EXPECT_TRUE(cpu.run_call(*mem, *img.symbols.get("init")));
  std::vector<int> out;
  int gate = -1;
  for (int f = 0; f < 5000 && out.size() < ticks; ++f) {
    const uint8_t before = mem->ram[counter];
    mem->log.clear();
    if (!cpu.run_call(*mem, *img.symbols.get("play"))) break;
    for (const cpu6502::RegWrite& w : mem->log)
      if (w.reg == 4) gate = w.value & 1;
    if (mem->ram[counter] == 0 && before != 0) out.push_back(gate);
  }
  return out;
}

bool binds(const Packed& p, const char* name, const char* value) {
  for (const auto& [n, v] : flag_defs(p))
    if (n == name) return v == value;
  return false;
}

TEST(CompactFetch, TheKeyOffPathIsLeftOutWhereNoSequenceHoldsAKeyOff) {
  // two_clip_song's voice 1: a note on every even step, the one on steps 6 and 14 a gate off
  // (note 96, a key-off) in both clips. Without the gate offs those steps are rests: the note
  // before sounds on.
  Song with = two_clip_song();
  Song without = with;
  for (auto& pool : without.pool)
    for (size_t k = 0; k < pool.size(); k += 4)
      if (pool[k] == 96) pool[k] = 0;
  for (bool keyoff : {true, false}) {
    SCOPED_TRACE(keyoff ? "key-offs" : "no key-off");
    const Song& song = keyoff ? with : without;
    auto compact = export_::compact_layout(song, kCompact);
    ASSERT_TRUE(compact) << compact.error();
    auto preview = export_::compact_layout(song, kPreview);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(binds(compact->image.packed, "SEQ_KEYOFF", "0"), !keyoff);
    EXPECT_FALSE(binds(preview->image.packed, "SEQ_KEYOFF", "0"));  // the preview keeps the path
    const std::vector<int> gates = gate_at_ticks(compact->image, 32);
    ASSERT_EQ(gates.size(), 32u);
    for (uint32_t t : {6u, 7u, 14u, 15u, 22u, 23u, 30u, 31u}) {
      SCOPED_TRACE("tick " + std::to_string(t));
      EXPECT_EQ(gates[t], keyoff ? 0 : 1);  // a key-off holds the gate off over its two steps
    }
    for (uint32_t t : {0u, 2u, 4u, 8u, 10u, 12u}) EXPECT_EQ(gates[t], 1) << "tick " << t;
    EXPECT_EQ(gates, gate_at_ticks(preview->image, 32));
  }
  // The path's bytes: the image without a key-off is the shorter.
  auto a = export_::compact_layout(with, kCompact);
  auto b = export_::compact_layout(without, kCompact);
  ASSERT_TRUE(a && b);
  EXPECT_LT(b->image.code_end - b->image.player_addr, a->image.code_end - a->image.player_addr);
}

TEST(CompactLayout, AFrequencyWindowPastTheIOPageGoesBackIntoTheBlob) {
  // Low in memory the compact export builds its frequency window in the page after its state;
  // loaded so high that the page would pass $d000, the layout's refusal of that placement (by
  // its kind) sends the window back into the blob, and the export still builds. (The load
  // addresses step by less than a page, so that one of them puts the state in the last page
  // whatever the image's length.)
  Song song = two_clip_song();  // notes from 10 to 80 on voice 1: a window wide enough to seed
  for (auto [k, n] : {std::pair{0, 10}, {2, 80}, {4, 45}}) song.pool[0][k * 4] = static_cast<uint8_t>(n);
  auto low = export_::compact_layout(song, {0x0800, 0, std::nullopt, true});
  ASSERT_TRUE(low) << low.error();
  ASSERT_TRUE(low->image.builds_freq_table()) << "the song needs no seeded window";
  bool built_high = false;
  for (uint32_t base = 0xC000; base <= 0xCFC0; base += 0x40) {
    auto high = export_::compact_layout(song, {static_cast<uint16_t>(base), 0, std::nullopt, true});
    if (!high) continue;  // too long to fit under $d000 at all
    const auto regions = export_::work_regions(high->image);
    ASSERT_TRUE(regions) << regions.error();
    for (const export_::WorkRegion& r : *regions) EXPECT_LE(r.end, 0xD000u) << r.name << " at " << hex4(base);
    built_high |= !high->image.builds_freq_table();
  }
  EXPECT_TRUE(built_high) << "no load address sent the window back into the blob";
}

}  // namespace
}  // namespace pack3
