// The New song dialog's settings, the tempo they come to and the window's body.
#include "app/windows/new_song_dialog.h"

#include "app/windows/dialog_kit.h"

#include "views/pages/small_pages.h"

#include "sidcore/fit/tempo.h"
#include "sidcore/song/song_data.h"
#include "sidcore/song/song_tempo.h"
#include "sidcore/store/lib.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace app {

using deckwork::Anchor;
using deckwork::Painter;

namespace {

// The text is cut at 63 characters instead of overrunning the buffer. `f` must hold exactly one
// floating-point conversion, as every caller here passes.
std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// An index past 2 counts as 1/32, so the table is never read beyond its end. The three resolutions
// give 2, 4 and 8 ticks a quarter note.
uint32_t ticks_quarter_of(uint8_t resolution) { return kNewSongTicksWhole[std::min<size_t>(resolution, 2)] / 4; }
// The beat is the signature's own note, so 6/8 at 1/16 gives 16 / 8 = 2 ticks. The coarsest pair,
// an eighth beat at 1/8, still gives 1: the result is never zero.
uint32_t ticks_beat_of(uint8_t resolution, uint8_t time_sig) {
  return kNewSongTicksWhole[std::min<size_t>(resolution, 2)] / kNewSongTimeSigs[std::min<size_t>(time_sig, 6)].note;
}

pages::NewSongChoice choice_of(const NewSongSettings& s) {
  pages::NewSongChoice c;
  c.bpm = s.bpm;
  c.signature = s.time_sig;
  c.resolution = s.resolution;
  c.multispeed = s.multispeed;
  return c;
}

// The widest body the dialog host's box shows without sideways scrolling: the widest box less
// the body's margin each side and a vertical scroll bar's width.
float widest_body() {
  return modal_box_size(ImVec2(FLT_MAX, FLT_MAX)).x - 2 * body_margin() - ImGui::GetStyle().ScrollbarSize;
}

}  // namespace

// A signature the dialog doesn't offer, such as 9/8, falls back to index 2, which is 4/4.
uint8_t time_sig_index(uint8_t beats, uint8_t note) {
  for (uint8_t i = 0; i < kNewSongTimeSigs.size(); ++i)
    if (kNewSongTimeSigs[i].beats == beats && kNewSongTimeSigs[i].note == note) return i;
  return 2;
}

// Any total other than 8 or 32 becomes 1/16, so 24 ticks a whole note reads as 16 and the song's
// exact grid is not kept.
uint8_t resolution_index(uint32_t whole) { return whole == 8 ? 0 : whole == 32 ? 2 : 1; }

NewSongSettings new_song_settings_of(const Params& p) {
  NewSongSettings s;
  s.time_sig = time_sig_index(p.time_sig[0], p.time_sig[1]);
  // A beat note of 4 with 8 ticks a beat makes 32 ticks a whole note, index 2.
  s.resolution = resolution_index(uint32_t(p.time_sig[1]) * p.beat_ticks);
  // Packed as the summary unpacks it: swing in the low 16 bits, speed from bit 16, calls from bit
  // 24. The casts come before the shifts, so no bits are lost in a narrower type.
  const uint32_t word = uint32_t(p.swing) | uint32_t(p.speed) << 16 | uint32_t(song::song_calls_per_frame(p)) << 24;
  // The quarter note is the one of the resolution just chosen, so the BPM matches what the
  // dialog's own grid will play even where the song's grid was replaced by 1/16.
  s.bpm = song::tempo_bpm(word, double(ticks_quarter_of(s.resolution)));
  s.multispeed = true;
  return s;
}

// Reading the blank song on each call keeps the defaults from drifting away from it;
// settle_new_song_settings takes its fallback BPM from here too.
NewSongSettings new_song_dialog_defaults() { return new_song_settings_of(Song::new_blank().params); }

