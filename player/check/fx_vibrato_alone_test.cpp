// The compact forms of a song whose only effect is the vibrato, each side assembled by the real
// assembler and run on the real CPU:
// FX_NONE_FREE, no entry the song reads is fx_none's, so the dispatch's jump takes fx_1's page
// and fx_none may lie in the next one (no command pad keeps it beside fx_4), and chan.fx loads
// no parameter into Y, which no vibrato routine reads;
// VP_UNREAD, the rate is VIB_RATE_K's immediate and nothing reads the parameter a record's
// vibrato leaves, so the note start stores none and the blob holds no ins_vparam.
#include "player/check/frames_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using asm6502::SymbolBinding;

// The vibrato from $4030 by $20 at rate 2 after a delay of 3: the note's pitch for the three
// frames of the count, then the phase steps 2, 4 (up), folds to -3, -1, 1, 3 (down) and to
// -2, 0, 2 (up), through the high byte's borrow and carry. The first call writes no frequency.
const std::vector<int> kDelayedVibrato = {-1, 0x4030, 0x4030, 0x4030, 0x4030, 0x4050, 0x4070,
                                          0x4050, 0x4030, 0x4010, 0x3FF0, 0x4010, 0x4030, 0x4050};

// The compact effect forms of a vibrato alone (the table trimmed to the records' effect 1).
const std::vector<SymbolBinding> kVibratoAlone = {
    {"VIB_ABS", 1}, {"VIB_DIRECT", 1}, {"FX_TRIM", 1}, {"FX_DATA", 1}};

std::vector<SymbolBinding> with(std::vector<SymbolBinding> b, const std::vector<SymbolBinding>& more) {
  b.insert(b.end(), more.begin(), more.end());
  return b;
}

// Whether the bytes from chan.fx to the dispatch's jump hold `ldy v_param,x`.
bool loads_the_parameter(const Machine& m) {
  const uint16_t param = m.at("v_param");
  for (uint16_t a = m.at("chan.fx"); a + 2 < m.at("play.fxj"); ++a)
    if (m.mem->ram[a] == 0xBC && (m.mem->ram[a + 1] | m.mem->ram[a + 2] << 8) == param) return true;
  return false;
}

// The first command pad at which the vibrato's entries share a page and fx_none lies in the next.
uint16_t pad_splitting_fx_none(pack3::Packed& p, const std::vector<SymbolBinding>& b) {
  for (uint16_t pad = 0; pad < 256; ++pad) {
    p.cmd_pad = pad;
    auto m = build(p, b);
    if (m && m->at("fx_1") >> 8 == m->at("fx_4") >> 8 && m->at("fx_none") >> 8 != m->at("fx_4") >> 8) return pad;
  }
  return 256;
}

// At a pad that puts fx_none in the page after fx_4's, the form assembles where the player
// without it is refused by its page rule, its jump holds fx_1's page, chan.fx loads no parameter,
// and the delayed vibrato plays as the rule says (fx_1's count down branching to fx_none across
// the page) and as the player without the form plays it at the pad that keeps all in one page.
TEST(PlayerFxVibratoAlone, TheDispatchTakesFx1sPageAndFxNoneMayLieInTheNext) {
  pack3::Packed p = vibrato_song({0x8F, 0xA0, 0x30, 0x00}, 3);
  const uint16_t pad = pad_splitting_fx_none(p, kVibratoAlone);
  ASSERT_LT(pad, 256);
  p.cmd_pad = pad;
  auto refused = build(p, with(kVibratoAlone, {{"FX_NONE_FREE", 0}}));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("effect entries cross a page"), std::string::npos) << refused.error();
  Machine on = must_build(p, kVibratoAlone);
  EXPECT_EQ(on.peek("play.fxj", 2), on.at("fx_1") >> 8);
  EXPECT_FALSE(loads_the_parameter(on));
  EXPECT_EQ(voice0_freqs(on, 14), kDelayedVibrato);
  EXPECT_EQ(on.peek("v_vibdelay"), 0);
  Machine off = must_build_padded(p, with(kVibratoAlone, {{"FX_NONE_FREE", 0}}));
  EXPECT_TRUE(loads_the_parameter(off));
  EXPECT_EQ(calls_of(on, 40), calls_of(off, 40));
}

