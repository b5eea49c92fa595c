// Test helpers for the statistics report: its figures read back from the text, and the same
// figures worked out from the packed bytes by their documented byte format (sequence prefixes,
// durations and events; order-list entries, transpose pairs and the loop), so a report can be
// checked against what the packed song really holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sidcore/pack3/packed.h"

namespace pack3::testing {

// The numbers of the report line that starts with `prefix` (after its two-space or nine-space
// indent), in the order they appear; empty when no line starts so.
inline std::vector<uint64_t> line_numbers(const std::string& report, const std::string& prefix) {
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t a = line.find_first_not_of(' ');
    if (a == std::string::npos || line.compare(a, prefix.size(), prefix) != 0) continue;
    std::vector<uint64_t> out;
    static const std::regex number("[0-9]+");
    const std::string rest = line.substr(a + prefix.size());
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), number); it != std::sregex_iterator(); ++it)
      out.push_back(std::stoull(it->str()));
    return out;
  }
  return {};
}

// What the packed streams hold, counted from their bytes.
struct StreamFigures {
  uint64_t events = 0, dur_bytes = 0, glides = 0, glide_default = 0, chain = 0, accent = 0,
           cmd_esc = 0;
  std::vector<uint64_t> loop_entry, loop_byte;
};

// Walks each voice's order list once from its start (a $FE pair sets the transpose, $FF ends it
// and names the loop target, or under ol_loop0 stands alone for the loop to 0) and every
// sequence it names, byte by byte: $C0-$FF a command row, $BF nn an escaped row, $A0-$AF a
// record, $B0 nn an escaped record, $B7 nn a note delay, $B2 nn a glide at a rate, $B5/$B6 nn a
// fused glide, $B1 the instrument's default glide, $B3 nn an accent, $B4 a key-on, $80-$8F a
// duration, $90-$9F a tie's duration, 1-$7F an event, 0 the end. An event with exactly two command prefixes is a chain.
inline StreamFigures stream_figures(const Packed& p) {
  StreamFigures f;
  for (std::size_t v = 0; v < 3; ++v) {
    const Bytes& ol = p.orderlists[v];
    // A transpose: the pair $fe, value, or under ol_short (N, bias) the one byte from N up
    // other than $ff.
    const auto transpose = [&](uint8_t b) { return p.ol_short ? b >= p.ol_short->first && b != 0xFF : b == 0xFE; };
    const std::size_t operand = p.ol_short ? 0 : 1;
    for (std::size_t i = 0; i < ol.size(); ++i) {
      if (transpose(ol[i])) {
        i += operand;
        continue;
      }
      if (ol[i] == 0xFF) {
        // the pair $ff, target, or under ol_loop0 $ff alone ending the list: the jump to 0
        if (p.ol_loop0) {
          EXPECT_EQ(i + 1, ol.size()) << "voice " << v << ": $ff alone ends the list";
        }
        const uint8_t target = !p.ol_loop0 && i + 1 < ol.size() ? ol[i + 1] : 0;
        f.loop_byte.push_back(target);
        // The loop entry: the order-list entries (sequences) before the target byte.
        uint64_t before = 0;
        for (std::size_t k = 0; k < target && k < ol.size(); ++k) {
          if (transpose(ol[k])) {
            k += operand;
            continue;
          }
          ++before;
        }
        f.loop_entry.push_back(before);
        break;
      }
      const Bytes& q = p.sequences.at(ol[i]);
      uint32_t prefixes = 0;
      for (std::size_t k = 0; k < q.size() && q[k] != 0; ++k) {
        const uint8_t b = q[k];
        if (b >= 0xC0) {
          ++prefixes;
        } else if (b == 0xBF) {
          ++prefixes;
          ++f.cmd_esc;
          ++k;
        } else if (b == 0xB0 || b == 0xB7) {
          ++k;
        } else if (b == 0xB2 || b == 0xB5 || b == 0xB6) {
          ++f.glides;
          ++k;
        } else if (b == 0xB1) {
          ++f.glides;
          ++f.glide_default;
        } else if (b == 0xB3) {
          ++f.accent;
          ++k;
        } else if (b == 0xB4 || (b >= 0xA0 && b <= 0xAF)) {
        } else if (b >= 0x80 && b <= 0x8F) {
          ++f.dur_bytes;
        } else if (b >= 0x90 && b <= 0x9F) {
        } else {
          ++f.events;
          if (prefixes == 2) ++f.chain;
          prefixes = 0;
        }
      }
    }
  }
  return f;
}

inline uint64_t column_count(const InstrumentColumns& c) {
  return 10 + (c.ins_glide ? 1 : 0) + (c.ins_fpg ? 1 : 0) + (c.ins_vdepth ? 1 : 0);
}