// Whole numbers leave by the first line. A value like 5.999 prints as "6.00", loses its zeros,
// then its point, and ends as "6". The zero stripping stops at the point, so "10.00" becomes "10"
// and not "1".
std::string short_number(double v) {
  if (v == std::floor(v) && std::abs(v) < 1e15) return fmt("%.0f", v);
  std::string t = fmt("%.2f", v);
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

// The settings are fitted to a tempo word first; every figure and text after that is worked out
// from the word, so the window shows what the song will play and not what was asked.
NewSongSummary new_song_summary(const NewSongSettings& s) {
  NewSongSummary r;
  const TimeSigRow& sig = kNewSongTimeSigs[std::min<size_t>(s.time_sig, 6)];
  r.ticks_quarter = ticks_quarter_of(s.resolution);
  r.ticks_beat = ticks_beat_of(s.resolution, s.time_sig);
  // The last argument caps the calls a frame: 16 with multispeed, 1 without.
  r.tempo = tempo::fit_bpm(s.bpm, r.ticks_quarter, r.ticks_beat, s.multispeed ? 16 : 1);
  r.base = (r.tempo >> 16) & 0xFF;
  // A calls byte of 0 counts as one call, which also keeps the division for the milliseconds below
  // from dividing by zero.
  r.calls = std::max<uint32_t>(1, r.tempo >> 24);
  r.steps = song::groove_ticks(r.tempo);
  // Without a groove the cycle is a single step of the base length, so `n` is at least 1 and the
  // mean is defined.
  if (r.steps.empty()) r.steps = {r.base};
  const size_t n = r.steps.size();
  r.unit = r.calls >= 2 ? "calls" : "frames";
  double sum = 0;
  for (uint32_t x : r.steps) sum += x;
  const double mean = sum / double(n);
  r.mean_text = short_number(mean);
  // Rebuilt with the corrected calls, so a byte of 0 goes in as 1; `r.tempo` keeps the fitted word
  // as it came.
  const uint32_t word = (r.tempo & 0xFFFFFF) | r.calls << 24;
  r.result_bpm = song::tempo_bpm(word, double(r.ticks_quarter));

  std::string lengths, extras;
  for (size_t i = 0; i < n; ++i) {
    lengths += (i ? ", " : "") + std::to_string(r.steps[i]);
    // The subtraction is unsigned: taking the smaller of step and base gives 0 for a step shorter
    // than the base instead of wrapping. Base 6 with steps 6 and 7 gives "0 1".
    extras += (i ? " " : "") + std::to_string(r.steps[i] - std::min(r.steps[i], r.base));
  }
  const std::string base = std::to_string(r.base), calls = std::to_string(r.calls);
  // With one call a frame, a base of 6 lasts 6 x 1000 / 50.12 = 120 ms; with two calls the same 6
  // counts calls and lasts 60 ms.
  r.rows[0] = {"Tempo (frames/tick)", base,
               n == 1 ? "every tick " + base + " " + r.unit + ", " +
                            fmt("%.0f", double(r.base) * 1000 / (double(r.calls) * kPalFramesASecond)) + " ms"
                      : "the shortest tick, " + base + " " + r.unit};
  // The beat's length is the mean tick times the ticks in a beat: steps 6 and 7 at 4 ticks a beat
  // give 13 x 4 / 2 = 26.
  r.rows[1] = {"Swing", n == 1 ? "none" : "steps " + std::to_string(n) + ": " + extras,
               n == 1 ? "every tick as long"
                      : "ticks of " + lengths + " " + r.unit + ": every beat " +
                            fmt("%.0f", sum * r.ticks_beat / double(n))};
  r.rows[2] = {"Calls a frame", calls,
               r.calls < 2 ? "no multispeed" : "Multispeed, Whole player: " + calls + "x the raster time",
               r.calls > 1};
  r.rows[3] = {"Time signature", sig.label, std::to_string(sig.beats) + " beats a bar"};
  // Indexes 0 to 3 are the signatures over 4, the rest those over 8; reordering kNewSongTimeSigs
  // would break this test. In 6/8 at 1/16 a bar is 2 x 6 = 12 ticks.
  r.rows[4] = {"Ticks a beat", std::to_string(r.ticks_beat),
               std::string("a beat is ") + (s.time_sig <= 3 ? "a quarter note" : "an eighth note") + ": a bar is " +
                   std::to_string(r.ticks_beat * sig.beats) + " ticks"};
  // Positive means the song plays faster than asked. A gap of up to half a BPM is shown without a
  // warning.
  const double diff = r.result_bpm - s.bpm;
  const bool far = std::abs(diff) > 0.5;
  r.rows[5] = {"BPM", fmt("%.2f", r.result_bpm),
               far ? fmt("%.2f", std::abs(diff)) + (diff > 0 ? " faster" : " slower") + " than the " +
                         fmt("%.1f", s.bpm) + " asked: the nearest it can play"
                   : fmt("%.1f", s.bpm) + " asked",
               far};
  // With base 6, one call and 4 ticks a quarter this is 60 x 50.12 / (6 x 4), about 125.3. The
  // mean is printed to two decimals, so a swing cycle worked out by hand from this text can differ
  // slightly from `result_bpm`.
  r.formula = "BPM = 60 x " + fmt("%.2f", kPalFramesASecond) + " frames a second" +
              (r.calls >= 2 ? " x " + calls + " calls a frame" : std::string()) + " / (" + r.mean_text + " " +
              r.unit + " a tick x " + std::to_string(r.ticks_quarter) + " ticks a quarter note)";
  return r;
}

NewSongView new_song_view(const NewSongSettings& s) {
  const pages::NewSongHints h = pages::new_song_hints(choice_of(s));
  NewSongView v;
  v.calls_needed = h.calls_needed;
  v.playable = h.playable;
  v.time_sig_warn = h.time_sig_warn;
  v.resolution_warn = h.resolution_warn;
  return v;
}

ImVec2 new_song_dialog(NewSongSettings& s, const NewSongView& view, const deckwork::Theme& t,
                       std::optional<bool>& answer, ImRect* bpm_box) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Where the window leaves less than the body asks, it narrows: its least width, the summary's
  // notes and its lines wrapping at their spaces.
  const float limit = widest_body(), min_w = std::min(deckwork::scaled(500), limit);
  const Painter p = Painter::window(ImVec2(at.x - 1000, at.y - 1000), ImVec2(at.x + 4000, at.y + 4000));
  float y = p.text(at, Anchor::LeftTop, "New song", deckwork::prop_font(14), t.text_strong).Max.y + 6;
  // `right` follows the furthest edge drawn, starting from the least width; each section below may
  // only push it outwards, and it becomes the returned width.
  float right = at.x + min_w;

  // The four asking rows, then the snap to a playable BPM while multispeed is off.
  ImGui::SetCursorScreenPos(ImVec2(at.x, y));
  pages::NewSongChoice c = choice_of(s);
  // The hints describe the settings `view` was built from, so an edit made in this call is not
  // reflected in them yet.
  pages::NewSongHints hints;
  hints.calls_needed = view.calls_needed;
  hints.playable = view.playable;
  hints.time_sig_warn = view.time_sig_warn;
  hints.resolution_warn = view.resolution_warn;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
  pages::new_song_rows(c, hints, t, bpm_box);
  ImGui::PopStyleVar();
  // The grid's width from its widest rows (the table item itself reaches to the window's edge):
  // the BPM box beside its slider where the window leaves the room, else under it.
  {
    float seg = 0;
    for (const TimeSigRow& r : kNewSongTimeSigs) seg = std::max(seg, deckwork::measure_text(r.label, deckwork::prop_font(12)).x + 20);
    const float label = deckwork::measure_text("Time signature", deckwork::prop_font(13)).x + 16;
    const float least = label + std::max(7 * seg, deckwork::scaled(220)),
                beside = label + std::max(7 * seg, deckwork::scaled(220 + 90) + 8);
    // The side-by-side width is taken only up to the limit, and the stacked width is the floor
    // even when it is wider than the limit.
    right = std::max(right, at.x + std::max(least, std::min(beside, limit)));
  }
  s.bpm = c.bpm;
  s.time_sig = c.signature;
  s.resolution = c.resolution;
  s.multispeed = c.multispeed;
  // Snapping comes after the widgets' values are copied back and before the summary, so the rows
  // below describe the snapped BPM. In the frame that turns multispeed off, `view.playable` may
  // still be empty, as it was built before the click.
  if (!s.multispeed) s.bpm = pages::snap_bpm(s.bpm, view.playable);
  y = ImGui::GetCursorScreenPos().y + 8;

  // What those come to.
  p.line(ImVec2(at.x, y), ImVec2(right, y), 1, t.border);
  y += 6;
  y = p.text(ImVec2(at.x, y), Anchor::LeftTop, "The song's settings", deckwork::prop_font(12),
             t.text_strong).Max.y + 2;
  const deckwork::FontId small = deckwork::prop_font(11);
  const ImVec2 intro =
      wrapped_text_extent(p, ImVec2(at.x, y), limit,
                          "What those come to, by the names Song settings gives them.", small, t.text_dim);
  right = std::max(right, intro.x);
  y = intro.y + 4;
  const NewSongSummary sum = new_song_summary(s);
  const deckwork::FontId value_font = deckwork::prop_font(12);
  // A sample text sets the least width of the columns, so short values such as "none" don't make
  // them shrink.
  const float col_min = deckwork::measure_text("steps 4: 0 0 0 0", small).x;
  std::array<float, 3> cols{col_min, col_min, col_min};
  for (const NewSongRow& r : sum.rows) {
    cols[0] = std::max(cols[0], deckwork::measure_text(r.name, small).x);
    cols[1] = std::max(cols[1], deckwork::measure_text(r.value, value_font).x);
    cols[2] = std::max(cols[2], deckwork::measure_text(r.note, small).x);
  }
  const float x1 = at.x + cols[0] + 16, x2 = x1 + cols[1] + 16;
  // The notes get their natural width, cut to what remains before the limit. If the first two
  // columns use that up, the remainder can be negative and the column minimum takes over.
  const float note_w = std::max(col_min, std::min(cols[2], at.x + limit - x2));
  right = std::max(right, x2 + note_w);
  for (const NewSongRow& r : sum.rows) {
    const float h = std::max(deckwork::measure_text(r.name, small).y, deckwork::measure_text(r.value, value_font).y);
    p.text(ImVec2(at.x, y), Anchor::LeftTop, r.name, small, t.text_dim);
    p.text(ImVec2(x1, y), Anchor::LeftTop, r.value, value_font, t.text);
    const ImVec2 note =
        wrapped_text_extent(p, ImVec2(x2, y), note_w, r.note, small, r.warn ? t.warn : t.text_dim);
    // A wrapped note can be taller than the name and value, so the next row starts under whichever
    // reaches lowest.
    y = std::max(y + h, note.y) + 4;
  }
  const ImVec2 formula = wrapped_text_extent(p, ImVec2(at.x, y + 4), limit, sum.formula, small, t.text_dim);
  y = formula.y + 8;
  right = std::max(right, formula.x);

  // Create / Cancel.
  float x = at.x;
  // `x` comes back as the button's right edge, which places Cancel 6 pixels after it. Without a
  // click `answer` stays as the caller passed it.
  if (dialog_button("new_song_create", "Create", ImVec2(x, y), t, x)) answer = true;
  if (dialog_button("new_song_cancel", "Cancel", ImVec2(x + 6, y), t, x)) answer = false;
  y += deckwork::scaled(26);
  ImGui::SetCursorScreenPos(ImVec2(at.x, y));
  return ImVec2(right - at.x, y - at.y);
}

