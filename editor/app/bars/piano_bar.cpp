/*
 * Turns mouse gestures on two strips and a keyboard into live bend, vibrato stick and held notes,
 * and paints the result. Geometry and value conversions are plain functions of a rectangle, shared
 * by hit testing and painting so the two cannot drift apart. Note and bend changes are written to
 * the shared live state under its lock, after which follow_held_keys runs. The flags in
 * transport.piano record what the mouse holds, and both the drawing code and release_piano_mouse
 * use them to let go. Within a frame each control handles its input before it is painted.
 */
#include "app/bars/piano_bar.h"

#include "app/hosts/header_host.h"
#include "app/hosts/keys_bridge.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"

#include "views/timeline/timeline.h"

#include "live/live_state.h"
#include "live/play_along.h"

#include "ui/actions.h"
#include "ui/view_helpers.h"

#include "sidcore/base/clamp.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include "deckwork/interact.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace app {

namespace {

// White key index within the octave for each pitch class; a black key repeats its left
// neighbour's, so classes 5 and 6 both give 3.
constexpr uint8_t kWhiteOf[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr deckwork::Color32 kHeldBlue = deckwork::Color32::rgb(47, 111, 176);

struct BarRects {
  ImRect bend, mod, keys;
};

// Strips and keys all run from 6 to 68 pixels below the band's top, the 62 that piano_band_height
// counts. On a very narrow band the keys shrink to zero width, never below it.
BarRects bar_rects(const ImRect& band) {
  const float x0 = band.Min.x, y0 = band.Min.y, x1 = band.Max.x;
  return {ImRect(x0 + 8, y0 + 6, x0 + 30, y0 + 68), ImRect(x0 + 36, y0 + 6, x0 + 58, y0 + 68),
          ImRect(x0 + 66, y0 + 6, std::max(x0 + 66, x1 - 8), y0 + 68)};
}

// A rounded frame with a 2-pixel bar at `level` (0 foot, 1 top); `centred` draws the bar from
// the middle, as a bend does.
void paint_strip(const deckwork::Painter& p, const ImRect& r, float level, bool centred, const deckwork::Theme& t) {
  // NaN becomes 0 first, so the level is a real number from 0 to 1 when the bar is placed.
  level = morvane::safe_clamp(std::isnan(level) ? 0.0f : level, 0.0f, 1.0f);
  p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(3), t.inset);
  p.rect_stroke(r.Min, r.Max, deckwork::Rounding::all(3), 1, t.border);
  // The bar's centre stays 2 pixels inside the frame at both ends. On a 62-pixel strip a level of
  // 0.5 lands 2 + 29 = 31 pixels above the foot, exactly the middle.
  const float y = r.Max.y - 2 - level * (r.GetHeight() - 4);
  if (centred) {
    const float mid = (r.Min.y + r.Max.y) / 2;
    // The fill spans from the middle to the bar whichever is higher; the extra pixel keeps it
    // visible when the bend is 0.
    p.rect_filled(ImVec2(r.Min.x + 3, std::min(mid, y)), ImVec2(r.Max.x - 3, std::max(mid, y) + 1), {},
                  t.accent.linear_times(0.4f));
  }
  p.rect_filled(ImVec2(r.Min.x + 2, y - 1), ImVec2(r.Max.x - 2, y + 1), {}, t.accent_hi);
}

// The mouse's note goes out of the held keys and `note` (0: none) comes in.
void set_mouse_note(App& a, uint8_t note) {
  {
    // The inner block keeps the lock for the edit alone. Held across follow_held_keys, this
    // non-recursive mutex would deadlock if that call locked it too.
    std::lock_guard<std::mutex> g(live::shared().lock);
    std::vector<live::HeldKey>& held = live::shared().state.held;
    // Only entries of source 2 go, so keys held from other sources keep sounding. Removal and
    // insertion share one lock, so a reader never sees the mouse between two notes.
    std::erase_if(held, [](const live::HeldKey& k) { return k.source == 2; });
    if (note) held.push_back(live::HeldKey::piano(note));
  }
  a.transport.piano.held = note != 0;
  a.transport.piano.note = note;
  follow_held_keys(a);
}

void set_bend(App& a, int16_t bend, bool held) {
  {
    // Same pattern as the mouse note: write under the lock, leave the block, then let the held
    // keys be followed.
    std::lock_guard<std::mutex> g(live::shared().lock);
    live::shared().state.bend = bend;
  }
  a.transport.piano.bend_held = held;
  follow_held_keys(a);
}

int16_t live_bend() {
  std::lock_guard<std::mutex> g(live::shared().lock);
  return live::shared().state.bend;
}

// The vibrato stick, as the mod wheel drives it (a running take keeps its switches).
void set_stick(App& a, uint8_t value, bool held) {
  a.transport.piano.stick_held = held;
  set_vibrato_stick(a, value);
}

}  // namespace

