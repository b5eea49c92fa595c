/*
 * Draws three voice rows that scroll past a fixed centre line, each around its own voice's
 * position. One copy of the transport's positions is taken per draw; the scale turns the lane's
 * width into a span of ticks, and that span selects the clips, which are gathered from the song
 * into plain lists. Drawing then works from those lists, with the timeline giving the left
 * column's width, the longest clip and the pitch ranges when there is one. Whether a clip counts
 * as playing is settled while gathering, and it decides the row's text, the clip's strength and
 * its place on top.
 */
#include "app/live_clips_tab.h"

#include "app/app.h"
#include "app/middle_panel.h"
#include "app/view_state.h"

#include "views/timeline/timeline.h"

#include "mapping/song_view.h"

#include "sidcore/store/lib.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace app {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;

namespace {

// Premultiplies by the colour's own alpha, then scales all four channels by f, so f acts as an
// opacity. Red 200 with alpha 128 at f = 0.5 gives 200 * 128 / 255 = 100, then 50, with alpha 64.
// Only the upper end is clamped, so f must not be negative.
Color32 rgba_scaled(Rgba c, float f) {
  auto m = [f](uint8_t v) { return uint8_t(std::min(255.0f, std::round(float(v) * f))); };
  return Color32::premultiplied(m(uint8_t(c.r * c.a / 255)), m(uint8_t(c.g * c.a / 255)), m(uint8_t(c.b * c.a / 255)),
                                m(c.a));
}

}  // namespace

std::array<std::vector<ClipWindowItem>, 3> live_clip_windows(const std::array<double, 3>& positions, double before,
                                                             double after) {
  // Labels and notes are built inside the call, so the caller can draw from the returned lists
  // without going back to the song for them.
  return lib::with_song([&](const Song* s) {
    std::array<std::vector<ClipWindowItem>, 3> out;
    if (!s) return out;
    const bool moves = glide_moves_first_frame();
    for (std::size_t v = 0; v < VOICES; ++v) {
      const double p = positions[v], lo = p - before, hi = p + after;
      // The clip that sounds at the position is the player's: where clips overlap, the one
      // placed later plays.
      const uint32_t tick = uint32_t(std::clamp(std::floor(p), 0.0, 4294967295.0));
      // An index into the voice's arrangement. It stays empty in a gap, and an empty optional
      // equals no index, so no clip is then marked as playing.
      std::optional<std::size_t> sounding;
      // The last matching span wins. Testing tick - span.tick against the length, after tick >=
      // span.tick, avoids a sum that could overflow.
      for (const VisibleSpan& span : s->visible_spans(v))
        if (tick >= span.tick && tick - span.tick < span.len) sounding = span.clip;
      for (std::size_t ci = 0; ci < s->arrangement[v].size(); ++ci) {
        const ClipInst& c = s->arrangement[v][ci];
        const uint32_t steps = s->pattern_step_count(c.seq);
        // A length of 0 means the rest of the pattern after the offset: 32 steps from offset 8
        // give 24. An offset at or past the end gives 0 instead of wrapping round, and the clip is
        // skipped.
        const uint32_t len = c.len ? c.len : (steps > c.offset ? steps - c.offset : 0);
        // The end is summed as a double so that it cannot wrap. A clip that just touches the
        // window's edge is kept: with a window of 80 to 120, one from 60 with length 20 still
        // counts.
        if (len == 0 || double(c.start) + len < lo || double(c.start) > hi) continue;
        ClipWindowItem item;
        item.label = clip_label(c);
        item.notes = clip_notes(*s, c.seq, c.offset, len, moves);
        item.start = c.start;
        item.length = len;
        item.colour = clip_colour(c.seq);
        item.playing = sounding == ci;
        out[v].push_back(std::move(item));
      }
    }
    return out;
  });
}

float live_clips_scale(float lane_width, double longest_clip) {
  // A lane 960 wide with a longest clip of 32 ticks gives 960 / 64 = 15; a clip of 128 ticks would
  // give 3.75 and is held at 8. The floor of 1 keeps the division away from zero.
  return std::clamp(float(lane_width / (2 * std::max(longest_clip, 1.0))), 8.0f, 48.0f);
}