// The form is the source's own where the vibrato is the only effect and no record or FX row sets
// one above 1: with an effect 2 the records may set, or the whole table (no FX_TRIM), fx_none is
// an entry the song may read, and the pad that parts it from fx_4 is refused.
TEST(PlayerFxVibratoAlone, FxNoneKeepsItsPageWhereTheSongMayReadItsEntry) {
  pack3::Packed p = vibrato_song({0x8F, 0xA0, 0x30, 0x00}, 3);
  const uint16_t pad = pad_splitting_fx_none(p, kVibratoAlone);
  ASSERT_LT(pad, 256);
  p.cmd_pad = pad;
  const std::vector<std::vector<SymbolBinding>> cases = {
      with(kVibratoAlone, {{"FX_DATA", 2}}), {{"VIB_ABS", 1}, {"VIB_DIRECT", 1}}};
  for (const auto& b : cases) {
    auto m = build(p, b);
    if (m) {  // (without FX_TRIM the longer table may move the entries: fx_none then shares fx_4's page)
      EXPECT_EQ(m->at("fx_none") >> 8, m->at("fx_4") >> 8);
      EXPECT_EQ(m->peek("play.fxj", 2), m->at("fx_none") >> 8);
      EXPECT_TRUE(loads_the_parameter(*m));
    } else {
      EXPECT_NE(m.error().find("effect entries cross a page"), std::string::npos) << m.error();
    }
  }
}

// VP_UNREAD's binding: only for the compact image, where every record's effect is none or a
// vibrato of one rate and nothing reads the records' vibrato again; ins_vparam then leaves the
// blob.
TEST(PlayerFxVibratoAlone, TheParameterGoesUnreadOnlyWhereEveryVibratoHasOneRate) {
  pack3::Packed one = vibrato_song({0x8F, 0xA0, 0x30, 0x00}, 3);
  one.compact = true;
  pack3::Packed two = one;  // a second record: none, or a portamento, or a vibrato at rate 3
  auto& c = two.instrument_columns;
  c.ins_ad = {0x09, 0x09}, c.ins_sr = {0x4F, 0x4F}, c.ins_gt = {0, 0}, c.ins_fw = {0x41, 0x41};
  c.ins_pulse = {0, 0}, c.ins_filt = {0, 0}, c.ins_wave = {1, 1}, c.ins_vdelay = {3, 0};
  c.ins_vdepth = pack3::Bytes{0x20, 0x20};
  c.ins_fx = {1, 0}, c.ins_vparam = {2, 7};
  pack3::Packed porta = two, rates = two, reset = one, centre = one, live = one, top = one;
  top.instrument_columns.ins_vparam = {0xFF};  // (fx_4's immediate is the rate and 1)
  porta.instrument_columns.ins_fx = {1, 2};
  porta.axes.FX_PORTA = 1;
  rates.instrument_columns.ins_fx = {1, 1}, rates.instrument_columns.ins_vparam = {2, 3};
  reset.handler_ids = {20};
  reset.command_rows = {{0, 0, 20}};
  centre.axes.VIB_CENTRE = 1;
  live.compact = false;
  struct Case {
    const char* name;
    const pack3::Packed* p;
    bool unread;
  };
  const Case cases[] = {{"one vibrato", &one, true},     {"a record of none", &two, true},
                        {"a portamento record", &porta, false}, {"two rates", &rates, false},
                        {"an FXRESET row", &reset, false}, {"the centred vibrato", &centre, false},
                        {"the preview's image", &live, false}, {"rate $ff", &top, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(bound(*k.p, k.p->compact, "VP_UNREAD"), k.unread ? "1" : "");
    auto tables = pack3::blob_layout(*k.p);
    ASSERT_TRUE(tables) << tables.error();
    const bool column = std::any_of(tables->begin(), tables->end(),
                                    [](const pack3::BlobTable& t) { return t.name == "ins_vparam"; });
    if (k.unread) {
      EXPECT_FALSE(column);
    }
    if (!k.p->compact) {
      EXPECT_TRUE(column);
    }
  }
}

// Under VP_UNREAD the note start stores no parameter (5 bytes: the immediate's load and store):
// v_param stays 0 where the player without the form holds the record's rate 2, and the delayed
// vibrato plays alike call by call, folding at rate 2 from VIB_RATE_K's immediate.
TEST(PlayerFxVibratoAlone, TheNoteStartStoresNoParameterAndTheVibratoPlaysAlike) {
  pack3::Packed p = vibrato_song({0x8F, 0xA0, 0x30, 0x00}, 3);
  p.compact = true;
  ASSERT_EQ(bound(p, true, "VP_UNREAD"), "1");
  Machine on = must_build_padded(p);
  Machine off = must_build_padded(p, {{"VP_UNREAD", 0}});
  EXPECT_EQ(code_bytes(on) + 5, code_bytes(off));
  EXPECT_EQ(voice0_freqs(on, 14), kDelayedVibrato);
  EXPECT_EQ(on.peek("v_param"), 0);
  EXPECT_EQ(voice0_freqs(off, 14), kDelayedVibrato);
  EXPECT_EQ(off.peek("v_param"), 2);
  EXPECT_EQ(calls_of(on, 40), calls_of(off, 40));
}

}  // namespace
}  // namespace player::testing
