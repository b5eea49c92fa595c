// The roll's gallery page, shot in a real window under the X display.
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/piano_roll/gallery.h"

#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/style.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace piano_roll {
namespace {

// Draws two rolls in one window for a few frames, captures the screen with an outside tool, and
// counts pixels of known colours in the decoded picture. It needs a display and ImageMagick and
// skips without either.
TEST(Gallery, ClipOfNotesTiesGlidesBendsAndACrowdedLane) {
  // Declared before the shell, so it is destroyed after it.
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  deckwork::ShellOptions o;
  o.size = ImVec2(1200, 700);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  const SampleClip clip = sample_clip(60);
  PianoRoll roll;
  // The sample's marks use rows 0 and 1, and marks on rows beyond the lane count are not laid out.
  roll.lane_rows = 2;
  roll.row_labels = {"Commands", "Velocity"};
  roll.key_root = 0;
  roll.top_pitch = 78;
  roll.px_per_tick = 14;
  roll.locators = {8, 24, 96};
  roll.locator_state = 1;
  roll.key_labels = {{60, "Z"}, {61, "S"}, {62, "X"}};
  roll.key_tints = {{64, Color32::rgb(90, 160, 220)}};
  roll.picked_notes = {clip.notes[3].id, clip.notes[4].id};
  // A sample note's id equals its start tick, so it can serve as the cell's column.
  roll.cursor_cell = Cell{int64_t(clip.notes[6].id), clip.notes[6].pitch};
  roll.bends_shown = true;
  // Below it, close up with bends hidden: sockets, links, lane cells, buttons and mark texts.
  const SampleClip close = sample_clip(12, 3);
  PianoRoll near;
  near.lane_rows = 2;
  near.row_labels = {"Commands", "Velocity"};
  near.key_root = 0;
  near.top_pitch = 70;
  near.row_height = 14;
  near.px_per_tick = 90;
  // Index 1 exists even if no command marks were drawn, because the sample adds one velocity mark
  // for each of its 12 notes.
  near.picked_marks = {close.marks[1].id};
  near.picked_notes = {close.notes[2].id};
  for (int i = 0; i < 6; ++i) {
    (*shell)->pump_events();
    (*shell)->begin_frame();
    deckwork::apply_theme((*shell)->ui().context(), theme);
    (*shell)->set_clear_color(theme.bg);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize((*shell)->size());
    ImGui::Begin("gallery", nullptr, ImGuiWindowFlags_NoDecoration);
    // The first child takes 430 px of height; a size of 0 gives the second one whatever remains.
    ImGui::BeginChild("whole", ImVec2(0, 430));
    PianoRoll::show((*shell)->ui(), roll, RollStyle::from_theme(theme), clip.frame());
    ImGui::EndChild();
    ImGui::BeginChild("close", ImVec2(0, 0));
    PianoRoll::show((*shell)->ui(), near, RollStyle::from_theme(theme), close.frame());
    ImGui::EndChild();
    ImGui::End();
    (*shell)->force_present();
    (*shell)->end_frame();
  }
  // The process id in the name keeps runs going on at the same time from overwriting each other's
  // picture.
  const std::string file = (std::filesystem::temp_directory_path() / ("piano_roll_gallery-" + std::to_string(::getpid()) + ".png")).string();
  // This grabs the root window, so the picture covers the whole display and not just the shell's
  // window.
  ASSERT_EQ(std::system(("import -window root png:" + file + " 2>/dev/null").c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = deckwork::decode_png(bytes);
  ASSERT_TRUE(img) << img.error();
  // The white keys and a note colour are on the picture.
  size_t white_keys = 0, notes = 0;
  for (size_t i = 0; i + 3 < img->rgba.size(); i += 4) {
    const uint8_t* p = &img->rgba[i];
    // Any bright neutral grey counts as a white key here, hence the high minimum below.
    white_keys += p[0] > 190 && p[0] == p[1] && p[1] == p[2];
    // This is the first colour of sample_clip's palette with a tolerance of 5 per channel;
    // changing it there breaks this count.
    notes += std::abs(p[0] - 214) < 6 && std::abs(p[1] - 120) < 6 && std::abs(p[2] - 58) < 6;
  }
  EXPECT_GT(white_keys, 1000u);
  EXPECT_GT(notes, 100u);
}

}  // namespace
}  // namespace piano_roll
