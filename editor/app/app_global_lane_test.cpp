// The Global automation lane typed in the Tracker on a song whose voice 1 holds no clip: its VOL
// and TMP are heard in the exported .sid run on the 6502; an event after the song's end is named
// on the Capacity page.
#include "app/app_testing.h"

#include "views/pages/caps_page.h"
#include "views/pages/export_window.h"
#include "views/pages/settings_page.h"
#include "views/tracker/tracker.h"

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/m6502/psid.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

using testing::Driver;
using testing::song_now;

// A 32-step pattern with C-4, C-5 and C-6 on steps 0, 8 and 16, placed on voice 2 alone; voices 1 and 3 are
// empty.
void voice_two_only() {
  lib::edit_song("Voice 2 only", [](Song& s) {
    testing::one_pattern_on_voice_1(s);
    s.pool[0][0] = 49;
    s.pool[0][8 * STEP_BYTES] = 61;
    s.pool[0][16 * STEP_BYTES] = 73;
    s.arrangement[1] = s.arrangement[0];
    s.arrangement[0].clear();
    s.loop_on = false;
    s.params.speed = 6;
    s.params.swing = 0;
  });
}

// The Tracker open on that song with its automation columns shown.
void open_tracker(Driver& d) {
  d.frames(2);
  voice_two_only();
  d.frame();
  if (d.app().tabs.view != EditorMode::Tracker) {
    ASSERT_TRUE(d.click("Tracker"));
  }
  d.frames(2);
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  ASSERT_TRUE(d.app().tracker);
  d.app().tracker->show_automation = true;
  d.frames(2);
}

SDL_Keycode hex_key(char c) {
  return c <= '9' ? SDL_Keycode(SDLK_0 + (c - '0')) : SDL_Keycode(SDLK_a + (c - 'A'));
}

// Types a command on the Global lane at `row`: its type digit, then p1's two digits.
void type_global(Driver& d, uint32_t row, char kind, const char* p1) {
  auto at = [&](uint8_t column) {
    d.app().tracker->cursor = {1, column, row};
    d.app().transport.playhead = row;
    d.frame();
  };
  at(8);
  d.key(hex_key(kind));
  at(9);
  for (const char* c = p1; *c; ++c) d.key(hex_key(*c));
  d.frames(2);
}

