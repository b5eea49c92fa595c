// The compact export with its start-variant forms on or off, and the frame two runs' register
// writes first differ on, for the tests that hold a form to the export without it.
#pragma once

#include "player/check/song_run_testing.h"

#include "sidcore/pack3/psid/layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace player::testing {

inline morvane::Result<pack3::export_::ExportLayout> start_forms_export(const Song& s, bool wave_starts,
                                                                         bool filter_starts) {
  pack3::export_::LayoutOptions o;
  o.compact = true;
  o.wave_starts = wave_starts;
  o.filter_starts = filter_starts;
  return pack3::export_::compact_layout(s, o);
}

// The first frame whose writes (register and value, in order) differ between the runs; none
// where they are alike (runs of unequal length differ at the shorter's end).
inline std::optional<std::size_t> first_differing_frame(const SongRun& a, const SongRun& b) {
  const std::size_t n = std::min(a.frames.size(), b.frames.size());
  for (std::size_t f = 0; f < n; ++f) {
    std::vector<std::pair<uint8_t, uint8_t>> x, y;
    for (const cpu6502::RegWrite& w : a.frames[f]) x.push_back({w.reg, w.value});
    for (const cpu6502::RegWrite& w : b.frames[f]) y.push_back({w.reg, w.value});
    if (x != y) return f;
  }
  if (a.frames.size() != b.frames.size()) return n;
  return std::nullopt;
}

// A start form's export beside the export without it: one record fewer, fewer bytes, the same
// writes frame for frame over 3,000 frames; the form's run, for what else a test reads of it.
inline SongRun expect_one_record_fewer_playing_alike(const pack3::export_::ExportLayout& with,
                                                     const pack3::export_::ExportLayout& without) {
  EXPECT_EQ(with.image.packed.instrument_columns.ins_ad.size() + 1,
            without.image.packed.instrument_columns.ins_ad.size());
  EXPECT_LT(with.data.size(), without.data.size());
  SongRun a = run_song(with.image, 3000, 1);
  const SongRun b = run_song(without.image, 3000, 1);
  EXPECT_TRUE(a.error.empty() && b.error.empty()) << a.error << b.error;
  const auto differs = first_differing_frame(a, b);
  EXPECT_FALSE(differs) << "the writes differ on frame " << *differs;
  return a;
}

}  // namespace player::testing