// The hover text beside the pointer, painted (so that it shows in the paint log as drawn) and
// broken at its spaces to the window's width as the kit's hover text is.
void painted_tooltip(std::string_view text) {
  if (text.empty()) return;
  const deckwork::FontId f = deckwork::prop_font(13);
  const ImGuiStyle& st = ImGui::GetStyle();
  // Room is at least 1 pixel, so a tiny viewport cannot make the wrapping width zero or negative.
  const float room = std::max(
      ImGui::GetMainViewport()->Size.x - 2 * (st.DisplaySafeAreaPadding.x + st.WindowPadding.x), 1.0f);
  const std::vector<std::string> lines = word_lines(text, f, room);
  const float line_h = deckwork::measure_text("Ag", f).y;
  float wide = 0;
  // A single word wider than the room still counts only as the room's width.
  for (const std::string& l : lines) wide = std::max(wide, std::min(deckwork::measure_text(l, f).x, room));
  const ImVec2 size(wide, line_h * float(lines.size()));
  ImGui::BeginTooltip();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the text's size in the tooltip's layout, as the lines themselves are painted at
  // absolute positions.
  ImGui::Dummy(size);
  const deckwork::Painter p = deckwork::Painter::window(at, ImVec2(at.x + size.x, at.y + size.y));
  for (std::size_t i = 0; i < lines.size(); ++i)
    p.text(ImVec2(at.x, at.y + line_h * float(i)), deckwork::Anchor::LeftTop, lines[i], f,
           deckwork::Color32::hex(0xE6E6E6));
  ImGui::EndTooltip();
}

