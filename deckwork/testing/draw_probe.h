// Test helpers that read back what a frame drew: the vertices of one colour in a draw list,
// with antialiasing off so that shapes land exactly on their coordinates.
#pragma once

#include "deckwork/color.h"
#include "deckwork/headless.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace deckwork::testing {

// Plain geometry: no antialiasing fringe on fills and lines.
inline void exact_shapes(Headless& h) {
  h.ui().context()->Style.AntiAliasedFill = false;
  h.ui().context()->Style.AntiAliasedLines = false;
  h.ui().context()->Style.AntiAliasedLinesUseTex = false;
}

// What the draw list holds from vertex `from` on.
struct DrawProbe {
  const ImDrawList* list;
  int from = 0;

  static DrawProbe start(const ImDrawList* l) { return {l, l->VtxBuffer.Size}; }

  // The bounds of the vertices drawn in `c`; empty (Min > Max) when none.
  ImRect bounds(Color32 c) const {
    ImRect r(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
    const uint32_t want = c.to_imgui();
    for (int i = from; i < list->VtxBuffer.Size; ++i)
      if (list->VtxBuffer[i].col == want) r.Add(list->VtxBuffer[i].pos);
    return r;
  }
  int count(Color32 c) const {
    int n = 0;
    const uint32_t want = c.to_imgui();
    for (int i = from; i < list->VtxBuffer.Size; ++i) n += list->VtxBuffer[i].col == want;
    return n;
  }
  int vertices() const { return list->VtxBuffer.Size - from; }
  bool drew(Color32 c) const { return count(c) > 0; }
};

}  // namespace deckwork::testing