void live_clips_tab(App& a, const ImRect& r, const deckwork::Theme& t) {
  const float L = r.Min.x, Rt = r.Max.x, T = r.Min.y, B = r.Max.y;
  const Painter p = Painter::window(r.Min, r.Max);
  const ImRect header(r.Min, ImVec2(Rt, T + deckwork::scaled(24)));
  p.rect_filled(header.Min, header.Max, {}, t.header);
  p.text(ImVec2(L + 12, header.GetCenter().y), Anchor::LeftCenter, "Live Clips", deckwork::prop_font(14), t.text);
  // A true result ends the draw with only the header painted.
  if (panel_header(a, header, kTabLive, "Close Live clips (Esc)")) return;
  const float H = header.Max.y;
  p.rect_filled(ImVec2(L, H), ImVec2(Rt, B), {}, t.inset);

  const SongView* view = a.timeline ? &a.timeline->song_view.view : nullptr;
  const float header_w = a.timeline ? a.timeline->lane.header_width : 0;
  // The least width of 60 keeps the scale's input positive when the column takes up nearly the
  // whole tab.
  const float X0 = L + header_w, W = std::max(Rt - X0, 60.0f);
  const float s = live_clips_scale(W, view ? view->longest_clip : 1);
  const float C = X0 + W / 2;
  // Points turned into ticks: a lane 960 wide at 15 points per tick reaches 32 ticks to each side
  // of the centre.
  const double before = (C - X0) / s, after = (Rt - C) / s;
  const std::array<double, 3> positions = a.transport.voice_positions;
  const auto windows = live_clip_windows(positions, before, after);
  // Both factors are at least 1, so the bar is never 0 and the loop over bar lines below always
  // advances.
  const uint32_t bar = lib::with_song([](const Song* song) {
    return song ? std::max<uint32_t>(song->params.beat_ticks, 1) * std::max<uint32_t>(song->params.time_sig[0], 1) : 16u;
  });
  const float h = (B - H) / 3;
  for (std::size_t v = 0; v < 3; ++v) {
    const double pos = positions[v];
    const float Y0 = H + float(v) * h, Y1 = Y0 + h;
    // Points into windows, which is const from here on, so the address also serves to tell this
    // clip from the others when drawing.
    const ClipWindowItem* playing = nullptr;
    for (const ClipWindowItem& it : windows[v])
      if (it.playing && !playing) playing = &it;
    // The left column: the voice and its clip on the first line, the tick on the last. A row too
    // short for two lines (large text in a short window) keeps one, centred in the row, with the
    // tick beside the clip where it fits before the lane, else without the tick.
    const std::string voice = "V" + std::to_string(v + 1), clip = playing ? playing->label : "gap";
    const uint64_t n = uint64_t(std::clamp(pos, 0.0, 4294967295.0));
    const std::string tick =
        r.GetWidth() < deckwork::scaled(130) ? std::to_string(n) : "tick " + std::to_string(n);
    const deckwork::FontId voice_font = deckwork::prop_font(13), clip_font = deckwork::prop_font(12),
                           tick_font = deckwork::mono_font(11);
    const float first_h =
        std::max(deckwork::measure_text(voice, voice_font).y, deckwork::measure_text(clip, clip_font).y);
    const bool two_lines = Y0 + 6 + first_h <= Y1 - 6 - deckwork::measure_text(tick, tick_font).y;
    const float line_y = two_lines ? Y0 + 6 : Y0 + h / 2;
    const Anchor first_anchor = two_lines ? Anchor::LeftTop : Anchor::LeftCenter;
    const float clip_x = L + 12 + deckwork::scaled(28);
    p.text(ImVec2(L + 12, line_y), first_anchor, voice, voice_font, a.settings.voice_colours[v]);
    p.text(ImVec2(clip_x, line_y), first_anchor, clip, clip_font, playing ? t.text : t.text_dim);
    if (two_lines) {
      p.text(ImVec2(L + 12, Y1 - 6), Anchor::LeftBottom, tick, tick_font, t.text_dim);
    } else {
      const float tick_x = clip_x + deckwork::measure_text(clip, clip_font).x + deckwork::scaled(10);
      if (tick_x + deckwork::measure_text(tick, tick_font).x <= X0 - 4)
        p.text(ImVec2(tick_x, line_y), Anchor::LeftCenter, tick, tick_font, t.text_dim);
    }
    const float top = Y0 + 1, bottom = Y1 - 1;
    // Clips keep their full extent even where they reach past the window, so the lane's clip
    // rectangle is what keeps them out of the left column.
    const Painter lane = p.clipped(ImVec2(X0, top), ImVec2(Rt, bottom));
    // Subtracts in double before narrowing to float, so positions far into a song stay exact on
    // screen.
    auto x_of = [&](double tick) { return float((tick - pos) * s) + C; };
    // Lines closer than 6 points are left out. The first is the bar at or before the left edge,
    // never before tick 0: at position 100 with 32 ticks before it and bars of 16, that is tick
    // 64.
    if (float(bar) * s >= 6)
      for (double k = std::max(std::floor((pos - before) / bar), 0.0) * bar; x_of(k) <= Rt; k += bar)
        lane.line(ImVec2(x_of(k), top), ImVec2(x_of(k), bottom), 1, t.border_hi);
    // The range takes in both ends, so pitches 40 to 51 make 12 rows. Without a view, or with an
    // empty range, the span is held at 1, which keeps the row height's divisor positive.
    const auto range = view ? view->pitch_ranges[v] : std::pair<int32_t, int32_t>{0, 0};
    float span = float(range.second - range.first + 1);
    if (span < 2) span = 1;
    const float row = (bottom - top - 2) / span;
    // The strength scales every colour of the clip, and note labels are drawn only at full
    // strength, which the playing clip alone gets.
    auto draw_item = [&](const ClipWindowItem& it, float alpha) {
      const float x0 = x_of(it.start), x1 = x_of(it.start + it.length);
      lane.rect_filled(ImVec2(x0, top), ImVec2(x1, bottom), {}, rgba_scaled(it.colour, alpha * 0.16f));
      const Color32 edge = rgba_scaled(it.colour, alpha * 0.5f);
      lane.line(ImVec2(x0, top), ImVec2(x0, bottom), 1, edge);
      lane.line(ImVec2(x1, top), ImVec2(x1, bottom), 1, edge);
      lane.text(ImVec2(x0 + 4, top + 2), Anchor::LeftTop, it.label, deckwork::mono_font(10), rgba_scaled(it.colour, alpha));
      for (const ClipNote& note : it.notes) {
        const float x = x_of(it.start + note.start);
        const float w = std::max(float(note.length) * s, 2.0f);
        // The lowest pitch ends 2 points above the row's bottom and the highest starts 2 points
        // below its top. The pitch is made signed before the subtraction.
        const float y = (Y1 - 2) - (float(int32_t(note.pitch) - range.first) + 1) * row;
        const float nh = std::max(row - 1, 4.0f);
        lane.rect_filled(ImVec2(x, y), ImVec2(x + w, y + nh), deckwork::Rounding::all(2), rgba_scaled(note.colour, alpha));
        // A label only where its line fits in the bar: the font, and so the line, grows with
        // the text size (10 high at 100 %), and so do the bars' least height and width for it.
        if (alpha == 1.0f && nh >= deckwork::scaled(10) && w > deckwork::scaled(30))
          lane.text(ImVec2(x + 4, y + nh / 2), Anchor::LeftCenter, note.label, deckwork::prop_font(10),
                    Color32::premultiplied(0, 0, 0, 200));
      }
    };
    // The playing clip is drawn last so that it covers any it overlaps. In a gap the pointer is
    // null, so every clip is drawn faint.
    for (const ClipWindowItem& it : windows[v])
      if (&it != playing) draw_item(it, 0.4f);
    if (playing) draw_item(*playing, 1.0f);
    if (v > 0) p.line(ImVec2(L, Y0), ImVec2(Rt, Y0), 1, t.border);
  }
  // Drawn after all rows so that no clip hides it. One line serves the three voices because each
  // row is placed with its own position at C.
  p.line(ImVec2(C, H), ImVec2(C, B), 2, Color32::hex(0x6FC2FF));
}

}  // namespace app
