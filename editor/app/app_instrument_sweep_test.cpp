// The instrument's pulse and filter sweeps on the real App: what the chip is given frame by frame
// in the Frames view's run when a sweep reaches Min 0 or Max at the top of its range, and the
// pulse curve editor's first points against the same run.
#include "app/app_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"
#include "views/curve/curve_editor.h"
#include "views/instrument/instrument_page.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/render/analysis/still.h"
#include "sidcore/song/song.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

using testing::Driver;

// Opens the instrument editor and the frames view with instrument 0's note held `hold` steps and
// waits for the run the view shows.
const still::StillRun& sweep_run(Driver& d, uint32_t hold) {
  signal_host(d.app()).view.hold = hold;
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  EXPECT_TRUE(d.app().toolbar);
  d.click_at(*d.app().toolbar->control("tb_frames"));
  SignalHost& h = *d.app().signal_host;
  EXPECT_TRUE(d.frames_until([&] { return h.frames_last.has_value() && !h.still_rx && h.still_run; }))
      << h.still_error.value_or("");
  return *h.still_run;
}

// The pulse width of the run's voice and the filter cutoff's high byte on frame f of the note.
uint16_t sweep_chip_pulse(const still::StillRun& run, size_t f) {
  const auto& r = run.frames[size_t(run.note_frame) + f].regs;
  const size_t v = size_t(run.voice) * 7;
  return uint16_t((r[v + 3] & 0x0F) << 8 | r[v + 2]);
}
uint16_t sweep_chip_cutoff(const still::StillRun& run, size_t f) {
  return run.frames[size_t(run.note_frame) + f].regs[0x16];
}

std::string sweep_hex_list(const std::vector<uint16_t>& v) {
  std::string out;
  for (uint16_t x : v) {
    char b[8];
    std::snprintf(b, sizeof b, " %03X", x);
    out += b;
  }
  return out;
}

// Runs of equal values made one: the player leaves the pulse width alone on the frames it reads
// the next step of the pattern, so a width can stand for two frames there.
std::vector<uint16_t> sweep_runs(const std::vector<uint16_t>& v) {
  std::vector<uint16_t> out;
  for (uint16_t x : v)
    if (out.empty() || out.back() != x) out.push_back(x);
  return out;
}

