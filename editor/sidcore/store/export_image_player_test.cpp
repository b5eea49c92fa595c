// The export's player on the live engine: a song laid out as its PSID export lays it out plays,
// frame for frame, the SID writes of the exported file itself run on the CPU as a SID player
// runs it (init once, then play as often a frame as the header and CIA timer ask).
#include <gtest/gtest.h>

#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/m6502/psid.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/file_preview.h"
#include "sidcore/store/image_backend.h"

namespace {

using engine::testing::Frame;
using engine::testing::Run;

Run live_run(engine::LivePlayer& player, std::size_t frames) {
  Run run;
  for (const auto& w : player.writes()) run.init.emplace_back(w.reg, w.value);
  for (std::size_t f = 0; f < frames; ++f) {
    player.play_frame();
    Frame w;
    for (const auto& x : player.writes()) w.emplace_back(x.reg, x.value);
    run.frames.push_back(std::move(w));
  }
  if (!player.fault().empty()) run.error = std::string(player.fault());
  return run;
}

// Plays the song three times over (its loop included) both ways and compares every frame.
void expect_plays_its_psid(const Song& song, const char* name) {
  SCOPED_TRACE(name);
  auto files = pack3::export_::build_sid(song, name, pack3::default_main_pass(), lib::trace_probe,
                                         lib::seek_memory);
  ASSERT_TRUE(files) << files.error();
  auto made = lib::export_image_player(song);
  ASSERT_TRUE(made) << made.error();
  engine::LivePlayer& player = **made;
  // The same image at the same place: the file's bytes (but the timer stub a multispeed file
  // ends with) are the player's memory from the load address on, and play is the file's play.
  auto file = cpu6502::load_psid(files->sid);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->load, player.image()->player_addr);
  EXPECT_EQ(file->play, player.routines().play);
  const std::size_t stub = player.calls_per_frame() >= 2 ? pack3::timer_stub(2, 0).size() : 0;
  ASSERT_GT(file->data.size(), stub);
  for (std::size_t i = 0; i + stub < file->data.size(); ++i)
    ASSERT_EQ(file->data[i], player.image()->memory[file->load + i]) << "byte " << i;
  const std::size_t frames = std::size_t{song.end_tick()} * 3 * 8 + 200;
  const Run live = live_run(player, frames);
  ASSERT_TRUE(live.error.empty()) << live.error;
  const Run exported = engine::testing::run_psid(files->sid, frames);
  ASSERT_TRUE(exported.error.empty()) << exported.error;
  EXPECT_EQ(live.init, exported.init);
  ASSERT_EQ(live.frames.size(), exported.frames.size());
  std::size_t gates = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(live.frames[f], exported.frames[f]) << "frame " << f;
    for (const auto& [reg, value] : live.frames[f])
      if ((reg == 4 || reg == 11 || reg == 18) && (value & 1)) ++gates;
  }
  EXPECT_GT(gates, 20u) << "the notes really play";
}

TEST(ExportImagePlayer, PlaysFrameForFrameWhatItsPsidPlays) {
  const Song tune = engine::testing::melody_song();
  expect_plays_its_psid(tune, "the whole song");
  // The locators on: the export plays the song cut to its locator range, from a start point
  // whose state the whole song's player reaches there, looping at the loop point.
  Song cut = tune;
  cut.loop_on = true;
  cut.loop_a = 10;
  cut.loop_r = 20;
  cut.loop_b = 50;
  expect_plays_its_psid(cut, "locators, loop point after the start");
  cut.loop_r = 4;
  expect_plays_its_psid(cut, "locators, loop point before the start");
  // The export settings: another base and zero page, the plain (not compact) layout.
  Song moved = tune;
  moved.export_.base = 0x2000;
  moved.export_.zp = 0x40;
  moved.export_.compact = false;
  expect_plays_its_psid(moved, "base $2000, zero page $40, not compact");
  // Two calls a frame: the file's timer stub sets CIA 1 for the SID player's second call.
  Song twice = tune;
  twice.params.multispeed_mode = 0;
  twice.params.multispeed = 2;
  expect_plays_its_psid(twice, "two calls a frame");
}

// The compact export keeps only the frequency entries the song's notes read; a note struck live
// on its player could read past them, so that player takes none. The plain layout keeps the
// whole table and plays the same live note.
TEST(ExportImagePlayer, TakesNoLiveNotesWhereItsFrequencyTableIsCut) {
  Song song = engine::testing::melody_song();
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "compact" : "plain layout");
    song.export_.compact = compact;
    auto struck = engine::LivePlayer::for_export_image(song), alone = engine::LivePlayer::for_export_image(song);
    ASSERT_TRUE(struck && alone);
    EXPECT_EQ((*struck)->image()->freq_trimmed, compact);
    for (int f = 0; f < 4; ++f) (*struck)->play_frame(), (*alone)->play_frame();
    (*struck)->live_note(0, 0x70, 1, 0);  // far above the melody's notes
    if (compact) {
      EXPECT_FALSE((*struck)->live_tie(1, 0x70));
    }
    (*struck)->play_frame();
    (*alone)->play_frame();
    const auto writes = [](const engine::LivePlayer& p) {
      std::vector<std::pair<uint8_t, uint8_t>> out;
      for (const auto& w : p.writes()) out.emplace_back(w.reg, w.value);
      return out;
    };
    const uint16_t note = static_cast<uint16_t>((*struck)->vars().v_note);
    if (compact) {
      EXPECT_EQ(writes(**struck), writes(**alone));
      EXPECT_EQ((*struck)->peek(note), (*alone)->peek(note));
    } else {
      EXPECT_NE(writes(**struck), writes(**alone));
    }
  }
}

TEST(ExportImagePlayer, TheLayoutsRefusalIsTheSentence) {
  Song song = engine::testing::melody_song();
  song.export_.zp = 0x01;
  auto made = engine::LivePlayer::for_export_image(song);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(),
            "zero page $01: $00/$01 is the 6510's I/O port, which the player's pointer would "
            "overwrite -- use $02-$fe");
}

}  // namespace
