// The compact export's wave-start variants: an instrument whose record differs from another's
// only in where its wave program starts plays as that record, each of its notes a command row
// with its start (the note start runs it after setting the record's own). A song alternating
// two such instruments note by note, on the real assembler, CPU and chip: the export plays
// frame for frame what the preview plays and what the notes say, the same writes as the export
// without the form, in fewer bytes.
#include "player/check/random_song_testing.h"
#include "player/check/sid_call_testing.h"
#include "player/check/song_run_testing.h"
#include "player/check/start_variants_testing.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"
#include "sidcore/pack3/psid/layout.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

namespace player::testing {
namespace {

// Voice 0 plays `notes` notes two steps apart, by turns instrument 0 (a fifth chord program)
// and instrument 1 (the same instrument with an octave chord program); `tie` ties every fourth
// note of instrument 1, which keeps its wave program and so cannot take the command row. Voice
// 1 plays instrument 2, of another envelope, with an attack/decay command now and then (as the
// songs that carry such variants hold commands and instrument tables already).
Song alternating_song(uint32_t notes, bool tie = false) {
  Song s = Song::new_blank();
  s.params.speed = 6;
  s.add_instrument();
  s.add_instrument();
  s.instruments[1] = s.instruments[0];
  s.instr_gt[1] = s.instr_gt[0];
  s.instruments[2][4] = 0x2A;
  s.write_chord_lane(0, 0, {0, 7});
  s.write_chord_lane(1, 0, {0, 12});
  const uint32_t n = notes * 2;
  for (std::size_t v = 0; v < 2; ++v) {
    std::vector<uint8_t> steps(n * STEP_BYTES, 0), cells(n * CMD_BYTES, 0);
    for (uint32_t k = 0; k < notes; ++k) {
      uint8_t* step = &steps[k * 2 * STEP_BYTES];
      step[0] = static_cast<uint8_t>(40 + k % 5 - 12 * v);
      step[2] = static_cast<uint8_t>(v == 0 ? k % 2 : 2);
      if (v == 0 && tie && k % 4 == 3) step[1] = 0x80;
      if (v == 1 && k % 8 == 5) std::copy_n(std::array<uint8_t, 3>{CMD_AD, 0x19, 0}.begin(), 3, &cells[k * 2 * CMD_BYTES]);
    }
    EXPECT_TRUE(s.add_clip(v, 0, steps, cells, 0, ""));
  }
  s.loop_b = n;
  return s;
}

TEST(WaveStartVariants, AVariantPlaysAsItsBaseRecordWithItsStartInFewerBytes) {
  struct Case {
    const char* what;
    Song song;
    bool shared;
  };
  // Under the Instruments multispeed, instrument 1's wave program steps twice a frame where
  // instrument 0's steps once: played as instrument 0's record it would step once.
  Song own_rate = alternating_song(48);
  own_rate.params.multispeed_mode = 1;
  own_rate.params.voice_rates = {1, 1, 1};
  EXPECT_TRUE(own_rate.set_instr_rate(1, 0, 2));
  const Case cases[] = {{"48 notes by turns", alternating_song(48), true},
                        {"a tied note of the variant", alternating_song(48, true), false},
                        {"a wave program at a lane rate of its own", own_rate, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdict v = check_song(c.song, 600);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
    auto with = start_forms_export(c.song, true, true), without = start_forms_export(c.song, false, true);
    ASSERT_TRUE(with) << with.error();
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(without->image.packed.wave_start_variants, 0u);
    if (!c.shared) {
      EXPECT_EQ(with->image.packed.wave_start_variants, 0u);
      continue;
    }
    const pack3::Packed& p = with->image.packed;
    EXPECT_EQ(p.wave_start_variants, 1u);
    EXPECT_TRUE(std::any_of(p.command_rows.begin(), p.command_rows.end(),
                            [](const pack3::PlayerCommandRow& r) { return r.handler == 17; }))
        << "the variant's start is a wave-program command row";
    expect_one_record_fewer_playing_alike(*with, *without);
  }
}

// Instruments 0 and 1 route their voice through the filter and differ only in their chord
// programs. Voice 0 plays them by turns, a note each two steps, and between the notes a filter
// command that takes every voice out of the filter; voice 1 plays instrument 2. Each note of voice
// 0 names its instrument, whose routing puts the voice back in on the note's tick, in both
// images, though the compact export may play instrument 1 as instrument 0's record.
TEST(WaveStartVariants, AVariantsNoteAfterItsBaseRecordTakesItsRoutingAgain) {
  constexpr uint32_t kNotes = 48, kLen = 2 * kNotes;
  Song s = alternating_song(1);  // (its instruments; the clips are replaced below)
  s.params.speed = 3;
  s.instruments[0][15] |= 0x80;
  s.instruments[1] = s.instruments[0];
  std::vector<uint8_t> steps(kLen * STEP_BYTES, 0), cells(kLen * CMD_BYTES, 0);
  std::vector<uint8_t> steps1(kLen * STEP_BYTES, 0), cells1(kLen * CMD_BYTES, 0);
  for (uint32_t k = 0; k < kNotes; ++k) {
    steps[2 * k * STEP_BYTES] = static_cast<uint8_t>(40 + k % 5), steps[2 * k * STEP_BYTES + 2] = k % 2;
    cells[(2 * k + 1) * CMD_BYTES] = CMD_FLT;  // resonance 0, no voice routed
    steps1[2 * k * STEP_BYTES] = 30, steps1[2 * k * STEP_BYTES + 2] = 2;
  }
  for (auto& clips : s.arrangement) clips.clear();
  ASSERT_TRUE(s.add_clip(0, 0, steps, cells, 0, "route"));
  ASSERT_TRUE(s.add_clip(1, 0, steps1, cells1, 0, "other"));
  s.loop_b = kLen;
  const Verdict v = check_song(s, 320);
  ASSERT_TRUE(v.accepted) << v.refusal;
  for (const std::string& f : v.faults) ADD_FAILURE() << f;
  auto exported = start_forms_export(s, true, true);
  ASSERT_TRUE(exported) << exported.error();
  auto preview = song_image(s);
  ASSERT_TRUE(preview) << preview.error();
  for (const pack3::PlayerImage* image : {&*preview, &exported->image}) {
    SCOPED_TRACE(image == &*preview ? "preview" : "compact export");
    const SongRun run = run_song(*image, 320);
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_GT(run.tick_frame.size(), kLen);
    const std::vector<int> routed = run.routed(0);  // voice 0's routing bit at each frame's end
    // (the filter's registers are written before the voices', so a tick's routing reaches the
    // chip on the frame after its first)
    const auto at = [&](uint32_t tick) { return routed[run.tick_frame[tick] + 1]; };
    for (uint32_t note = 0; note < kLen; note += 2) {
      EXPECT_EQ(at(note), 1) << "the note of instrument " << note / 2 % 2 << " on tick " << note
                             << " routes the voice";
      EXPECT_EQ(at(note + 1), 0) << "the filter command on tick " << note + 1;
    }
  }
}

}  // namespace
}  // namespace player::testing

namespace player::testing {
namespace {

// The fixture songs whose compact export takes any of the forms (the older-format GoatTracker
// songs carry the wave-start and filter-start variants and the glide runs): each plays frame for
// frame what its preview plays, and adds no fault to its preview's against its notes (a note the
// preview misses too is the preview's own).
TEST(WaveStartVariants, TheFixtureSongsThatTakeTheFormsPlayAsTheirPreview) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "goattracker-old";
  MORVANE_NEED_FIXTURE_PATH(dir, "no older-format GoatTracker fixtures");
  int variants = 0, filters = 0, glides = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".sng") continue;
    auto song = gt_song(e.path());
    if (!song) continue;  // (the import refuses the two-SID songs)
    SCOPED_TRACE(e.path().filename().string());
    auto layout = start_forms_export(*song, true, true);
    ASSERT_TRUE(layout) << layout.error();
    const pack3::Packed& p = layout->image.packed;
    if (p.wave_start_variants == 0 && p.filter_start_variants == 0 && !p.axes.GLIDE_LAST) continue;
    variants += p.wave_start_variants > 0;
    filters += p.filter_start_variants > 0;
    glides += p.axes.GLIDE_LAST;
    const Verdict v = check_song(*song, 3000);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults)
      if (f.rfind("preview: ", 0) != 0 &&
          std::find(v.faults.begin(), v.faults.end(), "preview: " + f.substr(f.find(": ") + 2)) == v.faults.end())
        ADD_FAILURE() << f;
  }
  EXPECT_GE(variants, 1);
  EXPECT_GE(filters, 1);
  EXPECT_GE(glides, 1);
}

}  // namespace
}  // namespace player::testing