bool piano_black(uint8_t note) {
  // Notes start at 1, so 1 is taken off before the modulus: note 2 is class 1, a black key. A 0 is
  // not a note and must not be passed.
  const uint8_t pc = uint8_t((note - 1) % 12);
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

uint8_t piano_white_index(uint8_t note) {
  const uint8_t n = uint8_t(note - 1);
  // Seven white keys to the octave. Note 13 gives 1 * 7 + 0 = 7, and note 94 gives 7 * 7 + 5 = 54,
  // the last of the 55.
  return uint8_t(n / 12 * 7 + kWhiteOf[n % 12]);
}

ImRect piano_key_rect(uint8_t note, const ImRect& keys) {
  const float w = keys.GetWidth() / kPianoWhiteKeys;
  const float i = piano_white_index(note);
  if (!piano_black(note)) return ImRect(keys.Min.x + w * i, keys.Min.y, keys.Min.x + w * (i + 1), keys.Max.y);
  // A black key is centred on the boundary right of its white neighbour, 0.6 of a key wide and
  // high. With 10-pixel keys note 2 covers 7 to 13.
  const float c = keys.Min.x + w * (i + 1);
  return ImRect(c - 0.3f * w, keys.Min.y, c + 0.3f * w, keys.Min.y + 0.6f * keys.GetHeight());
}

uint8_t piano_note_at(ImVec2 p, const ImRect& keys) {
  // A drag that leaves the keys goes on playing the nearest edge key. The 0.01 keeps the point
  // inside the half-open tests below, which exclude the far edge.
  p.x = morvane::safe_clamp(p.x, keys.Min.x, keys.Max.x - 0.01f);
  p.y = morvane::safe_clamp(p.y, keys.Min.y, keys.Max.y - 0.01f);
  // The first pass tries black keys, the second white ones, because a white key's rectangle also
  // covers the ground under its black neighbours.
  for (int pass = 0; pass < 2; ++pass)
    for (uint8_t n = 1; n <= kPianoNotes; ++n) {
      if (piano_black(n) != (pass == 0)) continue;
      const ImRect r = piano_key_rect(n, keys);
      if (p.x >= r.Min.x && p.x < r.Max.x && p.y >= r.Min.y && p.y < r.Max.y) return n;
    }
  // Reached when no key contains the point, as in an area without width; the bar then leaves the
  // held note as it was.
  return 0;
}

namespace {

// `font`, or smaller where `text` is wider than `room` (keys narrower than large text); none
// below 6 pixels, too small to read.
std::optional<deckwork::FontId> fitted_font(deckwork::FontId font, const std::string& text, float room) {
  const float width = deckwork::measure_text(text, font).x;
  // Scales by the ratio of room to width: 9-pixel text 20 wide in a room of 10 would drop to 4.5,
  // so it is left out.
  if (width > room && width > 0) font.size *= std::max(room, 0.0f) / width;
  if (font.size < 6) return std::nullopt;
  return font;
}

}  // namespace

// The constants go with bar_rects: the keys end 68 pixels down, leaving 4 plus 12 times the scale
// for the text beneath. Change both together.
float piano_band_height() { return 62 + 10 + 12 * deckwork::ui_scale(); }

int16_t piano_bend_at(float y, const ImRect& strip) {
  const float half = strip.GetHeight() / 2;
  const float mid = (strip.Min.y + strip.Max.y) / 2;
  // Screen y grows downwards, so a pointer above the middle bends up. A strip without height
  // yields 0 instead of dividing by zero.
  const float f = half > 0 ? morvane::safe_clamp((mid - y) / half, -1.0f, 1.0f) : 0.0f;
  // Truncation keeps both directions alike: halfway up gives 4095 and halfway down -4095.
  return int16_t(std::trunc(f * 8191));
}

uint8_t piano_stick_at(float y, const ImRect& strip) {
  const float h = strip.GetHeight();
  const float f = h > 0 ? morvane::safe_clamp((strip.Max.y - y) / h, 0.0f, 1.0f) : 0.0f;
  // Rounds to the nearest step, so the middle of the strip, 63.5, gives 64.
  return uint8_t(std::lround(f * 127));
}

std::array<std::optional<deckwork::Color32>, kPianoNotes + 1> piano_lights(
    bool show, uint32_t voice_notes, const std::array<uint8_t, 25>& regs, uint32_t envelopes,
    const std::array<deckwork::Color32, 3>& colours) {
  std::array<std::optional<deckwork::Color32>, kPianoNotes + 1> out{};
  if (!show) return out;
  for (uint8_t v = 0; v < 3; ++v) {
    // Notes and envelope levels are packed one byte to a voice, voice 0 in the lowest. When voices
    // share a note, the later voice that lights it wins.
    const uint8_t note = uint8_t(voice_notes >> (8 * v));
    if (note < 1 || note > kPianoNotes) continue;
    const deckwork::Color32 c = colours[v];
    const uint8_t level = uint8_t(envelopes >> (8 * v));
    // Each voice has seven registers with the control register fifth, so the gate bits are read at
    // 4, 11 and 18.
    if (regs[7 * v + 4] & 1) {
      out[note] = deckwork::Color32::rgb(c.r, c.g, c.b);
    } else if (level != 0) {
      // A released note fades with its envelope from opaque down to a floor of 60: a level of 51
      // gives 60 + 39 = 99. At level 0 this voice adds no light.
      const uint8_t alpha = uint8_t(60 + level * 195 / 255);
      out[note] = deckwork::Color32::unmultiplied(c.r, c.g, c.b, alpha);
    }
  }
  return out;
}

// Each part acts only if the mouse holds it, so calling this every frame costs nothing and leaves
// a bend or stick set elsewhere alone.
void release_piano_mouse(App& a) {
  if (a.transport.piano.held) set_mouse_note(a, 0);
  if (a.transport.piano.bend_held) set_bend(a, 0, false);
  if (a.transport.piano.stick_held) set_stick(a, 0, false);
}

void draw_piano_bar(App& a, const ImRect& band, const deckwork::Theme& t) {
  const deckwork::Painter p = deckwork::Painter::window(band.Min, band.Max);
  p.rect_filled(band.Min, band.Max, {}, t.panel);
  const BarRects r = bar_rects(band);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Without a valid position the conversions would clamp to some edge and set a false value; the
  // branches below let go instead.
  const bool mouse_known = ImGui::IsMousePosValid(&mouse);

  // The bend strip: springs back to 0 when let go.
  const deckwork::Response bend = deckwork::interact(ImGui::GetID("piano_bend"), r.bend, deckwork::Sense::ClickAndDrag);
  // The active id must be the strip's own, so a press begun elsewhere and dragged across does not
  // bend.
  const bool bend_down = (bend.hovered || bend.dragged) && ImGui::IsMouseDown(0) &&
                         ImGui::GetCurrentContext()->ActiveId == bend.id;
  if (bend_down && mouse_known) set_bend(a, piano_bend_at(mouse.y, r.bend), true);
  else if (a.transport.piano.bend_held) set_bend(a, 0, false);
  // Shows the shared live bend, not only the mouse's. Dividing by 8192 and halving puts 0 at
  // mid-strip; 4096 gives 0.75.
  const float bend_level = morvane::safe_clamp(float(live_bend()) / 8192.0f, -1.0f, 1.0f) * 0.5f + 0.5f;
  paint_strip(p, r.bend, bend_level, true, t);
  if (bend.hovered)
    painted_tooltip("Pitch bend, " + std::to_string(a.transport.piano.bend_range) +
                    " semitones either way. A take records the wheel, not this strip.");

  // The mod strip: the vibrato stick.
  const deckwork::Response mod = deckwork::interact(ImGui::GetID("piano_mod"), r.mod, deckwork::Sense::ClickAndDrag);
  const bool mod_down = ImGui::IsMouseDown(0) && ImGui::GetCurrentContext()->ActiveId == mod.id;
  if (mod_down && mouse_known) set_stick(a, piano_stick_at(mouse.y, r.mod), true);
  else if (a.transport.piano.stick_held) set_stick(a, 0, false);
  paint_strip(p, r.mod, float(a.transport.piano.stick) / 127.0f, false, t);
  if (mod.hovered) painted_tooltip("Mod wheel (CC 1): the vibrato stick. Raised, your notes take the toolbar's Vib.");
  // Each label centred under its strip, kept to its strip's share of the room left of the keys:
  // at large text a label wider than that share is drawn smaller, so the two never run together
  // and "bend" stays inside the window.
  const float split = (r.bend.Max.x + r.mod.Min.x) / 2;
  for (const auto& [strip, label, lo, hi] : {std::tuple{r.bend, "bend", band.Min.x + 2, split - 3},
                                             std::tuple{r.mod, "mod", split + 3, r.keys.Min.x - 2}}) {
    deckwork::FontId font = deckwork::prop_font(9);
    float width = deckwork::measure_text(label, font).x;
    if (width > hi - lo && width > 0) {
      font.size *= (hi - lo) / width;
      // Measured again after the shrink, because text width need not scale exactly with font size.
      width = deckwork::measure_text(label, font).x;
    }
    // The upper limit is raised to at least lo, since std::clamp requires its limits in order.
    const float left = std::clamp(strip.GetCenter().x - width / 2, lo, std::max(lo, hi - width));
    p.text(ImVec2(left + width / 2, band.Min.y + 70), deckwork::Anchor::CenterTop, label, font, t.text_dim);
  }

  // The keys.
  const deckwork::Response keys = deckwork::interact(ImGui::GetID("piano_keys"), r.keys, deckwork::Sense::ClickAndDrag);
  const bool keys_down = ImGui::IsMouseDown(0) && ImGui::GetCurrentContext()->ActiveId == keys.id;
  if (keys_down && mouse_known) {
    const uint8_t note = piano_note_at(mouse, r.keys);
    // Acts only on a change of key, so resting on one does not retrigger it, while sliding swaps
    // note for note.
    if (note && (!a.transport.piano.held || a.transport.piano.note != note)) set_mouse_note(a, note);
  } else if (a.transport.piano.held) {
    set_mouse_note(a, 0);
  }
  if (keys.hovered) painted_tooltip("The selected instrument. The letters are your computer keys at the entry octave.");

  const bool playing = lib::transport_state() == lib::PlayState::playing;
  // Lights show while the song plays, or while any of the three play-along voice bits is set.
  const auto lights = piano_lights(playing || (headers(a).play_along_voices & 7) != 0, lib::voice_notes(),
                                   lib::sid_registers_now(), lib::envelope_now(), a.settings.voice_colours);
  // The computer's 29 note keys at the entry octave, with their keycap texts.
  std::array<std::string, kPianoNotes + 1> caps{};
  // 0 means that no computer key falls on the piano; the range bar and its text are then left out.
  uint8_t lo = 0, hi = 0;
  for (uint8_t k = 0; k < 29; ++k) {
    // Worked out as int so that notes off either end can be skipped. Octave 4 covers 37 to 65;
    // octave 8 starts at 85 and is cut at 94.
    const int note = 1 + 12 * (int(a.transport.entry_octave) - 1) + k;
    if (note < 1 || note > kPianoNotes) continue;
    if (auto text = shortcut_text(keys::kind::Note, k)) caps[note] = *text;
    if (!lo) lo = uint8_t(note);
    hi = uint8_t(note);
  }
  const auto in_range = [&](uint8_t n) { return lo && n >= lo && n <= hi; };
  const deckwork::Painter kp = p.clipped(r.keys.Min, r.keys.Max);
  const float w = r.keys.GetWidth() / kPianoWhiteKeys;
  const deckwork::Rounding foot{0, 0, 2, 2};
  // Layers go from the bottom up: base colour, voice light, the mouse's outline, then texts. A
  // voice's light can be translucent, so the base must be painted first.
  auto paint_key = [&](uint8_t n) {
    const ImRect k = piano_key_rect(n, r.keys);
    const bool black = piano_black(n);
    const deckwork::Color32 base = black ? deckwork::Color32::hex(in_range(n) ? 0x343434 : 0x1E1E1E)
                                         : deckwork::Color32::hex(in_range(n) ? 0xE8E8E8 : 0xCDCDCD);
    kp.rect_filled(k.Min, k.Max, foot, base);
    if (lights[n]) kp.rect_filled(k.Min, k.Max, foot, *lights[n]);
    if (a.transport.piano.held && a.transport.piano.note == n) kp.rect_stroke(k.Min, k.Max, foot, 2, kHeldBlue);
    // A C's octave name along the key's foot, its letter above that.
    float letter_bottom = k.Max.y - 13;
    if ((n - 1) % 12 == 0) {
      const std::string name = "C" + std::to_string((n - 1) / 12);
      if (const auto f = fitted_font(deckwork::prop_font(8), name, k.GetWidth() - 2)) {
        const ImRect drawn = kp.text(ImVec2(k.GetCenter().x, k.Max.y - 1), deckwork::Anchor::CenterBottom,
                                     name, *f, deckwork::Color32::hex(0x5F5F5F));
        // The letter's foot moves up if the octave name takes more than the usual 13 pixels, so
        // the two do not overlap.
        letter_bottom = std::min(letter_bottom, drawn.Min.y);
      }
    }
    // On keys narrow beside the letters, a white key's letter keeps below the black keys, clear
    // of their letters.
    if (!caps[n].empty())
      if (auto f = fitted_font(deckwork::mono_font(9), caps[n], k.GetWidth() - 2)) {
        const ImVec2 size = deckwork::measure_text(caps[n], *f);
        // Height left between the black keys' feet and the letter's baseline limit, less one
        // pixel; the 0.6 must match piano_key_rect.
        const float below = letter_bottom - (r.keys.Min.y + 0.6f * r.keys.GetHeight()) - 1;
        if (!black && k.GetWidth() < 2 * size.x && size.y > below && size.y > 0) {
          f->size *= std::max(below, 0.0f) / size.y;
          if (f->size < 6) f.reset();
        }
        if (f)
          kp.text(ImVec2(k.GetCenter().x, black ? k.Max.y - 3 : letter_bottom),
                  deckwork::Anchor::CenterBottom, caps[n], *f,
                  deckwork::Color32::hex(black ? 0xE1E1E1 : 0x1E1E1E));
      }
  };
  // White keys, then their dividing lines, then black keys, so that the black ones cover the lines
  // and white edges they overlap.
  for (uint8_t n = 1; n <= kPianoNotes; ++n)
    if (!piano_black(n)) paint_key(n);
  for (int k = 1; k < kPianoWhiteKeys; ++k)
    kp.line(ImVec2(r.keys.Min.x + w * k, r.keys.Min.y), ImVec2(r.keys.Min.x + w * k, r.keys.Max.y), 1,
            deckwork::Color32::hex(0x969696));
  for (uint8_t n = 1; n <= kPianoNotes; ++n)
    if (piano_black(n)) paint_key(n);
  // The computer keys' range above the keys, and what it is under them.
  if (lo) {
    const float x0 = piano_key_rect(lo, r.keys).Min.x, x1 = piano_key_rect(hi, r.keys).Max.x;
    p.rect_filled(ImVec2(x0, r.keys.Min.y - 5), ImVec2(x1, r.keys.Min.y - 3), {}, kHeldBlue);
    const std::string text = "your keys: octave " + std::to_string(a.transport.entry_octave) + " (Oct, " +
                             key_or_no_key(keys::kind::OctDown) + "/" + key_or_no_key(keys::kind::OctUp) + ")";
    p.text(ImVec2(x0, r.keys.Max.y + 2), deckwork::Anchor::LeftTop, text, deckwork::prop_font(9), t.text_dim);
  }
}

}  // namespace app
