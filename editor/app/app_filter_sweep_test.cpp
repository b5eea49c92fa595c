// The FILTER panel's sweep in the real App: its Rate knob dragged is the instrument's filter
// sweep rate in one step "Filter sweep".
#include "app/instrument_testing.h"

#include "deckwork/controls/knob.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_panel.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::last_step;

// The face of the first knob labelled `label`: above its label.
std::optional<ImVec2> sweep_knob_face(const Driver& d, std::string_view label, float diameter) {
  const auto all = d.find_all(label);
  if (all.empty()) return std::nullopt;
  const float hl = 5 + deckwork::knob::label_size(diameter);
  return ImVec2((all[0]->a.x + all[0]->b.x) / 2, (all[0]->a.y + all[0]->b.y) / 2 - hl / 2 - diameter / 2);
}

TEST(FilterSweep, TheFilterPanelsRateKnobIsTheSweepsRateInOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("An instrument", [](Song& s) {
    if (s.names.empty()) s.add_instrument();
  });
  testing::open_page(d, 0);
  const uint8_t folds_before = d.app().tabs.layout.folds;
  d.app().tabs.layout.folds = uint8_t(folds_before | 0b01111);  // ENVELOPE, INSTRUMENT, VIBRATO and PULSE folded
  d.frames(3);
  ASSERT_TRUE(lib::sweep_settings(0, 3));
  if (lib::sweep_settings(0, 3)->source != 0) {
    ASSERT_TRUE(d.click("Sweep"));
    d.frames(2);
    EXPECT_EQ(last_step(), "Filter: Sweep");
  }
  ASSERT_EQ(lib::sweep_settings(0, 3)->source, 0);
  const auto rate = sweep_knob_face(d, "Rate", 44);
  ASSERT_TRUE(rate) << "the FILTER panel's Rate knob";
  const auto pulse_before = lib::sweep_settings(0, 2)->values;
  const uint16_t before = lib::sweep_settings(0, 3)->values[2];
  const std::size_t steps = history().size();
  testing::drag(d, *rate, -50, 5, [] {});
  EXPECT_GT(lib::sweep_settings(0, 3)->values[2], before) << "the filter sweep's rate follows the knob";
  EXPECT_EQ(lib::sweep_settings(0, 2)->values, pulse_before) << "the pulse sweep is left alone";
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "Filter sweep");
  d.app().tabs.layout.folds = folds_before;
  d.frames(2);
}

}  // namespace
}  // namespace app