// The .sid File > Export... writes into `folder`, read back.
std::vector<uint8_t> exported_sid(Driver& d, const std::filesystem::path& folder) {
  d.app().settings.export_kind = uint8_t(pages::ExportTarget::Sid);
  d.app().files.export_window_requested = true;
  d.frames(3);
  pages::ExportWindow* w = d.app().files.export_window.get();
  if (!w) {
    ADD_FAILURE() << "no export window";
    return {};
  }
  w->folder = folder;
  w->name = "global";
  d.frames(2);
  d.click_at(w->drawn.export_button);
  const std::filesystem::path sid = folder / "global.sid";
  EXPECT_TRUE(
      d.frames_until([&] { return std::filesystem::exists(sid) && std::filesystem::file_size(sid) > 0x7C; }));
  d.frames(3);
  std::ifstream in(sid, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The PSID's init with song 0, then `frames` play calls: every SID write of each frame.
std::vector<std::vector<cpu6502::RegWrite>> run_sid(const std::vector<uint8_t>& bytes, int frames) {
  std::vector<std::vector<cpu6502::RegWrite>> out;
  auto f = cpu6502::load_psid(bytes);
  if (!f) {
    ADD_FAILURE() << f.error();
    return out;
  }
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  f->copy_into(*mem);
  cpu6502::Cpu6502 cpu;
  cpu.a = 0;
  EXPECT_TRUE(cpu.run_call(*mem, f->init));
  for (int i = 0; i < frames; ++i) {
    mem->log.clear();
    EXPECT_TRUE(cpu.run_call(*mem, f->play));
    out.push_back(mem->log);
  }
  return out;
}

// A VOL 05 and a TMP 03 typed on the Global lane on rows 2 and 4 of a song that only voice 2
// plays: the exported song's $d418 volume turns 5 on tick 2, and voice 2's notes on steps 8 and
// 16 start 8 ticks of 3 frames apart, not of the song's 6.
TEST(AppGlobalLane, VolumeAndTempoTypedOnTheGlobalLaneAreHeardWhenVoiceOneIsEmpty) {
  testing::TempFolder out("morvane-global-");
  ASSERT_FALSE(out.path.empty());
  Driver d;
  open_tracker(d);
  type_global(d, 2, '2', "05");
  type_global(d, 4, '1', "03");
  ASSERT_EQ(song_now().automation[3], (std::vector<LaneEvent>{{2, CMD_VOL, 5, 0}, {4, CMD_TMP, 3, 0}}));
  ASSERT_FALSE(lib::pack_error()) << *lib::pack_error();
  d.app().tabs.view = EditorMode::Daw;
  d.frames(2);
  const auto frames = run_sid(exported_sid(d, out.path), 120);
  ASSERT_EQ(frames.size(), 120u);
  std::optional<uint8_t> volume;  // after each frame
  std::vector<std::optional<uint8_t>> volumes;
  std::vector<std::size_t> pitch_at;  // the frames voice 2's frequency takes a new value
  std::optional<uint8_t> pitch;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (const cpu6502::RegWrite& w : frames[f]) {
      if (w.reg == 0x18) volume = w.value & 0x0F;
      if (w.reg == 8 && w.value != pitch) {
        if (pitch) pitch_at.push_back(f);
        pitch = w.value;
      }
    }
    volumes.push_back(volume);
  }
  EXPECT_EQ(volumes[6], std::optional<uint8_t>(15)) << "tick 1: the song's volume";
  EXPECT_EQ(volumes[17], std::optional<uint8_t>(5)) << "tick 2 on";
  ASSERT_GE(pitch_at.size(), 2u);
  EXPECT_EQ(pitch_at[1] - pitch_at[0], 8u * 3u);
}

TEST(AppGlobalLane, AnEventAfterTheSongsEndIsNamedOnTheCapacityPage) {
  Driver d;
  open_tracker(d);
  lib::edit_song("Late volume", [](Song& s) { s.automation[3] = {{40, CMD_VOL, 5, 0}}; });
  ASSERT_TRUE(d.frames_until_image_taken());
  d.app().open_tab(kTabCapacity);
  d.frames(3);
  ASSERT_TRUE(d.app().caps_page);
  const auto& lines = d.app().caps_page->lines;
  const std::string want =
      "Not heard: the Global lane's VOL at tick 40, where no voice with room for it plays. Past its last "
      "clip a "
      "voice plays nothing, unless the song loops to its end, and a voice plays two commands a tick at most.";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.first == want; }))
      << "the Capacity page names the dropped VOL";

  // Moved inside voice 2's clip, it is heard and the line goes.
  lib::edit_song("Volume in the clip", [](Song& s) { s.automation[3] = {{20, CMD_VOL, 5, 0}}; });
  ASSERT_TRUE(d.frames_until_image_taken());
  d.frames(3);
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                           [](const auto& l) { return l.first.starts_with("Not heard"); }));
}

// Several events: the count and the first of them, a voice's own lane named by its voice.
TEST(AppGlobalLane, TheCapacityLineCountsTheEventsAndNamesTheFirst) {
  EXPECT_EQ(
      pages::caps_unplayed_line({{2, CMD_VOL, 5}, {3, CMD_TMP, 40}}),
      "Not heard: 2 automation lane events, the first V3's VOL at tick 5, where no voice with room for them "
      "plays. Past its last clip a voice plays nothing, unless the song loops to its end, and a voice plays "
      "two commands a tick at most.");
  EXPECT_EQ(pages::caps_unplayed_line({}), "");
}

}  // namespace
}  // namespace app
