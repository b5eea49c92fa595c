// The kinds the packer's retries and the layout's search decide by: the assembler gives a failed
// `.assert` its kind and message under any wording of the sentence, and every message those
// searches know is one the player's source asserts.
#include "player/player_source.h"
#include "sidcore/m6502/asm6502.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/psid/layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using morvane::RefusalKind;

TEST(RefusalKinds, AFailedAssertionCarriesItsKindAndMessageUnderTheLinesWording) {
  struct Case {
    const char* text;
    RefusalKind kind;
    const char* detail;
    const char* sentence;
  };
  const Case cases[] = {
      // settled in the first pass: it reads no label
      {".org $1000\nnop\n.assert 1 == 2 \"one is not two\"\n", RefusalKind::assertion, "one is not two",
       "asm6502 line 3: assertion failed: one is not two -- `.assert 1 == 2 \"one is not two\"`"},
      // settled in the second: it reads a label defined below it
      {".org $1000\n.assert here == $1001 \"here is $1000\"\nhere:\nnop\n", RefusalKind::assertion,
       "here is $1000",
       "asm6502 line 2: assertion failed: here is $1000 -- `.assert here == $1001 \"here is $1000\"`"},
      // any other refusal of the assembler is of no kind
      {".org $1000\nbogus\n", RefusalKind::other, "", nullptr},
  };
  for (const Case& c : cases) {
    auto r = asm6502::assemble(c.text, {}, {});
    ASSERT_FALSE(r) << c.text;
    if (c.sentence) {
      EXPECT_EQ(r.error(), std::string(c.sentence));
    }
    EXPECT_EQ(r.error().kind(), c.kind) << c.text;
    EXPECT_EQ(r.error().detail(), c.detail) << c.text;
  }
}

TEST(RefusalKinds, APassedOnRefusalKeepsItsKindAndAnAddedPlaceDropsItUnlessReworded) {
  const morvane::Refusal first("65 command rows > 64", RefusalKind::command_rows);
  morvane::Result<int> passed = morvane::fail(first);
  EXPECT_EQ(passed.error().kind(), RefusalKind::command_rows);
  morvane::Result<int> placed = morvane::fail("song: " + first);
  EXPECT_EQ(placed.error().kind(), RefusalKind::other);
  EXPECT_EQ(placed.error(), "song: 65 command rows > 64");
  morvane::Result<int> reworded = morvane::fail(first.reworded("song: " + first));
  EXPECT_EQ(reworded.error().kind(), RefusalKind::command_rows);
  EXPECT_EQ(reworded.error(), "song: 65 command rows > 64");
}

// The messages of the source's `.assert` lines: the last quoted text of each.
std::set<std::string> assert_messages(std::string_view source) {
  std::set<std::string> out;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(at, end - at);
    at = end + 1;
    std::size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos || !line.substr(lead).starts_with(".assert")) continue;
    std::size_t close = line.rfind('"');
    if (close == std::string_view::npos || close == 0) continue;
    std::size_t open = line.rfind('"', close - 1);
    if (open == std::string_view::npos) continue;
    out.emplace(line.substr(open + 1, close - open - 1));
  }
  return out;
}

TEST(RefusalKinds, EveryAssertionTheSearchesKnowIsOneThePlayerSourceMakes) {
  // A message reworded in the source alone would leave the command pad, the SEQ_ABS fallback or
  // the blob's moves never tried: the export refused where a placement exists.
  const std::set<std::string> messages = assert_messages(player::player3_source());
  ASSERT_GT(messages.size(), 20u);
  std::vector<std::string> known = {pack3::kBlobAssertion};
  for (const pack3::export_::PageRule& r : pack3::export_::page_rules()) known.emplace_back(r.text);
  for (const char* t : pack3::export_::seq_abs_assertions()) known.emplace_back(t);
  for (const std::string& k : known) EXPECT_TRUE(messages.count(k)) << "no `.assert` says: " << k;
}

}  // namespace