// Instrument 0's note with a sweep, frame by frame on the chip. The sweep turns back where it
// passes Min or Max (the value it reached standing), or holds at the bound with Latch; a step
// that would pass $000/$FFF (pulse) or 0/255 (cutoff) stops there. Nothing wraps round. The
// expected values are worked out by hand from the knobs; the pulse's begin on frame 1 with its
// Start, the cutoff's with its first step.
TEST(InstrumentSweep, ASweepTurnsOrHoldsAtItsBoundsOnTheChip) {
  struct Case {
    const char* what;
    uint8_t slot;                   // 2 pulse, 3 cutoff
    std::array<uint16_t, 4> knobs;  // Min, Max, Rate, Start
    uint8_t flags;                  // 2 downward, 4 latch
    std::vector<uint16_t> want;
  };
  const Case cases[] = {
      {"cutoff up, Reverse, Min 0: bounces off 0",
       3,
       {0x00, 0x80, 0x13, 0x6E},
       0,
       {0x81, 0x6E, 0x5B, 0x48, 0x35, 0x22, 0x0F, 0x00, 0x13, 0x26, 0x39, 0x4C, 0x5F, 0x72, 0x85, 0x72,
        0x5F}},
      {"cutoff down, Latch, Min 0: holds at 0",
       3,
       {0x00, 0xF0, 0x20, 0x30},
       6,
       {0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"cutoff up, Latch, Max FF: holds at FF",
       3,
       {0x10, 0xFF, 0x30, 0xE0},
       4,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"cutoff up, Reverse, Max FF: turns at FF",
       3,
       {0x40, 0xFF, 0x30, 0xC0},
       0,
       {0xF0, 0xFF, 0xCF, 0x9F, 0x6F, 0x3F, 0x6F, 0x9F, 0xCF, 0xFF, 0xCF, 0x9F}},
      {"pulse down, Min 0: bounces off $000",
       2,
       {0x000, 0xE00, 0x300, 0x800},
       2,
       {0x800, 0x500, 0x200, 0x000, 0x300, 0x600, 0x900, 0xC00, 0xF00, 0xC00, 0x900, 0x600, 0x300, 0x000,
        0x300}},
      {"pulse up, Max $FFF: turns at $FFF",
       2,
       {0x100, 0xFFF, 0x500, 0xC00},
       0,
       {0xC00, 0xFFF, 0xAFF, 0x5FF, 0x0FF, 0x5FF, 0xAFF, 0xFFF, 0xAFF, 0x5FF}},
      {"pulse rate past both ends: $000 and $FFF",
       2,
       {0x000, 0xFFF, 0x900, 0x800},
       0,
       {0x800, 0xFFF, 0x6FF, 0x000, 0x900, 0xFFF, 0x6FF, 0x000, 0x900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SignalPathReset reset;
    Driver d;
    lib::edit_song("Sweep", [&](Song& s) {
      auto r = s.set_instr_sweep(0, c.slot, c.knobs, c.flags);
      ASSERT_TRUE(r.has_value()) << r.error();
      s.instruments[0][15] |= 0x80;  // the voice through the filter
    });
    const still::StillRun& run = sweep_run(d, 40);
    const bool pulse = c.slot == 2;
    std::vector<uint16_t> chip;
    for (size_t f = 1; f < 60 && run.note_frame + f < run.frames.size(); ++f)
      chip.push_back(pulse ? sweep_chip_pulse(run, f) : sweep_chip_cutoff(run, f));
    if (pulse) chip = sweep_runs(chip);
    ASSERT_GE(chip.size(), c.want.size()) << sweep_hex_list(chip);
    chip.resize(c.want.size());
    EXPECT_EQ(sweep_hex_list(chip), sweep_hex_list(pulse ? sweep_runs(c.want) : c.want));
  }
}

// The pulse curve editor shows a sweep's curve from the instrument's PW Start, where the player
// begins it: its values are the widths the Frames view's run gives the chip.
TEST(InstrumentSweep, ThePulseCurveIsDrawnFromItsStartAsTheChipPlaysIt) {
  testing::SignalPathReset reset;
  Driver d;
  lib::edit_song("Sweep", [](Song& s) {
    auto r = s.set_instr_sweep(0, 2, {0x200, 0xE00, 0x35C, 0x800}, 0);
    ASSERT_TRUE(r.has_value()) << r.error();
  });
  const still::StillRun& run = sweep_run(d, 40);
  std::optional<curve::CurveData> c = curve::read_curve(0, 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->start, 0x800) << "the curve goes on from the PW Start";
  ASSERT_FALSE(c->trace.row_start_values.empty());
  EXPECT_EQ(c->trace.row_start_values[0], sweep_chip_pulse(run, 1)) << "the note's first width";
  // Frame 1 holds the Start; the curve's frame k is the chip's frame k + 2.
  std::vector<uint16_t> chip, drawn;
  for (size_t f = 2; f < 40 && run.note_frame + f < run.frames.size(); ++f)
    chip.push_back(sweep_chip_pulse(run, f));
  for (size_t k = 0; k < c->trace.values.size() && k < 30; ++k) drawn.push_back(uint16_t(c->trace.values[k]));
  chip = sweep_runs(chip), drawn = sweep_runs(drawn);
  ASSERT_GE(chip.size(), 8u);
  ASSERT_GE(drawn.size(), 8u);
  chip.resize(8), drawn.resize(8);
  EXPECT_EQ(sweep_hex_list(drawn), sweep_hex_list(chip));
  // The first dot sits on the curve's first value, the chip's width on the frame after the Start.
  EXPECT_EQ(song::curve_row_point(c->trace, 0, false).second, sweep_chip_pulse(run, 2));
}

}  // namespace
}  // namespace app
