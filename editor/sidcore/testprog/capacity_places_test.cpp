// The capacity report of the fixture songs: every place it names is where the song has it.
#include "fixture_songs_testing.h"
#include "sidcore/pack3/pack.h"

#include "sidcore/pack3/pass/capacity_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pack3 {
namespace {

using testing::orderlist_entries;
using testing::table_named;

// On the fixture songs every place is real: a clip's place names the clip that plays its tick and
// the cell there; a lane's place a lane event there; and every sequence a voice plays is a place.
TEST(CapacityPlaces, TheFixtureSongsPlacesAreWhereTheSongHasThem) {
  GOATTRACKER_SONGS_OR_SKIP(songs);
  std::size_t uses = 0;
  for (const auto& [name, s] : songs) {
    SCOPED_TRACE(name);
    CapacitySlot slot;
    PackOptions o = PackOptions::for_song(s);
    auto packed = pack(s, o, {}, &slot);
    ASSERT_TRUE(packed) << packed.error();
    ASSERT_TRUE(slot);
    std::array<std::vector<VisibleSpan>, 3> spans;
    for (std::size_t v = 0; v < 3; ++v) spans[v] = s.visible_spans(v);
    auto cell_at = [&](std::size_t v, uint32_t tick) -> std::optional<PatternCommand> {
      for (const VisibleSpan& sp : spans[v])
        if (tick >= sp.tick && tick < sp.tick + sp.len) {
          const ClipInst& c = s.arrangement[v][sp.clip];
          const std::size_t k = sp.step + (tick - sp.tick);
          const auto& cells = s.cmds[c.seq];
          if ((k + 1) * 3 > cells.size()) return PatternCommand{};
          return PatternCommand{cells[k * 3], cells[k * 3 + 1], cells[k * 3 + 2]};
        }
      return std::nullopt;
    };
    auto clip_covers = [&](const RowPlace& p) {
      return p.clip_index &&
             std::any_of(spans[p.voice].begin(), spans[p.voice].end(), [&](const VisibleSpan& sp) {
               return sp.clip == *p.clip_index && p.tick >= sp.tick && p.tick < sp.tick + sp.len;
             });
    };
    for (const CapacityDetail& d : table_named(*slot, "commands").details)
      for (const RowPlace& p : d.placement->places) {
        ++uses;
        ASSERT_LT(p.voice, 3);
        if (p.clip != "--") {
          EXPECT_TRUE(clip_covers(p)) << "voice " << int(p.voice) << " tick " << p.tick;
        }
        if (!p.cell) continue;
        if (p.source == 0) {
          EXPECT_EQ(cell_at(p.voice, p.tick), p.cell) << "voice " << int(p.voice) << " tick " << p.tick;
        } else {
          bool found = false;
          for (std::size_t lane : {std::size_t(p.voice), std::size_t(3)})
            for (const LaneEvent& e : s.automation[lane])
              found |= e.tick == p.tick && e.kind == p.cell->kind && e.p1 == p.cell->p1 && e.p2 == p.cell->p2;
          EXPECT_TRUE(found) << "lane event at tick " << p.tick;
        }
      }
    // Every VOL and FLT cell the clips play is a use of some row.
    std::size_t cells = 0;
    for (std::size_t v = 0; v < 3; ++v)
      for (const VisibleSpan& sp : spans[v])
        for (uint32_t t = sp.tick; t < sp.tick + sp.len; ++t)
          if (auto c = cell_at(v, t); c && (c->kind == CMD_VOL || c->kind == CMD_FLT)) ++cells;
    std::size_t vol_flt = 0;
    for (const CapacityDetail& d : table_named(*slot, "commands").details)
      for (const RowPlace& p : d.placement->places)
        if (p.cell && p.source == 0 && (p.cell->kind == CMD_VOL || p.cell->kind == CMD_FLT)) ++vol_flt;
    EXPECT_EQ(vol_flt, cells);
    // Every sequence entry of an orderlist is a place of the sequences table.
    std::size_t entries = 0, places = 0;
    for (std::size_t v = 0; v < 3; ++v) entries += orderlist_entries(packed->orderlists[v]);
    for (const CapacityDetail& d : table_named(*slot, "sequences").details) {
      places += d.placement->places.size();
      for (const RowPlace& p : d.placement->places)
        if (p.clip != "--") {
          EXPECT_TRUE(clip_covers(p));
        }
    }
    EXPECT_EQ(places, entries);
  }
  EXPECT_GT(uses, 0u) << "some song plays commands";
}

}  // namespace
}  // namespace pack3
