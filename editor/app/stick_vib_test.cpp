// The toolbar's Vib popup in the real App: its grid of the Rate and Depth fields with the
// "follows the note" switch sets the vibrato the mod wheel plays, in the engine and in midi.txt.
#include "app/app_clip_testing.h"
#include "app/instrument_testing.h"

#include "sidcore/store/lib_engine.h"
#include "views/toolbar/toolbar.h"

#include <gtest/gtest.h>

#include <fstream>

namespace app {
namespace {

using testing::Driver;

// The stick vibrato put back as it was when the test began.
struct StickVibKept {
  Driver& d;
  const std::array<uint8_t, 2> was = lib::stick_vibrato();
  ~StickVibKept() {
    lib::set_stick_vibrato(was[0], was[1]);
    if (d.app().toolbar) d.app().toolbar->stick_vib = was;
    d.frame();
  }
};

ImRect vib_control(Driver& d, const std::string& id) {
  const auto r = d.app().toolbar->control(id);
  EXPECT_TRUE(r) << id;
  return r.value_or(ImRect());
}

std::string stick_vib_line(const std::filesystem::path& midi_txt) {
  std::ifstream in(midi_txt);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("stick_vib ", 0) == 0) return line;
  return {};
}

TEST(StickVibPopup, TheGridSetsRateDepthAndFollowsForTheEngineAndMidiTxt) {
  testing::TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(2);
  const StickVibKept kept{d};
  lib::set_stick_vibrato(0x88, 0x58);
  d.app().toolbar->stick_vib = {0x88, 0x58};
  d.frame();
  d.click_at(vib_control(d, "vib"));
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar->control("vib rate")) << "the popup is open";
  EXPECT_NE(d.find("rate (leg)"), nullptr);
  EXPECT_NE(d.find("depth"), nullptr);
  EXPECT_NE(d.find("follows the note"), nullptr);
  // Rate 8 and depth 88 following the note: a period of 16 frames and a swing of 51 cents.
  EXPECT_NE(d.find("period 16 frames, swing 51 cents"), nullptr);

  testing::type_into_field(d, vib_control(d, "vib rate"), "12");
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{0x80 | 12, 88})) << "the leg, still following the note";
  EXPECT_EQ(stick_vib_line(cfg.dir() / "midi.txt"), "stick_vib 140 88");

  // Off: a fixed step, the depth kept as it stands; the readout is at A-4.
  d.click_at(vib_control(d, "vib follows"));
  d.frames(2);
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{12, 88}));
  EXPECT_NE(d.find("period 24 frames, swing 228 cents at A-4"), nullptr);
  testing::type_into_field(d, vib_control(d, "vib depth"), "200");
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{12, 200})) << "a fixed depth takes 0..255";

  // Back on: the depth is clamped to 127, no conversion.
  d.click_at(vib_control(d, "vib follows"));
  d.frames(2);
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{0x80 | 12, 127}));
  EXPECT_EQ(d.app().toolbar->stick_vib, lib::stick_vibrato());
  EXPECT_EQ(stick_vib_line(cfg.dir() / "midi.txt"), "stick_vib 140 127");
}

TEST(StickVibPopup, TheVibButtonShowsTheStickVibratoThatMidiTxtSets) {
  testing::TempConfig cfg;
  {
    std::ofstream out(cfg.dir() / "midi.txt");
    out << "bend_range 2\nstick_vib 130 40\n";
  }
  Driver d(cfg.dir());
  const StickVibKept kept{d};
  d.frames(4);
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{130, 40})) << "the file's vibrato reaches the engine";
  EXPECT_EQ(d.app().toolbar->stick_vib, (std::array<uint8_t, 2>{130, 40})) << "and the toolbar keeps it";
  EXPECT_EQ(stick_vib_line(cfg.dir() / "midi.txt"), "stick_vib 130 40") << "the file is left as it was";
}

// The mod strip of the piano-keys bar, from where its "mod" label is painted: 22 wide, 62 high
// from 6 below the band's top (as the bar draws it).
std::optional<ImRect> mod_strip(Driver& d) {
  const deckwork::PaintRecord* bend = d.find("bend");
  if (!bend) return std::nullopt;
  const float y0 = bend->a.y - 70;
  return ImRect(36, y0 + 6, 58, y0 + 68);
}

TEST(StickVibPopup, WithTheModStripRaisedAHeldNoteWobblesWithTheVibsLegAndDepth) {
  testing::TempConfig cfg;
  Driver d(cfg.dir());
  const StickVibKept kept{d};
  testing::open_page(d, 0);
  lib::VibratoSettings own = lib::vibrato_settings(0);
  ASSERT_TRUE(own.vibrato[0] == 0 || own.vibrato[1] == 0) << "the instrument plays no Vibrato of its own (depth 0)";
  // The Vib set in its popup: a leg of 5 frames, a fixed step of 88 a frame.
  d.click_at(vib_control(d, "vib"));
  d.frames(2);
  testing::type_into_field(d, vib_control(d, "vib rate"), "5");
  if (lib::stick_vibrato()[0] & 0x80) {
    d.click_at(vib_control(d, "vib follows"));
    d.frames(2);
  }
  testing::type_into_field(d, vib_control(d, "vib depth"), "88");
  ASSERT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{5, 88}));
  ASSERT_TRUE(d.click("Instruments")) << "a click beside the popup closes it";
  d.frames(2);
  ASSERT_FALSE(d.app().toolbar->control("vib rate"));
  ASSERT_TRUE(d.frames_until_image_taken());
  const std::optional<ImRect> mod = mod_strip(d);
  ASSERT_TRUE(mod) << "the piano-keys bar with the instrument editor";

  const testing::FrameTap tap;
  const ImVec2 top(mod->GetCenter().x, mod->Min.y + 2);
  d.move(top);
  d.frame();
  d.button(true, top);
  ASSERT_TRUE(d.frames_until([] { return lib::CONTROL.stick_on.load() == 1; }, 5000)) << "the stick raised";
  d.push_key_event(true, SDLK_z);
  auto freqs = [&] { return testing::gated_voice1_freqs(tap); };
  const bool held = d.frames_until([&] { return freqs().size() >= 150; }, 30000);
  d.push_key_event(false, SDLK_z);
  d.button(false, top);
  d.frames(2);
  ASSERT_TRUE(held);
  const std::vector<int> f = freqs();
  const std::vector<std::size_t> peaks = testing::frequency_peaks(f, 20);
  ASSERT_GE(peaks.size(), 3u) << "the frequency wobbles";
  for (std::size_t k = 1; k < peaks.size(); ++k) EXPECT_NEAR(double(peaks[k] - peaks[k - 1]), 10.0, 1.0) << "two legs of 5";
  // A fixed step: 88 added each frame for a leg of 5 frames, peak to peak.
  const auto [lo, hi] = std::minmax_element(f.begin() + 20, f.end());
  EXPECT_NEAR(*hi - *lo, 5 * 88, 5 * 88 * 0.25);
}

}  // namespace
}  // namespace app
