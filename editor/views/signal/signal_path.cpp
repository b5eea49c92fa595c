// The signal path strip: window planning, texts, and the drawing of the header, grid, rows,
// readout and scrub bar.
#include "views/signal/signal_path.h"
#include "views/signal/filter_mode_names.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace signal_view {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;

namespace {

// A printf-formatted text.
[[gnu::format(printf, 1, 2)]] std::string fmt(const char* f, ...) {
  char buf[256];
  va_list args;
  va_start(args, f);
  const int n = std::vsnprintf(buf, sizeof buf, f, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, so a text of 300 characters is cut
  // to the 255 the buffer holds, and a formatting error (negative) gives an empty string instead
  // of a huge size.
  return std::string(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

// The theme's colours by slot, in the order the theme lists them.
struct Slots {
  Color32 bg_deep, row_bg, button_bg, accent, highlight, text, text_dim, grid, green, red, light_blue;
  explicit Slots(const deckwork::Theme& t)
      : bg_deep(t.bg), row_bg(t.inset), button_bg(t.widget), accent(t.accent), highlight(t.text_strong),
        text(t.text), text_dim(t.text_dim), grid(t.border_hi), green(t.ok), red(t.warn), light_blue(t.highlight) {}
};

// The salt names the button whatever its label says: draw_strip builds the widget id from it and
// picks the click's action by it, so "hold auto" can turn into "hold 12" under the pointer without
// losing the press. The width is in points at scale 1.
struct Button {
  const char* salt;
  std::string label;
  float width;
  bool selected;
};

// The header's buttons for a source, from the right edge leftwards.
std::vector<Button> header_buttons(const SignalPathState& st, const StripInputs* in, bool detached) {
  // strip_geometry calls this with no inputs to measure the row, draw_strip with them to draw it.
  // Both must get the same buttons in the same order, or the space reserved for the header text
  // would not match what is drawn.
  std::vector<Button> b;
  b.push_back({"pop", detached ? "attach" : "detach", 52, detached});
  b.push_back({"song", "song", 40, !st.still});
  b.push_back({"still", "still", 40, st.still});
  // The label tells the current state, but the click has one meaning in both: go live.
  if (!st.still) b.push_back({"park", st.park ? "parked" : "live", 46, !st.park});
  if (st.still) {
    b.push_back({"hold", st.hold ? "hold " + std::to_string(*st.hold) : "hold auto", 66, st.hold.has_value()});
    b.push_back({"fit", "fit", 32, false});
    b.push_back({"note", "note " + note_label(st.note), 74, false});
  }
  // With inputs the label shows the zoom plan_window has clamped; without them only the requested
  // zoom is known.
  const float z = in ? in->window.zoom : st.zoom;
  b.push_back({"zoom", std::to_string(int(std::lround(z))) + " fr", 40, false});
  if (!st.still) b.push_back({"audition", "audition", 58, st.audition});
  return b;
}

// A header button's width: its own width, or wider when its label would not fit inside it
// (the label's text grows with the text size, the button only with the strip's height).
float button_width(const Button& b, float s) {
  // 6 s leaves 3 s of padding on each side. At scale 1 a label 60 points wide makes a button of
  // width 52 grow to 66.
  const float label = deckwork::measure_text(b.label, deckwork::prop_font(9.5f * s)).x;
  return std::max(b.width * s, label + 6 * s);
}

// Counts a gap of 5 s after each button, the last one too, so callers add 5 s back to find the
// leftmost button's edge: widths 52 and 40 at scale 1 sum to 102, and the buttons cover 97.
float buttons_width(const std::vector<Button>& b, float s) {
  float w = 0;
  for (const Button& x : b) w += button_width(x, s) + 5 * s;
  return w;
}

// The row fractions of a source's layout, and the rows' labels.
struct RowSpec {
  const char* label;
  const char* second;
  float share;
};
// The order is the order on screen from the top, and the index into row_shares, kRowSpecs and the
// row rectangles in draw_strip. A new row must be put at the same place in all of them, before
// kRows, which is the count.
enum Row { kWrites, kGate, kEnvelope, kOscillator, kOut, kFilter, kFiltered, kRows };

// Each set of shares adds up to 1, so the rows fill the area exactly; a share of 0 leaves the row
// out. A change to one share has to be taken from the others.
std::array<float, kRows> row_shares(bool still, bool detached) {
  if (!still) return {0.15f, 0.13f, 0.24f, 0.26f, 0.22f, 0, 0};
  if (!detached) return {0.13f, 0.10f, 0.19f, 0.17f, 0, 0.14f, 0.27f};
  return {0.12f, 0.09f, 0.17f, 0.15f, 0.13f, 0.12f, 0.22f};
}
constexpr std::array<RowSpec, kRows> kRowSpecs{{{"writes", "$d4xx", 0},
                                                {"gate", nullptr, 0},
                                                {"envelope", nullptr, 0},
                                                {"oscillator", nullptr, 0},
                                                {"out", "wave x env", 0},
                                                {"filter", "cutoff", 0},
                                                {"filtered", "chip out", 0}}};

uint64_t clamp_u(uint64_t v, uint64_t lo, uint64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The furthest right the left edge may go: the window then ends with the song. For a song from 0
// to 1000, a width of 300 gives 700. A width of 1200 gives 0, where the test keeps the unsigned
// subtraction from wrapping. The result is never below the start.
uint64_t default_left(uint64_t start, uint64_t end, uint64_t width) {
  const uint64_t d = width > end ? 0 : end - width;
  return std::max(d, start);
}

// The register colour relative to the shown voice.
Color32 reg_colour(uint8_t reg, uint64_t voice, const Slots& c) {
  // Seven registers belong to each voice. With voice 1 (the second) the base is 7, so register 11
  // is its control register and red, while register 4, the first voice's, falls through to the
  // grid colour.
  const int base = int(voice) * 7;
  const int r = reg;
  if (r == base + 4) return c.red;
  if (r == base || r == base + 1) return c.accent;
  if (r == base + 2 || r == base + 3) return c.light_blue;
  if (r == base + 5 || r == base + 6) return c.green;
  if (r >= 21 && r <= 24) return c.text_dim;
  return c.grid;
}

std::string register_name(uint8_t reg) {
  static constexpr const char* kVoiceRegs[7] = {"freq lo",  "freq hi",        "pulse width lo",   "pulse width hi",
                                                "control", "attack / decay", "sustain / release"};
  // Registers 0 to 20 are three groups of seven: register 9 is 9 / 7 + 1 = voice 2 and entry 9 % 7
  // = 2, "v2 pulse width lo".
  if (reg <= 20) return fmt("v%d %s", reg / 7 + 1, kVoiceRegs[reg % 7]);
  switch (reg) {
    case 21: return "filter cutoff lo";
    case 22: return "filter cutoff hi";
    case 23: return "resonance / routing";
    case 24: return "filter mode / volume";
    default: return fmt("$%02x", reg);
  }
}

std::string control_bits(uint8_t v) {
  static constexpr std::pair<uint8_t, const char*> kBits[8] = {{0x80, "noise"}, {0x40, "pulse"}, {0x20, "saw"},
                                                               {0x10, "tri"},   {0x08, "TEST"},  {0x04, "ring"},
                                                               {0x02, "sync"},  {0x01, "gate"}};
  // The names are joined from the highest bit down, so $41 reads "pulse + gate".
  std::string out;
  for (const auto& [bit, name] : kBits)
    if (v & bit) out += (out.empty() ? "" : " + ") + std::string(name);
  // The table covers all eight bits, so the text is empty for the value 0 alone.
  return out.empty() ? "no waveform, gate off" : out;
}

// Eleven bits: the low three from register 21, the upper eight from register 22. Values 5 and $80
// give 5 + 128 * 8 = 1029; the largest is 7 + 255 * 8 = 2047, which the filter row uses as its
// full height.
uint16_t cutoff_of(const Registers& r) { return uint16_t((r[21] & 7) + r[22] * 8); }

// A hover card at the pointer: the lines, the hovered row, the anchor x.
void hover_card(const Painter& p, const Slots& c, const std::vector<std::string>& lines, const ImRect& row,
                float anchor_x, ImVec2 pointer, float plot_right, float rows_bottom, float region_top, float s) {
  if (lines.empty()) return;
  // As wide as its longest line and as tall as its lines at the text size.
  const deckwork::FontId font = deckwork::mono_font(9 * s);
  // Line spacing grows with the UI scale but does not shrink below 100 %.
  const float t = std::max(deckwork::ui_scale(), 1.0f);
  size_t longest = 0;
  float widest = 0;
  for (const std::string& l : lines) {
    longest = std::max(longest, l.size());
    widest = std::max(widest, deckwork::measure_text(l, font).x);
  }
  // The wider of two measures: 0.62 of the font size per character, and the measured text, which
  // takes over when the text is enlarged. The 12 s are the 6 s margins left and right.
  const float w = std::max(0.62f * 9 * s * float(longest), widest) + 12 * s;
  const float h = 8 * s + 12 * s * t * float(lines.size());
  float x = pointer.x + 16 * s;
  // A card that would pass the plot's right edge goes to the left of the pointer instead.
  if (x + w > plot_right) x = pointer.x - 16 * s - w;
  float y = pointer.y + 14 * s;
  // Near the bottom the card is pushed up to end with the rows. The limit to the region's top
  // comes after it, so a card too tall for both keeps its first lines visible.
  if (y + h > rows_bottom) y = rows_bottom - h;
  y = std::max(y, region_top);
  // Ties the card to the tick or column it speaks of. It is drawn before the card's fill, so the
  // card lies over any part of the line that crosses it.
  p.line(ImVec2(anchor_x, row.Max.y), ImVec2(x + w / 2, y), 1, c.highlight.times(0.55f));
  p.rect_filled(ImVec2(x, y), ImVec2(x + w, y + h), Rounding::all(3), c.bg_deep);
  p.rect_stroke(ImVec2(x, y), ImVec2(x + w, y + h), Rounding::all(3), 1, c.grid);
  for (size_t i = 0; i < lines.size(); ++i)
    p.text(ImVec2(x + 6 * s, y + 4 * s + 12 * s * t * (float(i) + 0.5f)), Anchor::LeftCenter, lines[i], font,
           i == 0 ? c.text : c.text_dim);
}

}  // namespace

// ---- Planning and texts ---------------------------------------------------------------------

uint32_t samples_per_frame(uint32_t step) {
  // 128 / step rounded up, with a step of 0 counted as 1: step 3 gives 42 + 1 = 43, step 200 gives
  // 0 + 1 = 1. The result is never 0, so dividing by it holds.
  const uint32_t k = std::max<uint32_t>(step, 1);
  return 128 / k + (128 % k != 0 ? 1 : 0);
}

Window plan_window(float zoom, std::optional<uint64_t> park, uint64_t first_frame, uint64_t frame_count,
                   float plot_width, float longest) {
  // All later positions come from this window: cycles for the edges, whole frames for what to
  // sample. The zoom is the number of frames shown, and may be fractional.
  Window w;
  w.zoom = std::clamp(zoom, 1.0f, std::max(1.0f, longest));
  w.start = first_frame * kFrameCycles;
  w.end = (first_frame + frame_count) * kFrameCycles;
  // Computed in double, and at least 1 because widths are divided by later.
  w.width = std::max<uint64_t>(1, uint64_t(double(w.zoom) * double(kFrameCycles)));
  const uint64_t dl = default_left(w.start, w.end, w.width);
  // Without a park position the window follows the end of the song. A parked one is held between
  // the start and that same place, so it cannot show empty space past the end while the song is
  // long enough.
  w.left = park ? clamp_u(*park, w.start, dl) : dl;
  w.first_frame = w.left / kFrameCycles;
  const uint64_t end_frame = first_frame + frame_count;
  // Two more than the whole frames in the width, for the cut frames at both edges: 2.5 frames from
  // 0.8 reach to 3.3 and touch frames 0 to 3, which is 2 + 2. The count stops at the song's end,
  // and the comparison keeps the subtraction from wrapping.
  w.frames = std::min<uint64_t>(w.width / kFrameCycles + 2, end_frame > w.first_frame ? end_frame - w.first_frame : 0);
  const float pw = std::max(plot_width, 1.0f);
  w.cycles_per_point = float(double(w.width) / pw);
  // Aims at about two samples per point of width at 128 steps a frame. 100 frames over 800 points
  // give 12800 / 1600 = 8, which samples_per_frame turns into 16 a frame; 4 frames give 512 / 1600
  // = 0, raised to 1.
  w.step = uint32_t(std::max<uint64_t>(1, (w.frames * 128) / std::max<uint64_t>(1, uint64_t(2 * pw))));
  return w;
}

namespace {

// The rows' area the smallest strip (120 points, at 100 %) leaves between the readout on its own
// line and the scrub bar.
constexpr float kLeastRowsArea = 120 - 33 - 15 - 22;

}  // namespace

Geometry strip_geometry(ImVec2 top_left, float width, float lowest_y, const SignalPathState& st,
                        bool detached) {
  // Works out the places without drawing, so strip_least_height can ask the same question for a
  // strip that does not exist yet. draw_strip takes its scale and positions from the result.
  Geometry g;
  const float h = lowest_y - top_left.y;
  // A strip of 206 points has scale 1, one of 412 scale 2. Below 206 the scale stays 1, so a
  // shorter strip takes the height from its rows and not from its text.
  g.s = std::clamp(h / 206.0f, 1.0f, 3.4f);
  g.text = std::max(deckwork::ui_scale(), 1.0f);
  g.region = ImRect(top_left, ImVec2(top_left.x + width, lowest_y));
  const float s = g.s, t = g.text;
  // The gutter holds the widest of its labels, right-aligned 8 s short of the plot.
  float label = 0;
  // Measures the labels of all rows, also those the current source does not show, so the plot's
  // left edge stays put when the source or the detached state changes.
  for (const RowSpec& r : kRowSpecs) {
    label = std::max(label, deckwork::measure_text(r.label, deckwork::mono_font(9.5f * s)).x);
    if (r.second) label = std::max(label, deckwork::measure_text(r.second, deckwork::mono_font(8 * s)).x);
  }
  for (const char* small : {"frame", "000s"})
    label = std::max(label, deckwork::measure_text(small, deckwork::mono_font(8.5f * s)).x);
  g.plot_left = top_left.x + std::max(76 * s, 4 + label + 8 * s);
  g.plot_right = top_left.x + width - 4;
  // The buttons grow to hold their labels; the header line's middle and all below move with them.
  g.button_h = 15 * s + 9.5f * s * (t - 1);
  const float grown = g.button_h - 15 * s;
  g.head_y = top_left.y + 9 * s + grown / 2;
  g.head_text_y = g.head_y;
  g.readout_pitch = 11 * s * t;
  const float leftmost = top_left.x + width - buttons_width(header_buttons(st, nullptr, detached), s) + 5 * s;
  // The header text (its longer form) with a gap of 4 s before the leftmost button.
  const float head_w = deckwork::measure_text("instr $00 -> voice 1", deckwork::mono_font(10.5f * s)).x;
  // Tested with a fixed text of the longer form, not the one on show, so the header does not jump
  // between lines as the instrument or the source changes.
  g.head_below = leftmost - 4 * s < top_left.x + 4 + head_w;
  const float head_line = g.head_below ? 13 * s * t : 0;
  if (g.head_below) g.head_text_y = top_left.y + 2 * s + g.button_h + head_line / 2;
  // The readout shares the buttons' line only when the header does too and the buttons start far
  // enough to the right: at s and t of 1, at least 641.04 points from the strip's left edge.
  if (g.head_below || leftmost < top_left.x + (150 + 491.04f) * s * t) {
    // On a line of its own, wrapped at its fields to as many lines as its widest content needs.
    g.readout_at = ImVec2(top_left.x + 4, top_left.y + 22 * s + grown + 4.5f * s * (t - 1) + head_line);
    g.readout_width = width - 8;
    // The lines are counted for this fixed wide text and not for the live readout, so the rows
    // below do not move up and down while the pointer changes the values.
    const size_t lines = wrap_readout(
                             "f999999 cy 19655  phase ffffff  env 255  combined  pw $fff  cutoff 2047 "
                             "lp+bp+hp  vol 15",
                             g.readout_width, deckwork::mono_font(9 * s))
                             .size();
    // The 33 s already hold the first readout line; each further one adds a pitch.
    g.rows_top = top_left.y + 33 * s + grown + 9 * s * (t - 1) + head_line +
                 float(std::max<size_t>(lines, 1) - 1) * g.readout_pitch;
  } else {
    g.readout_at = ImVec2(top_left.x + 150 * s * t, g.head_y);
    g.readout_width = 0;  // one line, left of the buttons
    g.rows_top = top_left.y + 20 * s + grown;
  }
  g.rows_area_top = g.rows_top + 15 * s + 8.5f * s * (t - 1);
  // The header and the readout grow with the text: the rows keep at least what they have in the
  // smallest strip at 100 %, or the strip does not draw.
  const float rows_area = lowest_y - 22 * s - g.rows_area_top;
  // The tolerance of 0.01 lets a strip of exactly the height strip_least_height gives pass in
  // spite of float rounding.
  g.tall_enough = std::min(240 * g.s, h) >= 120 && rows_area >= kLeastRowsArea * s - 0.01f;
  return g;
}

float strip_least_height(float width, const SignalPathState& st, bool detached) {
  // Up to 206 points the strip's scale is 1: the height where its rows get their least area.
  const Geometry g = strip_geometry(ImVec2(0, 0), width, 206, st, detached);
  // While the scale is 1, rows_area_top does not depend on the height, so one layout is enough to
  // solve for it. With the readout on one line of its own at 100 % text, that is 48 + 50 + 22 =
  // 120.
  return std::max(120.0f, g.rows_area_top + kLeastRowsArea + 22);
}

std::vector<std::string> wrap_readout(const std::string& line, float width, deckwork::FontId font) {
  // The fields: a run of two spaces or more before a letter begins the next one.
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // Single spaces belong to the field, as in "cy 19655".
    if (line[i] != ' ' || i + 1 >= line.size() || line[i + 1] != ' ') continue;
    size_t j = i;
    while (j < line.size() && line[j] == ' ') ++j;
    // Looking at what follows the run tells a separator from padding: the spaces in "cy    12"
    // stand before a digit and stay inside the field. A run at the end of the line begins no field
    // either.
    if (j < line.size() && std::isalpha(static_cast<unsigned char>(line[j]))) {
      fields.push_back(line.substr(from, i - from));
      from = j;
    }
    // Goes on at the first character after the run; the loop's own increment makes up for the 1.
    i = j - 1;
  }
  // The rest after the last separator. It is added even when empty, so fields[0] below exists for
  // an empty line too.
  fields.push_back(line.substr(from));
  // A line a little too wide keeps one line with one space between its fields.
  for (const char* gap : {"  ", " "}) {
    // The line is rebuilt from its fields, so a longer run between two of them shrinks to the gap
    // being tried.
    std::string one = fields[0];
    for (size_t k = 1; k < fields.size(); ++k) one += gap + fields[k];
    if (deckwork::measure_text(one, font).x <= width) return {one};
  }
  // Neither gap fitted: fill line after line, each with as many fields as it holds. A field is not
  // broken, so one wider than the box gets a line to itself and runs over.
  std::vector<std::string> out;
  for (const std::string& f : fields) {
    if (!out.empty() && deckwork::measure_text(out.back() + "  " + f, font).x <= width)
      out.back() += "  " + f;
    else
      out.push_back(f);
  }
  return out;
}

std::string wave_name(uint8_t control) {
  // TEST goes before any waveform bits set with it.
  if (control & 0x08) return "test";
  // The upper four bits are the waveforms. One bit alone has a name; two or more, such as $51 with
  // 5 in the upper half, are "combined".
  switch (control >> 4) {
    case 0: return "none";
    case 1: return "tri";
    case 2: return "saw";
    case 4: return "pulse";
    case 8: return "noise";
    default: return "combined";
  }
}

std::string note_label(uint8_t note) {
  static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note == 0) return "---";
  // Note 0 is no note, so the scale starts at 1: note 1 is "C-0", and note 58 has 57 % 12 = 9 and
  // 57 / 12 = 4, "A-4".
  return std::string(kNames[(note - 1) % 12]) + std::to_string((note - 1) / 12);
}

std::string note_name_cents(double hz) {
  static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // Written as a negated comparison so that a NaN is refused as well. The limit also keeps the
  // note number from going negative: 8 Hz gives -0.38, which rounds to 0.
  if (!(hz >= 8)) return "-";
  // Semitones on the scale where 440 Hz is 69. 450 Hz gives 69.39, so note 69 and 39 cents: "A4
  // +39c".
  const double n = 12 * std::log2(hz / 440) + 69;
  const long note = std::lround(n);
  const long cents = std::lround((n - double(note)) * 100);
  return fmt("%s%ld %+ldc", kNames[((note % 12) + 12) % 12], note / 12 - 1, cents);
}

uint32_t phase_between(uint32_t a, uint32_t b, double t) {
  // The distance forward on a 24-bit circle, so a wrap between the samples is followed and not run
  // backwards: from FFFFF0 to 000010 is 20 in hex, and halfway lies 000000. More than one full
  // turn between two samples cannot be told from less than one.
  const uint32_t d = (b - a) & 0xFFFFFFu;
  return uint32_t(uint64_t(a) + uint64_t(double(d) * t)) & 0xFFFFFFu;
}

std::optional<std::string> readout_text(uint64_t cursor, uint64_t first_frame, const std::vector<VoicePoint>& samples,
                                        uint32_t per_frame, const Registers& regs, bool hex) {
  const uint64_t origin = first_frame * kFrameCycles;
  // There is no readout before the first sampled frame or without samples. The comparison must
  // come before the subtraction below, which is unsigned.
  if (cursor < origin || samples.empty() || per_frame == 0) return std::nullopt;
  // The cursor's place counted in samples; the whole part picks the sample, the fraction goes into
  // the phase.
  const double pos = double(cursor - origin) * per_frame / double(kFrameCycles);
  const size_t i = size_t(std::floor(pos));
  if (i >= samples.size()) return std::nullopt;
  // The last sample stands in as its own successor, which makes the distance 0 and leaves its
  // phase as it is.
  const size_t j = std::min(i + 1, samples.size() - 1);
  const VoicePoint& a = samples[i];
  // Only the phase is interpolated. Envelope, control and pulse width come from the sample at or
  // before the cursor, and the cutoff and volume from the registers passed in.
  const uint32_t phase = phase_between(a.accumulator, samples[j].accumulator, pos - double(i));
  const uint16_t cutoff = cutoff_of(regs);
  const uint8_t vol = regs[24] & 15;
  const std::string env = hex ? fmt("%02X", a.envelope) : std::to_string(a.envelope);
  const std::string cut = hex ? fmt("%03X", cutoff) : std::to_string(cutoff);
  const std::string v = hex ? fmt("%X", vol) : std::to_string(vol);
  // The fields are kept two spaces apart, which is what wrap_readout splits the line at.
  return fmt("f%llu cy %5llu  phase %06x  env %3s  %s  pw $%03x  cutoff %4s %s  vol %2s",
             (unsigned long long)(cursor / kFrameCycles), (unsigned long long)(cursor % kFrameCycles), phase,
             env.c_str(), wave_name(a.control).c_str(), a.pulse & 0xFFF, cut.c_str(),
             app::filter_mode_names(regs[24]).c_str(), v.c_str());
}

std::vector<std::string> write_card(const ChipWrite& w, uint64_t first_frame, bool hex) {
  std::vector<std::string> l;
  l.push_back(fmt("$d4%02x  %s", w.reg, register_name(w.reg).c_str()));
  // The control register is the fifth of each voice's seven: 4, 11 and 18. The upper limit keeps
  // register 25 out, whose remainder is 4 too.
  const bool control = w.reg <= 20 && w.reg % 7 == 4;
  if (control) l.push_back(fmt("= $%02x   %s", w.value, control_bits(w.value).c_str()));
  else if (hex) l.push_back(fmt("= $%02x", w.value));
  else l.push_back(fmt("= $%02x  (%d)", w.value, w.value));
  // The write's cycle counts from the start of first_frame, so it is split into whole frames and a
  // rest, and the first frame is added.
  l.push_back(fmt("frame %llu  cycle %u", (unsigned long long)(first_frame + w.cycle / kFrameCycles), unsigned(w.cycle % kFrameCycles)));
  return l;
}

float wave_level(uint8_t control, uint32_t accumulator, uint16_t pulse, const WaveTable& wave) {
  // Gives a height from -1 to 1 for one phase; anything above 24 bits is dropped, so callers may
  // add to a phase without masking it.
  const uint32_t a = accumulator & 0xFFFFFFu;
  if (control & 0x80) {
    // Noise is drawn as a hash of the phase, not as the chip's own sequence. It holds for 16 steps
    // of the accumulator, and the same phase gives the same height again, so a still picture does
    // not flicker. It goes before the table, also when other waveform bits are set.
    const uint32_t h = (a / 16) & 0xFFFFFu;
    const uint32_t m = uint32_t(uint64_t(h) * 0x9E3779B1u);
    return float(double(m / 256) / double(1 << 23) - 1);
  }
  if (!wave) return 0;
  const std::optional<uint16_t> out = wave(uint8_t(control >> 4), a, pulse);
  // The table's value is centred on 2048: 0 becomes -1, 2048 becomes 0. No value from the table
  // draws as the middle line.
  return out ? float(*out) / 2048.0f - 1 : 0.0f;
}

// A stall runs from the column where the envelope's stage changes to the first later column where
// its counter has moved. Release starting at x = 10 with the counter at 200 and reading 199 first
// at x = 15 gives {10, 15}. One still waiting at the last column is not reported.
std::vector<std::pair<float, float>> envelope_stalls(const std::vector<std::pair<float, VoicePoint>>& columns) {
  std::vector<std::pair<float, float>> out;
  std::optional<uint8_t> prev;
  std::optional<std::pair<float, uint8_t>> pending;  // start x, the counter then
  for (const auto& [x, a] : columns) {
    // The stage of the first column starts nothing, as it is not known when it began. A further
    // change during a wait keeps the first start.
    if (prev && a.state != *prev && !pending) {
      // A wait counts only if the counter has somewhere to go: up to 255 in attack, down to the
      // sustain level in decay, down to 0 in release.
      const bool due = a.state == 0 ? a.envelope < 255 : a.state == 1 ? a.envelope > a.sustain : a.envelope > 0;
      if (due) pending = {x, a.envelope};
    } else if (prev && a.state == *prev && pending && a.envelope != pending->second) {
      out.push_back({pending->first, x});
      pending.reset();
    }
    prev = a.state;
  }
  return out;
}

FanLayout fan_layout(size_t n, float first_x, float last_x, float plot_left, float plot_right, float s) {
  FanLayout f;
  // The marks stand 13 s apart, or closer when that many would not fit in the plot. A single mark
  // has no gaps to divide by.
  f.pitch = n > 1 ? std::min(13 * s, (plot_right - plot_left - 10 * s) / float(n - 1)) : 13 * s;
  f.width = float(n) * f.pitch;  // (n - 1) pitches and half a pitch at each end
  // Centred over the ticks it opens for, then moved inside the plot. Five marks at s = 1 are 65
  // wide; over ticks from 100 to 104 they start at 102 - 32.5 = 69.5.
  f.left = (first_x + last_x) / 2 - f.width / 2;
  f.left = std::max(std::min(f.left, plot_right - f.width), plot_left);  // the left edge wins
  return f;
}

float span_distance(const TickSpan& span, const std::vector<float>& xs, float x) {
  // The span's second index is one past its last tick, so a span must not be empty, and the
  // positions must rise. An x between the ends has distance 0.
  const float a = xs[span.first], b = xs[span.second - 1];
  return x < a ? a - x : x > b ? x - b : 0.0f;
}

std::optional<std::pair<size_t, float>> first_span_within(const std::vector<TickSpan>& spans, size_t& next,
                                                          const std::vector<float>& xs, float x, float limit) {
  while (next < spans.size()) {
    // The index moves on before the test, so on return it points past the span found and
    // nearest_span can continue there without looking at any span twice.
    const size_t k = next++;
    if (const float d = span_distance(spans[k], xs, x); d <= limit) return std::pair{k, d};
  }
  return std::nullopt;
}

std::pair<size_t, float> nearest_span(const std::vector<TickSpan>& spans, size_t next, const std::vector<float>& xs,
                                      float x, float limit, std::pair<size_t, float> found) {
  // Starts from the span already found and replaces it only for a smaller distance, which is why
  // the earlier of two equally near ones stays.
  for (size_t k = next; k < spans.size(); ++k)
    if (const float d = span_distance(spans[k], xs, x); d <= limit && d < found.second) found = {k, d};
  return found;
}

// ---- Drawing --------------------------------------------------------------------------------

StripRequest draw_strip(const Geometry& g, const SignalPathState& st, const StripInputs& in,
                        const deckwork::Theme& theme) {
  // The strip changes no state itself: st and in are read only, and what the user did this frame
  // goes back to the caller in this request.
  StripRequest req;
  const Slots c(theme);
  const float s = g.s;
  const ImRect& R = g.region;
  const Painter p = Painter::window(R.Min, R.Max);
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 mouse = io.MousePos;
  // In a strip this short the buttons are neither drawn nor registered, so the request comes back
  // empty.
  if (!g.tall_enough) {
    p.text(ImVec2(R.Min.x + 4, R.Min.y + 8), Anchor::LeftTop,
           "not enough height -- make the window taller or close a panel", deckwork::prop_font(11 * s), c.red);
    return req;
  }

  // Header text and buttons.
  const std::string head = fmt("instr $%02X", in.instrument) +
                           (in.run_shown ? fmt(" still v%d", int(in.voice + 1)) : fmt(" -> voice %d", int(in.voice + 1)));
  const std::vector<Button> buttons = header_buttons(st, &in, in.detached);
  // The header text stops short of the leftmost button, which at large text may reach into it.
  const float buttons_left = R.Max.x - buttons_width(buttons, s) + 5 * s;
  p.clipped(R.Min, ImVec2(g.head_below ? R.Max.x : std::max(buttons_left - 4 * s, R.Min.x), R.Max.y))
      .text(ImVec2(R.Min.x + 4, g.head_text_y), Anchor::LeftCenter, head, deckwork::mono_font(10.5f * s),
            c.accent);
  // Each button moves the edge left by its width and 5 s, the same sum buttons_width makes.
  float right = R.Max.x;
  for (const Button& b : buttons) {
    const float bw = button_width(b, s);
    const ImRect r(ImVec2(right - bw, R.Min.y + 2 * s), ImVec2(right, R.Min.y + 2 * s + g.button_h));
    right -= bw + 5 * s;
    const bool held_green = std::string_view(b.salt) == "audition";
    p.rect_filled(r.Min, r.Max, Rounding::all(2), b.selected ? (held_green ? c.green : c.accent) : c.button_bg);
    p.text(r.GetCenter(), Anchor::Center, b.label, deckwork::prop_font(9.5f * s), b.selected ? c.highlight : c.text);
    const deckwork::Response resp =
        deckwork::interact(ImGui::GetID((std::string("sigbtn") + b.salt).c_str()), r, deckwork::Sense::ClickAndDrag);
    const std::string_view salt = b.salt;
    if (salt == "still" && in.behind) {
      // The behind ring: a third of the perimeter running clockwise, a lap every 1.2 s.
      const float lw = 1.5f * s;
      const ImRect q(ImVec2(r.Min.x + lw / 2, r.Min.y + lw / 2), ImVec2(r.Max.x - lw / 2, r.Max.y - lw / 2));
      const std::array<ImVec2, 4> corners{q.Min, ImVec2(q.Max.x, q.Min.y), q.Max, ImVec2(q.Min.x, q.Max.y)};
      const float per = 2 * (q.GetWidth() + q.GetHeight());
      // Turns a distance along the outline into the side it falls on and the point there. The
      // second fmod brings the tail's negative distances into range: on 30 by 10 the outline is
      // 80, -4 becomes 76, which is 6 up the left side.
      auto at = [&](float d) {
        d = std::fmod(std::fmod(d, per) + per, per);
        const float e[4] = {q.GetWidth(), q.GetHeight(), q.GetWidth(), q.GetHeight()};
        for (int k = 0; k < 4; ++k) {
          if (d <= e[k]) {
            const ImVec2 a = corners[size_t(k)], z = corners[size_t((k + 1) % 4)];
            const float f = e[k] > 0 ? d / e[k] : 0;
            return std::pair{k, ImVec2(a.x + (z.x - a.x) * f, a.y + (z.y - a.y) * f)};
          }
          d -= e[k];
        }
        // Reached when rounding leaves a rest after the fourth side; that is the starting corner
        // again.
        return std::pair{3, q.Min};
      };
      const double t = in.ui_time / 1.2;
      const float head_d = float(t - std::floor(t)) * per;
      const float tail_d = head_d - per / 3;
      std::vector<ImVec2> path;
      auto [tk, tp] = at(tail_d);
      auto [hk, hp] = at(head_d);
      path.push_back(tp);
      // Adds the corners between the tail's side and the head's, so the line bends round the
      // button instead of cutting across it.
      for (int k = tk; k != hk; k = (k + 1) % 4) path.push_back(corners[size_t((k + 1) % 4)]);
      path.push_back(hp);
      p.polyline(path, lw, c.red, false);
      // The ring moves with the clock, so it needs new frames without any input.
      req.repaint = true;
    }
    // Audition lasts as long as the button is held, so it does not wait for the click that comes
    // with the release. The gesture's id must match, or a press begun elsewhere and moved over the
    // button would start it.
    if (salt == "audition") req.audition_held = resp.dragged || (resp.hovered && ImGui::IsMouseDown(0) &&
                                                                  deckwork::kit().gesture.id == resp.id);
    // Dragging up raises the value: 4 points for one unit, or 32 with Shift held.
    if (salt == "hold" && resp.dragged) req.hold_drag = -0.25f * resp.drag_delta.y * (io.KeyShift ? 0.125f : 1.0f);
    if (salt == "note" && resp.dragged) req.note_drag = -0.25f * resp.drag_delta.y * (io.KeyShift ? 0.125f : 1.0f);
    if (!resp.clicked) continue;
    if (salt == "pop") req.toggle_detach = true;
    else if (salt == "song" && st.still) req.source_still = false;
    else if (salt == "still" && !st.still) req.source_still = true;
    else if (salt == "park") req.go_live = true;
    else if (salt == "hold") req.hold_click = true;
    else if (salt == "fit") req.fit = true;
    else if (salt == "note") req.note_click = true;
    else if (salt == "zoom") {
      // Each click doubles the frames shown and starts again at 1 beyond the longest: with a limit
      // of 10 it goes 1, 2, 4, 8, 1.
      float z = std::round(in.window.zoom * 2);
      if (z > in.longest) z = 1;
      req.zoom = z;  // about the plot's middle, below
    }
  }

  // The message takes the place of the plot, but the header's buttons have been handled by now, so
  // their requests still go out. A zoom click leaves here as the plain value, without a park
  // position.
  if (in.message) {
    p.text(R.GetCenter(), Anchor::Center, *in.message, deckwork::prop_font(11 * s), c.text_dim);
    return req;
  }

  const Window& w = in.window;
  const float pl = g.plot_left, pr = g.plot_right, pw = std::max(pr - pl, 1.0f);
  // Cycle positions are kept in double, as float is exact only up to 16777216. The results of x_of
  // are not limited to the plot, so each user checks the range or draws through the clipped
  // painter.
  const double W = double(w.width);
  const double L = double(w.left);
  auto x_of = [&](double cycle) { return float(pl + (cycle - L) / W * pw); };
  const float rows_area_top = g.rows_area_top, rows_bottom = R.Max.y - 22 * s;
  // The frame numbers' line as tall as its text.
  const float t = g.text, numbers_y = g.rows_top + 6 * s + 8.5f * s * (t - 1) / 2;
  // The samples and the cycles of the writes count from the start of the first planned frame,
  // which may lie left of the window's edge.
  const uint64_t origin = w.first_frame * kFrameCycles;

  // The zoom rule about an anchor x: the cycle under it stays under it.
  auto zoom_about = [&](float new_zoom, float anchor_x) {
    const float z2 = std::clamp(new_zoom, 1.0f, std::max(1.0f, in.longest));
    // At a limit the zoom does not change, and asking for nothing keeps a live view from being
    // parked by it.
    if (std::abs(z2 - w.zoom) <= 0.0001f || pw <= 0) return;
    const double t = std::clamp((anchor_x - pl) / pw, 0.0f, 1.0f);
    const double W2 = std::max(1.0, std::floor(double(z2) * double(kFrameCycles)));
    // Solves L + t * W = l2 + t * W2 for the new left edge. With L = 1000, W = 400, t = 0.25 and
    // W2 = 200 it is 1050, and cycle 1100 stays a quarter of the way in.
    const double l2 = L + t * W - t * W2;
    const double dl = double(default_left(w.start, w.end, uint64_t(W2)));
    req.zoom = z2;
    // Near the ends of the song the limits win over the anchor, and the point under it moves.
    req.park = uint64_t(std::clamp(l2, double(w.start), std::max(double(w.start), dl)));
  };
  if (req.zoom) {
    const float z = *req.zoom;
    // Cleared first, so that a zoom which changes nothing leaves no request behind; otherwise
    // zoom_about sets it again together with the park position.
    req.zoom.reset();
    if (std::abs(z - w.zoom) > 0.0001f) zoom_about(z, pl + pw / 2);
  }

  // Frame grid.
  const float ppf = pw / w.zoom;
  auto pow2_at_least = [](double v) {
    // Steps are powers of two, so the frames labelled at a coarse zoom are labelled at the finer
    // ones too and the numbers do not change places.
    uint64_t n = 1;
    while (double(n) < v) n *= 2;
    return n;
  };
  // Labels keep at least 56 s between them: at 10 points a frame and s = 1, 5.6 rounds up to 6 and
  // then to 8 frames.
  const uint64_t label_step = pow2_at_least(std::ceil(56 * s / ppf));
  const uint64_t tick_step = pow2_at_least(std::ceil(5 / ppf));
  p.text(ImVec2(pl - 8 * s, numbers_y), Anchor::RightCenter, "frame", deckwork::mono_font(8.5f * s),
         c.text_dim);
  for (uint64_t f = w.first_frame; f <= w.first_frame + w.frames; ++f) {
    const float x = x_of(double(f * kFrameCycles));
    if (x < pl - 1 || x > pr + 1) continue;
    if (f % label_step == 0) {
      p.line(ImVec2(x, g.rows_top), ImVec2(x, R.Max.y - 22 * s), 1, c.grid);
      p.text(ImVec2(x + 4 * s, numbers_y), Anchor::LeftCenter, std::to_string(f),
             deckwork::mono_font(8.5f * s), c.text_dim);
    } else if (f % tick_step == 0) {
      p.line(ImVec2(x, g.rows_top), ImVec2(x, R.Max.y - 22 * s), 1, c.grid.times(0.45f));
    }
  }
  if (ppf > 240 * s)
    for (uint64_t cy = origin; cy < w.left + w.width; cy += 2457) {
      const float x = x_of(double(cy));
      if (x >= pl && x <= pr)
        p.line(ImVec2(x, numbers_y - 6 * s + 9), ImVec2(x, numbers_y - 6 * s + 13), 1, c.grid);
    }

  // Rows.
  const std::array<float, kRows> shares = row_shares(st.still && in.run_shown, in.detached);
  // A row without a rectangle is not shown, and the parts below test for that before they draw or
  // react.
  std::array<std::optional<ImRect>, kRows> rows{};
  const float H = rows_bottom - rows_area_top;
  float y = rows_area_top;
  for (int r = 0; r < kRows; ++r) {
    if (shares[size_t(r)] <= 0) continue;
    const float h = H * shares[size_t(r)];
    const ImRect rr(ImVec2(pl, y), ImVec2(pr, y + h - 2));
    rows[size_t(r)] = rr;
    y += h;
    p.rect_filled(rr.Min, rr.Max, Rounding::all(2), c.row_bg);
    // The label at the text size, but no taller than the row's share, so that labels of short
    // rows at large text do not run into one another (at 100 % always its own size); the second
    // label under it where the row has room for both. At large text a label that would be taller
    // than four fifths of its row takes that size, in the row's middle.
    const bool small = t > 1 && 0.8f * h < 9.5f * s * t;
    // With s = 1 and text at 200 % the full size is 19: a row 20 high takes 16, a row 30 high
    // keeps 19.
    const float label = small ? 0.8f * h : std::min(9.5f * s * t, std::max(9.5f * s, h));
    const float grown = label - 9.5f * s;
    p.text(ImVec2(pl - 8 * s, small ? rr.Min.y + h / 2 - 1 : rr.Min.y + 8 * s + grown / 2),
           Anchor::RightCenter, kRowSpecs[size_t(r)].label,
           deckwork::mono_font(9.5f * s * label / (9.5f * s * t)), c.text);
    if (kRowSpecs[size_t(r)].second && rr.GetHeight() >= 23 * s + grown + 8 * s * (t - 1))
      p.text(ImVec2(pl - 8 * s, rr.Min.y + 19 * s + grown + 8 * s * (t - 1) / 2), Anchor::RightCenter,
             kRowSpecs[size_t(r)].second, deckwork::mono_font(8 * s), c.text_dim);
  }
  const Painter plot = p.clipped(ImVec2(pl, R.Min.y), ImVec2(pr, R.Max.y));

  // Pan and zoom in the rows.
  const ImRect lanes(ImVec2(pl, rows_area_top), ImVec2(pr, rows_bottom));
  const deckwork::Response lane = deckwork::interact(ImGui::GetID("siglanes"), lanes, deckwork::Sense::ClickAndDrag);
  // A zoom click has already chosen the left edge this frame, and a pan must not overwrite it.
  if (!req.park) {
    auto pan = [&](float dx) {
      // The content follows the pointer: moving right shows earlier cycles.
      const double l2 = L - double(dx) * double(w.cycles_per_point);
      const double dl = double(default_left(w.start, w.end, w.width));
      req.park = uint64_t(std::clamp(l2, double(w.start), std::max(double(w.start), dl)));
    };
    const deckwork::FrameInput& fi = deckwork::kit().input;
    if (lane.dragged && lane.drag_delta.x != 0) pan(lane.drag_delta.x);
    else if (lane.hovered && fi.zoom != 1.0f) zoom_about(w.zoom / fi.zoom, mouse.x);
    else if (lane.hovered && (fi.scroll.x != 0 || fi.scroll.y != 0)) pan(fi.scroll.x != 0 ? fi.scroll.x : fi.scroll.y);
  }

  // Per point column: the sample under it.
  const uint32_t spf = std::max<uint32_t>(in.per_frame, 1);
  const size_t n_samples = in.samples.size();
  auto sample_pos = [&](double cycle) -> std::optional<double> {
    if (cycle < double(origin)) return std::nullopt;
    // The place as a fraction of samples, the same rule readout_text uses. There is none before
    // the first sample or past the last, and such columns stay empty.
    const double pos = (cycle - double(origin)) * spf / double(kFrameCycles);
    if (pos >= double(n_samples)) return std::nullopt;
    return pos;
  };
  const int columns = int(pw);
  const float cpp = w.cycles_per_point;

  // Writes row.
  std::optional<ChipWrite> hovered_write;
  float hovered_x = 0;
  if (rows[kWrites]) {
    const ImRect& rr = *rows[kWrites];
    // With frames narrower than 6 s single writes would run together, so each frame gets one bar
    // whose height is its number of writes against the busiest frame.
    if (ppf < 6 * s) {
      std::vector<uint32_t> counts(size_t(w.frames) + 1, 0);
      std::vector<bool> flagged(counts.size(), false);
      std::optional<uint8_t> last_control;
      for (const ChipWrite& wr : in.writes) {
        const size_t f = wr.cycle / kFrameCycles;
        // Writes beyond the planned frames have no counter.
        if (f >= counts.size()) continue;
        ++counts[f];
        if (wr.reg == in.voice * 7 + 4) {
          // A frame turns red when a write gives the shown voice's control register a value other
          // than the write before it. The first write has nothing to compare with.
          if (last_control && *last_control != wr.value) flagged[f] = true;
          last_control = wr.value;
        }
      }
      const uint32_t mx = std::max<uint32_t>(1, *std::max_element(counts.begin(), counts.end()));
      for (size_t f = 0; f < counts.size(); ++f) {
        if (!counts[f]) continue;
        const float x = x_of(double(origin + f * kFrameCycles));
        if (x < pl || x > pr) continue;
        const float top = rr.Max.y - 2 - float(counts[f]) / float(mx) * (rr.GetHeight() - 4);
        plot.line(ImVec2(x, rr.Max.y - 2), ImVec2(x, top), 1, flagged[f] ? c.red : c.text_dim.times(0.7f));
      }
    } else {
      const bool near_row = mouse.x >= pl && mouse.x <= pr && mouse.y >= rr.Min.y - 4 && mouse.y <= rr.Max.y + 4;
      float best = 14 * s;
      for (const ChipWrite& wr : in.writes) {
        const float x = x_of(double(origin + wr.cycle));
        if (x < pl || x > pr) continue;
        plot.line(ImVec2(x, rr.Min.y + 3), ImVec2(x, rr.Max.y - 3), 1.4f, reg_colour(wr.reg, in.voice, c));
        if (near_row && std::abs(x - mouse.x) < best) {
          best = std::abs(x - mouse.x);
          hovered_write = wr;
          hovered_x = x;
        }
      }
      // Clusters: runs of ticks at most 3 s apart whose ticks lie closer than 13 s on average.
      std::vector<std::pair<float, ChipWrite>> ticks;
      // Clusters are built by comparing each tick with the one before it, so the writes must come
      // in the order of their cycles.
      for (const ChipWrite& wr : in.writes)
        if (const float x = x_of(double(origin + wr.cycle)); x >= pl && x <= pr) ticks.push_back({x, wr});
      std::vector<std::pair<size_t, size_t>> clusters;
      for (size_t i = 0; i < ticks.size();) {
        size_t j = i + 1;
        while (j < ticks.size() && ticks[j].first - ticks[j - 1].first <= 3 * s) ++j;
        const size_t n = j - i;
        if (n >= 2 && float(n - 1) * 13 * s > ticks[j - 1].first - ticks[i].first) clusters.push_back({i, j});
        i = j;
      }
      // The fan's strip lies above the row, 16 s high and 3 s clear of it.
      const float strip_top = rr.Min.y - 19 * s, strip_bottom = rr.Min.y - 3 * s;
      auto strip_of = [&](const std::pair<size_t, size_t>& cl) {
        const FanLayout f = fan_layout(cl.second - cl.first, ticks[cl.first].first, ticks[cl.second - 1].first, pl, pr, s);
        return std::pair{f, ImRect(ImVec2(f.left, strip_top), ImVec2(f.left + f.width, strip_bottom))};
      };
      // An open fan is remembered by the cycle of its cluster's first write, not by its index,
      // since the clusters are made anew each frame and their numbers shift with panning. The 8 s
      // around its strip let the pointer cross from the row without losing it.
      std::optional<size_t> open;
      if (st.fan)
        for (size_t k = 0; k < clusters.size(); ++k)
          if (origin + ticks[clusters[k].first].second.cycle == st.fan->first) {
            ImRect r = strip_of(clusters[k]).second;
            r.Expand(8 * s);
            if (r.Contains(mouse)) open = k;
          }
      if (open) {
        // The time is renewed while the pointer stays, so the 0.6 seconds below count from its
        // leaving.
        req.fan = std::pair{st.fan->first, in.ui_time};
      } else if (mouse.x >= pl && mouse.x <= pr && mouse.y >= strip_top && mouse.y <= rr.Max.y) {
        // The cluster nearest the pointer within 26 points; of equally near ones the earlier.
        std::vector<float> tick_x(ticks.size());
        for (size_t i = 0; i < ticks.size(); ++i) tick_x[i] = ticks[i].first;
        size_t next = 0;
        if (const auto found = first_span_within(clusters, next, tick_x, mouse.x, 26 * s))
          open = nearest_span(clusters, next, tick_x, mouse.x, 26 * s, *found).first;
        if (open) req.fan = std::pair{origin + ticks[clusters[*open].first].second.cycle, in.ui_time};
      }
      // After the pointer leaves, the fan is not drawn but stays remembered for 0.6 seconds. The
      // frame asked for at 0.65 makes sure the clearing happens even if no input arrives.
      if (!open && st.fan) {
        if (in.ui_time - st.fan->second > 0.6) req.fan_clear = true;
        else req.repaint_in = 0.65;
      }
      if (open) {
        const auto [f, strip] = strip_of(clusters[*open]);
        plot.rect_filled(strip.Min, strip.Max, Rounding::all(2), c.bg_deep);
        plot.rect_stroke(strip.Min, strip.Max, Rounding::all(2), 1, c.grid);
        const bool in_strip = strip.Contains(mouse);
        for (size_t i = clusters[*open].first; i < clusters[*open].second; ++i) {
          const float cx = f.left + (float(i - clusters[*open].first) + 0.5f) * f.pitch;
          const bool hot = in_strip && std::abs(mouse.x - cx) <= f.pitch / 2;
          const Color32 col = reg_colour(ticks[i].second.reg, in.voice, c);
          plot.line(ImVec2(cx, strip.Max.y), ImVec2(ticks[i].first, rr.Min.y + 1), hot ? 1.5f : 1.0f,
                    hot ? col : col.times(0.35f));
          const ImVec2 lo(cx - f.pitch / 2 + 1, strip.Min.y + 2), hi(cx + f.pitch / 2 - 1, strip.Max.y - 2);
          plot.rect_filled(lo, hi, Rounding::all(2), hot ? col : col.times(0.55f));
          if (hot) {
            plot.rect_stroke(lo, hi, Rounding::all(2), 1, c.highlight, deckwork::StrokeKind::Outside);
            // Replaces the tick nearest the pointer, which was found before the fan, so the
            // highlight and the card show the write picked in the fan.
            hovered_write = ticks[i].second;
            hovered_x = ticks[i].first;
          }
        }
      }
      if (hovered_write) {
        plot.line(ImVec2(hovered_x, rr.Min.y + 1), ImVec2(hovered_x, rr.Max.y - 1), 2.5f, c.highlight);
      }
    }
  }

  // Gate, envelope, oscillator and out rows, one pass over the columns.
  std::vector<ImVec2> env_path;
  // These carry over from column to column, to find changes and to keep the labels apart.
  std::optional<bool> last_gate;
  std::optional<float> last_gate_label, last_letter_x;
  char last_letter = 0;
  std::optional<float> last_test_label;
  std::vector<std::pair<float, VoicePoint>> stall_columns;
  for (int x = 0; x < columns; ++x) {
    const double cycle = L + double(x) * cpp;
    const std::optional<double> pos = sample_pos(cycle);
    if (!pos) continue;
    const size_t i = size_t(*pos);
    // The last sample has no successor and uses itself, so the phase does not advance there.
    const size_t j = std::min(i + 1, n_samples - 1);
    const VoicePoint& a = in.samples[i];
    const float X = pl + float(x);
    if (rows[kGate]) {
      const ImRect& rr = *rows[kGate];
      const bool gate = a.control & 1;
      if (gate) plot.line(ImVec2(X, rr.Min.y + 3), ImVec2(X, rr.Max.y - 3), 1, c.green.times(0.45f));
      if (last_gate && *last_gate != gate) {
        plot.line(ImVec2(X, rr.Min.y + 1), ImVec2(X, rr.Max.y - 1), 1.6f, c.green);
        // A change too close to the last label keeps its line and goes without a text.
        if (!last_gate_label || X - *last_gate_label > 34 * s) {
          plot.text(ImVec2(X + 3, rr.GetCenter().y), Anchor::LeftCenter, gate ? "on" : "off", deckwork::mono_font(8 * s),
                    c.green);
          last_gate_label = X;
        }
      }
      last_gate = gate;
    }
    if (rows[kEnvelope]) {
      const ImRect& rr = *rows[kEnvelope];
      env_path.push_back(ImVec2(X, rr.Max.y - 2 - float(a.envelope) / 255.0f * (rr.GetHeight() - 4)));
      const char letter = a.state == 0 ? 'A' : a.state == 1 ? (a.envelope > a.sustain ? 'D' : 'S') : 'R';
      stall_columns.push_back({X, a});
      // The letter is remembered only when drawn, so a stage that starts too close to the last
      // letter still gets its own as soon as there is room.
      if (letter != last_letter && (!last_letter_x || X - *last_letter_x > 22 * s)) {
        plot.text(ImVec2(X + 2, rr.Min.y + 7 * s), Anchor::LeftCenter, std::string(1, letter),
                  deckwork::mono_font(8.5f * s), c.text_dim);
        last_letter = letter;
        last_letter_x = X;
      }
    }
    // Oscillator and out.
    const bool test = a.control & 0x08;
    const uint32_t d_acc = (in.samples[j].accumulator - a.accumulator) & 0xFFFFFFu;
    const uint32_t phase = phase_between(a.accumulator, in.samples[j].accumulator, *pos - double(i));
    // How far the phase runs across one point: the advance from sample to sample times the samples
    // in a point. An advance of 1/16 turn at 10 samples a point gives 0.625 turns.
    const double d = double(d_acc) * cpp * spf / double(kFrameCycles);
    // Above half a turn a point, one height per column would show a false slow wave, so the column
    // spans the lowest to the highest of 24 phases.
    const bool band = d / double(1 << 24) > 0.5;
    float lo = 0, hi = 0;
    if (!test && a.control >= 0x10) {
      const int m = band ? 24 : 1;
      // The limits start crossed over, so the first height sets both.
      lo = 1, hi = -1;
      for (int k = 0; k < m; ++k) {
        const float v = wave_level(a.control, uint32_t(phase + uint64_t(double(k) * d / m)), a.pulse, in.wave);
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
    }
    for (Row r : {kOscillator, kOut}) {
      if (!rows[size_t(r)]) continue;
      const ImRect& rr = *rows[size_t(r)];
      const float mid = (rr.Min.y + rr.Max.y) / 2, half = (rr.GetHeight() - 4) / 2;
      if (test) {
        plot.line(ImVec2(X, rr.Min.y + 2), ImVec2(X, rr.Max.y - 2), 1, c.red.times(0.16f));
        plot.line(ImVec2(X, mid), ImVec2(X, mid + 1), 1, c.red.times(0.8f));
        if (r == kOscillator && (!last_test_label || X - *last_test_label > 120 * s)) {
          plot.text(ImVec2(X + 3, rr.Min.y + 8 * s), Anchor::LeftCenter, "TEST", deckwork::mono_font(8 * s), c.text);
          last_test_label = X;
        }
        continue;
      }
      if (a.control < 0x10) continue;
      // The out row is the same wave scaled by the envelope: at level 51 it has a fifth of its
      // height.
      const float f = r == kOscillator ? 1.0f : float(a.envelope) / 255.0f;
      const Color32 col = r == kOscillator ? c.text_dim : c.accent;
      if (band) plot.line(ImVec2(X, mid - hi * half * f), ImVec2(X, mid - lo * half * f), 1, col.times(0.55f));
      else plot.line(ImVec2(X, mid), ImVec2(X, mid - hi * half * f), 1, col);
    }
  }
  if (env_path.size() >= 2) plot.polyline(env_path, 1.4f, c.light_blue, false);
  const std::vector<std::pair<float, float>> stalls = envelope_stalls(stall_columns);
  // Stalls at least two samples wide: a one-sample gap is the sampling, not the chip.
  const float min_stall = 2.0f * float(kFrameCycles) / float(spf) / std::max(cpp, 1e-6f);
  std::optional<std::pair<float, float>> hovered_stall;
  if (rows[kEnvelope]) {
    const ImRect& rr = *rows[kEnvelope];
    for (const auto& [a, b] : stalls) {
      if (b - a < min_stall) continue;
      plot.rect_filled(ImVec2(a, rr.Min.y + 1), ImVec2(b, rr.Max.y - 1), {}, c.text_dim.times(0.13f));
      plot.line(ImVec2(a, rr.Min.y + 1), ImVec2(a, rr.Max.y - 1), 1, c.text_dim);
      plot.line(ImVec2(b, rr.Min.y + 1), ImVec2(b, rr.Max.y - 1), 1.5f, c.light_blue);
      if (b - a > 30 * s)
        plot.text(ImVec2(a + 4 * s, rr.Max.y - 8 * s), Anchor::LeftCenter,
                  fmt("delay %.1f fr", double(b - a) * cpp / double(kFrameCycles)), deckwork::mono_font(7.5f * s),
                  c.text);
      if (rr.Contains(mouse) && mouse.x >= a && mouse.x <= b) hovered_stall = std::pair{a, b};
    }
  }

  // Filter and filtered rows (the held-frame run).
  // The filter's state at the pointer's column, and the chip output there.
  bool filter_hovered = false, out_hovered = false;
  Registers filter_regs{};
  int16_t out_lo = 0, out_hi = 0;
  if (rows[kFilter] && in.regs_at) {
    const ImRect& fr = *rows[kFilter];
    // The filter's registers as they stood in the frame before the window; the writes are then
    // replayed over them. At frame 0 they start as zeros.
    Registers state = w.first_frame > 0 ? in.regs_at(w.first_frame - 1) : Registers{};
    struct Event {
      uint64_t cycle;
      Registers regs;
    };
    // The first entry lies at the origin, and no column is earlier, so each column finds a state.
    std::vector<Event> events{{origin, state}};
    for (const ChipWrite& wr : in.writes)
      if (wr.reg >= 21 && wr.reg <= 24) {
        state[wr.reg] = wr.value;
        // Each entry is the whole register set after the write, as the writes change one register
        // at a time.
        events.push_back({origin + wr.cycle, state});
      }
    size_t e = 0;
    std::vector<std::pair<ImVec2, bool>> points;
    std::optional<std::pair<float, std::string>> last_label;
    std::vector<std::pair<float, std::string>> labels;
    const uint64_t end_cycle = origin + w.frames * kFrameCycles;
    for (int x = 0; x < columns; ++x) {
      const double cycle = L + double(x) * cpp;
      if (cycle >= double(end_cycle)) break;
      while (e + 1 < events.size() && double(events[e + 1].cycle) <= cycle) ++e;
      // The index moves forward only, which works because the columns and the events both go from
      // left to right.
      const Registers& r = events[e].regs;
      const bool pointer_here = std::abs(mouse.x - (pl + float(x))) <= 0.5f;
      if (pointer_here) {
        filter_hovered = true;
        filter_regs = r;
        // The lowest and highest output over the column's cycles, or nothing where there is none.
        if (const auto mm = in.chip_out ? in.chip_out(cycle, cycle + cpp) : std::nullopt) {
          out_hovered = true;
          out_lo = mm->first, out_hi = mm->second;
        }
      }
      const bool routed = (r[23] >> in.voice) & 1;
      const float X = pl + float(x);
      if (routed) plot.line(ImVec2(X, fr.Min.y + 1), ImVec2(X, fr.Max.y - 1), 1, c.accent.times(0.14f));
      points.push_back({ImVec2(X, fr.Max.y - 2 - float(cutoff_of(r)) / 2047.0f * (fr.GetHeight() - 4)), routed});
      const std::string res = in.hex ? fmt("%X", r[23] >> 4) : std::to_string(r[23] >> 4);
      const std::string text = routed ? fmt("%s res %s", app::filter_mode_names(r[24]).c_str(), res.c_str())
                                      : fmt("v%d not routed", int(in.voice + 1));
      // A changed text waits until it is 70 s from the last label; it is compared again at each
      // column, so it appears late rather than not at all.
      if (!last_label || (text != last_label->second && X - last_label->first > 70 * s)) {
        last_label = {X, text};
        labels.push_back(*last_label);
      }
      if (rows[kFiltered] && in.chip_out) {
        const ImRect& cr = *rows[kFiltered];
        const float mid = (cr.Min.y + cr.Max.y) / 2, half = (cr.GetHeight() - 4) / 2;
        if (const auto mm = in.chip_out(cycle, cycle + cpp)) {
          // Drawn at 1.9 times its height and cut at the row's edges, which a level of about 17246
          // reaches.
          auto level = [](int v) { return std::clamp(float(v) * 1.9f / 32768.0f, -1.0f, 1.0f); };
          float top = mid - level(mm->second) * half, bot = mid - level(mm->first) * half;
          // A column is at least one point high, so a constant output still shows as a line.
          if (bot - top < 1) {
            const float m = (top + bot) / 2;
            top = m - 0.5f, bot = m + 0.5f;
          }
          plot.line(ImVec2(X, top), ImVec2(X, bot), 1, c.accent.times(0.55f));
        }
      }
    }
    for (size_t k = 1; k < points.size(); ++k)
      plot.line(points[k - 1].first, points[k].first, points[k - 1].second ? 1.4f : 1.0f,
                points[k - 1].second ? c.green : c.text_dim.times(0.6f));
    // Drawn after the curve, so that the plates lie over it and the texts stay readable.
    for (const auto& [lx, text] : labels) {
      const ImVec2 at(lx + 2, fr.Min.y + 7 * s);
      const ImVec2 size = deckwork::measure_text(text, deckwork::mono_font(8 * s));
      plot.rect_filled(ImVec2(at.x - 1, at.y - size.y / 2 - 1), ImVec2(at.x + size.x + 1, at.y + size.y / 2 + 1),
                       Rounding::all(2), c.row_bg.times(0.6f));
      plot.text(at, Anchor::LeftCenter, text, deckwork::mono_font(8 * s), c.text);
    }
  }

  // Cursor and readout.
  const bool over = lanes.Contains(mouse);
  // Away from the rows the readout describes the middle of the window, so it does not go blank
  // when the pointer leaves.
  const uint64_t cursor = over ? w.left + uint64_t(std::max(0.0f, mouse.x - pl) * cpp) : w.left + w.width / 2;
  if (over) plot.line(ImVec2(mouse.x, g.rows_top), ImVec2(mouse.x, rows_bottom), 1, c.light_blue.times(0.8f));
  const uint64_t cursor_frame = cursor / kFrameCycles;
  const Registers regs = in.regs_at ? in.regs_at(cursor_frame) : Registers{};
  req.readout = readout_text(cursor, w.first_frame, in.samples, spf, regs, in.hex);
  if (req.readout) {
    const deckwork::FontId font = deckwork::mono_font(9 * s);
    const std::vector<std::string> lines =
        g.readout_width > 0 ? wrap_readout(*req.readout, g.readout_width, font) : std::vector{*req.readout};
    for (size_t i = 0; i < lines.size(); ++i)
      p.text(ImVec2(g.readout_at.x, g.readout_at.y + float(i) * g.readout_pitch), Anchor::LeftCenter,
             lines[i], font, c.text_dim);
  }

  // Scrub bar.
  const ImRect bar(ImVec2(pl, R.Max.y - 18 * s), ImVec2(pr, R.Max.y - 5 * s));
  p.rect_filled(bar.Min, bar.Max, Rounding::all(2), c.row_bg);
  p.text(ImVec2(pl - 8 * s, bar.GetCenter().y), Anchor::RightCenter, std::to_string(in.frame_count / 50) + "s",
         deckwork::mono_font(8.5f * s), c.text_dim);
  if (in.frame_count > 0) {
    const double span = double(in.frame_count) * double(kFrameCycles);
    const double fa = (L - double(w.start)) / span;
    const double fb = (double(std::min(w.left + w.width, w.end)) - double(w.start)) / span;
    // The lit part is at least 0.003 of the bar, 2.4 points on 800, so it stays visible for a
    // short window in a long song.
    p.rect_filled(ImVec2(pl + float(fa) * pw, bar.Min.y), ImVec2(pl + float(std::max(fb, fa + 0.003)) * pw, bar.Max.y),
                  Rounding::all(2), c.accent.times(0.5f));
  }
  if (!st.still && in.step_marks.size() >= 9 && w.start < w.end) {
    std::vector<uint16_t> largest;
    for (const auto& m : in.step_marks) largest.push_back(m.first);
    std::sort(largest.begin(), largest.end());
    // The measure is the song's own median, with a floor: a median of 500 gives the threshold
    // 1500, one of 1000 gives 2000. The sorting is done on a copy, as the marks' order is their
    // frame number below.
    const uint32_t med = largest[largest.size() / 2];
    const uint32_t threshold = std::max<uint32_t>(2 * std::max<uint32_t>(med, 1), 1500);
    int pips = 0;
    for (size_t i = 0; i < in.step_marks.size(); ++i) {
      if (in.step_marks[i].first < threshold || in.step_marks[i].second >= 3) continue;
      const float x = pl + float(i) / float(in.frame_count) * pw;
      p.line(ImVec2(x, bar.Min.y), ImVec2(x, bar.Min.y + 4 * s), 1, c.red);
      ++pips;
    }
    if (pips > 0)
      p.text(ImVec2(pr - 2, bar.GetCenter().y), Anchor::RightCenter,
             fmt("%d step%s in mix", pips, pips == 1 ? "" : "s"), deckwork::mono_font(8.5f * s), c.red);
  }
  const deckwork::Response scrub = deckwork::interact(ImGui::GetID("sigscrub"), bar, deckwork::Sense::ClickAndDrag);
  // A press on the bar jumps there at once, without waiting for a drag.
  if ((scrub.dragged || (scrub.hovered && ImGui::IsMouseClicked(0))) && in.frame_count > 0) {
    const double t = std::clamp((mouse.x - pl) / pw, 0.0f, 1.0f);
    // Puts the middle of the window under the pointer: halfway along 1000 frames, a window of 10
    // starts at frame 495.
    const double l2 = double(w.start) + t * double(in.frame_count) * double(kFrameCycles) - W / 2;
    const double dl = double(default_left(w.start, w.end, w.width));
    req.park = uint64_t(std::clamp(l2, double(w.start), std::max(double(w.start), dl)));
  }

  // One hover card: a write, else the envelope, else the filter, else the oscillator.
  auto column_sample = [&]() -> std::optional<size_t> {
    // Inside the rows the cursor is the pointer's own cycle, so this is the sample under it.
    const std::optional<double> pos = sample_pos(double(cursor));
    if (!pos) return std::nullopt;
    return size_t(*pos);
  };
  auto in_row = [&](Row r) { return rows[size_t(r)] && rows[size_t(r)]->Contains(mouse); };
  if (hovered_write) {
    hover_card(p, c, write_card(*hovered_write, w.first_frame, in.hex), *rows[kWrites], hovered_x, mouse, pr,
               rows_bottom, R.Min.y, s);
  } else if (in_row(kEnvelope) && column_sample()) {
    const VoicePoint& a = in.samples[*column_sample()];
    static constexpr const char* kStage[4] = {"attack", "decay", "sustain", "release"};
    // The same test as for the letters in the row: state 1 is decay above the sustain level and
    // sustain once it is reached.
    const int stage = a.state == 0 ? 0 : a.state == 1 ? (a.envelope > a.sustain ? 1 : 2) : 3;
    const uint8_t ad = regs[in.voice * 7 + 5], sr = regs[in.voice * 7 + 6];
    std::vector<std::string> lines{
        fmt("envelope  %s", kStage[stage]),
        in.hex ? fmt("level %02X / FF   sustain target %02X", a.envelope, a.sustain)
               : fmt("level %d / 255   sustain target %d", a.envelope, a.sustain),
        fmt("adsr %x/%x/%x/%x", ad >> 4, ad & 15, sr >> 4, sr & 15)};
    if (hovered_stall) {
      // Counted from the start of the stall to the pointer, and limited to 32 bits because
      // converting a larger double to unsigned is undefined.
      const double clocks = std::min(double(cpp) * double(mouse.x - hovered_stall->first), 4294967295.0);
      lines.push_back("");
      lines.push_back(fmt("STALLED %u clocks so far", unsigned(clocks)));
      lines.push_back("the counter cannot step until the envelope's");
      lines.push_back("15-bit rate LFSR matches its rate value; a rate");
      lines.push_back("set behind it must wait a full 32767-clock lap");
      lines.push_back("(1.7 frames).");
    }
    hover_card(p, c, lines, *rows[kEnvelope], mouse.x, mouse, pr, rows_bottom, R.Min.y, s);
  } else if ((in_row(kFilter) || in_row(kFiltered)) && filter_hovered) {
    const Registers& r = filter_regs;
    const uint16_t cut = cutoff_of(r);
    const int v = int(in.voice) + 1;
    // Bit 3 is the external input and bits 0 to 2 are the voices, so a low half of $A reads "ext
    // v2".
    std::string routed = (r[23] & 8) ? "ext" : "";
    for (int k = 0; k < 3; ++k)
      if (r[23] & (1 << k)) routed += (routed.empty() ? "v" : " v") + std::to_string(k + 1);
    if (routed.empty()) routed = "none";
    std::vector<std::string> lines{
        "filter  " + app::filter_mode_names(r[24]),
        in.hex ? fmt("cutoff $%03x of $7ff   resonance %X", cut, r[23] >> 4)
               : fmt("cutoff $%03x = %d of 2047   resonance %d", cut, cut, r[23] >> 4),
        "routed: " + routed + "   volume " + (in.hex ? fmt("%X", r[24] & 15) : std::to_string(r[24] & 15))};
    const bool is_routed = (r[23] >> in.voice) & 1;
    if (!is_routed) lines.push_back(fmt("voice %d is not routed: it bypasses the filter", v));
    else if (!(r[24] & 0x70)) {
      lines.push_back(fmt("voice %d is routed, but no mode is set:", v));
      lines.push_back("the filter passes nothing, so it is silent");
    } else {
      lines.push_back(fmt("voice %d goes through the filter", v));
    }
    // Bit 7 concerns the third voice alone, so the line is left out for the others.
    if ((r[24] & 0x80) && in.voice == 2) lines.push_back("3OFF is set: voice 3 is muted unless routed");
    if (out_hovered)
      lines.push_back(fmt("chip out %d..%d  (%.0f%% of full scale)", out_lo, out_hi,
                          std::max(std::abs(double(out_lo)), double(out_hi)) / 327.68));
    hover_card(p, c, lines, in_row(kFilter) ? *rows[kFilter] : *rows[kFiltered], mouse.x, mouse, pr, rows_bottom,
               R.Min.y, s);
  } else if ((in_row(kOscillator) || in_row(kOut)) && column_sample()) {
    const size_t i = *column_sample();
    const VoicePoint& a = in.samples[i];
    const uint16_t freq = uint16_t(regs[in.voice * 7] | regs[in.voice * 7 + 1] << 8);
    // The frequency is added to a 24-bit accumulator at each clock, so the pitch is freq * clock /
    // 2^24: $1D45 is 7493, which gives 440.0 Hz.
    const double hz = freq * 985248.6 / double(1 << 24);
    const double pos = double(cursor - origin) * spf / double(kFrameCycles);
    const uint32_t ph =
        phase_between(a.accumulator, in.samples[std::min(i + 1, n_samples - 1)].accumulator, pos - double(i));
    std::vector<std::string> lines{fmt("oscillator  %s", wave_name(a.control).c_str()),
                                   fmt("freq $%04x = %.1f Hz   %s", freq, hz, note_name_cents(hz).c_str()),
                                   fmt("phase 0x%06x = %.0f%% through the cycle", ph,
                                               double(ph) / double(1 << 24) * 100)};
    // The pulse width is 12 bits and matters to the pulse waveform only: $800 is 2048 / 4096, a
    // duty of 50.0 %.
    if (a.control & 0x40)
      lines.push_back(fmt("pw $%03x = %.1f%% duty", a.pulse & 0xFFF, (a.pulse & 0xFFF) / 4096.0 * 100));
    if (a.control & 0x08) {
      lines.push_back("TEST is set: the accumulator is held at 0,");
      lines.push_back("so the phase above is frozen and no waveform");
      lines.push_back("is being generated at all.");
    }
    hover_card(p, c, lines, in_row(kOscillator) ? *rows[kOscillator] : *rows[kOut], mouse.x, mouse, pr, rows_bottom,
               R.Min.y, s);
  }
  return req;
}

}  // namespace signal_view
