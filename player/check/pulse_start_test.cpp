// An instrument's pulse Start on the chip: a note of an instrument whose pulse program begins
// with a ramp starts its pulse width at the instrument's Start, in every rules family, in the
// preview's image and in the compact export alike.
#include "player/check/song_run_testing.h"

#include <gtest/gtest.h>

#include "sidcore/pack3/psid/layout.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// Voice 1's pulse widths (registers 2 and 3 as one word) in the order the player writes them,
// each with its frame, and the first frame its gate rose on.
struct PulseWrites {
  std::vector<uint16_t> pw;
  std::vector<std::size_t> frame;
  std::optional<std::size_t> gate_on;
};

PulseWrites pulse_writes_of(const SongRun& run) {
  PulseWrites t;
  std::array<uint8_t, 25> regs{};
  for (std::size_t f = 0; f < run.frames.size(); ++f) {
    bool wrote = false;
    for (const cpu6502::RegWrite& w : run.frames[f]) {
      if (w.reg == 4 && (w.value & 1) && !t.gate_on) t.gate_on = f;
      if (w.reg < 25) regs[w.reg] = w.value;
      wrote |= w.reg == 2 || w.reg == 3;
    }
    if (wrote) {
      t.pw.push_back(static_cast<uint16_t>(regs[2] | (regs[3] & 0x0F) << 8));
      t.frame.push_back(f);
    }
  }
  return t;
}

// A blank song of the given origin whose instrument 0 plays one long note from step 0.
Song one_note_song(uint8_t origin) {
  Song s = Song::new_blank();
  s.params.origin = origin;
  std::vector<uint8_t> steps(32 * STEP_BYTES, 0);
  steps[0] = 40;
  EXPECT_TRUE(s.add_clip(0, 0, steps, std::vector<uint8_t>(32 * CMD_BYTES, 0), 0, "held").has_value());
  s.loop_b = 64;
  return s;
}

std::string widths_text(const PulseWrites& t) {
  std::string out;
  for (std::size_t k = 0; k < t.pw.size() && k < 6; ++k) {
    char b[24];
    std::snprintf(b, sizeof b, " $%03X (frame %zu)", t.pw[k], t.frame[k]);
    out += b;
  }
  return out;
}

// The first widths the note writes, on the frames about its gate's rise. A pulse sweep of
// Start $800 and rate $40 upward (bounds $200 and $E00): in the GoatTracker family, whose sweep
// curve is steps only, the Start is the note's first width; in the others the sweep's curve
// begins with a jump to its first step, Start plus the rate. A drawn curve of steps of $40
// starts at the Start too; with a Start of 0 in the GoatTracker family the width goes on from
// where the voice left it (0 after init).
TEST(PlayerPulseStart, ANotesPulseWidthBeginsAtTheInstrumentsStart) {
  struct Case {
    const char* what;
    uint8_t origin;
    bool sweep;  // the sweep generator's curve, or a drawn one
    uint16_t start;
    std::array<uint16_t, 3> want;
  };
  const Case cases[] = {
      {"GoatTracker family, sweep", 5, true, 0x800, {0x800, 0x840, 0x880}},
      {"Quillbox family, sweep", 1, true, 0x800, {0x840, 0x880, 0x8C0}},
      {"GoatTracker family, drawn curve", 5, false, 0x800, {0x800, 0x840, 0x880}},
      {"GoatTracker family, drawn curve, Start 0", 5, false, 0, {0x040, 0x080, 0x0C0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song s = one_note_song(c.origin);
    if (c.sweep) {
      ASSERT_TRUE(s.set_instr_sweep(0, 2, {0x200, 0xE00, 0x40, c.start}, 0).has_value());
      ASSERT_EQ(s.instr_slot_kind(0, 2), 0) << "the sweep drives the pulse slot";
    } else {
      ASSERT_TRUE(s.install_curve_rows(0, 2, {CurveRamp{0x40, 100}}, 0).has_value());
      s.instruments[0][15] |= 0x10;
      ASSERT_EQ(s.instr_slot_kind(0, 2), 2) << "the drawn curve plays in the pulse slot";
      s.instr_pw12[0][3] = c.start;
    }
    auto preview = song_image(s);
    ASSERT_TRUE(preview) << preview.error();
    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto exported = pack3::export_::compact_layout(s, compact);
    ASSERT_TRUE(exported) << exported.error();
    for (const pack3::PlayerImage* image : {&*preview, &exported->image}) {
      SCOPED_TRACE(image == &*preview ? "preview" : "compact export");
      const SongRun run = run_song(*image, 40);
      ASSERT_TRUE(run.error.empty()) << run.error;
      const PulseWrites t = pulse_writes_of(run);
      ASSERT_TRUE(t.gate_on);
      ASSERT_GE(t.pw.size(), 3u) << widths_text(t);
      EXPECT_LE(t.frame[0], *t.gate_on + 1) << "the note's first frames write its width";
      EXPECT_GE(t.frame[0] + 1, *t.gate_on) << "the note's first frames write its width";
      for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(t.pw[k], c.want[k]) << "width " << k << " of the note, from the gate's rise on frame "
                                      << *t.gate_on << ":" << widths_text(t);
    }
  }
}

}  // namespace
}  // namespace player::testing
