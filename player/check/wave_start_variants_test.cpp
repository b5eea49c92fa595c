// The compact export's wave-start variants: an instrument whose record differs from another's
// only in where its wave program starts plays as that record, each of its notes a command row
// with its start (the note start runs it after setting the record's own). A song alternating
// two such instruments note by note, on the real assembler, CPU and chip: the export plays
// frame for frame what the preview plays and what the notes say, the same writes as the export
// without the form, in fewer bytes.
#include "player/check/random_song_testing.h"
#include "player/check/sid_call_testing.h"
#include "player/check/song_run_testing.h"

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

morvane::Result<pack3::export_::ExportLayout> compact_export(const Song& s, bool wave_starts) {
  pack3::export_::LayoutOptions o;
  o.compact = true;
  o.wave_starts = wave_starts;
  return pack3::export_::compact_layout(s, o);
}

TEST(WaveStartVariants, AVariantPlaysAsItsBaseRecordWithItsStartInFewerBytes) {
  struct Case {
    const char* what;
    Song song;
    bool shared;
  };
  const Case cases[] = {{"48 notes by turns", alternating_song(48), true},
                        {"a tied note of the variant", alternating_song(48, true), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdict v = check_song(c.song, 600);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
    auto with = compact_export(c.song, true), without = compact_export(c.song, false);
    ASSERT_TRUE(with) << with.error();
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(without->image.packed.wave_start_variants, 0u);
    if (!c.shared) {
      EXPECT_EQ(with->image.packed.wave_start_variants, 0u);
      continue;
    }
    const pack3::Packed& p = with->image.packed;
    EXPECT_EQ(p.wave_start_variants, 1u);
    EXPECT_EQ(p.instrument_columns.ins_ad.size() + 1, without->image.packed.instrument_columns.ins_ad.size());
    EXPECT_TRUE(std::any_of(p.command_rows.begin(), p.command_rows.end(),
                            [](const pack3::PlayerCommandRow& r) { return r.handler == 17; }))
        << "the variant's start is a wave-program command row";
    EXPECT_LT(with->data.size(), without->data.size());
    const SongRun a = run_song(with->image, 3000, 1), b = run_song(without->image, 3000, 1);
    ASSERT_TRUE(a.error.empty() && b.error.empty()) << a.error << b.error;
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
      std::vector<std::pair<uint8_t, uint8_t>> x, y;
      for (const cpu6502::RegWrite& w : a.frames[f]) x.push_back({w.reg, w.value});
      for (const cpu6502::RegWrite& w : b.frames[f]) y.push_back({w.reg, w.value});
      ASSERT_EQ(x, y) << "frame " << f;
    }
  }
}

}  // namespace
}  // namespace player::testing

namespace player::testing {
namespace {

// The fixture songs whose compact export takes either form (the older-format GoatTracker songs
// carry the variants and the glide runs): each plays frame for frame what its preview plays and
// what its notes say.
TEST(WaveStartVariants, TheFixtureSongsThatTakeTheFormsPlayAsTheirPreview) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "goattracker-old";
  MORVANE_NEED_FIXTURE_PATH(dir, "no older-format GoatTracker fixtures");
  int variants = 0, glides = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".sng") continue;
    auto song = gt_song(e.path());
    if (!song) continue;  // (the import refuses the two-SID songs)
    SCOPED_TRACE(e.path().filename().string());
    auto layout = compact_export(*song, true);
    ASSERT_TRUE(layout) << layout.error();
    const pack3::Packed& p = layout->image.packed;
    if (p.wave_start_variants == 0 && !p.axes.GLIDE_LAST) continue;
    variants += p.wave_start_variants > 0;
    glides += p.axes.GLIDE_LAST;
    const Verdict v = check_song(*song, 3000);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
  }
  EXPECT_GE(variants, 1);
  EXPECT_GE(glides, 1);
}

}  // namespace
}  // namespace player::testing
