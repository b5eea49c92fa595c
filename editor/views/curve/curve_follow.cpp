// The curve plot's follow cursors: a line and a dot at the frame each voice playing the curve
// stands on, in the voice's colour (faint once its program stopped), lighting that frame's row.
#include "views/curve/curve_editor.h"

#include "deckwork/painter.h"

#include <algorithm>

namespace curve {

void paint_follow_cursors(Frame& f, const deckwork::Painter& p) {
  if (!f.in.editable) return;
  const CurveData& c = f.c;
  const ImRect& g = f.st.graph;
  for (const LiveSpot& s : f.live) {
    if (s.row >= c.rows.size()) continue;
    const deckwork::Color32 base = f.in.voice_colours[s.voice];
    const deckwork::Color32 col = s.stopped ? base.times(0.4f) : base;
    const std::size_t k = std::min<std::size_t>(c.frames - 1, s.frame);
    const float x = f.fx(double(k));
    const float y = f.vy(double(c.trace.values[std::min(k, c.trace.values.size() - 1)]));
    p.line(ImVec2(x, g.Min.y), ImVec2(x, g.Max.y), 1.5f, col);
    p.circle_filled(ImVec2(x, y), 3, col);
    f.st.rects.emplace_back("cursor " + std::to_string(s.voice), ImRect(ImVec2(x - 1, g.Min.y), ImVec2(x + 1, g.Max.y)));
    // The row holding the drawn frame is lit.
    std::size_t row = 0;
    for (std::size_t r = 0; r < c.offsets.size(); ++r)
      if (c.offsets[r].frames > 0 && c.offsets[r].first_frame <= k) row = r;
    f.lit.emplace_back(row, col);
  }
}

}  // namespace curve
