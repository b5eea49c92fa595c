// GLIDE_LAST: in the compact export a glide whose speed repeats the last glide prefix of its
// sequence is the one byte $b8, which leaves v_newglide as that prefix stored it. A song of
// many glides at one speed, on the real assembler, CPU and chip: the export plays frame for
// frame what the preview plays and what the notes say, and against the same packing with every
// $b8 written out as $b2 and its speed it plays the same writes in fewer bytes.
#include "player/check/compact_build_testing.h"
#include "player/check/frames_testing.h"
#include "player/check/random_song_testing.h"

#include <gtest/gtest.h>

#include "sidcore/pack3/psid/layout.h"

#include <algorithm>
#include <vector>

namespace player::testing {
namespace {

// Voice 0 plays `notes` notes two steps apart, alternating two pitches, every one after the first
// a glide on speed-table entry 1 (or, for `entries` 2, on entries 1 and 2 by turns); voice 1
// the same a fifth lower. The speed entries are byte steps.
Song glide_song(uint32_t notes, uint8_t entries = 1) {
  Song s = Song::new_blank();
  s.params.speed = 6;
  s.speeds = {{0x00, 0x40}, {0x00, 0x18}};
  const uint32_t n = notes * 2;
  for (std::size_t v = 0; v < 2; ++v) {
    std::vector<uint8_t> steps(n * STEP_BYTES, 0), cells(n * CMD_BYTES, 0);
    for (uint32_t k = 0; k < notes; ++k) {
      uint8_t* step = &steps[k * 2 * STEP_BYTES];
      step[0] = static_cast<uint8_t>((k % 2 ? 47 : 40) - 7 * v);
      if (k == 0) continue;
      step[1] = 0x30;  // a glide on a speed-table entry
      step[3] = static_cast<uint8_t>(1 + k % entries);
    }
    EXPECT_TRUE(s.add_clip(v, 0, steps, cells, 0, ""));
  }
  s.loop_b = n;
  return s;
}

// `p`'s sequences with every glide at the last speed written as $b2 and the speed it repeats,
// and the form off: the packing the export would be without it.
pack3::Packed written_out(pack3::Packed p) {
  for (pack3::Bytes& q : p.sequences) {
    pack3::Bytes out;
    uint8_t last = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
      const uint8_t b = q[i];
      if (b == 0xB8) {
        out.insert(out.end(), {0xB2, last});
        continue;
      }
      out.push_back(b);
      const bool operand = b == 0xB0 || (b >= 0xB2 && b <= 0xB7 && b != 0xB4) || b == 0xBF;
      if (operand && i + 1 < q.size()) {
        out.push_back(q[++i]);
        if (b == 0xB2) last = q[i];
      }
    }
    q = std::move(out);
  }
  p.axes.GLIDE_LAST = 0;
  return p;
}

std::size_t count_b8(const pack3::Packed& p) {
  std::size_t n = 0;
  for (const pack3::Bytes& q : p.sequences) n += static_cast<std::size_t>(std::count(q.begin(), q.end(), 0xB8));
  return n;
}

std::size_t sequence_bytes(const pack3::Packed& p) {
  std::size_t n = 0;
  for (const pack3::Bytes& q : p.sequences) n += q.size();
  return n;
}

TEST(GlideAtTheLastSpeed, RepeatedGlideSpeedsAreOneBytePlayingAsThePreviewAndTheNotesSay) {
  struct Case {
    const char* what;
    uint32_t notes;
    uint8_t entries;
    std::size_t repeats;  // glides at the last speed, each a byte less
  };
  // (32 notes on one entry: 31 glides a voice, the first at its speed; two voices share none.
  // On two entries by turns no glide repeats the one before; 6 glides save less than the code.)
  const Case cases[] = {{"32 glides at one speed", 32, 1, 60},
                        {"glides on two entries by turns", 32, 2, 0},
                        {"6 glides at one speed", 7, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Song s = glide_song(c.notes, c.entries);
    const Verdict v = check_song(s, 600);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
    EXPECT_EQ(v.reached.count("GLIDE_LAST"), c.repeats ? 1u : 0u);

    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto layout = pack3::export_::compact_layout(s, compact);
    ASSERT_TRUE(layout) << layout.error();
    pack3::Packed p = layout->image.packed;
    EXPECT_EQ(count_b8(p), c.repeats);
    if (c.repeats == 0) continue;
    // (the state a page up, past the longer sequences; the blob keeps its place)
    ASSERT_TRUE(p.state_addr);
    p.state_addr = static_cast<uint16_t>(*p.state_addr + 0x100);
    const pack3::Packed p0 = written_out(p);
    // (a page down, the player leaves room for the code either way)
    const uint16_t at = static_cast<uint16_t>(layout->image.player_addr - 0x100);
    Machine with = build_at(p, at, {}), without = build_at(p0, at, {});
    const auto writes = calls_of(with, 3000);
    EXPECT_EQ(writes.size(), 3000u);
    EXPECT_TRUE(writes == calls_of(without, 3000)) << "the writes differ";
    EXPECT_EQ(sequence_bytes(p0) - sequence_bytes(p), c.repeats);
    // the form's code: a compare and a branch in the one-prefix fetch, or its path in the chain
    const std::size_t code = code_bytes(with) - code_bytes(without);
    EXPECT_GT(code, 0u);
    EXPECT_LE(code, 14u);
    EXPECT_LT(code_bytes(with) + sequence_bytes(p), code_bytes(without) + sequence_bytes(p0));
  }
}

}  // namespace
}  // namespace player::testing
