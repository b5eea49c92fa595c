// For the instrument page's tests: the page open on the real App, its rows and knobs found by
// what the last frame painted, and the chip's registers of the frames the engine played.
#pragma once

#include "app/app_testing.h"
#include "app/hosts/instrument_host.h"

#include "views/instrument/instrument_page.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/frame_record.h"
#include "sidcore/store/lib_instr_panel.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace app::testing {

inline std::string last_step() {
  const auto [labels, at] = lib::history_labels();
  return at < labels.size() ? labels[at] : std::string();
}

// The centre of the last text painted with this label; none when the frame drew none.
inline std::optional<ImVec2> text_at(const Driver& d, std::string_view label) {
  const deckwork::PaintRecord* r = d.find(label);
  if (!r) return std::nullopt;
  return ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
}

// The row of instrument n: its number's text (two hex digits) starts 22 points in.
inline std::optional<ImRect> instrument_row(Driver& d, uint8_t n) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", n);
  for (const deckwork::PaintRecord* r : d.find_all(hex)) {
    const float left = r->a.x - 22, mid = (r->a.y + r->b.y) / 2;
    if (left < 0 || left > 2) continue;  // the list stands at the page's left edge
    return ImRect(ImVec2(left, mid - 11), ImVec2(left + d.app().instrument_page->list_width, mid + 11));
  }
  return std::nullopt;
}

// A press at `from`, the pointer moved by `dy` in `steps` frames, then let go; `each` runs
// after every frame the button is held.
template <class F>
void drag(Driver& d, ImVec2 from, float dy, int steps, F each) {
  d.move(from);
  d.frame();
  d.button(true, from);
  d.frame();
  for (int i = 1; i <= steps; ++i) {
    d.move(ImVec2(from.x, from.y + dy * float(i) / float(steps)));
    d.frame();
    each();
  }
  d.button(false, ImVec2(from.x, from.y + dy));
  d.frame();
  d.frame();
}

// The frames the engine records while it lives; the signal path's recording switched on for it.
struct FrameTap {
  FrameTap() {
    engine::FRAME_FEED.signal_path_open = 1;
    lib::clear_signal_rings();
  }
  ~FrameTap() { engine::FRAME_FEED.signal_path_open = 0; }
  // The register files of the frames held, from frame 0 on, as far as they go.
  std::vector<std::array<uint8_t, 25>> frames() const {
    std::vector<std::array<uint8_t, 25>> out;
    for (uint64_t f = 0; auto r = lib::frame_registers(f); ++f) out.push_back(*r);
    return out;
  }
};

// Voice 1's frequency register on every frame the tap holds with its gate on.
inline std::vector<int> gated_voice1_freqs(const FrameTap& tap) {
  std::vector<int> out;
  for (const auto& f : tap.frames())
    if (f[4] & 1) out.push_back(f[0] | f[1] << 8);
  return out;
}

// The frames at which a frequency list turns from rising to falling, from frame `from` on.
inline std::vector<std::size_t> frequency_peaks(const std::vector<int>& f, std::size_t from) {
  std::vector<std::size_t> peaks;
  for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < f.size(); ++i)
    if (f[i] > f[i - 1] && f[i] >= f[i + 1]) peaks.push_back(i);
  return peaks;
}

// The page open on instrument `n`, with the pointer clicked on it so that its keys work.
inline void open_page(Driver& d, uint8_t n = 0) {
  open_instrument_page(d.app(), n);
  d.frames(3);
}

// The page open on instrument 0 with the song's speed table holding the one entry $08 $08, its
// panels folded so that the SPEED TABLE shows: the points of the entry's two bytes (60 points wide
// each, just left of its "unused"), first byte first; none where the entry is not drawn.
inline std::optional<std::pair<ImVec2, ImVec2>> speed_entry_bytes(Driver& d) {
  lib::edit_song("Test speeds", [](Song& s) { s.speeds = {{0x08, 0x08}}; });
  open_page(d, 0);
  for (const char* fold : {"ENVELOPE", "INSTRUMENT", "VIBRATO", "PULSE", "FILTER"}) {
    if (!d.click(fold)) return std::nullopt;
    d.frame();
  }
  d.frames(2);
  const deckwork::PaintRecord* unused = d.find("unused");
  if (!unused) return std::nullopt;
  const float gap = ImGui::GetStyle().ItemSpacing.x, y = (unused->a.y + unused->b.y) / 2 + 2;
  const ImVec2 second(unused->a.x - gap - 30, y), first(second.x - 60 - gap, y);
  return std::pair{first, second};
}

}  // namespace app::testing