// The report's figures against the packed bytes: table sizes, records and columns, command
// rows, sequences and order lists, the TOTAL by its formula (with the arpeggio table, which the
// blob carries), the stream counts and the loop entries. Returns nothing; fails the test.
inline void expect_figures_match(const Packed& p) {
  const std::string& r = p.stats_report;
  SCOPED_TRACE(r);
  const uint64_t records = p.instrument_columns.ins_ad.size();
  const uint64_t cols = column_count(p.instrument_columns);
  const bool vib2 = p.vtab.size() > 256, filt2 = p.ftab.size() > 256;
  ASSERT_FALSE(vib2 || filt2) << "a second table page: extend the check";
  uint64_t qb = 0, ob = 0;
  for (const Bytes& q : p.sequences) qb += q.size();
  for (const Bytes& o : p.orderlists) ob += o.size();
  auto head = line_numbers(r, "g=");
  if (head.size() >= 3) head.resize(3);
  EXPECT_EQ(head, (std::vector<uint64_t>{p.hr_g, p.first_nohr, records}));
  EXPECT_EQ(line_numbers(r, "sizes:"),
            (std::vector<uint64_t>{p.wtab_l.size(), 255, p.ptab.size(), 255, p.vtab.size(), 255,
                                   p.ftab.size(), 255, p.spd_l.size(), p.swing_tabs.size(), 256}));
  EXPECT_EQ(p.wtab_l.size(), p.wtab_r.size());
  EXPECT_EQ(p.spd_l.size(), p.spd_r.size());
  EXPECT_EQ(line_numbers(r, "instrument columns"),
            (std::vector<uint64_t>{cols * records, records, 64, cols, p.command_rows.size(), 64, 5,
                                   p.sequences.size(), 254, qb, ob, p.orderlists[0].size(),
                                   p.orderlists[1].size(), p.orderlists[2].size(), 255}));
  const uint64_t total = 2 * p.wtab_l.size() + p.ptab.size() + p.vtab.size() + p.ftab.size() +
                         2 * p.spd_l.size() + p.swing_tabs.size() + cols * records +
                         5 * p.command_rows.size() + 2 * p.sequences.size() + qb + ob +
                         p.atab.size();
  EXPECT_EQ(line_numbers(r, "TOTAL"), (std::vector<uint64_t>{total}));
  EXPECT_EQ(p.total_bytes, total);
  EXPECT_EQ(p.sizes, (std::array<uint64_t, kSizeCounters>{
                         p.wtab_l.size(), p.ptab.size(), p.vtab.size(), p.ftab.size(),
                         p.atab.size(), p.spd_l.size(), records, p.command_rows.size(),
                         p.sequences.size(), qb, ob, p.swing_tabs.size()}));
  const StreamFigures s = stream_figures(p);
  auto stream = line_numbers(r, "stream:");
  // events, durations, glides, defaults, ($b1), merged, holds, chains, (CMD2), rerouted, (0)
  ASSERT_EQ(stream.size(), 11u);
  EXPECT_EQ(stream[0], s.events) << "events";
  EXPECT_EQ(stream[1], s.dur_bytes) << "duration bytes";
  EXPECT_EQ(stream[2], s.glides) << "glides";
  EXPECT_EQ(stream[3], s.glide_default) << "glides at the instrument default";
  EXPECT_EQ(stream[7], s.chain) << "two-command events";
  auto loop = line_numbers(r, "orderlist loop entry");
  ASSERT_EQ(loop.size(), 8u);
  EXPECT_EQ(std::vector<uint64_t>(loop.begin(), loop.begin() + 3), s.loop_entry);
  EXPECT_EQ(std::vector<uint64_t>(loop.begin() + 3, loop.begin() + 6), s.loop_byte);
  auto folding = line_numbers(r, "command folding");
  ASSERT_GE(folding.size(), 4u);
  EXPECT_EQ(std::vector<uint64_t>(folding.end() - 4, folding.end()),
            (std::vector<uint64_t>{records, 64, p.command_rows.size(), 64}));
  auto escape = line_numbers(r, "command escape ON:");
  if (s.cmd_esc == 0) {
    EXPECT_TRUE(escape.empty());
  } else {
    EXPECT_EQ(escape, (std::vector<uint64_t>{p.command_rows.size() - 64, 64, s.cmd_esc}));
  }
  auto axes = line_numbers(r, "axes: HR_");
  ASSERT_GE(axes.size(), 1u);
  EXPECT_EQ(axes[0], s.accent) << "accent prefixes";
  auto ticks = line_numbers(r, "tick lengths");
  if (r.find("(the 2/3/4 stagger") != std::string::npos) ticks.resize(ticks.size() - 3);
  ASSERT_GE(ticks.size(), 4u);
  EXPECT_EQ(std::vector<uint64_t>(ticks.end() - 4, ticks.end()),
            (std::vector<uint64_t>{p.hr_g, p.g_v[0], p.g_v[1], p.g_v[2]}));
}

}  // namespace pack3::testing
