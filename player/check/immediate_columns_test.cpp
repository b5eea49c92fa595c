// The compact export's columns that no code of the image reads: the vibrato's depth under VD_K
// (fx_4 adds the one depth as an immediate) and the command parameters that CMD_K's immediates
// load. Each side is the real packer's bindings and blob on the real assembler and CPU; the
// frequencies follow the vibrato's rule from the song's notes (entry n of the table is
// $1000 + n * $101).
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// Whether `p`'s blob holds table `name`.
bool blob_holds(const pack3::Packed& p, const Machine& m, const std::string& name) {
  std::map<uint8_t, uint16_t> handlers;
  for (uint8_t id : p.handler_ids)
    if (const pack3::Handler* h = pack3::handler_of(id); h && m.symbols.count(h->routine))
      handlers[id] = m.symbols.at(h->routine);
  auto tables = pack3::blob_layout(p, &handlers);
  EXPECT_TRUE(tables) << (tables ? "" : tables.error());
  return tables && std::any_of(tables->begin(), tables->end(),
                               [&](const pack3::BlobTable& t) { return t.name == name; });
}

// Whether the packer binds label `name` for `p` (a left-out table's stays unbound).
bool binds(const pack3::Packed& p, const std::string& name) {
  auto defs = pack3::law_defs(p, 0x0800, std::nullopt);
  EXPECT_TRUE(defs) << (defs ? "" : defs.error());
  return defs && std::any_of(defs->begin(), defs->end(),
                             [&](const asm6502::SymbolBinding& d) { return d.name == name; });
}

// Note $30 ($4030) on a long tick from instrument 0, whose vibrato is effect 1 of rate 2 and
// depth $20 with no delay (no record sets 4: VIB_DIRECT).
pack3::Packed vibrato(pack3::Bytes seq) {
  pack3::Packed p = simple_song(std::move(seq), 0x40);
  p.axes.FX_VIB = 1;
  auto& c = p.instrument_columns;
  c.ins_fx = {1};
  c.ins_vparam = {2};
  c.ins_vdelay = {0};
  c.ins_vdepth = pack3::Bytes{0x20};
  return p;
}

// The $20 vibrato from $4030 at rate 2: the phase steps 2, 4 (up), folds to -3, -1, 1, 3 (down)
// and to -2, 0, 2 (up), through the high byte's borrow and carry. The first call writes no
// frequency, the second starts the note (no effect on the frame its pitch is set).
const std::vector<int> kVibrato20 = {-1, 0x4030, 0x4050, 0x4070, 0x4050, 0x4030, 0x4010, 0x3FF0, 0x4010, 0x4030};

// VD_K: in the compact image (one depth, VIB_DIRECT under VIB_ABS) fx_4 adds the depth as an
// immediate, so the note start stores none and the blob leaves out ins_vdepth, whose label stays
// unbound; the preview image reads and stores the record's depth. Both play the same vibrato.
TEST(PlayerConsts, TheOneDepthsColumnIsLeftOutOfTheCompactBlobAndTheVibratoPlaysAlike) {
  for (bool compact : {false, true}) {
    pack3::Packed p = vibrato({0x8F, 0xA0, 0x30, 0x00});
    p.compact = compact;
    Machine m = must_build_padded(p);
    EXPECT_EQ(voice0_freqs(m, static_cast<int>(kVibrato20.size())), kVibrato20) << compact;
    EXPECT_EQ(binds(p, "ins_vdepth"), !compact) << compact;
    EXPECT_EQ(blob_holds(p, m, "ins_vdepth"), !compact) << compact;
    EXPECT_EQ(m.peek("v_vdepth"), compact ? 0 : 0x20) << compact;  // (0 from init)
  }
  // a second record's other depth for a vibrato: no one depth, and the column stays
  pack3::Packed two = vibrato({0x8F, 0xA0, 0x30, 0x00});
  two.compact = true;
  auto& c = two.instrument_columns;
  c.ins_ad = {0x09, 0x09}, c.ins_sr = {0x4F, 0x4F}, c.ins_gt = {0, 0}, c.ins_fw = {0x41, 0x41};
  c.ins_pulse = {0, 0}, c.ins_filt = {0, 0}, c.ins_wave = {1, 1};
  c.ins_fx = {1, 1}, c.ins_vparam = {2, 2}, c.ins_vdelay = {0, 0};
  c.ins_vdepth = pack3::Bytes{0x20, 0x30};
  Machine m = must_build_padded(two);
  EXPECT_EQ(voice0_freqs(m, static_cast<int>(kVibrato20.size())), kVibrato20);
  EXPECT_TRUE(blob_holds(two, m, "ins_vdepth"));
  EXPECT_EQ(m.peek("v_vdepth"), 0x20);
}

// CMD_K's parameter tables: where every FX row holds the effect (1, the vibrato) and the rate
// (2), c_fx loads both as immediates and the compact blob holds neither cmd_p1 nor cmd_p2; a
// second row with another rate keeps cmd_p2 (the effect still an immediate, cmd_p1 left out).
// The instrument sets no effect; the FX row on the note starts the $20 vibrato at rate 2.
TEST(PlayerConsts, TheCommandParametersEveryRoutineLoadsAsImmediatesAreLeftOut) {
  struct Case {
    std::vector<pack3::PlayerCommandRow> rows;
    bool p1, p2;  // the blob holds cmd_p1, cmd_p2
  };
  const std::vector<Case> cases = {
      {{{1, 2, 16}}, false, false},
      {{{1, 2, 16}, {1, 4, 16}}, false, true},
  };
  for (const Case& k : cases)
    for (bool compact : {false, true}) {
      pack3::Packed p = vibrato({0x8F, 0xC0, 0xA0, 0x30, 0x00});
      p.instrument_columns.ins_fx = {0};
      p.handler_ids = {16};
      p.command_rows = k.rows;
      p.compact = compact;
      Machine m = must_build_padded(p);
      EXPECT_EQ(voice0_freqs(m, static_cast<int>(kVibrato20.size())), kVibrato20) << k.rows.size() << compact;
      EXPECT_EQ(blob_holds(p, m, "cmd_p1"), !compact || k.p1) << k.rows.size() << compact;
      EXPECT_EQ(blob_holds(p, m, "cmd_p2"), !compact || k.p2) << k.rows.size() << compact;
      EXPECT_EQ(binds(p, "cmd_p1"), !compact || k.p1) << k.rows.size() << compact;
      EXPECT_EQ(binds(p, "cmd_p2"), !compact || k.p2) << k.rows.size() << compact;
    }
}

}  // namespace
}  // namespace player::testing
