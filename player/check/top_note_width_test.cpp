// The semitone width at the frequency table's top note: a note-relative vibrato depth and a
// calculated speed entry take the width at the note, freq[n + 1] - freq[n], and note 127 has no
// entry above it, so its width is 0 (an entry past the table counts as 0, a negative width as 0).
// Both go unmoved there, in the preview's image, in the compact export and in the plain export
// that builds the table in RAM, and all of them write alike; at note 60 the same effects move
// by the width there.
#include "player/check/random_song_testing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

constexpr uint8_t kLow = 60, kTop = 127;
constexpr int8_t kTranspose = 32;  // the clips' notes 28 and 95 play entries 60 and 127
constexpr uint32_t kSteps = 16;    // the low note at step 0, the top note at step 8

void put_top_step(std::vector<uint8_t>& steps, size_t i, uint8_t note, uint8_t instr) {
  steps[i * STEP_BYTES] = note;
  steps[i * STEP_BYTES + 2] = instr;
}

struct TopCase {
  const char* name;
  bool vibrato;  // voice 1: a vibrato whose depth follows the note
  bool speed;    // voice 2: a portamento up by a calculated speed entry
};

// Instrument 0 with a vibrato of depth 120 that follows the note (a step of the width itself: an
// exponent of 15, no mantissa), a leg of 4 and no delay; instrument 1 without one. Speed entry 1
// is the width shifted right by 0.
Song top_note_song(const TopCase& c) {
  Song s = Song::new_blank();
  s.add_instrument();
  EXPECT_TRUE(s.set_instr_vibrato(0, {0x84, 120, 0}));
  EXPECT_TRUE(s.set_instr_vibrato(1, {0, 0, 0}));
  s.speeds = {{0x80, 0x00}};
  const auto clip = [&](uint8_t voice, uint8_t instr, bool porta) {
    std::vector<uint8_t> steps(kSteps * STEP_BYTES, 0), cells(kSteps * CMD_BYTES, 0);
    for (size_t k : {size_t{0}, size_t{8}}) {
      put_top_step(steps, k, static_cast<uint8_t>((k ? kTop : kLow) - kTranspose), instr);
      if (porta) cells[k * CMD_BYTES] = CMD_FX, cells[k * CMD_BYTES + 1] = 1, cells[k * CMD_BYTES + 2] = 1;
    }
    EXPECT_TRUE(s.add_clip(voice, 0, steps, cells, kTranspose, "top"));
  };
  if (c.vibrato) clip(0, 0, false);
  if (c.speed) clip(1, 1, true);
  s.loop_b = kSteps;
  return s;
}

// A voice's frequency at each frame's end.
std::vector<uint16_t> top_voice_freqs(const SongRun& run, int voice) {
  std::vector<uint16_t> out;
  uint8_t lo = 0, hi = 0;
  for (const auto& frame : run.frames) {
    for (const cpu6502::RegWrite& w : frame) {
      if (w.reg == 7 * voice) lo = w.value;
      if (w.reg == 7 * voice + 1) hi = w.value;
    }
    out.push_back(static_cast<uint16_t>(lo | hi << 8));
  }
  return out;
}

// Over frames [from, to): the first frequency after the note's own pitch first sounds, less that
// pitch (none when the pitch never sounds or never moves), and whether the pitch sounds at all.
struct TopMoves {
  bool sounds = false;
  std::optional<int> first;
};

TopMoves top_moves_from(const std::vector<uint16_t>& f, uint32_t from, uint32_t to, uint16_t pitch) {
  TopMoves m;
  for (uint32_t i = from; i < to && i < f.size(); ++i) {
    if (!m.sounds) {
      m.sounds = f[i] == pitch;
      continue;
    }
    if (f[i] != pitch) {
      m.first = int(f[i]) - int(pitch);
      break;
    }
  }
  return m;
}

TEST(PlayerTopNote, TheWidthAtNote127IsZeroInEveryImage) {
  const TopCase cases[] = {{"a following vibrato", true, false},
                           {"a calculated portamento", false, true},
                           {"both in one song", true, true}};
  for (const TopCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint8_t gen : {0, 1}) {
      SCOPED_TRACE(gen ? "generated table" : "table in the blob");
      Song s = top_note_song(c);
      s.params.pack_freq_gen = gen;
      const pack3::FrequencyTable table = pack3::song_frequency_table(s.params);
      ASSERT_EQ(table.entry(kTop), 0xFFFF);
      const int low_width = table.entry(kLow + 1) - table.entry(kLow);
      ASSERT_GT(low_width, 0);
      // the preview's image, and the export: compact, or plain where it builds the table
      auto preview = song_image(s);
      ASSERT_TRUE(preview) << preview.error();
      pack3::export_::LayoutOptions o;
      o.compact = gen == 0;
      auto exported = pack3::export_::compact_layout(s, o);
      ASSERT_TRUE(exported) << exported.error();
      for (const pack3::PlayerImage* img : {&*preview, &exported->image}) {
        SCOPED_TRACE(img == &*preview ? "preview" : "export");
        const SongRun run = run_song(*img, 200);
        ASSERT_TRUE(run.error.empty()) << run.error;
        ASSERT_GT(run.tick_frame.size(), kSteps);
        const uint32_t top = run.tick_frame[8], end = run.tick_frame[kSteps];
        for (int v : {0, 1}) {
          if ((v == 0 && !c.vibrato) || (v == 1 && !c.speed)) continue;
          SCOPED_TRACE("voice " + std::to_string(v + 1));
          const std::vector<uint16_t> f = top_voice_freqs(run, v);
          const TopMoves low = top_moves_from(f, 0, top, table.entry(kLow));
          EXPECT_TRUE(low.sounds);
          EXPECT_EQ(low.first, low_width) << "the effect moves by the width at note 60";
          const TopMoves high = top_moves_from(f, top, end, table.entry(kTop));
          EXPECT_TRUE(high.sounds);
          EXPECT_EQ(high.first, std::nullopt) << "the effect moves at note 127";
        }
      }
      const Verdict v = check_song(s, 200);
      EXPECT_TRUE(v.accepted) << v.refusal;
      for (const std::string& fault : v.faults) ADD_FAILURE() << fault;
    }
  }
}

}  // namespace
}  // namespace player::testing