// The comparison comes after the limits: 500 typed over a BPM of 300 settles back to 300 and
// reports no change.
bool settle_new_song_settings(NewSongSettings& s, const NewSongSettings& before) {
  // Tested before the clamp because std::clamp hands a NaN back unchanged, and a NaN would then
  // differ from `before` every frame.
  if (!std::isfinite(s.bpm)) s.bpm = new_song_dialog_defaults().bpm;
  else s.bpm = std::clamp(s.bpm, 30.0, 300.0);
  s.time_sig = std::min<uint8_t>(s.time_sig, 6);
  s.resolution = std::min<uint8_t>(s.resolution, 2);
  return !(s == before);
}

bool new_song_enter_pressed(const App& a) {
  return !a.text_focus && (key_pressed(SDLK_RETURN) || key_pressed(SDLK_KP_ENTER));
}

// Does nothing once the dialog is gone, so a second answer in the same frame can't ask for another
// song.
void answer_new_song(App& a, bool create) {
  if (!a.windows.new_song_dialog) return;
  // Copied out before the reset, which destroys the settings held in the optional. The dialog is
  // thus already closed when the question about saving may come up.
  const NewSongSettings s = *a.windows.new_song_dialog;
  a.windows.new_song_dialog.reset();
  if (!create) return;
  PendingRequest r;
  r.kind = SongRequest::NewSong;
  r.settings = s;
  a.run_or_ask_save(std::move(r));
}

}  // namespace app
