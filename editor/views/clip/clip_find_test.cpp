// Re-finding the open clip after edits that insert, remove, move or reorder clips.
#include "views/clip/clip_find.h"

#include <gtest/gtest.h>

namespace clip {
namespace {

// Checks refind_clip against a table of layouts before and after an edit, then once without a
// cache. The helper here builds a placement from a start and a pattern, with offset, length and
// transpose at 0, so that rows differ just in what they test.
ClipPlacement at(uint32_t start, uint8_t seq) { return ClipPlacement{start, 0, 0, seq, 0}; }

TEST(ClipRefind, TheOpenClipIsFollowedThroughTheEditsThatMoveIt) {
  struct Case {
    const char* what;
    ClipLayout before, after;
    ClipRef open;
    std::optional<ClipRef> want;
  };
  // In the fourth row the copy on the other voice starts at 0, exactly the old start, and the one
  // on the clip's own voice at 64, so the row fails if distance is ever weighed before voice.
  const std::vector<Case> cases{
      {"a clip before it deleted: the same start and pattern at a lower index",
       {{{at(0, 1), at(16, 2)}, {}, {}}}, {{{at(16, 2)}, {}, {}}}, app::clip_ref(0, 1), app::clip_ref(0, 0)},
      {"the open clip deleted with nothing new: closed",
       {{{at(0, 1), at(16, 2)}, {}, {}}}, {{{at(0, 1)}, {}, {}}}, app::clip_ref(0, 1), std::nullopt},
      {"moved to another voice keeping its pattern",
       {{{at(0, 1)}, {}, {}}}, {{{}, {at(32, 1)}, {}}}, app::clip_ref(0, 0), app::clip_ref(1, 0)},
      {"of two new copies with its pattern, the one on its voice wins over a nearer one",
       {{{at(0, 1)}, {at(50, 3)}, {}}}, {{{at(64, 1)}, {at(50, 3), at(0, 1)}, {}}}, app::clip_ref(0, 0),
       app::clip_ref(0, 0)},
      {"its start and pattern kept at its index whatever else changed",
       {{{ClipPlacement{0, 0, 0, 1, 0}}, {}, {}}}, {{{ClipPlacement{0, 4, 8, 1, 3}}, {}, {}}}, app::clip_ref(0, 0),
       app::clip_ref(0, 0)},
      {"deleted, but a new placement on its voice at its start takes over",
       {{{at(0, 1)}, {}, {}}}, {{{at(0, 7)}, {}, {}}}, app::clip_ref(0, 0), app::clip_ref(0, 0)},
      {"an equal placement found at another index",
       {{{at(0, 1), at(16, 2)}, {}, {}}}, {{{at(16, 2), at(0, 1)}, {}, {}}}, app::clip_ref(0, 1), app::clip_ref(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cache is made for the open clip itself and the two layouts differ in each row, so the
    // early return at the top of refind_clip never answers for the search.
    const ClipLayoutCache cache{c.open, c.before};
    EXPECT_EQ(refind_clip(cache, c.open, c.after), c.want);
  }
  // With no cache, or a cache of another clip, the clip stays as it is.
  EXPECT_EQ(refind_clip(std::nullopt, app::clip_ref(2, 5), {}), app::clip_ref(2, 5));
}

}  // namespace
}  // namespace clip
