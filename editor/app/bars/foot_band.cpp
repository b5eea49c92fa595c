/*
 * Fills the main window's foot band with one of three things and feeds the detached spectrum the
 * same settings. The caller asks foot_band_height for the height and hands the resulting rectangle
 * to draw_foot_band; both read the same tab and layout state, so a change to the choice in one
 * needs the same change in the other. The instrument editor's keys come first, then a maximised
 * scope, then the output box. Mute, solo and scope mode live in the timeline and its header, so
 * changes made here go back there.
 */
#include "app/bars/foot_band.h"

#include "app/frame_parts.h"
#include "app/bars/piano_bar.h"
#include "app/hosts/header_host.h"

#include "views/signal/output_box.h"
#include "views/timeline/timeline.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include "deckwork/controls/section.h"
#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/scope/scope.h"
#include "deckwork/svg/icon_paint.h"

#include <algorithm>

namespace app {

namespace {

// Height of the drag handle above the output box. foot_band_height adds it and draw_foot_band
// takes it off again, so a wave_h of 100 gives a band of 106 and a box of 100.
constexpr float kGrip = 6;

// Gathers the settings that the box and the spectrum share. The mode comes in by reference:
// draw_foot_band passes the stored output view itself, draw_spectrum_body a local copy of its own.
signal_view::OutputBoxContext box_context(App& a, uint8_t& mode) {
  const deckwork::Theme& t = theme_of(a);
  signal_view::OutputBoxContext c{mode, a.windows.spectrum_window, a.settings.spectrum_view};
  c.voice_colours = a.settings.voice_colours;
  c.wave_colours = {t.accent.linear_times(0.55f), t.accent_hi, t.border_hi};
  const timeline::HeaderState& h = headers(a);
  c.silenced = signal_view::silenced_voices(h.voice_mute, h.voice_solo);
  c.fft_tilt = a.settings.fft_tilt;
  c.fft_smooth = a.settings.fft_smooth;
  c.range_from = a.settings.fft_floor;
  c.range_to = a.settings.fft_top;
  c.help_lens = a.windows.lens_on;
  return c;
}

void draw_max_scope(App& a, uint8_t voice, const ImRect& band, const deckwork::Theme& t) {
  // With a timeline its own mode counts; without one the setting stands in, and the write at the
  // end is skipped.
  const uint8_t mode = a.timeline ? a.timeline->scope_mode : a.settings.scope_mode;
  const bool normalise = a.timeline && a.timeline->normalise_scopes;
  const auto samples = lib::voice_scope_samples();
  const float gain = timeline::scope_gain(mode, normalise, samples, a.scope_peak);
  ImGui::SetCursorScreenPos(band.Min);
  ImGui::BeginChild("scope_max", band.GetSize(), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // The buttons take the pointer before the scope under them, and are painted over it.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The buttons are submitted first to win the pointer but go to channel 1; the scope goes to
  // channel 0. The merge puts channel 0 underneath, and must come before the child window ends.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  // The restore button at the top left, the mode switch at the top right.
  ImGui::SetCursorScreenPos(ImVec2(band.Min.x + 4, band.Min.y + 4));
  ImGui::PushID(voice);
  deckwork::IconButton b;
  b.icon = a.icons.size() > 18 ? &a.icons[18] : nullptr;
  b.size = 28;
  b.framed = true;
  b.on = true;  // drawn lit: a scope stands maximised
  const deckwork::Response restore = b.show("scope_max_btn", t);
  // A click, or a press of the primary button begun elsewhere that ends over it.
  const bool restore_used =
      restore.clicked || (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && restore.rect.Contains(ImGui::GetIO().MousePos));
  ImGui::PopID();
  // A copy for the switch to change; comparing it with mode afterwards shows whether a segment was
  // picked this frame.
  std::size_t m = mode;
  const float seg_w = 4 * deckwork::scaled(40);
  ImGui::SetCursorScreenPos(ImVec2(band.Max.x - 8 - seg_w, band.Min.y + 4));
  deckwork::Segmented{m, {"OSC", "WAVE", "ENV", "FFT"}, {}, {}, 18}.show("scope_mode_toggle_max", t);
  dl->ChannelsSetCurrent(0);
  ImGui::SetCursorScreenPos(band.Min);
  const bool muted = signal_view::silenced_voices(headers(a).voice_mute, headers(a).voice_solo)[voice];
  deckwork::Response r;
  if (mode == 3) {
    const float w = ImGui::GetContentRegionAvail().x;
    const auto spectra = lib::voice_spectra(deckwork::scope::points_for_width(w),
                                            signal_view::tilt_db(a.settings.fft_tilt),
                                            signal_view::smoothing_octaves(a.settings.fft_smooth),
                                            float(a.settings.fft_floor), float(a.settings.fft_top));
    a.spectrum_box.spectrum.height = band.GetHeight();
    // The spectrum gets all three voices' data, and the two that are not maximised are masked
    // here.
    std::vector<bool> hidden(3, true);
    hidden[voice] = false;
    r = a.spectrum_box.spectrum.show(t, deckwork::Bands(spectra.begin(), spectra.end()),
                                     {a.settings.voice_colours.begin(), a.settings.voice_colours.end()}, hidden,
                                     signal_view::fft_axis_marks(), {});
  } else {
    deckwork::TraceOptions o;
    o.height = band.GetHeight();
    o.dimmed = muted;
    o.envelope = mode == 2;
    r = deckwork::scope::show_trace(o, t, samples[voice], a.settings.voice_colours[voice], gain);
  }
  dl->ChannelsMerge();
  ImGui::EndChild();
  // Restoring is tested first, so one release of the mouse cannot both restore the layout and
  // toggle the voice's mute.
  if (restore_used) {
    a.tabs.layout.max.reset();
  } else if (r.clicked) {
    timeline::toggle_mute(*a.timeline, voice);  // the header's M: one mute state
  }
  if (m != mode && m < 4 && a.timeline) {
    // The timeline and the library each keep the mode, so both are told.
    a.timeline->scope_mode = uint8_t(m);
    lib::set_scope_mode(uint8_t(m));
  }
}

}  // namespace

bool instrument_editor_open(const App& a) {
  // The right tab counts only while the two sides are shown together.
  return a.tabs.left_tab == kTabInstrument || (a.tabs.side_by_side && a.tabs.right_tab == kTabInstrument);
}

float foot_band_height(const App& a) {
  if (a.tabs.view != EditorMode::Daw) return 0;
  if (instrument_editor_open(a)) return std::round(piano_band_height());
  if (!a.tabs.layout.scopes) return 0;
  // A maximised scope has no drag handle, so its band goes without the grip's 6 pixels.
  return std::clamp(a.settings.wave_h, 40.0f, 400.0f) + (a.tabs.layout.max ? 0 : kGrip);
}

void draw_foot_band(App& a, const ImRect& band, const deckwork::Theme& t) {
  // Comes before the height test, so that a note, bend or stick held by the mouse is let go even
  // when the band has vanished.
  if (!instrument_editor_open(a)) release_piano_mouse(a);
  if (band.GetHeight() <= 0) return;
  if (instrument_editor_open(a)) {
    draw_piano_bar(a, band, t);
    return;
  }
  if (a.tabs.layout.max && *a.tabs.layout.max < 3) {
    draw_max_scope(a, *a.tabs.layout.max, band, t);
    return;
  }
  ImGui::SetCursorScreenPos(band.Min);
  ImGui::PushID("output_band");
  const float dy = deckwork::row_grip_drag_y(t);
  // The band hangs from the window's foot, so dragging up (a negative dy) makes it taller: 100
  // with a dy of -5 becomes 105.
  if (dy != 0) a.settings.wave_h = std::clamp(a.settings.wave_h - dy, 40.0f, 400.0f);
  // Right under the handle, without the layout's item spacing: the box ends at the band's foot.
  ImGui::SetCursorScreenPos(ImVec2(band.Min.x, band.Min.y + kGrip));
  signal_view::OutputBoxContext c = box_context(a, a.settings.output_view);
  const signal_view::OutputBoxResult r =
      signal_view::draw_output_box(a.output_box, c, band.GetHeight() - kGrip, t);
  ImGui::PopID();
  if (r.lens_label) a.add_lens_label(r.rect, *r.lens_label);
}

bool draw_spectrum_body(App& a, const deckwork::Theme& t) {
  // Repairs a stored view outside 1 to 4 before it is used, and keeps the repair in the settings.
  if (a.settings.spectrum_view < 1 || a.settings.spectrum_view > 4) a.settings.spectrum_view = 1;
  uint8_t mode = a.settings.spectrum_view;
  signal_view::OutputBoxContext c = box_context(a, mode);
  const deckwork::Response r =
      signal_view::draw_spectrum(a.spectrum_box.spectrum, t, std::max(40.0f, ImGui::GetContentRegionAvail().y), mode,
                                 c.voice_colours, c.silenced, signal_view::tilt_db(c.fft_tilt),
                                 signal_view::smoothing_octaves(c.fft_smooth), c.range_from, c.range_to);
  return r.clicked;
}

}  // namespace app
