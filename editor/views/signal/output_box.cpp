/*
 * Draws the output box, which shows either the scrolling wave or one of four spectrum views, and
 * moves to the next view on a click. draw_output_box picks the path by ctx.mode: wave_now supplies
 * the wave, while draw_spectrum asks the analyser for bands and hands them to the scope.
 * OutputBoxState carries what must last between frames, and mode changes are written back into the
 * caller's context. Clicks are handled after drawing, so a new mode shows on the next call.
 */
#include "views/signal/output_box.h"

#include "sidcore/base/clamp.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/view_readouts.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <chrono>
#include <cmath>

namespace signal_view {

namespace {

// Both tables are indexed by the mode number and must keep the same order. A hover text names what
// the next click brings, not what is showing: entry 0, the wave, says "the spectrum".
constexpr std::array<std::string_view, kScopeModes> kNames = {"wave", "merged", "split", "boxes", "fft"};
constexpr std::array<std::string_view, kScopeModes> kHovers = {
    "Click: the spectrum.", "Click: each bar split by voice.", "Click: a spectrum per voice.",
    "Click: the FFT analyzer.", "Click: back to the wave."};
constexpr std::string_view kDetachHover = "The spectrum in a window of its own.";

std::vector<deckwork::Color32> colour_list(const std::array<deckwork::Color32, 3>& c) { return std::vector<deckwork::Color32>(c.begin(), c.end()); }
std::vector<bool> flag_list(const std::array<bool, 3>& f) { return std::vector<bool>(f.begin(), f.end()); }


// The hover text beside the pointer, painted (so that it shows in the paint log as drawn).
void hover_tip(std::string_view text) {
  // Leaving before BeginTooltip keeps an empty text from opening an empty tooltip.
  if (text.empty()) return;
  const deckwork::FontId f = deckwork::prop_font(13);
  const ImVec2 size = deckwork::measure_text(text, f);
  ImGui::BeginTooltip();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The painter's text is no ImGui item, so this reserves its size and lets the tooltip window fit
  // it. The cursor is read first because Dummy moves it.
  ImGui::Dummy(size);
  deckwork::Painter::window(at, ImVec2(at.x + size.x, at.y + size.y))
      .text(at, deckwork::Anchor::LeftTop, text, f, deckwork::Color32::hex(0xE6E6E6));
  ImGui::EndTooltip();
}

// Output peak pairs a second, from the callback's timeline; none before its first report.
std::optional<double> pairs_per_second() {
  return lib::TIMELINE_READOUTS.timeline.with([](std::optional<lib::Timeline>& t) -> std::optional<double> {
    // Written as !(x > 0) so that NaN is refused along with zero and negatives before the
    // division.
    if (!t || !t->anchor || !(t->samples_per_pair > 0) || !(t->rate > 0)) return std::nullopt;
    return t->rate / t->samples_per_pair;
  });
}

// The wave as the box draws it: while the engine publishes nothing and its output is silent,
// the stretch since the last publication is silence, so the held pairs scroll on with zeros.
lib::OutputWave wave_now(OutputBoxState& s) {
  lib::OutputWave w = lib::output_wave(std::chrono::steady_clock::now());
  const double now = ImGui::GetTime();
  // A changed total means new pairs came in, so the silence clock starts again. A negative seen_at
  // means that no wave has been seen yet.
  if (w.total != s.seen_total || s.seen_at < 0) {
    s.seen_total = w.total;
    s.seen_at = now;
    return w;
  }
  if (engine::CALLBACK_READOUTS.output_peak.load() != 0) return w;
  const std::optional<double> rate = pairs_per_second();
  if (!rate) return w;
  // values holds two numbers a pair, hence the half. The cap keeps the erase below within the
  // buffer: once the silence is longer than the ring, every pair is zero.
  const double silent = std::min((now - s.seen_at) * *rate, double(w.values.size() / 2));
  const size_t pad = silent > 0 ? size_t(silent) : 0;
  if (pad == 0) return w;
  // The length stays the same: at 100 pairs a second, half a second of silence drops 100 numbers
  // from the front and adds 100 zeros at the end. w is a local copy, so the padding is worked out
  // afresh from seen_at on each call and does not pile up.
  w.values.erase(w.values.begin(), w.values.begin() + std::ptrdiff_t(2 * pad));
  w.values.resize(w.values.size() + 2 * pad, 0);
  // The total moves on as if the zeros had been published. seen_total keeps the unpadded count, so
  // the next call still notices a real publication.
  w.total += pad;
  w.position = double(w.total);
  return w;
}

}  // namespace

std::string_view mode_name(uint8_t mode) { return kNames[mode < kScopeModes ? mode : 0]; }
std::string_view mode_hover(uint8_t mode) { return kHovers[mode < kScopeModes ? mode : 0]; }

std::array<bool, 3> silenced_voices(const std::array<bool, 3>& mute, const std::array<bool, 3>& solo) {
  // One solo makes all the mute flags irrelevant: with voice 0 both muted and soloed, voice 0
  // sounds and the other two are silenced.
  const bool any_solo = solo[0] || solo[1] || solo[2];
  std::array<bool, 3> out{};
  for (size_t v = 0; v < 3; ++v) out[v] = any_solo ? !solo[v] : mute[v];
  return out;
}

float tilt_db(uint8_t setting) {
  static constexpr float kTilt[] = {0, 1.5f, 3, 4.5f, 6};
  // A setting past the table takes its last entry, and so does the one in smoothing_octaves.
  return kTilt[setting < 5 ? setting : 4];
}

float smoothing_octaves(uint8_t setting) {
  static constexpr float kSmooth[] = {0, 1.0f / 12, 1.0f / 6, 1.0f / 3};
  return kSmooth[setting < 4 ? setting : 3];
}

// Picks the finest step of 3, 6, 12 or 24 dB that fits the height. For -48 to 0 at height 200 and
// scale 1, 200 / 28 allows 7 lines; 48 / 6 = 8 is too many and 48 / 12 = 4 fits, which gives -36,
// -24, -12 and "0 dB".
std::vector<LevelLine> fft_level_lines(int32_t from, int32_t to, float height, float scale) {
  // Widened to 64 bits so that the difference of two extreme 32-bit levels cannot overflow. The
  // span is at least 1 because it divides below.
  const int64_t F = from, T = to;
  const int64_t span = T - F >= 2 ? T - F : 1;
  const float per = height / (28 * scale);
  // NaN is sorted out and large values are capped before the cast, since converting a float that
  // does not fit the integer is undefined.
  int64_t lines = std::isnan(per) ? 0 : int64_t(std::min(per, 1e6f));
  lines = morvane::safe_clamp<int64_t>(lines, 2, 8);
  int64_t step = 24;
  for (int64_t s : {3, 6, 12})
    if (span / s <= lines) {
      step = s;
      break;
    }
  // Labels are dropped together when neighbouring lines would be closer than 14 scaled pixels; the
  // lines themselves stay.
  const bool labels = float(step) * (height - 4) / float(span) >= 14 * scale;
  std::vector<LevelLine> out;
  // The first multiple of the step above F (floor division for negative levels).
  int64_t first = F + 1;
  // In C++ the remainder takes the sign of the dividend: -47 % 12 is -11, made 1 here, and adding
  // 12 - 1 gives -36.
  int64_t rem = first % step;
  if (rem < 0) rem += step;
  if (rem) first += step - rem;
  for (int64_t L = first; L <= T; L += step) out.push_back({int32_t(L), labels ? std::to_string(L) : std::string()});
  if (labels && !out.empty()) out.back().label += " dB";
  return out;
}

std::vector<deckwork::FreqMark> fft_axis_marks() {
  std::vector<deckwork::FreqMark> out;
  for (int f : {50, 100, 200, 500, 1000, 2000, 5000, 10000}) {
    std::string label = f == 100 ? "100" : f == 1000 ? "1k" : f == 10000 ? "10k" : "";
    // Places are on a log axis where 40 Hz is 0 and 40 * 400 = 16000 Hz is 1, so 1000 Hz falls at
    // about 0.54. Marks without a label are still drawn as marks.
    out.push_back({float(std::log(f / 40.0) / std::log(400.0)), label});
  }
  return out;
}

deckwork::Response draw_spectrum(deckwork::Scope& scope, const deckwork::Theme& t, float height, uint8_t mode,
                   const std::array<deckwork::Color32, 3>& colours, const std::array<bool, 3>& silenced,
                   float tilt, float smoothing, int32_t range_from, int32_t range_to) {
  scope.height = height;
  const float width = ImGui::GetContentRegionAvail().x;
  if (mode == uint8_t(ScopeMode::Fft)) {
    std::vector<deckwork::LevelMark> levels;
    const float span = float(range_to - range_from);
    // A level becomes a fraction of the range: -36 in -48 to 0 is 0.25. An empty or reversed range
    // would divide by zero or less, so it gives 0.
    for (const LevelLine& l : fft_level_lines(range_from, range_to, height, deckwork::ui_scale()))
      levels.push_back({span > 0 ? float(l.level - range_from) / span : 0.0f, l.label});
    const auto spectra = lib::voice_spectra(deckwork::scope::points_for_width(width), tilt, smoothing,
                                            float(range_from), float(range_to));
    const deckwork::Bands bands(spectra.begin(), spectra.end());
    return scope.show(t, bands, colour_list(colours), flag_list(silenced), fft_axis_marks(), levels);
  }
  // The bars read the same analyser on a fixed 48 dB scale, flat and unsmoothed.
  const uint8_t kind = mode == uint8_t(ScopeMode::Merged) ? 0 : mode == uint8_t(ScopeMode::Split) ? 1 : 2;
  // Kind 2 sets three panels side by side, so the bar count is worked out for a third of the
  // width.
  const uint32_t bars = deckwork::scope::bars_per_panel(width, kind == 2 ? 3 : 1);
  const auto spectra = lib::voice_spectra(bars, 0, 0, -48, 0);
  const deckwork::Bands bands(spectra.begin(), spectra.end());
  return scope.show_bars(t, bands, colour_list(colours), flag_list(silenced), kind);
}

OutputBoxResult draw_output_box(OutputBoxState& state, OutputBoxContext& ctx, float height,
                                const deckwork::Theme& t) {
  OutputBoxResult out;
  // The correction goes into the context, so the caller's stored mode is mended too. The copy
  // below keeps the mode being drawn while ctx.mode changes further down.
  if (ctx.mode >= kScopeModes) ctx.mode = 0;
  const uint8_t mode = ctx.mode;
  deckwork::Response r;
  if (mode == uint8_t(ScopeMode::Wave)) {
    const lib::OutputWave w = wave_now(state);
    // The whole ring across the width: the newest pair at the right, older ones moving left.
    deckwork::WaveOptions o = deckwork::WaveOptions::make(engine::PeakPairs::kSize);
    o.height = height;
    r = deckwork::scope::show_output_wave(o, t, w.values, w.total, w.position, ctx.wave_colours[0],
                                          ctx.wave_colours[1], ctx.wave_colours[2], 1.9f);
  } else {
    r = draw_spectrum(state.spectrum, t, height, mode, ctx.voice_colours, ctx.silenced, tilt_db(ctx.fft_tilt),
                      smoothing_octaves(ctx.fft_smooth), ctx.range_from, ctx.range_to);
  }
  out.rect = r.rect;
  state.rect = r.rect;
  out.hover = std::string(mode_hover(mode));
  // Taken before the button can replace the hover text, so the lens describes the box even with
  // the pointer on "detach".
  if (ctx.help_lens) out.lens_label = out.hover;
  // The detach button over the box's top right corner while a spectrum shows here.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool inside = r.rect.Contains(mouse);
  ImRect detach;
  if (mode != 0 && !ctx.detached && inside) {
    const float w = deckwork::scaled(52), h = deckwork::scaled(18);
    detach = ImRect(ImVec2(r.rect.Max.x - 4 - w, r.rect.Min.y + 4), ImVec2(r.rect.Max.x - 4, r.rect.Min.y + 4 + h));
    const bool over = detach.Contains(mouse);
    const deckwork::Painter p = deckwork::Painter::window(detach.Min, detach.Max);
    p.rect_filled(detach.Min, detach.Max, deckwork::Rounding::all(3), over ? t.widget_hover : t.widget);
    p.rect_stroke(detach.Min, detach.Max, deckwork::Rounding::all(3), 1, over ? t.border_hi : t.border);
    p.text(detach.GetCenter(), deckwork::Anchor::Center, "detach", deckwork::prop_font(10), t.text_strong);
    out.detach_drawn = true;
    if (over) out.hover = std::string(kDetachHover);
  }
  if (r.hovered) hover_tip(out.hover);
  if (!r.clicked) return out;
  // The button is only painted, so its click arrives as a click on the box and must be picked out
  // before the mode moves on. The place where the button went down decides.
  if (out.detach_drawn && detach.Contains(ImGui::GetIO().MouseClickedPos[0])) {
    ctx.detached = !ctx.detached;
    if (ctx.detached) {
      // The window takes over the spectrum that was showing, and the box goes back to the wave.
      ctx.window_mode = mode;
      ctx.mode = 0;
    }
    return out;
  }
  ctx.mode = uint8_t((mode + 1) % kScopeModes);
  return out;
}

}  // namespace signal_view
